#pragma once

#include "data/events.h"
#include "eventfieldsform.h"

#include <QDialog>
#include <QVariant>

#include <memory>

class QFileDialog;
class QPushButton;

namespace lantira {

class DataModule;
struct Session;

// The object names of the edit-event window's controls: the window sets them, tests find the
// controls by them. Its event fields keep the described names of Form4's.
namespace objectNames::editEvent {
inline constexpr QLatin1String Window{"EditEventWindow"};
using eventFields::SectionLabel;
using eventFields::SectionBox;
using eventFields::NameLabel;
using eventFields::NameBox;
using eventFields::PlanLabel;
using eventFields::PlanDate;
using eventFields::OrderLabel;
using eventFields::OrderFileBox;
inline constexpr QLatin1String ReplaceOrderButton{"ReplaceOrderButton"};
using eventFields::LinkLabel;
using eventFields::LinkBox;
using eventFields::SupervisorLabel;
using eventFields::SupervisorBox;
inline constexpr QLatin1String SaveButton{"SaveButton"};
inline constexpr QLatin1String CancelButton{"CancelButton"};
using eventFields::OpenDialog;
} // namespace objectNames::editEvent

// "Изменить мероприятие": an existing event's own fields as the add-event window shows them,
// filled with what is stored, and its order document replaced by another file. Its tasks are
// changed elsewhere.
class EditEventWindow final : public QDialog
{
    Q_OBJECT

public:
    // Asked before typed changes are dropped.
    static inline const QString DiscardQuestion = EventFieldsForm::DiscardQuestion;

    // The window acts for the person in `session`, read when it stores.
    EditEventWindow(DataModule &dm, const Session &session, QWidget *parent = nullptr);

    // Before each showing: reads the event's fields as stored now and shows them; Refused(Gone)
    // when another copy deleted it.
    void openForEvent(const QVariant &eventId);
    QVariant eventId() const { return m_eventId; }
    // What the window read, which the stored fields must still be when it stores.
    const events::EventFields &shown() const { return m_shown; }
    QFileDialog *openDialog() const { return m_form->openDialog(); }

    // Whether anything differs from what was read: a field, or a new order chosen.
    bool hasChanges() const;
    // "Заменить приказ…": the file chosen in the open dialog replaces the order when stored; a
    // cancelled dialog changes nothing.
    void chooseOrderFile();
    // "Сохранить": stores the changed fields and the new order in one write, re-reads the event's
    // row in the list and closes. A refusal (another copy's change meanwhile among them) is shown
    // and the window keeps what was typed; an event deleted meanwhile closes the window.
    void save();

    // Escape, "Отменить" and the close box: with anything changed it asks first; "Нет" keeps
    // the window as it is.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    DataModule &m_dm;
    const Session &m_session;
    std::unique_ptr<EventFieldsForm> m_form;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QVariant m_eventId;
    events::EventFields m_shown;
    // The order document that replaces the stored one; empty while none is chosen.
    QString m_newOrderFile;
};

} // namespace lantira
