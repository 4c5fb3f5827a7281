#include "addeventwindow.h"

#include "data/datamodule.h"

namespace lantira {

AddEventWindow::AddEventWindow(DataModule &dm, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint), m_dm(dm)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("...:: Добавление мероприятия ::..."));
}

void AddEventWindow::prepare(const QVariant &, int) {}

} // namespace lantira
