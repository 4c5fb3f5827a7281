#pragma once

#include <QDialog>
#include <QVariant>

namespace lantira {

class DataModule;

// Form5
class SectionsWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit SectionsWindow(DataModule &dm, QWidget *parent = nullptr);

private:
    DataModule &m_dm;
};

} // namespace lantira
