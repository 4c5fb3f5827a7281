#include "sectionswindow.h"

#include "data/datamodule.h"

namespace lantira {

SectionsWindow::SectionsWindow(DataModule &dm, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint), m_dm(dm)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("...:: Справочник разделов ::..."));
}

} // namespace lantira
