#include "yourtaskswindow.h"

#include "data/datamodule.h"

namespace lantira {

YourTasksWindow::YourTasksWindow(DataModule &dm, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint), m_dm(dm)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Ваши задачи"));
}

} // namespace lantira
