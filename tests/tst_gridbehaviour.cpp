// Title-click sorting and report-status colours shared by every grid.

#include "data/datamodule.h"
#include "support/workspace.h"
#include "ui/datagrid.h"
#include "ui/gridbehaviour.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

using namespace lantira;

namespace {

// Reads one list column from the first row to the last in the order the data set has now, so
// comparing the result with a literal list checks both the order and the number of rows. With no
// records it returns an empty list.
QStringList column(DataSet &ds, int listColumn)
{
    QStringList values;
    for (int row = 0; row < ds.recordCount(); ++row)
        values << ds.value(row, listColumn).toString();
    return values;
}

// Here section counts the grid's own columns as given to setColumns, not the list's: with Name and
// PlannedDate shown, 0 is the name title and 1 the date title. The click goes to the header's
// viewport, because that is the widget a header view takes its mouse events from.
void clickTitle(DataGrid &grid, int section)
{
    QHeaderView *header = grid.horizontalHeader();
    // The middle of the title keeps clear of the section's edges, where a press would start a
    // resize instead of a click. A section starting at x = 100 and 80 wide is clicked at x = 140.
    const QPoint centre(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
}

} // namespace

// Each private slot is one test, and a slot ending in _data fills the table whose rows its
// namesake then runs through one at a time. The class has no data members: a test that needs
// records builds its own workspace, then the data module, then the grid, so nothing carries over
// from one test to the next.
class GridBehaviourTest final : public QObject
{
    Q_OBJECT

private slots:
    void toggleLooksOnlyAtTheDirection_data();
    void toggleLooksOnlyAtTheDirection();
    void titleClicksAlternateAndSortTheRows();
    void idleTimeMakesTheShownColumnsOrders();
    void titleClicksKeepTheCurrentRecord_data();
    void titleClicksKeepTheCurrentRecord();
    void gridModelKeepsTheContract();
    void doubleClickBelowTheRowsMeansTheCurrentRow();
    void textDatesSortByDate_data();
    void textDatesSortByDate();
    void reopeningDropsTheSort();
    void reportStatusColours_data();
    void reportStatusColours();
    void emptyListReadsNoStatus();
};

void GridBehaviourTest::toggleLooksOnlyAtTheDirection_data()
{
    // The list's sort column (-1: none) and direction before the click, and the direction after.
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<Qt::SortOrder>("next");
    QTest::newRow("no sort yet") << -1 << Qt::AscendingOrder << Qt::DescendingOrder;
    // An unsorted list's direction means nothing: it never turns the first click ascending.
    QTest::newRow("no sort yet, direction left descending") << -1 << Qt::DescendingOrder << Qt::DescendingOrder;
    QTest::newRow("descending") << int(EventList::Name) << Qt::DescendingOrder << Qt::AscendingOrder;
    QTest::newRow("ascending") << int(EventList::Name) << Qt::AscendingOrder << Qt::DescendingOrder;
    // The first list column counts as a sort like any other; only -1 means none. These two rows
    // fail if a low column number is ever taken for "no sort".
    QTest::newRow("first column descending") << int(EventList::Key) << Qt::DescendingOrder << Qt::AscendingOrder;
    QTest::newRow("first column ascending") << int(EventList::Key) << Qt::AscendingOrder << Qt::DescendingOrder;
}

void GridBehaviourTest::toggleLooksOnlyAtTheDirection()
{
    QFETCH(int, sortColumn);
    QFETCH(Qt::SortOrder, order);
    QFETCH(Qt::SortOrder, next);
    // The clicked column isn't passed in at all, so the next direction can depend only on the sort
    // the list already has.
    QCOMPARE(nextTitleSortOrder(sortColumn, order), next);
}

void GridBehaviourTest::titleClicksAlternateAndSortTheRows()
{
    test::Workspace ws;
    const qint64 section = ws.addSection(QStringLiteral("Раздел"));
    const qint64 boss = ws.addUser(QStringLiteral("Борисов Б. Б."), 1);
    ws.addEvent(section, QStringLiteral("Бета"), boss, QStringLiteral("2026-01-02 00:00:00"));
    ws.addEvent(section, QStringLiteral("Альфа"), boss, QStringLiteral("2026-01-03 00:00:00"));
    // The list's own order, latest planned date first, is Альфа, Бета, Гамма. That is ascending by
    // name, so the first, descending click has to move rows to pass.
    ws.addEvent(section, QStringLiteral("Гамма"), boss, QStringLiteral("2026-01-01 00:00:00"));
    // Made after the events are added, so the list has them without a refresh. The order of the
    // declarations matters on the way out too: the grid goes first, then the data module it shows,
    // then the workspace.
    DataModule dm;
    DataGrid grid;
    grid.setDataSet(dm.events);
    grid.setColumns(
        {{EventList::Name, QStringLiteral("Наименование")}, {EventList::PlannedDate, QStringLiteral("Дата")}});
    grid.setTitleSort(true);
    grid.resize(500, 300);
    grid.show();
    // The header must be laid out on a shown window before clickTitle asks it for title positions.
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // Asks the data set, not the header, which sort is in force, so a click counts only once it
    // has reached the list.
    const auto sortedBy = [&](int listColumn, Qt::SortOrder order) {
        return dm.events->sortColumn() == listColumn && dm.events->sortOrder() == order;
    };
    clickTitle(grid, 0);
    QVERIFY(sortedBy(EventList::Name, Qt::DescendingOrder));
    QCOMPARE(column(*dm.events, EventList::Name), (QStringList{"Гамма", "Бета", "Альфа"}));
    clickTitle(grid, 0);
    QVERIFY(sortedBy(EventList::Name, Qt::AscendingOrder));
    QCOMPARE(column(*dm.events, EventList::Name), (QStringList{"Альфа", "Бета", "Гамма"}));
    clickTitle(grid, 0);
    QVERIFY(sortedBy(EventList::Name, Qt::DescendingOrder));
    // After a descending sort another column sorts ascending.
    clickTitle(grid, 1);
    // Dates ascending give Гамма (1 January), Бета (2 January), Альфа (3 January), the same rows
    // as names descending just before. This check on column and direction is what tells the two
    // sorts apart.
    QVERIFY(sortedBy(EventList::PlannedDate, Qt::AscendingOrder));
    QCOMPARE(column(*dm.events, EventList::Name), (QStringList{"Гамма", "Бета", "Альфа"}));
    // The grid shows the data set's rows in their new order.
    QCOMPARE(grid.model()->index(0, 0).data().toString(), QStringLiteral("Гамма"));
}

void GridBehaviourTest::idleTimeMakesTheShownColumnsOrders()
{
    test::Workspace ws;
    const qint64 section = ws.addSection(QStringLiteral("Раздел"));
    const qint64 boss = ws.addUser(QStringLiteral("Борисов Б. Б."), 1);
    {
        // One transaction covers all 9000 inserts, and the inner scope ends it before the data
        // module reads the list. The names repeat every 977 events, so each is shared by 9 or 10
        // rows.
        Transaction tx(ws.db());
        for (int i = 0; i < 9000; ++i)
            ws.addEvent(section, QStringLiteral("Мероприятие %1").arg(i % 977), boss, QStringLiteral("2026-01-02 00:00:00"));
        tx.commit();
    }
    DataModule dm;
    DataGrid grid;
    grid.setDataSet(dm.events);
    grid.setColumns(
        {{EventList::Name, QStringLiteral("Наименование")}, {EventList::PlannedDate, QStringLiteral("Дата")}});
    // Used as a question: the result is true once that column's order is ready. The checks below
    // count on a call with 0 not finishing the work itself.
    const auto made = [&](int listColumn) { return dm.events->prepareSort(listColumn, 0); };
    // Without title sorting nothing is made.
    QTest::qWait(50);
    // The wait has run the event loop for 50 ms, so this holds after idle turns and not merely
    // straight after setup.
    QVERIFY(!made(EventList::Name));

    // No turn of the event loop comes between this call and the next check, so the orders must not
    // be made inside the call itself.
    grid.setTitleSort(true);
    // More rows than one step takes: the making goes on over several turns of the event loop.
    QVERIFY(!made(EventList::Name));
    // QTRY_VERIFY keeps processing events while it repeats the check, which gives the idle work
    // its turns. A plain QVERIFY would fail here.
    QTRY_VERIFY(made(EventList::Name) && made(EventList::PlannedDate));
    // Section isn't among the grid's columns, so no order is made for it.
    QVERIFY(!made(EventList::Section));
    // A new row starts it over; the orders kept follow the row, and a click sorts as before.
    ws.addEvent(section, QStringLiteral("Альфа"), boss, QStringLiteral("2026-01-03 00:00:00"));
    // The event was added behind the open list's back; the refresh brings it in.
    dm.events->refresh();
    QTRY_VERIFY(made(EventList::Name) && made(EventList::PlannedDate));
    clickTitle(grid, 0);
    QCOMPARE(dm.events->sortColumn(), int(EventList::Name));
    // The first click sorts descending. Character by character "99" would come above "976", so
    // this expects the digits in names to be compared as numbers.
    QCOMPARE(grid.model()->index(0, 0).data().toString(), QStringLiteral("Мероприятие 976"));
}

void GridBehaviourTest::titleClicksKeepTheCurrentRecord_data()
{
    // An index into the events in the order they were added, not a row of the list.
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("rows");
    // Events added as Бета, Альфа, Бета, Гамма (listed newest first); the rows after one click
    // (DESC), then two (ASC). Equal names keep the list's order either way.
    QTest::newRow("older of equal names") << 0 << QList<int>{2, 2};
    // Unsorted, the list reads Гамма, newer Бета, Альфа, older Бета. Descending puts them at Гамма
    // 0, newer Бета 1, older Бета 2, Альфа 3; ascending at Альфа 0, newer Бета 1, older Бета 2,
    // Гамма 3. Getting one direction by reversing the other would swap the two Бета rows and fail.
    QTest::newRow("newer of equal names") << 2 << QList<int>{1, 1};
    QTest::newRow("first going up") << 1 << QList<int>{3, 0};
    QTest::newRow("last going up") << 3 << QList<int>{0, 3};
}

void GridBehaviourTest::titleClicksKeepTheCurrentRecord()
{
    QFETCH(int, current);
    QFETCH(QList<int>, rows);
    test::Workspace ws;
    const qint64 section = ws.addSection(QStringLiteral("Раздел"));
    const qint64 boss = ws.addUser(QStringLiteral("Борисов Б. Б."), 1);
    QList<qint64> ids;
    for (const char *name : {"Бета", "Альфа", "Бета", "Гамма"})
        ids << ws.addEvent(section, QString::fromUtf8(name), boss);
    DataModule dm;
    DataGrid grid;
    grid.setDataSet(dm.events);
    grid.setColumns({{EventList::Name, QStringLiteral("Наименование")}});
    grid.setTitleSort(true);
    grid.resize(500, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The record is chosen by its id, since its row number changes with the clicks.
    QVERIFY(dm.events->locateEvent(ids[current]));

    for (int row : std::as_const(rows)) {
        clickTitle(grid, 0);
        // First the same record must still be current, then it must be at its expected row, and
        // last the grid's own current index must have moved along with the list's.
        QCOMPARE(dm.events->key().toLongLong(), ids[current]);
        QCOMPARE(dm.events->currentRow(), row);
        QCOMPARE(grid.currentIndex().row(), row);
    }
}

// The grid's own model follows its data set through every change a window makes.
void GridBehaviourTest::gridModelKeepsTheContract()
{
    test::Workspace ws;
    const qint64 a = ws.addSection(QStringLiteral("A"));
    const qint64 b = ws.addSection(QStringLiteral("B"));
    const qint64 boss = ws.addUser(QStringLiteral("Борисов Б. Б."), 1);
    // Odd numbers go to A and even ones to B, two events each, which gives the row counts checked
    // below.
    for (int i = 0; i < 4; ++i)
        ws.addEvent(i % 2 ? a : b, QStringLiteral("Событие %1").arg(i), boss);
    DataModule dm;
    DataGrid grid;
    // Attached before the grid has a data set, so the first filling is watched too. The tester
    // checks the model whenever it signals a change and reports a breach as a test failure. It
    // watches the model it was given here, so the grid must keep that one when its data set
    // changes.
    QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.setDataSet(dm.events);
    grid.setColumns(
        {{EventList::Name, QStringLiteral("Наименование")}, {EventList::PlannedDate, QStringLiteral("Дата")}});
    grid.setTitleSort(true);
    grid.resize(500, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    clickTitle(grid, 0);
    clickTitle(grid, 1);
    dm.events->showSection(a);
    QCOMPARE(grid.model()->rowCount(), 2);
    // Puts the current record off the first row, so the refresh below runs with a position to look
    // after.
    dm.events->setCurrentRow(1);
    ws.addEvent(a, QStringLiteral("Новое"), boss);
    dm.events->refresh();
    QCOMPARE(grid.model()->rowCount(), 3);
    dm.events->close();
    QCOMPARE(grid.model()->rowCount(), 0);
    dm.events->open();
    // Moves the same grid to a list with other columns and another row count; the two rows
    // expected are sections A and B.
    grid.setDataSet(dm.sections);
    grid.setColumns({{NameList::Name, QStringLiteral("Раздел")}});
    QCOMPARE(grid.model()->rowCount(), 2);
}

void GridBehaviourTest::doubleClickBelowTheRowsMeansTheCurrentRow()
{
    test::Workspace ws;
    const qint64 boss = ws.addUser(QStringLiteral("Борисов Б. Б."), 1);
    ws.addEvent(ws.addSection(QStringLiteral("Раздел")), QStringLiteral("Альфа"), boss);
    // The 1 is the section made in the statement above, so this relies on a new workspace
    // numbering its first section 1.
    ws.addEvent(1, QStringLiteral("Бета"), boss, QStringLiteral("2025-01-01 00:00:00"));
    DataModule dm;
    DataGrid grid;
    grid.setDataSet(dm.events);
    grid.setColumns({{EventList::Name, QStringLiteral("Наименование")}});
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    dm.events->setCurrentRow(1);
    QSignalSpy spy(&grid, &DataGrid::rowDoubleClicked);
    // Five pixels above the bottom edge is empty space, as two rows don't fill a grid of this
    // height. No row is under the pointer, so the signal must carry current row 1.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(50, grid.viewport()->height() - 5));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().toInt(), 1);
    const QPoint firstRow = grid.visualRect(grid.model()->index(0, 0)).center();
    // A single click first takes the current row from 1 to 0, so the double click that follows
    // starts from the row it points at.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, firstRow);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, firstRow);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.last().first().toInt(), 0);
}

void GridBehaviourTest::textDatesSortByDate_data()
{
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<Qt::SortOrder>("direction");
    QTest::addColumn<QStringList>("order");
    // Compared as text these would run 01.12.2020, 15.03.2021, 31.01.2020, so the expected list
    // can come only from comparing dates.
    QTest::newRow("ascending") << int(EventList::PlannedDate) << Qt::AscendingOrder
                               << QStringList{"31.01.2020", "01.12.2020", "15.03.2021"};
    QTest::newRow("descending") << int(EventList::PlannedDate) << Qt::DescendingOrder
                                << QStringList{"15.03.2021", "01.12.2020", "31.01.2020"};
    // Each event is given the same day twice, as a timestamp and as text, so the same three texts
    // are expected for this column.
    QTest::newRow("actual date ascending") << int(EventList::DoneDate) << Qt::AscendingOrder
                                           << QStringList{"31.01.2020", "01.12.2020", "15.03.2021"};
}

void GridBehaviourTest::textDatesSortByDate()
{
    QFETCH(int, sortColumn);
    QFETCH(Qt::SortOrder, direction);
    QFETCH(QStringList, order);
    test::Workspace ws;
    const qint64 section = ws.addSection(QStringLiteral("Раздел"));
    const qint64 boss = ws.addUser(QStringLiteral("Борисов Б. Б."), 1);
    // Inserted so that the characters' order differs from the dates' order.
    ws.addEvent(section, QStringLiteral("A"), boss, QStringLiteral("2020-12-01 00:00:00"),
                QStringLiteral("01.12.2020"));
    ws.addEvent(section, QStringLiteral("B"), boss, QStringLiteral("2021-03-15 00:00:00"),
                QStringLiteral("15.03.2021"));
    ws.addEvent(section, QStringLiteral("C"), boss, QStringLiteral("2020-01-31 00:00:00"),
                QStringLiteral("31.01.2020"));
    DataModule dm;
    // Sets the sort directly, without a grid, so the direction is the one asked for and no
    // toggling comes in.
    dm.events->sortBy(sortColumn, direction);
    QCOMPARE(dm.events->sortColumn(), sortColumn);
    QCOMPARE(dm.events->sortOrder(), direction);
    QCOMPARE(column(*dm.events, sortColumn), order);
}

void GridBehaviourTest::reopeningDropsTheSort()
{
    test::Workspace ws;
    const qint64 section = ws.addSection(QStringLiteral("Раздел"));
    const qint64 boss = ws.addUser(QStringLiteral("Борисов Б. Б."), 1);
    ws.addEvent(section, QStringLiteral("Поздний"), boss, QStringLiteral("2026-05-01 00:00:00"));
    ws.addEvent(section, QStringLiteral("Ранний"), boss, QStringLiteral("2026-01-01 00:00:00"));
    DataModule dm;
    EventList &events = *dm.events;
    // With no sort yet the first call gives descending and the second ascending. Ascending is
    // needed here because it puts Ранний first, the reverse of the statement's order, so a sort
    // that outlived the requery would show.
    toggleTitleSort(events, EventList::PlannedDate);
    toggleTitleSort(events, EventList::PlannedDate);
    QCOMPARE(events.sortColumn(), int(EventList::PlannedDate));
    QCOMPARE(events.sortOrder(), Qt::AscendingOrder);
    QCOMPARE(column(events, EventList::Name), (QStringList{"Ранний", "Поздний"}));

    events.requery();
    QCOMPARE(events.sortColumn(), -1);
    // The statement's own order: latest planned completion first.
    QCOMPARE(column(events, EventList::Name), (QStringList{"Поздний", "Ранний"}));
    // With the sort column back at -1 this counts as a first click again, so it gives descending
    // on whichever column is chosen.
    toggleTitleSort(events, EventList::Name);
    QCOMPARE(events.sortColumn(), int(EventList::Name));
    QCOMPARE(events.sortOrder(), Qt::DescendingOrder);
}

void GridBehaviourTest::reportStatusColours_data()
{
    QTest::addColumn<QVariant>("good");
    QTest::addColumn<QColor>("colour");
    // The value as stored in a report's row, read through reportStatus as every list reads it.
    QTest::newRow("not checked") << QVariant(int(ReportStatus::New)) << QColor(255, 255, 255);
    QTest::newRow("accepted") << QVariant(int(ReportStatus::Accepted)) << QColor(0, 255, 0);
    QTest::newRow("rejected") << QVariant(int(ReportStatus::Rejected)) << QColor(255, 0, 0);
    // A number outside the three named statuses gets the same white as a report not yet checked.
    QTest::newRow("unknown (3)") << QVariant(3) << QColor(255, 255, 255);
    // A null that still has the type int, as opposed to a QVariant with no type.
    QTest::newRow("no value") << QVariant(QMetaType::fromType<int>()) << QColor(255, 255, 255);
    // The same status held as a 64-bit integer must give the same colour, so reading it mustn't
    // depend on the integer's width.
    QTest::newRow("as stored (64-bit accepted)") << QVariant(qlonglong(ReportStatus::Accepted)) << QColor(0, 255, 0);
}

void GridBehaviourTest::reportStatusColours()
{
    QFETCH(QVariant, good);
    QFETCH(QColor, colour);
    // Goes through both steps, stored value to status and status to colour, so a mistake in either
    // one shows.
    QCOMPARE(reportStatusColor(reportStatus(good)), colour);
}

void GridBehaviourTest::emptyListReadsNoStatus()
{
    test::Workspace ws;
    DataModule dm;
    DataGrid grid;
    grid.setDataSet(dm.events);
    grid.setColumns({{EventList::Name, QStringLiteral("Наименование")}});
    int reads = 0;
    // Counts its calls and returns a valid colour, so asking it about a row that isn't there would
    // fail both checks below.
    grid.setRowColor([&reads](int) {
        ++reads;
        return QColor(0, 255, 0);
    });
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(!grid.rowColor(0).isValid());
    // Covers the showing of the grid as well as the direct question about row 0: neither may call
    // the function while the list is empty.
    QCOMPARE(reads, 0);
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(GridBehaviourTest)
#include "tst_gridbehaviour.moc"
