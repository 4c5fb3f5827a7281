/*
 * Builds the card of one event, with its panel, verdict buttons, a grid of its reports and a
 * status bar, and runs the commands on them. openForEvent() sets m_eventId and loads the reports,
 * while ownership, the done state and the event's name come from the current row of m_dm.events,
 * so that row has to be the same event. Row changes and resets in either list lead to
 * updateCommands(), which switches the commands on and off. A command that changes data checks its
 * conditions again, throws Refused with a reason, and rereads what is stored after the database
 * operation, whether it succeeded or was refused.
 */
#include "projectcardwindow.h"

#include "controlsfont.h"
#include "eventpanel.h"
#include "filedialogs.h"
#include "windowparts.h"

#include "data/assignments.h"
#include "data/datamodule.h"
#include "data/lists.h"
#include "data/error.h"
#include "data/events.h"
#include "data/reports.h"
#include "data/session.h"
#include "datagrid.h"
#include "datalabel.h"
#include "documenttransfer.h"
#include "gridbehaviour.h"
#include "guard.h"
#include "historywindow.h"
#include "listoutput.h"
#include "liverefresh.h"
#include "messages.h"
#include "verdictdialog.h"
#include "weblabel.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace lantira {

namespace {

const QString GridHint = QStringLiteral("Двойное нажате - скачивание документа");

// A note in one grid row: its first line; the row's tooltip has it whole.
QString firstLine(const QString &text)
{
    // Without a line break indexOf() gives -1, and left(-1) returns the whole text, so a one-line
    // note stays as it is; "late\nsee page 2" gives "late".
    return text.left(text.indexOf(QLatin1Char('\n')));
}

} // namespace

ProjectCardWindow::ProjectCardWindow(DataModule &dm, const Session &session, QWidget *parent)
    : QDialog(parent, ToolWindowFlags)
    , m_dm(dm)
    , m_session(session)
{
    setObjectName(objectNames::projectCard::Window);
    setWindowTitle(QStringLiteral("Карточка проекта"));

    // Created before the grid is built, because buildReportGrid() hands this list to the grid and
    // its callbacks read it.
    m_reports = new EventReportList(dm.db(), this);
    m_reports->open();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(0);
    QWidget *panel = buildEventPanel();
    layout->addWidget(panel);
    // Built before the verdict buttons but added to the layout after them, so the order of the
    // calls is not the order on the screen.
    buildReportGrid();
    layout->addLayout(buildVerdictButtons());
    layout->addWidget(m_grid, 1);
    m_statusBar = createStatusBar(this);
    // Shown whenever no hint is: a hint is a passing message of the bar.
    m_readOnlyNote = new QLabel(m_statusBar);
    m_readOnlyNote->setObjectName(QStringLiteral("ReadOnlyNote"));
    m_statusBar->addWidget(m_readOnlyNote, 1);
    layout->addWidget(m_statusBar);

    // Sizes go on every control once all exist: the window's 11 pixels, the event panel's 16,
    // the report titles' 13.
    setControlsFont(this, 11);
    setControlsFont(panel, 16);
    setControlsFont(m_grid->horizontalHeader(), 13);
    // The verdict buttons read as easily as the grid's titles.
    setControlsFont(m_acceptButton, 13);
    setControlsFont(m_rejectButton, 13);
    // Wide enough for its caption on one line.
    m_doneButton->setFixedSize(std::max(111, m_doneButton->sizeHint().width()), 55);

    m_saveDialog = FileDialogSlot(this, objectNames::projectCard::SaveDialog, prepareSaveDialog);

    ListRefresher::install(this, {m_reports, m_dm.events});
    // Covers a deletion noticed while the card is open; setStatus() and markEventDone() take the
    // same way out when a refused operation turns out to concern a deleted event.
    m_panel->leaveWhenDeleted(this, [this] { leaveDeletedEvent(); });
    // The commands depend on both lists: the reports' current row decides what can be judged,
    // opened or deleted, and the events' current row decides ownership and the done state. A reset
    // can change either without a row change, so it is connected too.
    connect(m_reports, &DataSet::currentRowChanged, this, &ProjectCardWindow::updateCommands);
    connect(m_reports, &QAbstractItemModel::modelReset, this, &ProjectCardWindow::updateCommands);
    connect(m_dm.events, &DataSet::currentRowChanged, this, &ProjectCardWindow::updateCommands);
    connect(m_dm.events, &QAbstractItemModel::modelReset, this, &ProjectCardWindow::updateCommands);
    // Wider by the comment and state columns.
    fitToScreen(this, QSize(1034 + CommentWidth + StateWidth + 10, 598 + 10));
    // Enter in the report grid must not start a command.
    clearDefaultButtons(this);
    // Tab follows the window: the verdict buttons stand above the grid they judge in.
    setTabOrder(m_doneButton, m_acceptButton);
    setTabOrder(m_acceptButton, m_rejectButton);
    setTabOrder(m_rejectButton, m_historyButton);
    setTabOrder(m_historyButton, m_grid);
    // Has to come after everything is built: it uses the menu actions, the buttons and the
    // read-only note without null checks.
    updateCommands();
}

// Besides returning the panel it sets m_panel, m_link and m_doneButton, which the constructor,
// openForEvent() and updateCommands() then use without null checks.
QWidget *ProjectCardWindow::buildEventPanel()
{
    // Hints show in the card's status bar.
    auto *panel = new EventPanel(m_dm.events, HintPlace::StatusBar, this);
    m_panel = panel;
    m_doneDate = panel->doneDate();
    m_link = panel->link();
    m_doneButton = new QPushButton(QStringLiteral("Мероприятие выполнено"), panel);
    m_doneButton->setObjectName(objectNames::projectCard::DoneButton);
    m_doneButton->setAccessibleName(QStringLiteral("Мероприятие выполнено"));
    panel->addCornerButton(m_doneButton);

    connectCommand(panel->downloadButton(), &QPushButton::clicked, this, [this] { downloadOrder(); });
    connectCommand(panel->openButton(), &QPushButton::clicked, this, [this] { openOrder(); });
    connectCommand(m_doneButton, &QPushButton::clicked, this, [this] { markEventDone(); });
    return panel;
}

void ProjectCardWindow::buildReportGrid()
{
    m_grid = new DataGrid(this);
    m_grid->setObjectName(objectNames::projectCard::ReportsGrid);
    m_grid->setAccessibleName(QStringLiteral("Отчеты по мероприятию"));
    // The hint reaches the card's own status bar through event().
    m_grid->setStatusTip(GridHint);
    m_grid->setDataSet(m_reports);
    m_grid->setColumns({
        {EventReportList::ExecutorName, QStringLiteral("ФИО исполнителя"), 165, Qt::AlignLeft | Qt::AlignVCenter},
        {EventReportList::TaskText, QStringLiteral("Задание"), 152, Qt::AlignLeft | Qt::AlignVCenter},
        {EventReportList::Deadline, QStringLiteral("Срок исполнения"), 123, Qt::AlignCenter},
        {EventReportList::ReportText, QStringLiteral("Отчет о выполнении"), 172, Qt::AlignLeft | Qt::AlignVCenter},
        {EventReportList::ReportDate, QStringLiteral("Дата исполнения"), 125, Qt::AlignCenter},
        {EventReportList::DocumentType, QStringLiteral("Тип отчета"), 183, Qt::AlignLeft | Qt::AlignVCenter},
        {EventReportList::Version, QStringLiteral("№ отчета"), 71, Qt::AlignCenter},
        // The status in words and a mark, not by the row's colour alone.
        {EventReportList::Status, StateTitle, StateWidth, Qt::AlignLeft | Qt::AlignVCenter, true, shownReportStatus},
        {EventReportList::Note, QStringLiteral("Комментарий"), CommentWidth, Qt::AlignLeft | Qt::AlignVCenter, true,
         firstLine},
    });
    setBoldTitles(m_grid);
    QPalette white = m_grid->palette();
    white.setColor(QPalette::Base, Qt::white);
    m_grid->setPalette(white);
    m_grid->setTitleSort(true);
    // Status and note are looked up by row in m_reports when asked for, so the marking follows the
    // list as it is reread or sorted.
    showReportStatus(m_grid, [this](int row) { return m_reports->status(row); },
                     [this](int row) { return m_reports->note(row); });
    // Only the deadline cell of an overdue report gets a note; an empty string means none.
    m_grid->setCellNote([this](int row, int column) {
        return column == EventReportList::Deadline && m_reports->isOverdue(row) ? assignments::OverdueNote : QString();
    });
    connectCommand(m_grid, &DataGrid::rowDoubleClicked, this, [this] { downloadReport(); });

    m_popup = new QMenu(this);
    m_popup->setObjectName(objectNames::projectCard::ReportsMenu);
    // An item that is off says why (only items given a hint show one).
    m_popup->setToolTipsVisible(true);
    m_acceptAction = m_popup->addAction(QStringLiteral("Принято"));
    m_acceptAction->setObjectName(objectNames::projectCard::AcceptItem);
    m_rejectAction = m_popup->addAction(QStringLiteral("Отказано"));
    m_rejectAction->setObjectName(objectNames::projectCard::RejectItem);
    m_popup->addSeparator()->setObjectName(objectNames::projectCard::ReportsMenuSeparator);
    m_deleteAction = m_popup->addAction(QStringLiteral("Удалить"));
    m_deleteAction->setObjectName(objectNames::projectCard::DeleteItem);
    m_popup->addSeparator();
    m_openAction = m_popup->addAction(OpenDocumentCaption);
    m_openAction->setObjectName(QStringLiteral("OpenReport"));
    m_historyAction = m_popup->addAction(HistoryCaption);
    m_historyAction->setObjectName(objectNames::projectCard::HistoryItem);
    m_popup->addSeparator();
    addListOutputItems(*m_popup, this, [this] { exportReports(); }, [this] { printReports(); });
    connectCommand(m_openAction, &QAction::triggered, this, [this] { openReport(); });
    connectCommand(m_historyAction, &QAction::triggered, this, [this] { showHistory(); });
    // The menu items and the verdict buttons call the same setStatus(), so its checks hold for
    // both; updateCommands() has to keep the two pairs enabled alike.
    connectCommand(m_acceptAction, &QAction::triggered, this, [this] { setStatus(ReportStatus::Accepted); });
    connectCommand(m_rejectAction, &QAction::triggered, this, [this] { setStatus(ReportStatus::Rejected); });
    connectCommand(m_deleteAction, &QAction::triggered, this, [this] { deleteReport(); });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in the coordinates of its viewport, not of the whole
    // widget; mapping it from the grid itself would shift the menu by the height of the titles.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(m_grid->viewport()->mapToGlobal(pos)); });
}

QLayout *ProjectCardWindow::buildVerdictButtons()
{
    // The verdicts of the grid's menu, also as buttons: a report is judged without a right click.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 4, 0, 4);
    m_acceptButton = new QPushButton(QStringLiteral("Принять"), this);
    m_acceptButton->setObjectName(QStringLiteral("AcceptButton"));
    m_acceptButton->setAccessibleName(QStringLiteral("Принять отчет"));
    m_rejectButton = new QPushButton(QStringLiteral("Отклонить"), this);
    m_rejectButton->setObjectName(QStringLiteral("RejectButton"));
    m_rejectButton->setAccessibleName(QStringLiteral("Отклонить отчет"));
    // The verdicts given so far, beside the buttons that give them.
    m_historyButton = new QPushButton(HistoryCaption, this);
    m_historyButton->setObjectName(QStringLiteral("HistoryButton"));
    m_historyButton->setAccessibleName(QStringLiteral("История проверки отчетов"));
    row->addWidget(m_acceptButton);
    row->addWidget(m_rejectButton);
    row->addStretch();
    row->addWidget(m_historyButton);
    connectCommand(m_acceptButton, &QPushButton::clicked, this, [this] { setStatus(ReportStatus::Accepted); });
    connectCommand(m_rejectButton, &QPushButton::clicked, this, [this] { setStatus(ReportStatus::Rejected); });
    connectCommand(m_historyButton, &QPushButton::clicked, this, [this] { showHistory(); });
    return row;
}

// Switches the card to another event. The caller makes that event current in m_dm.events first,
// since the done state and the right to change are read from there and not from eventId.
void ProjectCardWindow::openForEvent(const QVariant &eventId, const QString &url)
{
    // Set before the list is closed and reopened: signals from that can run updateCommands(),
    // which must already see the new event.
    m_eventId = eventId;
    m_panel->setEvent(eventId);
    m_reports->close();
    m_reports->setEvent(eventId);
    m_reports->open();
    m_link->setLink(url);
    // A hint or confirmation left from the previous event would otherwise cover the read-only
    // note.
    m_statusBar->clearMessage();
    updateCommands();
}

// The events list's current row is the event the card shows.
bool ProjectCardWindow::eventDone() const
{
    return m_dm.events->isDone();
}

bool ProjectCardWindow::currentIsNewest() const
{
    return m_reports->isNewest();
}

// Empty means that no reason stands against a change, which is also the answer when no event is
// set. Callers that need an event therefore test m_eventId as well.
QString ProjectCardWindow::changeRefusal() const
{
    return m_eventId.isNull() ? QString() : events::changeRefusal(*m_dm.events, m_session.userId);
}

void ProjectCardWindow::updateCommands()
{
    // Another supervisor's event is read here, never changed; each command that is off says why.
    const QString reason = changeRefusal();
    const bool own = reason.isEmpty();
    // The report's status is not considered here: deleteReport() refuses an unsuitable one and
    // tells the reason.
    m_deleteAction->setEnabled(own && m_reports->currentRow() >= 0);
    // Opening a document changes nothing, so it stays available on another supervisor's event.
    m_openAction->setEnabled(m_reports->currentRow() >= 0);
    // As the menu's verdicts: for the current report when it is its task's latest version; a
    // done event is refused with its reason.
    const bool judge = own && currentIsNewest();
    m_acceptAction->setEnabled(judge);
    m_rejectAction->setEnabled(judge);
    m_acceptButton->setEnabled(judge);
    m_rejectButton->setEnabled(judge);
    // On the person's own event that is already done this button goes off, while the verdicts stay
    // on for a newest report and setStatus() answers with DoneRefusal.
    m_doneButton->setEnabled(own && !m_eventId.isNull() && m_dm.events->currentRow() >= 0 && !eventDone());
    m_historyAction->setEnabled(!m_eventId.isNull());
    m_historyButton->setEnabled(!m_eventId.isNull());
    for (QWidget *button : {static_cast<QWidget *>(m_acceptButton), static_cast<QWidget *>(m_rejectButton),
                            static_cast<QWidget *>(m_doneButton)})
        button->setToolTip(reason);
    // An empty reason also clears the text left from another supervisor's event.
    for (QAction *action : {m_acceptAction, m_rejectAction, m_deleteAction})
        action->setToolTip(reason);
    m_readOnlyNote->setText(reason);
}

// Empties the card and closes it. The id goes first, so that updateCommands() turns off the
// history and done commands and clears the read-only note; reject() comes last, when nothing of
// the deleted event is left to act on.
void ProjectCardWindow::leaveDeletedEvent()
{
    m_eventId = QVariant();
    m_panel->setEvent(QVariant());
    m_reports->close();
    updateCommands();
    reject();
}

// Gives the current report a verdict with a note. The refusals known from the shown data come
// before the dialog, so nobody types a note in vain; reports::setStatus() can still refuse
// afterwards if the stored data has changed.
void ProjectCardWindow::setStatus(ReportStatus status)
{
    if (const QString reason = changeRefusal(); !reason.isEmpty())
        throw Refused(reason);
    if (m_reports->currentRow() < 0)
        return;
    // Refused before the question when the card shows it; a change by another copy meanwhile is
    // the operation's refusal.
    if (eventDone())
        throw Refused(events::DoneRefusal);
    // Key and subject are taken before the dialog opens. Its event loop lets the list refresh
    // meanwhile, and the verdict must go to the report named in the question even if the current
    // row has moved.
    const QVariant report = m_reports->key();
    const QString subject = VerdictDialog::SubjectText.arg(m_reports->field(EventReportList::ExecutorName).toString(),
                                                           m_reports->field(EventReportList::TaskText).toString(),
                                                           m_reports->field(EventReportList::Version).toString());
    // No value means the dialog was cancelled. An empty note is still a value and goes on to be
    // stored with the verdict.
    const std::optional<QString> note = VerdictDialog::ask(this, status, subject);
    if (!note)
        return;
    try {
        reports::setStatus(m_dm.db(), report, status, m_session.userId, *note);
    } catch (const Refused &) {
        // Another copy marked the event done, deleted the report or handed in a later version
        // since the card showed it: show what is stored now.
        m_dm.events->refreshRows({m_eventId});
        // Asked after refreshRows(), which brings the event's state up to date. For a deleted
        // event the card closes and the original refusal gives way to events::Gone; otherwise the
        // reports are reread and the original one is passed on.
        if (m_panel->eventGone()) {
            leaveDeletedEvent();
            throw Refused(events::Gone);
        }
        m_reports->refresh();
        throw;
    }
    m_reports->refresh();
}

void ProjectCardWindow::deleteReport()
{
    if (const QString reason = changeRefusal(); !reason.isEmpty())
        throw Refused(reason);
    // With no current report this refuses aloud, unlike setStatus(), which just returns.
    if (m_reports->currentRow() < 0)
        throw Refused(reports::DeleteRefusal);
    // Refused before the question, by the operation's own rule.
    if (const QString refusal = reports::deleteRefusal(m_reports->status()); !refusal.isEmpty())
        throw Refused(refusal);
    if (!Messages::question(this, DeleteQuestion))
        return;
    try {
        reports::remove(m_dm.db(), m_reports->key(), m_session.userId);
    } catch (const Refused &) {
        // Another copy judged the report again since the card read it: show its status.
        m_reports->refresh();
        throw;
    }
    m_reports->requery();
}

// Marks the event done after a confirmation. With no event, or one already done, it returns
// silently before the ownership check, so a repeated call shows no refusal.
void ProjectCardWindow::markEventDone()
{
    if (m_eventId.isNull() || eventDone())
        return;
    if (const QString reason = changeRefusal(); !reason.isEmpty())
        throw Refused(reason);
    QString question = MarkDoneQuestion;
    // Open tasks warn but do not prevent: with 3 tasks lacking an accepted report the question
    // gains a second paragraph naming 3, with 0 it stays as it is.
    if (const int open = events::tasksWithoutAcceptedReport(m_dm.db(), m_eventId); open > 0)
        question += QStringLiteral("\n\n") + OpenTasksNote.arg(open);
    if (!Messages::question(this, question))
        return;
    // Stored by another copy first, that date stays; either way the card shows what is stored.
    try {
        events::markDone(m_dm.db(), m_eventId, m_session.userId);
    } catch (const Refused &) {
        m_dm.events->refreshRows({m_eventId});
        // The card closes if the event is gone, but unlike in setStatus() the original refusal is
        // passed on in both cases.
        if (m_panel->eventGone())
            leaveDeletedEvent();
        throw;
    }
    // The row is reread before updateCommands(), because eventDone() looks at the list; in the
    // other order the button would still be judged by the old state.
    m_dm.events->refreshRows({m_eventId});
    updateCommands();
    showConfirmation(m_statusBar, EventDoneNotice);
}

void ProjectCardWindow::downloadOrder()
{
    // The list, the document slot and the two columns belong together: an order goes with the
    // events list and EventList columns, a report's file with m_reports and EventReportList
    // columns. openOrder() and openReport() use the same two sets.
    saveDocumentAs(this, m_dm.db(),
                   {m_dm.events, DocumentSlot::EventOrder, EventList::Key, EventList::OrderFile},
                   *m_saveDialog);
}

void ProjectCardWindow::downloadReport()
{
    saveDocumentAs(this, m_dm.db(),
                   {m_reports, DocumentSlot::ReportFile, EventReportList::Key, EventReportList::FileName},
                   *m_saveDialog);
}

void ProjectCardWindow::openOrder()
{
    openDocument(this, m_dm.db(),
                 {m_dm.events, DocumentSlot::EventOrder, EventList::Key, EventList::OrderFile});
}

void ProjectCardWindow::openReport()
{
    openDocument(this, m_dm.db(),
                 {m_reports, DocumentSlot::ReportFile, EventReportList::Key, EventReportList::FileName});
}

void ProjectCardWindow::exportReports()
{
    // Created at the first export and kept, so later exports use the same dialog.
    if (!m_csvDialog)
        m_csvDialog = createCsvSaveDialog(this);
    exportGridToCsv(this, *m_grid, *m_csvDialog, QStringLiteral("Отчёты по мероприятию.csv"));
}

void ProjectCardWindow::printReports()
{
    printGrid(this, *m_grid, windowTitle());
}

// Shows the verdicts on the event's reports. It only reads, so it asks for an event but not for
// the right to change it. The window is created once and loaded anew at each call, as the card may
// have moved to another event since; exec() returns when it is closed.
void ProjectCardWindow::showHistory()
{
    if (m_eventId.isNull())
        return;
    if (!m_history)
        m_history = new HistoryWindow(m_dm.db(), this);
    m_history->openForEvent(m_eventId, m_dm.events->field(EventList::Name).toString());
    m_history->exec();
}

bool ProjectCardWindow::event(QEvent *event)
{
    // Qt passes a status tip up the parents until one takes it. Returning true keeps it in this
    // card instead of the main window's bar. An empty tip, sent when the pointer leaves, clears
    // the message and lets the read-only note show again.
    if (event->type() == QEvent::StatusTip) {
        m_statusBar->showMessage(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

} // namespace lantira
