// The connection to the database as the engines differ in it: other copies' commits noticed,
// a server that fails at start-up, a connection lost during the run.
#include "app/program.h"
#include "data/events.h"
#include "data/postgres.h"
#include "support/environment.h"
#include "support/messagelog.h"
#include "support/workspace.h"
#include "ui/loginwindow.h"
#include "ui/messages.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace lantira;

namespace {

void addSection(Database &db, const QString &name)
{
    Transaction tx(db);
    db.exec(QStringLiteral("INSERT INTO S_razdel (tip_name) VALUES (:n)"), {{QStringLiteral("n"), name}});
    tx.commit();
}

} // namespace

class ServerTest : public QObject
{
    Q_OBJECT

private slots:
    void changesByOthersCountOnlyOtherConnectionsCommits();
    void serverFailuresAtStartEndWithCodeOne_data();
    void serverFailuresAtStartEndWithCodeOne();
    void lostConnectionFailsOneCommandAndTheNextReconnects();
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
    QTest::newRow("wrong password") << "password" << QStringList{postgres::serverTexts::WrongPassword};
    QTest::newRow("no password file") << "no password file"
                                      << QStringList{postgres::serverTexts::NoPasswordFile, QStringLiteral("«%f»"),
                                                     QStringLiteral("PGPASSFILE"), postgres::serverTexts::ChmodCommand};
    QTest::newRow("password file others may read")
        << "open password file"
        << QStringList{postgres::serverTexts::PasswordFileOpen, QStringLiteral("0644"), QStringLiteral("chmod 600 %f")};
    QTest::newRow("no line for this server") << "other server's password"
                                             << QStringList{postgres::serverTexts::NoPasswordLine, QStringLiteral("«%f»")};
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
        postgres::createDatabase(ws.databasePath(), name);
        url.setPath(QLatin1Char('/') + name);
        if (arrange == QLatin1String("foreign")) {
            Database other(url.toString(), Database::OpenMode::CreateNew);
            other.exec(QStringLiteral("CREATE TABLE invoices (id INTEGER)"));
        }
    }
    const QString location = url.toString();
    const auto dropOther = qScopeGuard([&] {
        if (arrange == QLatin1String("empty") || arrange == QLatin1String("foreign"))
            postgres::dropDatabase(ws.databasePath(), url.path().mid(1));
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
    const postgres::ServerAddress address = postgres::parse(location);
    QVERIFY2(shown.text.contains(address.label()), qPrintable(shown.text));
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

QTEST_MAIN(ServerTest)
#include "tst_server.moc"
