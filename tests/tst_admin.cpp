// lantira-admin: creating, filling and checking databases from the command line.
#include "admin/catalogs.h"
#include "admin/check.h"
#include "admin/newdatabase.h"
#include "data/engineface.h"
#include "data/reportstatus.h"
#include "data/access.h"
#include "data/database.h"
#include "data/datamodule.h"
#include "data/dates.h"
#include "data/documents.h"
#include "data/events.h"
#include "data/reports.h"
#include "data/passwords.h"
#include "data/people.h"
#include "data/schema.h"
#include "support/admintool.h"
#include "support/workspace.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lantira;

using test::AdminRun;
using test::folderEntries;
using test::digest;
using test::runAdmin;
using test::signsIn;

namespace {

// Runs a statement that yields one number. An empty or NULL result reads as 0, because
// QVariant::toLongLong() gives 0 for what it cannot convert, so pass it statements such as SELECT
// count(*), which return a row even for an empty table.
qint64 count(Database &db, const QString &statement)
{
    return db.scalar(statement).toLongLong();
}

// Collects the first column of the result as text, in the order in which the statement returns it;
// NULL comes back as an empty string. Tests that compare whole lists must therefore put an ORDER
// BY in the statement.
QStringList column(Database &db, const QString &statement)
{
    QStringList values;
    QSqlQuery q = db.exec(statement);
    while (q.next())
        values << q.value(0).toString();
    return values;
}

// A real database whose report table and its index have their first pages overwritten with noise
// on disk; the other tables are sound, so the file opens and their references can be counted.
bool writeDamagedDatabase(const QString &path)
{
    // Declared outside the block because both are read through the connection but used after it
    // has closed, when the file is overwritten as plain bytes.
    QList<qint64> pages;
    qint64 pageSize = 0;
    {
        // The block ends the connection before the raw write. When its last connection closes,
        // SQLite moves the write-ahead log into the main file and removes it; damage written
        // earlier could be repaired from the log or overwritten by a checkpoint.
        Database db(path, Database::OpenMode::CreateNew);
        schema::create(db);
        db.exec(QStringLiteral("INSERT INTO users (fio, mon, pror) VALUES ('Иванов Иван', 1, 1)"));
        db.exec(QStringLiteral("INSERT INTO S_razdel (tip_name) VALUES ('Наука')"));
        // A hundred rows with 200 Cyrillic letters each, two bytes a letter in UTF-8, come to
        // about 40,000 bytes of text. The table thus outgrows a single page, and its first page is
        // an inner page of the tree that leads to the rows.
        for (int i = 1; i <= 100; ++i)
            db.exec(QStringLiteral("INSERT INTO otcet (id_ispoln, id_users, opis) VALUES (:i, 1, :o)"),
                    {{QStringLiteral("i"), i}, {QStringLiteral("o"), QString(200, QChar(0x0416))}});
        pageSize = db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        // The lambda runs at once, while the connection is open. The tbl_name column of
        // sqlite_master names the table for its indexes too, so one query finds the first page of
        // the table and of each index; rootpage > 0 drops entries that own no page.
        pages = [&] {
            QList<qint64> roots;
            for (const QString &root : column(db, QStringLiteral("SELECT rootpage FROM sqlite_master "
                                                                 "WHERE tbl_name = 'otcet' AND rootpage > 0")))
                roots << root.toLongLong();
            return roots;
        }();
    }
    // A log left on disk would mean that the main file does not hold everything yet, and that
    // SQLite could bring sound pages back from it. Fewer than two pages would mean that the index
    // was not found, so the fixture would not be the one the tests rely on.
    if (QFile::exists(path + QStringLiteral("-wal")) || pages.size() < 2 || pageSize <= 0)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // SQLite counts pages from 1, so page n begins at byte (n - 1) * pageSize: with pages of 4096
    // bytes, page 5 begins at 16384. The byte 0xA5 is not a valid type for a tree page, so reading
    // the table or its index reports corruption, while page 1 with the header and the schema stays
    // intact.
    for (const qint64 page : pages) {
        if (!file.seek((page - 1) * pageSize) || file.write(QByteArray(pageSize, char(0xA5))) != pageSize)
            return false;
    }
    return true;
}

// Every stored value but documents, by "table.column", each column's values in key order: what a
// command must leave as it was.
QMap<QString, QString> storedValues(Database &db)
{
    // Keys such as "users.mon" and values such as "1,0,1,0" have the form that the data rows of
    // dailyCommandsWriteOnlyWhatTheySay use for their expected changes, so the two can be compared
    // as plain strings.
    QMap<QString, QString> values;
    for (const schema::Table &table : schema::tables()) {
        for (const schema::Column &c : table.columns) {
            // Documents are left out because they are binary; a test that cares about one reads it
            // by itself, as dailyCommandsWriteOnlyWhatTheySay does with readDocument at its end.
            if (c.kind == schema::Kind::Document || c.kind == schema::Kind::LongBinary)
                continue;
            QStringList column;
            // Table and column names cannot be bound as parameters, so they are put into the text;
            // they come from the schema description, not from input. ORDER BY id gives each value
            // a fixed place, so the second entry of "users.mon" is the second person by key.
            QSqlQuery q = db.exec(
                QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(QLatin1String(c.name), QLatin1String(table.name)));
            // NULL is spelled out, since toString() would turn it into an empty string and a
            // change from NULL to an empty text would go unnoticed.
            while (q.next())
                column << (q.value(0).isNull() ? QStringLiteral("NULL") : q.value(0).toString());
            values.insert(QStringLiteral("%1.%2").arg(QLatin1String(table.name), QLatin1String(c.name)),
                          column.join(QLatin1Char(',')));
        }
    }
    return values;
}

// On a server, what it keeps in place of each person's hash: their role's SCRAM verifier (NULL
// without a password), by person, read from the catalogue that only the test server's superuser
// reads. Empty for a file.
QMap<qint64, QString> serverPasswords(Database &db)
{
    QMap<qint64, QString> verifiers;
    // Where the engine keeps hashes in users.pass, storedValues already covers them. The empty map
    // then equals the empty map taken after the command, so callers can compare before and after
    // without asking which engine runs.
    if (db.engine().keepsPasswordHashes())
        return verifiers;
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT l.person, a.rolpassword FROM lantira_people l JOIN pg_authid a ON a.rolname = l.role"));
    // A role without a password has a NULL rolpassword; it is kept as the text "NULL" so that the
    // person still appears in the map and removing or adding a password shows up as a difference.
    while (q.next())
        verifiers.insert(q.value(0).toLongLong(), q.value(1).isNull() ? QStringLiteral("NULL") : q.value(1).toString());
    return verifiers;
}

// A command line from its words; a word with blanks in it comes in `more`.
QStringList words(const char *line, const QStringList &more = {})
{
    // The split is made at each single blank and keeps empty parts, so two blanks in a row would
    // produce an empty argument. For example, "user set 2 --fio" with one word in `more` makes
    // five arguments, and the last may itself contain blanks.
    return QString::fromUtf8(line).split(QLatin1Char(' ')) + more;
}

// The permission bits of a file, or -1 when it is not there.
int modeOf(const QString &path)
{
    // The mask 07777 drops the file type and keeps the permission bits with setuid, setgid and
    // sticky: a regular file whose st_mode is 0100600 gives 0600. QFile::encodeName turns the path
    // into the bytes that stat() expects.
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

gid_t groupOf(const QString &path)
{
    // Answers gid_t(-1) when the file cannot be examined, so a missing file does not compare equal
    // to a real group.
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_gid : gid_t(-1);
}

// Writes to the database `path` while a second connection holds it open, and returns the modes
// of the file and of the write-ahead log and shared memory SQLite made beside it meanwhile.
QList<int> modesInUse(const QString &path)
{
    // Both connections must stay open until the modes are read, because SQLite deletes the -wal
    // and -shm files when the last connection closes. The returned list is built before the local
    // connections are destroyed. The file must already hold the S_razdel table, and it keeps the
    // added row afterwards.
    Database first(path);
    Database second(path);
    Transaction tx(first);
    first.exec(QStringLiteral("INSERT INTO S_razdel (tip_name) VALUES ('Наука')"));
    tx.commit();
    second.scalar(QStringLiteral("SELECT count(*) FROM S_razdel"));
    return {modeOf(path), modeOf(path + QStringLiteral("-wal")), modeOf(path + QStringLiteral("-shm"))};
}

// Runs with the usual umask, whatever the test runner's is.
class UsualUmask
{
public:
    // umask() sets the new mask and returns the old one, which is the only way to learn it. With
    // 022 a file requested as 0666 ends up as 0644, so a mode of 0600 found later must come from
    // the command itself and not from a strict mask of the runner.
    UsualUmask() : m_previous(::umask(022)) { }
    // Restoring in the destructor matters because QCOMPARE, QVERIFY and QSKIP return from the test
    // function at once; the mask belongs to the whole process and would otherwise carry over into
    // the tests that follow.
    ~UsualUmask() { ::umask(m_previous); }
    Q_DISABLE_COPY_MOVE(UsualUmask)

private:
    mode_t m_previous;
};

} // namespace

// Tests the command-line tool from outside: a test prepares a folder or a workspace, starts the
// tool through runAdmin, and judges its exit code, its two output streams and what is left in the
// database. Qt Test runs the private slots in the order declared here, and a slot ending in _data
// supplies the rows for its namesake. The class has no fields, so a test gets nothing from the one
// before it. Exit code 0 means done, 1 refused or failed, and 2 wrong usage.
class AdminTest : public QObject
{
    Q_OBJECT

private slots:
    void initAndDemoFillOnlyAnEmptyServerDatabase_data();
    void initAndDemoFillOnlyAnEmptyServerDatabase();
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
    void dailyCommandsWriteOnlyWhatTheySay_data();
    void dailyCommandsWriteOnlyWhatTheySay();
    void aBarredPersonLeavesTheLoginListUntilEnabled();
    void namesThatCannotBeToldApartAreRefused_data();
    void namesThatCannotBeToldApartAreRefused();
    void tooLongNamesNameTheFieldAndItsWidth_data();
    void tooLongNamesNameTheFieldAndItsWidth();
    void newDatabasesAreForTheOwnerOnly_data();
    void newDatabasesAreForTheOwnerOnly();
    void initWithAGroupSharesTheDatabase();
    void listsShowHiddenCharactersEscaped_data();
    void listsShowHiddenCharactersEscaped();
    void checkCountsDanglingReferences();
    void binPurgeErasesWhatOutstayedItsPeriod();
    void checkRefusesWhatIsNotADatabase();
    void checkReportsADamagedFileToTheEnd();
    void writesToADamagedFileAreRefused_data();
    void writesToADamagedFileAreRefused();
    void demoHoldsEveryKindOfRowAndItsPasswordLogsIn();
    void demoWithAGivenPassword();
};

// Covers the whole life of one path: the first init makes the file, the second must fail and leave
// the same bytes. The digest is compared as well as the exit code, since a command could report a
// refusal after it had already touched the file.
void AdminTest::initCreatesAnEmptyDatabaseAndNeverReplacesAFile()
{
    QTemporaryDir dir;
    const AdminRun created = runAdmin(dir.path(), {QStringLiteral("init")});
    QCOMPARE(created.exitCode, 0);
    // The full folder listing is compared, not just the existence of res.dat, so a leftover
    // journal or temporary file would fail the test too.
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("res.dat")});
    {
        // The block closes this connection before the digest below is taken, so the test's own
        // reading cannot alter the file or leave companions beside it between the two digests.
        Database db(dir.filePath(QStringLiteral("res.dat")));
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA user_version")).toInt(), schema::Version);
        for (const char *table : {"S_razdel", "s_file_opis", "users", "proekti", "ispolniteli", "otcet"})
            QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))), 0);
    }

    const QByteArray before = digest(dir.filePath(QStringLiteral("res.dat")));
    const AdminRun again = runAdmin(dir.path(), {QStringLiteral("init")});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("уже существует")), qPrintable(again.err));
    QCOMPARE(digest(dir.filePath(QStringLiteral("res.dat"))), before);

    // --database names another file; a folder that does not exist is a failure, not a crash.
    QCOMPARE(runAdmin(dir.path(), {QStringLiteral("--database"), QStringLiteral("other.dat"), QStringLiteral("init")})
                 .exitCode,
             0);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("other.dat"))));
    // The option is written here as one word with an equals sign, while the call above gives the
    // file as a separate word, so both spellings are exercised.
    const AdminRun nowhere =
        runAdmin(dir.path(), {QStringLiteral("--database=no/such/folder/res.dat"), QStringLiteral("init")});
    QCOMPARE(nowhere.exitCode, 1);
    QVERIFY(!nowhere.err.isEmpty());
}

void AdminTest::wrongUsageExitsWithTwo_data()
{
    // Each row is a command line that must be turned down for its form alone. The rows cover
    // missing commands, surplus words, missing values, words in place of numbers, unknown options
    // and options that exclude one another.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")};
    QTest::newRow("init with extra word") << QStringList{QStringLiteral("init"), QStringLiteral("now")};
    QTest::newRow("--database without a file") << QStringList{QStringLiteral("init"), QStringLiteral("--database")};
    QTest::newRow("user add without --fio") << QStringList{QStringLiteral("user"), QStringLiteral("add")};
    // The name is present and well formed, so the unknown option --admin is the one thing left
    // that can cause the refusal.
    QTest::newRow("user add with unknown option")
        << QStringList{QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("--fio"), QStringLiteral("Х"),
                       QStringLiteral("--admin")};
    QTest::newRow("user passwd with a word for a number")
        << QStringList{QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("first")};
    QTest::newRow("user without subcommand") << QStringList{QStringLiteral("user")};
    QTest::newRow("section add without a name") << QStringList{QStringLiteral("section"), QStringLiteral("add")};
    QTest::newRow("doctype with an unknown subcommand") << words("doctype drop 1");
    QTest::newRow("doctype remove without a number") << words("doctype remove");
    QTest::newRow("section remove with a word for a number") << words("section remove Наука");
    QTest::newRow("section rename without a name") << words("section rename 1");
    QTest::newRow("user disable without a number") << words("user disable");
    QTest::newRow("user enable with two numbers") << words("user enable 1 2");
    QTest::newRow("user set without a change") << words("user set 1");
    QTest::newRow("user set as supervisor and executor") << words("user set 1 --supervisor --executor");
    // The option --inactive exists for user add; for a person already stored, barring is done with
    // user disable, so user set must not accept it.
    QTest::newRow("user set with --inactive") << words("user set 1 --inactive");
    QTest::newRow("event without subcommand") << words("event");
    QTest::newRow("event supervisor with one number") << words("event supervisor 1");
    // The command has two forms: an event and a person as two numbers, or --from and --to for all
    // events of a person. These three rows check half of the second form, a mixture of both, and a
    // transfer from a person to themselves, which would change nothing.
    QTest::newRow("event supervisor --from without --to") << words("event supervisor --from 1");
    QTest::newRow("event supervisor with both forms") << words("event supervisor 1 2 --from 3 --to 2");
    QTest::newRow("event supervisor from and to the same person") << words("event supervisor --from 2 --to 2");
    QTest::newRow("import-jet without a file") << QStringList{QStringLiteral("import-jet")};
}

void AdminTest::wrongUsageExitsWithTwo()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    // Input is supplied even though it should never matter. Without it a user add could fail with
    // 1 for want of a password, and the test could not tell that from a usage error; with it, the
    // 2 can only come from the arguments.
    const AdminRun r = runAdmin(dir.path(), arguments, "secret\n");
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QStringLiteral("--help")));
    QVERIFY(r.out.isEmpty());
    // Some rows name init or import-jet, which create a file when given properly, so an empty
    // folder proves that the arguments are judged before anything is made.
    QVERIFY(folderEntries(dir.path()).isEmpty());
}

void AdminTest::helpListsEveryCommand()
{
    QTemporaryDir dir;
    const AdminRun r = runAdmin(dir.path(), {QStringLiteral("--help")});
    QCOMPARE(r.exitCode, 0);
    // The entries are pieces of the help text, some with their brackets and placeholders, so a
    // change in the wording of the synopsis needs a change here. One holds Cyrillic letters, hence
    // fromUtf8. On failure the missing piece itself is the message.
    for (const char *command :
         {"--database", "init", "demo [--password", "user add --fio", "--supervisor", "--inactive", "user passwd",
          "user list", "section add", "section list", "doctype add", "doctype list", "check", "import-jet",
          "copy --from", "--keep-source-writable", "init [--group", "user disable", "user enable", "user set",
          "--executor", "event supervisor МЕРОПРИЯТИЕ", "event supervisor --from", "section rename",
          "section remove", "doctype rename", "doctype remove"})
        QVERIFY2(r.out.contains(QString::fromUtf8(command)), command);
    QVERIFY(folderEntries(dir.path()).isEmpty());
}

void AdminTest::userAddTakesThePasswordFromTheFirstLine_data()
{
    // Besides the password that must work, each row names a near miss that must not: the same text
    // trimmed, in another case, with a stray carriage return, or cut short. The last two columns
    // are the values expected in the users row.
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QVariant>("password"); // what logs in; null: no password stored
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("mon");
    QTest::addColumn<int>("pror");

    // Blanks at either end belong to the password, so the trimmed text is refused. The second line
    // proves that reading stops at the first line break.
    QTest::newRow("blanks kept, later lines ignored")
        << QStringList{} << QByteArray(" Пароль с пробелами \nвторая строка\n")
        << QVariant(QStringLiteral(" Пароль с пробелами ")) << QStringLiteral("Пароль с пробелами") << 1 << 0;
    QTest::newRow("supervisor, letter case counts")
        << QStringList{QStringLiteral("--supervisor")} << QByteArray("Pror#2020\n")
        << QVariant(QStringLiteral("Pror#2020")) << QStringLiteral("pror#2020") << 1 << 1;
    // Both characters of the Windows line break are removed, so "abc" matches and "abc" followed
    // by a carriage return does not. The row also stores mon = 0, which on a server means that the
    // person cannot sign in yet.
    QTest::newRow("inactive, Windows line break")
        << QStringList{QStringLiteral("--inactive")} << QByteArray("abc\r\n") << QVariant(QStringLiteral("abc"))
        << QStringLiteral("abc\r") << 0 << 0;
    QTest::newRow("no final line break") << QStringList{} << QByteArray("abc") << QVariant(QStringLiteral("abc"))
                                         << QStringLiteral("ab") << 1 << 0;
    // An empty first line is a valid answer and means that no password is set; this differs from
    // receiving no input at all, which userAddWithoutInputStoresNothing expects to fail. The word
    // on the second line must not be taken instead.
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
    // The apostrophe would end an SQL string literal, so the name is stored intact only if the
    // command passes it as a value and not as part of the statement.
    const QString fio = QStringLiteral("О'Брайен Анна");
    const AdminRun r = runAdmin(
        ws.path(), QStringList{QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("--fio"), fio} + flags,
        input);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));

    // The workspace starts without people, so the statement needs no condition; the final check
    // that there is no second row confirms that the command added exactly one person.
    QSqlQuery q = ws.db().exec(QStringLiteral("SELECT id, fio, mon, pror, pass FROM users"));
    QVERIFY(q.next());
    QVERIFY(r.out.contains(q.value(0).toString()));
    QCOMPARE(q.value(1).toString(), fio);
    QCOMPARE(q.value(2).toInt(), mon);
    QCOMPARE(q.value(3).toInt(), pror);
    const qint64 id = q.value(0).toLongLong();
    const QVariant stored = q.value(4);
    // From here the engines differ: a file database keeps an Argon2id hash in users.pass, while on
    // a server the column stays NULL and the checks go through the role that belongs to the
    // person.
    if (ws.db().engine().keepsPasswordHashes()) {
        if (password.isNull()) {
            QVERIFY(stored.isNull());
            // With nothing stored, the empty password matches, while the row's other text is still
            // refused by the check after this branch.
            QVERIFY(passwords::matches(stored, QString()));
        } else {
            QVERIFY(stored.toString().startsWith(QLatin1String("$argon2id$")));
            QVERIFY(!stored.toString().contains(password.toString()));
            QVERIFY(passwords::matches(stored, password.toString()));
        }
        QVERIFY(!passwords::matches(stored, refused));
    } else {
        // The server keeps the password with the person's role and checks it itself: no hash in the row,
        // and without a password, or barred, no sign-in.
        QVERIFY(stored.isNull());
        const access::ServerLogin login = access::serverLogins(ws.db()).value(id);
        QVERIFY(!login.role.isEmpty());
        // Signing in needs both a password and mon = 1. For the inactive row the password "abc"
        // exists but mon is 0, so false is expected; for the row with the empty line mon is 1 but
        // there is no password, so false again.
        QCOMPARE(login.canSignIn, !password.isNull() && mon == 1);
        QCOMPARE(signsIn(ws.databasePath(), id, password.toString()), login.canSignIn);
        // Enabling comes after the barred state has been checked, because it changes that state.
        // It also has to come before the refused password is tried below, so that the refusal is
        // owed to the wrong password and not to the bar. A row both inactive and without a
        // password would not fit this branch.
        if (mon != 1) {
            // The password is the one given all the same: it lets the person in once they are enabled.
            QCOMPARE(runAdmin(ws.path(), words("user enable") + QStringList{QString::number(id)}).exitCode, 0);
            QVERIFY(signsIn(ws.databasePath(), id, password.toString()));
        }
        QVERIFY(!signsIn(ws.databasePath(), id, refused));
    }
    QVERIFY(!q.next());
}

// Groups the failures of user add and user list that must leave no trace: no password received, a
// name too wide, and no database at all.
void AdminTest::userAddWithoutInputStoresNothing()
{
    test::Workspace ws;
    const AdminRun r = runAdmin(
        ws.path(), {QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("--fio"), QStringLiteral("Х")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains(QStringLiteral("Пароль не получен")));
    QCOMPARE(count(ws.db(), QStringLiteral("SELECT count(*) FROM users")), 0);

    // The name has 101 letters against a width of 100, and a password is supplied, so the width is
    // the sole reason to refuse. The message must quote the limit, which tells the user how far to
    // shorten the name.
    const AdminRun tooLong = runAdmin(
        ws.path(),
        {QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("--fio"), QString(101, QChar(0x0416))}, "x\n");
    QCOMPARE(tooLong.exitCode, 1);
    QVERIFY2(tooLong.err.contains(QStringLiteral("100")), qPrintable(tooLong.err));
    QCOMPARE(count(ws.db(), QStringLiteral("SELECT count(*) FROM users")), 0);

    // No database: a clear message, and none is created.
    QTemporaryDir empty;
    // Listing opens an existing database and must not create one on the way, which SQLite does by
    // default when asked to open a missing file; the empty folder afterwards shows that it did
    // not.
    const AdminRun none = runAdmin(empty.path(), {QStringLiteral("user"), QStringLiteral("list")});
    QCOMPARE(none.exitCode, 1);
    QVERIFY(none.err.contains(QStringLiteral("res.dat")));
    QVERIFY(folderEntries(empty.path()).isEmpty());
}

void AdminTest::userPasswdReplacesOrRemovesThePassword()
{
    test::Workspace ws;
    // The two numbers after the name are pror and mon, in that order, so this is an executor who
    // may log in. The workspace is empty before, which makes the person the sole one in it.
    const qint64 id = ws.addUser(QStringLiteral("Борисов Олег"), 0, 1, QStringLiteral("old"));
    // A lambda rather than a value, because the password is changed by a separate run of the
    // command twice below and must be read again after each.
    const auto stored = [&] {
        return ws.db().scalar(QStringLiteral("SELECT pass FROM users WHERE id = :id"), {{QStringLiteral("id"), id}});
    };
    // On a server the password is the person's role's, and the server checks it.
    const bool file = ws.db().engine().keepsPasswordHashes();
    // On a server, makes sure that the old password worked in the first place; otherwise its
    // refusal after the change would prove nothing.
    QVERIFY(file || signsIn(ws.databasePath(), id, QStringLiteral("old")));

    // The trailing blank is part of the new password, as it is in user add, so the checks below
    // use "new one " with the blank.
    QCOMPARE(runAdmin(ws.path(), {QStringLiteral("user"), QStringLiteral("passwd"), QString::number(id)}, "new one \n")
                 .exitCode,
             0);
    if (file) {
        QVERIFY(passwords::matches(stored(), QStringLiteral("new one ")));
        QVERIFY(!passwords::matches(stored(), QStringLiteral("old")));
    } else {
        QVERIFY(stored().isNull());
        QVERIFY(signsIn(ws.databasePath(), id, QStringLiteral("new one ")));
        QVERIFY(!signsIn(ws.databasePath(), id, QStringLiteral("old")));
    }

    // An empty line removes the password. The column must then be NULL on either engine: in a file
    // because the hash is gone, on a server because it never held one.
    QCOMPARE(
        runAdmin(ws.path(), {QStringLiteral("user"), QStringLiteral("passwd"), QString::number(id)}, "\n").exitCode, 0);
    QVERIFY(stored().isNull());
    if (!file) {
        // Without a password the server lets nobody in: login is off until the next one is given.
        QVERIFY(!access::serverLogins(ws.db()).value(id).canSignIn);
        QVERIFY(!signsIn(ws.databasePath(), id, QStringLiteral("new one ")));
    }

    // The number after the sole person's is surely free. The message has to name it, and the input
    // is there so that a missing password cannot be the cause of the failure.
    const AdminRun missing =
        runAdmin(ws.path(), {QStringLiteral("user"), QStringLiteral("passwd"), QString::number(id + 1)}, "x\n");
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.err.contains(QString::number(id + 1)));
}

void AdminTest::userListNeverShowsHashes()
{
    test::Workspace ws;
    ws.addUser(QStringLiteral("Алексеева Мария"), 1, 1, QStringLiteral("Pror#2020"));
    // This person tests two things at once: a line break in the name, which would split the row in
    // two if it were printed raw, and a NULL in pror, which must appear as an empty field and not
    // shift the columns.
    ws.addUser(QStringLiteral("Жуков\nСергей"), QVariant(), 0);
    // On a server the role's verifier takes the hash's place.
    const bool file = ws.db().engine().keepsPasswordHashes();
    const QString hash = file ? ws.db().scalar(QStringLiteral("SELECT pass FROM users WHERE id = 1")).toString()
                              : serverPasswords(ws.db()).value(1);
    QVERIFY2(file || hash.startsWith(QLatin1String("SCRAM-SHA-256$")), qPrintable(hash));

    const AdminRun r = runAdmin(ws.path(), {QStringLiteral("user"), QStringLiteral("list")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!r.out.contains(QLatin1String("argon2")));
    // The part after the last dollar sign is the secret end of either format: the digest of an
    // Argon2id hash, or the stored and server keys of a SCRAM verifier. Searching for that part
    // catches it even if the list printed it without its prefix.
    QVERIFY(!r.out.contains(hash.section(QLatin1Char('$'), -1)));
    QVERIFY(!r.out.contains(QLatin1String("Pror#2020")));
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A heading and two people. Had the line break in the second name been printed as it is, there
    // would be four lines.
    QCOMPARE(lines.size(), 3);
    if (file) {
        // The fields are id, fio, mon, pror and a word telling whether a password is set. The
        // second person shows mon as 0, nothing between the tabs where pror is NULL, and the line
        // break as a backslash and an n.
        QCOMPARE(lines.at(1), QStringLiteral("1\tАлексеева Мария\t1\t1\tзадан"));
        QCOMPARE(lines.at(2), QStringLiteral("2\tЖуков\\nСергей\t0\t\tнет"));
        return;
    }
    // Whether the server lets the person in, and their role there.
    const QMap<qint64, access::ServerLogin> logins = access::serverLogins(ws.db());
    // Each person must have a role of their own, since on a server the role carries the password;
    // a shared one would let two people in with the same password.
    QVERIFY(!logins.value(1).role.isEmpty() && logins.value(1).role != logins.value(2).role);
    QCOMPARE(lines.at(0), QStringLiteral("id\tfio\tmon\tpror\tвход\tроль"));
    QCOMPARE(lines.at(1), QStringLiteral("1\tАлексеева Мария\t1\t1\tразрешён\t") + logins.value(1).role);
    QCOMPARE(lines.at(2), QStringLiteral("2\tЖуков\\nСергей\t0\t\tвыключен\t") + logins.value(2).role);
}

void AdminTest::sectionsAndDocumentTypes_data()
{
    // Sections and document types take the same subcommands but live in different tables, so one
    // test runs for both, with the table and column given by the row.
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
    // The names are added in an order that is not alphabetical, so the list test below can tell
    // sorting from the order of keys. One starts with a small letter and contains an apostrophe
    // and quotation marks.
    for (const QString &name :
         {QStringLiteral("Учебная работа"), QStringLiteral("акт «О'Брайена»"), QStringLiteral("Бюджет")})
        QCOMPARE(runAdmin(ws.path(), {command, QStringLiteral("add"), name}).exitCode, 0);
    QCOMPARE(ws.db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE id = 2").arg(column, table)).toString(),
             QStringLiteral("акт «О'Брайена»"));

    const AdminRun list = runAdmin(ws.path(), {command, QStringLiteral("list")});
    QCOMPARE(list.exitCode, 0);
    // In the order of the Russian alphabet, case ignored, as the program's lists show them.
    QCOMPARE(list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1),
             (QStringList{QStringLiteral("2\tакт «О'Брайена»"), QStringLiteral("3\tБюджет"),
                          QStringLiteral("1\tУчебная работа")}));

    // A name of blanks and one of 256 letters must both fail; the count of 3 afterwards shows that
    // neither was stored in spite of the error.
    QCOMPARE(runAdmin(ws.path(), {command, QStringLiteral("add"), QStringLiteral("  ")}).exitCode, 1);
    QCOMPARE(runAdmin(ws.path(), {command, QStringLiteral("add"), QString(256, QLatin1Char('x'))}).exitCode, 1);
    QCOMPARE(count(ws.db(), QStringLiteral("SELECT count(*) FROM %1").arg(table)), 3);
}

void AdminTest::dailyCommandsWriteOnlyWhatTheySay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");        // on standard output after a success, on standard error after a refusal
    QTest::addColumn<QString>("note");        // on standard error after a success; empty: nothing there
    QTest::addColumn<QVariantMap>("changed"); // "table.column" → its values in key order; nothing else changes

    // Shorthand for a row that succeeds. An omitted note means that standard error must stay
    // empty, so an unexpected warning fails the row as surely as a missing one does.
    const auto done = [](const char *row, const QStringList &arguments, const QString &said, const QVariantMap &changed,
                         const QString &note = QString()) {
        QTest::newRow(row) << arguments << 0 << said << note << changed;
    };
    // Shorthand for a row that fails: exit code 1, the full text of the refusal, and no changes at
    // all. The texts are built from the constants of the tool, so rewording a message does not
    // break the rows.
    const auto refused = [](const char *row, const QStringList &arguments, const QString &refusal) {
        QTest::newRow(row) << arguments << 1 << refusal << QString() << QVariantMap();
    };
    const auto missing = [](const QString &whose, const char *key) {
        return admin::MissingRowRefusal.arg(whose, QLatin1String(key));
    };
    // The placeholder is left open for the number of the person: handOn.arg(1) gives "event
    // supervisor --from 1 --to", the command that the note suggests for passing on that person's
    // events.
    const QString handOn = QStringLiteral("event supervisor --from %1 --to");
    const QString wide = QString(101, QChar(0x0416));

    // People: 1 Иванов (supervisor), 2 Петрова (executor), 3 Сидоров (supervisor), 4 Жуков (supervisor, barred).
    done("disable an executor", words("user disable 2"),
         QStringLiteral("Человек 2 «Петрова Анна» больше не может входить"),
         {{QStringLiteral("users.mon"), QStringLiteral("1,0,1,0")}});
    // Unlike the executor above, person 1 supervises two events. Barring them succeeds and does
    // not touch the events, but the note on standard error tells how to hand them to someone else.
    done("disable a supervisor: their events are named", words("user disable 1"),
         QStringLiteral("Человек 1 «Иванов Иван» больше не может входить"),
         {{QStringLiteral("users.mon"), QStringLiteral("0,1,1,0")}}, handOn.arg(1));
    done("enable", words("user enable 4"), QStringLiteral("Человек 4 «Жуков Сергей» снова может входить"),
         {{QStringLiteral("users.mon"), QStringLiteral("1,1,1,1")}});
    refused("disable an unknown person", words("user disable 9"), missing(admin::MissingPerson, "9"));
    refused("enable an unknown person", words("user enable 9"), missing(admin::MissingPerson, "9"));

    done("set a name", words("user set 2 --fio", {QStringLiteral("Петрова Анна Сергеевна")}),
         QStringLiteral("Человек 2 изменён: ФИО «Петрова Анна Сергеевна»"),
         {{QStringLiteral("users.fio"),
           QStringLiteral("Иванов Иван,Петрова Анна Сергеевна,Сидоров Пётр,Жуков Сергей")}});
    // The new name equals the old one once case and blanks are ignored. It is accepted because a
    // person is not compared with themselves; the same spelling for person 2 is refused further
    // down as a namesake.
    done("set the letter case of one's own name", words("user set 1 --fio", {QStringLiteral("ИВАНОВ  ИВАН")}),
         QStringLiteral("ФИО «ИВАНОВ  ИВАН»"),
         {{QStringLiteral("users.fio"), QStringLiteral("ИВАНОВ  ИВАН,Петрова Анна,Сидоров Пётр,Жуков Сергей")}});
    done("make a supervisor", words("user set 2 --supervisor"), QStringLiteral("Человек 2 изменён: проректор."),
         {{QStringLiteral("users.pror"), QStringLiteral("1,1,1,1")}});
    done("make an executor: their events are named", words("user set 3 --executor"),
         QStringLiteral("Человек 3 изменён: исполнитель."), {{QStringLiteral("users.pror"), QStringLiteral("1,0,0,1")}},
         handOn.arg(3));
    // Two options in one command change two columns, so the row lists both; had either been left
    // out of the expectation, the comparison would report it as an unwanted change.
    done("set a name and make a supervisor", words("user set 2 --supervisor --fio", {QStringLiteral("Петрова А. С.")}),
         QStringLiteral("ФИО «Петрова А. С.», проректор"),
         {{QStringLiteral("users.fio"), QStringLiteral("Иванов Иван,Петрова А. С.,Сидоров Пётр,Жуков Сергей")},
          {QStringLiteral("users.pror"), QStringLiteral("1,1,1,1")}});
    refused("set the name of a namesake", words("user set 2 --fio", {QStringLiteral(" иванов  иван ")}),
            admin::DuplicatePersonRefusal.arg(QStringLiteral(" иванов  иван "), QStringLiteral("1"),
                                              QStringLiteral("Иванов Иван")));
    refused("set a blank name", words("user set 2 --fio", {QStringLiteral("  ")}),
            admin::BlankNameRefusal.arg(admin::PersonNameField));
    refused("set a name with a tab", words("user set 2 --fio", {QStringLiteral("Петрова\tАнна")}),
            admin::ControlCharacterRefusal.arg(admin::PersonNameField, QStringLiteral("\\t")));
    refused("set a name too wide", words("user set 2 --fio", {wide}),
            schema::widthRefusal(QStringLiteral("users"), QStringLiteral("fio"), wide));
    refused("set an unknown person", words("user set 9 --supervisor"), missing(admin::MissingPerson, "9"));
    // The name is valid and free, so the refusal must come from the missing person; an update that
    // matches no row would otherwise pass as a success.
    refused("set the name of an unknown person", words("user set 9 --fio", {QStringLiteral("Новиков Артём")}),
            missing(admin::MissingPerson, "9"));

    // Events: 1 and 2 of Иванов, 3 of Сидоров, 4 of person 77, who is gone.
    done("hand one event", words("event supervisor 3 1"),
         QStringLiteral("Мероприятие 3 «Олимпиада» передано проректору 1 «Иванов Иван»."),
         {{QStringLiteral("proekti.id_prorektor"), QStringLiteral("1,1,1,77")}});
    // Events 1 and 2 belong to person 1 and move to person 3, who already has event 3: 1,1,3,77
    // becomes 3,3,3,77. The reported number is 2, the events moved and not the total that person 3
    // has now.
    done("hand every event of a person", words("event supervisor --from 1 --to 3"),
         QStringLiteral("от человека 1 проректору 3 «Сидоров Пётр»: 2."),
         {{QStringLiteral("proekti.id_prorektor"), QStringLiteral("3,3,3,77")}});
    // Person 77 is not in users, yet an event still points to them, so handing over must be
    // allowed; it is the way to repair such a reference. Person 9 further down has neither a row
    // nor an event and is refused.
    done("hand the events of someone gone", words("event supervisor --from 77 --to 3"),
         QStringLiteral("от человека 77 проректору 3 «Сидоров Пётр»: 1."),
         {{QStringLiteral("proekti.id_prorektor"), QStringLiteral("1,1,3,3")}});
    // Having no events is no error when the person exists: the command succeeds, reports 0 and
    // changes nothing, hence the empty map.
    done("hand the events of someone who has none", words("event supervisor --from 2 --to 3"),
         QStringLiteral("от человека 2 проректору 3 «Сидоров Пётр»: 0."), {});
    refused("hand an event to an executor", words("event supervisor 1 2"),
            admin::NotSupervisorRefusal.arg(QStringLiteral("Петрова Анна"), QStringLiteral("2")));
    refused("hand every event to an executor", words("event supervisor --from 1 --to 2"),
            admin::NotSupervisorRefusal.arg(QStringLiteral("Петрова Анна"), QStringLiteral("2")));
    // Person 4 is a supervisor by pror but has mon = 0. Being one is not enough: whoever receives
    // an event must also be able to log in.
    refused("hand an event to a barred supervisor", words("event supervisor 1 4"),
            admin::BarredSupervisorRefusal.arg(QStringLiteral("Жуков Сергей"), QStringLiteral("4")));
    refused("hand an event to an unknown person", words("event supervisor 1 9"), missing(admin::MissingPerson, "9"));
    refused("hand an unknown event", words("event supervisor 9 3"), missing(admin::MissingEvent, "9"));
    refused("hand the events of an unknown person", words("event supervisor --from 9 --to 3"),
            missing(admin::MissingPerson, "9"));

    // Sections: 1 «Научная работа» (every event), 2 «Учебная работа»; document types: 1 «Отчёт» (the report), 2 «Акт».
    done("rename a section", words("section rename 2", {QStringLiteral("Воспитательная работа")}),
         QStringLiteral("Раздел 2 переименован: «Учебная работа» → «Воспитательная работа»."),
         {{QStringLiteral("S_razdel.tip_name"), QStringLiteral("Научная работа,Воспитательная работа")}});
    done("rename a section in its own capitals", words("section rename 1", {QStringLiteral("НАУЧНАЯ РАБОТА")}),
         QStringLiteral("«Научная работа» → «НАУЧНАЯ РАБОТА»"),
         {{QStringLiteral("S_razdel.tip_name"), QStringLiteral("НАУЧНАЯ РАБОТА,Учебная работа")}});
    // Leading blanks, repeated blanks and case do not make a name different, so this is section 1
    // again. The refusal quotes the name as typed and the one already stored, with its number.
    refused("rename a section after another", words("section rename 2", {QStringLiteral(" научная   работа")}),
            admin::DuplicateNameRefusal.arg(admin::SectionKind, QStringLiteral(" научная   работа"),
                                            QStringLiteral("1"), QStringLiteral("Научная работа")));
    refused("rename a section to blanks", words("section rename 2", {QStringLiteral(" ")}),
            admin::BlankNameRefusal.arg(admin::SectionNameField));
    refused("rename a section with a line break", words("section rename 2", {QStringLiteral("Учебная\nработа")}),
            admin::ControlCharacterRefusal.arg(admin::SectionNameField, QStringLiteral("\\n")));
    refused(
        "rename a section too wide", words("section rename 2", {QString(256, QLatin1Char('x'))}),
        schema::widthRefusal(QStringLiteral("S_razdel"), QStringLiteral("tip_name"), QString(256, QLatin1Char('x'))));
    refused("rename an unknown section", words("section rename 9 Наука"), missing(admin::MissingSection, "9"));
    // Removing a row shortens the list of each column of its table, so both id and tip_name are
    // given; columns of other tables must keep their values.
    done("remove an unused section", words("section remove 2"), QStringLiteral("Раздел 2 «Учебная работа» удалён."),
         {{QStringLiteral("S_razdel.id"), QStringLiteral("1")},
          {QStringLiteral("S_razdel.tip_name"), QStringLiteral("Научная работа")}});
    // All four events lie in section 1, and the refusal states that number. Removing the section
    // would leave these events pointing at nothing.
    refused("remove a section in use", words("section remove 1"),
            admin::InUseRefusal.arg(admin::SectionKind, QStringLiteral("Научная работа"), QStringLiteral("1"),
                                    admin::SectionUsers, QStringLiteral("4")));
    refused("remove an unknown section", words("section remove 9"), missing(admin::MissingSection, "9"));

    done("rename a document type", words("doctype rename 2", {QStringLiteral("Акт приёмки")}),
         QStringLiteral("Тип документа 2 переименован: «Акт» → «Акт приёмки»."),
         {{QStringLiteral("s_file_opis.file_opis"), QStringLiteral("Отчёт,Акт приёмки")}});
    refused("rename a document type after another", words("doctype rename 2 ОТЧЁТ"),
            admin::DuplicateNameRefusal.arg(admin::DocTypeKind, QStringLiteral("ОТЧЁТ"), QStringLiteral("1"),
                                            QStringLiteral("Отчёт")));
    // The empty string reaches the command as an argument of its own, so this counts as a blank
    // name with exit code 1 and not as a missing argument with exit code 2.
    refused("rename a document type to nothing", words("doctype rename 2", {QString()}),
            admin::BlankNameRefusal.arg(admin::DocTypeNameField));
    refused("rename an unknown document type", words("doctype rename 9 Акт"), missing(admin::MissingDocType, "9"));
    done("remove an unused document type", words("doctype remove 2"), QStringLiteral("Тип документа 2 «Акт» удалён."),
         {{QStringLiteral("s_file_opis.id"), QStringLiteral("1")},
          {QStringLiteral("s_file_opis.file_opis"), QStringLiteral("Отчёт")}});
    refused("remove a document type in use", words("doctype remove 1"),
            admin::InUseRefusal.arg(admin::DocTypeKind, QStringLiteral("Отчёт"), QStringLiteral("1"),
                                    admin::DocTypeUsers, QStringLiteral("1")));
    refused("remove an unknown document type", words("doctype remove 9"), missing(admin::MissingDocType, "9"));
}

void AdminTest::dailyCommandsWriteOnlyWhatTheySay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(QString, note);
    QFETCH(QVariantMap, changed);

    // The rows of the data function rely on the keys given out here: they start at 1 and follow
    // the order of insertion. Adding something in the middle would shift the numbers in the
    // command lines and in the expected lists.
    test::Workspace ws;
    ws.addUser(QStringLiteral("Иванов Иван"), 1, 1, QStringLiteral("Pror#2020"));
    const qint64 executor = ws.addUser(QStringLiteral("Петрова Анна"), 0, 1, QStringLiteral("isp"));
    ws.addUser(QStringLiteral("Сидоров Пётр"), 1, 1);
    ws.addUser(QStringLiteral("Жуков Сергей"), 1, 0);
    const qint64 science = ws.addSection(QStringLiteral("Научная работа"));
    ws.addSection(QStringLiteral("Учебная работа"));
    const qint64 report = ws.addDocType(QStringLiteral("Отчёт"));
    ws.addDocType(QStringLiteral("Акт"));
    const qint64 first = ws.addEvent(science, QStringLiteral("Конференция"), 1);
    ws.addEvent(science, QStringLiteral("Семинар"), 1);
    ws.addEvent(science, QStringLiteral("Олимпиада"), 3);
    // The supervisor number 77 has no person behind it; this is the event whose supervisor is
    // gone, on which the rows about person 77 depend.
    ws.addEvent(science, QStringLiteral("Выставка"), 77);
    // One task and one report with a document make document type 1 count as used, and give the
    // final checks something to lose: a command that touched tasks, reports or files would be
    // noticed.
    const qint64 written = ws.addReport(ws.addTask(first, executor, QStringLiteral("Доклад")), executor, int(ReportStatus::New), 1,
                                        QByteArray("%PDF-1.4"), QStringLiteral("doklad.pdf"), report);
    const QMap<QString, QString> before = storedValues(ws.db());
    const QMap<qint64, QString> passwordsBefore = serverPasswords(ws.db());
    // On a server, proves that the query really returns verifiers. Without this, two empty maps
    // would compare equal at the end and the check for unchanged passwords would say nothing.
    QVERIFY(ws.db().engine().keepsPasswordHashes() || passwordsBefore.value(2).startsWith(QLatin1String("SCRAM-SHA-256$")));

    const AdminRun r = runAdmin(ws.path(), arguments);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
    // The expected state is the snapshot with the row's changes laid over it. A refused command
    // leaves it as it was, so the same comparison serves for both outcomes.
    QMap<QString, QString> expected = before;
    if (exitCode == 0) {
        QVERIFY2(r.out.contains(said), qPrintable(r.out));
        QVERIFY2(note.isEmpty() ? r.err.isEmpty() : r.err.contains(note), qPrintable(r.err));
        for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
            // Guards against a mistyped "table.column" in the data: insert() would quietly add a
            // new key, and this check names it before that happens.
            QVERIFY2(expected.contains(it.key()), qPrintable(it.key()));
            expected.insert(it.key(), it.value().toString());
        }
    } else {
        // The whole of standard error is compared, prefix and line end included, so a refusal may
        // not carry extra lines such as the words of a database driver.
        QCOMPARE(r.err, QStringLiteral("lantira-admin: %1\n").arg(said));
        QVERIFY(r.out.isEmpty());
    }
    // Nothing but what the command is for: no one's tasks, reports, documents or password.
    const QMap<QString, QString> after = storedValues(ws.db());
    // Goes through all stored columns, not just those the row names, and reports the first that
    // differs with its value, which points straight to the table a command should have left alone.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(),
                 qPrintable(QStringLiteral("%1: %2 instead of %3").arg(it.key(), after.value(it.key()), it.value())));
    // On a server the passwords are the roles': none changed either.
    QCOMPARE(serverPasswords(ws.db()), passwordsBefore);
    // storedValues leaves documents out, so the file of the report is read separately and compared
    // byte by byte.
    QCOMPARE(ws.readDocument(DocumentSlot::ReportFile, written), QByteArray("%PDF-1.4"));
}

void AdminTest::aBarredPersonLeavesTheLoginListUntilEnabled()
{
    test::Workspace ws;
    const qint64 boss = ws.addUser(QStringLiteral("Иванов Иван"), 1, 1, QStringLiteral("Pror#2020"));
    ws.addUser(QStringLiteral("Петрова Анна"), 0, 1);
    ws.addEvent(ws.addSection(QStringLiteral("Научная работа")), QStringLiteral("Конференция"), boss);
    // Opens a new DataModule on each call, because the command runs apart from it and the lists
    // must be loaded afresh to show what it wrote. It returns the names together with the number
    // of events, so one comparison covers both.
    const auto loginList = [&] {
        DataModule module(ws.databasePath());
        QStringList names;
        for (int row = 0; row < module.people->recordCount(); ++row)
            names << module.people->name(row);
        return std::pair{names, module.events->recordCount()};
    };
    // "Войти" of the boss: on a server through a connection of its own, as the server decides.
    const auto bossGetsIn = [&] {
        return ws.db().engine().keepsPasswordHashes() ? people::passwordMatches(ws.db(), boss, QStringLiteral("Pror#2020"))
                                : signsIn(ws.databasePath(), boss, QStringLiteral("Pror#2020"));
    };
    const QStringList everyone{QStringLiteral("Иванов Иван"), QStringLiteral("Петрова Анна")};
    QCOMPARE(loginList(), std::pair(everyone, 1));

    QCOMPARE(runAdmin(ws.path(), words("user disable 1")).exitCode, 0);
    // Out of the login list and refused at the login by key; their event stays in the lists.
    QCOMPARE(loginList(), std::pair(QStringList{QStringLiteral("Петрова Анна")}, 1));
    QVERIFY(!bossGetsIn());

    QCOMPARE(runAdmin(ws.path(), words("user enable 1")).exitCode, 0);
    QCOMPARE(loginList(), std::pair(everyone, 1));
    QVERIFY(bossGetsIn());
}

void AdminTest::namesThatCannotBeToldApartAreRefused_data()
{
    QTest::addColumn<QString>("command"); // user, section or doctype
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal"); // empty: the name is stored
    const QString nbsp(QChar(0x00A0));
    // These helpers build the exact refusal from the constants of the tool. The key in the
    // duplicate refusal is always "1", because the test stores one section, one document type and
    // one person beforehand.
    const auto blank = [](const QString &field) { return admin::BlankNameRefusal.arg(field); };
    const auto hidden = [](const QString &field, const char *shown) {
        return admin::ControlCharacterRefusal.arg(field, QLatin1String(shown));
    };
    const auto taken = [](const char *kind, const QString &name, const char *stored) {
        return admin::DuplicateNameRefusal.arg(QString::fromUtf8(kind), name, QStringLiteral("1"),
                                               QString::fromUtf8(stored));
    };
    const QString user = QStringLiteral("user");
    const QString section = QStringLiteral("section");
    const QString doctype = QStringLiteral("doctype");

    QTest::newRow("fio of spaces") << user << QStringLiteral("   ") << blank(admin::PersonNameField);
    // A tab is a control character too, but a name of nothing but white space is refused as blank,
    // so the blank check has to come before the one for control characters. No-break spaces count
    // as white space as well.
    QTest::newRow("fio of a tab and no-break spaces")
        << user << QStringLiteral("\t") + nbsp + nbsp << blank(admin::PersonNameField);
    QTest::newRow("empty fio") << user << QString() << blank(admin::PersonNameField);
    QTest::newRow("section of spaces") << section << QStringLiteral("  ") << blank(admin::SectionNameField);
    QTest::newRow("section of no-break spaces") << section << nbsp << blank(admin::SectionNameField);
    QTest::newRow("doctype of a space") << doctype << QStringLiteral(" ") << blank(admin::DocTypeNameField);

    QTest::newRow("fio with a line break")
        << user << QStringLiteral("Жуков\nСергей") << hidden(admin::PersonNameField, "\\n");
    // Printed raw by user list, the tabs would look like further columns, and the name would pass
    // for a complete row with a role and a password. The refusal shows the first offending
    // character in escaped form.
    QTest::newRow("fio forging a row with tabs")
        << user << QStringLiteral("Жуков\t1\t1\tзадан") << hidden(admin::PersonNameField, "\\t");
    QTest::newRow("fio with a carriage return")
        << user << QStringLiteral("Иванов\rПетров") << hidden(admin::PersonNameField, "\\r");
    QTest::newRow("fio with a terminal escape")
        << user << QStringLiteral("Иванов\x1b[2J") << hidden(admin::PersonNameField, "\\x1b");
    // U+202E reverses the direction in which the following text is displayed, so a name can look
    // like another one while its characters differ. It is refused like a control character.
    QTest::newRow("fio reversed by a direction mark")
        << user << QStringLiteral("Иванов") + QChar(0x202E) + QStringLiteral("вонавИ")
        << hidden(admin::PersonNameField, "\\u202e");
    QTest::newRow("fio with a line separator")
        << user << QStringLiteral("Иванов") + QChar(0x2028) + QStringLiteral("Пётр")
        << hidden(admin::PersonNameField, "\\u2028");
    QTest::newRow("section with a line break")
        << section << QStringLiteral("Наука\n2") << hidden(admin::SectionNameField, "\\n");
    QTest::newRow("doctype with a tab") << doctype << QStringLiteral("Акт\tприёмки")
                                        << hidden(admin::DocTypeNameField, "\\t");

    // Stored beforehand: section 1 «Научная работа», document type 1 «Отчёт».
    QTest::newRow("section in capitals") << section << QStringLiteral("НАУЧНАЯ РАБОТА")
                                         << taken("Раздел", QStringLiteral("НАУЧНАЯ РАБОТА"), "Научная работа");
    QTest::newRow("section in small letters")
        << section << QStringLiteral("научная работа")
        << taken("Раздел", QStringLiteral("научная работа"), "Научная работа");
    QTest::newRow("section with blanks around and between")
        << section << QStringLiteral(" Научная   работа ")
        << taken("Раздел", QStringLiteral(" Научная   работа "), "Научная работа");
    QTest::newRow("doctype with ё in capitals")
        << doctype << QStringLiteral("ОТЧЁТ") << taken("Тип документа", QStringLiteral("ОТЧЁТ"), "Отчёт");
    // Here the letter is written as е followed by U+0308, the combining diaeresis, which Unicode
    // treats as equal to the single letter ё. The names must be normalised before they are
    // compared, or the two would look alike and both be stored.
    QTest::newRow("doctype with a decomposed ё")
        << doctype << QStringLiteral("отче") + QChar(0x0308) + QStringLiteral("т")
        << taken("Тип документа", QStringLiteral("отче") + QChar(0x0308) + QStringLiteral("т"), "Отчёт");
    // Without the diaeresis it is a different letter, so the name counts as new. The comparison
    // ignores case, blanks and the way a letter is composed, but not the letters themselves.
    QTest::newRow("doctype with е for ё is another name") << doctype << QStringLiteral("Отчет") << QString();
    QTest::newRow("section of another word") << section << QStringLiteral("Научная работа 2") << QString();
    // Stored beforehand: person 1 «Иванов Иван». The login and executor lists show names only.
    const auto personTaken = [](const QString &name) {
        return admin::DuplicatePersonRefusal.arg(name, QStringLiteral("1"), QStringLiteral("Иванов Иван"));
    };
    QTest::newRow("fio of a namesake") << user << QStringLiteral("Иванов Иван") << personTaken(QStringLiteral("Иванов Иван"));
    QTest::newRow("fio in capitals with blanks around and between")
        << user << QStringLiteral(" ИВАНОВ   иван ") << personTaken(QStringLiteral(" ИВАНОВ   иван "));
    // Adding a patronymic is how a real namesake gets entered: the name then differs by more than
    // case and blanks.
    QTest::newRow("fio that tells the namesake apart is stored") << user << QStringLiteral("Иванов Иван Петрович") << QString();
}

void AdminTest::namesThatCannotBeToldApartAreRefused()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    test::Workspace ws;
    ws.addSection(QStringLiteral("Научная работа"));
    ws.addDocType(QStringLiteral("Отчёт"));
    ws.addUser(QStringLiteral("Иванов Иван"));
    // Sorting by id puts a newly added name last, so success is checked as the old list plus one
    // entry.
    const QString statement = command == QLatin1String("user")      ? QStringLiteral("SELECT fio FROM users ORDER BY id")
                              : command == QLatin1String("section") ? QStringLiteral("SELECT tip_name FROM S_razdel ORDER BY id")
                                                                    : QStringLiteral("SELECT file_opis FROM s_file_opis ORDER BY id");
    const QStringList before = column(ws.db(), statement);
    const QStringList arguments = command == QLatin1String("user")
        ? QStringList{command, QStringLiteral("add"), QStringLiteral("--fio"), name}
        : QStringList{command, QStringLiteral("add"), name};

    // The password line is given for all rows so that user add cannot fail for want of input; the
    // refusal must then be about the name.
    const AdminRun r = runAdmin(ws.path(), arguments, "secret\n");
    if (refusal.isEmpty()) {
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The name has to be stored exactly as typed. Folding case and blanks is a step of the
        // comparison and must not leak into the stored value.
        QCOMPARE(column(ws.db(), statement), before + QStringList{name});
        return;
    }
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(refusal), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(column(ws.db(), statement), before);
}

void AdminTest::tooLongNamesNameTheFieldAndItsWidth_data()
{
    QTest::addColumn<QStringList>("command"); // the name follows
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::newRow("person") << QStringList{QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("--fio")}
                            << QStringLiteral("users") << QStringLiteral("fio");
    QTest::newRow("section") << QStringList{QStringLiteral("section"), QStringLiteral("add")} << QStringLiteral("S_razdel")
                             << QStringLiteral("tip_name");
    QTest::newRow("document type") << QStringList{QStringLiteral("doctype"), QStringLiteral("add")}
                                   << QStringLiteral("s_file_opis") << QStringLiteral("file_opis");
}

void AdminTest::tooLongNamesNameTheFieldAndItsWidth()
{
    QFETCH(QStringList, command);
    QFETCH(QString, table);
    QFETCH(QString, column);
    test::Workspace ws;
    // The width is taken from the schema description, so the test keeps up when a column is
    // widened and checks that the tool obeys the same number.
    const int width = schema::column(table, column).width;
    // Letters count one each, as the column counts them, not by their bytes.
    const QString fits(width, QChar(0x0416));
    const QString wider = fits + QChar(0x0416);
    // The line break serves user add as an empty password; what matters is that the name is the
    // reason for the refusal.
    const AdminRun refused = runAdmin(ws.path(), command + QStringList{wider}, "\n");
    QCOMPARE(refused.exitCode, 1);
    // The refusal alone, on either engine: the field, its width, and no engine's or driver's words.
    QCOMPARE(refused.err, QStringLiteral("lantira-admin: %1\n").arg(schema::widthRefusal(table, column, wider)));
    QVERIFY2(refused.err.contains(QString::number(width)), qPrintable(refused.err));
    QCOMPARE(count(ws.db(), QStringLiteral("SELECT count(*) FROM %1").arg(table)), 0);

    const AdminRun stored = runAdmin(ws.path(), command + QStringList{fits}, "\n");
    QVERIFY2(stored.exitCode == 0 && stored.err.isEmpty(), qPrintable(stored.err));
    QCOMPARE(count(ws.db(), QStringLiteral("SELECT count(*) FROM %1").arg(table)), 1);
}

void AdminTest::newDatabasesAreForTheOwnerOnly_data()
{
    // Each command here makes a new database in its own way, and each must give it the same
    // private mode. The second column tells which file to look at, since copy writes to the file
    // named after --to.
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("made"); // the file the command makes
    QTest::newRow("init") << QStringList{QStringLiteral("init")} << QStringLiteral("res.dat");
    QTest::newRow("demo") << QStringList{QStringLiteral("demo")} << QStringLiteral("res.dat");
    QTest::newRow("import-jet") << QStringList{QStringLiteral("import-jet"), QStringLiteral("old.dat")} << QStringLiteral("res.dat");
    QTest::newRow("copy into a new file")
        << QStringList{QStringLiteral("copy"), QStringLiteral("--from"), QStringLiteral("source.dat"), QStringLiteral("--to"),
                       QStringLiteral("copy.dat")}
        << QStringLiteral("copy.dat");
}

void AdminTest::newDatabasesAreForTheOwnerOnly()
{
    QFETCH(QStringList, command);
    QFETCH(QString, made);
    if (test::Workspace::onServer())
        QSKIP("the modes of the files a command makes do not depend on the engine of the workspace");
    // The mask must be in place before the first file is made, and it stays until the end of the
    // test. Under 022 a file made without special care would be readable by others, which is what
    // the test has to be able to notice.
    const UsualUmask umask;
    QTemporaryDir dir;
    // Both source files are prepared for each row, although init and demo need neither. They are
    // called old.dat and source.dat so that res.dat stays free for the command under test.
    QVERIFY(QFile::copy(QDir(qEnvironmentVariable("LANTIRA_SOURCE_DIR")).absoluteFilePath(QStringLiteral("tests/data/legacy-res.dat")),
                        dir.filePath(QStringLiteral("old.dat"))));
    QCOMPARE(runAdmin(dir.path(), {QStringLiteral("--database"), QStringLiteral("source.dat"), QStringLiteral("init")}).exitCode, 0);
    // A database made before files were kept private: the copy is private all the same.
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("source.dat")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    const AdminRun r = runAdmin(dir.path(), command);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QString path = dir.filePath(made);
    // The mode is checked before the database is opened by the test, so what is seen is the work
    // of the command alone.
    QCOMPARE(modeOf(path), 0600);
    // The log and shared memory SQLite makes beside it take its mode.
    QCOMPARE(modesInUse(path), (QList<int>{0600, 0600, 0600}));
}

void AdminTest::initWithAGroupSharesTheDatabase()
{
    if (test::Workspace::onServer())
        QSKIP("a group is given to a file; who may use a server database is the server's to say");
    const UsualUmask umask;
    QTemporaryDir dir;
    // The group of the running process is used because an ordinary user may give a file to a group
    // they belong to, but not to a foreign one.
    const struct group *own = ::getgrgid(::getgid());
    QVERIFY(own);
    const QString group = QString::fromLocal8Bit(own->gr_name);

    const AdminRun shared = runAdmin(dir.path(), {QStringLiteral("init"), QStringLiteral("--group"), group});
    QVERIFY2(shared.exitCode == 0, qPrintable(shared.err));
    const QString path = dir.filePath(QStringLiteral("res.dat"));
    // The group gets reading and writing and others get nothing. The companions must have the same
    // mode: in write-ahead mode a member who cannot write the log or the shared memory cannot
    // write the database either.
    QCOMPARE(modeOf(path), 0660);
    QCOMPARE(groupOf(path), own->gr_gid);
    QCOMPARE(modesInUse(path), (QList<int>{0660, 0660, 0660}));
    // The folder would give companion files made by another member that member's own group.
    QCOMPARE(shared.err.trimmed(), admin::sharedFolderAdvice(path, group));
    QVERIFY2(shared.err.contains(QStringLiteral("chmod g+rwxs")), qPrintable(shared.err));
    // The leading 2 is the setgid bit, which makes new files take the group of the folder and not
    // that of whoever creates them. With it and group access in place the advice has no ground, so
    // the next run must print nothing.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 02770) == 0);
    const AdminRun inSharedFolder = runAdmin(dir.path(), {QStringLiteral("--database"), QStringLiteral("other.dat"),
                                                          QStringLiteral("init"), QStringLiteral("--group"), group});
    QVERIFY2(inSharedFolder.exitCode == 0 && inSharedFolder.err.isEmpty(), qPrintable(inSharedFolder.err));

    // A group the system does not have: nothing is made.
    const QStringList before = folderEntries(dir.path());
    const AdminRun unknown = runAdmin(dir.path(), {QStringLiteral("--database"), QStringLiteral("third.dat"), QStringLiteral("init"),
                                                   QStringLiteral("--group"), QStringLiteral("нет-такой-группы")});
    QCOMPARE(unknown.exitCode, 1);
    QVERIFY2(unknown.err.contains(QStringLiteral("«нет-такой-группы»")), qPrintable(unknown.err));
    QCOMPARE(folderEntries(dir.path()), before);
}

void AdminTest::listsShowHiddenCharactersEscaped_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    const QString user = QStringLiteral("user");
    QTest::newRow("line break") << user << QStringLiteral("Жуков\nСергей") << QStringLiteral("Жуков\\nСергей");
    QTest::newRow("Windows line break") << user << QStringLiteral("Жуков\r\nСергей")
                                        << QStringLiteral("Жуков\\r\\nСергей");
    // Printed raw, this name would make a second line that looks like a person with the number 99.
    // Escaped, it stays within one field of one row.
    QTest::newRow("a forged row") << user << QStringLiteral("Жуков\t1\t1\tзадан\n99\tАдминистратор")
                                  << QStringLiteral("Жуков\\t1\\t1\\tзадан\\n99\\tАдминистратор");
    QTest::newRow("terminal escape") << user << QStringLiteral("Иванов\x1b[2J") << QStringLiteral("Иванов\\x1b[2J");
    QTest::newRow("direction mark") << user << QStringLiteral("Иванов") + QChar(0x202E)
                                    << QStringLiteral("Иванов\\u202e");
    // A backslash of the name itself is doubled, so it never reads as an escaped line break.
    QTest::newRow("backslash and n") << user << QStringLiteral("Жуков\\nСергей")
                                     << QStringLiteral("Жуков\\\\nСергей");
    QTest::newRow("plain name") << user << QStringLiteral("Алексеева Мария-Луиза")
                                << QStringLiteral("Алексеева Мария-Луиза");
    QTest::newRow("section with a tab") << QStringLiteral("section") << QStringLiteral("Наука\t9")
                                        << QStringLiteral("Наука\\t9");
    QTest::newRow("doctype with a line break") << QStringLiteral("doctype") << QStringLiteral("Акт\n10\tПриказ")
                                               << QStringLiteral("Акт\\n10\\tПриказ");
}

void AdminTest::listsShowHiddenCharactersEscaped()
{
    QFETCH(QString, command);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    // Names stored by other means (an older file, a converted one) can hold anything.
    test::Workspace ws;
    // The row is written by the workspace, past the checks of the command, which would refuse most
    // of these names. The returned key is compared with the first field of the list.
    const qint64 id = command == QLatin1String("user")      ? ws.addUser(stored, 0, 1)
                      : command == QLatin1String("section") ? ws.addSection(stored)
                                                            : ws.addDocType(stored);
    const AdminRun r = runAdmin(ws.path(), {command, QStringLiteral("list")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.endsWith(QLatin1Char('\n')));
    // Removes just the final line break and keeps empty parts, so a blank or extra line caused by
    // the name would raise the count above the expected two, heading included.
    const QStringList lines = r.out.chopped(1).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    const QStringList fields = lines.at(1).split(QLatin1Char('\t'));
    // The row must have as many fields as the heading; a tab that slipped through would add one.
    QCOMPARE(fields.size(), lines.at(0).split(QLatin1Char('\t')).size());
    QCOMPARE(fields.at(0), QString::number(id));
    QCOMPARE(fields.at(1), shown);
}

// The bin's period is a setting of the database; purge erases what lay there longer, check counts it.
void AdminTest::binPurgeErasesWhatOutstayedItsPeriod()
{
    test::Workspace ws;
    const qint64 section = ws.addSection(QStringLiteral("Наука"));
    const qint64 boss = ws.addUser(QStringLiteral("Проректор"), 1);
    // Creates an event, moves it to the bin in the usual way, and then sets the date in
    // lantira_bin back by the given number of days, since the test cannot wait. The date comes
    // from the same function that computes the limit, so both have the same form.
    const auto binned = [&](const QString &name, int daysAgo) {
        const qint64 e = ws.addEvent(section, name, boss);
        events::remove(ws.db(), e, boss);
        ws.db().exec(QStringLiteral("UPDATE lantira_bin SET dat = :p1 WHERE id_proekti = :p2"),
                     {{QStringLiteral("p1"), events::binCutoff(daysAgo)}, {QStringLiteral("p2"), e}});
        return e;
    };
    // With the initial period of 30 days, 31 is past it and 7 is not. The check below therefore
    // has to count 2 events in the bin, 1 of them overdue.
    binned(QStringLiteral("Давнее"), 31);
    const qint64 week = binned(QStringLiteral("Недельное"), 7);

    AdminRun r = runAdmin(ws.path(), {QStringLiteral("check")});
    QVERIFY2(r.out.contains(QStringLiteral("Корзина: мероприятий 2, из них дольше срока хранения (30 дн.; их удаляет "
                                           "lantira-admin bin purge): 1\n")),
             qPrintable(r.out));
    r = runAdmin(ws.path(), {QStringLiteral("bin"), QStringLiteral("days")});
    QCOMPARE(r.out, QStringLiteral("Мероприятия хранятся в корзине 30 дн.\n"));
    r = runAdmin(ws.path(), {QStringLiteral("bin"), QStringLiteral("purge")});
    QCOMPARE(r.exitCode, 0);
    // The output names each event erased and then gives their number together with the period
    // applied, so the user sees what is gone for good.
    QCOMPARE(r.out, QStringLiteral("Удалено навсегда: «Давнее»\nУдалено из корзины мероприятий, пролежавших там дольше 30 дн.: 1.\n"));
    QCOMPARE(ws.joined(QStringLiteral("SELECT name FROM proekti")), QStringLiteral("Недельное"));
    // Shortening the period to 5 days makes the event of 7 days overdue at once. The setting is
    // kept in the database, so the next run of purge, a separate command, finds it.
    r = runAdmin(ws.path(), {QStringLiteral("bin"), QStringLiteral("days"), QStringLiteral("5")});
    QCOMPARE(r.exitCode, 0);
    r = runAdmin(ws.path(), {QStringLiteral("bin"), QStringLiteral("purge")});
    QVERIFY2(r.out.endsWith(QStringLiteral("дольше 5 дн.: 1.\n")), qPrintable(r.out));
    QVERIFY(!events::isInBin(ws.db(), week));
    // --older-than wins over the setting; wrong numbers are wrong usage and erase nothing.
    binned(QStringLiteral("Вчерашнее"), 1);
    // Had either value been read as 0 or ignored, the event of one day could have been erased; the
    // purge with a limit of 2 days further down reports 0 and the last purge still has it to
    // remove.
    for (const QString &wrong : {QStringLiteral("-1"), QStringLiteral("неделя")}) {
        r = runAdmin(ws.path(), {QStringLiteral("bin"), QStringLiteral("purge"), QStringLiteral("--older-than"), wrong});
        QCOMPARE(r.exitCode, 2);
    }
    QCOMPARE(runAdmin(ws.path(), {QStringLiteral("bin"), QStringLiteral("purge"), QStringLiteral("--older-than"), QStringLiteral("2")})
                 .out.endsWith(QStringLiteral(": 0.\n")),
             true);
    // With 0 days even yesterday's event is overdue, though the stored setting of 5 would keep it.
    // The empty table afterwards therefore shows that the option took precedence.
    QCOMPARE(runAdmin(ws.path(), {QStringLiteral("bin"), QStringLiteral("purge"), QStringLiteral("--older-than=0")}).exitCode, 0);
    QCOMPARE(ws.db().scalar(QStringLiteral("SELECT count(*) FROM proekti")).toInt(), 0);
}

void AdminTest::checkCountsDanglingReferences()
{
    test::Workspace ws;
    const qint64 section = ws.addSection(QStringLiteral("Наука"));
    const qint64 supervisor = ws.addUser(QStringLiteral("Проректор"), 1);
    const qint64 type = ws.addDocType(QStringLiteral("Акт"));
    // Each broken reference below is made on purpose and appears in the expected counts: two
    // events with the unknown supervisors 999 and 998, one task for event 777, and one report with
    // document type 55.
    const qint64 event = ws.addEvent(section, QStringLiteral("Есть проректор"), supervisor);
    ws.addEvent(section, QStringLiteral("Нет проректора"), 999);
    ws.addEvent(section, QStringLiteral("Ещё нет проректора"), 998);
    // Clears the section of one event. NULL means that no section is given, so the count for
    // id_tip must stay at 0.
    ws.db().exec(QStringLiteral("UPDATE proekti SET id_tip = NULL WHERE id = :id"), {{QStringLiteral("id"), event}});
    const qint64 task = ws.addTask(event, supervisor, QStringLiteral("Задача"));
    ws.addTask(777, supervisor, QStringLiteral("Задача без мероприятия"));
    ws.addReport(task, supervisor, int(ReportStatus::New), 1, {}, QStringLiteral("a.pdf"), type);
    const qint64 judged = ws.addReport(task, supervisor, int(ReportStatus::New), 1, {}, QStringLiteral("b.pdf"), 55);
    // A judgement, and three rows about an event erased since (done, to the bin, erased): the
    // journal keeps them on purpose.
    reports::setStatus(ws.db(), judged, ReportStatus::Rejected, supervisor, QStringLiteral("Нет подписи"));
    const qint64 gone = ws.addEvent(section, QStringLiteral("Удалённое"), supervisor);
    QVERIFY(events::markDone(ws.db(), gone, supervisor));
    events::remove(ws.db(), gone, supervisor);
    events::erase(ws.db(), gone, supervisor);

    const AdminRun r = runAdmin(ws.path(), {QStringLiteral("check")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QVERIFY(r.out.contains(QStringLiteral("Версия схемы: %1").arg(ws.db().engine().currentSchemaVersion())));
    QVERIFY(r.out.contains(QStringLiteral("в порядке")));
    // The keys are the labels printed by the command, child column first. Event 777 counts once,
    // for the task that names it; the report of a sound task does not add to it.
    const QMap<QString, int> expected = {
        {QStringLiteral("proekti.id_tip → S_razdel.id"), 0}, // no value is not a dangling reference
        {QStringLiteral("proekti.id_prorektor → users.id"), 2},
        {QStringLiteral("ispolniteli.id_proekti → proekti.id"), 1},
        {QStringLiteral("ispolniteli.id_users → users.id"), 0},
        {QStringLiteral("otcet.id_ispoln → ispolniteli.id"), 0},
        {QStringLiteral("otcet.id_users → users.id"), 0},
        {QStringLiteral("otcet.id_file_opis → s_file_opis.id"), 1},
    };
    // The line end is part of the text searched for, so an expected 1 is not satisfied by 10 or
    // 12.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(r.out.contains(QStringLiteral("  %1: %2\n").arg(it.key()).arg(it.value())),
                 qPrintable(it.key() + r.out));
    // Four rows in all, of which three belong to the erased event. They are reported apart from
    // the dangling references because they are meant to outlive it.
    QVERIFY2(r.out.contains(QStringLiteral("Журнал решений: записей 4, из них о мероприятиях, которых уже нет (хранятся "
                                           "намеренно): 3\n")),
             qPrintable(r.out));
    // A server database is no file: the verdict says what was checked.
    const bool server = !ws.db().engine().wholeInOneFile();
    QVERIFY2(r.out.endsWith((server ? admin::SoundServerSummary : admin::SoundFileSummary) + QLatin1Char('\n')), qPrintable(r.out));
    QVERIFY2(!server || !r.out.contains(QStringLiteral("файл")), qPrintable(r.out));
}

void AdminTest::checkRefusesWhatIsNotADatabase()
{
    QTemporaryDir dir;
    QFile garbage(dir.filePath(QStringLiteral("res.dat")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    // A file of letters without the SQLite header. Opening alone may not reveal this, as SQLite
    // reads the header when the first statement runs, so the command has to turn the late error
    // into its own message.
    garbage.write(QByteArray(8192, 'x'));
    garbage.close();
    const AdminRun r = runAdmin(dir.path(), {QStringLiteral("check")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains(QStringLiteral("не является базой данных")));
    QCOMPARE(
        runAdmin(dir.path(), {QStringLiteral("--database"), QStringLiteral("missing.dat"), QStringLiteral("check")})
            .exitCode,
        1);
    // Also covers the second run: checking missing.dat must fail without creating it, so the
    // folder still holds the one file.
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("res.dat")});
}

// A damaged file must not end the report at the first error. The test fixes the order of the
// output and requires that what can still be read is counted.
void AdminTest::checkReportsADamagedFileToTheEnd()
{
    QTemporaryDir dir;
    QVERIFY(writeDamagedDatabase(dir.filePath(QStringLiteral("res.dat"))));
    const AdminRun r = runAdmin(dir.path(), {QStringLiteral("check")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(admin::DamagedVerdict.arg(QStringLiteral("res.dat"))), qPrintable(r.err));
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Makes sure that the indexed lines below exist, because QList::at() with an index out of
    // range aborts the whole test program.
    QVERIFY2(lines.size() > 4, qPrintable(r.out));
    // First the version and what the integrity check found, then the counts, the verdict last.
    QVERIFY2(lines.at(0).startsWith(QStringLiteral("Версия схемы: %1 ").arg(schema::Version)), qPrintable(r.out));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("Целостность файла")) && lines.at(1).contains(QStringLiteral("повреждён")),
             qPrintable(r.out));
    QCOMPARE(lines.last(), QStringLiteral("Итог: файл повреждён."));
    // References of the sound tables are counted; those of the damaged one are named as not counted.
    QVERIFY2(r.out.contains(QStringLiteral("  proekti.id_prorektor → users.id: 0\n")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("  ispolniteli.id_users → users.id: 0\n")), qPrintable(r.out));
    for (const char *reference : {"otcet.id_ispoln → ispolniteli.id", "otcet.id_proekti → proekti.id"})
        QVERIFY2(r.out.contains(QStringLiteral("  %1: не подсчитаны").arg(QString::fromUtf8(reference))),
                 qPrintable(r.out));
}

void AdminTest::writesToADamagedFileAreRefused_data()
{
    // The commands cover all kinds of writing. Several name rows that the fixture does not have,
    // such as event 1, person 2 or document type 1; they must still be refused for the damage, so
    // that check comes before the search for the row.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("user add") << QStringList{QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("--fio"),
                                             QStringLiteral("Петрова Анна")};
    QTest::newRow("user passwd") << QStringList{QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("1")};
    QTest::newRow("section add") << QStringList{QStringLiteral("section"), QStringLiteral("add"),
                                                QStringLiteral("Учебная работа")};
    QTest::newRow("doctype add") << QStringList{QStringLiteral("doctype"), QStringLiteral("add"),
                                                QStringLiteral("Акт")};
    QTest::newRow("user disable") << words("user disable 1");
    QTest::newRow("user enable") << words("user enable 1");
    QTest::newRow("user set") << words("user set 1 --executor");
    QTest::newRow("event supervisor") << words("event supervisor 1 1");
    QTest::newRow("event supervisor --from") << words("event supervisor --from 1 --to 2");
    QTest::newRow("section rename") << words("section rename 1 Наука");
    QTest::newRow("doctype remove") << words("doctype remove 1");
}

void AdminTest::writesToADamagedFileAreRefused()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("res.dat"));
    QVERIFY(writeDamagedDatabase(path));
    // The digest covers the whole file, so even a change in the header counter by a write that was
    // begun and rolled back would show. The password line given below keeps user add and user
    // passwd from failing for another reason.
    const QByteArray before = digest(path);
    const AdminRun r = runAdmin(dir.path(), arguments, "secret\n");
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(admin::DamagedWriteRefusal.arg(QStringLiteral("res.dat"))), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(digest(path), before);
}

// Checks the demonstration data as a user of the program depends on it: each kind of row and
// status is present, the references are sound, the documents are readable, and the password
// printed is the one that works.
void AdminTest::demoHoldsEveryKindOfRowAndItsPasswordLogsIn()
{
    QTemporaryDir dir;
    const AdminRun r = runAdmin(dir.path(), {QStringLiteral("demo")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("res.dat")});
    // Captures the text up to the first blank or line end, so the generated password must not
    // contain blanks. The length check also catches a line that is missing, since captured(1) is
    // then empty.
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
    // char(10) is the line feed; at least one event name must span several lines, so that the
    // demonstration shows how the program deals with such names.
    QVERIFY(count(db, QStringLiteral("SELECT count(*) FROM proekti WHERE instr(name, char(10)) > 0")) >= 1);
    // A report can be in four states: the values 0, 1 and 2, or no value. NULL needs IS NULL,
    // because a comparison with = would never be true for it.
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
        QVERIFY(dates::isValidDateText(done.value(0).toString()));
    }
    // Done events are those with a value in dat_isp_fact. There must be one to show and at most
    // two, so most of the eight are still open.
    QVERIFY(doneEvents >= 1 && doneEvents <= 2);

    QSqlQuery events = db.exec(QStringLiteral("SELECT id, dat_isp_plan, dat FROM proekti"));
    while (events.next()) {
        const qint64 id = events.value(0).toLongLong();
        QVERIFY(QDateTime::fromString(events.value(1).toString(), dates::StorageFormat).isValid());
        QVERIFY(dates::isValidDateText(events.value(2).toString()));
        // documents::read writes into the device it is given, so the buffer has to be opened for
        // writing first. The start and end marks of a PDF show that the file came back whole;
        // trimmed() allows for a line break after the end mark.
        QBuffer order;
        order.open(QIODevice::WriteOnly);
        documents::read(db, DocumentSlot::EventOrder, id, order);
        QVERIFY(order.data().startsWith("%PDF-"));
        QVERIFY(order.data().trimmed().endsWith("%%EOF"));
    }
    // Compares the number of reports with the number of distinct owners that have a file with
    // content. DISTINCT keeps an owner with several rows from counting more than once, so equality
    // means that no report lacks its file.
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM otcet")),
             count(db, QStringLiteral("SELECT count(DISTINCT owner) FROM otcet_file1 WHERE length(bytes) > 0")));

    // Every name printed is someone who may log in, with the printed password.
    QSqlQuery people = db.exec(QStringLiteral("SELECT fio, mon, pass FROM users"));
    int listed = 0;
    while (people.next()) {
        const bool printed = r.out.contains(QStringLiteral("  ") + people.value(0).toString());
        // The names in the output and the people with mon = 1 must agree both ways: the barred
        // person may not be printed, and nobody else may be left out. Of six people, five are
        // listed.
        QCOMPARE(printed, people.value(1).toInt() == 1);
        listed += printed ? 1 : 0;
        // All six have the password, the barred one included, so enabling that person is enough to
        // let them in. The upper-case variant must fail, which relies on the password having a
        // small letter.
        QVERIFY(passwords::matches(people.value(2), password));
        QVERIFY(!passwords::matches(people.value(2), password.toUpper()));
    }
    QCOMPARE(listed, 5);

    // The program opens it: every shared list loads.
    DataModule module(dir.filePath(QStringLiteral("res.dat")));
    QCOMPARE(module.people->recordCount(), 5);
    QCOMPARE(module.supervisors->recordCount(), 2);
    QCOMPARE(module.events->recordCount(), 8);

    QTemporaryDir other;
    // A second database made in another folder must not show the same password, so it cannot be a
    // fixed one.
    const AdminRun second = runAdmin(other.path(), {QStringLiteral("demo")});
    QCOMPARE(second.exitCode, 0);
    QVERIFY(!second.out.contains(password));

    const QByteArray before = digest(dir.filePath(QStringLiteral("res.dat")));
    const AdminRun refused = runAdmin(dir.path(), {QStringLiteral("demo")});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(digest(dir.filePath(QStringLiteral("res.dat"))), before);
}

void AdminTest::demoWithAGivenPassword()
{
    QTemporaryDir dir;
    // The password contains a blank and is passed as one argument. It must be used whole, both in
    // the printed line and in the stored hashes.
    const AdminRun r =
        runAdmin(dir.path(), {QStringLiteral("--database"), QStringLiteral("demo.dat"), QStringLiteral("demo"),
                              QStringLiteral("--password"), QStringLiteral("Секрет 1")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains(QStringLiteral("Пароль у всех: Секрет 1\n")));
    Database db(dir.filePath(QStringLiteral("demo.dat")));
    QSqlQuery q = db.exec(QStringLiteral("SELECT pass FROM users"));
    while (q.next())
        QVERIFY(passwords::matches(q.value(0), QStringLiteral("Секрет 1")));
}

void AdminTest::initAndDemoFillOnlyAnEmptyServerDatabase_data()
{
    // The number of people is known beforehand: none after init and six after demo, as in the test
    // with a file.
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("people");
    QTest::newRow("init") << QStringList{QStringLiteral("init")} << 0;
    QTest::newRow("demo") << QStringList{QStringLiteral("demo"), QStringLiteral("--password"), QStringLiteral("Секрет 1")} << 6;
}

void AdminTest::initAndDemoFillOnlyAnEmptyServerDatabase()
{
    if (!test::Workspace::onServer())
        QSKIP("runs against the test server (LANTIRA_TEST_DATABASE)");
    QFETCH(QStringList, command);
    QFETCH(int, people);
    // The process number keeps two test programs that run at the same time on one server from
    // using the same database name.
    const QString name = QStringLiteral("lantira_admin_%1").arg(QCoreApplication::applicationPid());
    const QString location = EngineFace::forLocation(test::Workspace::testServer())->createDatabase(name);
    // Drops the database even when a check fails and returns early. It is declared before the
    // connections opened below, and locals are destroyed in reverse order, so those are closed
    // first; PostgreSQL refuses to drop a database that is still in use.
    const auto drop = qScopeGuard([&] { EngineFace::forLocation(test::Workspace::testServer())->dropDatabase(name); });
    QTemporaryDir dir;
    const QStringList arguments = QStringList{QStringLiteral("--database"), location} + command;

    const AdminRun made = runAdmin(dir.path(), arguments);
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    // Nothing of the server database lands in the folder, and no password is asked for or shown.
    QVERIFY(folderEntries(dir.path()).isEmpty());
    {
        Database db(location);
        // The schema of a server database has a version number of its own, so it is compared with
        // ServerVersion and not with Version, which the test with a file uses.
        QCOMPARE(db.schemaVersion(), schema::ServerVersion);
        QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM users")), people);
        // No hash is stored; the server lets each person in with the password given, unless barred.
        QSqlQuery q = db.exec(QStringLiteral("SELECT id, mon, pass FROM users"));
        // After init there are no people and the loop does nothing. After demo it tries to sign in
        // as each of the six, expecting success exactly where mon is 1, and a failure for the
        // password with a small first letter.
        while (q.next()) {
            QVERIFY(q.value(2).isNull());
            const qint64 id = q.value(0).toLongLong();
            QCOMPARE(signsIn(location, id, QStringLiteral("Секрет 1")), q.value(1).toInt() == 1);
            QVERIFY(!signsIn(location, id, QStringLiteral("секрет 1")));
        }
    }
    const AdminRun list =
        runAdmin(dir.path(), {QStringLiteral("--database"), location, QStringLiteral("user"), QStringLiteral("list")});
    QVERIFY2(list.exitCode == 0, qPrintable(list.err));
    const QStringList lines = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for each person and the heading. On a server a line has six fields: whether the
    // person may sign in stands in the fifth and their role in the sixth, which may not be empty.
    QCOMPARE(lines.size(), people + 1);
    for (const QString &line : lines.mid(1)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields.at(4),
                 fields.at(2) == QLatin1String("1") ? QStringLiteral("разрешён") : QStringLiteral("выключен"));
        QVERIFY(!fields.at(5).isEmpty());
    }
    const AdminRun check = runAdmin(dir.path(), {QStringLiteral("--database"), location, QStringLiteral("check")});
    QVERIFY2(check.exitCode == 0 && check.out.endsWith(admin::SoundServerSummary + QLatin1Char('\n')),
             qPrintable(check.out + check.err));

    // A database that holds tables is never filled again.
    const AdminRun again = runAdmin(dir.path(), arguments);
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("уже содержит таблицы")), qPrintable(again.err));
    // Opens a new connection after the refused run: the number of people must be as before, so
    // neither a second set of demonstration people nor an emptied table has come of it.
    Database db(location);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM users")), people);
}

// Starts the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in this source file and not in a header, so the output of moc has to be included after
// it.
QTEST_GUILESS_MAIN(AdminTest)
#include "tst_admin.moc"
