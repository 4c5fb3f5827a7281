// The your-tasks window: the report panel's states, the status messages, attaching a first
// report or a further version, refusals, and downloading the event's order.
#include "data/datamodule.h"
#include "data/dates.h"
#include "data/documents.h"
#include "data/events.h"
#include "data/reports.h"
#include "data/reportstatus.h"
#include "data/session.h"
#include "support/input.h"
#include "support/messagelog.h"
#include "support/people.h"
#include "support/skin.h"
#include "support/widgetfonts.h"
#include "support/workspace.h"
#include "ui/datagrid.h"
#include "ui/documenttransfer.h"
#include "ui/liverefresh.h"
#include "ui/lookupcombobox.h"
#include "ui/messages.h"
#include "ui/skins.h"
#include "ui/windowparts.h"
#include "ui/yourtaskswindow.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace lantira;
using test::MessageLog;

namespace {

// Runs the window over a small test database and checks both what its controls show and what lands
// in the otcet table. A test builds Tasks first and then Window, which reads the lists through its
// own DataModule; writes made afterwards through t.ws.db() play the part of another copy of the
// program. Input goes in through Window::fill(), the attach button is clicked, and newest(),
// bytes() and reportCount() read the outcome back from the database. Messages are collected in a
// MessageLog, whose list is cleared before an action when earlier messages must not count.
const QString Missing = reports::NotAllEntered;

// One executor with two tasks of one event: the first without reports, the second for reports.
struct Tasks : test::SupervisorAndExecutor
{
    // The members are initialised in the order they are declared, and later ones use the ids of
    // earlier ones: the tasks need the event, and report() needs the protocol type. Keep this
    // order when adding fixture data.
    qint64 act = ws.addDocType(QStringLiteral("Акт"));
    qint64 protocol = ws.addDocType(QStringLiteral("Протокол"));
    // The order's content has a zero byte in the middle, so a transfer that treated it as C text
    // would lose its end. It is 16 bytes long: 10 before the zero, the zero, and 5 after it; the
    // download test compares against the same 16.
    qint64 event = ws.addEvent(section, QStringLiteral("Конференция"), boss, QStringLiteral("2026-03-01 00:00:00"),
                               QVariant(), QStringLiteral("https://example.org/"),
                               QByteArrayLiteral("%PDF order\0bytes"), QStringLiteral("приказ.pdf"));
    // Added before the other task, so it is row 0 of the tasks grid and the other is row 1. The
    // tests click rows by these numbers.
    qint64 bare = ws.addTask(event, me, QStringLiteral("Без отчетов"));
    qint64 reported = ws.addTask(event, me, QStringLiteral("С отчетами"));

    // Adds a report to the second task directly in the database, past the window. Status and
    // version are variants so that a test can store NULL in either; an author of 0 stands for the
    // executor. Date, type and file are the same for each report added here.
    qint64 report(const QVariant &good, const QVariant &ver, const QString &text = QStringLiteral("Отчёт"),
                  qint64 author = 0)
    {
        return ws.addReport(reported, author ? author : me, good, ver, QByteArrayLiteral("old"),
                            QStringLiteral("old.pdf"), protocol, QStringLiteral("20.02.2020"), text);
    }
    // Counts the reports of both tasks together, so a report written to the wrong task changes the
    // number too.
    int reportCount() { return ws.db().scalar(QStringLiteral("SELECT count(*) FROM otcet")).toInt(); }
    // Returns the report added last as a map from column name to value. With no reports the map is
    // empty, and its values then read as 0 or an empty string.
    QVariantMap newest()
    {
        // Ordered by id and not by date: reports added by the fixture share one date, which could
        // not tell them apart.
        QSqlQuery q = ws.db().exec(QStringLiteral("SELECT * FROM otcet ORDER BY id DESC LIMIT 1"));
        QVariantMap row;
        if (q.next())
            for (const char *c :
                 {"id", "id_ispoln", "id_users", "dat", "id_file_opis", "opis", "file_name", "ver", "good"})
                row.insert(QString::fromLatin1(c), q.value(QString::fromLatin1(c)));
        return row;
    }
    // Reads the stored document by itself, since newest() leaves the content out of its columns.
    QByteArray bytes(qint64 report) { return ws.readDocument(DocumentSlot::ReportFile, report); }
};

// The window as the main window shows it: the task list read for the person logged in.
struct Window
{
    // show() runs in the constructor's body, when the window member already exists. The task list
    // is therefore read with the window in place, as it is when a test calls show() a second time.
    explicit Window(qint64 user) : session{user, false} { show(); }
    // What the main window's "Исполнитель" does: re-read the tasks, then show the window.
    void show()
    {
        // The list is closed before the person is set and opened again afterwards, so a second
        // call reads the tasks afresh and picks up what was deleted in between.
        dm.myTasks->close();
        dm.myTasks->setPerson(session.userId);
        dm.myTasks->open();
        w.show();
        // Later checks ask whether widgets are visible and send them keys, so the window has to be
        // on screen first. A failure here leaves only show(); the calling test function carries
        // on.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    // Finds a control by object name and type together and gives null when no child matches both.
    // The accessors below are used without a null check, so a renamed control or a changed widget
    // class has to be followed here.
    template <typename T> T *get(QLatin1String name) { return w.findChild<T *>(name); }
    DataGrid *tasks() { return get<DataGrid>(objectNames::yourTasks::TasksGrid); }
    // The grid widget, for clicks and cell data. The list of reports behind it is win.w.reports(),
    // which the tests ask for record counts, keys and values.
    DataGrid *reports() { return get<DataGrid>(objectNames::yourTasks::ReportsGrid); }
    QWidget *panel() { return get<QWidget>(objectNames::yourTasks::ReportPanel); }
    QPushButton *attach() { return get<QPushButton>(objectNames::yourTasks::AttachButton); }
    QPlainTextEdit *memo() { return get<QPlainTextEdit>(objectNames::yourTasks::DescriptionBox); }
    QLineEdit *fileBox() { return get<QLineEdit>(objectNames::yourTasks::FileBox); }
    LookupComboBox *type() { return get<LookupComboBox>(objectNames::yourTasks::TypeBox); }
    // The one accessor whose name is spelled out here and not taken from objectNames, so it must
    // be kept equal to the label's object name by hand.
    QLabel *note() { return get<QLabel>(QLatin1String("TaskNote")); }

    static void click(DataGrid *grid, int row) { test::clickRow(grid, row); }
    // "..." and the open dialog, answered with `path`.
    void pick(const QString &path)
    {
        // The answer is queued before the button is clicked, because the click does not return
        // while the modal dialog is open. The zero timer fires inside the dialog's own event loop,
        // when the dialog is already the active modal widget.
        QTimer::singleShot(0, &w, [path] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->selectFile(path);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs and takes over the selected file.
            static_cast<QDialog *>(dialog)->accept();
        });
        get<QPushButton>(objectNames::yourTasks::PickFileButton)->click();
    }
    // Enters a whole report. An empty path opens no dialog and leaves the file box as it is, and a
    // null type key stands for no type chosen, which is how the tests for incomplete input leave a
    // field out.
    void fill(const QString &text, const QString &path, const QVariant &typeKey)
    {
        memo()->setPlainText(text);
        if (!path.isEmpty())
            pick(path);
        type()->setKey(typeKey);
    }

    // The window is built from the data module and the session, so both have to be declared before
    // it. Destruction runs the other way round: the window goes first, while the data it refers to
    // still exists.
    DataModule dm;
    Session session;
    YourTasksWindow w{dm, session};
};

} // namespace

// Qt Test runs the private slots in the order declared and calls a test once for each row of its
// _data function. Each call builds its own Tasks and Window, so rows share nothing but
// application-wide state such as the palette.
class YourTasksTest : public QObject
{
    Q_OBJECT

private slots:
    void panelFollowsTheClicks();
    void reportClickShowsItsStatus_data();
    void reportClickShowsItsStatus();
    void rejectedReportShowsItsReason_data();
    void rejectedReportShowsItsReason();
    void firstReportOfATask_data();
    void firstReportOfATask();
    void reportsFollowTheCurrentTask_data();
    void reportsFollowTheCurrentTask();
    void furtherVersionFollowsTheHighest_data();
    void furtherVersionFollowsTheHighest();
    void furtherVersionNeedsTheNewestRejected_data();
    void furtherVersionNeedsTheNewestRejected();
    void doneEventTakesNoReport_data();
    void doneEventTakesNoReport();
    void missingInputWritesNothing_data();
    void missingInputWritesNothing();
    void failedAttachWritesNothing_data();
    void failedAttachWritesNothing();
    void showingAgainKeepsTheListedTaskCurrent_data();
    void showingAgainKeepsTheListedTaskCurrent();
    void reportWithoutVersionCountsAsTheFirst();
    void rejectionReadiesTheFormWithoutAClick_data();
    void rejectionReadiesTheFormWithoutAClick();
    void liveRefreshKeepsWhatWasTyped_data();
    void liveRefreshKeepsWhatWasTyped();
    void enterStartsNoCommand_data();
    void enterStartsNoCommand();
    void orderDownloadsIntoTheWorkingFolder_data();
    void orderDownloadsIntoTheWorkingFolder();
    // Last: it leaves the skin's palette behind.
    void controlsKeepTheirSizesUnderTheSkin_data();
    void controlsKeepTheirSizesUnderTheSkin();
};

// Walks one window through a chain of clicks and key presses. The steps are not independent: each
// starts from the selection and the typed text the one before left behind, so reordering them
// changes what is expected.
void YourTasksTest::panelFollowsTheClicks()
{
    Tasks t;
    // Reports are listed newest first, so this rejected version 1 becomes row 1 and the accepted
    // version 2 becomes row 0.
    t.report(int(ReportStatus::Rejected), 1, QStringLiteral("Первый вариант"));
    t.report(int(ReportStatus::Accepted), 2, QStringLiteral("Второй вариант"));
    Window win(t.me);
    TaskReportList *reports = win.w.reports();

    MessageLog log;
    const struct
    {
        const char *what;
        std::function<void()> act;
        int listed;
        // Expected of the panel and the attach button alike. Choosing the second task closes both,
        // as its newest report is accepted; clicking the older, rejected report opens them, and
        // the click on the accepted one after it leaves them open.
        bool enabled;
        QString message;
        // The description expected after the step. It stays empty until the rejected report is
        // clicked, which fills in that report's text; no later step clears it, not even a move to
        // the other task.
        QString memo;
    } steps[] = {
        // The first task is current and has no report yet, as if it had been clicked.
        {"at start", [] {}, 0, true, {}, {}},
        {"task without reports", [&] { Window::click(win.tasks(), 0); }, 0, true, {}, {}},
        {"task with reports", [&] { Window::click(win.tasks(), 1); }, 2, false, {}, {}},
        {"rejected report", [&] { Window::click(win.reports(), 1); }, 2, true,
         reports::RejectedNotice, QStringLiteral("Первый вариант")},
        {"accepted after rejected", [&] { Window::click(win.reports(), 0); }, 2, true,
         reports::AcceptedNotice, QStringLiteral("Первый вариант")},
        // Keyboard movement chooses the task as a click does.
        {"keyboard up",
         [&] {
             // The steps before this one clicked in the reports grid, so the focus is moved to the
             // tasks first. The second task is current at this point, and one key up reaches row
             // 0.
             win.tasks()->setFocus();
             QTest::keyClick(win.tasks(), Qt::Key_Up);
             QCOMPARE(win.get<QLabel>(objectNames::yourTasks::EventTask)->text(), QStringLiteral("Без отчетов"));
         },
         0,
         true,
         {},
         QStringLiteral("Первый вариант")},
        {"keyboard down",
         [&] {
             QTest::keyClick(win.tasks(), Qt::Key_Down);
             QCOMPARE(win.get<QLabel>(objectNames::yourTasks::EventTask)->text(), QStringLiteral("С отчетами"));
         },
         2,
         false,
         {},
         QStringLiteral("Первый вариант")},
    };
    for (const auto &step : steps) {
        // Cleared before each step, so a notice shown by an earlier click cannot pass for this
        // step's own.
        log.shown.clear();
        step.act();
        // The step's name goes into the failure text, since all steps run in one test function and
        // share these checks.
        QVERIFY2(reports->recordCount() == step.listed, step.what);
        QVERIFY2(win.panel()->isEnabled() == step.enabled, step.what);
        QVERIFY2(win.attach()->isEnabled() == step.enabled, step.what);
        // An empty expected message means that no information box may appear at all, not that a
        // box with empty text is shown.
        QCOMPARE(log.texts(Messages::Kind::Information),
                 step.message.isEmpty() ? QStringList() : QStringList{step.message});
        QCOMPARE(win.memo()->toPlainText(), step.memo);
    }
    // Both reports carry this type, although the other type was added first. No step sets the box
    // directly, so its value has to come from the window itself.
    QCOMPARE(win.type()->currentText(), QStringLiteral("Протокол"));
}

void YourTasksTest::reportClickShowsItsStatus_data()
{
    QTest::addColumn<QVariant>("good");
    QTest::addColumn<QString>("message");
    QTest::newRow("accepted") << QVariant(int(ReportStatus::Accepted)) << reports::AcceptedNotice;
    QTest::newRow("not checked") << QVariant(int(ReportStatus::New)) << reports::NotCheckedNotice;
    QTest::newRow("rejected") << QVariant(int(ReportStatus::Rejected)) << reports::RejectedNotice;
    // A report with a NULL status or a number outside the known statuses is still listed and can
    // be clicked, but shows no notice, is painted white and leaves the panel closed.
    QTest::newRow("no status") << QVariant() << QString();
    QTest::newRow("unknown status") << QVariant(3) << QString();
}

void YourTasksTest::reportClickShowsItsStatus()
{
    QFETCH(QVariant, good);
    QFETCH(QString, message);
    Tasks t;
    t.report(good, 1);
    Window win(t.me);
    Window::click(win.tasks(), 1);
    // The colour comes from the first cell of the row: 1 gives green and 2 gives red. A new
    // report, a missing status and the unknown 3 all fall through to white.
    const QColor colour = win.reports()->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>();
    QCOMPARE(colour, good == QVariant(1)   ? QColor(0, 255, 0)
                     : good == QVariant(2) ? QColor(255, 0, 0)
                                           : QColor(255, 255, 255));
    MessageLog log;
    Window::click(win.reports(), 0);
    QCOMPARE(log.texts(Messages::Kind::Information), message.isEmpty() ? QStringList() : QStringList{message});
    // With a single report, its status alone decides: a rejected one opens the panel for the next
    // version, and any other value keeps it closed.
    QCOMPARE(win.panel()->isEnabled(), good == QVariant(2));
}

void YourTasksTest::rejectedReportShowsItsReason_data()
{
    // The version clicked, and the reason shown under the reports; empty: none shown.
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("reason");
    // The row's state for those who cannot tell its colour.
    QTest::addColumn<QString>("state");
    // The supervisor's note on an accepted report appears in the row's description as a comment,
    // while the label under the reports stays empty, because that label is kept for rejections.
    QTest::newRow("accepted with a comment") << 3 << QString() << QStringLiteral("Принят. Комментарий: Отлично");
    QTest::newRow("rejected, a reason of two lines") << 2 << QStringLiteral("Не тот формат\nсм. образец")
                                                     << QStringLiteral("Отклонён. Причина отказа: Не тот формат\nсм. образец");
    QTest::newRow("rejected earlier") << 1 << QStringLiteral("Нет печати")
                                      << QStringLiteral("Отклонён. Причина отказа: Нет печати");
}

// Each version judged in turn by the supervisor, with a reason or a comment: the executor reads a
// rejection's reason under the reports when they select it, and in the row's tooltip.
void YourTasksTest::rejectedReportShowsItsReason()
{
    QFETCH(int, version);
    QFETCH(QString, reason);
    QFETCH(QString, state);
    Tasks t;
    // Entry 0 belongs to version 1, entry 1 to version 2 and so on. The lookups further down
    // subtract one from the version for this reason.
    const struct
    {
        ReportStatus verdict;
        QString note;
    } verdicts[] = {{ReportStatus::Rejected, QStringLiteral("Нет печати")},
                    {ReportStatus::Rejected, QStringLiteral("Не тот формат\nсм. образец")},
                    {ReportStatus::Accepted, QStringLiteral("Отлично")}};
    QVector<qint64> keys;
    for (const auto &verdict : verdicts) {
        // The version is worked out before the key is appended: with no keys yet the first report
        // gets version 1, the next finds one key and gets 2. Each report is stored as new and then
        // judged through setStatus(), so the verdict and its note are written by the program's own
        // code.
        keys << t.report(int(ReportStatus::New), int(keys.size()) + 1, QStringLiteral("Вариант %1").arg(keys.size() + 1));
        reports::setStatus(t.ws.db(), keys.last(), verdict.verdict, t.boss, verdict.note);
    }
    Window win(t.me);
    Window::click(win.tasks(), 1);
    QLabel *label = win.w.reasonLabel();
    // The newest, accepted, is selected first: no reason.
    QVERIFY(label->isHidden());
    MessageLog log;
    // The row is looked up by key because the list runs newest first. Version 1 has keys.at(0)
    // and, of three reports, sits in the last row, 2.
    const int row = win.w.reports()->rowOf(keys.at(version - 1));
    Window::click(win.reports(), row);
    QCOMPARE(label->text(), reason.isEmpty() ? QString() : QStringLiteral("Причина отказа: ") + reason);
    QCOMPARE(label->isVisible(), !reason.isEmpty());
    const auto &verdict = verdicts[version - 1];
    QCOMPARE(win.reports()->model()->index(row, 0).data(Qt::AccessibleDescriptionRole).toString(), state);
    // The status message stays as it was, with a rejection's reason under it.
    QCOMPARE(log.texts(Messages::Kind::Information), QStringList{reports::statusNotice(verdict.verdict)});
    // The check above has already made sure that there was a message, so taking the last one is
    // valid here. The reason belongs in the informative part of the box, apart from the notice
    // itself.
    QCOMPARE(log.shown.last().informative, reason.isEmpty() ? QString() : QStringLiteral("Причина отказа: ") + reason);
}

void YourTasksTest::firstReportOfATask_data()
{
    QTest::addColumn<bool>("keyboardAfterClick");
    QTest::newRow("clicked task") << false;
    // The list and the panel follow the task moved to, and so does the report.
    QTest::newRow("keyboard moved on after the click") << true;
}

void YourTasksTest::firstReportOfATask()
{
    QFETCH(bool, keyboardAfterClick);
    Tasks t;
    Window win(t.me);
    Window::click(win.tasks(), 0);
    if (keyboardAfterClick) {
        win.tasks()->setFocus();
        QTest::keyClick(win.tasks(), Qt::Key_Down);
        // The second task has no reports in this test either, so its panel is open for a first
        // report just as the clicked task's was.
        QCOMPARE(win.dm.myTasks->key().toLongLong(), t.reported);
    }
    // The length is given because the constructor would otherwise stop at the first zero byte. 19
    // covers the 18 characters of the literal and its closing zero, so the document both contains
    // a zero and ends with one.
    const QByteArray bytes("%PDF-1.4\0\x01\x02 report", 19);
    const QString file = t.ws.writeFile(QStringLiteral("отчёт о работе.pdf"), bytes);
    win.fill(QStringLiteral("Программа подготовлена"), file, t.act);
    QCOMPARE(win.fileBox()->text(), QDir::toNativeSeparators(file));

    MessageLog log;
    win.attach()->click();
    // A successful attach is silent: a box of any kind here, even an information box, is a
    // failure.
    QVERIFY(log.shown.isEmpty());
    const QVariantMap row = t.newest();
    // In the keyboard row the click was on the first task and the move went to the second. The
    // report has to follow the move, not the remembered click.
    QCOMPARE(row.value(QStringLiteral("id_ispoln")).toLongLong(), keyboardAfterClick ? t.reported : t.bare);
    QCOMPARE(row.value(QStringLiteral("id_users")).toLongLong(), t.me);
    QCOMPARE(row.value(QStringLiteral("dat")).toString(), dates::todayText());
    QCOMPARE(row.value(QStringLiteral("id_file_opis")).toLongLong(), t.act);
    QCOMPARE(row.value(QStringLiteral("opis")).toString(), QStringLiteral("Программа подготовлена"));
    // Only the file's own name is stored, without the folder it was picked from; the spaces and
    // the Cyrillic letters come through unchanged.
    QCOMPARE(row.value(QStringLiteral("file_name")).toString(), QStringLiteral("отчёт о работе.pdf"));
    QCOMPARE(row.value(QStringLiteral("ver")).toInt(), 1);
    QCOMPARE(row.value(QStringLiteral("good")).toInt(), int(ReportStatus::New));
    QCOMPARE(t.bytes(row.value(QStringLiteral("id")).toLongLong()), bytes);

    TaskReportList *reports = win.w.reports();
    QCOMPARE(reports->recordCount(), 1);
    QCOMPARE(reports->value(0, TaskReportList::Date).toString(), dates::todayText());
    // The description and the file are cleared after the attach, and the panel closes because the
    // newest report now waits to be checked. The report type is the one input that stays.
    QVERIFY(win.memo()->toPlainText().isEmpty());
    QVERIFY(win.fileBox()->text().isEmpty());
    QVERIFY(!win.panel()->isEnabled());
    QVERIFY(!win.attach()->isEnabled());
    QCOMPARE(win.type()->key().toLongLong(), t.act);
}

void YourTasksTest::reportsFollowTheCurrentTask_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("taskRow");
    QTest::newRow("on opening") << QList<int>{} << 0;
    QTest::newRow("keyboard down") << QList<int>{Qt::Key_Down} << 1;
    QTest::newRow("keyboard down and up again") << QList<int>{Qt::Key_Down, Qt::Key_Up} << 0;
    // With only two tasks in the grid, a page down lands on the last row, so the expected row is
    // 1.
    QTest::newRow("page down") << QList<int>{Qt::Key_PageDown} << 1;
}

// What is highlighted, what the event box and the reports list show, and where a report goes are
// one task, however the task became current.
void YourTasksTest::reportsFollowTheCurrentTask()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, taskRow);
    Tasks t;
    // Indexed by the expected row: entry 0 is the task in row 0 and entry 1 the task in row 1.
    const qint64 taskIds[] = {t.bare, t.reported};
    const QString taskTexts[] = {QStringLiteral("Без отчетов"), QStringLiteral("С отчетами")};
    // Both tasks get one rejected report of version 1. Count, status and version are therefore the
    // same for either task, and only the task id and the texts show whether the list has followed
    // the right one.
    t.ws.addReport(t.bare, t.me, int(ReportStatus::Rejected), 1, QByteArrayLiteral("a"), QStringLiteral("a.pdf"), t.protocol,
                   QStringLiteral("20.02.2020"), QStringLiteral("Отчет по первой задаче"));
    t.report(int(ReportStatus::Rejected), 1, QStringLiteral("Отчет по второй задаче"));
    Window win(t.me);
    win.tasks()->setFocus();
    for (int key : keys)
        QTest::keyClick(win.tasks(), Qt::Key(key));

    const qint64 task = taskIds[taskRow];
    QCOMPARE(win.tasks()->currentIndex().row(), taskRow);
    QCOMPARE(win.dm.myTasks->key().toLongLong(), task);
    QCOMPARE(win.get<QLabel>(objectNames::yourTasks::EventTask)->text(), taskTexts[taskRow]);
    TaskReportList *reports = win.w.reports();
    QCOMPARE(reports->recordCount(), 1);
    QCOMPARE(reports->value(0, TaskReportList::Task).toLongLong(), task);
    // Its latest report is rejected: the panel is ready for the next version, and says why.
    QVERIFY(win.panel()->isEnabled());
    QCOMPARE(win.note()->text(), reports::RejectedNotice);

    MessageLog log;
    Window::click(win.reports(), 0);
    QCOMPARE(log.texts(Messages::Kind::Information), QStringList{reports::RejectedNotice});
    QVERIFY(win.panel()->isEnabled());
    win.fill(QStringLiteral("Исправлено"), t.ws.writeFile(QStringLiteral("v2.pdf"), "v2"), t.act);
    // The click on the report has just put the rejection notice into the log. It is dropped here
    // so that the attach can be checked for silence.
    log.shown.clear();
    win.attach()->click();
    QCOMPARE(log.shown.size(), 0);
    QCOMPARE(t.newest().value(QStringLiteral("id_ispoln")).toLongLong(), task);
    // Versions are counted within a task. Each task holds version 1, so the new report is version
    // 2, although the table already has two reports.
    QCOMPARE(t.newest().value(QStringLiteral("ver")).toInt(), 2);
    QCOMPARE(reports->recordCount(), 2);
}

void YourTasksTest::furtherVersionFollowsTheHighest_data()
{
    QTest::addColumn<int>("clickedRow");
    // Listed newest first: version 2 (rejected), version 1 (rejected).
    QTest::newRow("older rejected report") << 1;
    QTest::newRow("newest rejected report") << 0;
}

void YourTasksTest::furtherVersionFollowsTheHighest()
{
    QFETCH(int, clickedRow);
    Tasks t;
    // Earlier versions handed in by someone else on an earlier day.
    t.report(int(ReportStatus::Rejected), 1, QStringLiteral("Вариант 1"), t.boss);
    t.report(int(ReportStatus::Rejected), 2, QStringLiteral("Вариант 2"), t.boss);
    Window win(t.me);
    Window::click(win.tasks(), 1);
    MessageLog log;
    Window::click(win.reports(), clickedRow);
    QVERIFY(win.attach()->isEnabled());
    // The description comes from the clicked version: row 0 holds version 2 and row 1 holds
    // version 1, hence 2 minus the row.
    QCOMPARE(win.memo()->toPlainText(), QStringLiteral("Вариант %1").arg(2 - clickedRow));
    const QString file = t.ws.writeFile(QStringLiteral("v.docx"), QByteArrayLiteral("new version"));
    win.fill(QStringLiteral("Исправлено"), file, t.act);
    win.attach()->click();
    QCOMPARE(log.texts(Messages::Kind::Error), QStringList());

    const QVariantMap row = t.newest();
    // The next number is one above the highest version of the task, 2 + 1, even when version 1 was
    // the one clicked. Counting on from the clicked report would give 2 a second time.
    QCOMPARE(row.value(QStringLiteral("ver")).toInt(), 3);
    QCOMPARE(row.value(QStringLiteral("id_ispoln")).toLongLong(), t.reported);
    // The earlier versions belong to the supervisor in this test. The new one must carry the
    // person logged in and today's date, with nothing copied over from the report that was
    // clicked.
    QCOMPARE(row.value(QStringLiteral("id_users")).toLongLong(), t.me);
    QCOMPARE(row.value(QStringLiteral("dat")).toString(), dates::todayText());
    QCOMPARE(row.value(QStringLiteral("good")).toInt(), int(ReportStatus::New));
    QCOMPARE(row.value(QStringLiteral("file_name")).toString(), QStringLiteral("v.docx"));
    QCOMPARE(t.bytes(row.value(QStringLiteral("id")).toLongLong()), QByteArrayLiteral("new version"));
    QCOMPARE(t.reportCount(), 3);
    QCOMPARE(win.w.reports()->key(0), row.value(QStringLiteral("id")));
    QVERIFY(!win.panel()->isEnabled());
}

void YourTasksTest::furtherVersionNeedsTheNewestRejected_data()
{
    // The newest report's status when the window lists it, and after another copy changed it.
    QTest::addColumn<QVariant>("listed");
    // A null value in the first column leaves out the second report, and a null value here means
    // that nothing changes before the attach.
    QTest::addColumn<QVariant>("meanwhile");
    QTest::addColumn<QString>("message");
    // The number of rows in the list after the refusal. In the case of the added version it rises
    // from 1 to 2, which shows that the refused attach read the list again.
    QTest::addColumn<int>("listedAfter");
    // Listed: version 1 rejected, then the newest; the older rejected one is clicked.
    QTest::newRow("newest waits for review") << QVariant(0) << QVariant() << reports::NewestAwaitsReview << 2;
    QTest::newRow("newest accepted") << QVariant(1) << QVariant() << reports::NewestAccepted << 2;
    // Only version 1, rejected, is listed; another copy changes things before the attach.
    QTest::newRow("another copy added a version meanwhile")
        << QVariant() << QVariant(QStringLiteral("added")) << reports::NewestAwaitsReview << 2;
    QTest::newRow("the supervisor accepted the report meanwhile")
        << QVariant() << QVariant(QStringLiteral("accepted")) << reports::NewestAccepted << 1;
}

void YourTasksTest::furtherVersionNeedsTheNewestRejected()
{
    QFETCH(QVariant, listed);
    QFETCH(QVariant, meanwhile);
    QFETCH(QString, message);
    QFETCH(int, listedAfter);
    Tasks t;
    t.report(int(ReportStatus::Rejected), 1, QStringLiteral("Вариант 1"));
    if (!listed.isNull())
        t.report(listed, 2, QStringLiteral("Вариант 2"));
    Window win(t.me);
    Window::click(win.tasks(), 1);
    MessageLog log;
    // The last row is the oldest report, version 1, whether one or two are listed. It is rejected,
    // so clicking it opens the panel even where the newest report does not permit a new version;
    // the refusal comes only at the attach.
    Window::click(win.reports(), win.w.reports()->recordCount() - 1);
    QVERIFY(win.attach()->isEnabled());
    const QString file = t.ws.writeFile(QStringLiteral("v.docx"), QByteArrayLiteral("new version"));
    win.fill(QStringLiteral("Исправлено"), file, t.act);
    if (meanwhile == QStringLiteral("added"))
        t.report(int(ReportStatus::New), 2, QStringLiteral("С другого компьютера"));
    else if (meanwhile == QStringLiteral("accepted"))
        t.ws.db().exec(QStringLiteral("UPDATE otcet SET good=1"));
    // Counted after the change made from outside, so the version added there is not mistaken for
    // one written by the attach.
    const int before = t.reportCount();
    log.shown.clear();
    win.attach()->click();
    QCOMPARE(log.texts(Messages::Kind::Information), QStringList{message});
    QCOMPARE(log.textsExcept(Messages::Kind::Information), QStringList());
    QCOMPARE(t.reportCount(), before);
    // The list shows why; what was typed stays.
    QCOMPARE(win.w.reports()->recordCount(), listedAfter);
    QCOMPARE(win.memo()->toPlainText(), QStringLiteral("Исправлено"));
    QCOMPARE(win.fileBox()->text(), QDir::toNativeSeparators(file));
}

void YourTasksTest::doneEventTakesNoReport_data()
{
    QTest::addColumn<bool>("doneBeforeShowing");
    QTest::addColumn<bool>("further");
    QTest::newRow("done before showing, first report") << true << false;
    QTest::newRow("done before showing, further version") << true << true;
    // Another copy marked the event done after the window listed the task.
    QTest::newRow("done meanwhile, first report") << false << false;
    QTest::newRow("done meanwhile, further version") << false << true;
}

void YourTasksTest::doneEventTakesNoReport()
{
    QFETCH(bool, doneBeforeShowing);
    QFETCH(bool, further);
    Tasks t;
    if (further)
        t.report(int(ReportStatus::Rejected), 1);
    // An event counts as done once dat_isp_fact is filled. The lambda writes it straight to the
    // database, so a window that is already open does not know about it yet.
    const auto markDone = [&t] {
        t.ws.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact='01.03.2026' WHERE id=:e"),
                       {{QStringLiteral("e"), t.event}});
    };
    if (doneBeforeShowing)
        markDone();
    Window win(t.me);
    MessageLog log;
    Window::click(win.tasks(), further ? 1 : 0);
    if (further)
        Window::click(win.reports(), 0);
    // When the window already knows that the event is done, the panel stays closed even after a
    // click on a rejected report, and its tooltip gives the cause. The click on the disabled
    // button has no effect, so the report count stays where it was.
    if (doneBeforeShowing) {
        QVERIFY(!win.panel()->isEnabled());
        QVERIFY(!win.attach()->isEnabled());
        QCOMPARE(win.panel()->toolTip(), events::DoneRefusal);
        win.attach()->click();
        QCOMPARE(t.reportCount(), further ? 1 : 0);
        return;
    }
    // The form is completed before the event is marked done. With nothing missing and the button
    // enabled, the refusal can only come from the check made at the attach itself.
    win.fill(QStringLiteral("Сделано"), t.ws.writeFile(QStringLiteral("v.pdf"), "v"), t.act);
    QVERIFY(win.attach()->isEnabled());
    markDone();
    log.shown.clear();
    win.attach()->click();
    QCOMPARE(log.texts(Messages::Kind::Information), QStringList{events::DoneRefusal});
    QCOMPARE(t.reportCount(), further ? 1 : 0);
    // The window now shows the event as done and takes nothing more.
    QVERIFY(!win.panel()->isEnabled());
    QCOMPARE(win.memo()->toPlainText(), QStringLiteral("Сделано"));
}

void YourTasksTest::missingInputWritesNothing_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<bool>("file");
    QTest::addColumn<bool>("type");
    QTest::newRow("no description") << "" << true << true;
    QTest::newRow("description of spaces") << "   " << true << true;
    QTest::newRow("description of tabs and line breaks") << "\t\n  \n" << true << true;
    // These are an em space, a thin space and an ideographic space. A check for ASCII blanks alone
    // would take them for a description.
    QTest::newRow("description of wide spaces") << QStringLiteral("\u2003\u2009\u3000") << true << true;
    QTest::newRow("no file") << "Сделано" << false << true;
    QTest::newRow("no report type") << "Сделано" << true << false;
}

void YourTasksTest::missingInputWritesNothing()
{
    QFETCH(QString, memo);
    QFETCH(bool, file);
    QFETCH(bool, type);
    Tasks t;
    Window win(t.me);
    Window::click(win.tasks(), 0);
    const QString path = file ? t.ws.writeFile(QStringLiteral("a.pdf"), "a") : QString();
    // Exactly one of the three inputs is blank or missing in each row, so each one is shown to be
    // required by itself, and all of them lead to the same message.
    win.fill(memo, path, type ? QVariant(t.act) : QVariant());
    MessageLog log;
    win.attach()->click();
    QCOMPARE(log.texts(Messages::Kind::Information), QStringList{Missing});
    QCOMPARE(t.reportCount(), 0);
    QVERIFY(win.panel()->isEnabled());
    // The description is compared exactly as entered: the refusal must not trim the blanks or
    // empty the box.
    QCOMPARE(win.memo()->toPlainText(), memo);
    QCOMPARE(win.fileBox()->text().isEmpty(), !file);
}

void YourTasksTest::failedAttachWritesNothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("further");
    // A part of the error text that is peculiar to the cause. It keeps a row from passing on an
    // error that arose for some other reason.
    QTest::addColumn<QString>("reason");
    QTest::newRow("document larger than the database holds") << "oversized" << false << "(953,7 МБ)";
    QTest::newRow("file shrinks during the transfer") << "shrinks" << false << "Файл изменился";
    // Another copy deleted the event with its tasks and reports after the lists were read.
    QTest::newRow("task deleted meanwhile, first report") << "task deleted" << false << "Задача удалена";
    QTest::newRow("task deleted meanwhile, further version") << "task deleted" << true << "Задача удалена";
}

void YourTasksTest::failedAttachWritesNothing()
{
    QFETCH(QString, failure);
    QFETCH(bool, further);
    QFETCH(QString, reason);
    Tasks t;
    if (further)
        t.report(int(ReportStatus::Rejected), 1);
    Window win(t.me);
    MessageLog log;
    QString path = t.ws.writeFile(QStringLiteral("doc.pdf"), "small");
    if (failure == QLatin1String("oversized")) {
        // Sparse: takes no disk space.
        QFile big(t.ws.filePath(QStringLiteral("big.iso")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that has to be refused.
        QVERIFY(big.resize(documents::MaxSize + 1));
        big.close();
        path = big.fileName();
    } else if (failure == QLatin1String("shrinks")) {
        // Twelve chunks keep the transfer going long enough for its progress dialog to appear.
        // Cutting the file to a single chunk then leaves eleven that can no longer be read.
        path = t.ws.writeFile(QStringLiteral("большой.pdf"), QByteArray(12 * documents::ChunkSize, 'x'));
    }
    const qint64 task = further ? t.reported : t.bare;
    Window::click(win.tasks(), further ? 1 : 0);
    if (further)
        Window::click(win.reports(), 0);
    win.fill(QStringLiteral("Сделано"), path, t.act);
    if (failure == QLatin1String("task deleted")) {
        // The reports point to the task through id_ispoln, so they are removed before the task
        // itself.
        t.ws.db().exec(QStringLiteral("DELETE FROM otcet WHERE id_ispoln=:t"), {{QStringLiteral("t"), task}});
        t.ws.db().exec(QStringLiteral("DELETE FROM ispolniteli WHERE id=:t"), {{QStringLiteral("t"), task}});
    }
    // Taken after the deletions. In the row with a further version the earlier report is already
    // gone by now, so the number expected afterwards is 0 and not 1.
    const int before = t.reportCount();
    // Once the transfer shows its progress, the file loses most of its bytes.
    bool shrunk = false;
    QTimer poll;
    // The click on the attach button does not return until the transfer has ended, so the file has
    // to be cut from inside it. The timer fires whenever the transfer lets events through, and the
    // flag makes the cut happen only once.
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog *>(w) && w->isVisible() && !shrunk)
                shrunk = QFile::resize(path, documents::ChunkSize);
    });
    if (failure == QLatin1String("shrinks"))
        poll.start(0);
    log.shown.clear();
    win.attach()->click();
    poll.stop();
    // Confirms that the cut really took place in the row that needs it, and in no other. Without
    // this the row could end with some different error and prove nothing about a changing file.
    QCOMPARE(shrunk, failure == QLatin1String("shrinks"));
    const QStringList errors = log.texts(Messages::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(reason), qPrintable(errors.first()));
    QCOMPARE(t.reportCount(), before);
    QVERIFY(win.panel()->isEnabled());
    QCOMPARE(win.memo()->toPlainText(), QStringLiteral("Сделано"));
    // Description and file remain in the form after the failure, so the person can try again
    // without entering them anew.
    QCOMPARE(win.fileBox()->text(), QDir::toNativeSeparators(path));
    // No progress dialog stays behind the error.
    QCoreApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!(qobject_cast<QProgressDialog *>(w) && w->isVisible()), "a progress dialog stayed open");
}

void YourTasksTest::showingAgainKeepsTheListedTaskCurrent_data()
{
    QTest::addColumn<bool>("taskDeleted");
    QTest::newRow("task still assigned") << false;
    QTest::newRow("task deleted by another copy meanwhile") << true;
}

void YourTasksTest::showingAgainKeepsTheListedTaskCurrent()
{
    QFETCH(bool, taskDeleted);
    Tasks t;
    Window win(t.me);
    // The second task, without reports yet: its empty list opens the panel for a first report.
    Window::click(win.tasks(), 1);
    QVERIFY(win.panel()->isEnabled());
    win.fill(QStringLiteral("Сделано"), t.ws.writeFile(QStringLiteral("a.pdf"), "a"), t.act);
    // The same window object is hidden and shown again, not built anew. Its typed input and its
    // memory of the current task are what this test is about.
    win.w.hide();
    if (taskDeleted)
        t.ws.db().exec(QStringLiteral("DELETE FROM ispolniteli WHERE id=:t"), {{QStringLiteral("t"), t.reported}});
    win.show();

    MessageLog log;
    if (taskDeleted) {
        // No task is current and what was typed stays: it goes to no other task unseen.
        QCOMPARE(win.dm.myTasks->recordCount(), 1);
        // The position of the deleted task must not simply pass to its neighbour: one task is left
        // in the list, yet the current row is -1.
        QCOMPARE(win.dm.myTasks->currentRow(), -1);
        QCOMPARE(win.get<QLabel>(objectNames::yourTasks::EventTask)->text(), QString());
        QCOMPARE(win.note()->text(), YourTasksWindow::TaskGoneNote);
        QCOMPARE(win.memo()->toPlainText(), QStringLiteral("Сделано"));
        QVERIFY(!win.fileBox()->text().isEmpty());
        // The button still reacts with no task current. It answers with an error saying that the
        // task was deleted, and the report is not written to the task that remains.
        win.attach()->click();
        QCOMPARE(log.texts(Messages::Kind::Error), QStringList{reports::TaskDeleted});
        QCOMPARE(t.reportCount(), 0);
        // The person picks the remaining task: the report goes there, as typed.
        Window::click(win.tasks(), 0);
        QCOMPARE(win.w.reports()->task().toLongLong(), t.bare);
        QCOMPARE(win.note()->text(), QString());
        log.shown.clear();
        win.attach()->click();
        QCOMPARE(log.shown.size(), 0);
        QCOMPARE(t.newest().value(QStringLiteral("id_ispoln")).toLongLong(), t.bare);
        QCOMPARE(t.newest().value(QStringLiteral("opis")).toString(), QStringLiteral("Сделано"));
        return;
    }
    // The highlighted task, the event box and the listed reports all name the clicked task.
    QCOMPARE(win.dm.myTasks->key().toLongLong(), t.reported);
    QCOMPARE(win.tasks()->currentIndex().row(), 1);
    QCOMPARE(win.get<QLabel>(objectNames::yourTasks::EventTask)->text(), QStringLiteral("С отчетами"));
    QVERIFY(win.panel()->isEnabled());
    // Nothing has been entered since the window was hidden, so a silent success here also shows
    // that description, file and type outlived the second showing.
    win.attach()->click();
    QCOMPARE(log.shown.size(), 0);
    QCOMPARE(t.newest().value(QStringLiteral("id_ispoln")).toLongLong(), t.reported);
}

void YourTasksTest::reportWithoutVersionCountsAsTheFirst()
{
    Tasks t;
    // The version is stored as NULL. It counts as version 1, so the next report becomes 2; taking
    // it for 0 would number the new one 1.
    t.report(int(ReportStatus::Rejected), QVariant());
    Window win(t.me);
    MessageLog log;
    Window::click(win.tasks(), 1);
    Window::click(win.reports(), 0);
    win.fill(QStringLiteral("Исправлено"), t.ws.writeFile(QStringLiteral("v2.pdf"), "v2"), t.act);
    win.attach()->click();
    QCOMPARE(log.texts(Messages::Kind::Error), QStringList());
    QCOMPARE(t.newest().value(QStringLiteral("ver")).toInt(), 2);
}

void YourTasksTest::rejectionReadiesTheFormWithoutAClick_data()
{
    // The task's reports, oldest first, by status; what happens once the task is current.
    QTest::addColumn<QVariantList>("statuses");
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("ready");
    const int newReport = int(ReportStatus::New);
    const int accepted = int(ReportStatus::Accepted);
    const int rejected = int(ReportStatus::Rejected);
    QTest::newRow("latest rejected") << QVariantList{accepted, rejected} << QString() << true;
    QTest::newRow("the only report rejected") << QVariantList{rejected} << QString() << true;
    QTest::newRow("an older one rejected, the latest waits") << QVariantList{rejected, newReport} << QString() << false;
    QTest::newRow("latest accepted") << QVariantList{rejected, accepted} << QString() << false;
    QTest::newRow("rejected by the supervisor while the task is current")
        << QVariantList{newReport} << "rejected elsewhere" << true;
    QTest::newRow("latest rejected, event done") << QVariantList{rejected} << "done" << false;
}

void YourTasksTest::rejectionReadiesTheFormWithoutAClick()
{
    QFETCH(QVariantList, statuses);
    QFETCH(QString, then);
    QFETCH(bool, ready);
    Tasks t;
    // After the loop this holds the highest version of the task, and the check at the end expects
    // one more. Two stored reports, for example, lead to version 3.
    int ver = 0;
    for (const QVariant &good : statuses) {
        ++ver;
        t.report(good, ver, QStringLiteral("Вариант %1").arg(ver));
    }
    if (then == QLatin1String("done"))
        t.ws.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact='01.03.2026'"));
    Window win(t.me);
    // Created before the status is changed from outside, so that check() has that change still to
    // find.
    ChangeWatcher watcher(win.dm.db());
    MessageLog log;
    // The task becomes current by keyboard: no click on it or on a report.
    win.tasks()->setFocus();
    QTest::keyClick(win.tasks(), Qt::Key_Down);
    QCOMPARE(win.dm.myTasks->key().toLongLong(), t.reported);
    if (then == QLatin1String("rejected elsewhere")) {
        // The only report is still waiting to be checked, so the panel is closed. This shows that
        // it is the change below that opens it, and not the move to the task.
        QVERIFY(!win.panel()->isEnabled());
        t.ws.db().exec(QStringLiteral("UPDATE otcet SET good=2"));
        QVERIFY(watcher.check());
    }
    QCOMPARE(win.panel()->isEnabled(), ready);
    QCOMPARE(win.attach()->isEnabled(), ready);
    QCOMPARE(win.note()->text(), ready ? reports::RejectedNotice : QString());
    // The form becomes ready without a message box. The notice that a click would show in a box
    // appears only in the note beside the form.
    QCOMPARE(log.shown.size(), 0);
    if (!ready)
        return;
    win.fill(QStringLiteral("Исправлено"), t.ws.writeFile(QStringLiteral("v.pdf"), "v"), t.act);
    win.attach()->click();
    QCOMPARE(log.shown.size(), 0);
    QCOMPARE(t.newest().value(QStringLiteral("ver")).toInt(), ver + 1);
    QCOMPARE(t.newest().value(QStringLiteral("id_ispoln")).toLongLong(), t.reported);
    QCOMPARE(win.note()->text(), QString());
}

void YourTasksTest::liveRefreshKeepsWhatWasTyped_data()
{
    // Whether a description and a file were entered besides the report type, and what another
    // copy changes meanwhile.
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("change");
    // Two states of the form times three changes make six rows, each named after its combination.
    for (const bool typed : {false, true}) {
        const char *what = typed ? "description, file and type" : "a type chosen";
        for (const char *change : {"type added", "event deleted", "task deleted"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(what), QLatin1String(change))))
                << typed << QString::fromLatin1(change);
    }
}

// A re-reading keeps every input and never moves what was typed to another task by itself; a
// report for a task that is gone is refused as such.
void YourTasksTest::liveRefreshKeepsWhatWasTyped()
{
    QFETCH(bool, typed);
    QFETCH(QString, change);
    Tasks t;
    Window win(t.me);
    ChangeWatcher watcher(win.dm.db());
    // The first task is current and takes its first report.
    QCOMPARE(win.dm.myTasks->key().toLongLong(), t.bare);
    QVERIFY(win.panel()->isEnabled());
    const QString file = t.ws.writeFile(QStringLiteral("a.pdf"), "a");
    // Not the first type: a re-reading must not slip back to it.
    win.fill(typed ? QStringLiteral("Сделано") : QString(), typed ? file : QString(), t.protocol);

    if (change == QLatin1String("type added"))
        t.ws.addDocType(QStringLiteral("Справка"));
    else if (change == QLatin1String("event deleted"))
        events::remove(t.ws.db(), t.event, t.boss);
    else
        t.ws.db().exec(QStringLiteral("DELETE FROM ispolniteli WHERE id=:t"), {{QStringLiteral("t"), t.bare}});
    if (typed) {
        // Unsaved input: nothing is re-read by itself; F5 re-reads at once.
        QVERIFY(!watcher.check());
        ListRefresher::of(&win.w)->refreshNow();
    } else {
        QVERIFY(watcher.check());
    }
    QCOMPARE(win.type()->key().toLongLong(), t.protocol);
    QCOMPARE(win.type()->currentText(), QStringLiteral("Протокол"));
    QCOMPARE(win.memo()->toPlainText(), typed ? QStringLiteral("Сделано") : QString());
    QCOMPARE(win.fileBox()->text(), typed ? QDir::toNativeSeparators(file) : QString());

    MessageLog log;
    if (change == QLatin1String("type added")) {
        QCOMPARE(win.dm.myTasks->key().toLongLong(), t.bare);
        QCOMPARE(win.note()->text(), QString());
        // Entered again in both states, so that the attach has everything it needs. The type is
        // taken from the box itself, which proves that the key kept there is still valid after the
        // re-reading.
        win.fill(QStringLiteral("Сделано"), file, win.type()->key());
        win.attach()->click();
        QCOMPARE(log.shown.size(), 0);
        QCOMPARE(t.newest().value(QStringLiteral("id_ispoln")).toLongLong(), t.bare);
        QCOMPARE(t.newest().value(QStringLiteral("id_file_opis")).toLongLong(), t.protocol);
        return;
    }
    // No other task became current by itself; the window says why.
    QCOMPARE(win.dm.myTasks->currentRow(), -1);
    // The highlight has to disappear together with the current row. A row left selected would
    // suggest that the report goes to that task.
    QCOMPARE(win.tasks()->selectionModel()->selectedRows().size(), 0);
    QCOMPARE(win.note()->text(), YourTasksWindow::TaskGoneNote);
    // The real cause, whatever else is missing.
    win.attach()->click();
    // In the rows without typed input the description and the file are missing as well. The
    // deleted task is still the only thing named, so it has to be checked before the completeness
    // of the form.
    QCOMPARE(log.allTexts(), QStringList{reports::TaskDeleted});
    QCOMPARE(t.reportCount(), 0);
    if (change == QLatin1String("event deleted")) {
        // Removing the event takes both of its tasks with it, so there is no task left to move to.
        QCOMPARE(win.dm.myTasks->recordCount(), 0);
        return;
    }
    // Moving to the remaining task takes the typed report there, as the person sees it.
    win.tasks()->setFocus();
    // With no current row, one key down reaches the first row, which is the only task left.
    QTest::keyClick(win.tasks(), Qt::Key_Down);
    QCOMPARE(win.dm.myTasks->key().toLongLong(), t.reported);
    QCOMPARE(win.w.reports()->task().toLongLong(), t.reported);
    QCOMPARE(win.note()->text(), QString());
    QCOMPARE(win.type()->key().toLongLong(), t.protocol);
}

void YourTasksTest::orderDownloadsIntoTheWorkingFolder_data()
{
    QTest::addColumn<QString>("storedName");
    // A null array means that no file of that name lies in the folder, and only then is no
    // question expected. The text "mine" marks a file that must survive a No.
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("new file") << "приказ.pdf" << QByteArray() << true << "приказ.pdf" << true;
    QTest::newRow("existing file, No") << "приказ.pdf" << QByteArray("mine") << false << "приказ.pdf" << false;
    QTest::newRow("existing file, Yes") << "приказ.pdf" << QByteArray("mine") << true << "приказ.pdf" << true;
    // The name stored with the order may contain folders. Only its last part is used, so the file
    // lands in the working folder and not two levels above it.
    QTest::newRow("folders in the stored name")
        << "../../tmp/приказ.pdf" << QByteArray() << true << "приказ.pdf" << true;
}

void YourTasksTest::orderDownloadsIntoTheWorkingFolder()
{
    QFETCH(QString, storedName);
    QFETCH(QByteArray, existing);
    QFETCH(bool, answer);
    QFETCH(QString, written);
    QFETCH(bool, replaced);
    Tasks t;
    const QByteArray order("%PDF order\0bytes", 16);
    // Changed before the window is built, so the window reads the event with this name from the
    // start.
    t.ws.db().exec(QStringLiteral("UPDATE proekti SET prikaz_file=:n"), {{QStringLiteral("n"), storedName}});
    if (!existing.isNull())
        t.ws.writeFile(written, existing);
    Window win(t.me);
    MessageLog log(answer);
    // No task is clicked first: the first one is current on opening, and that is enough for the
    // download to know its event.
    win.get<QPushButton>(objectNames::parts::OrderDownloadButton)->click();
    QCOMPARE(log.texts(Messages::Kind::Question).size(), existing.isNull() ? 0 : 1);
    QCOMPARE(log.texts(Messages::Kind::Error), QStringList());
    QCOMPARE(test::Workspace::readFile(t.ws.filePath(written)), replaced ? order : existing);
    // Where it went shows in the window's status bar, without a box.
    QCOMPARE(log.texts(Messages::Kind::Information), QStringList());
    // After a No nothing is written, and the status bar stays empty instead of naming a file.
    QCOMPARE(win.w.statusBar()->currentMessage(),
             replaced ? SavedToWorkingFolder.arg(QDir::toNativeSeparators(t.ws.filePath(written))) : QString());
}

void YourTasksTest::enterStartsNoCommand_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("tasks grid") << QString(objectNames::yourTasks::TasksGrid);
    QTest::newRow("reports grid") << QString(objectNames::yourTasks::ReportsGrid);
    QTest::newRow("report type box") << QString(objectNames::yourTasks::TypeBox);
}

void YourTasksTest::enterStartsNoCommand()
{
    QFETCH(QString, focus);
    Tasks t;
    t.report(int(ReportStatus::Rejected), 1);
    Window win(t.me);
    MessageLog log;
    Window::click(win.tasks(), 1);
    // Clicking the rejected report opens the panel and enables the attach button. Without this the
    // Enter key would have no command to start, and the test would pass for nothing.
    Window::click(win.reports(), 0);
    QVERIFY(win.panel()->isEnabled());
    log.shown.clear();
    // The files are listed beforehand because a download started by the key would leave the order
    // in this folder, even if no dialog or message gave it away.
    const QStringList before = QDir(t.ws.path()).entryList(QDir::Files);
    // Any dialog that opens is recorded and closed.
    QStringList dialogs;
    QTimer poll;
    // A modal dialog would hold up the key press until someone closed it. The timer runs inside
    // the dialog's loop, notes its name for the failure text and rejects it, so the test comes to
    // an end.
    QObject::connect(&poll, &QTimer::timeout, &poll, [&dialogs] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            dialogs << dialog->objectName();
            dialog->reject();
        }
    });
    poll.start(0);
    auto *target = win.w.findChild<QWidget *>(focus);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);
    QCoreApplication::processEvents();
    poll.stop();
    QCOMPARE(dialogs, QStringList());
    QCOMPARE(log.shown.size(), 0);
    QCOMPARE(QDir(t.ws.path()).entryList(QDir::Files), before);
    QCOMPARE(t.reportCount(), 1);
}

void YourTasksTest::controlsKeepTheirSizesUnderTheSkin_data()
{
    test::addPaintedFontColumns();
    // The test rows have to supply their values in the order of the columns added by the helper
    // above.
    QTest::newRow("task cells") << QString(objectNames::yourTasks::TasksGrid) << false << 13 << false;
    // The titles share the object name of their grid with the row before. The flag after the name
    // tells the two apart, and it is true only in the rows for titles.
    QTest::newRow("task titles") << QString(objectNames::yourTasks::TasksGrid) << true << 16 << true;
    QTest::newRow("event box") << QString(objectNames::yourTasks::EventBox) << false << 16 << true;
    // This caption is found by its text and not by an object name, so rewording it in the window
    // means changing this row too.
    QTest::newRow("event box caption") << QStringLiteral("Задача по мероприятию") << false << 16 << false;
    QTest::newRow("event name") << QString(objectNames::yourTasks::EventName) << false << 16 << false;
    QTest::newRow("report cells") << QString(objectNames::yourTasks::ReportsGrid) << false << 13 << false;
    QTest::newRow("report titles") << QString(objectNames::yourTasks::ReportsGrid) << true << 13 << true;
    QTest::newRow("panel caption") << QStringLiteral("Описание") << false << 16 << false;
    QTest::newRow("description") << QString(objectNames::yourTasks::DescriptionBox) << false << 11 << false;
    QTest::newRow("file box") << QString(objectNames::yourTasks::FileBox) << false << 13 << false;
    QTest::newRow("report type") << QString(objectNames::yourTasks::TypeBox) << false << 13 << false;
    QTest::newRow("attach") << QString(objectNames::yourTasks::AttachButton) << false << 16 << false;
}

// The program runs under a skin's style sheet, which keeps a window's font from its controls
// unless each control is given its size.
void YourTasksTest::controlsKeepTheirSizesUnderTheSkin()
{
    // Applied before the window is built and held in a variable to the end of the function, so the
    // skin is in force while the controls are created, shown and compared.
    const test::SkinApplied skin;
    Tasks t;
    Window win(t.me);
    test::comparePaintedFont(&win.w);
}

// Supplies main() with a QApplication, which widgets need. The class is declared in this source
// file, so its generated meta-object code has to be included below.
QTEST_MAIN(YourTasksTest)
#include "tst_yourtasks.moc"
