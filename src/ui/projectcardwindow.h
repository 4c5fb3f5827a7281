#pragma once

#include <QDialog>
#include <QVariant>

namespace lantira {

class DataModule;

// Form6
class ProjectCardWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit ProjectCardWindow(DataModule &dm, QWidget *parent = nullptr);

    // Re-reads the reports of the event and sets the web link; the main window then shows it.
    void openForEvent(const QVariant &eventId, const QString &url);

private:
    DataModule &m_dm;
};

} // namespace lantira
