#pragma once

#include <QDialog>
#include <QVariant>

namespace lantira {

class DataModule;

// Form7
class YourTasksWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit YourTasksWindow(DataModule &dm, QWidget *parent = nullptr);

private:
    DataModule &m_dm;
};

} // namespace lantira
