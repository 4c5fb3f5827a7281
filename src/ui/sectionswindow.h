#pragma once

#include <QDialog>

class QPushButton;

namespace lantira {

class DataGrid;
class DataModule;

// Form5: the directory of sections, read-only.
class SectionsWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit SectionsWindow(DataModule &dm, QWidget *parent = nullptr);

    DataGrid *grid() const { return m_grid; }

private:
    DataGrid *m_grid = nullptr;
    QPushButton *m_add = nullptr;
};

} // namespace lantira
