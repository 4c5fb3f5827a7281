// The data layer: schema rules, FORMAT, the shared lists, data sets, commands and documents.
#include "data/command.h"
#include "data/datamodule.h"
#include "data/dates.h"
#include "data/events.h"
#include "data/documents.h"
#include "data/files.h"
#include "data/schema.h"
#include "support/filesystem.h"
#include "support/locks.h"
#include "support/memory.h"
#include "support/testlist.h"
#include "support/workspace.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include <optional>

#include <unistd.h>

using namespace lantira;

namespace {

// Streams `size` pseudo-random bytes without holding them.
class PatternDevice final : public QIODevice
{
public:
    // Opens itself on construction, so it can be handed straight to documents::write or
    // QCryptographicHash::addData, which read from an open device.
    explicit PatternDevice(qint64 size) : m_size(size) { open(QIODevice::ReadOnly); }
    // Sequential means no seeking: a reader must take the bytes in order and cannot go back for a
    // second pass. That is why each use of the data below builds a new PatternDevice.
    bool isSequential() const override { return true; }
    // QIODevice reads ahead into its own buffer, so m_pos can be past what the caller has taken.
    // Adding the base count puts those buffered bytes back; without it the device would seem to
    // end too early.
    qint64 bytesAvailable() const override { return m_size - m_pos + QIODevice::bytesAvailable(); }

protected:
    // Fills at most max bytes and stops at m_size: with 10 bytes left and max 4096 it gives 10,
    // and after that 0. The count can never go negative, because m_pos grows only by n.
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 n = std::min(max, m_size - m_pos);
        // Each byte depends on its absolute position alone, so two devices of one size give the
        // same stream however the reads are cut. Position 0 gives 0; position 1 gives 2654435761
        // >> 13 = 324027, whose low byte is 187. The product is computed in 64 bits and stays far
        // from overflow at the 64 MiB used here.
        for (qint64 i = 0; i < n; ++i)
            data[i] = char(((m_pos + i) * 2654435761u) >> 13);
        m_pos += n;
        return n;
    }
    // QIODevice declares this pure virtual, so it must exist; -1 reports an error to whoever tries
    // to write.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_size;
    // Position of the next byte to generate, not of the next byte the caller will see, since the
    // base class may hold some in its buffer.
    qint64 m_pos = 0;
};

// Hashes what is written to it.
class HashDevice final : public QIODevice
{
public:
    // Ready for writing as soon as it exists. Only the running hash state is kept, so a document
    // of any length passes through without adding to the memory that
    // largeDocumentMovesWithBoundedMemory measures.
    HashDevice() : m_hash(QCryptographicHash::Sha256) { open(QIODevice::WriteOnly); }
    QByteArray result() const { return m_hash.result(); }
    // Total bytes accepted. It is compared with the expected size before the hashes are, so a
    // transfer that stops short shows as a wrong length and not just as a different digest.
    qint64 written = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // Takes the whole block every time and returns len, so a writer never sees a partial write
    // from this device.
    qint64 writeData(const char *data, qint64 len) override
    {
        m_hash.addData(QByteArrayView(data, len));
        written += len;
        return len;
    }

private:
    QCryptographicHash m_hash;
};

// Stores a report row with the file given by setDocumentFile("p4", ...) as its document.
std::unique_ptr<Command> reportInsert(Database &db)
{
    // The tests set p1, p4 and, where the stored name matters, p7. The other parameters stay
    // unset, so the statement has to run with them left without a value.
    auto insert = std::make_unique<Command>(
        db, QStringLiteral("OtsIns"),
        QStringList{QStringLiteral("insert into otcet (id_ispoln, id_users, dat, file1, id_file_opis, opis, file_name) "
                                   "VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7)")});
    // Ties p4 to the slot of the report's file, so setDocumentFile can name a path for it and the
    // content can later be read back through DocumentSlot::ReportFile. It is done here, before any
    // caller gets the command.
    insert->declareDocumentParam(QStringLiteral("p4"), DocumentSlot::ReportFile);
    return insert;
}

} // namespace

// QtTest runs the private slots as tests in the order they are declared. Where a slot has a
// partner ending in _data, that one runs first and the test is repeated for each row it adds, with
// QFETCH reading the row. The class has no data members, and tests that need a database make their
// own Workspace or temporary folder, so nothing passes from one test to the next.
class DataTest : public QObject
{
    Q_OBJECT

private slots:
    void textWidthsAreEnforced_data();
    void textWidthsAreEnforced();
    void firstReportGetsVersionOneNotChecked();
    void keysAreNeverReused();
    void formatPresentsDays_data();
    void formatPresentsDays();
    void dateTextValidation_data();
    void dateTextValidation();
    void sharedListsHaveTheirFieldNames();
    void listsFollowInnerJoins();
    void dataSetSortsFiltersAndKeepsCurrentRow();
    void refreshKeepsCurrentRowAndSort();
    void rereadingPlacesTheCurrentRow_data();
    void rereadingPlacesTheCurrentRow();
    void refreshRowsTouchesOnlyTheseRows_data();
    void refreshRowsTouchesOnlyTheseRows();
    void refreshRowsPlacesNewRowsByTheListsOwnOrder();
    void dataSetKeepsTheModelContract();
    void onlyDeclaredFieldsAreDates_data();
    void onlyDeclaredFieldsAreDates();
    void sortAndFilterCombine_data();
    void sortAndFilterCombine();
    void refreshSortsChangedValuesAgain();
    void sharedListsSortTheirDateTextsByDay_data();
    void sharedListsSortTheirDateTextsByDay();
    void commandIsAllOrNothing();
    void databaseFileIsNeverADocument_data();
    void databaseFileIsNeverADocument();
    void documentsRoundTrip_data();
    void documentsRoundTrip();
    void largeDocumentMovesWithBoundedMemory();
    void listsNeverReadDocuments();
    void openRefusesWhatIsNotOurs();
    void openRefusesWhatIsNotARegularFile_data();
    void openRefusesWhatIsNotARegularFile();
    void folderThatCannotBeWrittenIsNamed_data();
    void folderThatCannotBeWrittenIsNamed();
    void engineFailuresAreToldInRussian_data();
    void engineFailuresAreToldInRussian();
    void pickedDocumentIsARegularFileReadToItsEnd_data();
    void pickedDocumentIsARegularFileReadToItsEnd();
    void sizesReadAsPeopleReadThem_data();
    void sizesReadAsPeopleReadThem();
    void textsWithANulCharacterAreRefused_data();
    void textsWithANulCharacterAreRefused();
    void aMovedFileRefusesEveryWrite_data();
    void aMovedFileRefusesEveryWrite();
};

// Widths are counted in characters. The 10 of the dat columns is exactly the length of a text date
// such as 01.02.2026, so those columns have no room for a date with a time.
void DataTest::textWidthsAreEnforced_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("width");
    QTest::newRow("proekti.name") << "proekti" << "name" << 50;
    QTest::newRow("proekti.prikaz_file") << "proekti" << "prikaz_file" << 150;
    QTest::newRow("proekti.url") << "proekti" << "url" << 250;
    QTest::newRow("proekti.dat") << "proekti" << "dat" << 10;
    QTest::newRow("proekti.dat_isp_fact") << "proekti" << "dat_isp_fact" << 10;
    QTest::newRow("users.fio") << "users" << "fio" << 100;
    QTest::newRow("ispolniteli.opis") << "ispolniteli" << "opis" << 150;
    QTest::newRow("ispolniteli.dat") << "ispolniteli" << "dat" << 10;
    QTest::newRow("otcet.file_name") << "otcet" << "file_name" << 150;
    QTest::newRow("otcet.dat") << "otcet" << "dat" << 10;
}

// Checks both sides of each limit: a text of exactly the width must come back unchanged, and one
// character more must be refused with an Error and leave no second row.
void DataTest::textWidthsAreEnforced()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(int, width);
    test::Workspace ws;
    // Cyrillic counts by characters, not bytes.
    const QString exact(width, QChar(0x0416));
    // Table and column names cannot be bound as parameters, so they are put in by arg() from the
    // fixed rows above, while the value itself is bound as :v. The other columns of the row are
    // left to the schema.
    ws.db().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (:v)").arg(table, column), {{QStringLiteral("v"), exact}});
    // arg() fills places by number, not by position in the text: %1 is the table and %2 the column
    // here too, although %2 comes first.
    QCOMPARE(ws.db().scalar(QStringLiteral("SELECT %2 FROM %1").arg(table, column)).toString(), exact);
    try {
        // One character over: for proekti.name this is 50 Cyrillic letters and an x, 51
        // characters. In UTF-8 the accepted text already takes 100 bytes, so a limit counted in
        // bytes would have refused the first insert.
        ws.db().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (:v)").arg(table, column),
                     {{QStringLiteral("v"), exact + QLatin1Char('x')}});
        // QFAIL records the failure and returns from the function, so reaching this line ends the
        // test and the handler below is not involved.
        QFAIL("a value wider than its column was stored");
    } catch (const Error &e) {
        // The message has to name both the column and its limit, so that it tells which field to
        // shorten and to what length.
        QVERIFY2(e.message().contains(column) && e.message().contains(QString::number(width)), qPrintable(e.message()));
    }
    QCOMPARE(ws.db().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt(), 1);
}

void DataTest::firstReportGetsVersionOneNotChecked()
{
    test::Workspace ws;
    // The insert gives neither ver nor good, so the values checked below can only come from the
    // schema. It also names a task and a user that this test never added, so the row must be
    // accepted without them.
    ws.db().exec(QStringLiteral("INSERT INTO otcet (id_ispoln, id_users, dat) VALUES (1, 1, '01.02.2026')"));
    QCOMPARE(ws.db().scalar(QStringLiteral("SELECT ver FROM otcet")).toInt(), 1);
    QCOMPARE(ws.db().scalar(QStringLiteral("SELECT good FROM otcet")).toInt(), int(ReportStatus::New));
}

void DataTest::keysAreNeverReused()
{
    test::Workspace ws;
    const qint64 user = ws.addUser(QStringLiteral("Иванов"), 1);
    const qint64 first = ws.addEvent(ws.addSection(QStringLiteral("Наука")), QStringLiteral("A"), user);
    // With the table empty, a plain SQLite row id would start again from 1 and the next event
    // would get the key of the deleted one. Anything that still held the old key would then point
    // to the wrong event, so the new key must be strictly greater.
    ws.db().exec(QStringLiteral("DELETE FROM proekti"));
    const qint64 second = ws.addEvent(1, QStringLiteral("B"), user);
    QVERIFY(second > first);
}

// A stored text that begins with a real ISO day is turned into day.month.year, whatever time
// follows it and whether a blank or a T stands between them. Everything else comes back unchanged,
// including days that do not exist, so no stored text is lost by being shown.
void DataTest::formatPresentsDays_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("shown");
    QTest::newRow("date-time") << QVariant(QStringLiteral("2020-01-31 00:00:00")) << QVariant(QStringLiteral("31.01.2020"));
    QTest::newRow("date-time with time") << QVariant(QStringLiteral("2021-12-05 14:30:00")) << QVariant(QStringLiteral("05.12.2021"));
    QTest::newRow("text date") << QVariant(QStringLiteral("01.12.2020")) << QVariant(QStringLiteral("01.12.2020"));
    // A null variant that still has the type QString: it stands for SQL NULL and not for an empty
    // text, and must come back as NULL.
    QTest::newRow("no value") << QVariant(QMetaType::fromType<QString>()) << QVariant(QMetaType::fromType<QString>());
    QTest::newRow("date with a T before the time") << QVariant(QStringLiteral("2024-02-29T08:00:00")) << QVariant(QStringLiteral("29.02.2024"));
    QTest::newRow("blanks around a date") << QVariant(QStringLiteral(" 2020-01-31 ")) << QVariant(QStringLiteral("31.01.2020"));
    QTest::newRow("no such day stays as stored") << QVariant(QStringLiteral("31.02.2020")) << QVariant(QStringLiteral("31.02.2020"));
    QTest::newRow("no such ISO day stays as stored") << QVariant(QStringLiteral("2023-02-29 00:00:00")) << QVariant(QStringLiteral("2023-02-29 00:00:00"));
    QTest::newRow("not a date stays as stored") << QVariant(QStringLiteral("скоро")) << QVariant(QStringLiteral("скоро"));
}

void DataTest::formatPresentsDays()
{
    QFETCH(QVariant, stored);
    QFETCH(QVariant, shown);
    test::Workspace ws;
    // FORMAT is called from inside a statement because lists use it there, as the query in
    // onlyDeclaredFieldsAreDates does.
    const QVariant v = ws.db().scalar(QStringLiteral("SELECT FORMAT(:v,'dd.MM.yyyy')"), {{QStringLiteral("v"), stored}});
    // Nullness is compared first, because toString() of a null variant is an empty string and
    // would look the same as a stored empty text.
    QCOMPARE(v.isNull(), shown.isNull());
    if (!shown.isNull())
        QCOMPARE(v.toString(), shown.toString());
}

void DataTest::dateTextValidation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("day") << "31.01.2020" << true;
    QTest::newRow("leap day") << "29.02.2024" << true;
    QTest::newRow("no such day") << "31.02.2020" << false;
    // What an input mask leaves when its digits are cleared: the dots stay and blanks fill the
    // places. It must count as no date, just like the partly typed year in the next row.
    QTest::newRow("emptied mask") << "  .  .    " << false;
    QTest::newRow("partial") << "12.03.20  " << false;
    QTest::newRow("empty") << "" << false;
}

void DataTest::dateTextValidation()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(dates::isValidDateText(text), valid);
}

void DataTest::sharedListsHaveTheirFieldNames()
{
    test::Workspace ws;
    const qint64 boss = ws.addUser(QStringLiteral("Петров"), 1);
    const qint64 event = ws.addEvent(ws.addSection(QStringLiteral("Наука")), QStringLiteral("Конференция"), boss,
                                     QStringLiteral("2026-05-20 00:00:00"), QStringLiteral("21.05.2026"));
    ws.addTask(event, boss, QStringLiteral("Подготовить доклад"), QStringLiteral("10.05.2026"));
    ws.addDocType(QStringLiteral("Отчёт"));
    // The rows above must exist before this line. The module opens its shared lists while it is
    // constructed, and a list shows later changes only after it is read again.
    DataModule dm;
    // Exactly the columns a window shows or uses, each where its enumerator says: the events list
    // is the one that grows.
    QCOMPARE(dm.events->columnCount(), EventList::DoneDate + 1);
    // The single event is the current row as soon as the list opens, so key() and field() can be
    // used without a locate() first.
    QCOMPARE(dm.events->key().toLongLong(), event);
    QCOMPARE(dm.events->supervisorName(), QStringLiteral("Петров"));
    QCOMPARE(dm.events->supervisor().toLongLong(), boss);
    QCOMPARE(dm.events->field(EventList::Name).toString(), QStringLiteral("Конференция"));
    // The plan is stored as a date-time, 2026-05-20 00:00:00, and shown as a day; the done date
    // was stored as text in day.month.year form already. Both columns must look alike in the list.
    QCOMPARE(dm.events->field(EventList::PlannedDate).toString(), QStringLiteral("20.05.2026"));
    QCOMPARE(dm.events->field(EventList::DoneDate).toString(), QStringLiteral("21.05.2026"));
    QVERIFY(dm.events->isDone());

    dm.myTasks->close();
    // The person is changed between close() and open(), so the open that follows reads the tasks
    // of this user and not of the one the list was opened for at load.
    dm.myTasks->setPerson(boss);
    dm.myTasks->open();
    QCOMPARE(dm.myTasks->columnCount(), MyTaskList::Deadline + 1);
    QCOMPARE(dm.supervisors->columnCount(), NameList::Name + 1);
    QCOMPARE(dm.supervisors->name(), QStringLiteral("Петров"));
    QCOMPARE(dm.myTasks->field(MyTaskList::Event).toLongLong(), event);
    QCOMPARE(dm.myTasks->field(MyTaskList::EventName).toString(), QStringLiteral("Конференция"));
    QCOMPARE(dm.myTasks->field(MyTaskList::Deadline).toString(), QStringLiteral("10.05.2026"));
    QCOMPARE(dm.myTasks->field(MyTaskList::Text).toString(), QStringLiteral("Подготовить доклад"));
    QCOMPARE(dm.documentTypes->columnCount(), NameList::Name + 1);
    QCOMPARE(dm.documentTypes->name(), QStringLiteral("Отчёт"));
}

// Lists must leave out rows whose related record is not there, and choose users by two separate
// flags, one for being a supervisor and one for being able to log in.
void DataTest::listsFollowInnerJoins()
{
    test::Workspace ws;
    const qint64 boss = ws.addUser(QStringLiteral("Петров"), 1, 0);   // supervisor who cannot log in
    const qint64 worker = ws.addUser(QStringLiteral("Сидоров"), 0, 1);
    // Both flags are 0, so this user must appear neither among the people nor among the
    // supervisors.
    ws.addUser(QStringLiteral("Уволенный"), 0, 0);
    const qint64 section = ws.addSection(QStringLiteral("Наука"));
    ws.addEvent(section, QStringLiteral("Видно"), boss);
    // No user has the key 999, and the event after this one has NULL in its place. An inner join
    // with the users drops both; an outer join would show three events, two of them without a
    // supervisor.
    ws.addEvent(section, QStringLiteral("Никто не курирует"), 999);
    ws.db().exec(QStringLiteral("INSERT INTO proekti (id_tip, name, id_prorektor) VALUES (1, 'Без куратора', NULL)"));
    DataModule dm;
    QCOMPARE(dm.events->recordCount(), 1);
    QCOMPARE(dm.events->field(EventList::Name).toString(), QStringLiteral("Видно"));
    // The supervisor has no login, so the worker is the only row here, and the supervisors below
    // hold only the other one. Neither flag implies the other.
    QCOMPARE(dm.people->recordCount(), 1);
    QCOMPARE(dm.people->key().toLongLong(), worker);
    QCOMPARE(dm.supervisors->recordCount(), 1);
    QCOMPARE(dm.supervisors->key().toLongLong(), boss);
    // Opened at load for person 2, who has no assignments.
    QCOMPARE(dm.myTasks->recordCount(), 0);
}

void DataTest::dataSetSortsFiltersAndKeepsCurrentRow()
{
    test::Workspace ws;
    const qint64 boss = ws.addUser(QStringLiteral("Петров"), 1);
    const qint64 a = ws.addSection(QStringLiteral("A"));
    const qint64 b = ws.addSection(QStringLiteral("B"));
    ws.addEvent(a, QStringLiteral("январь"), boss, QStringLiteral("2020-01-31 00:00:00"));
    ws.addEvent(b, QStringLiteral("декабрь"), boss, QStringLiteral("2020-12-01 00:00:00"));
    ws.addEvent(a, QStringLiteral("март"), boss, QStringLiteral("2021-03-02 00:00:00"));
    DataModule dm;
    EventList &events = *dm.events;
    // Reads the rows as the list presents them, after filter and sort, so the same helper shows
    // the effect of every step below.
    auto names = [&] {
        QStringList out;
        for (int i = 0; i < events.recordCount(); ++i)
            out << events.value(i, EventList::Name).toString();
        return out;
    };
    // Without a sort the statement's own order holds, latest plan first: March 2021, December
    // 2020, January 2020. The three events were stored in another order.
    QCOMPARE(names(), QStringList({"март", "декабрь", "январь"}));
    // -1 stands for no sort column, that is, for the statement's own order.
    QCOMPARE(events.sortColumn(), -1);
    // Date texts sort by day, not by their characters.
    events.sortBy(EventList::PlannedDate, Qt::AscendingOrder);
    // By characters, 01.12.2020 comes before 02.03.2021 and 31.01.2020, which would give December,
    // March, January. By day, January 2020 comes first.
    QCOMPARE(names(), QStringList({"январь", "декабрь", "март"}));
    QCOMPARE(events.sortColumn(), int(EventList::PlannedDate));
    QCOMPARE(events.sortOrder(), Qt::AscendingOrder);

    // filterBy() states the condition and setFiltered() turns it on. The sort by date stays in
    // force: the two events of section A keep their order by day.
    events.filterBy(EventList::Section, a);
    events.setFiltered(true);
    QCOMPARE(names(), QStringList({"январь", "март"}));
    events.sortBy(EventList::Name, Qt::DescendingOrder);
    // The descending sort by name happens to give the same order as the sort by day, so the two
    // checks after this one are what show that the new sort took effect.
    QCOMPARE(names(), QStringList({"январь", "март"}));
    QCOMPARE(events.sortColumn(), int(EventList::Name));
    QCOMPARE(events.sortOrder(), Qt::DescendingOrder);

    // Re-opening keeps the filter but drops the sort.
    events.requery();
    QCOMPARE(events.sortColumn(), -1);
    QVERIFY(events.isFiltered());
    // Back in the statement's order, latest plan first, and still limited to section A, so the
    // December event of section B stays hidden.
    QCOMPARE(names(), QStringList({"март", "январь"}));
    QVERIFY(events.locate(EventList::Name, QStringLiteral("январь")));
    // Row numbers count from 0 among the rows shown, so with the filter on January is row 1,
    // although the whole list has three rows.
    QCOMPARE(events.currentRow(), 1);
}

// refresh() re-reads the data but keeps the view as it was, while requery(), as the previous test
// shows, drops the sort.
void DataTest::refreshKeepsCurrentRowAndSort()
{
    test::Workspace ws;
    const qint64 boss = ws.addUser(QStringLiteral("Петров"), 1);
    const qint64 s = ws.addSection(QStringLiteral("A"));
    const qint64 first = ws.addEvent(s, QStringLiteral("Первое"), boss, QStringLiteral("2020-01-01 00:00:00"));
    ws.addEvent(s, QStringLiteral("Второе"), boss, QStringLiteral("2020-02-01 00:00:00"));
    DataModule dm;
    EventList &events = *dm.events;
    events.sortBy(EventList::Name, Qt::AscendingOrder);
    QVERIFY(events.locateEvent(first));
    // Sorted by name, the wanted event is the second of two, at row 1. A refresh that simply went
    // back to the first row would therefore fail the check below.
    const int row = events.currentRow();
    // Only the done date changes, so the order by name and with it the row number must stay, while
    // the field itself must show the new value.
    ws.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact = '02.02.2020' WHERE id = :id"), {{QStringLiteral("id"), first}});
    events.refresh();
    QCOMPARE(events.currentRow(), row);
    QCOMPARE(events.sortColumn(), int(EventList::Name));
    QCOMPARE(events.sortOrder(), Qt::AscendingOrder);
    QCOMPARE(events.key().toLongLong(), first);
    QCOMPARE(events.field(EventList::DoneDate).toString(), QStringLiteral("02.02.2020"));
}

void DataTest::rereadingPlacesTheCurrentRow_data()
{
    // The event current before ("" none, cleared on purpose; "-" the list had no rows), what
    // another copy does, whether only the changed keys are re-read, and the event current after.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("byKeys");
    QTest::addColumn<QString>("after");
    for (const bool byKeys : {false, true}) {
        // The lambda returns a pointer because a plain auto return type would drop the reference
        // that newRow gives, and a QTestData cannot be copied. The rows below dereference it at
        // once.
        const auto row = [byKeys](const char *what) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(byKeys ? "by keys" : "whole", what)));
        };
        *row("kept by key") << "Б" << "add" << byKeys << "Б";
        *row("a deleted one passes to its neighbour") << "Б" << "delete" << byKeys << "В";
        *row("one cleared on purpose stays cleared") << "" << "add" << byKeys << "";
        // The newest first in the statement's order, though the sort by name shows it second.
        *row("a list without rows takes the statement's first") << "-" << "add" << byKeys << "Я";
    }
}

void DataTest::rereadingPlacesTheCurrentRow()
{
    QFETCH(QString, before);
    QFETCH(QString, change);
    QFETCH(bool, byKeys);
    QFETCH(QString, after);
    test::Workspace ws;
    const qint64 boss = ws.addUser(QStringLiteral("Петров"), 1);
    const qint64 s = ws.addSection(QStringLiteral("A"));
    // Keys by event name, empty when the list is to start without rows. The size grows with each
    // insert, so А, Б and В are planned for the first day of January, February and March 2020.
    QHash<QString, qint64> ids;
    if (before != QLatin1String("-"))
        for (const char *name : {"А", "Б", "В"})
            ids.insert(QString::fromUtf8(name),
                       ws.addEvent(s, QString::fromUtf8(name), boss,
                                   QStringLiteral("2020-0%1-01 00:00:00").arg(ids.size() + 1)));
    DataModule dm;
    EventList &events = *dm.events;
    // The sort is set before the change, even on an empty list, and has to outlive both ways of
    // re-reading.
    events.sortBy(EventList::Name, Qt::AscendingOrder);
    if (before.isEmpty())
        events.setCurrentRow(-1);
    else if (before != QLatin1String("-"))
        QVERIFY(events.locate(EventList::Name, before));

    // Keys of the events the other copy touched. refreshRows() is given just these, while
    // refresh() reads everything.
    QVariantList changed;
    if (change == QLatin1String("add")) {
        // Я has the later plan, so it comes first in the statement's order, although sorting by
        // name puts it after Ж. An empty list must settle on Я, which tells the two orders apart.
        changed << ws.addEvent(s, QStringLiteral("Я"), boss, QStringLiteral("2020-06-01 00:00:00"))
                << ws.addEvent(s, QStringLiteral("Ж"), boss, QStringLiteral("2020-05-01 00:00:00"));
    } else {
        // The key was remembered when the event was stored. With Б gone, the row that moves into
        // its place, number 1, is В.
        changed << ids.value(before);
        ws.db().exec(QStringLiteral("DELETE FROM proekti WHERE id=:e"), {{QStringLiteral("e"), changed.first()}});
    }
    // Created only after the current row has been set up, so it counts nothing but what the
    // re-reading emits.
    QSignalSpy moved(&events, &DataSet::currentRowChanged);
    if (byKeys)
        events.refreshRows(changed);
    else
        events.refresh();
    QCOMPARE(events.sortColumn(), int(EventList::Name));
    QCOMPARE(events.sortOrder(), Qt::AscendingOrder);
    // With no current row, field() has to give a value that reads as an empty string. The next
    // check tells this from a current row whose name is empty.
    QCOMPARE(events.field(EventList::Name).toString(), after);
    QCOMPARE(events.currentRow() < 0, after.isEmpty());
    // The signal is expected even when the row number does not change: Б stays at row 1 while Ж
    // and Я join below В, yet whatever follows the current row has to look at its data again.
    QVERIFY(!moved.isEmpty());
}

void DataTest::refreshRowsTouchesOnlyTheseRows_data()
{
    // Statements run as another copy would (:a and :b the sections, :boss the supervisor); the key
    // re-read is that of the event named `target`, looked up before the change or, for a new
    // row, after it; a name found neither time stands for a key the list never held.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("current");
    const QString rename = QStringLiteral("UPDATE proekti SET name = 'Яблоко' WHERE name = 'Гамма'");
    // All cases begin from Дельта, Гамма, Альфа: section A alone, names going down, with Гамма
    // current at row 1. Renamed to Яблоко, the current event moves to the top and remains the
    // current one.
    QTest::newRow("changed row moves by the sort, stays current")
        << rename << "Гамма" << QStringList{"Яблоко", "Дельта", "Альфа"} << "Яблоко";
    QTest::newRow("changed row, other current row stays")
        << "UPDATE proekti SET name = 'Ангел' WHERE name = 'Дельта'" << "Дельта" << QStringList{"Гамма", "Ангел", "Альфа"}
        << "Гамма";
    // The new event has the latest plan of all, so the statement's order would put it first. The
    // active sort by name decides instead and places it between Гамма and Альфа.
    QTest::newRow("added row placed by the sort")
        << "INSERT INTO proekti (id_tip, name, dat_isp_plan, id_prorektor) VALUES (:a, 'Бубен', '2020-05-01 00:00:00', :boss)"
        << "Бубен" << QStringList{"Дельта", "Гамма", "Бубен", "Альфа"} << "Гамма";
    // The same event in section B. It is read by its key like any other, but the filter on section
    // A still applies to it.
    QTest::newRow("added row outside the filter stays hidden")
        << "INSERT INTO proekti (id_tip, name, dat_isp_plan, id_prorektor) VALUES (:b, 'Бубен', '2020-05-01 00:00:00', :boss)"
        << "Бубен" << QStringList{"Дельта", "Гамма", "Альфа"} << "Гамма";
    QTest::newRow("deleted row goes") << "DELETE FROM proekti WHERE name = 'Альфа'" << "Альфа"
                                      << QStringList{"Дельта", "Гамма"} << "Гамма";
    // Гамма was at row 1, and after its deletion Альфа stands at that number and becomes current.
    QTest::newRow("deleted current row: the row at its place")
        << "DELETE FROM proekti WHERE name = 'Гамма'" << "Гамма" << QStringList{"Дельта", "Альфа"} << "Альфа";
    // The event still exists in the database but no longer meets the filter, so it must leave the
    // rows shown in the same way as a deleted one.
    QTest::newRow("row leaves the filter") << "UPDATE proekti SET id_tip = :b WHERE name = 'Дельта'" << "Дельта"
                                           << QStringList{"Гамма", "Альфа"} << "Гамма";
    QTest::newRow("row joins the filter") << "UPDATE proekti SET id_tip = :a WHERE name = 'Бета'" << "Бета"
                                          << QStringList{"Дельта", "Гамма", "Бета", "Альфа"} << "Гамма";
    // Only the keys asked for are read: another row changed meanwhile shows as it was.
    QTest::newRow("other rows are not re-read") << rename << "Дельта" << QStringList{"Дельта", "Гамма", "Альфа"}
                                                << "Гамма";
    // No event has this name before or after the change, so the test asks for the made-up key. The
    // list must ignore it without losing or adding rows, and the rename must not show either.
    QTest::newRow("key not in the list") << rename << "Нет такого" << QStringList{"Дельта", "Гамма", "Альфа"}
                                         << "Гамма";
}

void DataTest::refreshRowsTouchesOnlyTheseRows()
{
    QFETCH(QString, change);
    QFETCH(QString, target);
    QFETCH(QStringList, names);
    QFETCH(QString, current);
    test::Workspace ws;
    const qint64 boss = ws.addUser(QStringLiteral("Петров"), 1);
    const qint64 a = ws.addSection(QStringLiteral("A"));
    const qint64 b = ws.addSection(QStringLiteral("B"));
    ws.addEvent(a, QStringLiteral("Альфа"), boss, QStringLiteral("2020-01-01 00:00:00"));
    ws.addEvent(b, QStringLiteral("Бета"), boss, QStringLiteral("2020-02-01 00:00:00"));
    ws.addEvent(a, QStringLiteral("Гамма"), boss, QStringLiteral("2020-03-01 00:00:00"));
    ws.addEvent(a, QStringLiteral("Дельта"), boss, QStringLiteral("2020-04-01 00:00:00"));
    DataModule dm;
    EventList &events = *dm.events;
    // Listens to the model's signals from here on and checks the model for consistency at each of
    // them; in this mode a contradiction counts as a failed test. It is created before the sort
    // and filter so that these are watched too.
    QAbstractItemModelTester tester(&events, QAbstractItemModelTester::FailureReportingMode::QtTest);
    events.sortBy(EventList::Name, Qt::DescendingOrder);
    events.showSection(a);
    QVERIFY(events.locate(EventList::Name, QStringLiteral("Гамма")));
    // A grid's selection is a persistent index: it must follow its row.
    const QPersistentModelIndex held = events.index(events.currentRow(), EventList::Name);

    const auto keyOf = [&] {
        return ws.db().scalar(QStringLiteral("SELECT id FROM proekti WHERE name = :n"), {{QStringLiteral("n"), target}});
    };
    // Looked up before the change, because afterwards a renamed or deleted event can no longer be
    // found by its old name. For an event still to be added the result is null.
    QVariant key = keyOf();
    QVariantMap params;
    for (const auto &[name, value] : {std::pair{"a", a}, std::pair{"b", b}, std::pair{"boss", boss}})
        if (change.contains(QLatin1Char(':') + QLatin1String(name)))
            params.insert(QString::fromLatin1(name), value);
    ws.db().exec(change, params);
    // Still null means that the event did not exist before the statement ran, so its key can be
    // asked for only now.
    if (key.isNull())
        key = keyOf();
    // Far above the few keys that this new database has handed out, so no row can have it.
    if (key.isNull())
        key = 9999;

    events.refreshRows({key});
    QStringList shown;
    for (int i = 0; i < events.recordCount(); ++i)
        shown << events.value(i, EventList::Name).toString();
    QCOMPARE(shown, names);
    QCOMPARE(events.sortColumn(), int(EventList::Name));
    QCOMPARE(events.sortOrder(), Qt::DescendingOrder);
    QVERIFY(events.isFiltered());
    QCOMPARE(events.field(EventList::Name).toString(), current);
    // The held index becomes invalid when its row is deleted, and there is nothing more to check
    // then. Otherwise it still points to the event that was current at the start, which must also
    // be the current one now, even if it was renamed and moved.
    if (held.isValid())
        QCOMPARE(events.data(held, DataSet::ValueRole).toString(), current);
}

// Without a sort a new event goes where reading the whole list would put it: latest plan first.
void DataTest::refreshRowsPlacesNewRowsByTheListsOwnOrder()
{
    test::Workspace ws;
    const qint64 boss = ws.addUser(QStringLiteral("Петров"), 1);
    const qint64 a = ws.addSection(QStringLiteral("A"));
    // Stored out of plan order, so the list can show them as May, March, January only by following
    // its statement and not the order of insertion.
    ws.addEvent(a, QStringLiteral("Март"), boss, QStringLiteral("2020-03-01 00:00:00"));
    ws.addEvent(a, QStringLiteral("Январь"), boss, QStringLiteral("2020-01-01 00:00:00"));
    ws.addEvent(a, QStringLiteral("Май"), boss, QStringLiteral("2020-05-01 00:00:00"));
    DataModule dm;
    EventList &events = *dm.events;
    QAbstractItemModelTester tester(&events, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(events.locate(EventList::Name, QStringLiteral("Январь")));
    // The items of a braced list are evaluated from left to right, so the second May event gets
    // the highest key. Together the three need places at the top, in the middle and near the end
    // of the list.
    const QVariantList added{ws.addEvent(a, QStringLiteral("Апрель"), boss, QStringLiteral("2020-04-01 00:00:00")),
                             ws.addEvent(a, QStringLiteral("Февраль"), boss, QStringLiteral("2020-02-01 00:00:00")),
                             ws.addEvent(a, QStringLiteral("Второй май"), boss, QStringLiteral("2020-05-01 00:00:00"))};
    events.refreshRows(added);
    QStringList shown;
    for (int i = 0; i < events.recordCount(); ++i)
        shown << events.value(i, EventList::Name).toString();
    // The same day: the later key first, as the statement orders it.
    QCOMPARE(shown, (QStringList{"Второй май", "Май", "Апрель", "Март", "Февраль", "Январь"}));
    // The current event was at row 2 and is now at row 5, pushed down by three inserted rows. It
    // is followed by its key and not by its number.
    QCOMPARE(events.field(EventList::Name).toString(), QStringLiteral("Январь"));
    // Reads the whole list anew as the reference: placing single rows must give the very order the
    // statement produces by itself.
    events.requery();
    QStringList read;
    for (int i = 0; i < events.recordCount(); ++i)
        read << events.value(i, EventList::Name).toString();
    QCOMPARE(read, shown);
}

// Views trust the model's signals; a broken reset or a stale row count crashes a grid.
void DataTest::dataSetKeepsTheModelContract()
{
    test::Workspace ws;
    const qint64 boss = ws.addUser(QStringLiteral("Петров"), 1);
    const qint64 a = ws.addSection(QStringLiteral("A"));
    const qint64 b = ws.addSection(QStringLiteral("B"));
    // Odd numbers go to section A and even ones to section B: events 1 and 3 against events 0, 2
    // and 4. This is why the filter on A below leaves two rows.
    for (int i = 0; i < 5; ++i)
        ws.addEvent(i % 2 ? a : b, QStringLiteral("Мероприятие %1").arg(i), boss,
                    QStringLiteral("2020-0%1-01 00:00:00").arg(i + 1));
    DataModule dm;
    EventList &events = *dm.events;
    // Attached before the list is closed and opened again, so every reset, sort, filter and
    // re-read that follows is checked as it happens.
    QAbstractItemModelTester tester(&events, QAbstractItemModelTester::FailureReportingMode::QtTest);
    events.close();
    events.open();
    events.sortBy(EventList::Name, Qt::DescendingOrder);
    events.sortBy(EventList::PlannedDate, Qt::AscendingOrder);
    events.filterBy(EventList::Section, a);
    events.setFiltered(true);
    QCOMPARE(events.recordCount(), 2);
    // A filter that matches nothing leaves an empty but valid model.
    events.filterBy(EventList::Section, b + 100);
    QCOMPARE(events.rowCount(), 0);
    events.setFiltered(false);
    ws.addEvent(a, QStringLiteral("Новое"), boss);
    // One event was added and one is deleted, so five rows remain. The count is the same as
    // before, which is why the model's own signals matter here and not just the number.
    ws.db().exec(QStringLiteral("DELETE FROM proekti WHERE name = :n"), {{QStringLiteral("n"), QStringLiteral("Мероприятие 0")}});
    events.refresh();
    QCOMPARE(events.rowCount(), 5);
    events.requery();
    QCOMPARE(events.rowCount(), 5);
    // A closed list must report no rows at all, or a view would go on asking for data that is no
    // longer held.
    events.close();
    QCOMPARE(events.rowCount(), 0);
}

namespace {

// Two events whose dates in text sort one way by their characters and the other way by day;
// the later one is stored first. Returns the supervisor, who has a task in each, the later first.
qint64 addEventsOfJanuaryAndDecember(test::Workspace &ws)
{
    const qint64 boss = ws.addUser(QStringLiteral("Петров"), 1);
    const qint64 section = ws.addSection(QStringLiteral("Наука"));
    const qint64 december = ws.addEvent(section, QStringLiteral("декабрь"), boss, QStringLiteral("2020-12-01 00:00:00"),
                                        QStringLiteral("01.12.2020"));
    const qint64 january = ws.addEvent(section, QStringLiteral("январь"), boss, QStringLiteral("2020-01-31 00:00:00"),
                                       QStringLiteral("31.01.2020"));
    // Puts the same pair of text dates into dat. By characters 01.12.2020 comes before 31.01.2020,
    // by day it is the other way round.
    ws.db().exec(QStringLiteral("UPDATE proekti SET dat = dat_isp_fact"));
    // The tasks carry the same two dates as deadlines and are stored in the same order as the
    // events, so the task list can be tested with the same expectations.
    ws.addTask(december, boss, QStringLiteral("Итоги"), QStringLiteral("01.12.2020"));
    ws.addTask(january, boss, QStringLiteral("Начало"), QStringLiteral("31.01.2020"));
    return boss;
}

// Reads one column over the rows as shown, so the result reflects the filter and sort in force.
QStringList names(const DataSet &list, int nameColumn)
{
    QStringList out;
    for (int row = 0; row < list.recordCount(); ++row)
        out << list.value(row, nameColumn).toString();
    return out;
}

} // namespace

void DataTest::onlyDeclaredFieldsAreDates_data()
{
    QTest::addColumn<bool>("declared");
    QTest::addColumn<QStringList>("sorted");
    QTest::addColumn<QString>("planShown");
    QTest::newRow("declared") << true << QStringList{QStringLiteral("январь"), QStringLiteral("декабрь")}
                              << QStringLiteral("31.01.2020");
    // Field names alone make nothing a date: the text sorts by its characters, the date-time shows as stored.
    QTest::newRow("not declared") << false << QStringList{QStringLiteral("декабрь"), QStringLiteral("январь")}
                                  << QStringLiteral("2020-01-31 00:00:00");
}

void DataTest::onlyDeclaredFieldsAreDates()
{
    QFETCH(bool, declared);
    QFETCH(QStringList, sorted);
    QFETCH(QString, planShown);
    test::Workspace ws;
    addEventsOfJanuaryAndDecember(ws);
    // The same stored date is selected twice: planned as it is stored, and plan_text made by
    // FORMAT. The order by id puts December first, so a sort that did nothing could not pass the
    // declared case.
    test::TestList list(ws.db(), QStringLiteral("Plans"),
                        QStringLiteral("select name as title, dat_isp_plan as planned, "
                                       "FORMAT(dat_isp_plan,'dd.MM.yyyy') as plan_text from proekti order by id"));
    // plan_text is declared as a text to be sorted by day, and planned as a date-time to be shown
    // as a day. When this is left out, the same query must treat both as ordinary texts.
    if (declared) {
        list.setDateTextFields({QStringLiteral("plan_text")});
        list.setDateTimeFields({QStringLiteral("planned")});
    }
    list.open();
    list.setSort(QStringLiteral("plan_text ASC"));
    QCOMPARE(names(list, list.fieldIndex(QStringLiteral("title"))), sorted);
    QVERIFY(list.locate(QStringLiteral("title"), QStringLiteral("январь")));
    // data() without a role asks for what a view displays, so this checks how the date is
    // presented and not how it is stored.
    QCOMPARE(list.index(list.currentRow(), list.fieldIndex(QStringLiteral("planned"))).data().toString(), planShown);
}

namespace {

// Sections whose names differ only in letter case sort as equals; one has no name.
test::TestList &openSections(test::Workspace &ws, test::TestList &list)
{
    // In a new database these get the keys 1 to 5 in this order, and the section without a name
    // gets 6. The filters on odd and even keys in sortAndFilterCombine depend on that.
    for (const char *name : {"б", "А", "Б", "а", "в"})
        ws.addSection(QString::fromUtf8(name));
    // Written directly, because the name has to be NULL and not an empty text.
    ws.db().exec(QStringLiteral("INSERT INTO S_razdel (tip_name) VALUES (NULL)"));
    list.open();
    return list;
}

// Finds the column by its field name. A NULL name reads as an empty string, which is how the
// expected lists write it.
QStringList sectionNames(const test::TestList &list)
{
    QStringList out;
    for (int row = 0; row < list.recordCount(); ++row)
        out << list.value(row, QStringLiteral("title")).toString();
    return out;
}

} // namespace

void DataTest::sortAndFilterCombine_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("filterFirst");
    QTest::addColumn<QStringList>("sorts");
    QTest::addColumn<QStringList>("shown");
    const QStringList asc{QStringLiteral("title ASC")};
    const QStringList desc{QStringLiteral("title DESC")};
    // The sorts of a row are applied one after another to the same open list, so this one checks
    // the step from ascending to descending and not just the end result.
    const QStringList ascThenDesc = asc + desc;
    // Equal keys keep the rows' own order in either direction; no name comes first going up.
    QTest::newRow("ascending") << QString() << false << asc << QStringList{"", "А", "а", "б", "Б", "в"};
    // Not the ascending list read backwards: that would give Б before б and а before А. Names
    // equal apart from case keep their order of storage in both directions, so б (key 1) still
    // comes before Б (key 3).
    QTest::newRow("descending") << QString() << false << desc << QStringList{"в", "б", "Б", "А", "а", ""};
    QTest::newRow("reversed") << QString() << false << ascThenDesc << QStringList{"в", "б", "Б", "А", "а", ""};
    QTest::newRow("reversed back") << QString() << false << (desc + asc) << QStringList{"", "А", "а", "б", "Б", "в"};
    // An empty sort text takes the sort away and brings back the order of the statement.
    QTest::newRow("own order again") << QString() << false << (asc + QStringList{QString()})
                                     << QStringList{"б", "А", "Б", "а", "в", ""};
    // Keys 1, 3 and 5 belong to б, Б and в. The sort has to work on the rows that are left and
    // give the same result as it would on the whole list.
    QTest::newRow("filter, then sort") << QStringLiteral("[odd]=1") << true << asc << QStringList{"б", "Б", "в"};
    QTest::newRow("filter, then reverse") << QStringLiteral("[odd]=1") << true << ascThenDesc << QStringList{"в", "б", "Б"};
    QTest::newRow("reverse, then filter") << QStringLiteral("[odd]=0") << false << ascThenDesc << QStringList{"А", "а", ""};
    QTest::newRow("filter matching nothing") << QStringLiteral("[odd]=7") << false << ascThenDesc << QStringList{};
}

void DataTest::sortAndFilterCombine()
{
    QFETCH(QString, filter);
    QFETCH(bool, filterFirst);
    QFETCH(QStringList, sorts);
    QFETCH(QStringList, shown);
    test::Workspace ws;
    test::TestList list(ws.db(), QStringLiteral("Sections"),
                        QStringLiteral("select id, tip_name as title, id % 2 as odd from S_razdel order by id"));
    openSections(ws, list);
    // Does nothing for rows without a filter text, so those cases run with the filter off from
    // start to end.
    auto applyFilter = [&] {
        if (filter.isEmpty())
            return;
        list.setFilter(filter);
        list.setFiltered(true);
    };
    if (filterFirst)
        applyFilter();
    for (const QString &sort : std::as_const(sorts))
        list.setSort(sort);
    if (!filterFirst)
        applyFilter();
    QCOMPARE(sectionNames(list), shown);
    // Lifting the filter shows every row in the same order.
    list.setFiltered(false);
    // Five named sections and the one without a name. All of them must be back, also after a
    // filter that matched nothing.
    QCOMPARE(list.recordCount(), 6);
    const QStringList all = sectionNames(list);
    // Picks out of the full list the names that were shown before, in the order of the full list.
    // If they come out the same, filtering only hid rows and did not move them. The comparison is
    // case sensitive, so а and А stay distinct.
    QStringList kept;
    for (const QString &name : all)
        if (shown.contains(name))
            kept << name;
    QCOMPARE(kept, shown);
}

// The order made for one fetch is not reused for the next.
void DataTest::refreshSortsChangedValuesAgain()
{
    test::Workspace ws;
    test::TestList list(ws.db(), QStringLiteral("Sections"), QStringLiteral("select id, tip_name as title from S_razdel order by id"));
    openSections(ws, list);
    list.setSort(QStringLiteral("title DESC"));
    // The text that decides the order changes under an active sort: А, fourth going down, becomes
    // я and has to move to the top.
    ws.db().exec(QStringLiteral("UPDATE S_razdel SET tip_name = 'я' WHERE tip_name = 'А'"));
    ws.addSection(QStringLiteral("г"));
    list.refresh();
    // Using the earlier order again would leave я in fourth place and have no place for the added
    // г.
    QCOMPARE(sectionNames(list), QStringList({"я", "г", "в", "б", "Б", "а", ""}));
    // Sorting the other way after the refresh has to start from the new values as well.
    list.setSort(QStringLiteral("title ASC"));
    QCOMPARE(sectionNames(list), QStringList({"", "а", "б", "Б", "в", "г", "я"}));
}

void DataTest::sharedListsSortTheirDateTextsByDay_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("nameColumn");
    QTest::addColumn<int>("column");
    QTest::newRow("DBProekti planned") << QStringLiteral("DBProekti") << int(EventList::Name) << int(EventList::PlannedDate);
    QTest::newRow("DBProekti done") << QStringLiteral("DBProekti") << int(EventList::Name) << int(EventList::DoneDate);
    QTest::newRow("DBPrIsp deadline") << QStringLiteral("DBPrIsp") << int(MyTaskList::EventName) << int(MyTaskList::Deadline);
    QTest::newRow("DBPrIsp event done") << QStringLiteral("DBPrIsp") << int(MyTaskList::EventName)
                                        << int(MyTaskList::EventDoneDate);
}

// Repeats the check of sorting by day on the lists the module itself sets up, where the columns
// with dates must already be declared.
void DataTest::sharedListsSortTheirDateTextsByDay()
{
    QFETCH(QString, list);
    QFETCH(int, nameColumn);
    QFETCH(int, column);
    test::Workspace ws;
    const qint64 boss = addEventsOfJanuaryAndDecember(ws);
    DataModule dm;
    dm.myTasks->close();
    dm.myTasks->setPerson(boss);
    dm.myTasks->open();
    // The lists are found among the module's children by object name, so a renamed list fails at
    // the next line and not with a null pointer later on.
    DataSet *shared = dm.findChild<DataSet *>(list);
    QVERIFY(shared);
    // Both lists start with December, so the sort below has to turn the rows round. By characters
    // 01.12.2020 would stay in front and the check after it would fail.
    QCOMPARE(names(*shared, nameColumn), QStringList({QStringLiteral("декабрь"), QStringLiteral("январь")}));
    shared->sortBy(column, Qt::AscendingOrder);
    QCOMPARE(names(*shared, nameColumn), QStringList({QStringLiteral("январь"), QStringLiteral("декабрь")}));
}

void DataTest::commandIsAllOrNothing()
{
    test::Workspace ws;
    // Two statements in one command. They write to different tables, so a row left behind by the
    // first would show when the second fails.
    Command twoRows(ws.db(), QStringLiteral("two"),
                    {QStringLiteral("INSERT INTO S_razdel (tip_name) VALUES (:p1)"),
                     QStringLiteral("INSERT INTO users (fio) VALUES (:p2)")});
    twoRows.setParam(QStringLiteral("p1"), QStringLiteral("Раздел"));
    // One character more than users.fio takes, so the first statement succeeds and the second is
    // refused. The count of sections must then be 0 again.
    twoRows.setParam(QStringLiteral("p2"), QString(101, QLatin1Char('x')));
    QVERIFY_THROWS_EXCEPTION(Error, twoRows.execute());
    QCOMPARE(ws.db().scalar(QStringLiteral("SELECT count(*) FROM S_razdel")).toInt(), 0);

    // O'Brien-style values are bound, never spliced into the statement.
    twoRows.setParam(QStringLiteral("p2"), QStringLiteral("О'Брайен'); DROP TABLE users; --"));
    // The same command object runs again after its failure, with p1 still holding the value set
    // before the first attempt.
    twoRows.execute();
    QCOMPARE(ws.db().scalar(QStringLiteral("SELECT fio FROM users")).toString(),
             QStringLiteral("О'Брайен'); DROP TABLE users; --"));

    // A document that cannot be read stores nothing, not even the row: a missing file is refused
    // when picked, and one that vanished after it was picked when the command runs.
    DataModule dm;
    const auto insertReport = reportInsert(dm.db());
    insertReport->setParam(QStringLiteral("p1"), 1);
    QVERIFY_THROWS_EXCEPTION(Error, insertReport->setDocumentFile(QStringLiteral("p4"), ws.filePath(QStringLiteral("missing.pdf"))));
    const QString vanishing = ws.writeFile(QStringLiteral("vanishing.pdf"), "x");
    insertReport->setDocumentFile(QStringLiteral("p4"), vanishing);
    // Removed after it was accepted, so only execute() can notice. The row of the report must not
    // be stored without its document.
    QFile::remove(vanishing);
    QVERIFY_THROWS_EXCEPTION(Error, insertReport->execute());
    QCOMPARE(ws.db().scalar(QStringLiteral("SELECT count(*) FROM otcet")).toInt(), 0);
}

void DataTest::databaseFileIsNeverADocument_data()
{
    // How the picked path reaches res.dat or one of its companions.
    QTest::addColumn<QString>("how");
    QTest::newRow("bare name") << "name";
    QTest::newRow("full path") << "absolute";
    QTest::newRow("symbolic link") << "symlink";
    QTest::newRow("hard link") << "hardlink";
    QTest::newRow("write-ahead log") << "wal";
    QTest::newRow("shared memory") << "shm";
}

// The file in use by the program must be refused as a document however its path is spelled. The
// refusal has to leave no report row and also keep the connection's lock on the database.
void DataTest::databaseFileIsNeverADocument()
{
    if (test::Workspace::onServer())
        QSKIP("the database is no file in the working folder");
    QFETCH(QString, how);
    test::Workspace ws;
    DataModule dm;
    const QString db = ws.databasePath();
    QString path;
    if (how == QLatin1String("name"))
        path = QStringLiteral("res.dat");
    else if (how == QLatin1String("absolute"))
        path = db;
    else if (how == QLatin1String("symlink")) {
        path = ws.filePath(QStringLiteral("scan.pdf"));
        QVERIFY(QFile::link(db, path));
    } else if (how == QLatin1String("hardlink")) {
        path = ws.filePath(QStringLiteral("scan.pdf"));
        // A hard link is a second name of the same file and not a path that leads to it, so
        // comparing or resolving paths cannot reveal it. QFile::link makes symbolic links on Unix,
        // hence the direct call to the system.
        QCOMPARE(::link(QFile::encodeName(db).constData(), QFile::encodeName(path).constData()), 0);
    } else {
        // Gives res.dat-wal or res.dat-shm. SQLite keeps both beside the database while it is in
        // use, and the check below makes sure the case has a real file to work on.
        path = db + QLatin1Char('-') + how;
        QVERIFY(QFile::exists(path));
    }
    // On POSIX systems closing any descriptor of a file drops all the fcntl locks the process
    // holds on it. Merely opening and closing the picked path could therefore release the lock of
    // the open database. The lock is checked here and once more at the end, to see that the
    // refusal did not cost it.
    QVERIFY(test::lockedForOtherCopies(db));
    const auto insertReport = reportInsert(dm.db());
    insertReport->setParam(QStringLiteral("p1"), 1);
    insertReport->setParam(QStringLiteral("p7"), documents::bareName(path));
    // The refusal may come when the file is picked or when the command runs, so both calls are
    // inside.
    try {
        insertReport->setDocumentFile(QStringLiteral("p4"), path);
        insertReport->execute();
        QFAIL("the database file was stored as a document");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(QStringLiteral("база данных")), qPrintable(e.message()));
    }
    QCOMPARE(ws.db().scalar(QStringLiteral("SELECT count(*) FROM otcet")).toInt(), 0);
    QVERIFY(test::lockedForOtherCopies(db));
}

// The sizes sit at the edges of the transfer: nothing at all, a single byte, and one byte more
// than a chunk, which forces a second chunk of length 1.
void DataTest::documentsRoundTrip_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("zero bytes") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("chunk and one") << int(documents::ChunkSize + 1);
}

void DataTest::documentsRoundTrip()
{
    QFETCH(int, size);
    test::Workspace ws;
    QByteArray bytes(size, Qt::Uninitialized);
    // Random bytes can take all 256 values, zero among them, so content that is treated as text or
    // cut at a zero byte would not match.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    const QString path = ws.writeFile(QStringLiteral("order.pdf"), bytes);
    DataModule dm;
    const auto insertReport = reportInsert(dm.db());
    insertReport->setParam(QStringLiteral("p1"), 1);
    insertReport->setParam(QStringLiteral("p7"), documents::bareName(path));
    insertReport->setDocumentFile(QStringLiteral("p4"), path);
    // The result is the key of the new report, and the document is addressed by this same key in
    // all the calls below.
    const qint64 id = insertReport->execute();
    QVERIFY(id > 0);
    // For the case of zero bytes this must be 0 and not an error: an empty document is stored and
    // differs from a missing one.
    QCOMPARE(documents::size(ws.db(), DocumentSlot::ReportFile, id), qint64(size));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    documents::read(ws.db(), DocumentSlot::ReportFile, id, out);
    QCOMPARE(out.data(), bytes);
    QCOMPARE(documents::storedName(ws.db(), DocumentSlot::ReportFile, id).toString(), QStringLiteral("order.pdf"));

    // Once the row is gone, so is its document: reading it is an error, not an empty file.
    ws.db().exec(QStringLiteral("DELETE FROM otcet"));
    // Only otcet is deleted from, so the content kept in otcet_file1 has to go along with its
    // report.
    QCOMPARE(ws.db().scalar(QStringLiteral("SELECT count(*) FROM otcet_file1")).toInt(), 0);
    QBuffer gone;
    gone.open(QIODevice::WriteOnly);
    QVERIFY_THROWS_EXCEPTION(Error, documents::read(ws.db(), DocumentSlot::ReportFile, id, gone));
    // The error has to come before anything is written, so the caller's output stays empty.
    QVERIFY(gone.data().isEmpty());
}

// Streams 64 MiB into a document and out again between devices that keep none of it, so growth of
// the process's peak memory comes from the transfer itself.
void DataTest::largeDocumentMovesWithBoundedMemory()
{
    test::Workspace ws;
    const qint64 size = 64LL * 1024 * 1024;
    const qint64 id = ws.addEvent(ws.addSection(QStringLiteral("A")), QStringLiteral("Большой"), 1);
    // The peak is reset and read before the first byte moves, so memory used by earlier tests does
    // not count.
    test::resetPeak();
    const qint64 before = test::peakKiB();
    PatternDevice in(size);
    int calls = 0;
    // The progress function is called along the way and its result decides whether to go on. This
    // one counts its calls and always returns true.
    documents::write(ws.db(), DocumentSlot::EventOrder, id, in, size, [&](qint64, qint64) { return ++calls > 0; });
    HashDevice out;
    documents::read(ws.db(), DocumentSlot::EventOrder, id, out);
    // Measured before the expected hash is computed, so that work is not counted.
    const qint64 growth = test::peakKiB() - before;
    QCOMPARE(out.written, size);
    // A new device is needed because the first has been read to its end. It produces the same
    // bytes, so the two digests can be compared without either side holding the document.
    PatternDevice again(size);
    QCryptographicHash expected(QCryptographicHash::Sha256);
    expected.addData(&again);
    QCOMPARE(out.result(), expected.result());
    // 64 calls for 64 MiB is one for each MiB on average, which rules out a transfer done in a few
    // large blocks.
    QVERIFY(calls >= 64);
    // Checked only where a peak could be read. The limit is 24 MiB against a document of 64, so
    // holding even half of it at once would fail.
    if (before > 0)
        QVERIFY2(growth < 24 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(growth)));

    // A cancelled transfer keeps the earlier document.
    PatternDevice other(size);
    QVERIFY_THROWS_EXCEPTION(Cancelled, documents::write(ws.db(), DocumentSlot::EventOrder, id, other, size,
                                                         [](qint64 done, qint64) { return done < 4 * 1024 * 1024; }));
    // The transfer was stopped after 4 MiB. The full 64 MiB must still be there, so the earlier
    // document is replaced only when a new one is complete.
    QCOMPARE(documents::size(ws.db(), DocumentSlot::EventOrder, id), size);
}

void DataTest::listsNeverReadDocuments()
{
    test::Workspace ws;
    const qint64 boss = ws.addUser(QStringLiteral("Петров"), 1);
    const qint64 event = ws.addEvent(ws.addSection(QStringLiteral("A")), QStringLiteral("С приказом"), boss);
    ws.addTask(event, boss, QStringLiteral("Задача"));
    // Poison the documents: a list that selected one would carry it.
    if (ws.onServer()) {
        // The server has no blob of zeros made in place: the values travel from here.
        const QByteArray large(8 << 20, '\0');
        // Three values are sent, two of 8 MiB and one of 1000 bytes. They need not be as large as
        // the ones made on the SQLite side, since the check below looks at the type of each column
        // and not at its size.
        ws.db().exec(QStringLiteral("UPDATE proekti SET prikaz = :a, progr_opis = :b, otcet = :c"),
                     {{QStringLiteral("a"), large}, {QStringLiteral("b"), large}, {QStringLiteral("c"), QByteArray(1000, '\0')}});
    } else {
        ws.db().exec(QStringLiteral("UPDATE proekti SET prikaz = zeroblob(50000000), progr_opis = zeroblob(50000000), otcet = zeroblob(1000)"));
    }
    DataModule dm;
    dm.myTasks->close();
    dm.myTasks->setPerson(boss);
    dm.myTasks->open();
    // The casts give both pointers the one type a braced list needs, since the two lists are of
    // different classes.
    for (DataSet *list : {static_cast<DataSet *>(dm.events), static_cast<DataSet *>(dm.myTasks)}) {
        QCOMPARE(list->recordCount(), 1);
        // Every column is checked, so a document added to a list's statement later would be caught
        // too, and the message names the list and the column.
        for (int c = 0; c < list->columnCount(); ++c)
            QVERIFY2(list->value(0, c).metaType().id() != QMetaType::QByteArray,
                     qPrintable(QStringLiteral("%1, column %2").arg(list->name()).arg(c)));
    }
}

// Goes through three files that must not be opened: one made by another program, one that does not
// exist, and one of ours with an unknown version. The first must stay unchanged and the second
// must not come into being.
void DataTest::openRefusesWhatIsNotOurs()
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.db"));
    {
        // An SQLite file of some other program.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(plain);
        QVERIFY(other.open());
        QSqlQuery(other).exec(QStringLiteral("CREATE TABLE t (x)"));
        other.close();
    }
    // Qt wants every QSqlDatabase and query of a connection gone before the connection is removed.
    // The block above ends their lifetime in time.
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    try {
        Database db(plain);
        QFAIL("opened a database of another program");
    } catch (const Error &e) {
        QVERIFY(e.message().contains(QStringLiteral("plain.db")));
    }
    {
        // Refused untouched: the other program's file keeps its rollback journal (byte 18 is 1, not 2 for WAL).
        QFile header(plain);
        QVERIFY(header.open(QIODevice::ReadOnly));
        QCOMPARE(int(header.read(20).at(18)), 1);
    }
    const QString missing = dir.filePath(QStringLiteral("res.dat"));
    QVERIFY_THROWS_EXCEPTION(Error, Database db(missing));
    // SQLite creates a missing file when it opens one for writing, so a mistyped folder would
    // leave an empty database behind if opening did not rule this out.
    QVERIFY(!QFile::exists(missing));
    {
        Database created(missing, Database::OpenMode::CreateNew);
        schema::create(created);
        // The block then ends and closes the connection, so the attempt below opens the file
        // afresh and reads the version from it.
        created.exec(QStringLiteral("PRAGMA user_version = 99"));
    }
    try {
        Database db(missing);
        QFAIL("opened an unknown schema version");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(QStringLiteral("99")), qPrintable(e.message()));
    }
}

void DataTest::openRefusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("name"); // the database itself or one of its companions
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("kind"); // how the message names it
    QTest::newRow("database is a FIFO") << "res.dat" << "fifo" << "канал";
    QTest::newRow("database is a folder") << "res.dat" << "folder" << "папка";
    QTest::newRow("database leads to a device") << "res.dat" << "device" << "устройство";
    QTest::newRow("write-ahead log is a folder") << "res.dat-wal" << "folder" << "папка";
    QTest::newRow("write-ahead log is a FIFO") << "res.dat-wal" << "fifo" << "канал";
    QTest::newRow("shared memory is a FIFO") << "res.dat-shm" << "fifo" << "канал";
    QTest::newRow("rollback journal is a folder") << "res.dat-journal" << "folder" << "папка";
}

void DataTest::openRefusesWhatIsNotARegularFile()
{
    QFETCH(QString, name);
    QFETCH(QString, what);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("res.dat"));
    // When a companion is the odd one, a proper database has to stand beside it, so that the
    // refusal can only be about the companion. When the database itself is the odd one, its name
    // must stay free for the lines below.
    if (name != QLatin1String("res.dat"))
        test::createClosedDatabase(database);
    const QString path = dir.filePath(name);
    // Filled in for the FIFO cases only, and kept until the end of the test so that it can tell
    // whether anyone opened the pipe.
    std::optional<test::WatchedFifo> fifo;
    if (what == QLatin1String("fifo")) {
        fifo.emplace(path);
        QVERIFY(fifo->created());
    } else if (what == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else {
        // A symbolic link to a device: its own name looks ordinary, so the kind has to be found by
        // following the link.
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
    }
    try {
        Database opened(database);
        QFAIL("opened");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(files::NotRegularFile), qPrintable(e.message()));
        // The quotation marks belong to the check: without them a message about res.dat-wal would
        // also pass as one about res.dat.
        QVERIFY2(e.message().contains(QStringLiteral("«%1»").arg(name)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(kind), qPrintable(e.message()));
    }
    // Told by stat alone: opening a FIFO waits for a writer.
    if (fifo)
        QVERIFY(!fifo->wasOpened());
}

void DataTest::folderThatCannotBeWrittenIsNamed_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("existing database") << true;
    QTest::newRow("new database") << false;
}

void DataTest::folderThatCannotBeWrittenIsNamed()
{
    QFETCH(bool, existing);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("res.dat"));
    if (existing)
        test::createClosedDatabase(path);
    // A process with the rights of root passes permission checks whatever the bits say, so the
    // test could not fail in the intended way. Where the bits cannot be made to count, it is
    // skipped.
    test::PermissionBitsBind bound;
    if (!bound.active())
        QSKIP("permission bits cannot be made to bind here");
    // The folder can still be listed and entered, but nothing can be created in it. That stops a
    // new database, and also an existing one, which needs its companion files created beside it.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QString message;
    try {
        Database db(path, existing ? Database::OpenMode::ExistingOnly : Database::OpenMode::CreateNew);
    } catch (const Error &e) {
        // Only kept here and checked further down, because the rights of the folder have to be
        // restored first. If nothing is thrown the message stays empty and the first check after
        // that fails.
        message = e.message();
    }
    // Must come before any check that can leave the function; otherwise the temporary folder would
    // stay read-only and could not be cleared away.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY2(message.contains(databaseTexts::NotWritable), qPrintable(message));
    QVERIFY2(message.contains(QDir::toNativeSeparators(dir.path())), qPrintable(message));
    // The path may contain Latin words of its own, so it is passed as an exception; the rest of
    // the message must have none.
    QVERIFY2(test::englishWords(message, {dir.path()}).isEmpty(), qPrintable(message));
    // A refused attempt neither leaves a half-made new database nor removes one that was there.
    QCOMPARE(QFile::exists(path), existing);
}

void DataTest::engineFailuresAreToldInRussian_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("engineSays");
    // The two engines word the same failure differently, so the text expected in the details
    // depends on which one the tests run against.
    const bool server = test::Workspace::onServer();
    QTest::newRow("disk full") << "full" << databaseTexts::Full << "database or disk is full";
    QTest::newRow("read-only connection") << "read-only" << databaseTexts::NotWritable
                                          << (server ? "read-only transaction" : "attempt to write a readonly database");
    QTest::newRow("damaged page") << "damaged" << databaseTexts::CheckCommand << "database disk image is malformed";
    QTest::newRow("missing table") << "table" << "«otcet»"
                                   << (server ? "relation \"otcet\" does not exist" : "no such table: otcet");
}

void DataTest::engineFailuresAreToldInRussian()
{
    QFETCH(QString, failure);
    QFETCH(QString, says);
    QFETCH(QString, engineSays);
    if (failure == QLatin1String("full") && test::Workspace::onServer())
        QSKIP("a test cannot fill the server's disk");
    test::Workspace ws;
    const QString document = ws.writeFile(QStringLiteral("scan.pdf"), QByteArray(int(documents::ChunkSize), 'x'));
    // Stores one report with a document of a whole chunk. The exception from execute() passes
    // through to the handler at the end of the test.
    const auto attachReport = [&](DataModule &dm) {
        const auto insertReport = reportInsert(dm.db());
        insertReport->setParam(QStringLiteral("p1"), 1);
        insertReport->setParam(QStringLiteral("p7"), QStringLiteral("scan.pdf"));
        insertReport->setDocumentFile(QStringLiteral("p4"), document);
        insertReport->execute();
    };
    // The file the message has to name. The damaged case uses a database of its own and changes
    // this, so that the workspace's own file stays whole.
    QString path = ws.databasePath();
    try {
        if (failure == QLatin1String("damaged")) {
            path = ws.filePath(QStringLiteral("other.dat"));
            test::createClosedDatabase(path, 200);
            // The first page holds the header with the schema version, so the file still looks
            // like one of ours. The damage shows only when the module reads its lists while it is
            // constructed.
            test::garblePagesAfterFirst(path);
            DataModule dm(path);
        } else {
            // On a server the rights on other tables refer to it and go with it.
            if (failure == QLatin1String("table"))
                ws.db().exec(ws.onServer() ? QStringLiteral("DROP TABLE otcet CASCADE") : QStringLiteral("DROP TABLE otcet"));
            DataModule dm;
            if (failure == QLatin1String("full")) {
                // Allows just two pages more than are in use now, too few for the document. The
                // limit belongs to the connection, so it is set on the one that will do the
                // writing and not on that of the workspace.
                const qint64 pages = dm.db().scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
                dm.db().exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 2));
            } else if (failure == QLatin1String("read-only")) {
                dm.db().exec(ws.onServer() ? QStringLiteral("SET default_transaction_read_only = on")
                                           : QStringLiteral("PRAGMA query_only = ON"));
            }
            attachReport(dm);
        }
        QFAIL("no failure");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(says), qPrintable(e.message() + QLatin1Char(' ') + e.detail()));
        QVERIFY2(e.message().contains(QFileInfo(path).fileName()), qPrintable(e.message()));
        // Names of files, tables and lists are Latin and may stay. Any other English word means
        // that the engine's own text got into the message.
        const QStringList english = test::englishWords(e.message(), {QFileInfo(path).fileName(), QStringLiteral("otcet"),
                                                                     QStringLiteral("DBUsers")});
        QVERIFY2(english.isEmpty(), qPrintable(e.message()));
        // The engine's own words stay available for the details of the box.
        QVERIFY2(e.detail().contains(engineSays), qPrintable(e.detail()));
    }
    // The content table is counted and not otcet, which one of the cases has dropped. The damaged
    // case never wrote to this database, so it has nothing to check here.
    if (failure != QLatin1String("damaged"))
        QCOMPARE(ws.db().scalar(QStringLiteral("SELECT count(*) FROM otcet_file1")).toInt(), 0);
}

void DataTest::pickedDocumentIsARegularFileReadToItsEnd_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("refusal"); // empty: stored whole
    QTest::newRow("FIFO") << "fifo" << files::NotRegularFile;
    QTest::newRow("FIFO put in its place after it was picked") << "fifo later" << files::NotRegularFile;
    QTest::newRow("folder") << "folder" << files::NotRegularFile;
    QTest::newRow("device") << "device" << files::NotRegularFile;
    // Files of the kernel report size 0 and yield their text when read.
    QTest::newRow("reports size 0 but has bytes") << "unsized" << QString();
    QTest::newRow("grows while it is read") << "growing" << QStringLiteral("изменился");
    // Both sizes as a person reads them, never in bytes.
    QTest::newRow("larger than the database holds")
        << "oversized"
        << QStringLiteral("Файл «scan.pdf» (1,2 ГБ) больше, чем может хранить база данных (953,7 МБ). "
                          "Ничего не записано.");
}

// Each source is picked and then stored. Either the refusal has the expected text and no report
// row exists, or the stored bytes equal what reading the file gives.
void DataTest::pickedDocumentIsARegularFileReadToItsEnd()
{
    QFETCH(QString, source);
    QFETCH(QString, refusal);
    test::Workspace ws;
    QString path = ws.filePath(QStringLiteral("scan.pdf"));
    std::optional<test::WatchedFifo> fifo;
    if (source == QLatin1String("fifo")) {
        fifo.emplace(path);
        QVERIFY(fifo->created());
    } else if (source == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (source == QLatin1String("device")) {
        path = QStringLiteral("/dev/null");
    } else if (source == QLatin1String("unsized")) {
        path = QStringLiteral("/proc/version");
        // Needs a file that reports size 0 and still has content. Where the system has none at
        // this path, the case is skipped and does not pass without testing anything.
        if (QFileInfo(path).size() != 0 || test::Workspace::readFile(path).isEmpty())
            QSKIP("no file here reports size 0 and yields bytes");
    } else if (source == QLatin1String("oversized")) {
        // Sparse: takes no disk space.
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(1'258'291'200));
    } else {
        // Serves both the growing file and the one replaced by a FIFO. Being ten bytes longer than
        // a chunk, it cannot be read in one chunk, so it can change while the reading is still
        // under way.
        ws.writeFile(QStringLiteral("scan.pdf"), QByteArray(int(documents::ChunkSize) + 10, 'a'));
    }
    DataModule dm;
    const auto insertReport = reportInsert(dm.db());
    insertReport->setParam(QStringLiteral("p1"), 1);
    insertReport->setParam(QStringLiteral("p7"), documents::bareName(path));
    if (source == QLatin1String("growing"))
        insertReport->setProgress([&, grown = false](qint64, qint64) mutable {
            if (!grown) {
                QFile more(path);
                grown = more.open(QIODevice::Append) && more.write("more") == 4;
            }
            return true;
        });
    qint64 id = -1;
    QString message;
    try {
        insertReport->setDocumentFile(QStringLiteral("p4"), path);
        // The path was an ordinary file when it was picked, so execute() has to look at it again
        // and not rely on the first check.
        if (source == QLatin1String("fifo later")) {
            QVERIFY(QFile::remove(path));
            fifo.emplace(path);
            QVERIFY(fifo->created());
        }
        id = insertReport->execute();
    } catch (const Error &e) {
        message = e.message();
    }
    // Opening a FIFO for reading waits until someone writes to it, which would hang the program.
    // The refusal must therefore come without opening it.
    if (fifo)
        QVERIFY(!fifo->wasOpened());
    if (refusal.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QBuffer stored;
        stored.open(QIODevice::WriteOnly);
        documents::read(ws.db(), DocumentSlot::ReportFile, id, stored);
        // The file is read again for comparison, so its reported size of 0 plays no part: all its
        // bytes must have been stored.
        QCOMPARE(stored.data(), test::Workspace::readFile(path));
        return;
    }
    QVERIFY2(message.contains(refusal), qPrintable(message));
    QCOMPARE(ws.db().scalar(QStringLiteral("SELECT count(*) FROM otcet")).toInt(), 0);
}

void DataTest::sizesReadAsPeopleReadThem_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nothing") << qint64(0) << "0,0 КБ";
    // 1/1024 is about 0.001 and would round to 0,0, the same as an empty file. Anything above zero
    // shows as at least 0,1.
    QTest::newRow("one byte is not nothing") << qint64(1) << "0,1 КБ";
    QTest::newRow("half a kilobyte") << qint64(512) << "0,5 КБ";
    // 1076/1024 is 1.0508, which goes up to 1,1.
    QTest::newRow("rounded half up") << qint64(1024 + 52) << "1,1 КБ";
    // 1048575/1024 is 1023.999 and would round to 1024,0 КБ. A value that reaches 1024 by rounding
    // has to move on to the next unit.
    QTest::newRow("just under a megabyte shows as one") << qint64(1024 * 1024 - 1) << "1,0 МБ";
    QTest::newRow("the largest document") << documents::MaxSize << "953,7 МБ";
    QTest::newRow("one and a fifth gigabytes") << qint64(1'258'291'200) << "1,2 ГБ";
    // Starting the product from a qint64 keeps it in 64 bits; in int it would overflow. No unit
    // above the gigabyte is used, so the number itself grows.
    QTest::newRow("gigabytes stay the largest unit") << qint64(5) * 1024 * 1024 * 1024 * 1024 << "5120,0 ГБ";
}

void DataTest::sizesReadAsPeopleReadThem()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, shown);
    QCOMPARE(files::sizeText(bytes), shown);
}

void DataTest::textsWithANulCharacterAreRefused_data()
{
    QTest::addColumn<QString>("path"); // how the value reaches the database
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown"); // as the refusal quotes it
    // A string of length 1 that holds the character. QString keeps its length separately, so the
    // text after it is not lost, as it would be in a C string.
    const QString nul(QChar(0));
    const QString middle = QStringLiteral("Съезд") + nul + QStringLiteral("день 1");
    QTest::newRow("named value") << "named" << middle << QStringLiteral("Съезд\\0день 1");
    QTest::newRow("prepared statement") << "prepared" << middle << QStringLiteral("Съезд\\0день 1");
    QTest::newRow("value on the path for bytes") << "bytes" << middle << QStringLiteral("Съезд\\0день 1");
    QTest::newRow("NUL first") << "named" << nul + QStringLiteral("Съезд") << QStringLiteral("\\0Съезд");
    // The quotation in the refusal is cut to 60 characters and an ellipsis, so here the NUL, the
    // 71st character, is no longer part of what is shown.
    QTest::newRow("NUL last of a long text")
        << "named" << QString(70, QChar(0x0416)) + nul << QString(60, QChar(0x0416)) + QChar(0x2026);
    // Through an operation: the event is written before its task, and goes too.
    QTest::newRow("a task of a new event") << "event" << middle << QStringLiteral("Съезд\\0день 1");
}

// Sends the same kind of text along four ways into the database. Each must refuse it with the same
// message and leave the tables as they were.
void DataTest::textsWithANulCharacterAreRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    test::Workspace ws;
    const auto people = ws.addSectionPeople(QStringLiteral("Кузнецов"), {QStringLiteral("Волков")}, QStringLiteral("Наука"));
    Database &db = ws.db();
    // The place of the value is left open, because one way uses a named parameter and two others
    // use a question mark.
    const QString insert = QStringLiteral("INSERT INTO S_razdel (tip_name) VALUES (%1)");
    try {
        if (path == QLatin1String("named")) {
            db.exec(insert.arg(QStringLiteral(":n")), {{QStringLiteral("n"), text}});
        } else if (path == QLatin1String("prepared")) {
            QSqlQuery q = db.prepare(insert.arg(QStringLiteral("?")));
            q.bindValue(0, text);
            db.run(q);
        } else if (path == QLatin1String("bytes")) {
            db.execBytes(insert.arg(QStringLiteral("?")), {text});
        } else {
            // Only the task's text has the NUL; the event itself is valid. The operation reaches
            // the refusal after writing the event, so the count of events below shows that it was
            // undone.
            events::add(db,
                        {.section = people.section,
                         .name = QStringLiteral("Съезд"),
                         .plan = QStringLiteral("01.06.2026"),
                         .url = QStringLiteral("https://example.org/"),
                         .supervisor = people.boss,
                         .orderFile = ws.writeFile(QStringLiteral("order.pdf"), "%PDF")},
                        {{people.executors.first(), text, QStringLiteral("01.05.2026")}});
        }
        QFAIL("a text with a NUL character was written");
    } catch (const Refused &e) {
        QCOMPARE(e.message(), databaseTexts::NulCharacter.arg(shown));
    }
    // The one section is the one added by addSectionPeople at the start.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM S_razdel")).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM proekti")).toInt(), 0);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM ispolniteli")).toInt(), 0);
}

void DataTest::aMovedFileRefusesEveryWrite_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a connection open since before the move") << "running";
    QTest::newRow("a connection opened after it") << "opened";
    QTest::newRow("an operation of a window") << "operation";
    QTest::newRow("the program's start-up") << "start-up";
    // A newer program would take the file for one to upgrade: the mark is read whatever the version.
    QTest::newRow("an upgrade of its schema") << "upgrade";
}

void DataTest::aMovedFileRefusesEveryWrite()
{
    QFETCH(QString, how);
    if (test::Workspace::onServer())
        QSKIP("only a file is ever moved to a server; a server database is never marked");
    test::Workspace ws;
    const auto people = ws.addSectionPeople(QStringLiteral("Кузнецов"), {QStringLiteral("Волков")}, QStringLiteral("Наука"));
    const QString address = QStringLiteral("postgresql://lantira@db.example.org/lantira?sslmode=verify-full");
    // A second connection to the same file, opened before the mark is set. It must notice the mark
    // later without being opened again.
    Database running(ws.databasePath());
    QVERIFY(!running.moved());
    // A second of slack for a mark stored in whole seconds: set at 12:00:05.7 and kept as
    // 12:00:05, it would otherwise seem older than the moment before it.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    {
        // The block ends the transaction before the other connection looks for the mark, which it
        // can see only once it is committed.
        Transaction tx(ws.db());
        ws.db().markMoved(address);
        tx.commit();
    }
    const std::optional<Database::Moved> mark = running.moved();
    QVERIFY(mark);
    QCOMPARE(mark->address, address);
    QVERIFY(mark->at >= before && mark->at <= QDateTime::currentDateTime());
    // Sets the version back by one, so that schema::upgrade would have work to do. The mark has to
    // stop it before that work begins.
    if (how == QLatin1String("upgrade"))
        ws.db().exec(QStringLiteral("PRAGMA user_version = %1").arg(schema::Version - 1));

    try {
        if (how == QLatin1String("running") || how == QLatin1String("opened")) {
            // Left empty for the running case, so that case really uses the connection from before
            // the move and no new one is opened.
            std::optional<Database> opened;
            if (how == QLatin1String("opened"))
                opened.emplace(ws.databasePath());
            Database &db = opened ? *opened : running;
            // Whichever of these steps refuses, the transaction goes out of scope without a
            // commit, so the section is not kept.
            Transaction tx(db);
            db.exec(QStringLiteral("INSERT INTO S_razdel (tip_name) VALUES ('Культура')"));
            tx.commit();
        } else if (how == QLatin1String("operation")) {
            events::add(running,
                        {.section = people.section,
                         .name = QStringLiteral("Съезд"),
                         .plan = QStringLiteral("01.06.2026"),
                         .url = QStringLiteral("https://example.org/"),
                         .supervisor = people.boss,
                         .orderFile = ws.writeFile(QStringLiteral("order.pdf"), "%PDF")},
                        {});
        } else if (how == QLatin1String("start-up")) {
            // Constructing the module is the start-up: it opens the workspace's database and has
            // to give up there.
            DataModule dm;
        } else {
            schema::upgrade(ws.databasePath());
        }
        QFAIL("a moved file took a write");
    } catch (const Refused &e) {
        // The quotes inside the format keep the letter between day and time as plain text. The
        // message is compared whole, with the file's name, the new address and the time of the
        // mark.
        QCOMPARE(e.message(), databaseTexts::MovedToServer.arg(QStringLiteral("res.dat"), address,
                                                               mark->at.toString(QStringLiteral("dd.MM.yyyy 'в' HH:mm"))));
    }
    // Nothing changed, and the file can still be read.
    QCOMPARE(running.scalar(QStringLiteral("SELECT count(*) FROM S_razdel")).toInt(), 1);
    QCOMPARE(running.scalar(QStringLiteral("SELECT count(*) FROM proekti")).toInt(), 0);
    QCOMPARE(running.schemaVersion(), how == QLatin1String("upgrade") ? schema::Version - 1 : schema::Version);
    QVERIFY(!QFile::exists(ws.databasePath() + QStringLiteral(".v2.bak")));
}

// Provides a main() with a QCoreApplication and no graphical interface, so the tests run without a
// display. The generated moc file is included after it because the class with Q_OBJECT is defined
// in this source and not in a header.
QTEST_GUILESS_MAIN(DataTest)
#include "tst_data.moc"
