/*
 * Lays out a panel about one event and reports when a re-read list no longer holds it. The labels
 * are bound to columns of the list, not to a particular event, so the window gives the event's key
 * to setEvent, and eventGone looks that key up. A reset or a removal of rows in the list starts
 * the check, which emits eventDeleted. leaveWhenDeleted answers that signal later, from the event
 * loop, and checks again before acting.
 */
#include "eventpanel.h"

#include "data/lists.h"
#include "data/events.h"
#include "messages.h"
#include "datalabel.h"
#include "weblabel.h"

#include <QGridLayout>
#include <QPushButton>

namespace lantira {

EventPanel::EventPanel(EventList *events, HintPlace hint, QWidget *parent)
    : QWidget(parent)
    , m_events(events)
{
    setObjectName(objectNames::eventPanel::Panel);
    setFixedHeight(185);

    // Columns 0 and 2 hold captions, 1 and 3 their values, 4 the spare width and 5 a window's
    // corner button.
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(16, 15, 17, 10);
    m_grid->setHorizontalSpacing(10);
    m_grid->setVerticalSpacing(8);
    QLabel *heading = namedLabel(this, objectNames::eventPanel::Heading, QStringLiteral("Информация о мероприятии"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    m_grid->addWidget(heading, 0, 0, 1, 4);

    const QString nameCaption = QStringLiteral("Наименование");
    m_grid->addWidget(namedLabel(this, objectNames::eventPanel::NameLabel, nameCaption), 1, 0, Qt::AlignTop);
    DataLabel *name = boundLabel(this, objectNames::eventPanel::Name, events, EventList::Name, nameCaption);
    name->setWordWrap(true);
    m_grid->addWidget(name, 1, 1, 1, 4, Qt::AlignTop);

    const QString planCaption = QStringLiteral("Дата окончания (по плану)");
    m_grid->addWidget(namedLabel(this, objectNames::eventPanel::PlanLabel, planCaption), 2, 0);
    DataLabel *plan = boundLabel(this, objectNames::eventPanel::PlanDate, events, EventList::PlannedDate, planCaption);
    plan->setMinimumWidth(121);
    m_grid->addWidget(plan, 2, 1);
    const QString doneCaption = QStringLiteral("Дата окончания (по факту)");
    m_grid->addWidget(namedLabel(this, objectNames::eventPanel::DoneLabel, doneCaption), 2, 2);
    m_doneDate = boundLabel(this, objectNames::eventPanel::DoneDate, events, EventList::DoneDate, doneCaption);
    m_doneDate->setMinimumWidth(121);
    m_grid->addWidget(m_doneDate, 2, 3);

    m_grid->addWidget(namedLabel(this, objectNames::eventPanel::OrderLabel, QStringLiteral("Приказ/распоряжение")), 3,
                      0);
    m_download = orderDownloadButton(this, hint);
    m_open = orderOpenButton(this, hint);
    m_grid->addWidget(orderButtons(this, m_download, m_open), 3, 1, Qt::AlignLeft);
    const QString linkCaption = QStringLiteral("Ссылка в Интернет");
    m_grid->addWidget(namedLabel(this, objectNames::eventPanel::LinkLabel, linkCaption), 3, 2);
    m_link = new WebLabel(this);
    m_link->setObjectName(objectNames::eventPanel::Link);
    m_link->setAccessibleName(linkCaption);
    m_grid->addWidget(m_link, 3, 3, 1, 2);
    // Column 4 takes all the extra width, which pushes a corner button in column 5 to the right
    // edge.
    m_grid->setColumnStretch(4, 1);

    // Runs after the labels above have been created, since it finds them as children; a label that
    // already has an accessible name keeps it.
    for (QLabel *l : findChildren<QLabel *>())
        if (l->accessibleName().isEmpty())
            l->setAccessibleName(l->text());

    // A re-reading moves the current row off a deleted event onto its neighbour, which the
    // labels would then show as if it were the window's event. A hidden window shows nothing.
    const auto check = [this] {
        if (isVisible() && eventGone())
            emit eventDeleted();
    };
    connect(events, &QAbstractItemModel::modelReset, this, check);
    connect(events, &QAbstractItemModel::rowsRemoved, this, check);
}

void EventPanel::setEvent(const QVariant &eventId)
{
    // A null key means no event is watched, and eventGone then returns false.
    m_event = eventId;
}

bool EventPanel::eventGone() const
{
    // A closed list proves nothing about the event, so the key is looked up only while the list is
    // open.
    return !m_event.isNull() && m_events->isOpen() && m_events->rowOf(m_event) < 0;
}

// Call it once per window: each call adds a connection, and with it another reaction to the same
// signal.
void EventPanel::leaveWhenDeleted(QWidget *window, std::function<void()> leave)
{
    connect(this, &EventPanel::eventDeleted, window, [this, window, leave = std::move(leave)] {
        // By the time the queued call runs, the window may be hidden or given another event, or an
        // earlier queued call may have dealt with the loss.
        if (!window->isVisible() || !eventGone())
            return;
        // Leaving comes first, so the message appears when the window is already off the deleted
        // event.
        leave();
        Messages::info(window, events::Gone);
    }, Qt::QueuedConnection);
}

void EventPanel::addCornerButton(QPushButton *button)
{
    button->setParent(this);
    // Spans rows 0 and 1; a second button would land in the same cells.
    m_grid->addWidget(button, 0, 5, 2, 1, Qt::AlignRight | Qt::AlignTop);
}

} // namespace lantira
