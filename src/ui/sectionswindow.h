#pragma once

#include <QDialog>

class QPushButton;

namespace lantira {

class DataGrid;
class DataModule;

// The described object names of Form5's controls: the window sets them, tests find the controls by them.
namespace objectNames::sections {
inline constexpr QLatin1String Window{"Form5"};
inline constexpr QLatin1String Grid{"sDBGrid1"};
inline constexpr QLatin1String AddButton{"sBitBtn1"};
} // namespace objectNames::sections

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
