// Searching the events list by name, headless: letter case and ё ignored on both sides, together
// with the section shown, and kept through every re-reading.
#include "data/datamodule.h"
#include "data/lists.h"
#include "data/text.h"
#include "support/workspace.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace lantira;

namespace {

// Two sections of events whose names differ in letter case and in ё against е.
struct Fixture
{
    // Must stay the first member: the ids below come from calls on it, in the order declared. The
    // tests make their DataModule after the fixture, so the events are already stored when its
    // list reads them.
    test::Workspace ws;
    qint64 boss = ws.addUser(QStringLiteral("Петров П.П."), 1);
    qint64 science = ws.addSection(QStringLiteral("Наука"));
    qint64 culture = ws.addSection(QStringLiteral("Культура"));
    // The plan dates fall by one day from event to event, 7 January down to 1 January. With the
    // latest plan first, the order of these lines is the order the list shows, and the expected
    // names rely on it.
    qint64 conference = ws.addEvent(science, QStringLiteral("Конференция молодых учёных"), boss, QStringLiteral("2026-01-07 00:00:00"));
    qint64 tree = ws.addEvent(culture, QStringLiteral("Новогодняя ёлка"), boss, QStringLiteral("2026-01-06 00:00:00"));
    qint64 yard = ws.addEvent(science, QStringLiteral("ЕЛКА во дворе"), boss, QStringLiteral("2026-01-05 00:00:00"));
    qint64 meeting = ws.addEvent(culture, QStringLiteral("Встреча Партнёров"), boss, QStringLiteral("2026-01-04 00:00:00"));
    qint64 council = ws.addEvent(science, QStringLiteral("Совет партнеров"), boss, QStringLiteral("2026-01-03 00:00:00"));
    qint64 annual = ws.addEvent(culture, QStringLiteral("Annual Conference"), boss, QStringLiteral("2026-01-02 00:00:00"));
    qint64 seminar = ws.addEvent(science, QStringLiteral("Семинар"), boss, QStringLiteral("2026-01-01 00:00:00"));
};

// The names shown, in the list's order.
QStringList names(const EventList &events)
{
    QStringList out;
    for (int row = 0; row < events.recordCount(); ++row)
        out << events.value(row, EventList::Name).toString();
    return out;
}

} // namespace

// Each test function makes its own Fixture and DataModule, so a search, section or renaming does
// not carry over from one row of a table to the next.
class DataSearchTest : public QObject
{
    Q_OBJECT

private slots:
    void searchFormIgnoresCaseAndDots_data();
    void searchFormIgnoresCaseAndDots();
    void searchShowsMatchingNamesInTheSection_data();
    void searchShowsMatchingNamesInTheSection();
    void searchAndSectionCombineInEitherOrder();
    void currentRowStaysWhileItMatches();
    void rereadingKeepsTheSearch_data();
    void rereadingKeepsTheSearch();
};

void DataSearchTest::searchFormIgnoresCaseAndDots_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("Latin case") << "Annual CONFERENCE" << "annual conference" << true;
    QTest::newRow("Cyrillic case") << "КОНФЕРЕНЦИЯ" << "конференция" << true;
    QTest::newRow("ё as е") << "ёлка" << "елка" << true;
    QTest::newRow("Ё as е") << "ЁЛКА" << "елка" << true;
    // Only ё is folded. Stripping the marks from every letter would also turn й into и and make
    // these two words equal.
    QTest::newRow("й stays й") << "йод" << "иод" << false;
}

void DataSearchTest::searchFormIgnoresCaseAndDots()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    // Compares the two forms with each other and not with a fixed text, so the form itself may
    // change as long as the same words stay equal.
    QCOMPARE(searchForm(a) == searchForm(b), same);
}

void DataSearchTest::searchShowsMatchingNamesInTheSection_data()
{
    // The text searched, the section shown first ("" all of them) and the names shown, in the
    // list's order (latest plan first).
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("shown");
    // These are in list order, and so must be the names expected in each row: the check compares
    // them unsorted.
    const QStringList everything{"Конференция молодых учёных", "Новогодняя ёлка", "ЕЛКА во дворе", "Встреча Партнёров",
                                 "Совет партнеров", "Annual Conference", "Семинар"};
    const QStringList partners{"Встреча Партнёров", "Совет партнеров"};
    const QStringList trees{"Новогодняя ёлка", "ЕЛКА во дворе"};
    QTest::newRow("Latin, lower case") << "conf" << "" << QStringList{"Annual Conference"};
    QTest::newRow("Latin, upper case") << "CONFERENCE" << "" << QStringList{"Annual Conference"};
    QTest::newRow("Cyrillic, upper case") << "КОНФ" << "" << QStringList{"Конференция молодых учёных"};
    QTest::newRow("inside a word") << "ферен" << "" << QStringList{"Конференция молодых учёных"};
    // Both sides are folded: "елка" finds "ёлка" and "ЕЛКА", and the next rows get the same two
    // events for "ёлка" and "ЁЛКА".
    QTest::newRow("е typed, ё and Е stored") << "елка" << "" << trees;
    QTest::newRow("ё typed, ё and Е stored") << "ёлка" << "" << trees;
    QTest::newRow("Ё typed") << "ЁЛКА" << "" << trees;
    QTest::newRow("е typed, ё and е stored") << "партнеров" << "" << partners;
    QTest::newRow("ё typed, ё and е stored") << "партнёров" << "" << partners;
    QTest::newRow("blanks inside count") << "молодых учёных" << "" << QStringList{"Конференция молодых учёных"};
    QTest::newRow("blanks around do not") << "  семинар  " << "" << QStringList{"Семинар"};
    QTest::newRow("with a section") << "партнёров" << "Наука" << QStringList{"Совет партнеров"};
    QTest::newRow("with the other section") << "партнеров" << "Культура" << QStringList{"Встреча Партнёров"};
    // Семинар is in the section Наука, so the text matches and the section still keeps it out.
    QTest::newRow("a match only outside the section") << "семинар" << "Культура" << QStringList{};
    QTest::newRow("no match") << "олимпиада" << "" << QStringList{};
    QTest::newRow("empty shows everything") << "" << "" << everything;
    // A tab is blank as well: once trimmed, nothing is left to search for and the list is shown
    // whole.
    QTest::newRow("blank shows everything") << " \t " << "" << everything;
    QTest::newRow("blank shows the whole section")
        << "   " << "Наука" << QStringList{"Конференция молодых учёных", "ЕЛКА во дворе", "Совет партнеров", "Семинар"};
}

void DataSearchTest::searchShowsMatchingNamesInTheSection()
{
    QFETCH(QString, text);
    QFETCH(QString, section);
    QFETCH(QStringList, shown);
    Fixture f;
    DataModule dm;
    EventList &events = *dm.events;
    // An empty name leaves the list on all sections. Any name other than "Наука" picks Культура,
    // so a new section in the table needs a change here.
    if (!section.isEmpty())
        events.showSection(section == QStringLiteral("Наука") ? f.science : f.culture);
    events.setSearch(text);
    QCOMPARE(names(events), shown);
    // The row count the model reports to a view has to agree with the records shown.
    QCOMPARE(events.rowCount(), shown.size());
    // The text comes back as it was typed, with its blanks and case, although the matching ignores
    // them.
    QCOMPARE(events.search(), text);
    // isFiltered tells of the section alone: a search by itself leaves it false.
    QCOMPARE(events.isFiltered(), !section.isEmpty());
}

void DataSearchTest::searchAndSectionCombineInEitherOrder()
{
    Fixture f;
    DataModule dm;
    EventList &events = *dm.events;
    // The search comes before the section, the reverse of the test above.
    events.setSearch(QStringLiteral("ЕЛКА"));
    events.showSection(f.culture);
    QCOMPARE(names(events), QStringList{"Новогодняя ёлка"});
    // Another section click keeps the search; so does showing every section.
    events.showSection(f.science);
    QCOMPARE(names(events), QStringList{"ЕЛКА во дворе"});
    events.showAllSections();
    QCOMPARE(names(events), (QStringList{"Новогодняя ёлка", "ЕЛКА во дворе"}));
    // Clearing the search keeps the section.
    events.showSection(f.culture);
    events.setSearch(QString());
    // The three events of Культура, by plan date again: 6, 4 and 2 January.
    QCOMPARE(names(events), (QStringList{"Новогодняя ёлка", "Встреча Партнёров", "Annual Conference"}));
    // Under a sort the matches keep its order.
    events.sortBy(EventList::Name, Qt::AscendingOrder);
    // This is the Cyrillic letter, found in "Встреча" and "ёлка". Annual Conference has just the
    // Latin one and drops out, as look-alike letters are not folded. The two names left are in
    // alphabetical order, the reverse of their dates.
    events.setSearch(QStringLiteral("а"));
    QCOMPARE(names(events), (QStringList{"Встреча Партнёров", "Новогодняя ёлка"}));
}

void DataSearchTest::currentRowStaysWhileItMatches()
{
    Fixture f;
    DataModule dm;
    EventList &events = *dm.events;
    // Makes the sixth event current before any search, so that its row has to change once the list
    // narrows.
    QVERIFY(events.locateEvent(f.council));
    // Still a match: it stays current, wherever it now is.
    events.setSearch(QStringLiteral("ПАРТН"));
    QCOMPARE(events.key().toLongLong(), f.council);
    // Two names match, with Встреча Партнёров a day later in the plan and so at row 0; the current
    // event moves to row 1.
    QCOMPARE(events.currentRow(), 1);
    // A longer text that reaches the ё: it is still a match, so the current event must not change.
    events.setSearch(QStringLiteral("ПАРТНЕ"));
    QCOMPARE(events.key().toLongLong(), f.council);
    // No longer a match: the first match is current.
    events.setSearch(QStringLiteral("ёлка"));
    // Both names with ёлка or ЕЛКА match, and the one with the later plan is first.
    QCOMPARE(events.key().toLongLong(), f.tree);
    QCOMPARE(events.currentRow(), 0);
    // No match at all: nothing is current; a later match makes the first current.
    events.setSearch(QStringLiteral("олимпиада"));
    QCOMPARE(events.currentRow(), -1);
    // With no current row the key is null, not that of the event last current.
    QVERIFY(events.key().isNull());
    events.setSearch(QStringLiteral("семинар"));
    QCOMPARE(events.key().toLongLong(), f.seminar);
    // Everything shown again: the current event stays.
    events.setSearch(QString());
    QCOMPARE(events.recordCount(), 7);
    // Семинар was the only match and stays current in the full list, though it is now the last row
    // and not the first.
    QCOMPARE(events.key().toLongLong(), f.seminar);
}

void DataSearchTest::rereadingKeepsTheSearch_data()
{
    // The search, the event renamed by another copy and its new name, how the list is read
    // again, and the names shown after.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("renamed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QStringList>("shown");
    // Three ways of reading times three renamings give nine rows, with the same result expected
    // from each way.
    for (const char *reading : {"by key", "whole", "again"}) {
        // Returns a pointer because a lambda's deduced return type drops the reference newRow
        // gives, and the values have to go into that very row.
        const auto row = [reading](const char *what) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(reading), QLatin1String(what))));
        };
        *row("a renamed row enters") << "форум" << "Семинар" << "Форум партнёров" << reading
                                     << QStringList{"Форум партнёров"};
        *row("a renamed row leaves") << "партнеров" << "Совет партнеров" << "Совет директоров" << reading
                                     << QStringList{"Встреча Партнёров"};
        *row("a renamed row still matching stays") << "партнеров" << "Совет партнеров" << "СОВЕТ ПАРТНЁРОВ" << reading
                                                   << QStringList{"Встреча Партнёров", "СОВЕТ ПАРТНЁРОВ"};
    }
}

void DataSearchTest::rereadingKeepsTheSearch()
{
    QFETCH(QString, text);
    QFETCH(QString, renamed);
    QFETCH(QString, name);
    QFETCH(QString, reading);
    QFETCH(QStringList, shown);
    Fixture f;
    DataModule dm;
    EventList &events = *dm.events;
    // Watches the model's signals from before the first change and reports a breach as a failure
    // of this test.
    QAbstractItemModelTester tester(&events, QAbstractItemModelTester::FailureReportingMode::QtTest);
    events.setSearch(text);
    // The key is looked up by the old name, so this has to come before the renaming. The check
    // after it catches a name the fixture does not have.
    const QVariant key = f.ws.db().scalar(QStringLiteral("SELECT id FROM proekti WHERE name = :n"), {{QStringLiteral("n"), renamed}});
    QVERIFY(!key.isNull());
    // Goes past the list, straight to the database, so the list still holds the old name until it
    // reads again.
    f.ws.db().exec(QStringLiteral("UPDATE proekti SET name = :n WHERE id = :e"), {{QStringLiteral("n"), name}, {QStringLiteral("e"), key}});
    // The first way reads just the row with this key. That row may have to enter or leave the
    // matches, which its old place in the list does not tell.
    if (reading == QLatin1String("by key"))
        events.refreshRows({key});
    else if (reading == QLatin1String("whole"))
        events.refresh();
    else
        events.requery();
    QCOMPARE(names(events), shown);
    QCOMPARE(events.search(), text);
    // The name searched is the one read now, also once the search changes.
    events.setSearch(renamed);
    // The exact old spelling must be gone. When just case and ё were changed, the search still
    // finds the event, but under its new spelling.
    QCOMPARE(names(events).contains(renamed), false);
    events.setSearch(name);
    QVERIFY(names(events).contains(name));
}

// Needs no GUI: the list is driven through its model and not through a view.
QTEST_GUILESS_MAIN(DataSearchTest)
#include "tst_data_search.moc"
