/*
 * Collects assignments in memory and hands them over for writing in one call. The user picks a
 * person in the people grid, opens the panel, enters a task and deadline, and addEntry() checks
 * them and appends to m_entries. That vector is the single source: showEntries() redraws the grid
 * from it and emits entriesChanged(), and write() converts it through newAssignments(). write()
 * does not empty the list, so the owner calls clear() afterwards. An event filter shared by four
 * widgets routes Enter and Escape into the same steps.
 */
#include "staginglist.h"

#include "data/assignments.h"
#include "data/datamodule.h"
#include "data/dates.h"
#include "data/schema.h"
#include "data/text.h"
#include "datagrid.h"
#include "datebox.h"
#include "guard.h"
#include "imagelist.h"
#include "messages.h"
#include "windowparts.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lantira {

namespace {

QPushButton *panelButton(QWidget *parent, const QString &name, const QString &caption, int picture,
                         const QString &accessibleName)
{
    auto *b = new QPushButton(ImageList::icon(picture), caption, parent);
    b->setObjectName(name);
    b->setIconSize(QSize(32, 32));
    b->setMinimumHeight(41);
    // Keeps a surrounding dialog from making this button its default for Enter; eventFilter()
    // decides what Enter does in the panel.
    b->setAutoDefault(false);
    b->setAccessibleName(accessibleName);
    return b;
}

} // namespace

// The list and its top-level controls become children of the window, which therefore destroys
// them. The people grid, opener and staging grid are created without a layout here, so the window
// places them, and placePanel() positions the panel.
StagingList::StagingList(DataModule &dm, QWidget *window, const Setup &setup)
    : QObject(window)
    , m_dm(dm)
    , m_window(window)
    , m_setup(setup)
{
    setObjectName(QStringLiteral("StagingList"));

    m_people = new DataGrid(window);
    m_people->setObjectName(setup.peopleGridName);
    m_people->setAccessibleName(QStringLiteral("Сотрудники: выберите исполнителя"));
    m_people->setDataSet(dm.people);
    m_people->setColumns({{NameList::Name, QStringLiteral("ФИО"), setup.fioWidth},
                          {NameList::Key, QStringLiteral("id"), 64, Qt::AlignLeft | Qt::AlignVCenter, false}});
    QFont bold = m_people->horizontalHeader()->font();
    bold.setBold(true);
    m_people->horizontalHeader()->setFont(bold);
    // The one visible column fills the grid, so its title stays centred above the names.
    m_people->horizontalHeader()->setStretchLastSection(true);

    m_openButton = new QPushButton(window);
    m_openButton->setObjectName(setup.openButtonName);
    m_openButton->setIcon(ImageList::icon(ImageList::ArrowDown));
    m_openButton->setFixedSize(41, 25);
    m_openButton->setToolTip(OpenHint);
    m_openButton->setAccessibleName(OpenHint);
    m_openButton->setAutoDefault(false);
    connectCommand(m_openButton, &QPushButton::clicked, window, [this] { openPanel(); });

    m_grid = new QTableWidget(0, 4, window);
    m_grid->setObjectName(objectNames::staging::Grid);
    m_grid->setAccessibleName(QStringLiteral("Задания к добавлению"));
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("№ п/п"), QStringLiteral("ФИО"), QStringLiteral("Задание"), QStringLiteral("Срок исполнения")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setTabKeyNavigation(false);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(24);
    m_grid->horizontalHeader()->setFixedHeight(24);
    m_grid->horizontalHeader()->setSectionsClickable(false);
    m_grid->horizontalHeader()->setHighlightSections(false);
    // The deadline column takes what is left, so its title is not cut off.
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The last width gives way to the stretch set above. In a viewport 800 pixels wide the first
    // three columns take 64 + 242 + 348 = 654, which leaves 146 for the deadline.
    const int widths[] = {64, 242, 348, 122};
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnWidth(c, widths[c]);

    m_panel = new QFrame(window);
    m_panel->setObjectName(setup.panelName);
    m_panel->setAccessibleName(QStringLiteral("Добавление задания"));
    m_panel->setFrameShape(QFrame::Panel);
    m_panel->setFrameShadow(QFrame::Raised);
    m_panel->setAutoFillBackground(true);
    m_panel->setFixedSize(547, 201);

    auto *taskLabel = new QLabel(QStringLiteral("Введите задание"), m_panel);
    taskLabel->setObjectName(objectNames::staging::TaskLabel);
    m_task = new QLineEdit(m_panel);
    m_task->setObjectName(objectNames::staging::TaskBox);
    m_task->setAccessibleName(QStringLiteral("Введите задание"));
    limitToColumnWidth(m_task, schema::TaskTextColumn);
    taskLabel->setBuddy(m_task);
    auto *deadlineLabel = new QLabel(QStringLiteral("Укажите срок исполнения"), m_panel);
    deadlineLabel->setObjectName(objectNames::staging::DeadlineLabel);
    m_deadline = new DateBox(m_panel);
    m_deadline->setObjectName(objectNames::staging::DeadlineBox);
    m_deadline->setTypingAllowed(false);
    m_deadline->setFixedWidth(150);
    m_deadline->lineEdit()->setAccessibleName(QStringLiteral("Укажите срок исполнения"));
    deadlineLabel->setBuddy(m_deadline);
    m_addButton = panelButton(m_panel, objectNames::staging::AddButton, QStringLiteral("Добавить"), ImageList::Check,
                              QStringLiteral("Добавить задание в список"));
    m_closeButton = panelButton(m_panel, objectNames::staging::CloseButton, QStringLiteral("Отменить"),
                                ImageList::Delete, QStringLiteral("Закрыть панель задания"));

    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(4);
    layout->addWidget(taskLabel);
    layout->addWidget(m_task);
    layout->addWidget(deadlineLabel);
    layout->addWidget(m_deadline);
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_addButton);
    buttons->addSpacing(24);
    buttons->addWidget(m_closeButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    m_panel->hide();

    // Enter and Escape (see the class comment); the panel sees the keys its boxes and buttons leave unused.
    for (QObject *watched : std::initializer_list<QObject *>{m_panel, m_people, m_grid, m_openButton})
        watched->installEventFilter(this);

    connectCommand(m_addButton, &QPushButton::clicked, window, [this] { addEntry(); });
    connectCommand(m_closeButton, &QPushButton::clicked, window, [this] { closePanel(); });
}

void StagingList::placePanel(QWidget *host, const QPoint &position)
{
    // setParent() hides a widget and puts it at (0, 0) of its new parent, so the move has to come
    // after it. The panel ends up hidden either way and appears only through openPanel().
    if (m_panel->parentWidget() != host)
        m_panel->setParent(host);
    m_panel->move(position);
    m_panel->hide();
}

void StagingList::openPanel()
{
    if (!m_addingAllowed)
        return;
    // The date starts afresh at each opening, but the task text does not: closePanel() leaves it
    // in the box, so with clearTaskOnOpen off a cancelled draft is there again next time.
    m_deadline->setDate(QDate::currentDate());
    if (m_setup.clearTaskOnOpen)
        m_task->clear();
    m_panel->show();
    // The panel overlaps its sibling controls and would otherwise be drawn beneath those stacked
    // above it.
    m_panel->raise();
    m_task->setFocus();
}

// Runs the checks in turn and stops at the first that fails. A blank task closes the panel; every
// later refusal leaves it open with the text intact, so the user can correct it and try again.
void StagingList::addEntry()
{
    const QString task = m_task->text();
    if (isBlank(task)) {
        // Removes the leftover spaces, which would otherwise reappear at the next opening and
        // count as input in hasInput().
        m_task->clear();
        closePanel();
        return;
    }
    // Refused now, while the text can still be shortened, rather than by the database later.
    if (const QString refusal = schema::widthRefusal(schema::TaskTextColumn, task);
        !refusal.isEmpty()) {
        Messages::info(m_window, refusal);
        return;
    }
    if (!dates::isValidDateText(m_deadline->text())) {
        Messages::info(m_window, QStringLiteral("Укажите срок исполнения в календаре."));
        return;
    }
    if (assignments::isPast(m_deadline->text()) && !Messages::question(m_window, assignments::PastDeadlineQuestion))
        return;
    const NameList *people = m_dm.people;
    const QVariant id = people->key();
    // Without a current row, or with a row that has no key, there is nobody to assign the task to;
    // a null key would otherwise turn into user id 0.
    if (people->currentRow() < 0 || id.isNull()) {
        Messages::info(m_window, QStringLiteral("Выберите исполнителя в списке сотрудников."));
        return;
    }
    // Key, name and texts are stored as values, so moving to another person in the grid later does
    // not alter this entry. Nothing compares it with earlier entries, so the same person can be
    // staged repeatedly.
    m_entries.append({id.toLongLong(), people->name(), task, m_deadline->text()});
    showEntries();
    m_task->clear();
    closePanel();
}

void StagingList::closePanel()
{
    // Has to be read before hide(), which takes the focus away from the panel's controls. The
    // focus then goes to the people grid, ready for the next person, but only if it was in the
    // panel; otherwise it stays where the user put it.
    const bool hadFocus = m_panel->isAncestorOf(QApplication::focusWidget());
    m_panel->hide();
    if (hadFocus)
        m_people->setFocus();
}

// Entries already staged survive a ban; only opening the panel is blocked.
void StagingList::setAddingAllowed(bool allowed, const QString &reason)
{
    m_addingAllowed = allowed;
    m_openButton->setEnabled(allowed);
    // The reason shows only while adding is off and a reason was given; in the other cases the
    // usual hint returns.
    m_openButton->setToolTip(allowed || reason.isEmpty() ? OpenHint : reason);
    if (!allowed)
        closePanel();
}

// Asks nothing when the list is empty, and only reports the answer: the entries stay until clear()
// is called. Text still being typed in the panel is not considered here, hasInput() covers that.
bool StagingList::mayDiscard()
{
    return m_entries.isEmpty() || Messages::question(m_window, DiscardQuestion);
}

// Leaves out the person's name, which serves only the display; the key identifies the executor.
QVector<assignments::NewAssignment> StagingList::newAssignments() const
{
    QVector<assignments::NewAssignment> rows;
    rows.reserve(m_entries.size());
    for (const StagedTask &e : m_entries)
        rows.append({e.userId, e.task, e.deadline});
    return rows;
}

// Calling this twice without clear() in between passes the same entries on again.
QVector<qint64> StagingList::write(qint64 eventId, qint64 person)
{
    return assignments::add(m_dm.db(), eventId, newAssignments(), person);
}

// Emits entriesChanged(0) even if the list was already empty, and leaves the panel and its text
// alone.
void StagingList::clear()
{
    m_entries.clear();
    showEntries();
}

// Redraws every row instead of patching single ones. The table owns its items: setRowCount()
// deletes those of surplus rows and setItem() deletes the one it replaces.
void StagingList::showEntries()
{
    m_grid->setRowCount(int(m_entries.size()));
    // The brush is copied into the items, so after a palette change the first column keeps its old
    // shade until the next redraw.
    const QBrush fixed = m_grid->palette().button();
    for (int r = 0; r < m_entries.size(); ++r) {
        const StagedTask &e = m_entries.at(r);
        const QString cells[] = {QString::number(e.userId), e.fio, e.task, e.deadline};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setToolTip(cells[c]);
            if (c == 0) {
                item->setBackground(fixed);
                item->setTextAlignment(Qt::AlignCenter);
            }
            m_grid->setItem(r, c, item);
        }
    }
    if (!m_entries.isEmpty())
        m_grid->scrollToBottom();
    emit entriesChanged(int(m_entries.size()));
}

// Returning true consumes the key; what falls through to the end goes on to the widget and may
// then reach the window.
bool StagingList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (watched == m_panel) {
        if (enter) {
            // The focus tells which control the key came from. With the focus on the close button
            // Enter clicks it and the panel closes; with the focus in the task box it stages the
            // entry.
            auto *button = qobject_cast<QPushButton *>(QApplication::focusWidget());
            if (button && m_panel->isAncestorOf(button))
                button->click();
            else
                runGuarded(m_window, [this] { addEntry(); });
            return true;
        }
        if (key == Qt::Key_Escape) {
            closePanel();
            return true;
        }
    } else if (enter && watched == m_people) {
        // Without a current row the key is still consumed, only the panel stays closed.
        if (m_people->currentIndex().isValid())
            runGuarded(m_window, [this] { openPanel(); });
        return true;
    } else if (enter && watched == m_openButton) {
        m_openButton->click();
        return true;
    } else if (enter && watched == m_grid) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Spaces alone count as input while the panel is open, since the test is for an empty text and not
// a blank one. A draft left behind in a closed panel does not count.
bool StagingList::hasInput() const
{
    return !m_entries.isEmpty() || (m_panel->isVisible() && !m_task->text().isEmpty());
}

} // namespace lantira
