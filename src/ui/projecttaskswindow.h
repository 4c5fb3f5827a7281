#pragma once

#include <QDialog>
#include <QVariant>

namespace lantira {

class DataModule;

// Form8
class ProjectTasksWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit ProjectTasksWindow(DataModule &dm, QWidget *parent = nullptr);

    // Re-reads the assignments of the event, resets the staging counter to 1 and sets the web link.
    void openForEvent(const QVariant &eventId, const QString &url);

private:
    DataModule &m_dm;
};

} // namespace lantira
