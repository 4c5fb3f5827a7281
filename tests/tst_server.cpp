// The connection to the database as the engines differ in it: other copies' commits noticed,
// a server that fails at start-up, a connection lost during the run, a server that stops
// answering (its processes stopped with SIGSTOP).
#include "app/program.h"
#include "data/datamodule.h"
#include "data/engineface.h"
#include "data/events.h"
#include "support/environment.h"
#include "support/messagelog.h"
#include "support/workspace.h"
#include "ui/guard.h"
#include "ui/loginwindow.h"
#include "ui/lookupcombobox.h"
#include "ui/mainwindow.h"
#include "ui/messages.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <signal.h>

using namespace lantira;

namespace {

void addSection(Database &db, const QString &name)
{
    Transaction tx(db);
    db.exec(QStringLiteral("INSERT INTO S_razdel (tip_name) VALUES (:n)"), {{QStringLiteral("n"), name}});
    tx.commit();
}

// The backend process behind one of the program's connections, and the server's own (the
// postmaster, its parent).
qint64 backendOf(Database &db)
{
    return db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
}

qint64 parentOf(qint64 pid)
{
    // /proc/PID/stat: "PID (name) STATE PPID …"; the name may hold blanks and parentheses.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
}

// A server process stopped (SIGSTOP) while this lives, as a machine that hangs or a network
// that drops every packet; it goes on when this goes.
class Paused final
{
public:
    explicit Paused(qint64 pid) : m_pid(pid), m_stopped(pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0) {}
    ~Paused() { resume(); }
    Q_DISABLE_COPY_MOVE(Paused)
    bool stopped() const { return m_stopped; }
    void resume()
    {
        if (m_stopped)
            ::kill(pid_t(m_pid), SIGCONT);
        m_stopped = false;
    }

private:
    qint64 m_pid;
    bool m_stopped;
};

// Watches, from the event loop the program keeps running while it waits, for the window that
// tells of the wait; presses its button when asked to.
class WaitWindowWatcher final
{
public:
    explicit WaitWindowWatcher(bool press) : m_state(std::make_shared<State>())
    {
        m_state->press = press;
        m_thread = std::thread([state = m_state] {
            while (!state->done) {
                QMetaObject::invokeMethod(qApp, [state] {
                    for (QWidget *w : QApplication::topLevelWidgets()) {
                        if (w->objectName() != QLatin1String(ServerWaitWindowName) || !w->isVisible())
                            continue;
                        state->shown = true;
                        state->texts << w->findChildren<QLabel *>().value(0)->text();
                        auto *button = w->findChild<QPushButton *>(QLatin1String(StopWaitingButtonName));
                        state->buttons << button->text();
                        if (state->press && button->isEnabled())
                            button->click();
                    }
                }, Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~WaitWindowWatcher()
    {
        m_state->done = true;
        m_thread.join();
    }
    Q_DISABLE_COPY_MOVE(WaitWindowWatcher)
    bool shown() const { return m_state->shown; }
    QStringList headlines() const { return m_state->texts; }
    QStringList buttons() const { return m_state->buttons; }

private:
    struct State
    {
        std::atomic<bool> done = false;
        bool press = false;
        bool shown = false;
        QStringList texts;
        QStringList buttons;
    };
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// Waits in the tests: a second to tell, four before giving up on a statement the server seems
// to work on, three to connect.
const QByteArray ShortWaits = "1,4,3";

} // namespace

class ServerTest : public QObject
{
    Q_OBJECT

private slots:
    void changesByOthersCountOnlyOtherConnectionsCommits();
    void serverFailuresAtStartEndWithCodeOne_data();
    void serverFailuresAtStartEndWithCodeOne();
    void lostConnectionFailsOneCommandAndTheNextReconnects();
    void unansweredStatementFailsInBoundedTime_data();
    void unansweredStatementFailsInBoundedTime();
    void waitWindowStopsAnUnansweredCommand();
    void startOnAServerThatDoesNotAnswer_data();
    void startOnAServerThatDoesNotAnswer();
};

void ServerTest::changesByOthersCountOnlyOtherConnectionsCommits()
{
    test::Workspace ws;
    Database watcher(ws.databasePath());
    Database other(ws.databasePath());
    const qint64 start = watcher.changesByOthers();

    // The watcher's own commit and another's rolled-back write are not news.
    addSection(watcher, QStringLiteral("Свой раздел"));
    {
        Transaction tx(other);
        other.exec(QStringLiteral("INSERT INTO S_razdel (tip_name) VALUES ('Отменённый')"));
    }
    // The server delivers notices on its own time: give a wrong one the chance to arrive.
    QTest::qWait(500);
    QCOMPARE(watcher.changesByOthers(), start);

    addSection(other, QStringLiteral("Чужой раздел"));
    QTRY_VERIFY_WITH_TIMEOUT(watcher.changesByOthers() != start, 5000);
    const qint64 seen = watcher.changesByOthers();
    QTest::qWait(300);
    QCOMPARE(watcher.changesByOthers(), seen);

    if (!ws.onServer())
        return;
    // Commits made while the connection was gone cannot be heard: a new connection counts as news.
    const QVariant pid = watcher.scalar(QStringLiteral("SELECT pg_backend_pid()"));
    ws.db().exec(QStringLiteral("SELECT pg_terminate_backend(:p)"), {{QStringLiteral("p"), pid}});
    // The question that finds the connection gone fails as any command would; the next one connects again.
    const auto changesNow = [&] {
        try {
            return watcher.changesByOthers();
        } catch (const Error &) {
            return seen;
        }
    };
    QTRY_VERIFY_WITH_TIMEOUT(changesNow() != seen, 5000);
    const qint64 afterReconnect = watcher.changesByOthers();
    addSection(other, QStringLiteral("После переподключения"));
    QTRY_VERIFY_WITH_TIMEOUT(watcher.changesByOthers() != afterReconnect, 5000);
}

void ServerTest::serverFailuresAtStartEndWithCodeOne_data()
{
    QTest::addColumn<QString>("arrange");
    QTest::addColumn<QStringList>("says"); // "%f" stands for the password file's path
    QTest::newRow("nothing listens") << "port" << QStringList{QStringLiteral("Нет связи с сервером")};
    QTest::newRow("no such database") << "database" << QStringList{QStringLiteral("нет базы данных")};
    QTest::newRow("wrong password") << "password" << QStringList{serverTexts::WrongPassword};
    QTest::newRow("no password file") << "no password file"
                                      << QStringList{serverTexts::NoPasswordFile, QStringLiteral("«%f»"),
                                                     QStringLiteral("PGPASSFILE"), serverTexts::ChmodCommand};
    QTest::newRow("password file others may read")
        << "open password file"
        << QStringList{serverTexts::PasswordFileOpen, QStringLiteral("0644"), QStringLiteral("chmod 600 %f")};
    QTest::newRow("no line for this server") << "other server's password"
                                             << QStringList{serverTexts::NoPasswordLine, QStringLiteral("«%f»")};
    QTest::newRow("empty database") << "empty" << QStringList{QStringLiteral("пуста")};
    QTest::newRow("another program's database") << "foreign" << QStringList{QStringLiteral("не является базой данных программы")};
}

void ServerTest::serverFailuresAtStartEndWithCodeOne()
{
    if (!test::Workspace::onServer())
        QSKIP("runs against the test server (LANTIRA_TEST_DATABASE)");
    QFETCH(QString, arrange);
    QFETCH(QStringList, says);
    test::Workspace ws;
    QUrl url(ws.databasePath());
    std::optional<test::EnvironmentValue> passwordFile;
    std::optional<test::EnvironmentValue> password;
    const QByteArray secret = "Секретный-пароль-7431";
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("pgpass"));
    const QString testPasswords = qEnvironmentVariable("PGPASSFILE");
    if (arrange.contains(QLatin1String("password"))) {
        // Only the password this test means: from the variable, or from a file that is not there yet.
        password.emplace("PGPASSWORD", arrange == QLatin1String("password") ? secret : QByteArray());
        passwordFile.emplace("PGPASSFILE", QFile::encodeName(file));
    }
    if (arrange == QLatin1String("open password file") || arrange == QLatin1String("other server's password")) {
        // The right password, in a file libpq ignores; or the file holds a line for another server only.
        QByteArray line = test::Workspace::readFile(testPasswords);
        if (arrange == QLatin1String("other server's password"))
            line = QByteArray("elsewhere:5432:*:lantira:") + secret + '\n';
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(line) == line.size());
        f.close();
        QVERIFY(QFile::setPermissions(file, arrange == QLatin1String("open password file")
                                                ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther
                                                : QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    if (arrange == QLatin1String("port")) {
        // Nothing listens on the port reserved for a service long gone.
        url.setPort(1);
    } else if (arrange == QLatin1String("database")) {
        url.setPath(QStringLiteral("/lantira_nowhere"));
    } else if (arrange.contains(QLatin1String("password"))) {
    } else {
        const QString name = QStringLiteral("lantira_other_%1").arg(QCoreApplication::applicationPid());
        EngineFace::forLocation(ws.databasePath())->createDatabase(name);
        url.setPath(QLatin1Char('/') + name);
        if (arrange == QLatin1String("foreign")) {
            Database other(url.toString(), Database::OpenMode::CreateNew);
            other.exec(QStringLiteral("CREATE TABLE invoices (id INTEGER)"));
        }
    }
    const QString location = url.toString();
    const auto dropOther = qScopeGuard([&] {
        if (arrange == QLatin1String("empty") || arrange == QLatin1String("foreign"))
            EngineFace::forLocation(ws.databasePath())->dropDatabase(url.path().mid(1));
    });
    const test::EnvironmentValue database("LANTIRA_DATABASE", location.toUtf8());
    test::MessageLog log;
    bool loginShown = false;
    Program program;
    program.setOnLoginShown([&](LoginWindow &w) {
        loginShown = true;
        w.reject();
    });
    QCOMPARE(program.run(), 1);
    QVERIFY(!loginShown);
    QCOMPARE(log.shown.size(), 1);
    const Messages::Shown &shown = log.shown.first();
    QCOMPARE(shown.kind, Messages::Kind::StartupError);
    QCOMPARE(shown.caption, QStringLiteral("Application Error"));
    for (QString phrase : says)
        QVERIFY2(shown.text.contains(phrase.replace(QLatin1String("%f"), file)), qPrintable(shown.text));
    // The server and the database are named, so that the user knows where to look.
    const QString label = EngineFace::forLocation(location)->label();
    QVERIFY2(shown.text.contains(label), qPrintable(shown.text));
    for (const QString &text : {shown.text, shown.detail})
        QVERIFY2(!text.contains(QString::fromUtf8(secret)), qPrintable(text));
}

void ServerTest::lostConnectionFailsOneCommandAndTheNextReconnects()
{
    if (!test::Workspace::onServer())
        QSKIP("a file has no connection to lose");
    test::Workspace ws;
    const test::SectionPeople people = ws.addSectionPeople(QStringLiteral("Петров П.П."), {QStringLiteral("Иванов И.И.")}, QStringLiteral("Учёба"));
    Database copy(ws.databasePath());
    const QString order = ws.writeFile(QStringLiteral("order.pdf"), QByteArray(300000, 'x'));
    events::NewEvent event{people.section, QStringLiteral("Семинар"), QStringLiteral("01.03.2099"), QStringLiteral("https://example.org/"), people.boss, order};
    const QVector<assignments::NewAssignment> tasks{{people.executors.first(), QStringLiteral("Доклад"), QStringLiteral("20.02.2099")}};

    // The server ends the copy's connection in the middle of its write: the write fails with the
    // usual message and leaves nothing.
    const QVariant pid = copy.scalar(QStringLiteral("SELECT pg_backend_pid()"));
    bool cut = false;
    const auto progress = [&](qint64, qint64) {
        if (!cut) {
            cut = true;
            ws.db().exec(QStringLiteral("SELECT pg_terminate_backend(:p)"), {{QStringLiteral("p"), pid}});
        }
        return true;
    };
    try {
        events::add(copy, event, tasks, progress);
        QFAIL("the write went through a connection that was ended");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(QStringLiteral("Нет связи с сервером")), qPrintable(e.message()));
    }
    QVERIFY(cut);
    QCOMPARE(ws.joined(QStringLiteral("SELECT count(*) FROM proekti")), QStringLiteral("0"));
    QCOMPARE(ws.joined(QStringLiteral("SELECT count(*) FROM ispolniteli")), QStringLiteral("0"));
    QCOMPARE(ws.joined(QStringLiteral("SELECT count(*) FROM proekti_prikaz")), QStringLiteral("0"));

    // The next command connects again and works.
    const qint64 id = events::add(copy, event, tasks);
    QCOMPARE(ws.joined(QStringLiteral("SELECT name FROM proekti WHERE id = :i"), {{QStringLiteral("i"), id}}), QStringLiteral("Семинар"));
    QCOMPARE(ws.joined(QStringLiteral("SELECT count(*) FROM ispolniteli WHERE id_proekti = :i"), {{QStringLiteral("i"), id}}), QStringLiteral("1"));
    QVERIFY(copy.scalar(QStringLiteral("SELECT pg_backend_pid()")) != pid);
}

void ServerTest::unansweredStatementFailsInBoundedTime_data()
{
    QTest::addColumn<QString>("pause");     // which server process stops answering
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("told");         // with a notice, as the program has
    QTest::addColumn<int>("earliestMs");    // the failure comes no sooner
    QTest::addColumn<int>("latestMs");      // and no later; 0: the statement is answered
    // Bounds: a second to tell, up to two for the probe, a second of grace after the cancel
    // request, four at most while the server seems at work.
    QTest::newRow("backend stopped while idle") << "backend" << "SELECT count(*) FROM S_razdel" << false << 1000 << 3500;
    QTest::newRow("the same, waited on with a notice") << "backend" << "SELECT count(*) FROM S_razdel" << true << 1000 << 3500;
    // At work as far as the server can tell: only the limit ends the wait.
    QTest::newRow("backend stopped inside a statement") << "busy backend" << "SELECT pg_sleep(30)" << false << 4000 << 7000;
    QTest::newRow("whole server stopped") << "server" << "SELECT count(*) FROM S_razdel" << false << 1000 << 6500;
    // A statement slower than the notice, on a server that answers, is never cut.
    QTest::newRow("slow statement") << "" << "SELECT pg_sleep(2.5)" << true << 0 << 0;
}

void ServerTest::unansweredStatementFailsInBoundedTime()
{
    if (!test::Workspace::onServer())
        QSKIP("a file has no server to stop answering");
    QFETCH(QString, pause);
    QFETCH(QString, statement);
    QFETCH(bool, told);
    QFETCH(int, earliestMs);
    QFETCH(int, latestMs);
    const test::EnvironmentValue waits("LANTIRA_SERVER_WAITS", ShortWaits);
    QList<ServerWait> notices;
    Database::setServerWaitNotice(told ? ServerWaitNotice([&](const ServerWait &w) {
        if (w.tell || w.finished)
            notices << w;
        return true;
    })
                                       : ServerWaitNotice());
    const auto noNotice = qScopeGuard([] { Database::setServerWaitNotice({}); });
    test::Workspace ws;
    ws.addSection(QStringLiteral("Учёба"));
    Database copy(ws.databasePath());
    const qint64 backend = backendOf(copy);
    std::optional<Paused> server;
    std::optional<Paused> paused;
    std::thread later;
    if (pause == QLatin1String("server"))
        server.emplace(parentOf(backend));
    if (pause == QLatin1String("backend") || pause == QLatin1String("server"))
        paused.emplace(backend);
    if (pause == QLatin1String("busy backend"))
        later = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            paused.emplace(backend);
        });
    const auto resume = qScopeGuard([&] {
        if (later.joinable())
            later.join();
        paused.reset();
        server.reset();
    });
    if (server && !server->stopped())
        QSKIP("the test server's processes cannot be signalled from here");

    QElapsedTimer timer;
    timer.start();
    QString failure;
    try {
        copy.exec(statement);
    } catch (const Error &e) {
        failure = e.message();
    }
    const qint64 took = timer.elapsed();
    if (later.joinable())
        later.join();
    if (pause == QLatin1String("busy backend") && !(paused && paused->stopped()))
        QSKIP("the test server's processes cannot be signalled from here");
    if (latestMs == 0) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    } else {
        QVERIFY2(failure.startsWith(databaseTexts::ServerNotAnswering), qPrintable(failure));
        QVERIFY2(failure.contains(QStringLiteral("Следующая команда подключится к серверу заново")), qPrintable(failure));
        QVERIFY2(took >= earliestMs && took <= latestMs, qPrintable(QString::number(took)));
    }
    if (told) {
        // The notice tells once the wait passes a second, and hears the end of it.
        QVERIFY(!notices.isEmpty());
        QVERIFY(notices.first().waitedMs >= 1000 && notices.first().kind == ServerWait::Kind::Answer);
        QVERIFY(notices.first().server.contains(QUrl(ws.databasePath()).path().mid(1)));
        QVERIFY(notices.last().finished);
    }

    // The server goes on; the next command connects again and works.
    paused.reset();
    server.reset();
    QCOMPARE(copy.scalar(QStringLiteral("SELECT count(*) FROM S_razdel")).toInt(), 1);
    if (latestMs != 0)
        QVERIFY(backendOf(copy) != backend);
}

void ServerTest::waitWindowStopsAnUnansweredCommand()
{
    if (!test::Workspace::onServer())
        QSKIP("a file has no server to stop answering");
    // Two seconds before the window shows; the probe's own wait takes two more.
    const test::EnvironmentValue waits("LANTIRA_SERVER_WAITS", "2,30,3");
    test::Workspace ws;
    const test::SectionPeople people = ws.addSectionPeople(QStringLiteral("Петров П.П."), {QStringLiteral("Иванов И.И.")}, QStringLiteral("Учёба"));
    ws.addEvent(people.section, QStringLiteral("Семинар"), people.boss);
    test::MessageLog log;
    Program program;
    program.setOnLoginShown([&](LoginWindow &w) {
        w.nameList()->setKey(people.boss);
        QTest::mouseClick(w.loginButton(), Qt::LeftButton);
    });
    bool checked = false;
    program.setOnMainWindowShown([&](Program &p) {
        const auto close = qScopeGuard([&] { p.mainWindow()->close(); });
        log.shown.clear(); // the welcome
        Database &db = p.dataModule()->db();
        const qint64 backend = backendOf(db);
        // The whole server stops: the probe cannot tell before the user has had the window.
        std::optional<Paused> server(std::in_place, parentOf(backend));
        std::optional<Paused> paused(std::in_place, backend);
        if (!paused->stopped() || !server->stopped())
            return;
        QElapsedTimer timer;
        timer.start();
        {
            // The command waits; the window tells of it, and its button stops the wait.
            WaitWindowWatcher watcher(true);
            runGuarded(p.mainWindow(), [&] { p.dataModule()->events->refresh(); });
            QVERIFY(watcher.shown());
            QVERIFY2(watcher.headlines().contains(databaseTexts::ServerNotAnswering), qPrintable(watcher.headlines().join(u'|')));
            QCOMPARE(watcher.buttons().value(0), QStringLiteral("Прекратить ожидание"));
        }
        // Stopped by hand long before the limit of 30 s.
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(log.shown.size() == 1, qPrintable(log.allTexts().join(u'|')));
        QCOMPARE(log.shown.first().kind, Messages::Kind::Error);
        QVERIFY2(log.shown.first().text.startsWith(databaseTexts::ServerNotAnswering), qPrintable(log.shown.first().text));
        QVERIFY2(log.shown.first().text.contains(QStringLiteral("прекращено")), qPrintable(log.shown.first().text));
        // The list stays as it was.
        QCOMPARE(p.dataModule()->events->recordCount(), 1);

        paused.reset();
        server.reset();
        runGuarded(p.mainWindow(), [&] { p.dataModule()->events->refresh(); });
        QCOMPARE(log.shown.size(), 1);
        QVERIFY(backendOf(db) != backend);
        checked = true;
    });
    QCOMPARE(program.run(), 0);
    if (!checked)
        QSKIP("the test server's processes cannot be signalled from here");
}

void ServerTest::startOnAServerThatDoesNotAnswer_data()
{
    QTest::addColumn<bool>("press");
    QTest::newRow("the user cancels") << true;
    QTest::newRow("nobody cancels") << false;
}

void ServerTest::startOnAServerThatDoesNotAnswer()
{
    if (!test::Workspace::onServer())
        QSKIP("a file has no server to stop answering");
    QFETCH(bool, press);
    const test::EnvironmentValue waits("LANTIRA_SERVER_WAITS", ShortWaits);
    test::Workspace ws;
    ws.addSectionPeople(QStringLiteral("Петров П.П."), {}, QStringLiteral("Учёба"));
    // The server takes connections into its queue, and never answers them.
    Paused server(parentOf(backendOf(ws.db())));
    if (!server.stopped())
        QSKIP("the test server's processes cannot be signalled from here");
    test::MessageLog log;
    bool loginShown = false;
    Program program;
    program.setOnLoginShown([&](LoginWindow &w) {
        loginShown = true;
        w.reject();
    });
    QElapsedTimer timer;
    timer.start();
    int code = -1;
    {
        WaitWindowWatcher watcher(press);
        code = program.run();
        QVERIFY(watcher.shown());
        QVERIFY2(watcher.headlines().value(0).startsWith(databaseTexts::ConnectingToServer + QStringLiteral(" 127.0.0.1:")),
                 qPrintable(watcher.headlines().join(u'|')));
        QCOMPARE(watcher.buttons().value(0), QStringLiteral("Отмена"));
    }
    const qint64 took = timer.elapsed();
    server.resume();
    QCOMPARE(code, 1);
    QVERIFY(!loginShown);
    if (press) {
        // Given up by the user: nothing more to tell.
        QVERIFY(log.shown.isEmpty());
        QVERIFY2(took < 2900, qPrintable(QString::number(took)));
    } else {
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(log.shown.first().kind, Messages::Kind::StartupError);
        QVERIFY2(log.shown.first().text.startsWith(databaseTexts::ServerNotAnswering), qPrintable(log.shown.first().text));
        QVERIFY2(took >= 3000 && took < 6000, qPrintable(QString::number(took)));
    }
}

QTEST_MAIN(ServerTest)
#include "tst_server.moc"
