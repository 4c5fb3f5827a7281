// lantira-admin: creating, filling and checking databases from the command line.
#include "data/database.h"
#include "data/datamodule.h"
#include "data/dates.h"
#include "data/documents.h"
#include "data/passwords.h"
#include "data/schema.h"
#include "support/workspace.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace lantira;

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the real tool in `folder` with `input` on its standard input.
Run runAdmin(const QString &folder, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(qEnvironmentVariable("LANTIRA_BUILD_DIR") + QStringLiteral("/lantira-admin"), arguments);
    if (!p.waitForStarted())
        return {};
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

qint64 count(Database &db, const QString &statement)
{
    return db.scalar(statement).toLongLong();
}

} // namespace

class AdminTest : public QObject
{
    Q_OBJECT

private slots:
    void initCreatesAnEmptyDatabaseAndNeverReplacesAFile();
    void wrongUsageExitsWithTwo_data();
    void wrongUsageExitsWithTwo();
    void helpListsEveryCommand();
    void userAddTakesThePasswordFromTheFirstLine_data();
    void userAddTakesThePasswordFromTheFirstLine();
    void userAddWithoutInputStoresNothing();
    void userPasswdReplacesOrRemovesThePassword();
    void userListNeverShowsHashes();
    void sectionsAndDocumentTypes_data();
    void sectionsAndDocumentTypes();
    void checkCountsDanglingReferences();
    void checkRefusesWhatIsNotADatabase();
    void demoHoldsEveryKindOfRowAndItsPasswordLogsIn();
    void demoWithAGivenPassword();
};

void AdminTest::initCreatesAnEmptyDatabaseAndNeverReplacesAFile()
{
    QTemporaryDir dir;
    const Run created = runAdmin(dir.path(), {QStringLiteral("init")});
    QCOMPARE(created.exitCode, 0);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("res.dat")});
    {
        Database db(dir.filePath(QStringLiteral("res.dat")));
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA user_version")).toInt(), schema::Version);
        for (const char *table : {"S_razdel", "s_file_opis", "users", "proekti", "ispolniteli", "otcet"})
            QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))), 0);
    }

    const QByteArray before = digest(dir.filePath(QStringLiteral("res.dat")));
    const Run again = runAdmin(dir.path(), {QStringLiteral("init")});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("уже существует")), qPrintable(again.err));
    QCOMPARE(digest(dir.filePath(QStringLiteral("res.dat"))), before);

    // --database names another file; a folder that does not exist is a failure, not a crash.
    QCOMPARE(runAdmin(dir.path(), {QStringLiteral("--database"), QStringLiteral("other.dat"), QStringLiteral("init")})
                 .exitCode,
             0);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("other.dat"))));
    const Run nowhere
        = runAdmin(dir.path(), {QStringLiteral("--database=no/such/folder/res.dat"), QStringLiteral("init")});
    QCOMPARE(nowhere.exitCode, 1);
    QVERIFY(!nowhere.err.isEmpty());
}

void AdminTest::wrongUsageExitsWithTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")};
    QTest::newRow("init with extra word") << QStringList{QStringLiteral("init"), QStringLiteral("now")};
    QTest::newRow("--database without a file") << QStringList{QStringLiteral("init"), QStringLiteral("--database")};
    QTest::newRow("user add without --fio") << QStringList{QStringLiteral("user"), QStringLiteral("add")};
    QTest::newRow("user add with unknown option")
        << QStringList{QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("--fio"), QStringLiteral("Х"),
                       QStringLiteral("--admin")};
    QTest::newRow("user passwd with a word for a number")
        << QStringList{QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("first")};
    QTest::newRow("user without subcommand") << QStringList{QStringLiteral("user")};
    QTest::newRow("section add without a name") << QStringList{QStringLiteral("section"), QStringLiteral("add")};
    QTest::newRow("doctype remove") << QStringList{QStringLiteral("doctype"), QStringLiteral("remove"),
                                                   QStringLiteral("1")};
    QTest::newRow("import-jet without a file") << QStringList{QStringLiteral("import-jet")};
}

void AdminTest::wrongUsageExitsWithTwo()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const Run r = runAdmin(dir.path(), arguments, "secret\n");
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QStringLiteral("--help")));
    QVERIFY(r.out.isEmpty());
    QVERIFY(entries(dir.path()).isEmpty());
}

void AdminTest::helpListsEveryCommand()
{
    QTemporaryDir dir;
    const Run r = runAdmin(dir.path(), {QStringLiteral("--help")});
    QCOMPARE(r.exitCode, 0);
    for (const char *command :
         {"--database", "init", "demo [--password", "user add --fio", "--supervisor", "--inactive", "user passwd",
          "user list", "section add", "section list", "doctype add", "doctype list", "check", "import-jet"})
        QVERIFY2(r.out.contains(QLatin1String(command)), command);
    QVERIFY(entries(dir.path()).isEmpty());
}

void AdminTest::userAddTakesThePasswordFromTheFirstLine_data()
{
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QVariant>("password"); // what logs in; null: no password stored
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("mon");
    QTest::addColumn<int>("pror");

    QTest::newRow("blanks kept, later lines ignored")
        << QStringList{} << QByteArray(" Пароль с пробелами \nвторая строка\n")
        << QVariant(QStringLiteral(" Пароль с пробелами ")) << QStringLiteral("Пароль с пробелами") << 1 << 0;
    QTest::newRow("supervisor, letter case counts")
        << QStringList{QStringLiteral("--supervisor")} << QByteArray("Pror#2020\n")
        << QVariant(QStringLiteral("Pror#2020")) << QStringLiteral("pror#2020") << 1 << 1;
    QTest::newRow("inactive, Windows line break")
        << QStringList{QStringLiteral("--inactive")} << QByteArray("abc\r\n") << QVariant(QStringLiteral("abc"))
        << QStringLiteral("abc\r") << 0 << 0;
    QTest::newRow("no final line break") << QStringList{} << QByteArray("abc") << QVariant(QStringLiteral("abc"))
                                         << QStringLiteral("ab") << 1 << 0;
    QTest::newRow("empty line: no password")
        << QStringList{} << QByteArray("\nignored\n") << QVariant() << QStringLiteral("ignored") << 1 << 0;
}

void AdminTest::userAddTakesThePasswordFromTheFirstLine()
{
    QFETCH(QStringList, flags);
    QFETCH(QByteArray, input);
    QFETCH(QVariant, password);
    QFETCH(QString, refused);
    QFETCH(int, mon);
    QFETCH(int, pror);

    test::Workspace ws;
    const QString fio = QStringLiteral("О'Брайен Анна");
    const Run r = runAdmin(
        ws.path(), QStringList{QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("--fio"), fio} + flags,
        input);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));

    QSqlQuery q = ws.db().exec(QStringLiteral("SELECT id, fio, mon, pror, pass FROM users"));
    QVERIFY(q.next());
    QVERIFY(r.out.contains(q.value(0).toString()));
    QCOMPARE(q.value(1).toString(), fio);
    QCOMPARE(q.value(2).toInt(), mon);
    QCOMPARE(q.value(3).toInt(), pror);
    const QVariant stored = q.value(4);
    if (password.isNull()) {
        QVERIFY(stored.isNull());
        QVERIFY(passwords::matches(stored, QString()));
    } else {
        QVERIFY(stored.toString().startsWith(QLatin1String("$argon2id$")));
        QVERIFY(!stored.toString().contains(password.toString()));
        QVERIFY(passwords::matches(stored, password.toString()));
    }
    QVERIFY(!passwords::matches(stored, refused));
    QVERIFY(!q.next());
}

void AdminTest::userAddWithoutInputStoresNothing()
{
    test::Workspace ws;
    const Run r = runAdmin(
        ws.path(), {QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("--fio"), QStringLiteral("Х")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains(QStringLiteral("Пароль не получен")));
    QCOMPARE(count(ws.db(), QStringLiteral("SELECT count(*) FROM users")), 0);

    const Run tooLong = runAdmin(
        ws.path(),
        {QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("--fio"), QString(101, QChar(0x0416))}, "x\n");
    QCOMPARE(tooLong.exitCode, 1);
    QVERIFY2(tooLong.err.contains(QStringLiteral("100")), qPrintable(tooLong.err));
    QCOMPARE(count(ws.db(), QStringLiteral("SELECT count(*) FROM users")), 0);

    // No database: a clear message, and none is created.
    QTemporaryDir empty;
    const Run none = runAdmin(empty.path(), {QStringLiteral("user"), QStringLiteral("list")});
    QCOMPARE(none.exitCode, 1);
    QVERIFY(none.err.contains(QStringLiteral("res.dat")));
    QVERIFY(entries(empty.path()).isEmpty());
}

void AdminTest::userPasswdReplacesOrRemovesThePassword()
{
    test::Workspace ws;
    const qint64 id = ws.addUser(QStringLiteral("Борисов Олег"), 0, 1, QStringLiteral("old"));
    const auto stored = [&] {
        return ws.db().scalar(QStringLiteral("SELECT pass FROM users WHERE id = :id"), {{QStringLiteral("id"), id}});
    };

    QCOMPARE(runAdmin(ws.path(), {QStringLiteral("user"), QStringLiteral("passwd"), QString::number(id)}, "new one \n")
                 .exitCode,
             0);
    QVERIFY(passwords::matches(stored(), QStringLiteral("new one ")));
    QVERIFY(!passwords::matches(stored(), QStringLiteral("old")));

    QCOMPARE(
        runAdmin(ws.path(), {QStringLiteral("user"), QStringLiteral("passwd"), QString::number(id)}, "\n").exitCode, 0);
    QVERIFY(stored().isNull());

    const Run missing
        = runAdmin(ws.path(), {QStringLiteral("user"), QStringLiteral("passwd"), QString::number(id + 1)}, "x\n");
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.err.contains(QString::number(id + 1)));
}

void AdminTest::userListNeverShowsHashes()
{
    test::Workspace ws;
    ws.addUser(QStringLiteral("Алексеева Мария"), 1, 1, QStringLiteral("Pror#2020"));
    ws.addUser(QStringLiteral("Жуков\nСергей"), QVariant(), 0);
    const QString hash = ws.db().scalar(QStringLiteral("SELECT pass FROM users WHERE id = 1")).toString();

    const Run r = runAdmin(ws.path(), {QStringLiteral("user"), QStringLiteral("list")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!r.out.contains(QLatin1String("argon2")));
    QVERIFY(!r.out.contains(hash.section(QLatin1Char('$'), -1)));
    QVERIFY(!r.out.contains(QLatin1String("Pror#2020")));
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(1), QStringLiteral("1\tАлексеева Мария\t1\t1\tзадан"));
    QCOMPARE(lines.at(2), QStringLiteral("2\tЖуков\\nСергей\t0\t\tнет"));
}

void AdminTest::sectionsAndDocumentTypes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::newRow("section") << QStringLiteral("section") << QStringLiteral("S_razdel") << QStringLiteral("tip_name");
    QTest::newRow("doctype") << QStringLiteral("doctype") << QStringLiteral("s_file_opis")
                             << QStringLiteral("file_opis");
}

void AdminTest::sectionsAndDocumentTypes()
{
    QFETCH(QString, command);
    QFETCH(QString, table);
    QFETCH(QString, column);
    test::Workspace ws;
    for (const QString &name :
         {QStringLiteral("Учебная работа"), QStringLiteral("акт «О'Брайена»"), QStringLiteral("Бюджет")})
        QCOMPARE(runAdmin(ws.path(), {command, QStringLiteral("add"), name}).exitCode, 0);
    QCOMPARE(ws.db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE id = 2").arg(column, table)).toString(),
             QStringLiteral("акт «О'Брайена»"));

    const Run list = runAdmin(ws.path(), {command, QStringLiteral("list")});
    QCOMPARE(list.exitCode, 0);
    // In the order of the Russian alphabet, case ignored, as the program's lists show them.
    QCOMPARE(list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1),
             (QStringList{QStringLiteral("2\tакт «О'Брайена»"), QStringLiteral("3\tБюджет"),
                          QStringLiteral("1\tУчебная работа")}));

    QCOMPARE(runAdmin(ws.path(), {command, QStringLiteral("add"), QStringLiteral("  ")}).exitCode, 1);
    QCOMPARE(runAdmin(ws.path(), {command, QStringLiteral("add"), QString(256, QLatin1Char('x'))}).exitCode, 1);
    QCOMPARE(count(ws.db(), QStringLiteral("SELECT count(*) FROM %1").arg(table)), 3);
}

void AdminTest::checkCountsDanglingReferences()
{
    test::Workspace ws;
    const qint64 section = ws.addSection(QStringLiteral("Наука"));
    const qint64 supervisor = ws.addUser(QStringLiteral("Проректор"), 1);
    const qint64 type = ws.addDocType(QStringLiteral("Акт"));
    const qint64 event = ws.addEvent(section, QStringLiteral("Есть проректор"), supervisor);
    ws.addEvent(section, QStringLiteral("Нет проректора"), 999);
    ws.addEvent(section, QStringLiteral("Ещё нет проректора"), 998);
    ws.db().exec(QStringLiteral("UPDATE proekti SET id_tip = NULL WHERE id = :id"), {{QStringLiteral("id"), event}});
    const qint64 task = ws.addTask(event, supervisor, QStringLiteral("Задача"));
    ws.addTask(777, supervisor, QStringLiteral("Задача без мероприятия"));
    ws.addReport(task, supervisor, 0, 1, {}, QStringLiteral("a.pdf"), type);
    ws.addReport(task, supervisor, 0, 1, {}, QStringLiteral("b.pdf"), 55);

    const Run r = runAdmin(ws.path(), {QStringLiteral("check")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains(QStringLiteral("Версия схемы: %1").arg(schema::Version)));
    QVERIFY(r.out.contains(QStringLiteral("в порядке")));
    const QMap<QString, int> expected = {
        {QStringLiteral("proekti.id_tip → S_razdel.id"), 0}, // no value is not a dangling reference
        {QStringLiteral("proekti.id_prorektor → users.id"), 2},
        {QStringLiteral("ispolniteli.id_proekti → proekti.id"), 1},
        {QStringLiteral("ispolniteli.id_users → users.id"), 0},
        {QStringLiteral("otcet.id_ispoln → ispolniteli.id"), 0},
        {QStringLiteral("otcet.id_users → users.id"), 0},
        {QStringLiteral("otcet.id_file_opis → s_file_opis.id"), 1},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(r.out.contains(QStringLiteral("  %1: %2\n").arg(it.key()).arg(it.value())),
                 qPrintable(it.key() + r.out));
}

void AdminTest::checkRefusesWhatIsNotADatabase()
{
    QTemporaryDir dir;
    QFile garbage(dir.filePath(QStringLiteral("res.dat")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(8192, 'x'));
    garbage.close();
    const Run r = runAdmin(dir.path(), {QStringLiteral("check")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains(QStringLiteral("не является базой данных")));
    QCOMPARE(
        runAdmin(dir.path(), {QStringLiteral("--database"), QStringLiteral("missing.dat"), QStringLiteral("check")})
            .exitCode,
        1);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("res.dat")});
}

void AdminTest::demoHoldsEveryKindOfRowAndItsPasswordLogsIn()
{
    QTemporaryDir dir;
    const Run r = runAdmin(dir.path(), {QStringLiteral("demo")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("res.dat")});
    const QRegularExpression passwordLine(QStringLiteral("Пароль у всех: (\\S+)\n"));
    const QString password = passwordLine.match(r.out).captured(1);
    QVERIFY2(password.size() >= 10, qPrintable(r.out));
    QCOMPARE(r.out.count(password), 1);

    Database db(dir.filePath(QStringLiteral("res.dat")));
    QVERIFY(count(db, QStringLiteral("SELECT count(*) FROM S_razdel")) >= 4);
    QVERIFY(count(db, QStringLiteral("SELECT count(*) FROM s_file_opis")) >= 3);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM users")), 6);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM users WHERE pror = 1")), 2);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM users WHERE mon = 0")), 1);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM proekti")), 8);
    QVERIFY(count(db, QStringLiteral("SELECT count(DISTINCT id_users) FROM ispolniteli")) >= 3);
    QVERIFY(count(db, QStringLiteral("SELECT count(*) FROM proekti WHERE instr(name, char(10)) > 0")) >= 1);
    for (const char *status : {"good = 0", "good = 1", "good = 2", "good IS NULL"})
        QVERIFY2(count(db, QStringLiteral("SELECT count(*) FROM otcet WHERE %1").arg(QLatin1String(status))) >= 1,
                 status);
    // A rejected report is followed, in its task, by a newer one numbered one higher.
    QVERIFY(count(db,
                  QStringLiteral("SELECT count(*) FROM otcet r JOIN otcet n ON n.id_ispoln = r.id_ispoln "
                                 "AND n.id > r.id AND n.ver = r.ver + 1 WHERE r.good = 2"))
            >= 1);
    QVERIFY(count(db,
                  QStringLiteral("SELECT count(*) FROM otcet WHERE id_ispoln NOT IN (SELECT id FROM ispolniteli) "
                                 "OR id_file_opis NOT IN (SELECT id FROM s_file_opis)"))
            == 0);

    QSqlQuery done = db.exec(QStringLiteral("SELECT dat_isp_fact FROM proekti WHERE dat_isp_fact IS NOT NULL"));
    int doneEvents = 0;
    while (done.next()) {
        ++doneEvents;
        QVERIFY(dates::IsValidDateText(done.value(0).toString()));
    }
    QVERIFY(doneEvents >= 1 && doneEvents <= 2);

    QSqlQuery events = db.exec(QStringLiteral("SELECT id, dat_isp_plan, dat FROM proekti"));
    while (events.next()) {
        const qint64 id = events.value(0).toLongLong();
        QVERIFY(QDateTime::fromString(events.value(1).toString(), dates::StorageFormat).isValid());
        QVERIFY(dates::IsValidDateText(events.value(2).toString()));
        QBuffer order;
        order.open(QIODevice::WriteOnly);
        documents::read(db, DocumentSlot::EventOrder, id, order);
        QVERIFY(order.data().startsWith("%PDF-"));
        QVERIFY(order.data().trimmed().endsWith("%%EOF"));
    }
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM otcet")),
             count(db, QStringLiteral("SELECT count(*) FROM otcet_file1 WHERE length(bytes) > 0")));

    // Every name printed is someone who may log in, with the printed password.
    QSqlQuery people = db.exec(QStringLiteral("SELECT fio, mon, pass FROM users"));
    int listed = 0;
    while (people.next()) {
        const bool printed = r.out.contains(QStringLiteral("  ") + people.value(0).toString());
        QCOMPARE(printed, people.value(1).toInt() == 1);
        listed += printed ? 1 : 0;
        QVERIFY(passwords::matches(people.value(2), password));
        QVERIFY(!passwords::matches(people.value(2), password.toUpper()));
    }
    QCOMPARE(listed, 5);

    // The program opens it: every shared list loads.
    DataModule module(dir.filePath(QStringLiteral("res.dat")));
    QCOMPARE(module.DBUsers->recordCount(), 5);
    QCOMPARE(module.DBPror->recordCount(), 2);
    QCOMPARE(module.DBProekti->recordCount(), 8);

    QTemporaryDir other;
    const Run second = runAdmin(other.path(), {QStringLiteral("demo")});
    QCOMPARE(second.exitCode, 0);
    QVERIFY(!second.out.contains(password));

    const QByteArray before = digest(dir.filePath(QStringLiteral("res.dat")));
    const Run refused = runAdmin(dir.path(), {QStringLiteral("demo")});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(digest(dir.filePath(QStringLiteral("res.dat"))), before);
}

void AdminTest::demoWithAGivenPassword()
{
    QTemporaryDir dir;
    const Run r = runAdmin(dir.path(),
                           {QStringLiteral("--database"), QStringLiteral("demo.dat"), QStringLiteral("demo"),
                            QStringLiteral("--password"), QStringLiteral("Секрет 1")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains(QStringLiteral("Пароль у всех: Секрет 1\n")));
    Database db(dir.filePath(QStringLiteral("demo.dat")));
    QSqlQuery q = db.exec(QStringLiteral("SELECT pass FROM users"));
    while (q.next())
        QVERIFY(passwords::matches(q.value(0), QStringLiteral("Секрет 1")));
}

QTEST_GUILESS_MAIN(AdminTest)
#include "tst_admin.moc"
