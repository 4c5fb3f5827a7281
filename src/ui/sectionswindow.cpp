/*
 * Everything this dialog does is set up in its constructor: a grid is bound to the data module's
 * sections list, a hidden button goes under it, and the font and size are set last.
 */
#include "sectionswindow.h"

#include "data/datamodule.h"
#include "controlsfont.h"
#include "datagrid.h"
#include "imagelist.h"
#include "liverefresh.h"
#include "windowparts.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace lantira {

SectionsWindow::SectionsWindow(DataModule &dm, QWidget *parent)
    : QDialog(parent, ToolWindowFlags)
{
    setObjectName(objectNames::sections::Window);
    setWindowTitle(QStringLiteral("...:: Справочник разделов ::..."));
    setAccessibleName(QStringLiteral("Справочник разделов"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(objectNames::sections::Grid);
    m_grid->setAccessibleName(QStringLiteral("Разделы"));
    m_grid->setDataSet(dm.sections);
    m_grid->setColumns(
        {{NameList::Name, QStringLiteral("Наименование"), 900, Qt::AlignLeft | Qt::AlignVCenter}});
    setBoldTitles(m_grid);
    m_grid->setMinimumHeight(120);
    // Stretch 1 against the button's 0 gives the grid the spare height, and a hidden button takes
    // no room in the layout.
    layout->addWidget(m_grid, 1);
    // Takes the same list the grid is bound to; binding the grid to another one means changing
    // both.
    ListRefresher::install(this, {dm.sections});

    // Listed with the window but not offered: hidden, disabled, no command.
    m_add = new QPushButton(ImageList::icon(ImageList::Add), QStringLiteral("Добавить"), this);
    m_add->setObjectName(objectNames::sections::AddButton);
    m_add->setAccessibleName(QStringLiteral("Добавить"));
    m_add->setIconSize(QSize(32, 32));
    m_add->setEnabled(false);
    m_add->hide();
    layout->addWidget(m_add, 0, Qt::AlignLeft);

    // Set once the controls exist: under a skin's style sheet only then does it reach them.
    QFont f = font();
    // Starts from the dialog's own font, so the family and weight stay and just the size changes.
    f.setPixelSize(scaledPixels(16));
    setFont(f);
    fitToScreen(this, QSize(934, 378));
}

} // namespace lantira
