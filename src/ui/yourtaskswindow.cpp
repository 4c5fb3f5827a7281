#include "yourtaskswindow.h"

#include "colours.h"
#include "controlsfont.h"
#include "filedialogs.h"
#include "windowparts.h"

#include "data/assignments.h"
#include "data/database.h"
#include "data/datamodule.h"
#include "data/lists.h"
#include "data/error.h"
#include "data/events.h"
#include "data/reports.h"
#include "data/reportstatus.h"
#include "data/session.h"
#include "datagrid.h"
#include "datalabel.h"
#include "documenttransfer.h"
#include "gridbehaviour.h"
#include "guard.h"
#include "liverefresh.h"
#include "lookupcombobox.h"
#include "messages.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace lantira {

namespace {

QLabel *caption(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setAccessibleName(text);
    return l;
}

} // namespace

YourTasksWindow::YourTasksWindow(DataModule &dm, const Session &session, QWidget *parent)
    : QDialog(parent, ToolWindowFlags)
    , m_dm(dm)
    , m_session(session)
{
    setObjectName(objectNames::yourTasks::Window);
    setWindowTitle(QStringLiteral("Ваши задачи"));

    m_reportList = new TaskReportList(dm.db(), this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    auto *panel = new QWidget(this);
    panel->setObjectName(objectNames::yourTasks::Panel);
    outer->addWidget(panel);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    buildTasksGrid();
    layout->addWidget(m_tasks, 1);
    QWidget *eventBox = buildEventBox();
    layout->addWidget(eventBox);
    buildReportsGrid();
    layout->addWidget(m_reports);
    layout->addWidget(buildReasonLabel());
    layout->addWidget(buildReportPanel());
    // Says where a download into the working folder went.
    m_statusBar = createStatusBar(this);
    outer->addWidget(m_statusBar);

    // Sizes go on every control once all exist: the window's 13 pixels first, then the parts
    // that use others.
    setControlsFont(this, 13);
    setControlsFont(eventBox, 16);
    setControlsFont(m_tasks->horizontalHeader(), 16);
    setControlsFont(m_reports->horizontalHeader(), 13);
    for (QLabel *l : m_panel->findChildren<QLabel *>())
        setControlsFont(l, 16);
    setControlsFont(m_note, 13);
    setControlsFont(m_reason, 13);
    setControlsFont(m_memo, 11);
    setControlsFont(m_attach, 16);

    m_openDialog = FileDialogSlot(this, objectNames::yourTasks::OpenDialog, [](QFileDialog &d) {
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setFileMode(QFileDialog::ExistingFile);
    });

    fitToScreen(this, QSize(1063 + 10, 698 + 10 + m_statusBar->height()));
    // Enter in a grid or a box must not download or attach.
    clearDefaultButtons(this);
    // The highlighted task, the event box, the listed reports and the task a report goes to are
    // always one task: the reports follow the current task however it moves (click, keyboard,
    // re-reading), and each re-reading of the tasks before a showing keeps the listed task current.
    connect(dm.myTasks, &DataSet::opened, this, &YourTasksWindow::followListedTask);
    ListRefresher *refresher =
        ListRefresher::install(this, {dm.myTasks, m_reportList, dm.documentTypes},
                               [this] { return hasReportInput(); });
    connect(refresher, &ListRefresher::refreshed, this, &YourTasksWindow::reportsReread);
    connect(dm.myTasks, &DataSet::currentRowChanged, this,
            [this] { runGuarded(this, [this] { followCurrentTask(); }); });
    followCurrentTask();
}

void YourTasksWindow::buildTasksGrid()
{
    m_tasks = new DataGrid(this);
    m_tasks->setObjectName(objectNames::yourTasks::TasksGrid);
    m_tasks->setAccessibleName(QStringLiteral("Ваши задачи"));
    m_tasks->setDataSet(m_dm.myTasks);
    m_tasks->setColumns({
        {MyTaskList::EventName, QStringLiteral("Наименование проекта"), 261, Qt::AlignLeft | Qt::AlignVCenter},
        {MyTaskList::Text, QStringLiteral("Задача"), 254, Qt::AlignLeft | Qt::AlignVCenter},
        {MyTaskList::Deadline, QStringLiteral("Срок исполнения"), 152, Qt::AlignCenter},
        {MyTaskList::EventPlannedDate, QStringLiteral("Дата окончания проекта"), 224, Qt::AlignCenter},
        // Whether the task's event is done, by its completion date.
        {MyTaskList::EventDoneDate, QStringLiteral("Мероприятие выполнено"), 130, Qt::AlignCenter},
    });
    m_tasks->setRowState([this](int row) { return m_dm.myTasks->isEventDone(row) ? DoneState : QString(); });
    m_tasks->setCellNote([this](int row, int column) {
        if (column != MyTaskList::Deadline)
            return QString();
        const bool accepted = m_acceptedTasks.contains(m_dm.myTasks->key(row).toLongLong());
        return assignments::isOverdue(m_dm.myTasks->deadline(row), accepted) ? assignments::OverdueNote : QString();
    });
    // Which tasks have an accepted report is read with the tasks, for the overdue mark.
    connect(m_dm.myTasks, &QAbstractItemModel::modelReset, this,
            [this] { runGuarded(this, [this] { readAcceptedTasks(); }); });
    readAcceptedTasks();
    setBoldTitles(m_tasks);
    m_tasks->setMinimumHeight(248);
    m_tasks->setTitleSort(true);
    connectCommand(m_tasks, &DataGrid::cellClicked, this, [this] { chooseTask(); });
}

QWidget *YourTasksWindow::buildEventBox()
{
    auto *box = new QGroupBox(QStringLiteral("Информация о мероприятии"), this);
    box->setObjectName(objectNames::yourTasks::EventBox);
    box->setAccessibleName(box->title());
    box->setMinimumHeight(152);
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    QFont plain = bold;
    plain.setBold(false);

    DataSet *tasks = m_dm.myTasks;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(16, 6, 16, 6);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    const auto row = [&](int r, const QString &text, QWidget *value,
                         Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
        QLabel *l = caption(box, text);
        l->setFont(plain);
        value->setFont(plain);
        if (value->accessibleName().isEmpty())
            value->setAccessibleName(text);
        grid->addWidget(l, r, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(value, r, 1, align);
    };
    const auto bound = [&](const QString &name, MyTaskList::Column column) {
        auto *t = new DataLabel(box);
        t->setObjectName(name);
        t->bind(tasks, column);
        return t;
    };
    DataLabel *name = bound(objectNames::yourTasks::EventName, MyTaskList::EventName);
    name->setWordWrap(true);
    row(0, QStringLiteral("Наименование"), name, Qt::Alignment());
    row(1, QStringLiteral("Задача по мероприятию"), bound(objectNames::yourTasks::EventTask, MyTaskList::Text));
    row(2, QStringLiteral("Дата окончания"),
        bound(objectNames::yourTasks::EventPlanDate, MyTaskList::EventPlannedDate));
    // The window has no status bar: the hint shows as a pop-up.
    QPushButton *order = orderDownloadButton(box, HintPlace::PopUp);
    QPushButton *open = orderOpenButton(box, HintPlace::PopUp);
    QWidget *buttons = orderButtons(box, order, open);
    buttons->setAccessibleName(QStringLiteral("Приказ/распоряжение"));
    row(3, QStringLiteral("Приказ/распоряжение"), buttons);
    grid->setColumnMinimumWidth(0, 200);
    grid->setColumnStretch(1, 1);
    connectCommand(order, &QPushButton::clicked, this, [this] { downloadOrder(); });
    connectCommand(open, &QPushButton::clicked, this, [this] { openOrder(); });
    return box;
}

void YourTasksWindow::buildReportsGrid()
{
    m_reports = new DataGrid(this);
    m_reports->setObjectName(objectNames::yourTasks::ReportsGrid);
    m_reports->setAccessibleName(QStringLiteral("Отчеты по задаче"));
    m_reports->setDataSet(m_reportList);
    m_reports->setColumns({
        {TaskReportList::Date, QStringLiteral("Дата выполнения"), 152, Qt::AlignCenter},
        {TaskReportList::Text, QStringLiteral("Описание работы"), 528, Qt::AlignLeft | Qt::AlignVCenter},
        {TaskReportList::DocumentType, QStringLiteral("Тип документа"), 350, Qt::AlignLeft | Qt::AlignVCenter},
    });
    setBoldTitles(m_reports);
    m_reports->setFixedHeight(151);
    m_reports->setTitleSort(true);
    showReportStatus(m_reports, [this](int row) { return m_reportList->status(row); },
                     [this](int row) { return m_reportList->value(row, TaskReportList::Note).toString(); });
    connectCommand(m_reports, &DataGrid::cellClicked, this, [this] { clickReport(); });

    m_reportMenu = new QMenu(this);
    m_reportMenu->setObjectName(QStringLiteral("ReportMenu"));
    QAction *open = m_reportMenu->addAction(OpenDocumentCaption);
    open->setObjectName(QStringLiteral("OpenReport"));
    connectCommand(open, &QAction::triggered, this, [this] { openReport(); });
    m_reports->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_reports, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_reportMenu->popup(m_reports->viewport()->mapToGlobal(pos)); });
}

QLabel *YourTasksWindow::buildReasonLabel()
{
    m_reason = new QLabel(this);
    m_reason->setObjectName(QStringLiteral("RejectionReason"));
    m_reason->setWordWrap(true);
    m_reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette darkRed = m_reason->palette();
    darkRed.setColor(QPalette::WindowText, Colours::DarkRed);
    m_reason->setPalette(darkRed);
    m_reason->hide();
    // The selected report's reason follows it however it changes: a click, a re-reading, another list.
    connect(m_reportList, &QAbstractItemModel::modelReset, this, &YourTasksWindow::showReason);
    connect(m_reportList, &QAbstractItemModel::rowsInserted, this, &YourTasksWindow::showReason);
    connect(m_reportList, &QAbstractItemModel::rowsRemoved, this, &YourTasksWindow::showReason);
    connect(m_reportList, &QAbstractItemModel::dataChanged, this, &YourTasksWindow::showReason);
    connect(m_reportList, &DataSet::currentRowChanged, this, &YourTasksWindow::showReason);
    connect(m_reportList, &DataSet::closed, this, &YourTasksWindow::showReason);
    return m_reason;
}

void YourTasksWindow::showReason()
{
    const bool rejected = m_reportList->isOpen() && m_reportList->currentRow() >= 0
                          && m_reportList->status() == ReportStatus::Rejected && !m_reportList->note().isEmpty();
    const QString text = rejected ? ReasonText.arg(m_reportList->note()) : QString();
    m_reason->setText(text);
    m_reason->setAccessibleName(text);
    m_reason->setVisible(rejected);
}

QWidget *YourTasksWindow::buildReportPanel()
{
    m_panel = new QWidget(this);
    m_panel->setObjectName(objectNames::yourTasks::ReportPanel);
    m_panel->setFixedHeight(150);

    auto *grid = new QGridLayout(m_panel);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(10);
    const auto label = [&](const QString &text, int r) {
        QLabel *l = caption(m_panel, text);
        grid->addWidget(l, r, 0, Qt::AlignTop);
        return l;
    };

    QLabel *memoLabel = label(QStringLiteral("Описание"), 0);
    m_memo = new QPlainTextEdit(m_panel);
    m_memo->setObjectName(objectNames::yourTasks::DescriptionBox);
    m_memo->setAccessibleName(QStringLiteral("Описание"));
    // Tab moves on to the file and the attach button; a description needs no tab characters.
    m_memo->setTabChangesFocus(true);
    m_memo->setFixedSize(753, 57);
    QPalette black = m_memo->palette();
    black.setColor(QPalette::Text, Qt::black);
    m_memo->setPalette(black);
    memoLabel->setBuddy(m_memo);
    grid->addWidget(m_memo, 0, 1, 1, 2);

    QLabel *fileLabel = label(QStringLiteral("Файл"), 1);
    auto *fileRow = new QHBoxLayout;
    m_fileBox = new QLineEdit(m_panel);
    m_fileBox->setObjectName(objectNames::yourTasks::FileBox);
    m_fileBox->setAccessibleName(QStringLiteral("Файл"));
    m_fileBox->setReadOnly(true);
    m_fileBox->setEnabled(false);
    m_fileBox->setFixedWidth(705);
    fileLabel->setBuddy(m_fileBox);
    auto *pick = new QPushButton(QStringLiteral("..."), m_panel);
    pick->setObjectName(objectNames::yourTasks::PickFileButton);
    pick->setAccessibleName(QStringLiteral("Выбрать файл отчета"));
    pick->setFixedWidth(40);
    fileRow->addWidget(m_fileBox);
    fileRow->addWidget(pick);
    fileRow->addStretch();
    grid->addLayout(fileRow, 1, 1, 1, 2);

    QLabel *typeLabel = label(QStringLiteral("Тип отчета"), 2);
    m_type = new LookupComboBox(m_panel);
    m_type->setObjectName(objectNames::yourTasks::TypeBox);
    nameComboBox(m_type, QStringLiteral("Тип отчета"));
    m_type->bind(m_dm.documentTypes);
    QPalette white = m_type->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Button, Qt::white);
    m_type->setPalette(white);
    m_type->setMinimumWidth(320);
    showWhenEmpty(m_type, m_dm.documentTypes, NoReportTypesNotice);
    typeLabel->setBuddy(m_type);
    grid->addWidget(m_type, 2, 1, Qt::AlignLeft);
    m_note = new QLabel(m_panel);
    m_note->setObjectName(QStringLiteral("TaskNote"));
    m_note->setWordWrap(true);
    QFont bold = m_note->font();
    bold.setBold(true);
    m_note->setFont(bold);
    QPalette darkRed = m_note->palette();
    darkRed.setColor(QPalette::WindowText, Colours::DarkRed);
    m_note->setPalette(darkRed);
    grid->addWidget(m_note, 2, 2);

    m_attach = new QPushButton(QStringLiteral("Прикрепить отчет"), m_panel);
    m_attach->setObjectName(objectNames::yourTasks::AttachButton);
    m_attach->setAccessibleName(QStringLiteral("Прикрепить отчет"));
    m_attach->setMinimumWidth(105);
    // F2 anywhere in the window; a disabled button ignores it.
    m_attach->setShortcut(QKeySequence(Qt::Key_F2));
    m_attach->setToolTip(QStringLiteral("Прикрепить отчет (F2)"));
    m_attach->setFixedHeight(121);
    grid->addWidget(m_attach, 0, 3, 3, 1, Qt::AlignRight | Qt::AlignTop);
    grid->setColumnStretch(2, 1);

    // The panel decides: the attach button is usable exactly while the panel is enabled.
    m_panel->setEnabled(false);
    connectCommand(pick, &QPushButton::clicked, this, [this] { pickFile(); });
    connectCommand(m_attach, &QPushButton::clicked, this, [this] { attachReport(); });
    return m_panel;
}

void YourTasksWindow::readAcceptedTasks()
{
    m_acceptedTasks = m_dm.myTasks->isOpen()
                          ? reports::acceptedTasks(m_dm.db(), m_dm.myTasks->person())
                          : QSet<qint64>();
}

QVariant YourTasksWindow::currentTask() const
{
    return m_dm.myTasks->key();
}

QVariant YourTasksWindow::listedTask() const
{
    return m_reportList->task();
}

// What the event box shows decides, so the disabled controls match what the person sees.
bool YourTasksWindow::shownEventDone() const
{
    return m_dm.myTasks->isEventDone();
}

bool YourTasksWindow::newestRejected() const
{
    const int newest = m_reportList->newestRow();
    return newest >= 0 && m_reportList->status(newest) == ReportStatus::Rejected;
}

bool YourTasksWindow::attachable() const
{
    return m_reportList->isOpen() && (m_reportList->isEmpty() || newestRejected());
}

bool YourTasksWindow::listedForThisPerson() const
{
    // The tasks are read again for the person who logs in: a task listed before was not theirs.
    return m_dm.myTasks->person() == m_listedFor;
}

bool YourTasksWindow::listedTaskGone() const
{
    const QVariant listed = listedTask();
    return !listed.isNull() && listedForThisPerson() && m_dm.myTasks->rowOf(listed) < 0;
}

void YourTasksWindow::setPanelOpen(bool open)
{
    m_panelOpen = open;
    const bool done = shownEventDone();
    const bool enabled = open && !done;
    m_panel->setEnabled(enabled);
    m_panel->setToolTip(done ? events::DoneRefusal : QString());
    // The rejection is told as the task becomes current, without a click on the red report.
    m_note->setText(m_taskGone                     ? TaskGoneNote
                    : enabled && newestRejected() ? reports::RejectedNotice
                                                  : QString());
}

void YourTasksWindow::chooseTask()
{
    m_taskGone = false;
    m_listedFor = m_dm.myTasks->person();
    const QVariant task = currentTask();
    m_reportList->close();
    m_reportList->setTask(task);
    if (task.isNull()) {
        // No task: nothing is listed and nothing can be attached.
        setPanelOpen(false);
        return;
    }
    m_reportList->open();
    // A task without reports, or whose latest report was rejected, is ready for the next one.
    setPanelOpen(attachable());
}

void YourTasksWindow::followCurrentTask()
{
    // Closing the tasks for a re-reading moves nothing: the re-reading decides (followListedTask).
    if (!m_dm.myTasks->isOpen())
        return;
    const QVariant task = currentTask();
    if (m_reportList->isOpen() && task == listedTask()) {
        setPanelOpen(m_panelOpen);
        return;
    }
    // A re-reading that lost the listed task moved the current row to another task by itself:
    // what was typed must not go there unseen.
    if (m_taskGone && task.isNull())
        return;
    if (!m_taskGone && listedTaskGone()) {
        holdGoneTask();
        return;
    }
    chooseTask();
}

void YourTasksWindow::holdGoneTask()
{
    m_taskGone = true;
    m_dm.myTasks->setCurrentRow(-1);
    // Its reports went with it.
    if (m_reportList->isOpen())
        m_reportList->refresh();
    reportsReread();
}

void YourTasksWindow::reportsReread()
{
    setPanelOpen(m_panelOpen || attachable());
}

void YourTasksWindow::clickReport()
{
    // A report without a status, or with one no status has, tells its executor nothing.
    if (!isKnownReportStatus(m_reportList->storedStatus()))
        return;
    const ReportStatus status = m_reportList->status();
    // A rejection's reason stands under its message: what to change, with the word to change it.
    Messages::info(this, reports::statusNotice(status),
                   status == ReportStatus::Rejected && !m_reportList->note().isEmpty() ? ReasonText.arg(m_reportList->note())
                                                                                       : QString());
    if (status != ReportStatus::Rejected)
        return;
    setPanelOpen(true);
    m_memo->setPlainText(m_reportList->text());
    m_givenDescription = m_memo->toPlainText();
    m_type->setKey(m_reportList->documentType());
}

void YourTasksWindow::pickFile()
{
    const QString path = chooseFile(*m_openDialog, m_type);
    if (path.isEmpty())
        return;
    m_chosenFile = path;
    m_fileBox->setText(QDir::toNativeSeparators(path));
}

void YourTasksWindow::attachReport()
{
    // The listed task is gone: that is the reason, whatever else is missing.
    if (m_taskGone)
        throw Error(reports::TaskDeleted);
    // The report goes to the listed task, which is the one highlighted and shown in the event box.
    const reports::Submission report{listedTask(), m_session.userId, m_type->key(), m_memo->toPlainText(), m_chosenFile};
    try {
        reports::attach(m_dm.db(), report, loadProgress(this, m_chosenFile));
    } catch (const Error &) {
        // Show what the refusal is about: the task's newest reports, its event now done, or the
        // task gone.
        m_dm.myTasks->refresh();
        m_reportList->refresh();
        reportsReread();
        // A panel closed by the refusal leaves the focus on the tasks, not on nothing.
        if (!m_panel->isEnabled())
            m_tasks->setFocus(Qt::OtherFocusReason);
        throw;
    }
    m_memo->clear();
    m_fileBox->clear();
    m_chosenFile.clear();
    setPanelOpen(false);
    m_dm.myTasks->refresh();
    m_reportList->close();
    m_reportList->open();
    // The panel is closed now: the next step starts from the tasks.
    m_tasks->setFocus(Qt::OtherFocusReason);
    showConfirmation(m_statusBar, AttachedNotice);
}

void YourTasksWindow::followListedTask()
{
    if (!listedForThisPerson()) {
        chooseTask();
        return;
    }
    const QVariant task = listedTask();
    if (!task.isNull() && m_dm.myTasks->locateTask(task)) {
        // The same task: its reports may have been reviewed meanwhile; the panel and what was
        // typed in it stay as the person left them.
        m_reportList->refresh();
        reportsReread();
        return;
    }
    // The listed task is no longer assigned (another copy deleted it): what was typed for it
    // stays, and goes to no other task unless the person picks one.
    if (!task.isNull()) {
        holdGoneTask();
        return;
    }
    chooseTask();
}

void YourTasksWindow::downloadOrder()
{
    const QString saved = saveDocumentToWorkingFolder(
        this, m_dm.db(), {m_dm.myTasks, DocumentSlot::EventOrder, MyTaskList::Event, MyTaskList::OrderFile});
    if (!saved.isEmpty())
        showConfirmation(m_statusBar, SavedToWorkingFolder.arg(saved));
}

void YourTasksWindow::openOrder()
{
    openDocument(this, m_dm.db(),
                 {m_dm.myTasks, DocumentSlot::EventOrder, MyTaskList::Event, MyTaskList::OrderFile});
}

void YourTasksWindow::openReport()
{
    openDocument(this, m_dm.db(),
                 {m_reportList, DocumentSlot::ReportFile, TaskReportList::Key, TaskReportList::FileName});
}

bool YourTasksWindow::hasReportInput() const { return !m_memo->toPlainText().isEmpty() || !m_chosenFile.isEmpty(); }

bool YourTasksWindow::hasTypedReport() const
{
    const QString description = m_memo->toPlainText();
    return (!description.isEmpty() && description != m_givenDescription) || !m_chosenFile.isEmpty();
}

void YourTasksWindow::reject()
{
    if (hasTypedReport() && !Messages::question(this, Messages::DiscardInputQuestion))
        return;
    QDialog::reject();
}

} // namespace lantira
