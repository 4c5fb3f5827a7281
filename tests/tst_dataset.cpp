// The parts of a list on their own: the row store and its key matching, the saved sort orders,
// the view's row-by-row update; and a whole list under Qt's model checker while rows change.
#include "data/datamodule.h"
#include "data/lists.h"
#include "data/rowstore.h"
#include "data/sortorders.h"
#include "data/viewupdate.h"
#include "support/testlist.h"
#include "support/workspace.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <numeric>

using namespace lantira;

namespace {

// The view `from` after the steps of `update`, as a grid that follows them sees it.
QVector<int> applied(QVector<int> view, const ViewUpdate &update)
{
    // Positions refer to the view as the steps before have left it: first the removals in the
    // order given, then the insertions. A plan that counted them in the starting view would come
    // out wrong here.
    for (const ViewUpdate::Run &run : update.removals) {
        // A run outside the view gives {-1}. Store indexes start at 0, so this equals no expected
        // view, and the comparison fails instead of the vector being read out of bounds.
        if (run.first < 0 || run.first + run.count > view.size())
            return {-1};
        view.remove(run.first, run.count);
    }
    for (const ViewUpdate::Run &run : update.insertions) {
        // A run may start at the very end, which appends. The count kept in the run must agree
        // with the rows it carries.
        if (run.first < 0 || run.first > view.size() || run.rows.size() != run.count)
            return {-1};
        // The position moves on with i, so the rows of a run keep their order: {2, 0} put at 0
        // gives 2, 0 and not 0, 2.
        for (int i = 0; i < run.count; ++i)
            view.insert(run.first + i, run.rows[i]);
    }
    return view;
}

QVector<RowValues> randomRows(QRandomGenerator &random, int count)
{
    // Few words, some differing only in case or in ё against е, so that thirty rows hold many
    // repeated and nearly equal texts. Errors in the order of ties would not show among unique
    // values.
    static const QStringList words{QStringLiteral("Ёлка"), QStringLiteral("елка"), QStringLiteral("Арбуз"),
                                   QStringLiteral("арбуз"), QStringLiteral("Zebra"), QStringLiteral("10 шаг"),
                                   QStringLiteral("2 шаг")};
    QVector<RowValues> rows;
    for (int i = 0; i < count; ++i) {
        // Column 0 is a text or null, column 1 a date as text, column 2 a small number or null.
        // The tests name column 1 as the date column and rely on this layout.
        RowValues row(3);
        row[0] = random.bounded(4) == 0 ? QVariant() : QVariant(words[random.bounded(int(words.size()))]);
        // Days stop at 28, so the date exists in every month. With the day written first, sorting
        // by characters would differ from sorting by date: "02.01.2022" would come before
        // "10.01.2020".
        row[1] = QStringLiteral("%1.%2.20%3")
                     .arg(1 + random.bounded(28), 2, 10, QLatin1Char('0'))
                     .arg(1 + random.bounded(12), 2, 10, QLatin1Char('0'))
                     .arg(20 + random.bounded(3));
        // Numbers from 0 to 4, with a third of the cells null, make long groups of equal values.
        row[2] = random.bounded(3) == 0 ? QVariant() : QVariant(qlonglong(random.bounded(5)));
        rows.append(row);
    }
    return rows;
}

// What a fresh stable sort gives: the order SortOrders must keep whatever happened to the rows.
QVector<int> stableOrder(const QVector<RowValues> &rows, int column, bool dateText)
{
    // Starts from the rows in store order, so the stable sort leaves equal cells by rising store
    // index. That is the rule for ties the kept orders have to follow.
    QVector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return compareCells(rows[a][column], rows[b][column], dateText) < 0;
    });
    return order;
}

// A list over an ad-hoc statement, for the mechanism itself: days sorted as days, new rows placed
// by key.
std::unique_ptr<test::TestList> plainList(Database &db, const QString &statement)
{
    auto list = std::make_unique<test::TestList>(db, QStringLiteral("test"), statement,
                                                 QStringList{QStringLiteral("id"), QStringLiteral("name"),
                                                             QStringLiteral("day")});
    // Without this the day column would be compared as plain text.
    list->setDateTextFields({QStringLiteral("day")});
    // Repeats the ORDER BY of the statements passed in. The two have to agree, or a new row would
    // be put in a place that a full reading does not give it.
    list->setStatementOrder({QStringLiteral("id ASC")});
    return list;
}

} // namespace

// The tests run from the parts to the whole: the plan of a view's update, the kept orders, key
// matching and the row store, then a complete list that uses them together.
class DataSetPartsTest : public QObject
{
    Q_OBJECT

private slots:
    void viewUpdateReachesTheNewViewRowByRow_data();
    void viewUpdateReachesTheNewViewRowByRow();
    void sortOrdersStayAsAFreshSortThroughChanges();
    void sortOrdersMadePieceByPieceAreAFreshSort();
    void keysMatchWhateverIntegerTypeADriverHandsOver();
    void storeRemovalRenumbersTheRowsKept();
    void storeGivesEveryValueBackAsHandedOver();
    void rowsReadAsTheDriverHandsThemOver();
    void aListPassesTheModelCheckerWhileRowsChange();
};

void DataSetPartsTest::viewUpdateReachesTheNewViewRowByRow_data()
{
    QTest::addColumn<QVector<int>>("from");
    QTest::addColumn<QVector<int>>("to");
    QTest::addColumn<QVector<int>>("reread");
    // Removals and insertions are counted in runs of neighbouring rows, not in rows.
    QTest::addColumn<int>("removals");
    QTest::addColumn<int>("insertions");
    QTest::addColumn<QVector<int>>("changed");

    // Rows 0..5 in the store; a view lists store indexes in the order shown.
    QTest::newRow("re-read in place") << QVector<int>{0, 1, 2, 3} << QVector<int>{0, 1, 2, 3} << QVector<int>{2} << 0 << 0
                                      << QVector<int>{2};
    QTest::newRow("new row inside") << QVector<int>{0, 1, 2, 3} << QVector<int>{0, 1, 4, 2, 3} << QVector<int>{4} << 0
                                    << 1 << QVector<int>{};
    QTest::newRow("new rows at both ends") << QVector<int>{1, 2} << QVector<int>{0, 1, 2, 3} << QVector<int>{0, 3} << 0
                                           << 2 << QVector<int>{};
    // Rows 1 and 2 go as one run and row 4 as another, hence two removals for three rows.
    QTest::newRow("gone rows") << QVector<int>{0, 1, 2, 3, 4} << QVector<int>{0, 3} << QVector<int>{} << 2 << 0
                               << QVector<int>{};
    // A move is a removal and an insertion. Row 1 is not also listed as changed, since inserting
    // it already shows its new values.
    QTest::newRow("re-read row moves") << QVector<int>{0, 1, 2, 3} << QVector<int>{0, 2, 3, 1} << QVector<int>{1} << 1
                                       << 1 << QVector<int>{};
    QTest::newRow("re-read row filtered out") << QVector<int>{0, 1, 2} << QVector<int>{0, 2} << QVector<int>{1} << 1
                                              << 0 << QVector<int>{};
    // Both re-read rows are taken out, leaving 0 and 2; then 3 goes to the front and 1 between
    // them. Row 1 is moved too, although its place among 0 and 2 is the same as before.
    QTest::newRow("two re-read, one moves") << QVector<int>{0, 1, 2, 3} << QVector<int>{3, 0, 1, 2}
                                            << QVector<int>{1, 3} << 2 << 2 << QVector<int>{};
    // Two rows make one insertion, in the order of the view, 2 before 0, and not in the order of
    // the store.
    QTest::newRow("empty to rows") << QVector<int>{} << QVector<int>{2, 0} << QVector<int>{0, 2} << 0 << 1
                                   << QVector<int>{};
    QTest::newRow("rows to empty") << QVector<int>{2, 0} << QVector<int>{} << QVector<int>{} << 1 << 0 << QVector<int>{};
}

void DataSetPartsTest::viewUpdateReachesTheNewViewRowByRow()
{
    QFETCH(QVector<int>, from);
    QFETCH(QVector<int>, to);
    QFETCH(QVector<int>, reread);
    QFETCH(int, removals);
    QFETCH(int, insertions);
    QFETCH(QVector<int>, changed);

    // The 6 is the number of rows in the store, so the indexes used in the table have to stay
    // below it.
    const ViewUpdate update = planViewUpdate(from, to, reread, 6);
    QCOMPARE(applied(from, update), to);
    // Rows that did not change are neither removed nor inserted: a grid keeps their selection.
    QCOMPARE(int(update.removals.size()), removals);
    QCOMPARE(int(update.insertions.size()), insertions);
    // These are the re-read rows left in place, which a grid has to repaint without moving them.
    QCOMPARE(update.changed, changed);
}

void DataSetPartsTest::sortOrdersStayAsAFreshSortThroughChanges()
{
    // A fixed seed repeats the same rows and changes on each run, so a failing round can be
    // followed again.
    QRandomGenerator random(20261215);
    for (int round = 0; round < 40; ++round) {
        QVector<RowValues> rows = randomRows(random, 30);
        SortOrders orders;
        orders.setDateTextColumns({1});
        // Asking for each column's order makes the orders that the changes below then have to keep
        // up to date.
        for (int column = 0; column < 3; ++column)
            QCOMPARE(orders.of(RowStore({}, rows), column).rows, stableOrder(rows, column, column == 1));

        // Some rows change, some go, some come: the kept orders are updated, not rebuilt.
        std::vector<char> gone(rows.size(), 0);
        // The same row may be drawn more than once, so between one and four rows go.
        for (int i = 0; i < 4; ++i)
            gone[random.bounded(int(rows.size()))] = 1;
        // The orders drop the rows while the old numbers still hold. Once the store has removed
        // them, the same numbers would mean other rows.
        orders.drop([&](int row) { return gone[row] != 0; });
        RowStore store({}, rows);
        // Gives the new index for each old one, with -1 for a row removed; renumber needs it to
        // carry the kept orders over.
        const QVector<int> newIndex = store.remove(gone);
        rows.clear();
        for (int i = 0; i < store.size(); ++i)
            rows.append(store.values(i));
        orders.renumber(newIndex);
        QVector<int> placed;
        // Up to three rows get new values. One drawn twice is skipped, because placing it twice
        // would list it twice in an order.
        for (int i = 0; i < 3; ++i) {
            const int row = random.bounded(int(rows.size()));
            if (placed.contains(row))
                continue;
            rows[row] = randomRows(random, 1).constFirst();
            placed.append(row);
        }
        // A changed row sits where its old values put it, so it is taken out of the orders and
        // placed again later.
        orders.drop([&](int row) { return placed.contains(row); });
        // The range includes the size itself, so the new row can also come after the last one.
        const int at = random.bounded(int(rows.size()) + 1);
        // Makes room for the new index: rows from there on count one higher. The numbers in placed
        // need the same step by hand: with the new row at 5, 7 becomes 8 and 4 stays.
        orders.shiftFrom(at);
        for (int &row : placed)
            row += row >= at ? 1 : 0;
        rows.insert(at, randomRows(random, 1).constFirst());
        placed.append(at);
        // The store must hold the final rows before place compares them, or the rows would be put
        // by values that no longer apply.
        store = RowStore({}, rows);
        orders.place(store, placed);

        for (int column = 0; column < 3; ++column) {
            const SortOrders::Order &order = orders.of(store, column);
            QCOMPARE(order.rows, stableOrder(rows, column, column == 1));
            // groupStart marks the first row of each group of equal cells: for the values 3, 3, 4
            // it is true, false, true. Equality is taken from compareCells, so two spellings it
            // holds equal share a group.
            for (int i = 0; i < order.rows.size(); ++i)
                QCOMPARE(order.groupStart[i],
                         i == 0 || compareCells(rows[order.rows[i - 1]][column], rows[order.rows[i]][column],
                                                column == 1) != 0);
        }
    }
}

void DataSetPartsTest::sortOrdersMadePieceByPieceAreAFreshSort()
{
    QRandomGenerator random(20270104);
    for (int round = 0; round < 20; ++round) {
        QVector<RowValues> rows = randomRows(random, 50);
        RowStore store({}, rows);
        SortOrders orders;
        orders.setDateTextColumns({1});
        // Takes the three columns in turn, so the text, date and number columns are each made in
        // pieces.
        const int column = round % 3;
        // Pieces of 7 rows: not done until the last piece, then the order is kept.
        for (int piece = 0; piece < 7; ++piece)
            QVERIFY(!orders.prepare(store, column, 7));
        // Half-way made, a change of the rows starts the making over.
        if (round % 2) {
            const std::vector<char> gone{1, 0, 1};
            // The three flags are widened to the size of the store, as there has to be one for
            // each row.
            std::vector<char> all(size_t(rows.size()), 0);
            std::copy(gone.begin(), gone.end(), all.begin());
            orders.drop([&](int row) { return all[size_t(row)] != 0; });
            const QVector<int> newIndex = store.remove(all);
            orders.renumber(newIndex);
            // Rows 0 and 2 go. After the first removal the old row 2 is at index 1, which is why
            // the next line removes 1.
            rows.remove(0);
            rows.remove(1);
            // With 48 rows left, one piece of 7 cannot be enough: had the old progress been kept,
            // this call could have finished an order over rows that are gone.
            QVERIFY(!orders.prepare(store, column, 7));
            // Asking for the order outright finishes it, however little was prepared.
            QCOMPARE(orders.of(store, column).rows, stableOrder(rows, column, column == 1));
            // The checks below expect the making to have gone on undisturbed for seven pieces,
            // which is not so in this round.
            continue;
        }
        // Seven pieces of 7 cover 49 of the 50 rows, so the eighth is the last.
        QVERIFY(orders.prepare(store, column, 7));
        // An order already made is reported as ready even when no rows are allowed for the work.
        QVERIFY(orders.prepare(store, column, 0));
        QCOMPARE(orders.of(store, column).rows, stableOrder(rows, column, column == 1));
        // Another column asked for half-way: finished at once, the same as made whole.
        QVERIFY(!orders.prepare(store, (column + 1) % 3, 20));
        // One piece of 20 out of 50 rows was made; the result must not show that it was begun in
        // pieces.
        QCOMPARE(orders.of(store, (column + 1) % 3).rows, stableOrder(rows, (column + 1) % 3, (column + 1) % 3 == 1));
    }
}

void DataSetPartsTest::keysMatchWhateverIntegerTypeADriverHandsOver()
{
    // The set mixes a number, a number written as text and a text that is no number.
    const KeySet keys({QVariant(qlonglong(7)), QVariant(QStringLiteral("12")), QVariant(QStringLiteral("x-1"))});
    // A key matches by what it says and not by its type: the text "7" finds the number 7, and the
    // unsigned 12 finds the text "12". Null keys, with a type or without, match nothing.
    const struct
    {
        QVariant key;
        bool wanted;
    } cases[] = {
        {QVariant(7), true},
        {QVariant(qlonglong(7)), true},
        {QVariant(qulonglong(7)), true},
        {QVariant(uint(12)), true},
        {QVariant(QStringLiteral("7")), true},
        {QVariant(QStringLiteral("x-1")), true},
        {QVariant(8), false},
        {QVariant(qulonglong(13)), false},
        {QVariant(QMetaType::fromType<qlonglong>()), false},
        {QVariant(), false},
    };
    // The message adds the type's name, because several cases print the same 7.
    for (const auto &c : cases)
        QVERIFY2(keys.contains(c.key) == c.wanted, qPrintable(c.key.toString() + QLatin1Char(' ') + c.key.typeName()));
}

void DataSetPartsTest::storeRemovalRenumbersTheRowsKept()
{
    // The name column mixes texts, a null and a number, and the text "а" occurs twice, in the two
    // rows that are removed.
    RowStore store({QStringLiteral("id"), QStringLiteral("name")},
                   {{1, QStringLiteral("а")}, {2, QStringLiteral("б")}, {3, QVariant()}, {4, QStringLiteral("а")}, {5, 5.5}});
    const QVector<int> newIndex = store.remove({1, 0, 0, 1, 0});
    // Rows 0 and 3 are gone and read -1. The others close up: 1 becomes 0, 2 becomes 1 and 4
    // becomes 2.
    QCOMPARE(newIndex, (QVector<int>{-1, 0, 1, -1, 2}));
    QCOMPARE(store.size(), 3);
    QCOMPARE(store.values(0), (RowValues{2, QStringLiteral("б")}));
    // The old row 2, whose null has to move along with it.
    QVERIFY(store.value(1, 1).isNull());
    QCOMPARE(store.values(2), (RowValues{5, 5.5}));
}

void DataSetPartsTest::storeGivesEveryValueBackAsHandedOver()
{
    // Per column: the values as a driver hands them over, in order. A column changes its form
    // when a value does not fit the one it has (a text among numbers, a NULL of another type).
    const QVector<QVector<QVariant>> columns{
        {QVariant(qlonglong(1)), QVariant(qlonglong(-7)), QVariant(QMetaType::fromType<qlonglong>()), QVariant(qlonglong(1) << 40)},
        {QVariant(7), QVariant(QMetaType::fromType<int>()), QVariant(-2147483647 - 1), QVariant(8)},
        {QVariant(qulonglong(18446744073709551615ULL)), QVariant(qulonglong(3)), QVariant(), QVariant(qulonglong(0))},
        {QVariant(QMetaType::fromType<QString>()), QVariant(QStringLiteral("Ёж")), QVariant(QStringLiteral("")), QVariant(QStringLiteral("Ёж"))},
        {QVariant(QStringLiteral("12")), QVariant(qlonglong(12)), QVariant(2.5), QVariant(QMetaType::fromType<QString>())},
        {QVariant(), QVariant(), QVariant(QMetaType::fromType<QString>()), QVariant(uint(4))},
        {QVariant(), QVariant(), QVariant(), QVariant()},
        {QVariant(QDateTime(QDate(2026, 2, 15), QTime(10, 0))), QVariant(QByteArray("\0x", 3)), QVariant(true), QVariant()},
    };
    // The table above is written by column and the store takes rows, so this picks the value at r
    // from each column.
    const auto rowOf = [&](int r) {
        RowValues row;
        for (const QVector<QVariant> &column : columns)
            row.append(column[r]);
        return row;
    };
    // Comparing values alone is not enough: QVariant holds an int 7 and a qlonglong 7 equal. The
    // type and the null state are therefore compared as well.
    const auto same = [](const QVariant &stored, const QVariant &given) {
        return stored.metaType() == given.metaType() && stored.isNull() == given.isNull() && stored == given;
    };
    // For each row of the store, expected names the source row whose values it must hold.
    const auto check = [&](const RowStore &store, const QVector<int> &expected) {
        QCOMPARE(store.size(), int(expected.size()));
        for (int r = 0; r < expected.size(); ++r)
            for (int c = 0; c < columns.size(); ++c)
                QVERIFY2(same(store.value(r, c), columns[c][expected[r]]),
                         qPrintable(QStringLiteral("row %1 column %2: %3").arg(r).arg(c).arg(store.value(r, c).typeName())));
    };

    // Starts without fields or rows, so the columns take their form from the values as they are
    // appended.
    RowStore store;
    for (int r = 0; r < 4; ++r)
        store.append(rowOf(r));
    check(store, {0, 1, 2, 3});

    // A row put in the middle, one replaced by another's values, rows dropped: every value stays.
    store.insert(1, rowOf(3));
    // The copy of row 3 went in at index 1 and the rows after it moved up by one.
    check(store, {0, 3, 1, 2, 3});
    store.replace(0, rowOf(2));
    check(store, {2, 3, 1, 2, 3});
    // Takes out positions 1 and 4, both copies of source row 3, and leaves 2, 1, 2.
    store.remove({0, 1, 0, 0, 1});
    check(store, {2, 1, 2});

    // A row with more columns than the ones before: those read none there, whatever comes later.
    RowStore widening;
    // The first row has one value, so the second column starts with the row after it.
    widening.append({1});
    widening.append({2, QVariant(QMetaType::fromType<QString>())});
    QVERIFY(!widening.value(0, 1).isValid());
    // A null that was handed over keeps its type, unlike the cell of the first row, which has no
    // value and no type.
    QVERIFY(widening.value(1, 1).isNull() && widening.value(1, 1).metaType() == QMetaType::fromType<QString>());
}

void DataSetPartsTest::rowsReadAsTheDriverHandsThemOver()
{
    test::Workspace ws;
    Database &db = ws.db();
    // A server's column has one type; an SQLite column without one takes each value as it comes.
    db.exec(test::Workspace::onServer()
                ? QStringLiteral("CREATE TABLE t (id BIGINT PRIMARY KEY, n BIGINT, r DOUBLE PRECISION, s TEXT, b BYTEA, m TEXT)")
                : QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, r REAL, s TEXT, b BLOB, m)"));
    // Repeated texts (shared), unique ones (not looked up after a while), every kind of value,
    // NULLs in each column, a column whose kind changes from row to row.
    Transaction tx(db);
    // The divisors 5, 7, 11 and 13 spread the NULLs so that they fall together in few rows.
    // Multiplying by 3000000000 takes the numbers past 32 bits from the first row on. Up to row
    // 599 the texts repeat in a cycle of three; from 600 each is different.
    for (int i = 1; i <= 1200; ++i)
        db.exec(QStringLiteral("INSERT INTO t (id, n, r, s, b, m) VALUES (:p1, :p2, :p3, :p4, :p5, :p6)"),
                {{QStringLiteral("p1"), i},
                 {QStringLiteral("p2"), i % 7 == 0 ? QVariant() : QVariant(qlonglong(i) * 3000000000LL)},
                 {QStringLiteral("p3"), i % 5 == 0 ? QVariant() : QVariant(i / 8.0)},
                 {QStringLiteral("p4"), i % 11 == 0 ? QVariant()
                                        : i < 600   ? QVariant(QStringLiteral("Ёж №%1").arg(i % 3))
                                                    : QVariant(QStringLiteral("задача %1 ё").arg(i))},
                 {QStringLiteral("p5"), i % 13 == 0 ? QVariant() : QVariant(QByteArray("\0\xff", 2) + QByteArray::number(i))},
                 {QStringLiteral("p6"), i % 4 == 0   ? QVariant(test::Workspace::onServer() ? QVariant(QString::number(i)) : QVariant(i))
                                        : i % 4 == 1 ? QVariant(QStringLiteral("x"))
                                                     : QVariant()}});
    // The cases below read the rows after this commit; one transaction around the 1200 inserts
    // spares a commit for each.
    tx.commit();
    // Each statement is read in two ways, and the driver's own result is the standard. A new case
    // therefore needs no expected rows, just a statement and its parameters.
    const struct
    {
        const char *statement;
        QVariantMap params;
    } cases[] = {
        {"SELECT * FROM t ORDER BY id", {}},
        {"SELECT id, s, n + 1 AS k, '' AS e FROM t WHERE id > :p1 AND s <> :p2 ORDER BY id",
         {{QStringLiteral("p1"), 20}, {QStringLiteral("p2"), QStringLiteral("Ёж №1")}}},
        {"SELECT id FROM t WHERE n IS NULL OR n = :p1 ORDER BY id", {{QStringLiteral("p1"), QVariant(qlonglong(21000000000))}}},
        // A value the engine's own reader leaves to the driver.
        {"SELECT id, s FROM t WHERE id < :p1 ORDER BY id", {{QStringLiteral("p1"), QVariant(qulonglong(40))}}},
        {"SELECT id FROM t WHERE 1 = 0", {}},
        // A null text is bound as NULL, an empty one as ''; a quoted alias named as the driver names it.
        {"SELECT id, CAST(:p2 AS TEXT) IS NULL AS nn FROM t WHERE s IS NOT DISTINCT FROM :p1 ORDER BY id",
         {{QStringLiteral("p1"), QVariant(QString())}, {QStringLiteral("p2"), QVariant(QString())}}},
        {"SELECT id, s AS \"a\"\"b\" FROM t WHERE s = :p1 ORDER BY id", {{QStringLiteral("p1"), QVariant(QStringLiteral(""))}}},
    };
    for (const auto &c : cases) {
        const QString statement = QString::fromLatin1(c.statement);
        // The reader being tested; the next two lines run the same statement through QSqlQuery.
        const RowStore read = db.readRows(statement, c.params);
        QSqlQuery q = db.exec(statement, c.params);
        const RowStore driver = RowStore::read(q);
        // Also matters for the statement that finds no rows: its field names must be there all the
        // same. Equal names and sizes come first, since the loops use one set of indexes for both
        // stores.
        QCOMPARE(read.fields, driver.fields);
        QCOMPARE(read.size(), driver.size());
        for (int r = 0; r < read.size(); ++r)
            for (int col = 0; col < read.fields.size(); ++col) {
                const QVariant a = read.value(r, col);
                const QVariant b = driver.value(r, col);
                // The same threefold comparison of type, null state and value as for the store,
                // for the reason given there.
                QVERIFY2(a.metaType() == b.metaType() && a.isNull() == b.isNull() && a == b,
                         qPrintable(QStringLiteral("%1, row %2, %3: %4 %5 / %6 %7")
                                        .arg(statement)
                                        .arg(r)
                                        .arg(read.fields[col], a.typeName(), a.toString(), b.typeName(), b.toString())));
            }
    }
    // A statement the database refuses must end in an Error and not in an empty store, which would
    // look like a result without rows.
    QVERIFY_THROWS_EXCEPTION(Error, db.readRows(QStringLiteral("SELECT nothing FROM t")));
}

void DataSetPartsTest::aListPassesTheModelCheckerWhileRowsChange()
{
    test::Workspace ws;
    Database &db = ws.db();
    db.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, day TEXT)"));
    // The names repeat every five rows and the days every seven, so sorting by either leaves ties.
    for (int i = 1; i <= 12; ++i)
        db.exec(QStringLiteral("INSERT INTO t (id, name, day) VALUES (:p1, :p2, :p3)"),
                {{QStringLiteral("p1"), i},
                 {QStringLiteral("p2"), QStringLiteral("имя %1").arg(i % 5)},
                 {QStringLiteral("p3"), QStringLiteral("%1.03.2026").arg(10 + i % 7)}});
    // Owned outside the checker and declared before it, so the list is destroyed after the checker
    // that watches it.
    const auto owned = plainList(db, QStringLiteral("SELECT id, name, day FROM t ORDER BY id"));
    test::TestList &list = *owned;
    // Attached before open, so that the first filling is checked too.
    QAbstractItemModelTester checker(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.open();
    list.sortBy(2, Qt::DescendingOrder);
    list.filterBy(1, QStringLiteral("имя 1"));
    // Switched on and off again to make rows leave and come back under the checker. The filter is
    // off from here on, as the comparison with a whole list needs.
    list.setFiltered(true);
    list.setFiltered(false);

    QRandomGenerator random(7);
    for (int round = 0; round < 30; ++round) {
        QVariantList keys;
        for (int i = 0; i < 3; ++i) {
            // Keys run to 16 while the table starts with 12 rows, so some are new and some are not
            // there at all.
            const int key = 1 + random.bounded(16);
            keys << key;
            switch (random.bounded(3)) {
            case 0:
                db.exec(QStringLiteral("DELETE FROM t WHERE id=:p1"), {{QStringLiteral("p1"), key}});
                break;
            // Deleting first lets one case serve both for changing a row and for adding it, as the
            // insert cannot then meet an existing key.
            case 1:
                db.exec(QStringLiteral("DELETE FROM t WHERE id=:p1"), {{QStringLiteral("p1"), key}});
                db.exec(QStringLiteral("INSERT INTO t (id, name, day) VALUES (:p1, :p2, :p3)"),
                        {{QStringLiteral("p1"), key},
                         {QStringLiteral("p2"), QStringLiteral("имя %1").arg(random.bounded(5))},
                         {QStringLiteral("p3"), QStringLiteral("%1.03.2026").arg(10 + random.bounded(7))}});
                break;
            // Nothing is changed, but the key is still asked for: reading an unchanged or absent
            // row again must do no harm.
            default:
                break;
            }
        }
        // A new sort every third round, by name ascending in odd rounds and by day descending in
        // even ones: round 3 sorts by name, round 6 by day. In between, the sort has to hold by
        // itself.
        if (round % 3 == 0)
            list.sortBy(round % 2 ? 1 : 2, round % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
        // One call gets the three keys at once, possibly the same one twice, with rows gone,
        // replaced, new and unchanged among them.
        list.refreshRows(keys);

        // Row by row, the list came to what a whole re-reading shows.
        QVector<QVariant> shown;
        for (int row = 0; row < list.recordCount(); ++row)
            shown << list.value(row, 0);
        // A second list reads the same statement from the start and sorts it the same way. It has
        // no history, so a difference comes from the updates by key.
        const auto fresh = plainList(db, list.statement());
        fresh->open();
        fresh->sortBy(list.sortColumn(), list.sortOrder());
        QVector<QVariant> expected;
        for (int row = 0; row < fresh->recordCount(); ++row)
            expected << fresh->value(row, 0);
        // Comparing the ids in order covers ties too: rows with the same name or day must stand as
        // a full reading puts them.
        QCOMPARE(shown, expected);
    }
}

// A model can be checked without a GUI, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(DataSetPartsTest)
#include "tst_dataset.moc"
