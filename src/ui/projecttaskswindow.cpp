#include "projecttaskswindow.h"

#include "controlsfont.h"
#include "data/assignments.h"
#include "data/datamodule.h"
#include "data/error.h"
#include "data/events.h"
#include "data/lists.h"
#include "data/session.h"
#include "datagrid.h"
#include "datebox.h"
#include "documenttransfer.h"
#include "eventpanel.h"
#include "filedialogs.h"
#include "guard.h"
#include "imagelist.h"
#include "liverefresh.h"
#include "messages.h"
#include "staginglist.h"
#include "taskeditdialog.h"
#include "weblabel.h"
#include "windowparts.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace lantira {

ProjectTasksWindow::ProjectTasksWindow(DataModule &dm, const Session &session, QWidget *parent)
    : QDialog(parent, ToolWindowFlags)
    , m_dm(dm)
    , m_session(session)
{
    setObjectName(objectNames::projectTasks::Window);
    setWindowTitle(QStringLiteral("Задачи по проекту"));

    // Empty until the main window names the event.
    m_assignments = new AssignmentList(dm.db(), this);
    m_assignments->open();

    // The event, as the main window's events grid has it current; hints show as pop-ups.
    auto *top = new EventPanel(dm.events, HintPlace::PopUp, this);
    m_panel = top;
    m_download = top->downloadButton();
    m_openOrder = top->openButton();
    m_web = top->link();

    m_grid = new DataGrid(this);
    m_grid->setObjectName(objectNames::projectTasks::TasksGrid);
    m_grid->setAccessibleName(QStringLiteral("Задачи по мероприятию"));
    m_grid->setDataSet(m_assignments);
    m_grid->setColumns({
        {AssignmentList::ExecutorName, QStringLiteral("ФИО исполнителя"), 299},
        {AssignmentList::Text, QStringLiteral("Описание задачи"), 459},
        {AssignmentList::Deadline, QStringLiteral("Срок исполнения"), 148, Qt::AlignCenter},
    });
    setBoldTitles(m_grid);
    m_grid->setTitleSort(true);
    m_grid->setFixedHeight(216);

    // The tasks' commands, with their keys in the grid; Enter on a row stores nothing.
    m_tasksMenu = new QMenu(this);
    m_tasksMenu->setObjectName(objectNames::projectTasks::TasksMenu);
    m_tasksMenu->setAccessibleName(QStringLiteral("Команды задачи"));
    // An item that is off says why (only items given a hint show one).
    m_tasksMenu->setToolTipsVisible(true);
    m_editAction = m_tasksMenu->addAction(QStringLiteral("Изменить задачу"));
    m_editAction->setObjectName(objectNames::projectTasks::EditTask);
    m_editAction->setShortcut(QKeySequence(Qt::Key_F2));
    m_editAction->setShortcutContext(Qt::WidgetShortcut);
    m_removeAction = m_tasksMenu->addAction(QStringLiteral("Удалить задачу"));
    m_removeAction->setObjectName(objectNames::projectTasks::RemoveTask);
    m_removeAction->setShortcut(QKeySequence(Qt::Key_Delete));
    m_removeAction->setShortcutContext(Qt::WidgetShortcut);
    m_grid->addActions({m_editAction, m_removeAction});
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Shift+F10 opens the menu from the keyboard, as the menu key does.
    m_grid->installEventFilter(this);

    auto *box = new QGroupBox(QStringLiteral("Добавление задачи"), this);
    box->setObjectName(objectNames::projectTasks::AddingBox);
    m_staging = new StagingList(dm, this,
                                {objectNames::projectTasks::PeopleGrid, 300, objectNames::projectTasks::TaskPanel, true,
                                 objectNames::projectTasks::OpenPanelButton});
    m_staging->peopleGrid()->setParent(box);
    m_staging->peopleGrid()->setFixedSize(337, 120);
    m_staging->grid()->setParent(box);
    m_staging->grid()->setFixedHeight(120);
    m_staging->grid()->setMinimumWidth(801);
    m_openPanel = m_staging->openButton();
    m_openPanel->setParent(box);
    m_add = new QPushButton(ImageList::icon(ImageList::Add), QStringLiteral("Добавить"), box);
    m_add->setObjectName(objectNames::projectTasks::AddButton);
    m_add->setAccessibleName(QStringLiteral("Добавить задачи по проекту"));
    m_add->setIconSize(QSize(32, 32));
    m_add->setMinimumHeight(42);
    m_add->setEnabled(false);

    auto *boxLayout = new QGridLayout(box);
    boxLayout->setContentsMargins(16, 12, 10, 6);
    boxLayout->setHorizontalSpacing(16);
    boxLayout->setVerticalSpacing(3);
    boxLayout->addWidget(m_staging->peopleGrid(), 0, 0);
    boxLayout->addWidget(m_openPanel, 1, 0, Qt::AlignHCenter);
    boxLayout->addWidget(m_staging->grid(), 2, 0, 1, 2);
    boxLayout->addWidget(m_add, 2, 2, Qt::AlignBottom);
    boxLayout->setColumnStretch(1, 1);
    boxLayout->setRowStretch(2, 1);
    m_staging->placePanel(box, QPoint(375, 30));

    QStatusBar *status = createStatusBar(this);
    m_readOnlyNote = new QLabel(status);
    m_readOnlyNote->setObjectName(objectNames::projectTasks::ReadOnlyNote);
    status->addWidget(m_readOnlyNote, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(m_grid);
    layout->addWidget(box, 1);
    layout->addWidget(status);
    setControlsFont(this, 13);
    setControlsFont(top, 16);
    setControlsFont(m_staging->panel(), 16);
    fitToScreen(this, QSize(947 + 10, 725 + 10));

    const QList<QWidget *> order{m_download,
                                 m_openOrder,
                                 m_web,
                                 m_grid,
                                 m_staging->peopleGrid(),
                                 m_openPanel,
                                 m_staging->taskEdit(),
                                 m_staging->deadlineBox(),
                                 m_staging->addButton(),
                                 m_staging->closeButton(),
                                 m_staging->grid(),
                                 m_add};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // Enter in a grid or a box must not download or add.
    clearDefaultButtons(this);

    m_saveDialog = FileDialogSlot(this, objectNames::projectTasks::SaveDialog, [](QFileDialog &d) {
        d.setWindowTitle(QStringLiteral("Сохранить документ"));
        prepareSaveDialog(d);
        fitToScreen(&d, QSize(760, 480));
    });

    ListRefresher::install(this, {m_assignments, dm.events}, [this] { return m_staging->hasInput(); });
    m_panel->leaveWhenDeleted(this, [this] { leaveDeletedEvent(); });
    connectCommand(m_download, &QPushButton::clicked, this, [this] { downloadOrder(); });
    connectCommand(m_openOrder, &QPushButton::clicked, this, [this] { openOrder(); });
    // As in the add-event window, a double click on a person opens the task panel.
    connectCommand(m_staging->peopleGrid(), &DataGrid::rowDoubleClicked, this, [this] { m_staging->openPanel(); });
    connectCommand(m_add, &QPushButton::clicked, this, [this] { addTasks(); });
    connect(m_staging, &StagingList::entriesChanged, m_add, [this] { updateAddControls(); });
    connect(dm.events, &DataSet::currentRowChanged, this, &ProjectTasksWindow::updateAddControls);
    connectCommand(m_editAction, &QAction::triggered, this, [this] { editTask(); });
    connectCommand(m_removeAction, &QAction::triggered, this, [this] { removeTask(); });
    connectCommand(m_grid, &DataGrid::rowDoubleClicked, this, [this] { editTask(); });
    connect(m_grid, &QWidget::customContextMenuRequested, this, &ProjectTasksWindow::showTasksMenu);
    connect(m_assignments, &DataSet::currentRowChanged, this, &ProjectTasksWindow::updateTaskCommands);
    connect(m_assignments, &QAbstractItemModel::modelReset, this, &ProjectTasksWindow::updateTaskCommands);
    updateTaskCommands();
}

bool ProjectTasksWindow::eventDone() const
{
    // What the top panel shows decides, so the disabled controls match the date seen there.
    return m_dm.events->isDone();
}

// Empty also when no event is set, which is why addTasks tests the id first.
QString ProjectTasksWindow::changeRefusal() const
{
    return m_eventId.isNull() ? QString() : events::changeRefusal(*m_dm.events, m_session.userId);
}

QString ProjectTasksWindow::readOnlyReason() const
{
    if (QString reason = changeRefusal(); !reason.isEmpty())
        return reason;
    return !m_eventId.isNull() && eventDone() ? events::DoneRefusal : QString();
}

void ProjectTasksWindow::updateAddControls()
{
    // Another supervisor's or a done event is read here, never changed; the controls that are off say why.
    const QString reason = readOnlyReason();
    const bool open = reason.isEmpty();
    m_staging->setAddingAllowed(open, reason);
    m_add->setEnabled(open && !m_staging->entries().isEmpty());
    m_add->setToolTip(reason);
    m_readOnlyNote->setText(reason);
    updateTaskCommands();
}

void ProjectTasksWindow::updateTaskCommands()
{
    const QString reason = readOnlyReason();
    const bool on = reason.isEmpty() && !currentTask().isNull();
    for (QAction *action : {m_editAction, m_removeAction}) {
        action->setEnabled(on);
        action->setToolTip(reason);
    }
}

QVariant ProjectTasksWindow::currentTask() const
{
    const int row = m_eventId.isNull() || !m_assignments->isOpen() ? -1 : m_assignments->currentRow();
    return row < 0 ? QVariant() : m_assignments->key(row);
}

void ProjectTasksWindow::ensureChangeable() const
{
    if (const QString reason = readOnlyReason(); !reason.isEmpty())
        throw Refused(reason);
}

bool ProjectTasksWindow::showStored()
{
    m_dm.events->refreshRows({m_eventId});
    if (m_panel->eventGone()) {
        leaveDeletedEvent();
        return false;
    }
    m_assignments->refresh();
    updateAddControls();
    return true;
}

void ProjectTasksWindow::showingStored(const std::function<void()> &command)
{
    try {
        command();
    } catch (const Refused &) {
        if (!showStored())
            throw Refused(events::Gone);
        throw;
    }
}

void ProjectTasksWindow::editTask()
{
    const QVariant task = currentTask();
    if (task.isNull())
        return;
    ensureChangeable();
    const TaskEditDialog::Task about{
        task.toLongLong(), m_eventId,
        m_assignments->value(m_assignments->currentRow(), AssignmentList::ExecutorName).toString()};
    std::unique_ptr<TaskEditDialog> dialog;
    // Another copy may have deleted the task since the list was read.
    showingStored([&] { dialog = std::make_unique<TaskEditDialog>(m_dm, m_session, about, this); });
    dialog->exec();
    if (dialog->stale()) {
        // The dialog showed the refusal; the window follows what is stored now.
        showStored();
        return;
    }
    // Only that row: the list keeps its sort, its current task and its place.
    if (dialog->touched())
        m_assignments->refreshRows({task});
}

void ProjectTasksWindow::removeTask()
{
    const QVariant task = currentTask();
    if (task.isNull())
        return;
    ensureChangeable();
    assignments::TaskDependents d;
    showingStored([&] { d = assignments::dependents(m_dm.db(), task.toLongLong()); });
    // Refused before the question, by the operation's own rule.
    if (d.accepted)
        throw Refused(assignments::AcceptedBlocksRemoval);
    if (!Messages::question(this, assignments::RemoveQuestion, assignments::removalDetails(d)))
        return;
    // Refused when another copy judged a report of it or changed its event meanwhile.
    showingStored([&] { assignments::remove(m_dm.db(), task.toLongLong(), m_session.userId); });
    // Only that row goes; its neighbour becomes current.
    m_assignments->refreshRows({task});
}

void ProjectTasksWindow::showTasksMenu(const QPoint &viewportPos)
{
    m_tasksMenu->popup(m_grid->viewport()->mapToGlobal(viewportPos));
}

bool ProjectTasksWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            // Beside the current row, or at the grid's top when none is current.
            const QRect rect = m_grid->visualRect(m_grid->currentIndex());
            showTasksMenu(rect.isValid() ? rect.bottomLeft() : QPoint(0, 0));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The id is set before the list reloads, and the controls are updated last, once the staging list
// is empty.
void ProjectTasksWindow::openForEvent(const QVariant &eventId, const QString &url)
{
    m_eventId = eventId;
    m_panel->setEvent(eventId);
    m_assignments->close();
    m_assignments->setEvent(eventId);
    m_assignments->open();
    // Entries are written to whatever event the window holds when addTasks runs, so any left from
    // an earlier event would be stored on this one.
    m_staging->clear();
    m_web->setLink(url);
    updateAddControls();
}

void ProjectTasksWindow::showTask(const QVariant &task)
{
    if (const int row = task.isNull() ? -1 : m_assignments->rowOf(task); row >= 0) {
        m_assignments->setCurrentRow(row);
        // Opened on a task: the keys act on it (F2, Delete) from the start.
        m_grid->setFocus(Qt::OtherFocusReason);
    }
}

// Throws Error with no event and Refused when the person may not change it, in both cases before
// anything is written. The staged entries stay as they are.
void ProjectTasksWindow::addTasks()
{
    if (m_eventId.isNull() || !m_eventId.isValid())
        throw Error(QStringLiteral("Не выбрано мероприятие, к которому добавляются задачи."));
    if (const QString reason = changeRefusal(); !reason.isEmpty())
        throw Refused(reason);
    QVector<qint64> added;
    try {
        // Returns the keys of the stored assignments, which the refresh at the end uses to read
        // just those rows.
        added = m_staging->write(m_eventId.toLongLong(), m_session.userId);
    } catch (const Error &) {
        // Another copy marked the event done or deleted it meanwhile: show it done, or leave it,
        // then say why nothing was added.
        m_dm.events->refreshRows({m_eventId});
        // While the event still exists the staged entries are kept, and only the controls change.
        // The error is thrown on in both cases.
        if (m_panel->eventGone())
            leaveDeletedEvent();
        else
            updateAddControls();
        throw;
    }
    // Cleared only after the write has succeeded, so a failed one does not cost the person the
    // entries.
    m_staging->clear();
    // Only the new tasks are read: the list keeps its sort, its current task and its place.
    m_assignments->refreshRows(QVariantList(added.cbegin(), added.cend()));
}

// Clears the id and the staging list before updating the controls, so that nothing remains to be
// added.
void ProjectTasksWindow::leaveDeletedEvent()
{
    m_eventId = QVariant();
    m_panel->setEvent(QVariant());
    m_assignments->close();
    m_staging->clear();
    updateAddControls();
    // Calls the base directly, because this class's own reject may ask about staged entries and
    // keep the window open.
    QDialog::reject();
}

// QDialog sends both Escape and its close event here, so returning without calling the base leaves
// the window open with the entries untouched.
void ProjectTasksWindow::reject()
{
    if (!m_staging->mayDiscard())
        return;
    m_staging->clear();
    QDialog::reject();
}

// Reads the order through the events list, as openOrder does; both must name the same slot and
// columns to reach the same document.
void ProjectTasksWindow::downloadOrder()
{
    saveDocumentAs(this, m_dm.db(),
                   {m_dm.events, DocumentSlot::EventOrder, EventList::Key, EventList::OrderFile},
                   *m_saveDialog);
}

void ProjectTasksWindow::openOrder()
{
    openDocument(this, m_dm.db(),
                 {m_dm.events, DocumentSlot::EventOrder, EventList::Key, EventList::OrderFile});
}

} // namespace lantira
