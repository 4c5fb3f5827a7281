#pragma once

#include <QDialog>
#include <QVariant>

class QFileDialog;
class QPushButton;

namespace lantira {

class DataGrid;
class DataModule;
class DataSet;
class EventPanel;
class StagingList;
class WebLabel;

// Form8: one event with its assignments, and a staging area for further ones.
class ProjectTasksWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit ProjectTasksWindow(DataModule &dm, QWidget *parent = nullptr);

    // Re-reads the assignments of the event, resets the staging counter to 1 and sets the web link.
    void openForEvent(const QVariant &eventId, const QString &url);

    DataSet *assignments() const { return m_assignments; }
    StagingList *staging() const { return m_staging; }
    QFileDialog *saveDialog() const { return m_saveDialog; }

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
    void updateAddControls();
    // Another copy deleted the event: the window closes with its staging list, which could
    // never be stored, and offers nothing more on it.
    void leaveDeletedEvent();

    DataModule &m_dm;
    QVariant m_eventId;
    EventPanel *m_panel = nullptr;
    DataSet *m_assignments = nullptr;
    DataGrid *m_grid = nullptr;
    WebLabel *m_web = nullptr;
    QPushButton *m_download = nullptr;
    QPushButton *m_openOrder = nullptr;
    StagingList *m_staging = nullptr;
    QPushButton *m_openPanel = nullptr;
    QPushButton *m_add = nullptr;
    QFileDialog *m_saveDialog = nullptr;
};

} // namespace lantira
