// Telling a person what others did for them: desktop notices while the program runs, the count on
// the "Исполнитель" button, the summary at login, and what a click on a notice opens. Two
// connections on one database act as two copies of the program.
#include "data/assignments.h"
#include "data/datamodule.h"
#include "data/engineface.h"
#include "data/events.h"
#include "data/location.h"
#include "data/notices.h"
#include "data/reports.h"
#include "data/reportstatus.h"
#include "data/session.h"
#include "support/messagelog.h"
#include "support/people.h"
#include "support/recordingnotifier.h"
#include "support/startup.h"
#include "support/workspace.h"
#include "ui/liverefresh.h"
#include "ui/mainwindow.h"
#include "ui/noticecenter.h"
#include "ui/notifier.h"
#include "ui/projectcardwindow.h"
#include "ui/yourtaskswindow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace lantira;
using test::MessageLog;

namespace {

const QString Reason = test::reasonFor(ReportStatus::Rejected);

// Петров supervises "Конференция" and gives Иванов its tasks; Сидоров supervises "Олимпиада".
// Two of Иванов's three tasks have a report waiting for a verdict; Петров has a task of his own.
struct People : test::SupervisorAndExecutor
{
    qint64 other = ws.addUser(QStringLiteral("Сидоров С.С."), 1);
    qint64 type = ws.addDocType(QStringLiteral("Акт"));
    qint64 event = ws.addEvent(section, QStringLiteral("Конференция"), boss);
    qint64 othersEvent = ws.addEvent(section, QStringLiteral("Олимпиада"), other);
    qint64 hall = ws.addTask(event, me, QStringLiteral("Подготовить зал"));
    qint64 guests = ws.addTask(event, me, QStringLiteral("Пригласить гостей"));
    qint64 video = ws.addTask(event, me, QStringLiteral("Снять видео"));
    qint64 opening = ws.addTask(event, boss, QStringLiteral("Открыть конференцию"));
    qint64 hallReport = ws.addReport(hall, me);
    qint64 guestsReport = ws.addReport(guests, me);

    qint64 give(qint64 onEvent, qint64 to, const QString &task, qint64 by)
    {
        return assignments::add(ws.db(), onEvent, {{to, task, QStringLiteral("01.03.2030")}}, by).value(0);
    }
    // What another copy of the program does, by its name in the tables below.
    void act(const QString &action)
    {
        if (action == QLatin1String("task for the executor"))
            give(event, me, QStringLiteral("Напечатать программу"), boss);
        else if (action == QLatin1String("task the supervisor gives himself"))
            give(event, boss, QStringLiteral("Встретить гостей"), boss);
        else if (action == QLatin1String("task on another's event"))
            give(othersEvent, boss, QStringLiteral("Вручить награды"), other);
        else if (action == QLatin1String("rejection"))
            reports::setStatus(ws.db(), hallReport, ReportStatus::Rejected, boss, Reason);
        else if (action == QLatin1String("acceptance"))
            reports::setStatus(ws.db(), guestsReport, ReportStatus::Accepted, boss);
        else if (action == QLatin1String("report arrives"))
            ws.addReport(video, me);
        else if (action == QLatin1String("supervisor judges his own report"))
            reports::setStatus(ws.db(), ws.addReport(opening, boss), ReportStatus::Rejected, boss, Reason);
        else
            QFAIL(qPrintable(action));
    }
};

// One copy of the program after the person's login, its notices recorded.
struct Copy
{
    Copy(qint64 person, bool supervisor)
        : session{person, supervisor}
    {
        windows.yourTasksWindow = new YourTasksWindow(dm, session, &main);
        windows.projectCardWindow = new ProjectCardWindow(dm, session, &main);
        main.setWindows(windows);
        shown = test::showAfterLogin(main, supervisor);
        main.startNotices(watcher, notifier);
    }
    QPushButton *tasksButton() { return main.findChild<QPushButton *>(objectNames::mainWindow::YourTasksButton); }

    DataModule dm{databaseLocation(), nullptr, DataModule::EventsList::OnDemand};
    Session session;
    MainWindow main{dm, session};
    SecondaryWindows windows;
    ChangeWatcher watcher{dm.db()};
    // Owned by the main window once the notices start.
    test::RecordingNotifier *notifier = new test::RecordingNotifier;
    bool shown = false;
};

// The desktop's notification service as far as the program uses it: it keeps what it is asked to
// show and numbers the notices from 41.
class FakeNotifications final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    static inline const QString Path = QStringLiteral("/org/freedesktop/Notifications");
    QStringList shown; // application, summary, body and actions of each, joined by " | "

public slots:
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body-markup")}; }
    uint Notify(const QString &application, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int)
    {
        shown << QStringList{application, summary, body, actions.join(QLatin1Char(','))}.join(QStringLiteral(" | "));
        return uint(40 + shown.size());
    }
};

QString caption(int unseen)
{
    return unseen ? QStringLiteral("%1 (%2)").arg(MainWindow::YourTasksCaption).arg(unseen) : MainWindow::YourTasksCaption;
}

} // namespace

class NoticesTest : public QObject
{
    Q_OBJECT

private slots:
    void toldOnceOfWhatOthersDo_data();
    void toldOnceOfWhatOthersDo();
    void loginSummarisesWhatHappenedMeanwhile();
    void clickOpensWhatTheNoticeIsAbout_data();
    void clickOpensWhatTheNoticeIsAbout();
    void markThatCannotBeStoredBreaksNothing();
    void desktopNoticesGoThroughTheSessionBus();
    void remindersGivenOncePerTaskAndKind();
    void remindersComeAtLoginAndWhileRunning();
};

void NoticesTest::toldOnceOfWhatOthersDo_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("supervisor"); // whose copy listens: Петров's, or else Иванов's
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("unseen");
    const QStringList none;
    QTest::newRow("a task reaches its executor")
        << "task for the executor" << false << QStringList{QStringLiteral("Новая задача")}
        << QStringLiteral("«Конференция»: Напечатать программу. Поручил(а): Петров П.П.") << 1;
    QTest::newRow("the supervisor is not told of the task he gave") << "task for the executor" << true << none << QString() << 0;
    QTest::newRow("a rejection reaches the author, with its reason")
        << "rejection" << false << QStringList{QStringLiteral("Отчет отклонен")}
        << QStringLiteral("«Конференция»: Подготовить зал, версия 1. Отклонил(а): Петров П.П.\nПричина: %1").arg(Reason) << 1;
    QTest::newRow("the supervisor is not told of his own verdict") << "rejection" << true << none << QString() << 0;
    QTest::newRow("an acceptance reaches the author")
        << "acceptance" << false << QStringList{QStringLiteral("Отчет принят")}
        << QStringLiteral("«Конференция»: Пригласить гостей, версия 1. Принял(а): Петров П.П.") << 1;
    QTest::newRow("a report reaches the event's supervisor, not the button")
        << "report arrives" << true << QStringList{QStringLiteral("Новый отчет")}
        << QStringLiteral("«Конференция»: Снять видео, версия 1. Прислал(а): Иванов И.И.") << 0;
    QTest::newRow("the author is not told of his own report") << "report arrives" << false << none << QString() << 0;
    QTest::newRow("a supervisor's task to himself is not news") << "task the supervisor gives himself" << true << none << QString() << 0;
    QTest::newRow("nor his own report on it and his verdict") << "supervisor judges his own report" << true << none << QString() << 0;
    QTest::newRow("a supervisor is an executor on another's event")
        << "task on another's event" << true << QStringList{QStringLiteral("Новая задача")}
        << QStringLiteral("«Олимпиада»: Вручить награды. Поручил(а): Сидоров С.С.") << 1;
}

// Each thing another copy does for the person is one desktop notice in their running copy, never
// repeated: not by a later check, nor by a restart, nor by a second copy of theirs.
void NoticesTest::toldOnceOfWhatOthersDo()
{
    QFETCH(QString, action);
    QFETCH(bool, supervisor);
    QFETCH(QStringList, titles);
    QFETCH(QString, text);
    QFETCH(int, unseen);
    People p;
    MessageLog log;
    const qint64 person = supervisor ? p.boss : p.me;
    Copy b(person, supervisor);
    QVERIFY(b.shown);
    // The first login: what was there before is not news.
    QVERIFY(b.notifier->shown.isEmpty());

    p.act(action);
    b.watcher.check();
    QCOMPARE(b.notifier->titles(), titles);
    if (!titles.isEmpty())
        QCOMPARE(b.notifier->shown.last().text, text);
    QCOMPARE(b.tasksButton()->text(), caption(unseen));
    QCOMPARE(b.tasksButton()->accessibleDescription(),
             unseen ? MainWindow::UnseenNoticesDescription.arg(unseen) : QString());

    // A second check, a change of no concern to the person, and a restart tell nothing more.
    b.main.noticeCenter()->check();
    p.ws.addSection(QStringLiteral("Спорт"));
    b.watcher.check();
    QCOMPARE(b.notifier->titles(), titles);
    Copy again(person, supervisor);
    QVERIFY(again.notifier->shown.isEmpty());
    again.main.noticeCenter()->check();
    QVERIFY(again.notifier->shown.isEmpty());
    QCOMPARE(log.allTexts(), QStringList());
}

// Whoever was away is told at the next login, in one box, what happened meanwhile; nothing of
// it again as a desktop notice, nor at the login after.
void NoticesTest::loginSummarisesWhatHappenedMeanwhile()
{
    People p;
    MessageLog log;
    {
        Copy first(p.me, false);
        QCOMPARE(log.allTexts(), QStringList());
        QCOMPARE(notices::storedMark(p.ws.db(), p.me), notices::currentMark(p.ws.db()));
    }
    for (const char *action : {"rejection", "acceptance", "task for the executor", "task on another's event"})
        p.act(QString::fromLatin1(action));
    QStringList told;
    {
        Copy second(p.me, false);
        told = log.allTexts();
        QCOMPARE(log.texts(Messages::Kind::Information),
                 QStringList{QStringLiteral(
                     "Пока вас не было:\n"
                     "• Новая задача. «Конференция»: Напечатать программу. Поручил(а): Петров П.П.\n"
                     "• Отчет отклонен. «Конференция»: Подготовить зал, версия 1. Отклонил(а): Петров П.П.\n"
                     "• Отчет принят. «Конференция»: Пригласить гостей, версия 1. Принял(а): Петров П.П.")});
        second.main.noticeCenter()->check();
        QVERIFY(second.notifier->shown.isEmpty());
        QCOMPARE(second.tasksButton()->text(), caption(0));
    }
    Copy third(p.me, false);
    QCOMPARE(log.allTexts(), told);
}

void NoticesTest::clickOpensWhatTheNoticeIsAbout_data()
{
    QTest::addColumn<bool>("supervisor");
    QTest::newRow("a new task opens the tasks window on it") << false;
    QTest::newRow("an arrived report opens the event's card") << true;
}

void NoticesTest::clickOpensWhatTheNoticeIsAbout()
{
    QFETCH(bool, supervisor);
    People p;
    MessageLog log;
    Copy b(supervisor ? p.boss : p.me, supervisor);
    QVERIFY(b.shown);
    qint64 expected = 0;
    if (supervisor) {
        // Another event is current, and the list shows only its section.
        const qint64 sport = p.ws.addSection(QStringLiteral("Спорт"));
        const qint64 race = p.ws.addEvent(sport, QStringLiteral("Забег"), p.boss);
        b.dm.events->refresh();
        b.main.filterBySection(sport);
        QVERIFY(b.dm.events->locateEvent(race));
        p.act(QStringLiteral("report arrives"));
        expected = p.event;
    } else {
        expected = p.give(p.event, p.me, QStringLiteral("Напечатать программу"), p.boss);
    }
    b.watcher.check();
    QCOMPARE(b.notifier->titles(), QStringList{supervisor ? QStringLiteral("Новый отчет") : QStringLiteral("Новая задача")});
    QCOMPARE(b.tasksButton()->text(), caption(supervisor ? 0 : 1));

    QString opened;
    qint64 current = 0;
    QTimer::singleShot(0, &b.main, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        opened = modal ? modal->objectName() : QString();
        current = (supervisor ? b.dm.events->key() : b.dm.myTasks->key()).toLongLong();
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });
    b.notifier->click(b.notifier->shown.first().id);
    QCOMPARE(opened, supervisor ? b.windows.projectCardWindow->objectName() : objectNames::yourTasks::Window);
    QCOMPARE(current, expected);
    QCOMPARE(b.tasksButton()->text(), caption(0));
    QCOMPARE(log.allTexts(), QStringList());
}

// A database that does not take the person's mark (here it refuses the row) still tells each
// thing once while the program runs, and keeps working.
void NoticesTest::markThatCannotBeStoredBreaksNothing()
{
    People p;
    MessageLog log;
    // The person's key is compared as text, as the trigger takes its value.
    for (const QString &statement : p.ws.db().engine().refusingTrigger(
             QStringLiteral("refuse_seen"), QStringLiteral("lantira_seen"), QStringLiteral("person || ''"),
             QString::number(p.me), QStringLiteral("только чтение")))
        p.ws.db().exec(statement);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("только чтение")));
    Copy b(p.me, false);
    QVERIFY(b.notifier->shown.isEmpty());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("только чтение")));
    p.act(QStringLiteral("rejection"));
    b.watcher.check();
    b.main.noticeCenter()->check();
    QCOMPARE(b.notifier->titles(), QStringList{QStringLiteral("Отчет отклонен")});
    QCOMPARE(b.tasksButton()->text(), caption(1));
    QCOMPARE(log.allTexts(), QStringList());
}

// The notices reach the desktop's service on a session bus of the test's own, their text escaped
// for its markup; a click comes back only for a notice of ours that is still shown.
void NoticesTest::desktopNoticesGoThroughTheSessionBus()
{
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted())
        QSKIP("dbus-daemon is not installed");
    QVERIFY(daemon.waitForReadyRead(5000));
    const QByteArray address = daemon.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("notifications"));
    FakeNotifications fake;
    QVERIFY(service.registerObject(FakeNotifications::Path, &fake, QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    DesktopNotifier notifier;
    QSignalSpy clicks(&notifier, &Notifier::clicked);
    notifier.show(QStringLiteral("Отчет отклонен"), QStringLiteral("«Сцена & зал»: <свет>"), 7);
    notifier.show(QStringLiteral("Новая задача"), QStringLiteral("«Конференция»: Зал"), 8);
    QTRY_COMPARE(fake.shown, (QStringList{QStringLiteral("Лантира | Отчет отклонен | «Сцена &amp; зал»: &lt;свет&gt; | default,Открыть"),
                                          QStringLiteral("Лантира | Новая задача | «Конференция»: Зал | default,Открыть")}));

    const auto signal = [&](const char *name, uint notification, const QVariant &argument) {
        QDBusMessage message = QDBusMessage::createSignal(FakeNotifications::Path, QStringLiteral("org.freedesktop.Notifications"),
                                                          QString::fromLatin1(name));
        message << notification << argument;
        QVERIFY(service.send(message));
    };
    signal("ActionInvoked", 99, QStringLiteral("default")); // another program's
    signal("ActionInvoked", 41, QStringLiteral("default"));
    signal("NotificationClosed", 42, 2u);
    signal("ActionInvoked", 42, QStringLiteral("default")); // closed already
    signal("ActionInvoked", 41, QStringLiteral("default"));
    QTRY_COMPARE(clicks, (QList<QVariantList>{{7}, {7}}));

    QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
    daemon.terminate();
    daemon.waitForFinished();
}

// Deadlines as of a fixed day: the executor's own tasks within the days or past them, the
// supervisor's view of others' tasks past them; nothing for accepted tasks, done events, the bin.
void NoticesTest::remindersGivenOncePerTaskAndKind()
{
    test::SupervisorAndExecutor p;
    Database &db = p.ws.db();
    const QDate today(2027, 3, 10);
    const auto on = [&](int days) { return today.addDays(days).toString(QStringLiteral("dd.MM.yyyy")); };
    const qint64 open = p.ws.addEvent(p.section, QStringLiteral("Форум"), p.boss);
    const qint64 done = p.ws.addEvent(p.section, QStringLiteral("Прошедшее"), p.boss, QStringLiteral("2027-01-01 00:00:00"),
                                      QStringLiteral("01.02.2027"));
    const qint64 binned = p.ws.addEvent(p.section, QStringLiteral("В корзине"), p.boss);
    struct
    {
        const char *text;
        qint64 event;
        int dueIn;
        bool accepted;
    } tasks[] = {
        {"Вчерашняя", open, -1, false}, {"Сегодняшняя", open, 0, false}, {"Через три дня", open, 3, false},
        {"Через четыре дня", open, 4, false}, {"Принятая до срока", open, 1, true}, {"Просроченная принятая", open, -5, true},
        {"На выполненном", done, -2, false}, {"В корзине", binned, -2, false},
    };
    QMap<QString, qint64> key;
    for (const auto &t : tasks) {
        key[QString::fromUtf8(t.text)] = p.ws.addTask(t.event, p.me, QString::fromUtf8(t.text), on(t.dueIn));
        if (t.accepted)
            p.ws.addReport(key[QString::fromUtf8(t.text)], p.me, int(ReportStatus::Accepted));
    }
    p.ws.addTask(open, p.me, QStringLiteral("Без срока"), QStringLiteral("скоро"));
    events::remove(db, binned, p.boss);
    // The supervisor's own task is his own reminder, not a supervised one.
    const qint64 own = p.ws.addTask(open, p.boss, QStringLiteral("Своя просроченная"), on(-1));

    const auto listed = [](const QVector<notices::Notice> &list) {
        QStringList lines;
        for (const notices::Notice &n : list)
            lines << notices::title(n) + QStringLiteral(": ") + n.taskText;
        return lines;
    };
    const QVector<notices::Notice> executor = notices::remindersFor(db, p.me, 3, today);
    QCOMPARE(listed(executor), (QStringList{QStringLiteral("Срок истёк: Вчерашняя"), QStringLiteral("Скоро срок: Сегодняшняя"),
                                            QStringLiteral("Скоро срок: Через три дня")}));
    QCOMPARE(notices::text(executor.at(2)), QStringLiteral("«Форум»: Через три дня. Срок исполнения: %1.").arg(on(3)));
    const QVector<notices::Notice> supervisor = notices::remindersFor(db, p.boss, 3, today);
    QCOMPARE(listed(supervisor), (QStringList{QStringLiteral("Срок истёк: Своя просроченная"),
                                              QStringLiteral("Задача просрочена: Вчерашняя")}));
    QCOMPARE(notices::text(supervisor.at(1)),
             QStringLiteral("«Форум»: Вчерашняя. Исполнитель: Иванов И.И.. Срок исполнения был %1, отчёт не принят.").arg(on(-1)));
    QVERIFY(own > 0);
    // A name on two lines stays on one in the notice, so the summary's line holds all of it.
    notices::Notice twoLines = executor.at(0);
    twoLines.eventName = QStringLiteral("Конференция\n«Наука»");
    QCOMPARE(notices::summary({}, {twoLines}),
             QStringLiteral("Сроки:\n• Срок истёк. «Конференция «Наука»»: Вчерашняя. Срок исполнения был %1, отчёт не принят.").arg(on(-1)));

    // Once given, never again; the next kind of the same task comes when its day passes.
    notices::storeReminded(db, p.me, executor);
    notices::storeReminded(db, p.me, executor);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM lantira_reminded")).toInt(), 3);
    QCOMPARE(listed(notices::remindersFor(db, p.me, 3, today)), QStringList());
    QCOMPARE(listed(notices::remindersFor(db, p.me, 3, today.addDays(1))),
             (QStringList{QStringLiteral("Срок истёк: Сегодняшняя"), QStringLiteral("Скоро срок: Через четыре дня")}));
    QCOMPARE(listed(notices::remindersFor(db, p.me, 4, today)), QStringList{QStringLiteral("Скоро срок: Через четыре дня")});
    // Another person's reminders are theirs.
    QCOMPARE(listed(notices::remindersFor(db, p.boss, 3, today)).size(), 2);
}

// At login the summary names the deadlines; while running, a check tells each once on the desktop.
void NoticesTest::remindersComeAtLoginAndWhileRunning()
{
    People p;
    const QString soon = test::daysFromToday(2);
    MessageLog log;
    {
        Copy first(p.me, false);
        // The very first login tells nothing, deadlines as they stand included.
        QCOMPARE(log.allTexts(), QStringList());
    }
    p.ws.addTask(p.event, p.me, QStringLiteral("Сдать программу"), soon);
    {
        Copy second(p.me, false);
        QCOMPARE(log.texts(Messages::Kind::Information),
                 QStringList{QStringLiteral("Пока вас не было:\n• Новая задача. «Конференция»: Сдать программу. Поручил(а): Петров П.П.\n"
                                            "Сроки:\n• Скоро срок. «Конференция»: Сдать программу. Срок исполнения: %1.")
                                 .arg(soon)});
        second.main.noticeCenter()->checkReminders();
        QVERIFY(second.notifier->shown.isEmpty());
        const qint64 later = p.ws.addTask(p.event, p.me, QStringLiteral("Снять фильм"), soon);
        second.main.noticeCenter()->checkReminders();
        QCOMPARE(second.notifier->shown.size(), 1);
        QVERIFY(second.notifier->shown.at(0).text.contains(QStringLiteral("Снять фильм")));
        // A day later the same tasks are past their deadline: told once more, as overdue.
        second.main.noticeCenter()->checkReminders(QDate::currentDate().addDays(3));
        QCOMPARE(second.notifier->shown.size(), 3);
        QVERIFY(later > 0);
    }
}

QTEST_MAIN(NoticesTest)
#include "tst_notices.moc"
