#pragma once

#include "filedialogs.h"

#include <QDialog>
#include <QVariant>

#include <functional>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QPushButton;

namespace lantira {

class DataGrid;
class DataModule;
class AssignmentList;
class EventPanel;
struct Session;
class StagingList;
class WebLabel;

// The described object names of Form8's controls: the window sets them, tests find the controls by them.
namespace objectNames::projectTasks {
inline constexpr QLatin1String Window{"Form8"};
inline constexpr QLatin1String TasksGrid{"sDBGrid1"};
inline constexpr QLatin1String AddingBox{"sGroupBox1"};
inline constexpr QLatin1String PeopleGrid{"sDBGrid2"};
inline constexpr QLatin1String OpenPanelButton{"sBitBtn1"};
inline constexpr QLatin1String TaskPanel{"sPanel2"};
inline constexpr QLatin1String AddButton{"sBitBtn2"};
inline constexpr QLatin1String SaveDialog{"sSaveDialog1"};
inline constexpr QLatin1String TasksMenu{"TasksMenu"};
inline constexpr QLatin1String EditTask{"EditTask"};
inline constexpr QLatin1String RemoveTask{"RemoveTask"};
inline constexpr QLatin1String ReadOnlyNote{"ReadOnlyNote"};
} // namespace objectNames::projectTasks

// Form8: one event with its assignments, and a staging area for further ones. Only the event's own
// supervisor adds to it and changes or removes its tasks (the tasks grid's menu, F2 or a double
// click, Delete); on another supervisor's or a done event those commands are off with the reason
// beside them.
class ProjectTasksWindow final : public QDialog
{
    Q_OBJECT

public:
    // Tasks are added for the person in `session`, read when they are stored.
    ProjectTasksWindow(DataModule &dm, const Session &session, QWidget *parent = nullptr);

    // Re-reads the assignments of the event, resets the staging counter to 1 and sets the web link.
    void openForEvent(const QVariant &eventId, const QString &url);

    AssignmentList *assignments() const { return m_assignments; }
    // Makes `task` the current one of the list, when it is there.
    void showTask(const QVariant &task);
    StagingList *staging() const { return m_staging; }
    QFileDialog *saveDialog() const { return m_saveDialog.get(); }
    // The status bar's note of why nothing can be added or changed here; empty on one's own open event.
    QLabel *readOnlyNote() const { return m_readOnlyNote; }
    QMenu *tasksMenu() const { return m_tasksMenu; }

    // "Добавить": writes the staged assignments for the window's event and re-reads the list.
    // A done event is refused, also when another copy marked it done after the window opened.
    void addTasks();
    // Saves the event's order document to a file the user names.
    void downloadOrder();
    // Opens the event's order document with the desktop's viewer.
    void openOrder();
    // "Изменить задачу": the current task in TaskEditDialog; only its row is read again after.
    void editTask();
    // "Удалить задачу": asks, naming what goes with the task, and removes it with its reports.
    // A task with an accepted report is refused before the question.
    void removeTask();

    // Escape and the close box: with entries staged it asks first; "Нет" keeps the window open.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The event shown is done: nothing can be added to it.
    bool eventDone() const;
    // Why the person may not add to the window's event; empty when they may.
    QString changeRefusal() const;
    // Why nothing of the event can be changed here: another supervisor's or a done event.
    QString readOnlyReason() const;
    void updateAddControls();
    void updateTaskCommands();
    // The current task's key; null when no task is current.
    QVariant currentTask() const;
    // Refused with the reason when the tasks of the event cannot be changed here.
    void ensureChangeable() const;
    // After a refused command on a task: shows the event and its tasks as stored now. False when
    // another copy deleted the event: the window has left it.
    bool showStored();
    // Runs `command`; when it is refused, shows what is stored now first (see showStored), and
    // refuses with events::Gone when the event went.
    void showingStored(const std::function<void()> &command);
    // Opens the tasks grid's menu at `viewportPos`, in the grid's viewport.
    void showTasksMenu(const QPoint &viewportPos);
    // Another copy deleted the event: the window closes with its staging list, which could
    // never be stored, and offers nothing more on it.
    void leaveDeletedEvent();

    DataModule &m_dm;
    const Session &m_session;
    QVariant m_eventId;
    EventPanel *m_panel = nullptr;
    AssignmentList *m_assignments = nullptr;
    DataGrid *m_grid = nullptr;
    WebLabel *m_web = nullptr;
    QPushButton *m_download = nullptr;
    QPushButton *m_openOrder = nullptr;
    StagingList *m_staging = nullptr;
    QPushButton *m_openPanel = nullptr;
    QPushButton *m_add = nullptr;
    FileDialogSlot m_saveDialog;
    QLabel *m_readOnlyNote = nullptr;
    QMenu *m_tasksMenu = nullptr;
    QAction *m_editAction = nullptr;
    QAction *m_removeAction = nullptr;
};

} // namespace lantira
