// Converting an old Jet res.dat: compared value by value with mdbtools' own mdb-export.
#include "admin/newdatabase.h"
#include "admin/textdates.h"
#include "data/access.h"
#include "data/database.h"
#include "data/dates.h"
#include "data/datamodule.h"
#include "data/documents.h"
#include "data/engineface.h"
#include "data/files.h"
#include "data/passwords.h"
#include "data/people.h"
#include "support/admintool.h"
#include "support/workspace.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>

using namespace lantira;

using test::AdminRun;
using test::folderEntries;
using test::runAdmin;

namespace {

// The path is built from LANTIRA_SOURCE_DIR, so the test can run from any build folder. When the
// variable is unset, QDir falls back to the working directory; initTestCase checks that the file
// exists and prints the path it tried.
QString fixturePath()
{
    return QDir(qEnvironmentVariable("LANTIRA_SOURCE_DIR"))
        .absoluteFilePath(QStringLiteral("tests/data/legacy-res.dat"));
}

// The note on removed temporary files, up to the list of names.
QString stalePartsNote()
{
    // Takes the text before the first "%1", so the note is recognised whatever file names follow
    // it. The killed-conversion test looks for it both where it must be missing and where it must
    // appear.
    return admin::StalePartsRemoved.section(QStringLiteral("%1"), 0, 0);
}

// A cell as mdb-export writes it; it writes no value as an unquoted NULL.
struct Cell
{
    QByteArray text;
    // Tells the text "NULL", which arrives in quotes, from no value, which arrives bare. A
    // default-made Cell is unquoted and empty, so isNull() is false for it.
    bool quoted = false;
    bool isNull() const { return !quoted && text == "NULL"; }
};
using Row = QList<Cell>;

// Walks the bytes once with one state, inside or outside quotes. For example, 1,"a ""b""",NULL and
// a newline give one row of three cells: 1, then a "b" marked as quoted, then a bare NULL that
// counts as no value.
QList<Row> parseCsv(const QByteArray &csv)
{
    QList<Row> rows;
    Row row;
    Cell cell;
    bool inQuotes = false;
    // Set once the current line has shown a character other than a separator. It matters only for
    // a last line without a newline, where it decides whether there is still a row to add.
    bool any = false;
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const char c = csv.at(i);
        if (inQuotes) {
            // A doubled quote must be tested before a single one, otherwise the first half of the
            // pair would end the cell. The extra step of i skips the second half.
            if (c == '"' && i + 1 < csv.size() && csv.at(i + 1) == '"') {
                cell.text += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                cell.text += c;
            }
        } else if (c == '"') {
            inQuotes = true;
            cell.quoted = true;
            // Set here as well because a last line consisting of just "" has a cell but no text.
            any = true;
        } else if (c == ',') {
            row.append(cell);
            // A fresh cell also clears the quoted flag; carried over, it would turn a following
            // bare NULL into text.
            cell = {};
        } else if (c == '\n') {
            // Only a newline outside quotes ends a row. Inside quotes it is added to the cell
            // above, which is how a name with a line break stays in one piece.
            row.append(cell);
            rows.append(row);
            row = {};
            cell = {};
            any = false;
        } else {
            cell.text += c;
            any = true;
        }
    }
    // Adds a last row that has no closing newline. A line ending in a comma is caught by the
    // non-empty row, since its final cell has no characters.
    if (any || !row.isEmpty()) {
        row.append(cell);
        rows.append(row);
    }
    return rows;
}

// The table as mdb-export reads it: header, then rows keyed by id.
struct Exported
{
    QStringList header;
    QMap<qint64, Row> rows;
    // An unknown id or column does not fail: QMap and QList give a default Cell, whose text is
    // empty and whose isNull() is false. Callers that need to notice a missing row check
    // rows.contains first.
    Cell cell(qint64 id, const QString &column) const { return rows.value(id).value(header.indexOf(column)); }
};

// Runs mdb-export for one table and parses what it prints. Binary columns come as hex digits, so
// callers decode them with QByteArray::fromHex, and date-times come in a fixed year-first form. A
// program that cannot start prints nothing, which gives an empty result that initTestCase rejects.
Exported mdbExport(const QString &file, const QString &table)
{
    QProcess p;
    p.start(QStringLiteral("mdb-export"),
            {QStringLiteral("-b"), QStringLiteral("hex"), QStringLiteral("-0"), QStringLiteral("NULL"),
             QStringLiteral("-T"), QStringLiteral("%Y-%m-%d %H:%M:%S"), file, table});
    p.waitForFinished(120000);
    const QList<Row> rows = parseCsv(p.readAllStandardOutput());
    Exported e;
    // Without this, first() below would be called on an empty list, which Qt does not allow.
    if (rows.isEmpty())
        return e;
    for (const Cell &c : rows.first())
        e.header.append(QString::fromUtf8(c.text));
    // The first column is taken as the key, so the id has to come first in each table. QMap keeps
    // the keys sorted, and the test for new keys relies on this when it takes lastKey() as the
    // highest id.
    for (const Row &r : rows.mid(1))
        e.rows.insert(r.value(0).text.toLongLong(), r);
    return e;
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The list is built on the first call and shared after that. It drives both the exports in
// initTestCase and the data rows of the tests that run once per table.
const QStringList &tables()
{
    static const QStringList names
        = {QStringLiteral("S_razdel"), QStringLiteral("s_file_opis"), QStringLiteral("users"),
           QStringLiteral("proekti"),  QStringLiteral("ispolniteli"), QStringLiteral("otcet")};
    return names;
}

} // namespace

// One conversion, made in initTestCase, is shared by most tests; they compare it with m_exported,
// the same file read by mdb-export. A test that changes the shared database has to undo that, as
// the password test does with a guard and the key test with a rollback. Tests that need a refused,
// blocked or killed conversion work in temporary folders of their own.
class ImportJetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyValueMatchesTheSource_data();
    void everyValueMatchesTheSource();
    void documentsMatchTheSource();
    void noValueAndEmptyTextStayApart_data();
    void noValueAndEmptyTextStayApart();
    void oldPasswordsLogIn_data();
    void oldPasswordsLogIn();
    void theProgramOpensTheConvertedDatabase();
    void newRowsGetKeysAboveTheImportedOnes_data();
    void newRowsGetKeysAboveTheImportedOnes();
    void reportAndProgressTellWhatWasDone();
    void refusesWhatItCannotConvertAndWritesNothing_data();
    void refusesWhatItCannotConvertAndWritesNothing();
    void neverReplacesAnExistingDatabase();
    void aKilledConversionIsClearedByTheNextRun();
    void textDatesBecomeDayMonthYearWhenCertain_data();
    void textDatesBecomeDayMonthYearWhenCertain();

private:
    // Working folder of the shared conversion, deleted with its contents when the test object
    // goes. m_db is declared later and therefore destroyed earlier, so no open database is left in
    // the folder at that point.
    QTemporaryDir m_dir;
    // The converted database: res.dat in the folder, or a database of its own on the test server.
    QString m_location;
    // Stays empty when the conversion goes into a file; cleanupTestCase uses this to decide
    // whether there is a database to drop.
    QString m_serverDatabase;
    QString m_source;
    // Exit code and both output streams of the shared conversion, kept because the report test
    // reads them long after the run.
    AdminRun m_run;
    // A pointer, because the database can be opened only after the conversion has created it.
    std::unique_ptr<Database> m_db;
    // Each export costs a process start and a full parse, so it is done once per table and kept by
    // table name.
    QMap<QString, Exported> m_exported;
};

void ImportJetTest::initTestCase()
{
    QVERIFY2(QFile::exists(fixturePath()), qPrintable(fixturePath()));
    // A skip here also skips the test functions that follow, since Qt Test runs none of them
    // unless initTestCase succeeds. Without mdb-export there would be nothing independent to
    // compare with.
    if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
        QSKIP("mdb-export (mdbtools) is not installed.");
    m_source = m_dir.filePath(QStringLiteral("old.dat"));
    // The tool works on a copy, so the fixture in the source tree is not what it opens.
    QVERIFY(QFile::copy(fixturePath(), m_source));
    if (test::Workspace::onServer()) {
        // Into a server database with no tables yet, as a site moving to a server would.
        m_serverDatabase = QStringLiteral("lantira_jet_%1").arg(QCoreApplication::applicationPid());
        // The process id in the name keeps test programs running at the same time on one server
        // apart. createDatabase returns the location that is then passed to the tool and opened by
        // the tests.
        m_location = EngineFace::forLocation(test::Workspace::testServer())->createDatabase(m_serverDatabase);
        m_run = runAdmin(m_dir.path(), {QStringLiteral("--database"), m_location, QStringLiteral("import-jet"), QStringLiteral("old.dat")});
        QVERIFY2(m_run.exitCode == 0, qPrintable(m_run.err));
        QCOMPARE(folderEntries(m_dir.path()), QStringList{QStringLiteral("old.dat")});
    } else {
        m_location = m_dir.filePath(QStringLiteral("res.dat"));
        m_run = runAdmin(m_dir.path(), {QStringLiteral("import-jet"), QStringLiteral("old.dat")});
        QVERIFY2(m_run.exitCode == 0, qPrintable(m_run.err));
        // Comparing the complete listing, rather than just looking for res.dat, also shows that no
        // temporary file was left beside the result.
        QCOMPARE(folderEntries(m_dir.path()), (QStringList{QStringLiteral("old.dat"), QStringLiteral("res.dat")}));
    }
    m_db = std::make_unique<Database>(m_location);
    for (const QString &table : tables()) {
        m_exported.insert(table, mdbExport(m_source, table));
        // An empty export would let the later comparisons pass without comparing anything, so each
        // table must bring at least one row.
        QVERIFY2(!m_exported.value(table).rows.isEmpty(), qPrintable(table));
    }
}

void ImportJetTest::cleanupTestCase()
{
    // The connection is closed before the drop, because a server may refuse to drop a database
    // that is still in use. The pointer is null if initTestCase stopped early, and reset() accepts
    // that.
    m_db.reset();
    if (!m_serverDatabase.isEmpty())
        EngineFace::forLocation(test::Workspace::testServer())->dropDatabase(m_serverDatabase);
}

void ImportJetTest::everyValueMatchesTheSource_data()
{
    QTest::addColumn<QString>("table");
    for (const QString &table : tables())
        QTest::newRow(qPrintable(table)) << table;
}

void ImportJetTest::everyValueMatchesTheSource()
{
    QFETCH(QString, table);
    const Exported source = m_exported.value(table);
    // The loop below walks the converted rows only, so a row lost on the way would go unnoticed
    // there. Equal counts, together with the check that each id exists in the source, close that
    // gap.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong(),
             qint64(source.rows.size()));

    QSqlQuery q = m_db->exec(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table));
    int compared = 0;
    while (q.next()) {
        const qint64 id = q.value(QStringLiteral("id")).toLongLong();
        QVERIFY2(source.rows.contains(id), qPrintable(QStringLiteral("%1 id=%2").arg(table).arg(id)));
        // The columns come from the old file's header, so a column that exists only in the
        // converted table is not looked at.
        for (const QString &column : source.header) {
            // Documents are compared by the documents module below; their own columns stay empty.
            if (column == QLatin1String("prikaz") || column == QLatin1String("file1"))
                continue;
            const QString where = QStringLiteral("%1 id=%2 %3").arg(table).arg(id).arg(column);
            // Reading a column that does not exist gives an invalid QVariant, which is null and
            // could pass for a missing value below. The index check comes first for that reason.
            QVERIFY2(q.record().indexOf(column) >= 0, qPrintable(where));
            const Cell expected = source.cell(id, column);
            const QVariant actual = q.value(column);
            if (column == QLatin1String("pass") && !m_db->engine().keepsPasswordHashes()) {
                // A server checks passwords itself and keeps no value of them, not even a hash.
                QVERIFY2(actual.isNull(), qPrintable(where));
            } else if (column == QLatin1String("pass")) {
                if (expected.isNull()) {
                    // Both forms are accepted because the export shows an empty password like a
                    // missing one. noValueAndEmptyTextStayApart tells them apart for chosen
                    // people.
                    QVERIFY2(actual.isNull() || actual.toString().isEmpty(), qPrintable(where));
                } else {
                    QVERIFY2(actual.toString().startsWith(QLatin1String("$argon2id$")), qPrintable(where));
                    // An argon2id hash includes a random salt, so it cannot be predicted and
                    // compared as text. The old password from the export is checked against the
                    // stored hash instead.
                    QVERIFY2(passwords::matches(actual, QString::fromUtf8(expected.text)), qPrintable(where));
                }
            } else if (column == QLatin1String("progr_opis") || column == QLatin1String("otcet")
                       || column == QLatin1String("reg_list")) {
                // Compared separately because a null and a zero-byte value both turn into an empty
                // QByteArray and would look equal on the next line.
                QCOMPARE(actual.isNull(), expected.isNull());
                QCOMPARE(actual.toByteArray(), QByteArray::fromHex(expected.text));
            } else if (expected.isNull()) {
                // mdb-export writes empty text like no value; which of the two it is, is checked below.
                QVERIFY2(actual.isNull()
                             || (actual.metaType().id() == QMetaType::QString && actual.toString().isEmpty()),
                         qPrintable(where));
            } else {
                QVERIFY2(!actual.isNull(), qPrintable(where));
                // A server hands a date-time over as one; it is compared in the form stored here.
                const QString shown = actual.metaType().id() == QMetaType::QDateTime
                    ? actual.toDateTime().toString(dates::StorageFormat)
                    : actual.toString();
                QCOMPARE(shown, QString::fromUtf8(expected.text));
            }
            ++compared;
        }
    }
    // Shows that the loop reached every cell it should. The two tables with a document column have
    // one column fewer to compare: 10 rows with 12 columns would have to give 10 * 11 = 110.
    QCOMPARE(
        compared,
        source.rows.size()
            * (source.header.size() - (table == QLatin1String("proekti") || table == QLatin1String("otcet") ? 1 : 0)));
}

void ImportJetTest::documentsMatchTheSource()
{
    struct Slot
    {
        QString table;
        QString column;
        DocumentSlot slot;
    };
    // These two totals are about the fixture, not the conversion: they are checked at the end so
    // that the test cannot pass on documents that are all small and non-empty.
    int zeroByte = 0;
    qint64 largest = 0;
    for (const Slot &s : {Slot{QStringLiteral("proekti"), QStringLiteral("prikaz"), DocumentSlot::EventOrder},
                          Slot{QStringLiteral("otcet"), QStringLiteral("file1"), DocumentSlot::ReportFile}}) {
        const Exported source = m_exported.value(s.table);
        // Walks the source rows, so a document that was not carried over is found too.
        for (auto it = source.rows.cbegin(); it != source.rows.cend(); ++it) {
            const Cell expected = source.cell(it.key(), s.column);
            const QString where = QStringLiteral("%1 id=%2").arg(s.table).arg(it.key());
            if (expected.isNull()) {
                // A size of -1 means there is no document, which differs from 0, the size of a
                // document with no bytes.
                QCOMPARE(documents::size(*m_db, s.slot, it.key()), qint64(-1));
                continue;
            }
            QBuffer stored;
            stored.open(QIODevice::WriteOnly);
            documents::read(*m_db, s.slot, it.key(), stored);
            const QByteArray original = QByteArray::fromHex(expected.text);
            // Comparing digests keeps megabytes of content out of the check, and a failure names
            // just the table and id.
            QVERIFY2(sha256(stored.data()) == sha256(original), qPrintable(where));
            QCOMPARE(documents::size(*m_db, s.slot, it.key()), qint64(original.size()));
            zeroByte += original.isEmpty() ? 1 : 0;
            largest = std::max(largest, qint64(original.size()));
        }
    }
    // The fixture's edge cases are really there: zero-byte documents and one of megabytes.
    QVERIFY(zeroByte >= 1);
    QVERIFY(largest >= 3'000'000);
}

void ImportJetTest::noValueAndEmptyTextStayApart_data()
{
    // mdb-export cannot show these apart; the old file's row null masks do.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QVariant>("expected");
    // A QVariant that was never given a value is null, while one holding an empty string is not.
    // The test compares exactly this difference.
    const QVariant none;
    const QVariant empty = QStringLiteral("");
    QTest::newRow("event 5 has no link") << QStringLiteral("SELECT url FROM proekti WHERE id = 5") << none;
    QTest::newRow("event 6 has an empty link") << QStringLiteral("SELECT url FROM proekti WHERE id = 6") << empty;
    QTest::newRow("event 8 has no order file name")
        << QStringLiteral("SELECT prikaz_file FROM proekti WHERE id = 8") << none;
    QTest::newRow("person 4 has no password") << QStringLiteral("SELECT pass FROM users WHERE id = 4") << none;
    // A server keeps no password values at all.
    QTest::newRow("person 7 has an empty password")
        << QStringLiteral("SELECT pass FROM users WHERE id = 7") << (test::Workspace::onServer() ? none : empty);
    QTest::newRow("a report without ver keeps none") << QStringLiteral("SELECT ver FROM otcet WHERE id = 2") << none;
    QTest::newRow("a report without good keeps none") << QStringLiteral("SELECT good FROM otcet WHERE id = 7") << none;
    // sum() over no rows is null in SQL, so a result of 0 also proves that the empty document has
    // a stored row and was not dropped.
    QTest::newRow("event 2's order has zero bytes")
        << QStringLiteral("SELECT sum(length(bytes)) FROM proekti_prikaz WHERE owner = 2") << QVariant(0);
    // Character 10 is the line feed. SQLite's comparison already yields 1 or 0; the CASE gives the
    // server's answer the same form, so one expected value serves both.
    QTest::newRow("a line break is kept")
        << (test::Workspace::onServer() ? QStringLiteral("SELECT CASE WHEN strpos(name, chr(10)) > 0 THEN 1 ELSE 0 END FROM proekti WHERE id = 3")
                                        : QStringLiteral("SELECT instr(name, char(10)) > 0 FROM proekti WHERE id = 3"))
        << QVariant(1);
    QTest::newRow("a 50-character name is whole")
        << QStringLiteral("SELECT length(name) FROM proekti WHERE id = 4") << QVariant(50);
}

void ImportJetTest::noValueAndEmptyTextStayApart()
{
    QFETCH(QString, statement);
    QFETCH(QVariant, expected);
    const QVariant actual = m_db->scalar(statement);
    // Nullness is compared first because toString() turns a null into an empty string, which would
    // hide the very difference tested here.
    QCOMPARE(actual.isNull(), expected.isNull());
    if (!expected.isNull())
        QCOMPARE(actual.toString(), expected.toString());
}

void ImportJetTest::oldPasswordsLogIn_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("mixed case") << 1 << QStringLiteral("Pror#2020") << true;
    QTest::newRow("other letter case") << 1 << QStringLiteral("pror#2020") << false;
    QTest::newRow("inner blank, Cyrillic") << 3 << QStringLiteral("Вася 1") << true;
    // One blank more than the real password must be refused, so the typed text may not be trimmed
    // before the check.
    QTest::newRow("trailing blank added") << 3 << QStringLiteral("Вася 1 ") << false;
    QTest::newRow("no password: empty box") << 4 << QString() << true;
    QTest::newRow("no password: anything else") << 4 << QStringLiteral("x") << false;
    QTest::newRow("empty password: empty box") << 7 << QString() << true;
}

void ImportJetTest::oldPasswordsLogIn()
{
    QFETCH(int, id);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    // Through the login list the program shows and the check that its "Войти" runs.
    DataModule module(m_location);
    // Moves the list to the person, so that key() below gives the id being tested.
    QVERIFY(module.people->locate(NameList::Key, id));
    if (m_db->engine().keepsPasswordHashes()) {
        // With a file the imported hash can be checked at once, and the rest of the test, which
        // needs a server, is left out.
        QCOMPARE(people::passwordMatches(module.db(), module.people->key(), typed), accepted);
        return;
    }
    // On a server the imported people have no password: the old one gets nobody in, nor does an empty box...
    QVERIFY(!module.signIn(module.people->key(), typed));
    // ...until the administrator gives them one, and then only that one, never an empty one. Taken away
    // again afterwards, so each row starts from the import.
    const Cell old = m_exported.value(QStringLiteral("users")).cell(id, QStringLiteral("pass"));
    // A person without an old password gets an empty one here, which counts as having none.
    access::passwordChanged(*m_db, id, old.isNull() ? QString() : QString::fromUtf8(old.text));
    // QCOMPARE leaves the function when it fails. The guard runs on that path too, so a failed row
    // does not leave its password behind for the next one.
    const auto takeBack = qScopeGuard([&] { access::passwordChanged(*m_db, id, QString()); });
    // On a server an empty box is refused even where a file would accept it. Person 4 with nothing
    // typed has accepted = true, but typed is empty, so the expected result is false.
    QCOMPARE(module.signIn(module.people->key(), typed), accepted && !typed.isEmpty());
}

void ImportJetTest::theProgramOpensTheConvertedDatabase()
{
    DataModule module(m_location);
    const Exported users = m_exported.value(QStringLiteral("users"));
    const Exported events = m_exported.value(QStringLiteral("proekti"));
    int loginable = 0;
    for (const Row &r : users.rows)
        loginable += r.value(users.header.indexOf(QStringLiteral("mon"))).text == "1" ? 1 : 0;
    // The list has to hold exactly the people whose mon is 1 in the old file, not all the rows of
    // users.
    QCOMPARE(module.people->recordCount(), loginable);
    // The further users column stays in the table; the people list reads only what it shows and uses.
    int withPost = 0;
    for (const Row &r : users.rows)
        withPost += r.value(users.header.indexOf(QStringLiteral("dolgn"))).isNull() ? 0 : 1;
    // If nobody had a value in dolgn, the next comparison would be 0 with 0 and show nothing about
    // the column being carried over.
    QVERIFY(withPost > 0);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(dolgn) FROM users")).toInt(), withPost);
    // The count of Name + 1 means that Name is the last column of the list, so an extra column of
    // the table does not appear in it.
    QCOMPARE(module.people->columnCount(), NameList::Name + 1);
    // An event whose supervisor names nobody stays out of the list, as before.
    int withSupervisor = 0;
    // Counts the events whose id_prorektor is an existing user id. A missing value is the text
    // NULL, which toLongLong() reads as 0, so it counts as nobody unless a user 0 exists.
    for (const Row &r : events.rows)
        withSupervisor
            += users.rows.contains(r.value(events.header.indexOf(QStringLiteral("id_prorektor"))).text.toLongLong())
            ? 1
            : 0;
    // The fixture must contain at least one event without a valid supervisor, otherwise the
    // comparison below could not show that such events are left out.
    QVERIFY(withSupervisor < events.rows.size());
    QCOMPARE(module.events->recordCount(), withSupervisor);
    QVERIFY(module.events->locateEvent(1));
    QCOMPARE(module.events->field(EventList::PlannedDate).toString(), QStringLiteral("08.02.2020"));
    // The journal starts empty: the old database kept no judgements.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM lantira_journal")).toInt(), 0);
}

void ImportJetTest::newRowsGetKeysAboveTheImportedOnes_data()
{
    QTest::addColumn<QString>("table");
    for (const QString &table : tables())
        QTest::newRow(qPrintable(table)) << table;
}

void ImportJetTest::newRowsGetKeysAboveTheImportedOnes()
{
    QFETCH(QString, table);
    // Tried inside a transaction that is rolled back, so the other tests see the import as it was.
    Database db(m_location);
    // Declared after db and so destroyed before it, while the connection is still open. Nothing
    // commits it, so the delete and the insert are undone even if a check fails.
    Transaction tx(db);
    const qint64 highest = m_exported.value(table).rows.lastKey();
    // Even after the highest imported row is gone, its key is not given again.
    db.exec(QStringLiteral("DELETE FROM %1 WHERE id = :id").arg(table), {{QStringLiteral("id"), highest}});
    // The insert names no key, so the database has to choose one. If the highest key was 43 and
    // its row is gone, taking the highest remaining key plus one could give 43 again; the result
    // must be 44 or more.
    const qint64 fresh = db.insertedKey(db.exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table))).toLongLong();
    QVERIFY2(fresh > highest, qPrintable(QStringLiteral("%1 > %2").arg(fresh).arg(highest)));
}

void ImportJetTest::reportAndProgressTellWhatWasDone()
{
    qint64 documents = 0;
    qint64 bytes = 0;
    for (const auto &[table, column] : {std::pair{QStringLiteral("proekti"), QStringLiteral("prikaz")},
                                        std::pair{QStringLiteral("otcet"), QStringLiteral("file1")}}) {
        const Exported e = m_exported.value(table);
        for (auto it = e.rows.cbegin(); it != e.rows.cend(); ++it) {
            const Cell c = e.cell(it.key(), column);
            if (!c.isNull()) {
                ++documents;
                // The export writes two hex digits per byte, so 6 digits are 3 bytes. A zero-byte
                // document adds nothing here but is still counted as a document.
                bytes += c.text.size() / 2;
            }
        }
    }
    for (const QString &table : tables()) {
        const int rows = int(m_exported.value(table).rows.size());
        // The word boundary keeps users from matching inside a name such as id_users, because an
        // underscore is a word character. The newline after the number keeps 4 from matching the
        // start of 43.
        QVERIFY2(m_run.out.contains(QRegularExpression(QStringLiteral("\\b%1\\s*: %2\n").arg(table).arg(rows))),
                 qPrintable(table));
        // arg() replaces both places marked %2, so this asks for the final progress line of a
        // table, for example 12 of 12 rows.
        QVERIFY2(m_run.err.contains(QStringLiteral("%1: %2 из %2 строк").arg(table).arg(rows)), qPrintable(m_run.err));
    }
    QVERIFY2(m_run.out.contains(QStringLiteral("Документов: %1, всего %2.").arg(documents).arg(files::sizeText(bytes))),
             qPrintable(m_run.out));
    // The report has to name a column of users that was carried over in addition to those the
    // program uses.
    QVERIFY(m_run.out.contains(QStringLiteral("users перенесены: dolgn")));
    // A file gets the passwords as hashes; a server none, and the report names everyone waiting for one.
    const Exported users = m_exported.value(QStringLiteral("users"));
    if (m_db->engine().keepsPasswordHashes()) {
        int passwords = 0;
        for (const Row &r : users.rows)
            passwords += r.value(users.header.indexOf(QStringLiteral("pass"))).isNull() ? 0 : 1;
        // The blank after the number ends it, so 1 does not match the beginning of 12.
        QVERIFY2(m_run.out.contains(QStringLiteral("Паролей заменено хешами argon2id: %1 ").arg(passwords)),
                 qPrintable(m_run.out));
    } else {
        QStringList everyone;
        for (auto it = users.rows.cbegin(); it != users.rows.cend(); ++it)
            everyone << QStringLiteral("%1 %2").arg(it.key()).arg(
                QString::fromUtf8(users.cell(it.key(), QStringLiteral("fio")).text));
        // The expected lines come from the program's own function, so this checks who is listed
        // and in what order (ascending id, the order of the map), not the wording.
        const QString waiting = admin::waitingForPasswordLines(m_location, everyone).join(QLatin1Char('\n'));
        QVERIFY2(m_run.out.contains(waiting + QLatin1Char('\n')), qPrintable(m_run.out));
        QVERIFY2(!m_run.out.contains(QLatin1String("argon2id")), qPrintable(m_run.out));
    }

    // Dangling references, counted independently from what mdb-export reads.
    const auto keys = [&](const QString &table) {
        // operator[] returns the stored table itself, so both iterators belong to the same map.
        // value() would hand out a separate temporary copy for each.
        return QSet<qint64>(m_exported[table].rows.keyBegin(), m_exported[table].rows.keyEnd());
    };
    // A reference dangles when it has a value but the target table has no row with that id. No
    // value does not count, while a stored 0 does unless a row 0 exists.
    const auto dangling = [&](const QString &table, const QString &column, const QString &target) {
        const Exported e = m_exported.value(table);
        const QSet<qint64> targets = keys(target);
        int n = 0;
        for (auto it = e.rows.cbegin(); it != e.rows.cend(); ++it) {
            const Cell c = e.cell(it.key(), column);
            n += !c.isNull() && !targets.contains(c.text.toLongLong()) ? 1 : 0;
        }
        return n;
    };
    int total = 0;
    for (const auto &[table, column, target] :
         {std::tuple{QStringLiteral("proekti"), QStringLiteral("id_tip"), QStringLiteral("S_razdel")},
          std::tuple{QStringLiteral("proekti"), QStringLiteral("id_prorektor"), QStringLiteral("users")},
          std::tuple{QStringLiteral("ispolniteli"), QStringLiteral("id_proekti"), QStringLiteral("proekti")},
          std::tuple{QStringLiteral("ispolniteli"), QStringLiteral("id_users"), QStringLiteral("users")},
          std::tuple{QStringLiteral("otcet"), QStringLiteral("id_ispoln"), QStringLiteral("ispolniteli")},
          std::tuple{QStringLiteral("otcet"), QStringLiteral("id_users"), QStringLiteral("users")},
          std::tuple{QStringLiteral("otcet"), QStringLiteral("id_file_opis"), QStringLiteral("s_file_opis")},
          std::tuple{QStringLiteral("otcet"), QStringLiteral("id_proekti"), QStringLiteral("proekti")}}) {
        const int n = dangling(table, column, target);
        total += n;
        // The line is required for a count of 0 as well, so the report must list each of these
        // references and not just the broken ones.
        const QString line = QStringLiteral("  %1.%2 → %3.id: %4\n").arg(table, column, target).arg(n);
        QVERIFY2(m_run.out.contains(line), qPrintable(line + m_run.out));
    }
    // Makes sure that the fixture has dangling references at all; with zeros alone the counts
    // would prove little.
    QVERIFY(total >= 2);
    // A password never reaches the terminal.
    for (const Row &r : users.rows) {
        const Cell pass = r.value(users.header.indexOf(QStringLiteral("pass")));
        // One or two characters could turn up in the output by chance, for instance inside a row
        // count, so passwords that short are not searched for.
        if (!pass.isNull() && pass.text.size() > 2)
            QVERIFY(!m_run.out.contains(QString::fromUtf8(pass.text))
                    && !m_run.err.contains(QString::fromUtf8(pass.text)));
    }
}

void ImportJetTest::refusesWhatItCannotConvertAndWritesNothing_data()
{
    QTest::addColumn<QByteArray>("find"); // bytes of the fixture to change...
    QTest::addColumn<QByteArray>("replace"); // ...into these; an empty find: `replace` is the whole file
    QTest::addColumn<QString>("message");
    // Builds the byte form in which the names stand in the file, two bytes per character: the 11
    // letters of ispolniteli become 22 bytes. The QByteArray copies them, so it outlives the local
    // string.
    const auto utf16 = [](const char *s) {
        const QString text = QString::fromLatin1(s);
        return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    };
    // Three neighbouring values are searched for together, since a single small number would occur
    // in many places of the file.
    const auto ints = [](std::initializer_list<qint32> values) {
        QByteArray b;
        for (qint32 v : values)
            b.append(reinterpret_cast<const char *>(&v), 4); // little-endian, as Jet stores them
        return b;
    };
    QTest::newRow("missing file") << QByteArray("-") << QByteArray() << QStringLiteral("не найден");
    // A lone "-" in find stands for no file at all; the test function recognises it and does not
    // create old.dat.
    QTest::newRow("empty file") << QByteArray() << QByteArray()
                                << QStringLiteral("не является базой данных Microsoft Jet");
    QTest::newRow("text file") << QByteArray() << QByteArray("id;name\n1;x\n").repeated(500)
                               << QStringLiteral("не является базой данных Microsoft Jet");
    // The replacement is as long as the original, so nothing else in the file moves and the
    // changed name is the only damage.
    QTest::newRow("a table is missing") << utf16("ispolniteli") << utf16("ispolnitelX")
                                        << QStringLiteral("нет таблиц: ispolniteli");
    QTest::newRow("a column is missing") << utf16("dat_isp_plan") << utf16("dat_isp_plaX")
                                         << QStringLiteral("нет столбцов: proekti.dat_isp_plan");
    // The last report repeats the key of the one before: found only at the very end.
    QTest::newRow("a key repeats") << ints({43, 34, 6}) << ints({42, 34, 6})
                                   << QStringLiteral("id=42 встречается в таблице дважды");
}

void ImportJetTest::refusesWhatItCannotConvertAndWritesNothing()
{
    QFETCH(QByteArray, find);
    QFETCH(QByteArray, replace);
    QFETCH(QString, message);
    QTemporaryDir dir;
    if (find != "-") {
        QByteArray bytes = replace;
        if (!find.isEmpty()) {
            QFile fixture(fixturePath());
            QVERIFY(fixture.open(QIODevice::ReadOnly));
            bytes = fixture.readAll();
            // The bytes must occur exactly once. If the fixture changes, this fails clearly
            // instead of altering nothing or several places.
            QCOMPARE(bytes.count(find), 1);
            bytes.replace(find, replace);
        }
        // Goes out of scope at the end of this block, which closes the file and writes out its
        // buffer before the tool reads it.
        QFile old(dir.filePath(QStringLiteral("old.dat")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(bytes);
    }
    // Taken after old.dat was written, so any later difference comes from the tool, be it new.dat
    // or a leftover temporary file.
    const QStringList before = folderEntries(dir.path());
    const AdminRun r = runAdmin(dir.path(), {QStringLiteral("import-jet"), QStringLiteral("old.dat"),
                                             QStringLiteral("--database"), QStringLiteral("new.dat")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // Nothing may be reported as done when the conversion is refused; the reason goes to the error
    // stream alone.
    QVERIFY(r.out.isEmpty());
    QCOMPARE(folderEntries(dir.path()), before);
}

void ImportJetTest::neverReplacesAnExistingDatabase()
{
    QTemporaryDir dir;
    QVERIFY(QFile::copy(fixturePath(), dir.filePath(QStringLiteral("old.dat"))));
    QFile existing(dir.filePath(QStringLiteral("res.dat")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    // Closing writes the buffered text to disk, so the tool finds the content there, and lets the
    // same object be opened for reading below.
    existing.close();
    const AdminRun r = runAdmin(dir.path(), {QStringLiteral("import-jet"), QStringLiteral("old.dat")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains(QStringLiteral("уже существует")));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("keep me"));
}

void ImportJetTest::aKilledConversionIsClearedByTheNextRun()
{
    QTemporaryDir dir;
    QVERIFY(QFile::copy(fixturePath(), dir.filePath(QStringLiteral("old.dat"))));
    // Named like temporary files but not provably this tool's: they stay whatever happens.
    for (const char *name : {"res.dat.part-notes.txt", "res.dat.part-0badf00d"}) {
        QFile other(dir.filePath(QLatin1String(name)));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("kept");
    }
    // The state before any conversion: old.dat and the two decoys. It is subtracted below to find
    // what the first run created.
    const QStringList others = folderEntries(dir.path());

    // A conversion caught while it writes: stopped, so that its files are certainly in use.
    QProcess first;
    first.setWorkingDirectory(dir.path());
    first.start(test::adminToolPath(), {QStringLiteral("import-jet"), QStringLiteral("old.dat")});
    QVERIFY(first.waitForStarted());
    // Limits the search to 60 seconds, so a tool that hangs before writing makes the test fail
    // instead of running forever.
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        // Its write-ahead log is there once the new database takes rows.
        if (!QDir(dir.path()).entryList({QStringLiteral("res.dat.part-*-wal")}, QDir::Files).isEmpty()) {
            ::kill(pid_t(first.processId()), SIGSTOP);
            break;
        }
        // Waits up to 2 ms before the next look, which also notices a tool that finished before it
        // was caught. Then the folder has only res.dat as a new file, and the check for at least
        // two parts below fails.
        if (first.waitForFinished(2))
            break;
    }
    QStringList parts = folderEntries(dir.path());
    for (const QString &name : others)
        parts.removeOne(name);
    // At least the unfinished database and its write-ahead log have to be there, otherwise nothing
    // was caught in the middle of writing.
    QVERIFY2(parts.size() >= 2, qPrintable(parts.join(QLatin1Char(' '))));

    // Another run meanwhile leaves them alone.
    const AdminRun beside = runAdmin(dir.path(), {QStringLiteral("import-jet"), QStringLiteral("old.dat")});
    ::kill(pid_t(first.processId()), SIGKILL);
    // Waits until the process is really gone, since the next run may clear the files only then.
    // The kill comes before the checks on the other run, so a failing check does not leave a
    // stopped process behind, and the killed tool has no chance to delete its own files.
    first.waitForFinished();
    QVERIFY2(beside.exitCode == 0, qPrintable(beside.err));
    QVERIFY2(!beside.err.contains(stalePartsNote()), qPrintable(beside.err));
    for (const QString &name : parts)
        QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));

    // Once their writer is dead, the next run removes them and says which.
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("res.dat"))));
    // The run made in the meantime had produced res.dat, which is removed first because the tool
    // refuses to replace an existing database.
    const AdminRun next = runAdmin(dir.path(), {QStringLiteral("import-jet"), QStringLiteral("old.dat")});
    QVERIFY2(next.exitCode == 0, qPrintable(next.err));
    QVERIFY2(next.err.contains(stalePartsNote()), qPrintable(next.err));
    for (const QString &name : parts)
        QVERIFY2(next.err.contains(name), qPrintable(name + QLatin1Char('\n') + next.err));
    // Sorted after adding the new name, because the comparison with the folder listing depends on
    // the order.
    QStringList left = others + QStringList{QStringLiteral("res.dat")};
    left.sort();
    QCOMPARE(folderEntries(dir.path()), left);
    QFile kept(dir.filePath(QStringLiteral("res.dat.part-0badf00d")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("kept"));
}

void ImportJetTest::textDatesBecomeDayMonthYearWhenCertain_data()
{
    using lantira::admin::TextDate;
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("outcome");
    // The outcomes are passed as int, matching the column type, so the enum need not be known to
    // Qt's type system.
    const int kept = int(TextDate::Outcome::Kept);
    const int converted = int(TextDate::Outcome::Converted);
    const int unclear = int(TextDate::Outcome::Unclear);
    QTest::newRow("already right") << "31.01.2020"
                                   << "31.01.2020" << kept;
    QTest::newRow("empty") << ""
                           << "" << kept;
    // With dots the day is taken to come first, so 1.2.2020 is converted although both numbers
    // could be a month. With slashes the same doubt leads to Unclear, as a later row shows.
    QTest::newRow("short day and month") << "1.2.2020"
                                         << "01.02.2020" << converted;
    QTest::newRow("blanks around") << " 31.01.2020 "
                                   << "31.01.2020" << converted;
    QTest::newRow("with a time of day") << "31.01.2020 0:00:00"
                                        << "31.01.2020" << converted;
    QTest::newRow("ISO") << "2020-01-31"
                         << "31.01.2020" << converted;
    QTest::newRow("ISO date-time") << "2020-01-31T10:15:00"
                                   << "31.01.2020" << converted;
    QTest::newRow("day first, certain") << "31/01/2020"
                                        << "31.01.2020" << converted;
    // No month 31 exists, so the second number has to be the day and the order is certain.
    QTest::newRow("month first, certain") << "01/31/2020"
                                          << "31.01.2020" << converted;
    // Either order gives the fifth of May, so there is nothing to doubt.
    QTest::newRow("same either way") << "05-05-2020"
                                     << "05.05.2020" << converted;
    // This could be 2 March or 3 February. An unclear text is returned exactly as it was, and the
    // following rows expect the same.
    QTest::newRow("could be two days") << "02/03/2020"
                                       << "02/03/2020" << unclear;
    QTest::newRow("two-digit year") << "31.01.20"
                                    << "31.01.20" << unclear;
    // Three numbers in the right places are not enough: February has no day 31, so the date is not
    // accepted as already right.
    QTest::newRow("no such day") << "31.02.2020"
                                 << "31.02.2020" << unclear;
    QTest::newRow("words") << "в течение года"
                           << "в течение года" << unclear;
}

void ImportJetTest::textDatesBecomeDayMonthYearWhenCertain()
{
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(int, outcome);
    const admin::TextDate date = admin::normalizeTextDate(text);
    QCOMPARE(date.value, value);
    QCOMPARE(int(date.outcome), outcome);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(ImportJetTest)
#include "tst_import_jet.moc"
