#include "editeventwindow.h"

#include "controlsfont.h"
#include "data/datamodule.h"
#include "data/error.h"
#include "data/session.h"
#include "datebox.h"
#include "documenttransfer.h"
#include "guard.h"
#include "imagelist.h"
#include "liverefresh.h"
#include "lookupcombobox.h"
#include "messages.h"
#include "windowparts.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lantira {

EditEventWindow::EditEventWindow(DataModule &dm, const Session &session, QWidget *parent)
    : QDialog(parent, ToolWindowFlags)
    , m_dm(dm)
    , m_session(session)
{
    setObjectName(objectNames::editEvent::Window);
    setWindowTitle(QStringLiteral("...:: Изменение мероприятия ::..."));

    auto *replaceOrder = new QPushButton(QStringLiteral("Заменить приказ…"), this);
    replaceOrder->setObjectName(objectNames::editEvent::ReplaceOrderButton);
    replaceOrder->setAccessibleName(QStringLiteral("Заменить файл приказа/распоряжения"));
    replaceOrder->setFixedHeight(27);
    m_form = std::make_unique<EventFieldsForm>(this, dm, replaceOrder);

    m_save =
        EventFieldsForm::commandButton(this, objectNames::editEvent::SaveButton, ImageList::Save,
                                       QStringLiteral("Сохранить"), QStringLiteral("Сохранить изменения мероприятия"));
    m_cancel =
        EventFieldsForm::commandButton(this, objectNames::editEvent::CancelButton, ImageList::Delete,
                                       QStringLiteral("Отменить"), QStringLiteral("Отменить изменение мероприятия"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 10);
    layout->setSpacing(6);
    layout->addLayout(m_form->layout());
    layout->addSpacing(8);
    layout->addStretch();
    layout->addLayout(EventFieldsForm::commandRow(m_save, m_cancel));
    setControlsFont(this, 16);
    fitToScreen(this, QSize(815, sizeHint().height()));

    // Top to bottom, as the window shows them.
    const QList<QWidget *> order{m_form->section(),
                                 m_form->name(),
                                 m_form->plan(),
                                 m_form->orderFile(),
                                 m_form->orderButton(),
                                 m_form->link(),
                                 m_form->supervisor(),
                                 m_save,
                                 m_cancel};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    ListRefresher *refresher =
        ListRefresher::install(this, {dm.sections, dm.supervisors}, [this] { return hasChanges(); });
    // Untouched, the window follows what another copy stores; typed changes are never replaced.
    connectCommand(refresher, &ListRefresher::refreshed, this, [this] {
        if (isVisible() && !hasChanges())
            openForEvent(m_eventId);
    });
    connectCommand(m_form->orderButton(), &QPushButton::clicked, this, [this] { chooseOrderFile(); });
    connectCommand(m_save, &QPushButton::clicked, this, [this] { save(); });
    connectCommand(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
}

void EditEventWindow::openForEvent(const QVariant &eventId)
{
    m_eventId = eventId;
    try {
        m_shown = events::fields(m_dm.db(), eventId);
    } catch (const Refused &) {
        // Deleted meanwhile: nothing is left to edit.
        m_dm.events->refreshRows({eventId});
        QDialog::reject();
        throw;
    }
    m_newOrderFile.clear();
    m_form->show(m_shown);
}

bool EditEventWindow::hasChanges() const
{
    events::EventFields typed = m_form->fields();
    typed.orderFile = m_shown.orderFile;
    return !m_newOrderFile.isEmpty() || !events::sameFields(typed, m_shown);
}

void EditEventWindow::chooseOrderFile()
{
    if (const QString path = m_form->chooseOrderFile(); !path.isEmpty())
        m_newOrderFile = path;
}

void EditEventWindow::save()
{
    events::EventFields wanted = m_form->fields();
    wanted.orderFile = m_shown.orderFile;
    try {
        events::edit(m_dm.db(), m_eventId, m_shown, wanted, m_session.userId, m_newOrderFile,
                     loadProgress(this, m_newOrderFile));
    } catch (const Refused &e) {
        // Another copy may have changed, closed or deleted the event since the window read it: the
        // list shows what is stored now, and the window keeps what was typed (it reads the event
        // again when it is next opened).
        m_dm.events->refreshRows({m_eventId});
        if (e.message() == events::Gone)
            QDialog::reject();
        throw;
    }
    // Only that row is read again: the list keeps its sort, filter and place.
    m_dm.events->refreshRows({m_eventId});
    m_newOrderFile.clear();
    QDialog::accept();
}

void EditEventWindow::reject()
{
    if (hasChanges() && !Messages::question(this, DiscardQuestion))
        return;
    QDialog::reject();
}

void EditEventWindow::keyPressEvent(QKeyEvent *event)
{
    // Only "Сохранить" and the event's own fields store the changes.
    if (!EventFieldsForm::pressFocusedButton(this, event, m_save))
        QDialog::keyPressEvent(event);
}

} // namespace lantira
