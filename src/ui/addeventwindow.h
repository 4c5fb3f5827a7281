#pragma once

#include <QDialog>
#include <QVariant>

namespace lantira {

class DataModule;

// Form4
class AddEventWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit AddEventWindow(DataModule &dm, QWidget *parent = nullptr);

    // The main window's presets before each showing: section (null for none), supervisor,
    // plan date = now, staging counter = 1.
    void prepare(const QVariant &sectionKey, int supervisorId);

private:
    DataModule &m_dm;
};

} // namespace lantira
