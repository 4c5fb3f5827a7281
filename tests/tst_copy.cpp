// lantira-admin copy: a whole database from one file or server database into another, keys and
// documents included, all or nothing. Without a test server it copies between files; with one
// (LANTIRA_TEST_DATABASE) also to the server and back.
#include "admin/check.h"
#include "admin/copy.h"
#include "admin/newdatabase.h"
#include "data/access.h"
#include "data/database.h"
#include "data/datamodule.h"
#include "data/dates.h"
#include "data/documents.h"
#include "data/engineface.h"
#include "data/events.h"
#include "data/passwords.h"
#include "data/reportstatus.h"
#include "data/schema.h"
#include "support/admintool.h"
#include "support/workspace.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <csignal>

using namespace lantira;
using namespace lantira::admin;

using test::AdminRun;
using test::folderEntries;
using test::digest;
using test::runAdmin;
using test::Workspace;

namespace {

// A document of more than two parts, its last one short.
const qint64 LargeOrderSize = 5 * documents::ChunkSize / 2 + 3;
// The keys the sample is written with: gaps, as deletions leave them.
constexpr qint64 LargeEventKey = 41;
constexpr qint64 LastTaskKey = 17;
// A task the source gave out and deleted: its key is never given again.
constexpr qint64 DeletedTaskKey = 30;

QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->generate());
    return bytes;
}

// A database file holding every kind of value: Cyrillic texts, NULLs beside empty texts, a
// document of several parts, an empty one and a missing one, keys with gaps.
void writeSample(const QString &path, qint64 orderSize = LargeOrderSize)
{
    Database db(path, Database::OpenMode::CreateNew);
    schema::create(db);
    Transaction tx(db);
    db.exec(QStringLiteral("INSERT INTO S_razdel (id, tip_name) VALUES (3, 'Наука'), (7, 'Культура и «искусство»')"));
    db.exec(QStringLiteral("INSERT INTO s_file_opis (id, file_opis) VALUES (2, 'Протокол')"));
    db.exec(QStringLiteral("INSERT INTO users (id, fio, mon, pror, pass) VALUES "
                           "(5, 'Ёлкина Юлия Эдуардовна', 1, 1, '$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA'), "
                           "(9, 'O''Brien Пётр', NULL, NULL, NULL), (12, '', 0, 0, '')"));
    db.exec(QStringLiteral("INSERT INTO proekti (id, id_tip, name, dat_isp_plan, prikaz_file, url, id_prorektor, "
                           "dat_isp_fact, dat, progr_opis) VALUES "
                           "(%1, 3, 'Съезд, день 1', '2026-03-01 00:00:00', 'Приказ №1.pdf', 'https://пример.рф/', 5, "
                           "NULL, '01.02.2026', NULL), "
                           "(%2, 7, 'Пустой приказ', '2026-12-31 00:00:00', 'пусто.txt', NULL, 5, '10.01.2026', "
                           "'02.01.2026', NULL), "
                           "(%3, NULL, 'Без приказа', NULL, NULL, '', NULL, NULL, NULL, :binary)")
                .arg(LargeEventKey)
                .arg(LargeEventKey + 2)
                .arg(LargeEventKey + 5),
            {{QStringLiteral("binary"), QByteArray("\x00\x01\xfe", 3)}});
    documents::write(db, DocumentSlot::EventOrder, LargeEventKey, randomBytes(orderSize));
    documents::write(db, DocumentSlot::EventOrder, LargeEventKey + 2, QByteArray(""));
    db.exec(QStringLiteral("INSERT INTO ispolniteli (id, id_proekti, id_users, opis, dat) VALUES "
                           "(11, %1, 9, 'Задача 1', '15.02.2026'), (14, %1, 12, '', NULL), (%2, %3, 9, 'Задача 2', "
                           "'20.02.2026')")
                .arg(LargeEventKey)
                .arg(LastTaskKey)
                .arg(LargeEventKey + 2));
    db.exec(QStringLiteral("INSERT INTO ispolniteli (id, id_proekti, id_users, opis) VALUES (%1, %2, 9, 'Удалённая')")
                .arg(DeletedTaskKey)
                .arg(LargeEventKey));
    db.exec(QStringLiteral("DELETE FROM ispolniteli WHERE id = %1").arg(DeletedTaskKey));
    db.exec(QStringLiteral("INSERT INTO otcet (id, id_ispoln, id_users, dat, id_file_opis, opis, file_name, ver, good, "
                           "id_proekti) VALUES (21, 11, 9, '20.02.2026', 2, :opis, 'отчёт.odt', NULL, :accepted, %1), "
                           "(22, 11, 9, '21.02.2026', NULL, NULL, NULL, 2, :rejected, NULL)")
                .arg(LargeEventKey),
            {{QStringLiteral("opis"), QStringLiteral("Строка 1\nСтрока 2")},
             {QStringLiteral("accepted"), int(ReportStatus::Accepted)},
             {QStringLiteral("rejected"), int(ReportStatus::Rejected)}});
    documents::write(db, DocumentSlot::ReportFile, 21, QByteArray("abc"));
    // The journal as judgements leave it, one row of an event deleted since; and a person's mark.
    db.exec(QStringLiteral("INSERT INTO lantira_journal (id, dat, id_users, fio, action, id_proekti, event_name, id_ispoln, "
                           "task_text, id_otcet, ver, good_before, good_after, note) VALUES "
                           "(4, '2026-02-21 10:15:00', 5, 'Ёлкина Юлия Эдуардовна', 1, %1, 'Съезд, день 1', 11, 'Задача 1', "
                           "22, 2, 0, 2, :note), "
                           "(6, '2026-02-22 09:00:05', NULL, NULL, 3, 999, 'Удалённое', NULL, NULL, NULL, NULL, NULL, NULL, '')")
                .arg(LargeEventKey),
            {{QStringLiteral("note"), QStringLiteral("Строка 1\nнет «подписи»")}});
    db.exec(QStringLiteral("INSERT INTO lantira_seen (id, person, tasks, journal, reports) VALUES (2, 9, 14, 4, 22)"));
    tx.commit();
}

// Every table of a database, row by row, its values told apart by kind: NULL is not an empty text,
// a server's date-time reads as the text the file stores, bytes by size and digest.
QStringList contents(const QString &location)
{
    Database db(location);
    const auto shown = [](const QSqlQuery &q, int i) {
        if (q.isNull(i))
            return QStringLiteral("NULL");
        const QVariant v = q.value(i);
        if (v.typeId() == QMetaType::QDateTime)
            return QLatin1Char('\'') + v.toDateTime().toString(dates::StorageFormat) + QLatin1Char('\'');
        if (v.typeId() == QMetaType::QByteArray)
            return QStringLiteral("bytes(%1 %2)")
                .arg(v.toByteArray().size())
                .arg(QString::fromLatin1(QCryptographicHash::hash(v.toByteArray(), QCryptographicHash::Sha1).toHex()));
        return QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
    };
    QStringList rows;
    const auto read = [&](const QString &table, const QString &columns, const QString &order) {
        QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columns, table, order));
        const int n = int(columns.count(QLatin1Char(',')) + 1);
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < n; ++i)
                values << shown(q, i);
            rows << table + QLatin1Char(' ') + values.join(QLatin1Char('|'));
        }
        db.checkDone(q);
    };
    for (const schema::Table &t : schema::tables()) {
        QStringList columns;
        for (const schema::Column &c : t.columns)
            columns << QLatin1String(c.name);
        read(QLatin1String(t.name), columns.join(QStringLiteral(", ")), QStringLiteral("id"));
        if (t.documents)
            read(documentColumns(*t.documents).store, QStringLiteral("owner, part, bytes"), QStringLiteral("owner, part"));
    }
    return rows;
}

// The rows of `contents` with every person's password shown as `pass` (NULL, '!'), the rest as it was.
QStringList withPasswords(QStringList rows, const QString &pass)
{
    const auto users = std::find_if(schema::tables().begin(), schema::tables().end(), [](const schema::Table &t) {
        return QLatin1String(t.name) == QLatin1String("users");
    });
    const auto column = std::find_if(users->columns.begin(), users->columns.end(), [](const schema::Column &c) {
        return QLatin1String(c.name) == QLatin1String("pass");
    });
    const qsizetype index = column - users->columns.begin();
    const QString prefix = QStringLiteral("users ");
    for (QString &row : rows) {
        if (!row.startsWith(prefix))
            continue;
        QStringList values = row.mid(prefix.size()).split(QLatin1Char('|'));
        values[index] = pass;
        row = prefix + values.join(QLatin1Char('|'));
    }
    return rows;
}

// The sample's people, as a report lists those who cannot sign in yet.
const QStringList SamplePeople{QStringLiteral("5 Ёлкина Юлия Эдуардовна"), QStringLiteral("9 O'Brien Пётр"),
                               QStringLiteral("12 ")};

// What a copy into a server is checked for besides its rows: every person has a role there and
// nobody gets in, the old hash's password or none, until `user passwd`.
void verifyNobodySignsIn(const QString &server)
{
    Database db(server);
    const QMap<qint64, access::ServerLogin> logins = access::serverLogins(db);
    QCOMPARE(logins.keys(), (QList<qint64>{5, 9, 12}));
    for (auto it = logins.cbegin(); it != logins.cend(); ++it) {
        QVERIFY(!it->role.isEmpty());
        QVERIFY(!it->canSignIn);
        QVERIFY(!test::signsIn(server, it.key(), QString()));
    }
}

qint64 rowsIn(const QString &location)
{
    Database db(location);
    qint64 n = 0;
    for (const schema::Table &t : schema::tables()) {
        n += db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(t.name))).toLongLong();
        if (t.documents)
            n += db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(documentColumns(*t.documents).store)).toLongLong();
    }
    return n;
}

// Databases on the test server without any table, dropped at the end.
class BlankServerDatabases
{
public:
    ~BlankServerDatabases()
    {
        for (const QString &name : std::as_const(m_names)) {
            try {
                EngineFace::forLocation(Workspace::testServer())->dropDatabase(name);
            } catch (...) {
            }
        }
    }
    QString make()
    {
        const QString name = QStringLiteral("lantira_copy_%1_%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QRandomGenerator::global()->generate());
        const QString location = EngineFace::forLocation(Workspace::testServer())->createDatabase(name);
        m_names << name;
        return location;
    }

private:
    QStringList m_names;
};

AdminRun copy(const Workspace &ws, const QString &from, const QString &to)
{
    return runAdmin(ws.path(), {QStringLiteral("copy"), QStringLiteral("--from"), from, QStringLiteral("--to"), to});
}

} // namespace

class CopyTest : public QObject
{
    Q_OBJECT

private slots:
    void copiesEveryRowKeyAndDocument_data();
    void copiesEveryRowKeyAndDocument();
    void refusesWithoutWritingAnything_data();
    void refusesWithoutWritingAnything();
    void aFailureInTheMiddleLeavesNothing_data();
    void aFailureInTheMiddleLeavesNothing();
    void aFileCopiedToAServerTakesNoMoreWrites_data();
    void aFileCopiedToAServerTakesNoMoreWrites();
    void aWriteWhileTheFileMovesIsRefusedNotStranded();
};

void CopyTest::copiesEveryRowKeyAndDocument_data()
{
    QTest::addColumn<QStringList>("hops");
    QTest::newRow("into a new file") << QStringList{QStringLiteral("new file")};
    QTest::newRow("into an empty database, then a new file")
        << QStringList{QStringLiteral("empty database"), QStringLiteral("new file")};
    if (Workspace::onServer())
        QTest::newRow("into a server database without tables, then a new file")
            << QStringList{QStringLiteral("blank server"), QStringLiteral("new file")};
}

void CopyTest::copiesEveryRowKeyAndDocument()
{
    QFETCH(QStringList, hops);
    Workspace ws;
    BlankServerDatabases blank;
    const QString source = ws.filePath(QStringLiteral("source.dat"));
    writeSample(source);
    const QStringList original = contents(source);
    QVERIFY(original.size() > 15);

    QStringList targets;
    QString from = source;
    // How every person's password reads in the copy; empty: as in the source.
    QString pass;
    for (const QString &hop : hops) {
        const QString to = hop == QLatin1String("new file") ? ws.filePath(QStringLiteral("copy-%1.dat").arg(targets.size()))
                         : hop == QLatin1String("blank server") ? blank.make()
                                                                 : ws.databasePath();
        const AdminRun r = copy(ws, from, to);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const std::unique_ptr<EngineFace> target = EngineFace::forLocation(to);
        const std::unique_ptr<EngineFace> origin = EngineFace::forLocation(from);
        // Where the engine checks passwords itself, the people have roles instead of hashes.
        const bool toRoles = !target->keepsPasswordHashes();
        const bool fromRoles = !origin->keepsPasswordHashes();
        // A server keeps no password values, its roles have the passwords; a file copied from a server
        // gets one no typed password matches. Either way the report names who waits for `user passwd`.
        if (toRoles)
            pass = QStringLiteral("NULL");
        else if (fromRoles)
            pass = QLatin1Char('\'') + passwords::Locked + QLatin1Char('\'');
        QCOMPARE(contents(to), pass.isEmpty() ? original : withPasswords(original, pass));
        const QString waiting = waitingForPasswordLines(to, SamplePeople).join(QLatin1Char('\n')) + QLatin1Char('\n');
        QVERIFY2(r.out.endsWith(waiting) == (toRoles || fromRoles), qPrintable(r.out));
        QVERIFY2(r.out.contains(QLatin1String("user passwd")) == (toRoles || fromRoles), qPrintable(r.out));
        if (toRoles)
            verifyNobodySignsIn(to);
        else if (fromRoles)
            QVERIFY(!test::signsIn(to, 5, QString()) && !test::signsIn(to, 5, passwords::Locked));
        // Progress per table on standard error, the counts on standard output.
        QVERIFY2(r.err.contains(QStringLiteral("ispolniteli: 3 из 3 строк")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("proekti_prikaz: 2,5 МБ из 2,5 МБ документов")), qPrintable(r.err));
        QVERIFY2(r.out.contains(QRegularExpression(QStringLiteral("proekti +: 3\\n"))), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("Документов: 3, всего 2,5 МБ.")), qPrintable(r.out));

        const AdminRun check = runAdmin(ws.path(), {QStringLiteral("--database"), to, QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0 && check.out.endsWith((target->wholeInOneFile() ? SoundFileSummary : SoundServerSummary) + QLatin1Char('\n')),
                 qPrintable(check.out + check.err));
        // A file copied to a server is marked as moved there, and says so; a copy into a file is
        // a backup and leaves its source as it was.
        const bool moves = origin->wholeInOneFile() && !target->wholeInOneFile();
        QCOMPARE(r.out.contains(SourceMarkedMoved.arg(from, to)), moves);
        {
            Database source(from);
            const std::optional<Database::Moved> mark = source.moved();
            QCOMPARE(mark.has_value(), moves);
            if (mark)
                QCOMPARE(mark->address, to);
        }
        targets << to;
        from = to;
    }

    // New rows continue above every key the source gave out in every copy.
    const QString order = ws.writeFile(QStringLiteral("order.pdf"), "%PDF");
    for (const QString &target : std::as_const(targets)) {
        Database db(target);
        const qint64 event = events::add(db,
                                         {.section = 3,
                                          .name = QStringLiteral("После копии"),
                                          .plan = QStringLiteral("01.06.2026"),
                                          .url = QStringLiteral("https://example.org/"),
                                          .supervisor = 5,
                                          .orderFile = order},
                                         {{9, QStringLiteral("Новая задача"), QStringLiteral("01.05.2026")}});
        QVERIFY2(event > LargeEventKey + 5, qPrintable(QString::number(event)));
        const qint64 task = db.scalar(QStringLiteral("SELECT id FROM ispolniteli WHERE id_proekti = :e"),
                                      {{QStringLiteral("e"), event}})
                                .toLongLong();
        QVERIFY2(task > DeletedTaskKey, qPrintable(QString::number(task)));
    }
}

void CopyTest::refusesWithoutWritingAnything_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    // %1: the database the refusal names.
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("namesSource");
    // The workspace's database: a file, or a database on the test server.
    QTest::newRow("target holds a row") << "sample" << "database with a row"
                                        << TargetHoldsData.arg(QStringLiteral("%1"), QStringLiteral("S_razdel")) << false;
    QTest::newRow("target is no database of the program")
        << "sample" << "other file" << QStringLiteral("«target.dat» не является базой данных программы «Лантира»")
        << false;
    QTest::newRow("source of an older schema") << "older" << "new file" << databaseTexts::UpgradeCommand << true;
    QTest::newRow("source holds a column the program does not know")
        << "extra column" << "new file"
        << UnknownSourceColumns.arg(QStringLiteral("%1"), QStringLiteral("users.telefon")) << true;
    // A text an older file took with a NUL character in it: no engine takes it back.
    QTest::newRow("source holds a text with a NUL character")
        << "nul text" << "new file"
        << QStringLiteral("Таблица users, строка с ключом 5: ") + databaseTexts::NulCharacter.arg(QStringLiteral("Ёлкина\\0Юлия"))
        << true;
}

void CopyTest::refusesWithoutWritingAnything()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, refusal);
    QFETCH(bool, namesSource);
    Workspace ws;
    const QString from = ws.filePath(QStringLiteral("source.dat"));
    writeSample(from, 10);
    if (source != QLatin1String("sample")) {
        Database db(from);
        db.exec(source == QLatin1String("older")      ? QStringLiteral("PRAGMA user_version = %1").arg(schema::Version - 1)
                : source == QLatin1String("nul text") ? QStringLiteral("UPDATE users SET fio = 'Ёлкина' || char(0) || 'Юлия' WHERE id = 5")
                                                      : QStringLiteral("ALTER TABLE users ADD COLUMN telefon TEXT"));
    }
    QString to = ws.filePath(QStringLiteral("target.dat"));
    if (target == QLatin1String("database with a row")) {
        to = ws.databasePath();
        ws.addSection(QStringLiteral("Уже есть"));
    } else if (target == QLatin1String("other file")) {
        ws.writeFile(QStringLiteral("target.dat"), "не база данных");
    }
    const bool open = target == QLatin1String("database with a row");
    const QStringList before = open ? contents(to) : QStringList();
    // Read only when closed: another descriptor of an open database would drop its locks.
    const QByteArray bytes = open ? QByteArray() : digest(to);
    const QStringList files = folderEntries(ws.path());

    const AdminRun r = copy(ws, from, to);
    QCOMPARE(r.exitCode, 1);
    const QString expected = refusal.contains(QLatin1String("%1")) ? refusal.arg(namesSource ? from : to) : refusal;
    QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("ничего не записано")) || r.err.contains(NothingCopied.arg(to)), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(folderEntries(ws.path()), files);
    if (open)
        QCOMPARE(contents(to), before);
    else
        QCOMPARE(digest(to), bytes);
}

void CopyTest::aFailureInTheMiddleLeavesNothing_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("interrupt");
    QTest::addColumn<QString>("message");
    // The workspace's empty database refuses the last task, after the tables before it and the
    // order's parts were written.
    QTest::newRow("the target refuses a row") << "empty database" << false << QStringLiteral("Проверка отказа");
    QTest::newRow("Ctrl+C while copying into a new file") << "new file" << true << CopyInterrupted;
    if (Workspace::onServer())
        QTest::newRow("Ctrl+C while copying into a server database without tables")
            << "blank server" << true << CopyInterrupted;
}

void CopyTest::aFailureInTheMiddleLeavesNothing()
{
    QFETCH(QString, target);
    QFETCH(bool, interrupt);
    QFETCH(QString, message);
    Workspace ws;
    BlankServerDatabases blank;
    const QString from = ws.filePath(QStringLiteral("source.dat"));
    // Large enough that the copy is still running when the first table is reported.
    writeSample(from, interrupt ? 48 * documents::ChunkSize : LargeOrderSize);
    QString to = ws.filePath(QStringLiteral("target.dat"));
    if (target == QLatin1String("empty database")) {
        to = ws.databasePath();
        ws.refuseTasks(QStringLiteral("Задача 2"), message);
    } else if (target == QLatin1String("blank server")) {
        to = blank.make();
    }
    const QStringList files = folderEntries(ws.path());

    AdminRun r;
    if (interrupt) {
        QProcess p;
        p.setWorkingDirectory(ws.path());
        p.start(test::adminToolPath(), {QStringLiteral("copy"), QStringLiteral("--from"), from, QStringLiteral("--to"), to});
        QVERIFY(p.waitForStarted());
        // Stopped once the first table is through: the order's parts are still to come.
        QByteArray err;
        QElapsedTimer waited;
        waited.start();
        while (!err.contains("S_razdel:") && p.state() == QProcess::Running && waited.elapsed() < 60000) {
            p.waitForReadyRead(100);
            err += p.readAllStandardError();
        }
        QVERIFY2(err.contains("S_razdel:"), err.constData());
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(60000));
        r = {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
             QString::fromUtf8(err + p.readAllStandardError())};
    } else {
        r = copy(ws, from, to);
    }
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message) && r.err.contains(NothingCopied.arg(to)), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    // Besides the progress, only the reason: nothing in the driver's words.
    const QStringList told = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                 .filter(QRegularExpression(QStringLiteral("^(?!\\w+: \\d)")));
    QVERIFY2(told.size() == 1 && told.first().startsWith(QLatin1String("lantira-admin: ")), qPrintable(r.err));
    // A failed copy leaves its source as it was: not marked as moved.
    QVERIFY(!Database(from).moved());
    // No file appeared or was left behind, and a database that was there holds no row.
    QCOMPARE(folderEntries(ws.path()), files);
    if (target == QLatin1String("empty database"))
        QCOMPARE(rowsIn(to), 0);
    if (target == QLatin1String("blank server")) {
        // Still without tables: opening it for work says so.
        try {
            Database db(to);
            QFAIL("the blank database got tables");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("пуста")), qPrintable(e.message()));
        }
    }
}

namespace {

// What a write into a moved file, or the start-up on it, is told: the server to use, and how.
void verifyMovedRefusal(const Error &refusal, const QString &to)
{
    const QString m = refusal.message();
    QVERIFY2(m.startsWith(databaseTexts::MovedToServer.section(QLatin1Char('%'), 0, 0)), qPrintable(m));
    for (const QString &part : {QStringLiteral("source.dat"), QStringLiteral("lantira.ini"), QStringLiteral("[database]"),
                                QStringLiteral("url=") + to})
        QVERIFY2(m.contains(part), qPrintable(part + QLatin1Char('\n') + m));
}

void addSection(Database &db, const QString &name)
{
    Transaction tx(db);
    db.exec(QStringLiteral("INSERT INTO S_razdel (tip_name) VALUES (:n)"), {{QStringLiteral("n"), name}});
    tx.commit();
}

qint64 sections(const QString &location)
{
    return Database(location).scalar(QStringLiteral("SELECT count(*) FROM S_razdel")).toLongLong();
}

} // namespace

void CopyTest::aFileCopiedToAServerTakesNoMoreWrites_data()
{
    QTest::addColumn<bool>("keepWritable");
    QTest::newRow("moved") << false;
    QTest::newRow("--keep-source-writable") << true;
}

void CopyTest::aFileCopiedToAServerTakesNoMoreWrites()
{
    if (!Workspace::onServer())
        QSKIP("needs a server to move the file to (LANTIRA_TEST_DATABASE)");
    QFETCH(bool, keepWritable);
    Workspace ws;
    BlankServerDatabases blank;
    const QString from = ws.filePath(QStringLiteral("source.dat"));
    writeSample(from, 10);
    const QString to = blank.make();
    // A copy of the program at work on the file since before the copy.
    Database running(from);
    QStringList arguments{QStringLiteral("copy"), QStringLiteral("--from"), from, QStringLiteral("--to"), to};
    if (keepWritable)
        arguments << QStringLiteral("--keep-source-writable");
    const AdminRun r = runAdmin(ws.path(), arguments);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Everything but the passwords, which the server keeps with the people's roles, not in the rows.
    QCOMPARE(contents(to), withPasswords(contents(from), QStringLiteral("NULL")));
    QVERIFY2(r.out.contains(waitingForPasswordLines(to, SamplePeople).join(QLatin1Char('\n'))), qPrintable(r.out));
    verifyNobodySignsIn(to);
    QCOMPARE(r.out.contains(SourceMarkedMoved.arg(from, to)), !keepWritable);

    if (keepWritable) {
        addSection(running, QStringLiteral("После копии"));
        QCOMPARE(sections(from), 3);
        return;
    }
    // Every later write is refused, by a connection open since before the copy or a new one, and
    // the program at start-up says where the database is now; reading stays possible.
    Database opened(from);
    for (Database *db : {&running, &opened}) {
        try {
            addSection(*db, QStringLiteral("После копии"));
            QFAIL("a write went into a file moved to a server");
        } catch (const Refused &e) {
            verifyMovedRefusal(e, to);
        }
    }
    try {
        DataModule dm(from);
        QFAIL("the program started on a file moved to a server");
    } catch (const Refused &e) {
        verifyMovedRefusal(e, to);
    }
    QCOMPARE(sections(from), 2);
    QCOMPARE(sections(to), 2);

    // It is not moved twice.
    const QString elsewhere = blank.make();
    const AdminRun again = runAdmin(ws.path(), {QStringLiteral("copy"), QStringLiteral("--from"), from, QStringLiteral("--to"), elsewhere});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("url=") + to), qPrintable(again.err));
    QVERIFY(Database(elsewhere, Database::OpenMode::ExistingOrBlank).blank());
}

void CopyTest::aWriteWhileTheFileMovesIsRefusedNotStranded()
{
    if (!Workspace::onServer())
        QSKIP("needs a server to move the file to (LANTIRA_TEST_DATABASE)");
    Workspace ws;
    BlankServerDatabases blank;
    const QString from = ws.filePath(QStringLiteral("source.dat"));
    // Large enough that the copy is still running when its first table is reported.
    writeSample(from, 48 * documents::ChunkSize);
    const QString to = blank.make();
    Database running(from);
    QProcess p;
    p.setWorkingDirectory(ws.path());
    p.start(test::adminToolPath(), {QStringLiteral("copy"), QStringLiteral("--from"), from, QStringLiteral("--to"), to});
    QVERIFY(p.waitForStarted());
    QByteArray err;
    QElapsedTimer waited;
    waited.start();
    while (!err.contains("S_razdel:") && p.state() == QProcess::Running && waited.elapsed() < 60000) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    QVERIFY2(err.contains("S_razdel:"), err.constData());
    // The write waits for the copy, which holds the file until its mark is stored, and is then
    // refused: it can neither slip in unseen by the copy nor land in the file after it.
    try {
        addSection(running, QStringLiteral("Во время копии"));
        QFAIL("a write went into a file being moved to a server");
    } catch (const Refused &e) {
        verifyMovedRefusal(e, to);
    }
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, (err + p.readAllStandardError()).constData());
    QCOMPARE(sections(from), 2);
    QCOMPARE(sections(to), 2);
}

QTEST_GUILESS_MAIN(CopyTest)
#include "tst_copy.moc"
