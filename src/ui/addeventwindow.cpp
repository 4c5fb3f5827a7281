/*
 * Runs the dialog that enters a new event together with its first tasks. The shared form holds the
 * event's fields and the staging list holds people and tasks not yet stored; the constructor lays
 * both out in one window and wires the commands. prepare() sets the presets before a showing, and
 * addEvent() hands form and staging to a single events::add() call, then refreshes the events
 * list. Leaving without storing goes through mayDiscard(), which both discard() and reject() ask
 * before they close anything.
 */
#include "addeventwindow.h"

#include "controlsfont.h"
#include "data/datamodule.h"
#include "data/events.h"
#include "datagrid.h"
#include "datebox.h"
#include "documenttransfer.h"
#include "guard.h"
#include "imagelist.h"
#include "liverefresh.h"
#include "lookupcombobox.h"
#include "messages.h"
#include "staginglist.h"
#include "windowparts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lantira {

AddEventWindow::AddEventWindow(DataModule &dm, QWidget *parent)
    : QDialog(parent, ToolWindowFlags)
    , m_dm(dm)
{
    setObjectName(objectNames::addEvent::Window);
    setWindowTitle(QStringLiteral("...:: Добавление мероприятия ::..."));

    // Created before the form because the form's constructor takes this button; the form gives it
    // back as orderButton() for the tab order and the click below.
    auto *chooseOrder = new QPushButton(QStringLiteral("..."), this);
    chooseOrder->setObjectName(objectNames::addEvent::ChooseOrderButton);
    chooseOrder->setAccessibleName(QStringLiteral("Выбрать файл приказа/распоряжения"));
    chooseOrder->setFixedSize(33, 27);
    m_form = std::make_unique<EventFieldsForm>(this, dm, chooseOrder);

    m_staging = new StagingList(dm, this,
                                {objectNames::addEvent::PeopleGrid, 904, objectNames::addEvent::TaskPanel, false,
                                 objectNames::addEvent::OpenPanelButton});
    // The lists grow with the window.
    m_staging->peopleGrid()->setMinimumHeight(120);
    m_staging->grid()->setMinimumHeight(120);

    // The button belongs to the staging list; this window gives it a place between the two grids
    // and in the tab order.
    m_openPanel = m_staging->openButton();

    m_add = EventFieldsForm::commandButton(this, objectNames::addEvent::AddButton, ImageList::Check,
                                           QStringLiteral("Добавить"), QStringLiteral("Добавить мероприятие"));
    m_cancel = EventFieldsForm::commandButton(this, objectNames::addEvent::CancelButton, ImageList::Delete,
                                              QStringLiteral("Отменить"),
                                              QStringLiteral("Отменить добавление мероприятия"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 10);
    layout->setSpacing(6);
    layout->addLayout(m_form->layout());
    layout->addSpacing(8);
    layout->addWidget(namedLabel(this, objectNames::addEvent::ExecutorsLabel, QStringLiteral("Исполнитель(и)")));
    // Both grids have stretch 1 and the other rows none, so spare height is split between the two
    // lists.
    layout->addWidget(m_staging->peopleGrid(), 1);
    layout->addWidget(m_openPanel, 0, Qt::AlignHCenter);
    layout->addWidget(m_staging->grid(), 1);
    layout->addLayout(EventFieldsForm::commandRow(m_add, m_cancel));
    m_staging->placePanel(this, QPoint(151, 244));
    // The add-task panel has the window's size.
    setControlsFont(this, 16);
    fitToScreen(this, QSize(815, 648));

    // The tab order follows the window top to bottom: the event's fields, the people with the
    // task panel they open, the staged tasks, then the commands.
    const QList<QWidget *> order{m_form->section(),
                                 m_form->name(),
                                 m_form->plan(),
                                 m_form->orderFile(),
                                 m_form->orderButton(),
                                 m_form->link(),
                                 m_form->supervisor(),
                                 m_staging->peopleGrid(),
                                 m_openPanel,
                                 m_staging->taskEdit(),
                                 m_staging->deadlineBox(),
                                 m_staging->addButton(),
                                 m_staging->closeButton(),
                                 m_staging->grid(),
                                 m_add,
                                 m_cancel};
    // setTabOrder() links one pair at a time, so the loop starts at 1 and joins each widget to the
    // one before it: 16 widgets give 15 links.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    ListRefresher::install(this, {dm.sections, dm.supervisors, dm.people},
                           [this] { return m_form->hasText() || m_staging->hasInput(); });
    connectCommand(m_form->orderButton(), &QPushButton::clicked, this, [this] { chooseOrderFile(); });
    connectCommand(m_add, &QPushButton::clicked, this, [this] { addEvent(); });
    connectCommand(m_cancel, &QPushButton::clicked, this, [this] { discard(); });
    connectCommand(m_staging->peopleGrid(), &DataGrid::rowDoubleClicked, this, [this] { m_staging->openPanel(); });
}

// The plan date is taken from the clock at each call, so a window kept open past midnight gets the
// new day at its next showing.
void AddEventWindow::prepare(const QVariant &sectionKey, qint64 supervisorId)
{
    m_form->section()->setKey(sectionKey);
    m_form->supervisor()->setKey(supervisorId);
    m_staging->clear();
    m_form->plan()->setDate(QDate::currentDate());
}

void AddEventWindow::chooseOrderFile()
{
    m_form->chooseOrderFile();
}

// The order of steps protects the input: clearing, refreshing and closing come after
// events::add(), so when it throws, the fields and staged tasks stay as typed and the window stays
// open.
void AddEventWindow::addEvent()
{
    const events::EventFields typed = m_form->fields();
    const events::NewEvent event{.section = typed.section,
                                 .name = typed.name,
                                 .plan = typed.plan,
                                 .url = typed.url,
                                 .supervisor = typed.supervisor,
                                 .orderFile = m_form->orderFile()->text()};
    // The returned key is what lets the events list read just this row below. The progress display
    // gets the same file path that is stored with the event.
    const qint64 id = events::add(m_dm.db(), event, m_staging->newAssignments(), loadProgress(this, event.orderFile));

    m_staging->clear();
    m_form->clearTexts();
    // Only the new row is read; the list keeps its sort, filter and place.
    m_dm.events->refreshRows({id});
    // Closes through accept(), not reject(), so the question about unsaved input is not asked
    // after a successful write.
    accept();
}

bool AddEventWindow::mayDiscard()
{
    // Staged tasks have their own question, which stands for the typed fields as well.
    if (!m_staging->newAssignments().isEmpty())
        return m_staging->mayDiscard();
    // Evaluated left to right: with nothing typed the answer is true and no question appears; with
    // just a name typed, the user's reply decides.
    return !(m_form->hasText() || m_staging->hasInput()) || Messages::question(this, EventFieldsForm::DiscardQuestion);
}

// Clears before closing, so the next showing starts without the dropped tasks and texts. It calls
// the base class's reject() directly, because the override in this class would run mayDiscard() a
// second time.
void AddEventWindow::discard()
{
    if (!mayDiscard())
        return;
    m_staging->clear();
    m_form->clearTexts();
    QDialog::reject();
}

// QDialog sends both Escape and the close box here. Returning early keeps the window open: QDialog
// ignores a close event when the dialog is still visible after reject().
void AddEventWindow::reject()
{
    if (!mayDiscard())
        return;
    m_staging->clear();
    QDialog::reject();
}

// A key that pressFocusedButton() does not take goes on to QDialog, which is how Escape reaches
// reject().
void AddEventWindow::keyPressEvent(QKeyEvent *event)
{
    // Only "Добавить" and the event's own fields store the event.
    if (!EventFieldsForm::pressFocusedButton(this, event, m_add))
        QDialog::keyPressEvent(event);
}

} // namespace lantira
