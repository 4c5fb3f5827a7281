// Events, headless: adding one with its order and first tasks, deleting one with everything
// hung on it, and marking one done, also when another copy of the program changed it meanwhile;
// only the event's own supervisor changes it.
#include "data/reportstatus.h"
#include "data/assignments.h"
#include "data/database.h"
#include "data/datamodule.h"
#include "data/dates.h"
#include "data/documents.h"
#include "data/events.h"
#include "data/lists.h"
#include "data/reports.h"
#include "data/schema.h"
#include "support/workspace.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

using namespace lantira;

namespace {

// The length is passed because the text holds a zero byte, at which a plain C string would end.
// Bytes such as 0x00 and 0xFF also show up any step that treats the document as text.
const QByteArray OrderBytes("%PDF-1.4\n\x00\x01\xff приказ", 20);

// A supervisor, an executor and a section; ws.db() plays another copy of the program.
struct Fixture
{
    // Must stay the first member: the initialisers below call it, and members are built in the
    // order of declaration. Being destroyed last, it also outlives the connection in copy.
    test::Workspace ws;
    qint64 boss = ws.addUser(QStringLiteral("Васильев В.В."), 1);
    qint64 worker = ws.addUser(QStringLiteral("Алексеев А.А."));
    qint64 section = ws.addSection(QStringLiteral("Наука"));
    // A real file in the workspace, since events::add reads the order from disk. Tests that need
    // it missing delete it by this path.
    QString order = ws.writeFile(QStringLiteral("order.pdf"), OrderBytes);
    // This copy's connection.
    Database copy{ws.databasePath()};

    // Returns an event that can be stored as it stands, so a test spoils one field and knows what
    // caused the refusal. The designated initialisers have to keep the order of the struct's
    // members.
    events::NewEvent event(const QString &name = QStringLiteral("Конференция"))
    {
        return {.section = section,
                .name = name,
                .plan = QStringLiteral("15.03.2026"),
                .url = QStringLiteral("https://example.org/conf"),
                .supervisor = boss,
                .orderFile = order};
    }
    // Two tasks for two people. The parameter sets the text of the second, which lets a test make
    // just that one fail after the first has been inserted.
    QVector<assignments::NewAssignment> tasks(const QString &second = QStringLiteral("Зал"))
    {
        return {{worker, QStringLiteral("Программа"), QStringLiteral("31.01.2026")},
                {boss, second, QStringLiteral("01.02.2026")}};
    }
    // Counts through the other connection, so rows of an unfinished write by copy do not show. The
    // condition is given without the word WHERE, which is added here; an empty one counts the
    // whole table.
    qint64 count(const QString &table, const QString &where = QString())
    {
        return ws.db()
            .scalar(QStringLiteral("SELECT count(*) FROM %1 %2").arg(table, where.isEmpty() ? QString() : " WHERE " + where))
            .toLongLong();
    }
    // Returned as a variant so that a caller can tell a null date from a text.
    QVariant doneDate(qint64 event)
    {
        return ws.db().scalar(QStringLiteral("SELECT dat_isp_fact FROM proekti WHERE id=:e"),
                              {{QStringLiteral("e"), event}});
    }
};

// Runs `write`; the refusal or failure it raised, marked by kind, or empty when it wrote.
template<typename Write> QString outcomeOf(Write write)
{
    // The prefixes let one comparison check both the kind of exception and its wording. Refused is
    // caught first, so "error: " marks the failures that are not refusals; an exception of another
    // type passes through and fails the test.
    try {
        write();
        // An empty string equals the QString() that tests expect on success.
        return {};
    } catch (const Refused &e) {
        return QStringLiteral("refused: ") + e.message();
    } catch (const Error &e) {
        return QStringLiteral("error: ") + e.message();
    }
}

} // namespace

// Checks the life of an event through the data layer without any window: adding, editing, marking
// done, binning, restoring, erasing and purging. Each test builds its own Fixture, calls the
// operation on f.copy and reads the result through f.ws.db(), which also makes the other copy's
// changes. outcomeOf turns what was thrown into text, so success, refusal and failure are compared
// the same way. Tests that expect no change take a snapshot of the tables first and compare it
// afterwards. Most operations also have to leave f.copy outside a transaction and write their own
// journal rows.
class EventsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the private slots by itself. A slot whose name ends in _data is not a test: it
    // supplies the rows for the slot without that ending, which then runs once per row.
    void addStoresTheEventItsOrderAndItsTasks();
    void addRefusesWhatCannotBeStored_data();
    void addRefusesWhatCannotBeStored();
    void addIsAllOrNothing_data();
    void addIsAllOrNothing();
    void tasksJoinTheirOwnEvent();
    void removeTakesTheEventsTasksAndReportsOnly_data();
    void removeTakesTheEventsTasksAndReportsOnly();
    void purgeErasesWhatOutstayedTheBin();
    void markDoneNeverReplacesADate_data();
    void markDoneNeverReplacesADate();
    void markDoneOnADeletedEventSaysSo();
    void tasksWithoutAnAcceptedReportAreCounted_data();
    void tasksWithoutAnAcceptedReportAreCounted();
    void onlyTheEventsSupervisorChangesIt_data();
    void onlyTheEventsSupervisorChangesIt();
    void editStoresChangedFieldsAndJournalsEach_data();
    void editStoresChangedFieldsAndJournalsEach();
};

// Adds one complete event and reads back each column, the order's bytes and both tasks over the
// second connection.
void EventsTest::addStoresTheEventItsOrderAndItsTasks()
{
    Fixture f;
    // The name holds a line break, which has to survive the storing unchanged.
    const qint64 id = events::add(f.copy, f.event(QStringLiteral("Конференция\nмолодых учёных")), f.tasks());

    // No WHERE: in a fresh database the query must give exactly one row, which the second next()
    // confirms.
    QSqlQuery e = f.ws.db().exec(QStringLiteral(
        "SELECT id, id_tip, name, dat_isp_plan, url, id_prorektor, dat, prikaz_file, dat_isp_fact FROM proekti"));
    QVERIFY(e.next());
    QCOMPARE(e.value(0).toLongLong(), id);
    QCOMPARE(e.value(1).toLongLong(), f.section);
    QCOMPARE(e.value(2).toString(), QStringLiteral("Конференция\nмолодых учёных"));
    // The plan is typed as the text 15.03.2026 but read back as a moment, midnight at the start of
    // that day.
    QCOMPARE(e.value(3).toDateTime(), QDateTime(QDate(2026, 3, 15), QTime(0, 0)));
    QCOMPARE(e.value(4).toString(), QStringLiteral("https://example.org/conf"));
    QCOMPARE(e.value(5).toLongLong(), f.boss);
    QCOMPARE(e.value(6).toString(), dates::todayText());
    // The day of adding is filled in by events::add; the input has no field for it.
    QCOMPARE(e.value(7).toString(), QStringLiteral("order.pdf"));
    // A null here is what makes the event open.
    QVERIFY(e.value(8).isNull());
    QVERIFY(!e.next());
    QBuffer stored;
    stored.open(QIODevice::WriteOnly);
    // The document is streamed into a device, so a buffer collects it for the comparison byte by
    // byte.
    documents::read(f.ws.db(), DocumentSlot::EventOrder, id, stored);
    QCOMPARE(stored.data(), OrderBytes);

    QSqlQuery t = f.ws.db().exec(QStringLiteral("SELECT id_proekti, id_users, opis, dat FROM ispolniteli ORDER BY id"));
    QList<QVariantList> tasks;
    while (t.next())
        tasks.append({t.value(0).toLongLong(), t.value(1).toLongLong(), t.value(2).toString(), t.value(3).toString()});
    // Both tasks carry the id that add() returned, in the order they were given.
    QCOMPARE(tasks, (QList<QVariantList>{{id, f.worker, QStringLiteral("Программа"), QStringLiteral("31.01.2026")},
                                         {id, f.boss, QStringLiteral("Зал"), QStringLiteral("01.02.2026")}}));
    QVERIFY(!f.copy.inTransaction());
}

void EventsTest::addRefusesWhatCannotBeStored_data()
{
    // Names the one field to spoil. "section" and "everything" ignore the value column, because
    // they clear instead of setting a text.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("value");
    // The full text outcomeOf should give, prefix included; empty means that the event is stored.
    QTest::addColumn<QString>("outcome");
    // Each missing input is named under the message by its field.
    const auto incomplete = [](const QStringList &fields) {
        return QStringLiteral("refused: ") + events::incompleteMessage(fields);
    };
    const QString plan = QStringLiteral("Срок исполнения по плану");
    // The message states the limit and the length that was typed, so each row gives both numbers.
    const auto tooWide = [](const char *field, int limit, int typed) {
        return QStringLiteral("refused: Поле «%1» может содержать не более %2 символов, а введено %3. Сократите его; "
                              "ничего не записано.")
            .arg(QString::fromUtf8(field))
            .arg(limit)
            .arg(typed);
    };
    // An event without a section drops out of the list under every section filter.
    QTest::newRow("no section") << "section" << QString() << incomplete({QStringLiteral("Направление")});
    // Space, tab, line break and no-break space together still count as no name, so the check has
    // to go by Unicode blanks and not by the plain space alone.
    QTest::newRow("name of blanks") << "name" << QStringLiteral(" \t\n\u00a0")
                                    << incomplete({QStringLiteral("Наименование")});
    QTest::newRow("no order file") << "orderFile" << QString() << incomplete({QStringLiteral("Скан приказа/распоряжения")});
    QTest::newRow("link of blanks") << "url" << QStringLiteral("\u2003 ")
                                    << incomplete({QStringLiteral("Ссылка на официальный сайт")});
    QTest::newRow("no plan") << "plan" << QString() << incomplete({plan});
    // Right in form but no day of the calendar, so checking the pattern alone would let it
    // through.
    QTest::newRow("plan that is no day") << "plan" << QStringLiteral("31.02.2026") << incomplete({plan});
    // A real day, yet the field accepts only the day.month.year form.
    QTest::newRow("plan in another form") << "plan" << QStringLiteral("2026-03-15") << incomplete({plan});
    // All gaps are reported in a single message and in this order, not one at a time. The
    // supervisor is reset as well but is not among the names.
    QTest::newRow("nothing given")
        << "everything" << QString()
        << incomplete({QStringLiteral("Направление"), QStringLiteral("Наименование"), plan,
                       QStringLiteral("Скан приказа/распоряжения"), QStringLiteral("Ссылка на официальный сайт")});
    // Each of these letters takes two bytes in UTF-8, so the numbers 50 and 51 show that
    // characters are counted and not bytes.
    QTest::newRow("name of 51 characters")
        << "name" << QString(51, QChar(u'я')) << tooWide("Наименование", 50, 51);
    QTest::newRow("link of 251 characters")
        << "url" << QString(251, QChar(u'a')) << tooWide("Ссылка на официальный сайт", 250, 251);
    // Only the bare name is stored: the folders around it do not count.
    QTest::newRow("file name of 151 characters")
        << "orderFile" << QStringLiteral("/tmp/") + QString(147, QChar(u'f')) + QStringLiteral(".pdf")
        << tooWide("Имя файла приказа/распоряжения", 150, 151);
    // Comes as an error and not as a refusal. The overlong file name above does not exist either
    // but is reported for its width, so the width is checked before the file is looked for.
    QTest::newRow("order file that is not there")
        << "orderFile" << QStringLiteral("/nonexistent/приказ.pdf")
        << QStringLiteral("error: Файл «/nonexistent/приказ.pdf» не найден. Ничего не записано.");
    // Exactly at the limit: the check must refuse above 50, not from 50 on.
    QTest::newRow("widest name fits") << "name" << QString(50, QChar(u'я')) << QString();
    QTest::newRow("widest link fits") << "url" << QString(250, QChar(u'a')) << QString();
}

// Spoils one field of a valid event, adds it and compares both the message and the number of rows
// in the three tables.
void EventsTest::addRefusesWhatCannotBeStored()
{
    QFETCH(QString, input);
    QFETCH(QString, value);
    QFETCH(QString, outcome);
    Fixture f;
    events::NewEvent e = f.event();
    // The section is cleared with a null variant, the state of a window where nothing was chosen.
    if (input == QLatin1String("section"))
        e.section = QVariant();
    else if (input == QLatin1String("name"))
        e.name = value;
    else if (input == QLatin1String("orderFile"))
        e.orderFile = value;
    else if (input == QLatin1String("url"))
        e.url = value;
    else if (input == QLatin1String("plan"))
        e.plan = value;
    else if (input == QLatin1String("everything"))
        e = {};
    QCOMPARE(outcomeOf([&] { events::add(f.copy, e, f.tasks()); }), outcome);
    // The expected count for one event. The tables follow from it: one event row, one row of order
    // bytes, two tasks, or nothing at all.
    const qint64 stored = outcome.isEmpty() ? 1 : 0;
    QCOMPARE(f.count(QStringLiteral("proekti")), stored);
    // The order is stored in numbered parts; the fixture's small file fits into one, hence one
    // row.
    QCOMPARE(f.count(QStringLiteral("proekti_prikaz")), stored);
    QCOMPARE(f.count(QStringLiteral("ispolniteli")), 2 * stored);
}

// Both failures come after the input has passed its checks, one from the database and one from the
// disk.
void EventsTest::addIsAllOrNothing_data()
{
    QTest::addColumn<QString>("failure");
    // A fragment that the message must contain. The rest of the wording is left open, as it may
    // come from the driver or hold a path.
    QTest::addColumn<QString>("reason");
    QTest::newRow("the database refuses the second task") << "trigger" << "задание отклонено";
    QTest::newRow("the order file is gone when adding") << "file gone" << "order.pdf";
}

void EventsTest::addIsAllOrNothing()
{
    QFETCH(QString, failure);
    QFETCH(QString, reason);
    Fixture f;
    // The file is deleted after the fixture wrote it, so the event still names it while nothing is
    // there to read.
    if (failure == QLatin1String("trigger"))
        f.ws.refuseTasks(QStringLiteral("Сбой"), QStringLiteral("задание отклонено"));
    else
        QVERIFY(QFile::remove(f.order));
    // The second task gets the text that the trigger refuses. In that row the event and the first
    // task have come before it and have to be undone.
    const QString result = outcomeOf([&] { events::add(f.copy, f.event(), f.tasks(QStringLiteral("Сбой"))); });
    // Both halves are needed: the prefix rules out a refusal, the fragment rules out a failure for
    // some other reason.
    QVERIFY2(result.startsWith(QLatin1String("error: ")) && result.contains(reason), qPrintable(result));
    QCOMPARE(f.count(QStringLiteral("proekti")), 0);
    QCOMPARE(f.count(QStringLiteral("proekti_prikaz")), 0);
    QCOMPARE(f.count(QStringLiteral("ispolniteli")), 0);
    // A failure must end the transaction as well as undo its rows, or this connection would keep
    // the database locked.
    QVERIFY(!f.copy.inTransaction());
}

// Another copy's event lands right after ours (a trigger stands in for it): the tasks still go
// to our event, not to the newest one.
void EventsTest::tasksJoinTheirOwnEvent()
{
    // The trigger below is written in the embedded engine's dialect, so on a server the test is
    // skipped and does not count as passed.
    if (test::Workspace::onServer())
        QSKIP("the other copy is played by a trigger of the embedded engine");
    Fixture f;
    // Fires inside our own insert, so the foreign event lands before the first task is written.
    // The condition on the name keeps it from answering its own insert.
    f.ws.db().exec(QStringLiteral(
        "CREATE TRIGGER other_copy AFTER INSERT ON proekti WHEN NEW.name = 'Конференция' BEGIN "
        "INSERT INTO proekti (name, id_prorektor) VALUES ('Событие другой копии', NEW.id_prorektor); END"));
    // The foreign event has the higher id by now. Code that looked up the newest event would hand
    // it our tasks and return its id.
    const qint64 id = events::add(f.copy, f.event(), f.tasks());
    QCOMPARE(f.count(QStringLiteral("proekti")), 2);
    QCOMPARE(f.ws.db()
                 .scalar(QStringLiteral("SELECT name FROM proekti WHERE id=:e"), {{QStringLiteral("e"), id}})
                 .toString(),
             QStringLiteral("Конференция"));
    // DISTINCT reduces both tasks to one name when they share an event; a stray task would add a
    // second name to the list.
    QCOMPARE(f.ws.joined(QStringLiteral("SELECT DISTINCT proekti.name FROM ispolniteli "
                                        "JOIN proekti ON proekti.id = ispolniteli.id_proekti")),
             QStringLiteral("Конференция"));
}

void EventsTest::removeTakesTheEventsTasksAndReportsOnly_data()
{
    // Null for an open event. A done one has to be deletable too, although its fields can no
    // longer be edited.
    QTest::addColumn<QVariant>("done");
    QTest::addColumn<bool>("binnedBefore");
    QTest::newRow("open event") << QVariant() << false;
    QTest::newRow("done event") << QVariant(QStringLiteral("12.04.2026")) << false;
    // The other copy bins it first; binning it again is then expected to succeed without a word
    // and without a second journal row.
    QTest::newRow("deleted by another copy meanwhile") << QVariant() << true;
}

// Deleting moves the event to the bin whole: out of every list, nothing of it changes, restored
// byte for byte; erasing it from there takes its rows and documents only, the journal stays.
void EventsTest::removeTakesTheEventsTasksAndReportsOnly()
{
    QFETCH(QVariant, done);
    QFETCH(bool, binnedBefore);
    Fixture f;
    f.ws.addDocType(QStringLiteral("Акт"));
    // Everything hung on this event has a known size: an order of 5 bytes and, below, three
    // reports of 2 bytes each.
    const qint64 doomed = f.ws.addEvent(f.section, QStringLiteral("Субботник"), f.boss,
                                        QStringLiteral("2026-04-10 00:00:00"), done, QStringLiteral("https://a.org/"),
                                        QByteArrayLiteral("order"), QStringLiteral("order.pdf"));
    const qint64 task1 = f.ws.addTask(doomed, f.worker, QStringLiteral("Собрать людей"));
    const qint64 task2 = f.ws.addTask(doomed, f.boss, QStringLiteral("Купить инвентарь"));
    // Accepted, rejected and new: no status of a report keeps its event from being binned.
    f.ws.addReport(task1, f.worker, int(ReportStatus::Accepted), 1, QByteArrayLiteral("r1"));
    f.ws.addReport(task1, f.worker, int(ReportStatus::Rejected), 2, QByteArrayLiteral("r2"));
    const qint64 fresh = f.ws.addReport(task2, f.boss, int(ReportStatus::New), 1, QByteArrayLiteral("r3"));
    // A second event of the same section and supervisor, with task, report and documents of its
    // own. Whatever reaches too far shows up here.
    const qint64 kept = f.ws.addEvent(f.section, QStringLiteral("Олимпиада"), f.boss,
                                      QStringLiteral("2026-03-01 00:00:00"), QVariant(),
                                      QStringLiteral("https://b.org/"), QByteArrayLiteral("kept"),
                                      QStringLiteral("kept.pdf"));
    const qint64 keptTask = f.ws.addTask(kept, f.worker, QStringLiteral("Составить задания"));
    const qint64 keptReport = f.ws.addReport(keptTask, f.worker, int(ReportStatus::New), 1, QByteArrayLiteral("kept report"));
    // A snapshot of five tables as text, so that one comparison covers them all. The date goes
    // through coalesce because joining a null to a text gives null and would lose the rest of the
    // row. Documents are compared by part and length here; their bytes are read separately further
    // down.
    const auto everything = [&f] {
        return QStringList{f.ws.joined(QStringLiteral("SELECT id || name || coalesce(dat_isp_fact, '') FROM proekti ORDER BY id")),
                           f.ws.joined(QStringLiteral("SELECT id || opis || id_users FROM ispolniteli ORDER BY id")),
                           f.ws.joined(QStringLiteral("SELECT id || ':' || good FROM otcet ORDER BY id")),
                           f.ws.joined(QStringLiteral("SELECT owner || ':' || part || ':' || length(bytes) FROM proekti_prikaz ORDER BY owner, part")),
                           f.ws.joined(QStringLiteral("SELECT owner || ':' || part || ':' || length(bytes) FROM otcet_file1 ORDER BY owner, part"))};
    };
    const QStringList whole = everything();
    if (binnedBefore)
        events::remove(f.ws.db(), doomed, f.boss);

    // What the question before a deletion names: this event's rows and documents only.
    const events::Dependents d = events::dependents(f.copy, doomed);
    QCOMPARE(d.name, QStringLiteral("Субботник"));
    QCOMPARE(d.tasks, 2);
    QCOMPARE(d.reports, 3);
    // sizeof counts the closing zero of a literal, hence the - 1: 5 + 3 * 2 = 11 bytes. The kept
    // event's documents must not be in the sum.
    QCOMPARE(d.documentBytes, qint64(sizeof "order" - 1 + 3 * (sizeof "r1" - 1)));

    QCOMPARE(outcomeOf([&] { events::remove(f.copy, doomed, f.boss); }), QString());
    // Being in the bin is recorded apart from the event's own row, which is why the snapshot below
    // can stay equal.
    QVERIFY(events::isInBin(f.copy, doomed));
    // Nothing is erased, but the event is in no list and nothing of it changes.
    QCOMPARE(everything(), whole);
    DataModule dm(f.ws.databasePath());
    // The window lists are loaded after the binning and must show the kept event alone, although
    // the table still has both.
    QCOMPARE(dm.events->recordCount(), 1);
    QCOMPARE(dm.events->key(0).toLongLong(), kept);
    // The worker has a task in each event. His list has to drop the binned one, and it needs the
    // refresh to load for the person just set.
    dm.myTasks->setPerson(f.worker);
    dm.myTasks->refresh();
    QCOMPARE(dm.myTasks->recordCount(), 1);
    QCOMPARE(dm.myTasks->key(0).toLongLong(), keptTask);
    // Shared by the operations below, which all have to look in the bin before they write.
    const QString gone = QStringLiteral("refused: ") + events::Gone;
    QCOMPARE(outcomeOf([&] { events::markDone(f.copy, doomed, f.boss); }), gone);
    QCOMPARE(outcomeOf([&] { assignments::add(f.copy, doomed, f.tasks(), f.boss); }), gone);
    // Both sets of fields are empty, and the answer names the missing ones: the input is checked
    // before the bin is. Unlike adding, editing also asks for a supervisor and does not ask for an
    // order file.
    QCOMPARE(outcomeOf([&] { events::edit(f.copy, doomed, {}, {}, f.boss); }),
             QStringLiteral("refused: ") + events::incompleteMessage({QStringLiteral("Направление"), QStringLiteral("Наименование"),
                                                                     QStringLiteral("Срок исполнения по плану"),
                                                                     QStringLiteral("Ссылка на официальный сайт"),
                                                                     QStringLiteral("Курирующий проректор")}));
    // Even reading the fields for an edit window is refused, not just writing them.
    QCOMPARE(outcomeOf([&] { events::fields(f.copy, doomed); }), gone);
    // Reports and tasks are reached here by their own ids, so the bin has to be found by way of
    // the event they belong to.
    QCOMPARE(outcomeOf([&] { reports::setStatus(f.copy, fresh, ReportStatus::Accepted, f.boss); }), gone);
    QCOMPARE(outcomeOf([&] { assignments::remove(f.copy, task2, f.boss); }), gone);
    QCOMPARE(outcomeOf([&] { reports::attach(f.copy, {task2, f.boss, 1, QStringLiteral("Ещё"), f.order}); }), gone);
    QCOMPARE(everything(), whole);

    // Its supervisor alone gets it back, whole.
    const qint64 colleague = f.ws.addUser(QStringLiteral("Григорьев Г.Г."), 1);
    // A colleague with the same standing is turned away from restoring and erasing alike, with the
    // name of the rightful supervisor.
    const QString notHis = QStringLiteral("refused: ") + events::NotSupervisor.arg(QStringLiteral("Субботник"), QStringLiteral("Васильев В.В."));
    QCOMPARE(outcomeOf([&] { events::restore(f.copy, doomed, colleague); }), notHis);
    QCOMPARE(outcomeOf([&] { events::erase(f.copy, doomed, colleague); }), notHis);
    QCOMPARE(outcomeOf([&] { events::restore(f.copy, doomed, f.boss); }), QString());
    QVERIFY(!events::isInBin(f.copy, doomed));
    // Restoring only ends the stay in the bin: ids, texts, statuses and documents are the ones
    // from before.
    QCOMPARE(everything(), whole);
    QCOMPARE(f.ws.readDocument(DocumentSlot::EventOrder, doomed), QByteArrayLiteral("order"));
    QCOMPARE(f.ws.readDocument(DocumentSlot::ReportFile, fresh), QByteArrayLiteral("r3"));
    // The list keeps what it loaded earlier and learns of the restored event through this refresh.
    dm.events->refresh();
    QCOMPARE(dm.events->recordCount(), 2);
    // Both commands need an event that is in the bin at that moment. An open event cannot be
    // erased directly; it has to be binned first.
    QCOMPARE(outcomeOf([&] { events::restore(f.copy, doomed, f.boss); }), QStringLiteral("refused: ") + events::NotInBin);
    QCOMPARE(outcomeOf([&] { events::erase(f.copy, doomed, f.boss); }), QStringLiteral("refused: ") + events::NotInBin);

    // Erased from the bin: its rows and documents go, the other event's stay, the journal keeps all.
    events::remove(f.copy, doomed, f.boss);
    // Erasing works because the line above put the event back into the bin.
    QCOMPARE(outcomeOf([&] { events::erase(f.copy, doomed, f.boss); }), QString());
    // From here on the rows really are gone. Each table is left with the kept event's ids, which
    // rules out leftovers as well as losses.
    QCOMPARE(f.ws.joined(QStringLiteral("SELECT id FROM proekti ORDER BY id")), QString::number(kept));
    QCOMPARE(f.ws.joined(QStringLiteral("SELECT id FROM ispolniteli ORDER BY id")), QString::number(keptTask));
    QCOMPARE(f.ws.joined(QStringLiteral("SELECT id FROM otcet ORDER BY id")), QString::number(keptReport));
    QCOMPARE(f.ws.joined(QStringLiteral("SELECT DISTINCT owner FROM proekti_prikaz ORDER BY owner")), QString::number(kept));
    QCOMPARE(f.ws.joined(QStringLiteral("SELECT DISTINCT owner FROM otcet_file1 ORDER BY owner")), QString::number(keptReport));
    // The bin's own entry goes with the event, or it would point at a row that no longer exists.
    QCOMPARE(f.count(QStringLiteral("lantira_bin")), 0);
    const QString binned = QString::number(int(schema::JournalAction::EventBinned));
    const QString restored = QString::number(int(schema::JournalAction::EventRestored));
    const QString erased = QString::number(int(schema::JournalAction::EventErased));
    // join() puts " <boss> Субботник," between the four actions and the last part closes the
    // fourth, giving four rows in the order binned, restored, binned, erased. None of the refused
    // attempts may add a row, nor may the second binning after the other copy's.
    QCOMPARE(f.ws.joined(QStringLiteral("SELECT action || ' ' || id_users || ' ' || event_name FROM lantira_journal WHERE id_proekti=:p1 "
                                        "ORDER BY id"),
                         {{QStringLiteral("p1"), doomed}}),
             QStringList({binned, restored, binned, erased}).join(QStringLiteral(" %1 Субботник,").arg(f.boss))
                 + QStringLiteral(" %1 Субботник").arg(f.boss));
    QVERIFY(!f.copy.inTransaction());
}

// Events stay in the bin for a period kept in the database; purge erases only those past it.
void EventsTest::purgeErasesWhatOutstayedTheBin()
{
    Fixture f;
    // A new database has no period set and answers with the default.
    QCOMPARE(events::binDays(f.copy), events::DefaultBinDays);
    events::setBinDays(f.copy, 10);
    // Read through the other connection, which shows that the period is kept in the database and
    // not in this copy.
    QCOMPARE(events::binDays(f.ws.db()), 10);
    // A negative period would place the limit in the future, so it has to be refused; only the
    // kind of answer is checked.
    QCOMPARE(outcomeOf([&] { events::setBinDays(f.copy, -1); }).startsWith(QStringLiteral("refused: ")), true);
    // Bins an event properly and then moves its entry back by the given days, since the real clock
    // cannot be waited for. The date is written in the sortable year-first form.
    const auto binnedDaysAgo = [&](const QString &name, int days) {
        const qint64 e = f.ws.addEvent(f.section, name, f.boss, QStringLiteral("2026-04-10 00:00:00"), {}, QStringLiteral("https://a.org/"),
                                       QByteArrayLiteral("order"), QStringLiteral("order.pdf"));
        // Each event brings one task, one report and one document, so the counts after a purge
        // show directly how many events are left.
        f.ws.addReport(f.ws.addTask(e, f.worker, QStringLiteral("Задача")), f.worker, {}, 1, QByteArrayLiteral("report"));
        events::remove(f.copy, e, f.boss);
        f.ws.db().exec(QStringLiteral("UPDATE lantira_bin SET dat=:p1 WHERE id_proekti=:p2"),
                       {{QStringLiteral("p1"), QDateTime::currentDateTime().addDays(-days).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                        {QStringLiteral("p2"), e}});
        return e;
    };
    binnedDaysAgo(QStringLiteral("Давнее"), 40);
    // Three days are within the period of 10, so this one has to stay; 40 and 11 are past it.
    const qint64 recent = binnedDaysAgo(QStringLiteral("Недавнее"), 3);
    // One day past the limit of 10, close enough to notice a wrong bound.
    binnedDaysAgo(QStringLiteral("Позавчерашнее"), 11);
    // Never binned, so no period may touch it. It has no tasks and no documents and does not
    // disturb the counts below.
    const qint64 open = f.ws.addEvent(f.section, QStringLiteral("Живое"), f.boss);

    // purge returns the names of what it erased, the oldest first here.
    QCOMPARE(events::purge(f.copy, events::binDays(f.copy)), (QStringList{QStringLiteral("Давнее"), QStringLiteral("Позавчерашнее")}));
    QCOMPARE(f.ws.joined(QStringLiteral("SELECT id FROM proekti ORDER BY id")), QStringLiteral("%1,%2").arg(recent).arg(open));
    // One task, one report document and one order are left, all of them the recent event's.
    QCOMPARE(f.count(QStringLiteral("ispolniteli")), 1);
    QCOMPARE(f.count(QStringLiteral("otcet_file1")), 1);
    QCOMPARE(f.count(QStringLiteral("proekti_prikaz")), 1);
    // A purge must not release the events it spares.
    QVERIFY(events::isInBin(f.copy, recent));
    // Each erasing is journalled with its reason and no person.
    QCOMPARE(f.ws.joined(QStringLiteral("SELECT event_name || ': ' || note FROM lantira_journal WHERE action=:p1 ORDER BY id"),
                         {{QStringLiteral("p1"), int(schema::JournalAction::EventErased)}}),
             QStringLiteral("Давнее: %1,Позавчерашнее: %1").arg(events::PurgedNote.arg(10)));
    // With a period of 0 the three days already count as past it, so the bin is emptied.
    QCOMPARE(events::purge(f.copy, 0), QStringList{QStringLiteral("Недавнее")});
    QCOMPARE(f.count(QStringLiteral("lantira_bin")), 0);
    QVERIFY(!f.copy.inTransaction());
}

void EventsTest::markDoneNeverReplacesADate_data()
{
    // What the other copy left in dat_isp_fact before this copy marks the event done.
    QTest::addColumn<QVariant>("before");
    // What markDone should return: true when it wrote the date itself, false when one was there
    // already.
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("after");
    const QString today = dates::todayText();
    QTest::newRow("open") << QVariant() << true << today;
    QTest::newRow("an empty date counts as open") << QVariant(QString()) << true << today;
    // The earlier date has to win. Overwriting it with today's would lose the day the other copy
    // recorded.
    QTest::newRow("done by another copy meanwhile") << QVariant(QStringLiteral("01.02.2026")) << false
                                                    << QStringLiteral("01.02.2026");
}

// Lets the other copy write the date between this copy's look and its mark, then checks the
// returned value, the date and the neighbouring event.
void EventsTest::markDoneNeverReplacesADate()
{
    QFETCH(QVariant, before);
    QFETCH(bool, stored);
    QFETCH(QString, after);
    Fixture f;
    const qint64 event = f.ws.addEvent(f.section, QStringLiteral("Конференция"), f.boss);
    // Stays open throughout, which shows that the update is limited to the one id.
    const qint64 other = f.ws.addEvent(f.section, QStringLiteral("Другое"), f.boss);
    // The answer is out of date after the next statement, so markDone has to check the stored date
    // itself.
    QVERIFY(!events::isDone(f.copy, event));
    f.ws.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact=:d WHERE id=:e"),
                   {{QStringLiteral("d"), before}, {QStringLiteral("e"), event}});

    // A date that is already there is no refusal; it is reported by the result false alone.
    QCOMPARE(events::markDone(f.copy, event, f.boss), stored);
    QCOMPARE(f.doneDate(event).toString(), after);
    QVERIFY(events::isDone(f.copy, event));
    QVERIFY(f.doneDate(other).isNull());
    // Once done, a second mark changes nothing.
    QVERIFY(!events::markDone(f.copy, event, f.boss));
    QCOMPARE(f.doneDate(event).toString(), after);
    QVERIFY(!f.copy.inTransaction());
}

void EventsTest::markDoneOnADeletedEventSaysSo()
{
    Fixture f;
    const qint64 event = f.ws.addEvent(f.section, QStringLiteral("Конференция"), f.boss);
    // Binned by the other connection, without this copy being told.
    events::remove(f.ws.db(), event, f.boss);
    QCOMPARE(outcomeOf([&] { events::markDone(f.copy, event, f.boss); }), QStringLiteral("refused: ") + events::Gone);
    // The row of a binned event still exists, so the date can be read and must be untouched.
    QVERIFY(f.doneDate(event).isNull());
    QVERIFY(!f.copy.inTransaction());
}

void EventsTest::tasksWithoutAnAcceptedReportAreCounted_data()
{
    // Each task of the event by the statuses of its reports, oldest first.
    QTest::addColumn<QList<QVariantList>>("tasks");
    // Counts tasks, not reports: a task with two rejected reports adds one.
    QTest::addColumn<int>("withoutAccepted");
    QTest::newRow("no tasks") << QList<QVariantList>{} << 0;
    // The inner braces stand for one task with an empty list of reports, unlike the row above,
    // which has no task.
    QTest::newRow("a task without reports") << QList<QVariantList>{{}} << 1;
    // Four tasks, none with an accepted report, hence 4. The variant without a value is a report
    // whose status is null, and it must not count as accepted.
    QTest::newRow("reports waiting, rejected or without a status")
        << QList<QVariantList>{{0}, {2}, {QVariant()}, {2, 0}} << 4;
    // One accepted report among several is enough, as in the task with 2 and then 1.
    QTest::newRow("every task accepted") << QList<QVariantList>{{1}, {2, 1}} << 0;
    // The first task is accepted; the one without reports and the one rejected twice remain, which
    // makes 2.
    QTest::newRow("some accepted") << QList<QVariantList>{{1}, {}, {2, 2}} << 2;
}

void EventsTest::tasksWithoutAnAcceptedReportAreCounted()
{
    QFETCH(QList<QVariantList>, tasks);
    QFETCH(int, withoutAccepted);
    Fixture f;
    const qint64 event = f.ws.addEvent(f.section, QStringLiteral("Конференция"), f.boss);
    f.ws.addDocType(QStringLiteral("Акт"));
    for (const QVariantList &statuses : tasks) {
        const qint64 task = f.ws.addTask(event, f.worker, QStringLiteral("Задача"));
        // Versions start again with each task and follow the order of the statuses.
        int ver = 0;
        for (const QVariant &good : statuses)
            f.ws.addReport(task, f.worker, good, ++ver);
    }
    // Another event's tasks, with and without an accepted report, do not count.
    const qint64 other = f.ws.addEvent(f.section, QStringLiteral("Выставка"), f.boss);
    f.ws.addTask(other, f.worker, QStringLiteral("Стенд"));
    f.ws.addReport(f.ws.addTask(other, f.worker, QStringLiteral("Зал")), f.worker, int(ReportStatus::Accepted));
    // The second event has one task without an accepted report; counting it too would make each
    // result one too high.
    QCOMPARE(events::tasksWithoutAcceptedReport(f.copy, event), withoutAccepted);
}

// Builds two rows from each operation, one for the event's own supervisor and one for another.
void EventsTest::onlyTheEventsSupervisorChangesIt_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("own");
    // What the operation changes, read before it and after it on the supervisor's own event.
    QTest::addColumn<QString>("effect");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // A local table keeps the name of the operation, the query that shows its effect and the two
    // expected readings together. The names are compared as text in the test, so they have to
    // match there letter by letter.
    const struct
    {
        const char *operation;
        const char *effect;
        QString before;
        QString after;
    } operations[] = {
        {"delete the event", "SELECT count(*) FROM lantira_bin WHERE id_proekti=:e", "0", "1"},
        {"replace its order", "SELECT prikaz_file FROM proekti WHERE id=:e", "order.pdf", "new.pdf"},
        {"change a task", "SELECT opis || ' ' || dat FROM ispolniteli WHERE id=:t", "Программа 15.02.2026", "Программа 2 01.05.2026"},
        {"remove a task", "SELECT count(*) FROM ispolniteli WHERE id=:t", "1", "0"},
        {"mark it done", "SELECT COALESCE(dat_isp_fact, '') FROM proekti WHERE id=:e", "", dates::todayText()},
        {"add a task", "SELECT count(*) FROM ispolniteli WHERE id_proekti=:e", "1", "2"},
        {"accept a report", "SELECT good FROM otcet WHERE id=:r", "0", "1"},
        {"delete a rejected report", "SELECT count(*) FROM otcet WHERE id=:rejected", "1", "0"},
    };
    // Eight operations, each with both kinds of person, give 16 rows. The queries hold plain
    // ASCII, so Latin-1 is enough for them.
    for (const auto &o : operations)
        for (const bool own : {true, false})
            QTest::addRow("%s, %s", o.operation, own ? "own event" : "another supervisor's event")
                << QString::fromUtf8(o.operation) << own << QString::fromLatin1(o.effect) << o.before << o.after;
}

// Runs one operation as the given person. The owner must get the stated effect; the other must get
// the refusal, with all the tables left as they were.
void EventsTest::onlyTheEventsSupervisorChangesIt()
{
    QFETCH(QString, operation);
    QFETCH(bool, own);
    QFETCH(QString, effect);
    QFETCH(QString, before);
    QFETCH(QString, after);
    Fixture f;
    // A supervisor too, so what is refused is acting on someone else's event and not a lack of
    // rank.
    const qint64 colleague = f.ws.addUser(QStringLiteral("Григорьев Г.Г."), 1);
    f.ws.addDocType(QStringLiteral("Акт"));
    const qint64 event = f.ws.addEvent(f.section, QStringLiteral("Конференция"), f.boss, QStringLiteral("2026-04-10 00:00:00"),
                                       QVariant(), QStringLiteral("https://a.org/"), QByteArrayLiteral("order"),
                                       QStringLiteral("order.pdf"));
    // No day is given; the "change a task" row counts on the 15.02.2026 that the workspace then
    // fills in.
    const qint64 task = f.ws.addTask(event, f.worker, QStringLiteral("Программа"));
    // Two versions of one task: the rejected one is there to be deleted, the new one to be
    // accepted.
    const qint64 rejected = f.ws.addReport(task, f.worker, int(ReportStatus::Rejected), 1, QByteArrayLiteral("r1"));
    const qint64 report = f.ws.addReport(task, f.worker, int(ReportStatus::New), 2, QByteArrayLiteral("r2"));
    // The colleague's own event stays as it is whatever happens to this one.
    f.ws.addTask(f.ws.addEvent(f.section, QStringLiteral("Выставка"), colleague), f.worker, QStringLiteral("Стенд"));
    // Each query of the table uses one of these four keys; they are passed whole so that the test
    // need not know which.
    const QVariantMap keys{{QStringLiteral("e"), event}, {QStringLiteral("r"), report}, {QStringLiteral("rejected"), rejected},
                           {QStringLiteral("t"), task}};
    const auto everything = [&f] {
        return QStringList{f.ws.joined(QStringLiteral("SELECT id || ':' || COALESCE(dat_isp_fact, '') || prikaz_file FROM proekti ORDER BY id")),
                           f.ws.joined(QStringLiteral("SELECT id || opis || dat || id_users FROM ispolniteli ORDER BY id")),
                           f.ws.joined(QStringLiteral("SELECT id_proekti FROM lantira_bin ORDER BY id")),
                           f.ws.joined(QStringLiteral("SELECT id || ':' || good FROM otcet ORDER BY id")),
                           f.ws.joined(QStringLiteral("SELECT DISTINCT owner FROM proekti_prikaz ORDER BY owner")),
                           f.ws.joined(QStringLiteral("SELECT DISTINCT owner FROM otcet_file1 ORDER BY owner"))};
    };
    // Confirms the starting point, without which a later match could be there by chance.
    QCOMPARE(f.ws.joined(effect, keys), before);
    // The snapshot for the refused rows, where not just the effect but every table listed must
    // stay the same.
    const QStringList stored = everything();

    // What a window learns of the current event before it offers the command.
    DataModule dm(f.ws.databasePath());
    // The window's check works on the list's current row, so the event has to be made current
    // first.
    QVERIFY(dm.events->locateEvent(event));
    const qint64 person = own ? f.boss : colleague;
    // The same rule asked in advance, with its own wording: here the message names just the
    // supervisor, while the refused write names the event too.
    QCOMPARE(events::changeRefusal(*dm.events, person),
             own ? QString() : events::SupervisedByAnother.arg(QStringLiteral("Васильев В.В.")));

    // Replacing the order passes the same fields twice, so the new file is the whole change. The
    // last branch takes whatever is left, which is deleting the rejected report; a new operation
    // needs its own branch before it.
    const QString outcome = outcomeOf([&] {
        if (operation == QLatin1String("delete the event"))
            events::remove(f.copy, event, person);
        else if (operation == QLatin1String("mark it done"))
            events::markDone(f.copy, event, person);
        else if (operation == QLatin1String("add a task"))
            assignments::add(f.copy, event, {{f.worker, QStringLiteral("Зал"), QStringLiteral("01.04.2026")}}, person);
        else if (operation == QLatin1String("accept a report"))
            reports::setStatus(f.copy, report, ReportStatus::Accepted, person);
        else if (operation == QLatin1String("replace its order"))
            events::edit(f.copy, event, events::fields(f.copy, event), events::fields(f.copy, event), person,
                         f.ws.writeFile(QStringLiteral("new.pdf"), QByteArrayLiteral("new")));
        else if (operation == QLatin1String("change a task"))
            assignments::edit(f.copy, task, assignments::fields(f.copy, task),
                              {f.worker, QStringLiteral("Программа 2"), QStringLiteral("01.05.2026")}, person);
        else if (operation == QLatin1String("remove a task"))
            assignments::remove(f.copy, task, person);
        else
            reports::remove(f.copy, rejected, person);
    });
    // Checked ahead of the split, as both the written and the refused operation have to close
    // their transaction.
    QVERIFY(!f.copy.inTransaction());
    if (own) {
        QCOMPARE(outcome, QString());
        QCOMPARE(f.ws.joined(effect, keys), after);
    } else {
        QCOMPARE(outcome, QStringLiteral("refused: ") +
                              events::NotSupervisor.arg(QStringLiteral("Конференция"), QStringLiteral("Васильев В.В.")));
        // Covers more than the effect: a refusal raised halfway, after some rows had been changed,
        // would show here.
        QCOMPARE(everything(), stored);
    }
}

void EventsTest::editStoresChangedFieldsAndJournalsEach_data()
{
    // The edit, as "field=value" pairs over the fixture's event; what happens before it in another
    // copy ("done", "edited", "handed"); the refusal expected, or empty; the journal rows
    // ("field: old → new") it leaves.
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("refusal");
    // The expected rows also settle the returned value: a row that expects no journal expects
    // edit() to return false.
    QTest::addColumn<QStringList>("journal");
    QTest::newRow("name") << QStringList{QStringLiteral("name=Конференция 2027")} << QString() << QString()
                          << QStringList{QStringLiteral("Наименование: Конференция → Конференция 2027")};
    QTest::newRow("planned date and link")
        << QStringList{QStringLiteral("plan=01.04.2026"), QStringLiteral("url=https://example.org/2027")} << QString() << QString()
        << QStringList{QStringLiteral("Срок исполнения по плану: 15.03.2026 → 01.04.2026"),
                       QStringLiteral("Ссылка на официальный сайт: https://example.org/conf → https://example.org/2027")};
    // Ids are stored, but the journal shows the names of sections and people, old and new. The
    // supervisor may hand the event over himself.
    QTest::newRow("section and supervisor")
        << QStringList{QStringLiteral("section=other"), QStringLiteral("supervisor=other")} << QString() << QString()
        << QStringList{QStringLiteral("Направление: Наука → Культура"),
                       QStringLiteral("Курирующий проректор: Васильев В.В. → Петров П.П.")};
    QTest::newRow("the order replaced") << QStringList{QStringLiteral("order=новый приказ.pdf")} << QString() << QString()
                                        << QStringList{QStringLiteral("Скан приказа/распоряжения: order.pdf → новый приказ.pdf")};
    // The edits name the order first, the journal lists it last. The file has the same name as
    // before and is still a replacement, so names alone cannot decide whether the order changed.
    QTest::newRow("the order replaced with the name") << QStringList{QStringLiteral("order=order.pdf"), QStringLiteral("name=Новое")}
                                                      << QString() << QString()
                                                      << QStringList{QStringLiteral("Наименование: Конференция → Новое"),
                                                                     QStringLiteral("Скан приказа/распоряжения: order.pdf → order.pdf")};
    QTest::newRow("the order replaced by another copy meanwhile")
        << QStringList{QStringLiteral("order=моё.pdf")} << QStringLiteral("replaced") << events::ChangedMeanwhile << QStringList{};
    // Saving without a change is accepted but writes nothing and leaves no trace in the journal.
    QTest::newRow("nothing changed") << QStringList{} << QString() << QString() << QStringList{};
    QTest::newRow("a blank name") << QStringList{QStringLiteral("name=  ")} << QString()
                                  << events::incompleteMessage({QStringLiteral("Наименование")}) << QStringList{};
    // One character over the limit of 50; the expected text comes from the schema's own function
    // for that column.
    QTest::newRow("a name too long") << QStringList{QStringLiteral("name=") + QString(51, QLatin1Char('x'))} << QString()
                                     << schema::widthRefusal(QStringLiteral("proekti"), QStringLiteral("name"), QString(51, QLatin1Char('x')))
                                     << QStringList{};
    QTest::newRow("not a day") << QStringList{QStringLiteral("plan=31.02.2026")} << QString()
                               << events::incompleteMessage({QStringLiteral("Срок исполнения по плану")}) << QStringList{};
    QTest::newRow("a done event") << QStringList{QStringLiteral("name=Поздно")} << QStringLiteral("done")
                                  << events::DoneRefusal << QStringList{};
    // The same field was changed on both sides. The later writer is refused, so the other copy's
    // text is not silently overwritten.
    QTest::newRow("edited by another copy meanwhile") << QStringList{QStringLiteral("name=Моё")} << QStringLiteral("edited")
                                                      << events::ChangedMeanwhile << QStringList{};
    // The supervisor field differs from the shown one as well, yet the answer is about the new
    // owner: who may change the event is settled before the fields are compared.
    QTest::newRow("handed to another supervisor meanwhile")
        << QStringList{QStringLiteral("name=Моё")} << QStringLiteral("handed")
        << events::NotSupervisor.arg(QStringLiteral("Конференция"), QStringLiteral("Петров П.П.")) << QStringList{};
}

// Applies the edits of a row after the other copy's change, then checks the stored fields, the
// order's bytes, the journal and the history list against each other.
void EventsTest::editStoresChangedFieldsAndJournalsEach()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, before);
    QFETCH(QString, refusal);
    QFETCH(QStringList, journal);
    Fixture f;
    const qint64 otherBoss = f.ws.addUser(QStringLiteral("Петров П.П."), 1);
    const qint64 otherSection = f.ws.addSection(QStringLiteral("Культура"));
    const qint64 event = events::add(f.copy, f.event(), {});
    // What the window showed when it was opened. It is sent along with the edit and is what
    // ChangedMeanwhile is judged by.
    const events::EventFields shown = events::fields(f.copy, event);
    // A copy of the shown fields, so only what the row names differs.
    events::EventFields wanted = shown;
    QString newOrder;
    const QByteArray newOrderBytes = QByteArrayLiteral("%PDF новый приказ");
    for (const QString &edit : edits) {
        // Cut at the first "=", and the rest is kept whole, so links with that sign in them would
        // pass unharmed.
        const QString field = edit.section(QLatin1Char('='), 0, 0);
        const QString value = edit.section(QLatin1Char('='), 1);
        // The file goes into a folder of its own: one row uses the name order.pdf again, and
        // writing that next to the fixture's file would overwrite it.
        if (field == QLatin1String("order")) {
            QDir(f.ws.path()).mkdir(QStringLiteral("new"));
            newOrder = f.ws.writeFile(QStringLiteral("new/") + value, newOrderBytes);
        } else if (field == QLatin1String("name"))
            wanted.name = value;
        else if (field == QLatin1String("plan"))
            wanted.plan = value;
        else if (field == QLatin1String("url"))
            wanted.url = value;
        else if (field == QLatin1String("section"))
            wanted.section = otherSection;
        else
            wanted.supervisor = otherBoss;
    }
    // Another copy's change before this one's write.
    if (before == QLatin1String("done"))
        QVERIFY(events::markDone(f.ws.db(), event, f.boss));
    else if (before == QLatin1String("edited"))
        events::edit(f.ws.db(), event, shown,
                     {shown.section, QStringLiteral("Чужое"), shown.plan, shown.url, shown.supervisor, shown.orderFile}, f.boss);
    else if (before == QLatin1String("handed"))
        events::edit(f.ws.db(), event, shown, {shown.section, shown.name, shown.plan, shown.url, otherBoss, shown.orderFile}, f.boss);
    else if (before == QLatin1String("replaced"))
        events::edit(f.ws.db(), event, shown, shown, f.boss, f.ws.writeFile(QStringLiteral("чужой.pdf"), QByteArrayLiteral("чужой")));
    // The number of rows is used below as the last id, which relies on journal ids counting up
    // from 1 without gaps. Rows left by adding the event and by the other copy are thereby left
    // out.
    const qint64 rowsBefore = f.count(QStringLiteral("lantira_journal"));
    // Read after the other copy's change, as a refused edit must preserve that state and not the
    // one first shown.
    const events::EventFields storedBefore = events::fields(f.ws.db(), event);

    // In the row where the other copy replaced the order, these are already its bytes.
    const QByteArray orderBefore = f.ws.readDocument(DocumentSlot::EventOrder, event);

    bool changed = false;
    // The new file goes in as a path beside the fields; an empty path leaves the order alone.
    QCOMPARE(outcomeOf([&] { changed = events::edit(f.copy, event, shown, wanted, f.boss, newOrder); }),
             refusal.isEmpty() ? QString() : QStringLiteral("refused: ") + refusal);
    QVERIFY(!f.copy.inTransaction());
    const events::EventFields stored = events::fields(f.ws.db(), event);
    // Only the bare file name is stored, without the folder, so the expected name is set here,
    // after the edit has had its own look at the fields.
    if (refusal.isEmpty() && !newOrder.isEmpty())
        wanted.orderFile = QFileInfo(newOrder).fileName();
    QVERIFY(events::sameFields(stored, refusal.isEmpty() ? wanted : storedBefore));
    // Replacing the file alone also counts as a change, even under an unchanged name.
    QCOMPARE(changed, refusal.isEmpty() && !journal.isEmpty());
    // A replaced order is kept, byte for byte, by the journal's row of the replacement.
    const bool replaced = refusal.isEmpty() && !newOrder.isEmpty();
    QCOMPARE(f.ws.readDocument(DocumentSlot::EventOrder, event), replaced ? newOrderBytes : orderBefore);
    // max() over no rows gives one null value, so an event whose order was never replaced is told
    // by isNull().
    const QVariant keptBy = f.ws.db().scalar(QStringLiteral("SELECT max(id) FROM lantira_journal WHERE id_proekti=:p1 AND action=:p2"),
                                             {{QStringLiteral("p1"), event},
                                              {QStringLiteral("p2"), int(schema::JournalAction::OrderReplaced)}});
    // The other copy's replacement leaves such a row too. Only one newer than rowsBefore belongs
    // to this edit, and there must be one exactly when this edit replaced the order.
    QCOMPARE(!keptBy.isNull() && keptBy.toLongLong() > rowsBefore, replaced);
    // The old document is filed under the id of the journal row, not of the event, so several
    // replacements can each keep theirs.
    if (replaced)
        QCOMPARE(f.ws.readDocument(DocumentSlot::ReplacedOrder, keptBy.toLongLong()), orderBefore);

    QSqlQuery q = f.ws.db().exec(QStringLiteral("SELECT field, old_value, new_value, id_users, action FROM lantira_journal "
                                                "WHERE id_proekti=:p1 AND id > :p2 ORDER BY id"),
                                 {{QStringLiteral("p1"), event}, {QStringLiteral("p2"), rowsBefore}});
    QStringList rows;
    while (q.next()) {
        QCOMPARE(q.value(3).toLongLong(), f.boss);
        // Field changes and a replaced order are journalled as different actions, and one edit may
        // leave both.
        QVERIFY(q.value(4).toInt() == int(schema::JournalAction::EventEdited)
                || q.value(4).toInt() == int(schema::JournalAction::OrderReplaced));
        // Filled in by a single arg() call: a link or name with a percent sign and digit in it is
        // not replaced a second time.
        rows << QStringLiteral("%1: %2 → %3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    }
    // The rows come in the order of the fields on the window, whatever the order of the edits.
    QCOMPARE(rows, journal);
    // The history lists each the same way.
    JournalList history(f.ws.db(), nullptr);
    // The event has to be set before open(), which loads the rows for it.
    history.setEvent(event);
    history.open();
    QStringList listed;
    // The list shows the whole history of the event; rows from before the edit are skipped by
    // their key so that it can be compared with the same expectation.
    for (int row = 0; row < history.recordCount(); ++row)
        if (history.value(row, JournalList::Key).toLongLong() > rowsBefore)
            listed << history.value(row, JournalList::Change).toString();
    QCOMPARE(listed, journal);
}

// Starts a QCoreApplication without a GUI, so the tests run where there is no display. The moc
// output has to follow, as the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(EventsTest)
#include "tst_data_events.moc"
