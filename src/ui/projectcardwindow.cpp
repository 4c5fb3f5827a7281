#include "projectcardwindow.h"

#include "data/datamodule.h"

namespace lantira {

ProjectCardWindow::ProjectCardWindow(DataModule &dm, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint), m_dm(dm)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Карточка проекта"));
}

void ProjectCardWindow::openForEvent(const QVariant &, const QString &) {}

} // namespace lantira
