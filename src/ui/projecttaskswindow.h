#pragma once

#include <QDialog>
#include <QVariant>

class QFileDialog;
class QLabel;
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
} // namespace objectNames::projectTasks

// Form8: one event with its assignments, and a staging area for further ones. Only the event's own
// supervisor adds to it; another supervisor's event is shown with adding off and the reason beside it.
class ProjectTasksWindow final : public QDialog
{
    Q_OBJECT

public:
    // Tasks are added for the person in `session`, read when they are stored.
    ProjectTasksWindow(DataModule &dm, const Session &session, QWidget *parent = nullptr);

    // Re-reads the assignments of the event, resets the staging counter to 1 and sets the web link.
    void openForEvent(const QVariant &eventId, const QString &url);

    AssignmentList *assignments() const { return m_assignments; }
    StagingList *staging() const { return m_staging; }
    QFileDialog *saveDialog() const { return m_saveDialog; }
    // The status bar's note of why nothing can be added here; empty on one's own event.
    QLabel *readOnlyNote() const { return m_readOnlyNote; }

    // "Добавить": writes the staged assignments for the window's event and re-reads the list.
    // A done event is refused, also when another copy marked it done after the window opened.
    void addTasks();
    // Saves the event's order document to a file the user names.
    void downloadOrder();
    // Opens the event's order document with the desktop's viewer.
    void openOrder();

    // Escape and the close box: with entries staged it asks first; "Нет" keeps the window open.
    void reject() override;

private:
    // The event shown is done: nothing can be added to it.
    bool eventDone() const;
    // Why the person may not add to the window's event; empty when they may.
    QString changeRefusal() const;
    void updateAddControls();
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
    QFileDialog *m_saveDialog = nullptr;
    QLabel *m_readOnlyNote = nullptr;
};

} // namespace lantira
