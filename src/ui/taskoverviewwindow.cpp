/*
 * Shows tasks on one tab and counts per executor on another, both drawn from the single
 * TaskOverviewList that the window creates. A change in a filter control ends in applyFilters,
 * which packs the controls into one Filters value and hands it to the list; the list's
 * workloadChanged signal ends in showWorkload. When the refresher reports new data, fillChoices
 * reloads the filter boxes and applies the filters again. While code sets the controls, m_filling
 * and signal blockers hold back these reactions, so the list gets one finished set of filters. The
 * constructor leaves the list closed: openOverview must run before there are rows to see.
 */
#include "taskoverviewwindow.h"

#include "controlsfont.h"
#include "datagrid.h"
#include "gridbehaviour.h"
#include "guard.h"
#include "listoutput.h"
#include "liverefresh.h"
#include "windowparts.h"

#include "data/assignments.h"
#include "data/datamodule.h"
#include "data/lists.h"
#include "data/session.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace lantira {

namespace {

using State = TaskOverviewList::TaskState;

// "все" first, then the list's names, keyed by their keys; the chosen key stays chosen when the
// list still has it.
void fillNames(QComboBox *box, const NameList *list, const QVariant &chosen)
{
    // Clearing and refilling moves the current index, and each move would signal a filter change
    // that nobody made.
    const QSignalBlocker quiet(box);
    box->clear();
    // This item carries no data, so chosenKey returns a null variant for it, which the filters
    // take as no restriction.
    box->addItem(TaskOverviewWindow::AllChoice);
    // With a null or closed list the box holds "все" alone, and the chosen key falls back to it.
    if (list && list->isOpen())
        for (int row = 0; row < list->recordCount(); ++row)
            box->addItem(list->name(row), list->key(row));
    // findData gives -1 for a key the list has lost, and max turns that into row 0. With keys 4
    // and 9 listed, 9 gives index 2, while 7 gives -1 and so "все".
    const int index = chosen.isNull() ? 0 : box->findData(chosen);
    box->setCurrentIndex(std::max(index, 0));
}

// The key chosen in a filter box; null for "все".
QVariant chosenKey(const QComboBox *box)
{
    return box->currentData();
}

QLabel *boxLabel(QWidget *parent, const QString &text, QWidget *box)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(box);
    return label;
}

// The workload tab's widths, one per title.
constexpr int WorkloadWidths[] = {280, 160, 140, 160, 280};

// The new item has no owner until the caller's setItem hands it to the table.
QTableWidgetItem *countItem(int count)
{
    auto *item = new QTableWidgetItem;
    // A number, so a title click sorts by it.
    item->setData(Qt::DisplayRole, count);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

// `dm` and `session` are kept by reference and must outlive the window. The order of building
// matters: the list comes before the grid that shows it, and both tabs and the main layout come
// before buildCommands, which uses them.
TaskOverviewWindow::TaskOverviewWindow(DataModule &dm, const Session &session, QWidget *parent)
    : QDialog(parent, ToolWindowFlags)
    , m_dm(dm)
    , m_session(session)
{
    setObjectName(objectNames::taskOverview::Window);
    setWindowTitle(Caption);
    setAccessibleName(Caption);

    m_overview = new TaskOverviewList(dm.db(), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    auto *filters = new QWidget(this);
    buildFilters(filters);
    layout->addWidget(filters);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(objectNames::taskOverview::Tabs);
    m_tabs->setAccessibleName(Caption);

    m_grid = new DataGrid(m_tabs);
    m_grid->setObjectName(objectNames::taskOverview::Grid);
    m_grid->setAccessibleName(QStringLiteral("Задачи всех мероприятий"));
    m_grid->setDataSet(m_overview);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    // The widths add up to 1360, against the 1390 that the margins leave of the 1400 asked for at
    // the end, so a wider column soon costs a horizontal scroll bar.
    m_grid->setColumns({
        {TaskOverviewList::EventName, QStringLiteral("Мероприятие"), 210, left},
        {TaskOverviewList::SectionName, QStringLiteral("Направление"), 150, left},
        {TaskOverviewList::SupervisorName, QStringLiteral("Руководитель"), 185, left},
        {TaskOverviewList::ExecutorName, QStringLiteral("Исполнитель"), 185, left},
        {TaskOverviewList::Text, QStringLiteral("Задача"), 255, left},
        {TaskOverviewList::Deadline, QStringLiteral("Срок"), 85, Qt::AlignCenter},
        {TaskOverviewList::State, StateTitle, 110, Qt::AlignCenter, true, TaskOverviewList::stateText},
        {TaskOverviewList::ReportDate, QStringLiteral("Последняя версия"), 125, Qt::AlignCenter},
        {TaskOverviewList::DaysDeadline, QStringLiteral("Дней"), 55, Qt::AlignCenter, true, TaskOverviewList::daysText},
    });
    setBoldTitles(m_grid);
    m_grid->setTitleSort(true);
    // Only the deadline cell of an overdue row has a note. The test uses the list's column number,
    // so moving columns about in the grid does not disturb it.
    m_grid->setCellNote([this](int row, int listColumn) {
        return listColumn == TaskOverviewList::Deadline && m_overview->isOverdue(row) ? assignments::OverdueNote : QString();
    });
    m_tabs->addTab(m_grid, TasksTab);

    m_workload = new QTableWidget(0, int(WorkloadTitles.size()), m_tabs);
    m_workload->setObjectName(objectNames::taskOverview::WorkloadGrid);
    m_workload->setAccessibleName(QStringLiteral("Загрузка исполнителей"));
    m_workload->setHorizontalHeaderLabels(WorkloadTitles);
    m_workload->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_workload->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_workload->setSelectionMode(QAbstractItemView::SingleSelection);
    m_workload->verticalHeader()->hide();
    m_workload->setSortingEnabled(true);
    // Sets the sort indicator that showWorkload reads back, so the first fill comes out in order
    // of name.
    m_workload->sortByColumn(0, Qt::AscendingOrder);
    // The loop runs over the titles but indexes the widths, five of each now; a title added
    // without a width would read past the array.
    for (int column = 0; column < m_workload->columnCount(); ++column)
        m_workload->setColumnWidth(column, WorkloadWidths[column]);
    setBoldTitles(m_workload);
    m_tabs->addTab(m_workload, WorkloadTab);
    layout->addWidget(m_tabs, 1);

    buildCommands();

    // The window's size goes first, so that the smaller sizes of the two tables are the last ones
    // set on them.
    setControlsFont(this, 13);
    setControlsFont(m_grid, 11);
    setControlsFont(m_workload, 12);

    ListRefresher *refresher = ListRefresher::install(this, {m_overview});
    // Names of people and sections may have changed with the tasks.
    connect(refresher, &ListRefresher::refreshed, this, &TaskOverviewWindow::fillChoices);
    connect(m_overview, &TaskOverviewList::workloadChanged, this, &TaskOverviewWindow::showWorkload);
    clearDefaultButtons(this);
    // Tab follows the rows: the search box ends the second one.
    setTabOrder(m_showDone, m_search);
    fitToScreen(this, QSize(1400, 640));
}

// Creates the filter controls and connects them, but fills only the state box. The section,
// supervisor and executor boxes stay empty until openOverview, since their names come from lists
// that may change.
void TaskOverviewWindow::buildFilters(QWidget *area)
{
    auto *grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 4);
    // Made before the boxes, the search field would come first in Qt's default focus order; the
    // constructor moves it behind m_showDone.
    m_search = new QLineEdit(area);
    m_search->setObjectName(objectNames::taskOverview::Search);
    m_search->setAccessibleName(QStringLiteral("Поиск по мероприятиям и задачам"));
    m_search->setPlaceholderText(SearchPlaceholder);
    m_search->setClearButtonEnabled(true);

    const auto box = [area](QLatin1String name, const QString &accessible) {
        auto *b = new QComboBox(area);
        b->setObjectName(name);
        nameComboBox(b, accessible);
        b->setMinimumWidth(180);
        return b;
    };
    m_section = box(objectNames::taskOverview::Section, QStringLiteral("Направление"));
    m_supervisor = box(objectNames::taskOverview::Supervisor, QStringLiteral("Руководитель"));
    m_executor = box(objectNames::taskOverview::Executor, QStringLiteral("Исполнитель"));
    m_state = box(objectNames::taskOverview::State, StateTitle);
    // The states are fixed in code, so they are filled once here and survive each reload of the
    // other boxes. Each is stored as an int, which applyFilters casts back.
    m_state->addItem(AllChoice);
    for (const State s : {State::NoReport, State::AwaitingReview, State::Rejected, State::Accepted})
        m_state->addItem(TaskOverviewList::stateName(s), int(s));

    m_overdue = new QCheckBox(OverdueCaption, area);
    m_overdue->setObjectName(objectNames::taskOverview::OverdueOnly);
    m_dueWithin = new QCheckBox(DueWithinCaption, area);
    m_dueWithin->setObjectName(objectNames::taskOverview::DueWithin);
    m_dueDays = new QSpinBox(area);
    m_dueDays->setObjectName(objectNames::taskOverview::DueDays);
    m_dueDays->setAccessibleName(QStringLiteral("Дней до срока"));
    // The range goes before the value because a spin box clamps a value to the range it has at
    // that moment.
    m_dueDays->setRange(1, MaxDueDays);
    m_dueDays->setValue(DefaultDueDays);
    m_dueDays->setSuffix(DaysSuffix);
    m_showDone = new QCheckBox(ShowDoneCaption, area);
    m_showDone->setObjectName(objectNames::taskOverview::ShowDone);

    grid->addWidget(boxLabel(area, SectionLabel, m_section), 0, 0);
    grid->addWidget(m_section, 0, 1);
    grid->addWidget(boxLabel(area, SupervisorLabel, m_supervisor), 0, 2);
    grid->addWidget(m_supervisor, 0, 3);
    grid->addWidget(boxLabel(area, ExecutorLabel, m_executor), 0, 4);
    grid->addWidget(m_executor, 0, 5);
    grid->addWidget(boxLabel(area, StateLabel, m_state), 0, 6);
    grid->addWidget(m_state, 0, 7);
    auto *checks = new QHBoxLayout;
    checks->addWidget(m_overdue);
    checks->addSpacing(16);
    checks->addWidget(m_dueWithin);
    checks->addWidget(m_dueDays);
    checks->addSpacing(16);
    checks->addWidget(m_showDone);
    checks->addStretch();
    // The four label and box pairs above take columns 0 to 7. The checks span 0 to 4 and the
    // search 5 to 7, which puts it under the executor box and the state pair; the empty column 8
    // takes the spare width.
    grid->addLayout(checks, 1, 0, 1, 5);
    grid->addWidget(m_search, 1, 5, 1, 3);
    grid->setColumnStretch(8, 1);

    // Each change shows its rows at once.
    const auto apply = [this] {
        // openOverview and fillChoices raise the flag while they set several controls, then call
        // applyFilters once themselves.
        if (!m_filling)
            applyFilters();
    };
    for (QComboBox *b : {m_section, m_supervisor, m_executor, m_state})
        connectCommand(b, &QComboBox::currentIndexChanged, this, apply);
    for (QCheckBox *c : {m_overdue, m_dueWithin, m_showDone})
        connectCommand(c, &QCheckBox::toggled, this, apply);
    // A change of days with m_dueWithin unticked also gets here, but applyFilters then leaves the
    // number out.
    connectCommand(m_dueDays, &QSpinBox::valueChanged, this, apply);
    connectCommand(m_search, &QLineEdit::textChanged, this, apply);
}

void TaskOverviewWindow::buildCommands()
{
    m_popup = new QMenu(this);
    m_popup->setObjectName(objectNames::taskOverview::Menu);
    m_popup->setAccessibleName(QStringLiteral("Команды сводки"));
    QAction *open = m_popup->addAction(OpenEventCaption);
    open->setObjectName(objectNames::taskOverview::OpenEventItem);
    open->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // The workload table has an Enter action of its own. Limiting each to its focused table keeps
    // the two from becoming an ambiguous shortcut, which Qt would not trigger.
    open->setShortcutContext(Qt::WidgetShortcut);
    m_grid->addAction(open);
    m_popup->addSeparator();
    addListOutputItems(*m_popup, this, [this] { exportTasks(); }, [this] { printTasks(); });
    connectCommand(open, &QAction::triggered, this, [this] { openCurrentEvent(); });
    connectCommand(m_grid, &DataGrid::rowDoubleClicked, this, [this] { openCurrentEvent(); });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in its viewport's coordinates; mapping it from m_grid
    // itself would shift the menu by the header.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(m_grid->viewport()->mapToGlobal(pos)); });

    // The same commands as buttons under the tabs.
    auto *exportButton = new QPushButton(ExportCsvCaption, this);
    exportButton->setObjectName(objectNames::taskOverview::ExportButton);
    auto *printButton = new QPushButton(PrintCaption, this);
    printButton->setObjectName(objectNames::taskOverview::PrintButton);
    connectCommand(exportButton, &QPushButton::clicked, this, [this] { exportTasks(); });
    connectCommand(printButton, &QPushButton::clicked, this, [this] { printTasks(); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(exportButton);
    buttons->addWidget(printButton);
    // The constructor installed a QVBoxLayout, so the cast holds, and addLayout is not available
    // on plain QLayout. The buttons land under the tabs because the tabs were added earlier.
    static_cast<QVBoxLayout *>(layout())->addLayout(buttons);

    // A person on the workload tab: their tasks.
    const auto showChosen = [this] {
        // Serves both a click and Enter. Whichever cell is current, the key is read from column 0,
        // where showWorkload stores it; with no current row there is nothing to show.
        const int row = m_workload->currentRow();
        if (row >= 0)
            showTasksOf(m_workload->item(row, 0)->data(Qt::UserRole));
    };
    connectCommand(m_workload, &QTableWidget::cellClicked, this, showChosen);
    auto *choose = new QAction(m_workload);
    choose->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    choose->setShortcutContext(Qt::WidgetShortcut);
    m_workload->addAction(choose);
    connectCommand(choose, &QAction::triggered, this, showChosen);

    auto *find = new QAction(this);
    find->setShortcut(QKeySequence::Find);
    // Ctrl+F works from whichever control of the window has the focus, and selecting the old text
    // lets new typing replace it.
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(find);
    connect(find, &QAction::triggered, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
}

// Can be called again for a window already used: each control goes back to its start, whatever was
// set before. The filters are handed over before the list opens, so it opens with the new set and
// not the last one.
void TaskOverviewWindow::openOverview()
{
    m_filling = true;
    {
        const QSignalBlocker quiet(m_search);
        m_search->clear();
    }
    for (QCheckBox *c : {m_overdue, m_dueWithin, m_showDone}) {
        const QSignalBlocker quiet(c);
        c->setChecked(false);
    }
    {
        const QSignalBlocker quiet(m_dueDays);
        m_dueDays->setValue(DefaultDueDays);
    }
    {
        const QSignalBlocker quiet(m_state);
        m_state->setCurrentIndex(0);
    }
    // A supervisor starts from their own events.
    fillNames(m_section, m_dm.sections, QVariant());
    // The user is read from the session at each opening. One who is not among the supervisors is
    // not found in the box, which then shows "все".
    fillNames(m_supervisor, m_dm.supervisors, m_session.userId);
    fillNames(m_executor, m_dm.people, QVariant());
    m_filling = false;
    m_tabs->setCurrentIndex(0);
    applyFilters();
    // Closing first makes a list left open by an earlier call open anew.
    m_overview->close();
    m_overview->open();
    m_grid->setFocus();
}

void TaskOverviewWindow::fillChoices()
{
    m_filling = true;
    // chosenKey is evaluated before fillNames clears the box, so the old choice is still there to
    // read. A section or supervisor that has gone falls back to "все", which is why the filters
    // are applied again below.
    fillNames(m_section, m_dm.sections, chosenKey(m_section));
    fillNames(m_supervisor, m_dm.supervisors, chosenKey(m_supervisor));
    // Both key and name are saved before the refill, because afterwards the name of someone
    // missing from m_dm.people could not be recovered. showTasksOf can have put such a person in
    // the box.
    const QVariant executor = chosenKey(m_executor);
    const QString executorName = m_executor->currentText();
    fillNames(m_executor, m_dm.people, executor);
    // A person who may no longer log in keeps the tasks they were given.
    if (!executor.isNull() && m_executor->findData(executor) < 0) {
        const QSignalBlocker quiet(m_executor);
        m_executor->addItem(executorName, executor);
        m_executor->setCurrentIndex(m_executor->count() - 1);
    }
    m_filling = false;
    applyFilters();
}

// Starts from a fresh Filters each time, so a control at its neutral setting leaves the default in
// place and nothing lingers from the previous call.
void TaskOverviewWindow::applyFilters()
{
    TaskOverviewList::Filters f;
    f.section = chosenKey(m_section);
    f.supervisor = chosenKey(m_supervisor);
    f.executor = chosenKey(m_executor);
    // "все" has no data, and toInt would turn that into 0, setting a state nobody chose.
    if (const QVariant state = m_state->currentData(); !state.isNull())
        f.state = State(state.toInt());
    f.overdueOnly = m_overdue->isChecked();
    if (m_dueWithin->isChecked())
        f.dueWithinDays = m_dueDays->value();
    f.showDoneEvents = m_showDone->isChecked();
    f.search = m_search->text();
    m_overview->setFilters(f);
}

// Rebuilds the rows but keeps the person's sort and selection. The selection is remembered by
// executor key, since row numbers change with the counts and the people.
void TaskOverviewWindow::showWorkload()
{
    const QVariant chosen =
        m_workload->currentRow() >= 0 ? m_workload->item(m_workload->currentRow(), 0)->data(Qt::UserRole) : QVariant();
    const int sortColumn = m_workload->horizontalHeader()->sortIndicatorSection();
    const Qt::SortOrder order = m_workload->horizontalHeader()->sortIndicatorOrder();
    // With sorting on, a row moves as soon as its sorted cell is set. Filling "Б" and then "А" by
    // name would move "А" from row 1 to row 0, and its counts, still written to row 1, would land
    // on "Б".
    m_workload->setSortingEnabled(false);
    const QVector<TaskOverviewList::Workload> workload = m_overview->workload();
    m_workload->setRowCount(int(workload.size()));
    for (int row = 0; row < workload.size(); ++row) {
        const TaskOverviewList::Workload &w = workload[row];
        auto *name = new QTableWidgetItem(w.name);
        name->setData(Qt::UserRole, w.executor);
        m_workload->setItem(row, 0, name);
        m_workload->setItem(row, 1, countItem(w.open));
        m_workload->setItem(row, 2, countItem(w.overdue));
        m_workload->setItem(row, 3, countItem(w.awaitingReview));
        m_workload->setItem(row, 4, countItem(w.rejected));
    }
    m_workload->setSortingEnabled(true);
    m_workload->sortByColumn(sortColumn, order);
    // Runs after the sort, when the rows have their final places. Setting the cell from code does
    // not emit cellClicked, so the tab stays as it is.
    for (int row = 0; row < m_workload->rowCount(); ++row)
        if (!chosen.isNull() && m_workload->item(row, 0)->data(Qt::UserRole) == chosen)
            m_workload->setCurrentCell(row, 0);
}

// Changes only the executor filter; section, state, search and the rest go on narrowing the rows.
// A null key is ignored, as it would stand for "все".
void TaskOverviewWindow::showTasksOf(const QVariant &executor)
{
    if (executor.isNull())
        return;
    int index = m_executor->findData(executor);
    if (index < 0) {
        // Not among the people who may log in now: listed for this choice.
        for (const TaskOverviewList::Workload &w : m_overview->workload())
            if (w.executor == executor) {
                const QSignalBlocker quiet(m_executor);
                m_executor->addItem(w.name, executor);
            }
        index = m_executor->findData(executor);
    }
    // Someone found neither in the box nor in the workload leaves the window as it was.
    if (index < 0)
        return;
    // The index change itself leads to applyFilters through the box's signal; if this person was
    // already chosen, the filter is in force and no signal is needed.
    m_executor->setCurrentIndex(index);
    m_tabs->setCurrentIndex(0);
    m_grid->setFocus();
}

void TaskOverviewWindow::openCurrentEvent()
{
    // An empty std::function throws when called, so without an opener the command does nothing, as
    // it does with no current task.
    if (m_overview->currentRow() < 0 || !m_opener)
        return;
    // The key is taken before the opener and the refresh run, since either may move the current
    // row. The refresh follows as soon as the opener returns, so the opener has to wait for its
    // window to close if edits are to show.
    const QVariant task = m_overview->key();
    m_opener(m_overview->event(), task);
    // What was changed there shows here, on the same task.
    m_overview->refresh();
    m_overview->locate(TaskOverviewList::Key, task);
}

// Takes the task grid whichever tab is in front, as printTasks does; the workload counts are not
// written. The dialog is made at the first export and used again later.
void TaskOverviewWindow::exportTasks()
{
    if (!m_csvDialog)
        m_csvDialog = createCsvSaveDialog(this);
    exportGridToCsv(this, *m_grid, *m_csvDialog, Caption + QStringLiteral(".csv"));
}

void TaskOverviewWindow::printTasks()
{
    printGrid(this, *m_grid, Caption);
}

void TaskOverviewWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape first empties the search, then closes the window.
    if (event->key() == Qt::Key_Escape && !m_search->text().isEmpty()) {
        // Clearing emits textChanged, which applies the filters, so the rows return without a call
        // here. A second Escape finds the field empty and reaches QDialog, which closes the
        // window.
        m_search->clear();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace lantira
