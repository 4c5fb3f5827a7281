// The project card: judging reports, deleting rejected ones, marking the event done,
// downloading a report's document and opening the event's link.
#include "data/datamodule.h"
#include "data/dates.h"
#include "data/events.h"
#include "data/reports.h"
#include "data/reportstatus.h"
#include "data/schema.h"
#include "data/session.h"
#include "support/input.h"
#include "support/messagelog.h"
#include "support/people.h"
#include "support/skin.h"
#include "support/verdicts.h"
#include "support/widgetfonts.h"
#include "support/workspace.h"
#include "ui/datagrid.h"
#include "ui/eventpanel.h"
#include "ui/guard.h"
#include "ui/historywindow.h"
#include "ui/liverefresh.h"
#include "ui/messages.h"
#include "ui/projectcardwindow.h"
#include "ui/skins.h"
#include "ui/verdictdialog.h"
#include "ui/weblabel.h"
#include "ui/windowparts.h"
#include "ui/yourtaskswindow.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace lantira;
using test::MessageLog;
using test::VerdictAnswers;

namespace {

// The backgrounds expected of a row in the reports grid: lime for accepted, red for rejected,
// white for one that is new or has no status.
const QColor Lime(0, 255, 0);
const QColor Red(255, 0, 0);
const QColor White(255, 255, 255);
const QString Done = events::DoneRefusal;
const QString CannotDelete = reports::DeleteRefusal;

// One event with one task of the executor; reports are added per test.
struct Event : test::SupervisorAndExecutor
{
    // The members initialise in the order written, after the base: the event needs the section and
    // the supervisor, and the task needs the event. Moving a line up would hand an unset id to the
    // workspace.
    qint64 type = ws.addDocType(QStringLiteral("Протокол"));
    qint64 id = ws.addEvent(section, QStringLiteral("Конференция"), boss);
    qint64 task = ws.addTask(id, me, QStringLiteral("Подготовить программу"));

    // Adds to the fixture's one task, so two calls give two reports of the same task. An invalid
    // `good` stores a report without a status. The version is written as given, so a test that
    // needs a newer one must pass a higher number.
    qint64 report(const QVariant &good, int ver = 1, const QByteArray &bytes = {})
    {
        return ws.addReport(task, me, good, ver, bytes, QStringLiteral("report.pdf"), type);
    }
    // The first report of a further task of the event.
    qint64 reportOfANewTask(const QVariant &good)
    {
        // The inner call runs first and yields the new task's id. Being the sole version of its
        // task, such a report can be judged whatever reports the other tasks have.
        return ws.addReport(ws.addTask(id, me, QStringLiteral("Смета")), me, good, 1, {}, QStringLiteral("report.pdf"),
                            type);
    }
    // Reads through the workspace's own connection and not the card's data module, so the tests
    // compare what was really stored, not what the card believes.
    QVariant good(qint64 report)
    {
        return ws.db().scalar(QStringLiteral("SELECT good FROM otcet WHERE id=:i"), {{QStringLiteral("i"), report}});
    }
    QVariant doneDate()
    {
        return ws.db().scalar(QStringLiteral("SELECT dat_isp_fact FROM proekti WHERE id=:i"),
                              {{QStringLiteral("i"), id}});
    }
};

// Opens the card the way the main window does: the event current, then openForEvent.
void openCard(DataModule &dm, ProjectCardWindow &card, qint64 eventId,
              const QString &url = QStringLiteral("https://example.org/"))
{
    // The card works on the data module's current event as well as the id it is given, so the two
    // must name the same one. A failed check here leaves just this helper, not the test that
    // called it.
    QVERIFY(dm.events->locateEvent(eventId));
    card.openForEvent(eventId, url);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
}

QAction *action(ProjectCardWindow &card, QLatin1String name)
{
    return card.findChild<QAction *>(name);
}

// Asks the grid's model what it would paint. A row without any background would give an invalid
// colour, which differs from White too, so the white rows must be given their colour explicitly.
QColor rowColor(ProjectCardWindow &card, int row)
{
    auto *grid = card.findChild<DataGrid *>(objectNames::projectCard::ReportsGrid);
    return grid->model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>();
}

// Receives the links handed to the desktop instead of a browser.
class LinkCatcher final : public QObject
{
    Q_OBJECT

public:
    LinkCatcher()
    {
        // The refused schemes are caught as well as the permitted ones: a link that gets through
        // by mistake is then recorded and fails the test, instead of starting a program on the
        // machine that runs it.
        for (const char *scheme : {"http", "https", "mailto", "file", "ftp", "javascript"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~LinkCatcher() override
    {
        // The list must match the constructor's, or a scheme would stay bound to an object that is
        // gone.
        for (const char *scheme : {"http", "https", "mailto", "file", "ftp", "javascript"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    Q_INVOKABLE void open(const QUrl &url) { opened << url; }
    QList<QUrl> opened;
};

// The card's "Комментарий" cell and the row's tooltip of `report`.
struct ShownVerdict
{
    QString comment;
    QString state;
};

// Looks the report up by its key, so the caller need not know the grid's sort or which row is
// current.
ShownVerdict shownVerdict(ProjectCardWindow &card, qint64 report)
{
    auto *grid = card.findChild<DataGrid *>(objectNames::projectCard::ReportsGrid);
    const int row = card.reports()->rowOf(report);
    // A report missing from the list gives a text that no step expects, so the comparison fails
    // without touching a model index of row -1.
    if (row < 0)
        return {QStringLiteral("<not listed>"), QString()};
    const QAbstractItemModel *model = grid->model();
    const int last = model->columnCount() - 1;
    // The executor's cell: its text, then the row's state.
    const QString tip = model->index(row, 0).data(Qt::ToolTipRole).toString();
    // The section from field 1 on drops the first line and keeps all the rest, line breaks
    // included. From "Иванов И.И.", then "Отклонён. Причина отказа: Нет подписи", then "и печати
    // руководителя", the last two lines remain as one text.
    return {model->index(row, last).data().toString(), tip.section(QLatin1Char('\n'), 1)};
}

// The history as the card's "История" shows it: each row's columns after the moment, which is
// checked to be today's in the shown form.
QList<QStringList> historyThroughTheCard(ProjectCardWindow &card)
{
    QList<QStringList> rows;
    QString title;
    // The click further down does not return while the history is open, so the work on it is
    // queued first and runs in the dialog's own event loop. Queued after the click, it would come
    // too late.
    QTimer::singleShot(0, &card, [&] {
        auto *history = qobject_cast<HistoryWindow *>(QApplication::activeModalWidget());
        QVERIFY(history);
        title = history->findChild<QLabel *>(objectNames::history::EventName)->text();
        // Each row is taken as a copy, because takeFirst() below removes the moment from it. The
        // moment differs from run to run; without it the row can be compared with fixed texts.
        for (QStringList row : history->grid()->shownRows()) {
            const QDateTime moment = QDateTime::fromString(row.takeFirst(), HistoryWindow::MomentFormat);
            QVERIFY(moment.isValid());
            QCOMPARE(moment.date(), QDate::currentDate());
            rows << row;
        }
        // Escape closes it.
        QTest::keyClick(history->grid(), Qt::Key_Escape);
        QVERIFY(!history->isVisible());
    });
    QTest::mouseClick(card.findChild<QPushButton *>(QStringLiteral("HistoryButton")), Qt::LeftButton);
    // A wrong title becomes an extra row, so the caller's comparison of histories fails and prints
    // it. The same happens when no history opened, as the title then stays empty.
    if (title != QStringLiteral("Конференция"))
        rows << QStringList{QStringLiteral("<history of %1>").arg(title)};
    return rows;
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data fills the rows
// for the one it is named after. Each test builds its own Event, data module and card, so apart
// from the skin's palette nothing passes from one to the next.
class ProjectCardTest : public QObject
{
    Q_OBJECT

private slots:
    void judgingKeepsRowAndShowsColour();
    void judgementsWithTheirReasons_data();
    void judgementsWithTheirReasons();
    void verdictDialogAnswers_data();
    void verdictDialogAnswers();
    void judgingIsRefusedOnceDone_data();
    void judgingIsRefusedOnceDone();
    void onlyTheNewestVersionIsJudged_data();
    void onlyTheNewestVersionIsJudged();
    void aCardWithoutReportsTakesTheNewest();
    void eventDeletedElsewhereClosesTheCard_data();
    void eventDeletedElsewhereClosesTheCard();
    void deleteOnlyRejectedAfterYes_data();
    void deleteOnlyRejectedAfterYes();
    void markDoneAsksAndNeverOverwrites_data();
    void markDoneAsksAndNeverOverwrites();
    void anotherSupervisorsEventIsReadOnly();
    void reportDownloadsByteForByte();
    void enterInTheReportGridStartsNoCommand();
    void linkOpensOnlyWebAndMail_data();
    void linkOpensOnlyWebAndMail();
    // Last: it leaves the skin's palette behind.
    void controlsKeepTheirSizesUnderTheSkin_data();
    void controlsKeepTheirSizesUnderTheSkin();
};

// Three verdicts in a row on one report, each overturning the last. The list is read again after a
// verdict, so the test watches what a careless re-read would lose: the sort, the current row and
// the colours of both this row and its neighbour.
void ProjectCardTest::judgingKeepsRowAndShowsColour()
{
    Event e;
    // Each the only version of its task, so each may be judged.
    const qint64 oldest = e.report(int(ReportStatus::New));
    const qint64 middle = e.reportOfANewTask(int(ReportStatus::New));
    const qint64 newest = e.reportOfANewTask(QVariant());
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    EventReportList *reports = card.reports();
    QCOMPARE(reports->recordCount(), 3);
    // Before any sort is chosen the newest report comes first. This one has no status, and is
    // white like a new one.
    QCOMPARE(reports->key(0).toLongLong(), newest);
    QCOMPARE(rowColor(card, 0), White);

    // A sort set by the supervisor survives the judging, and so does the current row.
    reports->sortBy(EventReportList::Key, Qt::AscendingOrder);
    // Ascending keys put the oldest at row 0, the middle one at row 1 and the newest at row 2. Row
    // 1 is neither where a fresh list would start nor where its newest report stands.
    reports->setCurrentRow(1);
    QCOMPARE(reports->key().toLongLong(), middle);
    MessageLog log;
    VerdictAnswers answers;
    const struct
    {
        QLatin1String item;
        ReportStatus status;
        QColor colour;
    } steps[] = {{objectNames::projectCard::RejectItem, ReportStatus::Rejected, Red},
                 {objectNames::projectCard::AcceptItem, ReportStatus::Accepted, Lime},
                 {objectNames::projectCard::RejectItem, ReportStatus::Rejected, Red}};
    // Goes from new to rejected, to accepted and back to rejected: a verdict is not final while
    // the event is open and the version is the newest of its task.
    for (const auto &step : steps) {
        action(card, step.item)->trigger();
        QCOMPARE(e.good(middle).toInt(), int(step.status));
        QCOMPARE(reports->status(), step.status);
        QCOMPARE(reports->currentRow(), 1);
        QCOMPARE(reports->key().toLongLong(), middle);
        QCOMPARE(reports->sortColumn(), int(EventReportList::Key));
        QCOMPARE(reports->sortOrder(), Qt::AscendingOrder);
        QCOMPARE(rowColor(card, 1), step.colour);
        // Row 0 is now the oldest report, still new, so its white shows that the colour went to
        // the judged row alone.
        QCOMPARE(rowColor(card, 0), White);
    }
    // The neighbours are read from the database as well, since a statement with too wide a
    // condition could change rows whose colours are not checked here.
    QCOMPARE(e.good(oldest).toInt(), int(ReportStatus::New));
    QVERIFY(e.good(newest).isNull());
    QVERIFY(log.textsExcept(Messages::Kind::Question).isEmpty());
    // Each verdict asked its text first.
    QCOMPARE(answers.titles,
             QStringList({VerdictDialog::RejectTitle, VerdictDialog::AcceptTitle, VerdictDialog::RejectTitle}));
}

void ProjectCardTest::judgementsWithTheirReasons_data()
{
    // The menu item and the button are separate controls for one verdict, so the whole scenario
    // runs once through each.
    QTest::addColumn<bool>("menu");
    QTest::newRow("menu items") << true;
    QTest::newRow("buttons") << false;
}

// Reject with a reason, a further version, accept with a comment, mark done: after each step the
// card, the executor's window and the history show what was said.
void ProjectCardTest::judgementsWithTheirReasons()
{
    QFETCH(bool, menu);
    Event e;
    const qint64 first = e.report(int(ReportStatus::New));
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    // The executor's window, beside it in a copy of their own.
    DataModule theirs;
    // Their data module has a connection of its own and learns of the supervisor's verdicts by
    // reading the database again, as a second running program would.
    const Session executor{e.me, false};
    YourTasksWindow yours(theirs, executor);
    theirs.myTasks->setPerson(e.me);
    theirs.myTasks->open();
    yours.show();
    QVERIFY(QTest::qWaitForWindowExposed(&yours));

    const QString why = QStringLiteral("Нет подписи\nи печати руководителя");
    const QString thanks = QStringLiteral("Хорошо, спасибо");
    QString answer;
    // The answer is captured by reference because the dialog opens later, from within judge(). The
    // handler then reads the text that judge() has just put there.
    VerdictAnswers answers([&answer](VerdictDialog *dialog) { VerdictAnswers::give(dialog, answer); });
    // Questions are answered with Yes, which the last step needs to get past the one asked before
    // the event is marked done.
    MessageLog log(true);
    // Sets the answer before starting the command, never after: the dialog is filled in while the
    // trigger or click is still running. The verdict falls on the card's current report, so a step
    // that means another one must select it first.
    const auto judge = [&](ReportStatus verdict, const QString &text) {
        answer = text;
        const bool accepting = verdict == ReportStatus::Accepted;
        if (menu)
            action(card, accepting ? objectNames::projectCard::AcceptItem : objectNames::projectCard::RejectItem)->trigger();
        else
            QTest::mouseClick(card.findChild<QPushButton *>(accepting ? QLatin1String("AcceptButton") : QLatin1String("RejectButton")),
                              Qt::LeftButton);
    };
    // Zero until the second step attaches version 2; the loop below takes it as the sign that
    // there is no second report to check yet.
    qint64 second = 0;
    const QString boss = QStringLiteral("Петров П.П.");
    const QString task = QStringLiteral("Подготовить программу");
    // The columns are who acted, the task, the version, the change and the text. The change names
    // the status before and after, so version 2 starts again from "Новый" although version 1 was
    // rejected.
    const QStringList rejectedFirst{boss, task, QStringLiteral("1"), QStringLiteral("Новый → Отклонён"), why};
    const QStringList acceptedSecond{boss, task, QStringLiteral("2"), QStringLiteral("Новый → Принят"), thanks};
    // Marking the event done concerns no single report, so its history row leaves the task, the
    // version and the text empty.
    const QStringList done{boss, QString(), QString(), QStringLiteral("Мероприятие выполнено"), QString()};
    // The row's state carries both lines of the reason, while the comment cell shows just the
    // first, "Нет подписи". The steps expect the two forms side by side.
    const QString rejectedState = QStringLiteral("Отклонён. Причина отказа: ") + why;
    // The steps form one story and must run in this order: each starts from what the earlier ones
    // stored, and the expected history grows from one row to three, oldest first. The lambdas hold
    // references to the windows and to `second`, so the table must not outlive this function.
    const struct
    {
        const char *what;
        std::function<void()> act;
        ShownVerdict firstShown;
        ShownVerdict secondShown;
        QString reason; // the executor's reason label; empty: hidden
        QList<QStringList> history;
    } steps[] = {
        {"rejected with a reason", [&] { judge(ReportStatus::Rejected, why); },
         {QStringLiteral("Нет подписи"), rejectedState}, {}, QStringLiteral("Причина отказа: ") + why, {rejectedFirst}},
        {"a further version, chosen by its executor",
         [&] {
             // Attached through the executor's connection with a real file, the way the executor's
             // program does it. No version is given: that it becomes version 2 is checked through
             // the history row of its later acceptance.
             reports::Submission next{e.task, e.me, e.type, QStringLiteral("Подписано"),
                                      e.ws.writeFile(QStringLiteral("v2.pdf"), "%PDF v2")};
             second = reports::attach(theirs.db(), next);
             ListRefresher::of(&card)->refreshNow();
             ListRefresher::of(&yours)->refreshNow();
             // The card stays on the version it showed, which is judged no more; the executor
             // still has it selected, with its reason.
             QCOMPARE(card.reports()->key().toLongLong(), first);
             QCOMPARE(yours.reasonLabel()->text(), QStringLiteral("Причина отказа: ") + why);
             // The executor moves to the new version, so the reason label must empty and hide:
             // version 2 has no verdict yet. The click also brings the notice that the report is
             // not checked, which the log is compared with at the end.
             test::clickRow(yours.reportsGrid(), yours.reports()->rowOf(second));
         },
         {QStringLiteral("Нет подписи"), rejectedState}, {QString(), QStringLiteral("Новый")}, QString(), {rejectedFirst}},
        {"accepted with a comment",
         [&] {
             // The card stayed on version 1, which can no longer be judged. Without this click the
             // acceptance would be aimed at the old version and refused.
             test::clickRow(card.findChild<DataGrid *>(objectNames::projectCard::ReportsGrid), card.reports()->rowOf(second));
             judge(ReportStatus::Accepted, thanks);
         },
         {QStringLiteral("Нет подписи"), rejectedState}, {thanks, QStringLiteral("Принят. Комментарий: ") + thanks}, QString(),
         {rejectedFirst, acceptedSecond}},
        {"the earlier version chosen again by its executor",
         [&] { test::clickRow(yours.reportsGrid(), yours.reports()->rowOf(first)); },
         {QStringLiteral("Нет подписи"), rejectedState}, {thanks, QStringLiteral("Принят. Комментарий: ") + thanks},
         QStringLiteral("Причина отказа: ") + why, {rejectedFirst, acceptedSecond}},
        {"the event marked done",
         [&] { QTest::mouseClick(card.findChild<QPushButton *>(objectNames::projectCard::DoneButton), Qt::LeftButton); },
         {QStringLiteral("Нет подписи"), rejectedState}, {thanks, QStringLiteral("Принят. Комментарий: ") + thanks},
         QStringLiteral("Причина отказа: ") + why, {rejectedFirst, acceptedSecond, done}},
    };
    for (const auto &step : steps) {
        step.act();
        // A failed check inside a step's lambda returns from the lambda alone. Without this test
        // the loop would go on and bury the real cause under later failures.
        if (QTest::currentTestFailed())
            return;
        // The executor's window is refreshed by hand, as no watcher runs here. The card is not: it
        // must show its own verdict unaided.
        ListRefresher::of(&yours)->refreshNow();
        const ShownVerdict one = shownVerdict(card, first);
        QVERIFY2(one.comment == step.firstShown.comment, step.what);
        QVERIFY2(one.state == step.firstShown.state, qPrintable(QString::fromUtf8(step.what) + QLatin1String(": ") + one.state));
        if (second) {
            const ShownVerdict two = shownVerdict(card, second);
            QVERIFY2(two.comment == step.secondShown.comment, step.what);
            QVERIFY2(two.state == step.secondShown.state, qPrintable(QString::fromUtf8(step.what) + QLatin1String(": ") + two.state));
        }
        QVERIFY2(yours.reasonLabel()->text() == step.reason, qPrintable(yours.reasonLabel()->text()));
        // The label is hidden when there is no reason, not just emptied, so text and visibility
        // are checked as a pair.
        QVERIFY2(yours.reasonLabel()->isVisible() == !step.reason.isEmpty(), step.what);
        QCOMPARE(historyThroughTheCard(card), step.history);
    }
    // No verdict dialog had to be given up on, so both verdicts were taken at the first attempt.
    QCOMPARE(answers.leftOpen, QStringList());
    // Only what the executor's clicks on their reports told them.
    QCOMPARE(log.textsExcept(Messages::Kind::Question), QStringList({reports::NotCheckedNotice, reports::RejectedNotice}));
}

void ProjectCardTest::verdictDialogAnswers_data()
{
    QTest::addColumn<int>("verdict");
    // What the person does in the dialog: typed text ("\n" by Enter), then the key or button
    // that ends it ("ok", "cancel", "escape", "enter", "ctrl+enter"), or a paste longer than
    // the journal keeps ("paste").
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("ending");
    // Stored: the report's status and the verdict's text; no status when nothing was judged.
    QTest::addColumn<QVariant>("good");
    QTest::addColumn<QString>("note");
    // What the dialog said before it was given up on; empty when it closed.
    QTest::addColumn<QString>("refusal");
    const int rejected = int(ReportStatus::Rejected);
    const int accepted = int(ReportStatus::Accepted);
    // The report starts as new, so finding that status at the end means nothing was judged.
    const QVariant untouched = int(ReportStatus::New);
    const QString none;
    QTest::newRow("reject with blanks only") << rejected << QStringLiteral("   \n  ") << "ok" << untouched << none
                                             << reports::ReasonRequired;
    // Enter in an empty box acts as OK. For a rejection that meets the demand for a reason; the
    // same key on an empty acceptance, further down, goes through, because a comment is optional.
    QTest::newRow("reject with Enter in the empty box") << rejected << QString() << "enter" << untouched << none
                                                        << reports::ReasonRequired;
    QTest::newRow("reject, Escape after a reason") << rejected << QStringLiteral("Нет подписи") << "escape" << untouched
                                                   << none << none;
    QTest::newRow("reject, Отмена after a reason") << rejected << QStringLiteral("Нет подписи") << "cancel" << untouched
                                                   << none << none;
    QTest::newRow("reject with a reason of two lines") << rejected << QStringLiteral("Нет подписи\nи печати") << "ok"
                                                       << QVariant(rejected) << QStringLiteral("Нет подписи\nи печати") << none;
    QTest::newRow("reject, Ctrl+Enter") << rejected << QStringLiteral("Нет подписи") << "ctrl+enter" << QVariant(rejected)
                                        << QStringLiteral("Нет подписи") << none;
    // The paste is ten characters too long and the verdict still succeeds: the text is cut to the
    // journal column's width instead of being refused.
    QTest::newRow("reject, a reason longer than kept") << rejected << QString() << "paste" << QVariant(rejected)
                                                       << QString(schema::widthOf(schema::JournalNoteColumn), QChar(u'ж'))
                                                       << none;
    QTest::newRow("accept, Enter in the empty box") << accepted << QString() << "enter" << QVariant(accepted) << none << none;
    QTest::newRow("accept, Escape") << accepted << QString() << "escape" << untouched << none << none;
    // Once the box has text, Enter belongs to the text and adds a line, so finishing from the
    // keyboard takes Ctrl+Enter, as in the next row.
    QTest::newRow("accept, Enter makes a new line in a comment") << accepted << QStringLiteral("Хорошо\nспасибо") << "ok"
                                                                 << QVariant(accepted) << QStringLiteral("Хорошо\nспасибо") << none;
    QTest::newRow("accept, Ctrl+Enter after a comment") << accepted << QStringLiteral("Хорошо") << "ctrl+enter"
                                                        << QVariant(accepted) << QStringLiteral("Хорошо") << none;
}

void ProjectCardTest::verdictDialogAnswers()
{
    QFETCH(int, verdict);
    QFETCH(QString, typed);
    QFETCH(QString, ending);
    QFETCH(QVariant, good);
    QFETCH(QString, note);
    QFETCH(QString, refusal);
    Event e;
    const qint64 report = e.report(int(ReportStatus::New));
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    QString subject;
    QString boxName;
    // Runs while the dialog is open. What it reads of the dialog is copied into locals, because
    // the dialog may be gone when the checks after the trigger run.
    VerdictAnswers answers([&](VerdictDialog *dialog) {
        subject = dialog->findChild<QLabel *>(objectNames::verdict::Subject)->text();
        QPlainTextEdit *box = dialog->noteBox();
        boxName = box->accessibleName();
        // Typing goes straight into the box.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        // Focus can arrive a little after the window becomes active, so the check is retried. The
        // keys sent next must find the box ready.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(box));
        VerdictAnswers::type(dialog, typed);
        if (ending == QLatin1String("paste")) {
            // The limit comes from the schema, so the test follows the column if it is widened.
            // With a width of W, W + 10 characters are inserted and W must remain, also after one
            // more key.
            const int width = schema::widthOf(schema::JournalNoteColumn);
            box->insertPlainText(QString(width + 10, QChar(u'ж')));
            // Typed past the end as well: refused.
            test::typeText(box, QStringLiteral("ы"));
            QCOMPARE(box->toPlainText().size(), width);
            VerdictAnswers::pressOk(dialog);
        } else if (ending == QLatin1String("ok")) {
            VerdictAnswers::pressOk(dialog);
        } else if (ending == QLatin1String("cancel")) {
            QTest::mouseClick(dialog->findChild<QPushButton *>(objectNames::verdict::CancelButton), Qt::LeftButton);
        } else if (ending == QLatin1String("escape")) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (ending == QLatin1String("enter")) {
            QTest::keyClick(box, Qt::Key_Return);
        } else {
            // What is left is "ctrl+enter". A new ending in the data needs its own branch above,
            // or it would be taken for this one.
            QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
        }
        // A refusal is said in the dialog, which stays; the helper then cancels it.
        if (!refusal.isEmpty()) {
            // The refused dialog keeps its text on screen for the person to correct. That it was
            // later cancelled shows up in answers.leftOpen, which is compared below.
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->findChild<QLabel *>(objectNames::verdict::Refusal)->text(), refusal);
        }
    });
    MessageLog log;
    action(card, verdict == int(ReportStatus::Accepted) ? objectNames::projectCard::AcceptItem
                                                        : objectNames::projectCard::RejectItem)
        ->trigger();
    QCOMPARE(answers.titles, QStringList{verdict == int(ReportStatus::Accepted) ? VerdictDialog::AcceptTitle
                                                                                : VerdictDialog::RejectTitle});
    // The dialog names the executor, the task and the version, so the supervisor can see which
    // report the verdict is for.
    QCOMPARE(subject, VerdictDialog::SubjectText.arg(QStringLiteral("Иванов И.И."), QStringLiteral("Подготовить программу"),
                                                     QStringLiteral("1")));
    QVERIFY(!boxName.isEmpty());
    QCOMPARE(answers.leftOpen, refusal.isEmpty() ? QStringList() : QStringList{refusal});
    // The refusal appears inside the dialog, so no message box may come on top of it; nor does a
    // successful or cancelled verdict bring one.
    QCOMPARE(log.allTexts(), QStringList());
    QCOMPARE(e.good(report).toInt(), good.toInt());
    // The verdict's text, in the journal and in the card's list; nothing when nothing was judged.
    const bool judged = good.toInt() != int(ReportStatus::New);
    QCOMPARE(e.ws.joined(QStringLiteral("SELECT coalesce(note, '') FROM lantira_journal")),
             judged ? note : QString());
    // The count is needed beside the text: an acceptance without a comment writes a row with an
    // empty note, which joined() alone could not tell from no row at all.
    QCOMPARE(e.ws.db().scalar(QStringLiteral("SELECT count(*) FROM lantira_journal")).toInt(), judged ? 1 : 0);
    QCOMPARE(card.reports()->note(card.reports()->rowOf(report)), note);
}

void ProjectCardTest::judgingIsRefusedOnceDone_data()
{
    QTest::addColumn<QString>("markedDone");
    // Whether the first verdict's text is asked: not when the card already shows the event done.
    // Its refusal shows the card the event done, so the second is refused before asking.
    QTest::addColumn<bool>("asked");
    QTest::newRow("done before the card opened") << "before" << false;
    QTest::newRow("marked done in this card") << "here" << false;
    // Here the card is out of date. It asks for the text, and the refusal comes when the verdict
    // meets the stored date.
    QTest::newRow("marked done by another copy while the card is open") << "elsewhere" << true;
}

void ProjectCardTest::judgingIsRefusedOnceDone()
{
    QFETCH(QString, markedDone);
    QFETCH(bool, asked);
    Event e;
    // Writes past the card, through the workspace's connection, so an open card is told nothing
    // and keeps showing the event as unfinished.
    const auto markDoneInTheFile = [&e] {
        e.ws.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact='02.03.2026' WHERE id=:i"),
                       {{QStringLiteral("i"), e.id}});
    };
    if (markedDone == QLatin1String("before"))
        markDoneInTheFile();
    const qint64 report = e.report(int(ReportStatus::New));
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    MessageLog log(true);
    if (markedDone == QLatin1String("here")) {
        card.findChild<QPushButton *>(objectNames::projectCard::DoneButton)->click();
        // Confirms that the card took in its own change before the verdicts are tried; otherwise
        // this row would test the same thing as "elsewhere".
        QCOMPARE(card.findChild<QLabel *>(objectNames::eventPanel::DoneDate)->text(), dates::todayText());
    } else if (markedDone == QLatin1String("elsewhere")) {
        markDoneInTheFile();
    }
    VerdictAnswers answers;
    // A disabled action ignores trigger(), so the two refusals expected below also require that
    // both items stay enabled on a finished event and explain themselves when used.
    action(card, objectNames::projectCard::AcceptItem)->trigger();
    action(card, objectNames::projectCard::RejectItem)->trigger();
    QCOMPARE(log.textsExcept(Messages::Kind::Question), QStringList({Done, Done}));
    // At most the acceptance asks for its text. When it is refused the card reads the event again,
    // so the rejection that follows is stopped before its dialog.
    QCOMPARE(answers.titles, asked ? QStringList{VerdictDialog::AcceptTitle} : QStringList());
    QCOMPARE(e.good(report).toInt(), int(ReportStatus::New));
    // The card now shows the event as done.
    QVERIFY(!card.findChild<QLabel *>(objectNames::eventPanel::DoneDate)->text().isEmpty());
    QVERIFY(!card.findChild<QPushButton *>(objectNames::projectCard::DoneButton)->isEnabled());
}

void ProjectCardTest::onlyTheNewestVersionIsJudged_data()
{
    // How the card learns of the version another copy attached: it re-reads by itself, F5, or
    // not at all until the verdict is refused.
    QTest::addColumn<QString>("reread");
    QTest::newRow("live refresh") << "live";
    QTest::newRow("F5") << "F5";
    QTest::newRow("the verdict itself") << "verdict";
}

// Version 1 rejected, the executor attaches version 2 elsewhere: version 1 can no longer be judged.
void ProjectCardTest::onlyTheNewestVersionIsJudged()
{
    QFETCH(QString, reread);
    Event e;
    const qint64 first = e.report(int(ReportStatus::New), 1);
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    // Set up before version 2 is written, so that the later check() has a change to find. It
    // watches the card's connection, and the change comes in through the workspace's.
    ChangeWatcher watcher(dm.db());
    auto *accept = card.findChild<QPushButton *>(QStringLiteral("AcceptButton"));
    auto *reject = card.findChild<QPushButton *>(QStringLiteral("RejectButton"));
    MessageLog log;
    VerdictAnswers answers;
    reject->click();
    QCOMPARE(e.good(first).toInt(), int(ReportStatus::Rejected));
    // The same task with a higher version number, written past the card. From here on version 1 is
    // superseded whatever its status.
    const qint64 second = e.report(int(ReportStatus::New), 2);

    if (reread == QLatin1String("live")) {
        QVERIFY(watcher.check());
    } else if (reread == QLatin1String("F5")) {
        ListRefresher::of(&card)->refreshNow();
    } else {
        // The card still shows version 1 as the latest.
        QVERIFY(accept->isEnabled());
        // The button still works from the old list, and the refusal names version 2, so the number
        // must come from the database. The refused click has to refresh the card too, for the
        // checks below expect both reports listed.
        accept->click();
        QCOMPARE(log.allTexts(), QStringList{reports::NotNewestVersion.arg(2)});
    }
    EventReportList *reports = card.reports();
    QCOMPARE(reports->recordCount(), 2);
    // The supervisor's row stays on version 1, and nothing judges it any more.
    QCOMPARE(reports->key().toLongLong(), first);
    // Buttons and actions share no base class with an isEnabled() of its own, so the common Qt
    // property is read by name from QObject.
    for (QObject *command :
         std::initializer_list<QObject *>{accept, reject, action(card, objectNames::projectCard::AcceptItem),
                                          action(card, objectNames::projectCard::RejectItem)})
        QVERIFY2(!command->property("enabled").toBool(), qPrintable(command->objectName()));
    log.shown.clear();
    // With the controls off, the verdict is called directly, to prove that the rule holds in the
    // command itself and not just in its buttons. runGuarded turns the refusal into the message
    // that is compared next.
    runGuarded(&card, [&] { card.setStatus(ReportStatus::Accepted); });
    QCOMPARE(log.allTexts(), QStringList{reports::NotNewestVersion.arg(2)});
    // The refused acceptance must have touched neither version: not the one it was aimed at, and
    // not the newer one in its place.
    QCOMPARE(e.good(first).toInt(), int(ReportStatus::Rejected));
    QCOMPARE(e.good(second).toInt(), int(ReportStatus::New));

    // Version 2 is judged as usual.
    QVERIFY(reports->locate(EventReportList::Key, second));
    // Moving to version 2 must switch the commands back on, so their state follows the current row
    // and not the card as a whole.
    QVERIFY(accept->isEnabled());
    QVERIFY(action(card, objectNames::projectCard::AcceptItem)->isEnabled());
    log.shown.clear();
    accept->click();
    QCOMPARE(log.allTexts(), QStringList());
    QCOMPARE(e.good(second).toInt(), int(ReportStatus::Accepted));
    QCOMPARE(e.good(first).toInt(), int(ReportStatus::Rejected));
}

// A card opened before any report came in takes the newest one once reports arrive, whatever
// the grid's sort: the supervisor had chosen none.
void ProjectCardTest::aCardWithoutReportsTakesTheNewest()
{
    Event e;
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    ChangeWatcher watcher(dm.db());
    EventReportList *reports = card.reports();
    // Sorted while still empty, so that the newest report will come last. Simply taking row 0
    // would pass under the default order and fail here.
    reports->sortBy(EventReportList::Key, Qt::AscendingOrder);
    QCOMPARE(reports->currentRow(), -1);
    QVERIFY(!card.findChild<QPushButton *>(QStringLiteral("AcceptButton"))->isEnabled());

    e.report(int(ReportStatus::New));
    // A further task's report has the higher key, so under the ascending sort it stands at row 1
    // of two.
    const qint64 newest = e.reportOfANewTask(int(ReportStatus::New));
    QVERIFY(watcher.check());
    QCOMPARE(reports->recordCount(), 2);
    QCOMPARE(reports->key().toLongLong(), newest);
    QCOMPARE(reports->currentRow(), 1);
    QVERIFY(card.findChild<QPushButton *>(QStringLiteral("AcceptButton"))->isEnabled());
}

void ProjectCardTest::eventDeletedElsewhereClosesTheCard_data()
{
    // How the card meets the deletion: it re-reads by itself, F5, or a command on the event.
    QTest::addColumn<QString>("how");
    // The first two rows meet the deletion while reading, the other two while acting on the event.
    // All four must end alike: one message and a closed card.
    QTest::newRow("live refresh") << "live";
    QTest::newRow("F5") << "F5";
    QTest::newRow("Принять") << "accept";
    QTest::newRow("Мероприятие выполнено") << "done";
}

void ProjectCardTest::eventDeletedElsewhereClosesTheCard()
{
    QFETCH(QString, how);
    Event e;
    e.report(int(ReportStatus::New));
    // The event the main window would show next, which the card must never show as its own.
    e.ws.addEvent(e.section, QStringLiteral("Выставка"), e.boss);
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    ChangeWatcher watcher(dm.db());
    // Deleted through the workspace's connection after the card and the watcher are ready, so the
    // card is caught showing an event that no longer exists.
    events::remove(e.ws.db(), e.id, e.boss);

    // Questions are answered with Yes, so that marking done is not stopped by its own question and
    // really reaches the missing event.
    MessageLog log(true);
    VerdictAnswers answers;
    if (how == QLatin1String("live"))
        QVERIFY(watcher.check());
    else if (how == QLatin1String("F5"))
        ListRefresher::of(&card)->refreshNow();
    else if (how == QLatin1String("accept"))
        card.findChild<QPushButton *>(QStringLiteral("AcceptButton"))->click();
    else
        card.findChild<QPushButton *>(objectNames::projectCard::DoneButton)->click();
    // The card may close from a later turn of the event loop, so the check is retried instead of
    // made once.
    QTRY_VERIFY(!card.isVisible());
    // Lets anything still queued run before the log is compared. A second message about the same
    // deletion would then show up and fail the test.
    QCoreApplication::processEvents();
    QCOMPARE(log.textsExcept(Messages::Kind::Question), QStringList{events::Gone});
    // Nothing is offered on it any more, and nothing was written.
    for (QLatin1String name :
         {QLatin1String("AcceptButton"), QLatin1String("RejectButton"), objectNames::projectCard::DoneButton})
        QVERIFY2(!card.findChild<QPushButton *>(name)->isEnabled(), name.data());
    QVERIFY(!action(card, objectNames::projectCard::AcceptItem)->isEnabled());
    QCOMPARE(card.reports()->recordCount(), 0);
    // The other event would be the one wrongly marked if the card followed the list's current row,
    // so no event at all may have a completion date.
    QCOMPARE(e.ws.db().scalar(QStringLiteral("SELECT count(*) FROM proekti WHERE dat_isp_fact IS NOT NULL")).toInt(),
             0);
}

void ProjectCardTest::deleteOnlyRejectedAfterYes_data()
{
    QTest::addColumn<QVariant>("good");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QVariant>("judgedElsewhere");
    const QVariant none;
    // `answer` is the reply to the question, `asked` whether the question appears, and `deleted`
    // whether the row goes. For an unsuitable status the reply is Yes and yet `asked` is false:
    // the refusal comes first.
    QTest::newRow("rejected, Yes") << QVariant(int(ReportStatus::Rejected)) << true << true << true << QStringList() << none;
    QTest::newRow("rejected, No") << QVariant(int(ReportStatus::Rejected)) << false << true << false << QStringList() << none;
    QTest::newRow("accepted") << QVariant(int(ReportStatus::Accepted)) << true << false << false << QStringList{CannotDelete} << none;
    QTest::newRow("not checked") << QVariant(int(ReportStatus::New)) << true << false << false << QStringList{CannotDelete} << none;
    QTest::newRow("no status") << QVariant() << true << false << false << QStringList{CannotDelete} << none;
    // The card still shows it rejected; the stored status decides.
    QTest::newRow("rejected, accepted by another copy meanwhile")
        << QVariant(int(ReportStatus::Rejected)) << true << true << false << QStringList{CannotDelete} << QVariant(int(ReportStatus::Accepted));
}

void ProjectCardTest::deleteOnlyRejectedAfterYes()
{
    QFETCH(QVariant, good);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, deleted);
    QFETCH(QStringList, messages);
    QFETCH(QVariant, judgedElsewhere);
    Event e;
    // Deleting does not look at the event's completion.
    e.ws.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact='02.03.2026' WHERE id=:i"),
                   {{QStringLiteral("i"), e.id}});
    const qint64 older = e.report(int(ReportStatus::New));
    // The report under test lies between two others by key, so deleting or selecting a neighbour
    // by mistake is noticed in either sort order.
    const qint64 target = e.report(good);
    const qint64 newest = e.report(int(ReportStatus::New));
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    EventReportList *reports = card.reports();
    QAction *remove = action(card, objectNames::projectCard::DeleteItem);
    // The command is offered whatever the status; one that does not allow deletion is answered
    // with a message, not with a greyed item.
    QVERIFY(remove->isEnabled());
    reports->sortBy(EventReportList::Key, Qt::AscendingOrder);
    QVERIFY(reports->locate(EventReportList::Key, target));

    // Changed after the card has read its list. The card sees a rejected report and asks, and the
    // deletion must then look at the stored status once more.
    if (judgedElsewhere.isValid())
        e.ws.db().exec(QStringLiteral("UPDATE otcet SET good=:g WHERE id=:i"),
                       {{QStringLiteral("g"), judgedElsewhere}, {QStringLiteral("i"), target}});

    MessageLog log(answer);
    remove->trigger();
    QCOMPARE(log.texts(Messages::Kind::Question).size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(log.texts(Messages::Kind::Question).first(), ProjectCardWindow::DeleteQuestion);
    QCOMPARE(log.textsExcept(Messages::Kind::Question), messages);
    const bool stored =
        e.ws.db()
            .scalar(QStringLiteral("SELECT count(*) FROM otcet WHERE id=:i"), {{QStringLiteral("i"), target}})
            .toInt() == 1;
    QCOMPARE(stored, !deleted);
    QCOMPARE(reports->recordCount(), deleted ? 2 : 3);
    if (deleted) {
        // Re-read: newest first, unsorted, the first row current.
        QCOMPARE(reports->sortColumn(), -1);
        // Before the deletion the current row was 1, the target's place under the ascending sort,
        // so row 0 shows that the selection was set anew.
        QCOMPARE(reports->currentRow(), 0);
        QCOMPARE(reports->key(0).toLongLong(), newest);
        QCOMPARE(reports->key(1).toLongLong(), older);
    } else {
        // A refusal or a No must leave the supervisor on the same report, not back at the top of
        // the list.
        QCOMPARE(reports->key().toLongLong(), target);
    }
}

void ProjectCardTest::markDoneAsksAndNeverOverwrites_data()
{
    QTest::addColumn<int>("tasks");
    QTest::addColumn<int>("reports");
    QTest::addColumn<QVariant>("good");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("doneElsewhere");
    QTest::addColumn<QString>("stored");
    // How many tasks the question names as having no accepted report; 0 for none named.
    QTest::addColumn<int>("openTasks");
    const QString today = dates::todayText();
    // Both reports belong to the fixture's first task, as versions 1 and 2, and neither is
    // accepted. The second task has none. So two tasks are open, which equals the number of
    // reports only by chance.
    QTest::newRow("with reports, Yes") << 2 << 2 << QVariant(int(ReportStatus::New)) << true << QString() << today << 2;
    QTest::newRow("without reports, Yes") << 1 << 0 << QVariant(int(ReportStatus::New)) << true << QString() << today << 1;
    QTest::newRow("every task accepted, Yes") << 1 << 1 << QVariant(int(ReportStatus::Accepted)) << true << QString() << today << 0;
    QTest::newRow("No") << 1 << 1 << QVariant(int(ReportStatus::Rejected)) << false << QString() << QString() << 1;
    // The stored date is earlier than today and must survive: the supervisor says Yes, but the
    // first completion stands.
    QTest::newRow("done by another copy meanwhile")
        << 1 << 1 << QVariant(int(ReportStatus::New)) << true << QStringLiteral("01.02.2026") << QStringLiteral("01.02.2026") << 1;
}

void ProjectCardTest::markDoneAsksAndNeverOverwrites()
{
    QFETCH(int, tasks);
    QFETCH(int, reports);
    QFETCH(QVariant, good);
    QFETCH(bool, answer);
    QFETCH(QString, doneElsewhere);
    QFETCH(QString, stored);
    QFETCH(int, openTasks);
    Event e;
    const qint64 other = e.ws.addEvent(e.section, QStringLiteral("Другое"), e.boss);
    // The other event's task without a report is not this event's.
    e.ws.addTask(other, e.me, QStringLiteral("Стенд"));
    // Starts at 1 because the fixture already has one task: for `tasks` = 2 it adds just "Задача
    // 2".
    for (int i = 1; i < tasks; ++i)
        e.ws.addTask(e.id, e.me, QStringLiteral("Задача %1").arg(i + 1));
    // Versions count from 1, and all of these reports go to the same task, so accepting them can
    // close one task at most.
    for (int i = 0; i < reports; ++i)
        e.report(good, i + 1);
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    auto *done = card.findChild<QPushButton *>(objectNames::projectCard::DoneButton);
    QVERIFY(done->isVisible());
    QVERIFY(done->isEnabled());
    // Written once the card is open, so the button is still enabled and the question still comes;
    // the stored date has the last word.
    if (!doneElsewhere.isEmpty())
        e.ws.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact=:d WHERE id=:i"),
                       {{QStringLiteral("d"), doneElsewhere}, {QStringLiteral("i"), e.id}});

    MessageLog log(answer);
    done->click();
    // With two open tasks the text is the plain question, a blank line and the note with 2 in it.
    // With none open the note is left out altogether, not shown with a zero.
    const QString question =
        openTasks == 0 ? ProjectCardWindow::MarkDoneQuestion
                       : ProjectCardWindow::MarkDoneQuestion + QStringLiteral("\n\n") +
                             ProjectCardWindow::OpenTasksNote.arg(openTasks);
    QCOMPARE(log.texts(Messages::Kind::Question), QStringList{question});
    QCOMPARE(e.doneDate().toString(), stored);
    // Guards against an update that is not limited to one event: the other event has the same
    // supervisor and would pass a check on ownership.
    QVERIFY(e.ws.db()
                .scalar(QStringLiteral("SELECT dat_isp_fact FROM proekti WHERE id=:i"), {{QStringLiteral("i"), other}})
                .isNull());
    // The card and the main list show what is stored; once done, the command is gone.
    QCOMPARE(dm.events->key().toLongLong(), e.id);
    // The list's field and the card's label are compared with the database's value, so the case
    // finished elsewhere must show the other copy's date and not today's.
    QCOMPARE(dm.events->field(EventList::DoneDate).toString(), stored);
    QCOMPARE(card.findChild<QLabel *>(objectNames::eventPanel::DoneDate)->text(), stored);
    QCOMPARE(done->isEnabled(), stored.isEmpty());
    if (!stored.isEmpty()) {
        // click() does nothing on a disabled button, so the number of questions stays at one.
        done->click();
        QCOMPARE(log.texts(Messages::Kind::Question).size(), 1);
    }
}

// The card of another supervisor's event shows its reports and documents, and changes nothing:
// the verdicts, the deletion and "Мероприятие выполнено" are off, each saying why, and the status
// bar says it too. The card of one's own event, opened next, offers them all again.
void ProjectCardTest::anotherSupervisorsEventIsReadOnly()
{
    Event e;
    const qint64 colleague = e.ws.addUser(QStringLiteral("Григорьев Г.Г."), 1);
    const qint64 theirs = e.ws.addEvent(e.section, QStringLiteral("Семинар"), colleague);
    // Rejected on purpose: a rejected report may otherwise be deleted, so the refusal below can
    // come only from whose event it is.
    const qint64 theirReport = e.ws.addReport(e.ws.addTask(theirs, e.me, QStringLiteral("Доклад")), e.me, int(ReportStatus::Rejected), 1, {},
                                              QStringLiteral("report.pdf"), e.type);
    const qint64 ownReport = e.report(int(ReportStatus::Rejected));
    const QString reason = events::SupervisedByAnother.arg(QStringLiteral("Григорьев Г.Г."));
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    // Checks one state in both directions, so the same controls are seen switched off for the
    // colleague's event and on again for the supervisor's own. A reason left behind in a tooltip
    // would fail the second call.
    const auto offered = [&](bool yes) {
        for (QLatin1String name :
             {QLatin1String("AcceptButton"), QLatin1String("RejectButton"), objectNames::projectCard::DoneButton}) {
            auto *button = card.findChild<QPushButton *>(name);
            QVERIFY2(button->isEnabled() == yes, name.data());
            QCOMPARE(button->toolTip(), yes ? QString() : reason);
        }
        for (QLatin1String name : {objectNames::projectCard::AcceptItem, objectNames::projectCard::RejectItem,
                                   objectNames::projectCard::DeleteItem}) {
            QVERIFY2(action(card, name)->isEnabled() == yes, name.data());
            // A QAction without a tooltip of its own reports its text as one. That is why the
            // expected value here is the text, and not an empty string as for the buttons.
            QCOMPARE(action(card, name)->toolTip(), yes ? action(card, name)->text() : reason);
        }
        QCOMPARE(card.readOnlyNote()->text(), yes ? QString() : reason);
        // The note stays visible in both states; with nothing to say it is just empty.
        QVERIFY(card.readOnlyNote()->isVisible());
        // Reading stays open.
        QVERIFY(action(card, QLatin1String("OpenReport"))->isEnabled());
        QVERIFY(card.findChild<QPushButton *>(objectNames::parts::OrderDownloadButton)->isEnabled());
    };

    openCard(dm, card, theirs);
    QCOMPARE(card.reports()->key().toLongLong(), theirReport);
    offered(false);
    MessageLog log(true);
    VerdictAnswers answers;
    // Reached all the same, each command says why before it asks anything, and writes nothing.
    runGuarded(&card, [&] { card.setStatus(ReportStatus::Accepted); });
    // The report is a rejected one, so its status gives no ground for refusal and the message must
    // name the other supervisor.
    runGuarded(&card, [&] { card.deleteReport(); });
    runGuarded(&card, [&] { card.markEventDone(); });
    // The same reason three times and nothing else: the log would also hold a question, so this
    // proves that none was asked first.
    QCOMPARE(log.allTexts(), QStringList(3, reason));
    QCOMPARE(answers.titles, QStringList());
    QCOMPARE(e.good(theirReport).toInt(), int(ReportStatus::Rejected));
    // A missing date is written as "-", so the two events without one give "-,-". A date on either
    // of them would show.
    QCOMPARE(e.ws.joined(QStringLiteral("SELECT COALESCE(dat_isp_fact, '-') FROM proekti ORDER BY id")),
             QStringLiteral("-,-"));

    card.hide();
    // The same card is used again without being rebuilt, so whatever the colleague's event
    // switched off must be undone when the next event opens.
    openCard(dm, card, e.id);
    QCOMPARE(card.reports()->key().toLongLong(), ownReport);
    offered(true);
    log.shown.clear();
    card.findChild<QPushButton *>(QStringLiteral("AcceptButton"))->click();
    QCOMPARE(log.allTexts(), QStringList());
    QCOMPARE(e.good(ownReport).toInt(), int(ReportStatus::Accepted));
}

void ProjectCardTest::reportDownloadsByteForByte()
{
    Event e;
    // 3 MiB and 17 bytes, 3145745 in all, is not a multiple of any round block size, so a last
    // incomplete block has to be handled too. The bytes start uninitialised because the loop fills
    // every one.
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator gen(5);
    for (char &b : bytes)
        b = char(gen.bounded(256));
    // Makes certain of a zero byte near the start, whatever the generator gave; code treating the
    // document as text would stop there.
    bytes[5] = '\0';
    const qint64 report = e.report(int(ReportStatus::New), 1, bytes);
    // A newer report with different bytes. The card opens on this one, so the test has to select
    // the other, and saving the wrong document would be seen.
    e.report(int(ReportStatus::New), 1, QByteArrayLiteral("other"));
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    QVERIFY(card.reports()->locate(EventReportList::Key, report));

    auto *grid = card.findChild<DataGrid *>(objectNames::projectCard::ReportsGrid);
    const QString target = e.ws.filePath(QStringLiteral("saved/копия.pdf"));
    QVERIFY(QDir(e.ws.path()).mkpath(QStringLiteral("saved")));
    QString offeredName;
    QString offeredFilter;
    // Queued before the double click, since the file dialog holds up the code that opened it until
    // it is closed.
    QTimer::singleShot(0, &card, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // The suggested name and filter are read before selectFile() replaces the choice with the
        // test's own path.
        offeredName = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        offeredFilter = dialog->selectedNameFilter();
        dialog->selectFile(target);
        // QFileDialog makes accept() protected while QDialog has it public. The cast gets past
        // that, and the virtual call still runs the file dialog's own version.
        static_cast<QDialog *>(dialog)->accept();
    });
    MessageLog log;
    // visualRect() answers in the viewport's coordinates, so the mouse events below go to the
    // viewport and not to the grid itself.
    const QRect cell = grid->visualRect(grid->model()->index(card.reports()->currentRow(), 3));
    // What a mouse sends for a double click: press, release, double click, release.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(log.textsExcept(Messages::Kind::Question).isEmpty());
    QCOMPARE(offeredName, QStringLiteral("report.pdf"));
    QCOMPARE(offeredFilter, QStringLiteral("Документ (*.pdf)"));
    QCOMPARE(test::Workspace::readFile(target), bytes);
}

void ProjectCardTest::linkOpensOnlyWebAndMail_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<bool>("refused");
    QTest::newRow("https") << "https://example.org/a?b=1"
                           << "https://example.org/a?b=1" << false;
    QTest::newRow("http") << "http://example.org/"
                          << "http://example.org/" << false;
    QTest::newRow("mailto") << "mailto:info@example.org"
                            << "mailto:info@example.org" << false;
    // An empty link is neither opened nor refused: a click on it does nothing and says nothing.
    QTest::newRow("empty") << ""
                           << "" << false;
    QTest::newRow("local file") << "file:///etc/passwd"
                                << "" << true;
    // A bare path has no scheme at all, and must be refused like a file address and not completed
    // into one.
    QTest::newRow("path") << "/usr/bin/xterm"
                          << "" << true;
    QTest::newRow("ftp") << "ftp://example.org/x"
                         << "" << true;
    QTest::newRow("script") << "javascript:alert(1)"
                            << "" << true;
}

void ProjectCardTest::linkOpensOnlyWebAndMail()
{
    QFETCH(QString, link);
    QFETCH(QString, opened);
    QFETCH(bool, refused);
    Event e;
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id, link);
    auto *label = card.findChild<WebLabel *>(objectNames::eventPanel::Link);
    // The address is shown as it stands even when it will not be opened; the refusal belongs to
    // the click.
    QCOMPARE(label->text(), link);
    // Created before the click, so no address can get past it to the real desktop.
    LinkCatcher catcher;
    MessageLog log;
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(catcher.opened.size(), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty())
        QCOMPARE(catcher.opened.first(), QUrl(opened));
    QCOMPARE(log.textsExcept(Messages::Kind::Question).size(), refused ? 1 : 0);
}

void ProjectCardTest::enterInTheReportGridStartsNoCommand()
{
    Event e;
    const qint64 report = e.report(int(ReportStatus::New));
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    MessageLog log;
    // Any dialog that opens is recorded and closed.
    QStringList dialogs;
    QTimer poll;
    // A modal dialog would hold up the key press that opened it. The zero timer keeps firing
    // inside the dialog's loop and closes it, so a failure is reported instead of the test
    // hanging.
    QObject::connect(&poll, &QTimer::timeout, &poll, [&dialogs] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            dialogs << dialog->objectName();
            dialog->reject();
        }
    });
    poll.start(0);
    auto *grid = card.findChild<DataGrid *>(objectNames::projectCard::ReportsGrid);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    // Gives a dialog that was merely queued by the key press the chance to open, and the poll the
    // chance to see it, before the timer stops.
    QCoreApplication::processEvents();
    poll.stop();
    QCOMPARE(dialogs, QStringList());
    // Questions are added back to the other messages, so a command that asked first would be
    // noticed as well.
    QCOMPARE(log.textsExcept(Messages::Kind::Question) + log.texts(Messages::Kind::Question), QStringList());
    QVERIFY(e.doneDate().isNull());
    QCOMPARE(e.good(report).toInt(), int(ReportStatus::New));
}

void ProjectCardTest::controlsKeepTheirSizesUnderTheSkin_data()
{
    test::addPaintedFontColumns();
    QTest::newRow("panel heading") << QString(objectNames::eventPanel::Heading) << false << 16 << true;
    QTest::newRow("panel caption") << QString(objectNames::eventPanel::NameLabel) << false << 16 << false;
    QTest::newRow("event name") << QString(objectNames::eventPanel::Name) << false << 16 << false;
    QTest::newRow("done date") << QString(objectNames::eventPanel::DoneDate) << false << 16 << false;
    QTest::newRow("mark done") << QString(objectNames::projectCard::DoneButton) << false << 16 << false;
    QTest::newRow("report cells") << QString(objectNames::projectCard::ReportsGrid) << false << 11 << false;
    // The flag is true for this row alone: it tells the grid's titles from its cells, since both
    // rows name the same object and expect different sizes.
    QTest::newRow("report titles") << QString(objectNames::projectCard::ReportsGrid) << true << 13 << true;
    QTest::newRow("status bar") << QString(objectNames::parts::StatusBar) << false << 11 << false;
}

// The program runs under a skin's style sheet, which keeps a window's font from its controls
// unless each control is given its size.
void ProjectCardTest::controlsKeepTheirSizesUnderTheSkin()
{
    // Stands before the card so that the controls are created under the style sheet, and stays
    // until the comparison at the end is done.
    const test::SkinApplied skin;
    Event e;
    e.report(int(ReportStatus::New));
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    test::comparePaintedFont(&card);
}

QTEST_MAIN(ProjectCardTest)
#include "tst_projectcard.moc"
