#include "projecttaskswindow.h"

#include "data/datamodule.h"

namespace lantira {

ProjectTasksWindow::ProjectTasksWindow(DataModule &dm, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint), m_dm(dm)
{
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral("Задачи по проекту"));
}

void ProjectTasksWindow::openForEvent(const QVariant &, const QString &) {}

} // namespace lantira
