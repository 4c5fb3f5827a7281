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

QStringList column(DataSet &ds, const QString &field)
{
    QStringList values;
    for (int row = 0; row < ds.recordCount(); ++row)
        values << ds.value(row, field).toString();
    return values;
}

void clickTitle(DataGrid &grid, int section)
{
    QHeaderView *header = grid.horizontalHeader();
    const QPoint centre(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
}

} // namespace

class GridBehaviourTest final : public QObject
{
    Q_OBJECT

private slots:
    void toggleLooksOnlyAtTheDirection_data();
    void toggleLooksOnlyAtTheDirection();
    void titleClicksAlternateAndSortTheRows();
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
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("next");
    QTest::newRow("no sort yet") << ""
                                 << "name"
                                 << "name DESC";
    QTest::newRow("one character") << "C"
                                   << "name"
                                   << "name DESC";
    QTest::newRow("two characters") << "SC"
                                    << "name"
                                    << "name DESC";
    QTest::newRow("exactly ESC") << "ESC"
                                 << "name"
                                 << "name ASC";
    QTest::newRow("descending") << "name DESC"
                                << "name"
                                << "name ASC";
    QTest::newRow("ascending") << "name ASC"
                               << "name"
                               << "name DESC";
    QTest::newRow("lower-case desc") << "name desc"
                                     << "name"
                                     << "name DESC";
    QTest::newRow("mixed-case Desc") << "name DEsc"
                                     << "name"
                                     << "name DESC";
    QTest::newRow("other column after DESC") << "fio DESC"
                                             << "opis"
                                             << "opis ASC";
    QTest::newRow("other column after ASC") << "fio ASC"
                                            << "opis"
                                            << "opis DESC";
}

void GridBehaviourTest::toggleLooksOnlyAtTheDirection()
{
    QFETCH(QString, current);
    QFETCH(QString, field);
    QFETCH(QString, next);
    QCOMPARE(nextTitleSort(current, field), next);
}

void GridBehaviourTest::titleClicksAlternateAndSortTheRows()
{
    test::Workspace ws;
    const qint64 section = ws.addSection(QStringLiteral("Раздел"));
    const qint64 boss = ws.addUser(QStringLiteral("Борисов Б. Б."), 1);
    ws.addEvent(section, QStringLiteral("Бета"), boss, QStringLiteral("2026-01-02 00:00:00"));
    ws.addEvent(section, QStringLiteral("Альфа"), boss, QStringLiteral("2026-01-03 00:00:00"));
    ws.addEvent(section, QStringLiteral("Гамма"), boss, QStringLiteral("2026-01-01 00:00:00"));
    DataModule dm;
    DataGrid grid;
    grid.setDataSet(dm.events);
    grid.setColumns(
        {{QStringLiteral("name"), QStringLiteral("Наименование")}, {QStringLiteral("datt"), QStringLiteral("Дата")}});
    grid.setTitleSort(true);
    grid.resize(500, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    clickTitle(grid, 0);
    QCOMPARE(dm.events->sort(), QStringLiteral("name DESC"));
    QCOMPARE(column(*dm.events, QStringLiteral("name")), (QStringList{"Гамма", "Бета", "Альфа"}));
    clickTitle(grid, 0);
    QCOMPARE(dm.events->sort(), QStringLiteral("name ASC"));
    QCOMPARE(column(*dm.events, QStringLiteral("name")), (QStringList{"Альфа", "Бета", "Гамма"}));
    clickTitle(grid, 0);
    QCOMPARE(dm.events->sort(), QStringLiteral("name DESC"));
    // After a descending sort another column sorts ascending.
    clickTitle(grid, 1);
    QCOMPARE(dm.events->sort(), QStringLiteral("datt ASC"));
    QCOMPARE(column(*dm.events, QStringLiteral("name")), (QStringList{"Гамма", "Бета", "Альфа"}));
    // The grid shows the data set's rows in their new order.
    QCOMPARE(grid.model()->index(0, 0).data().toString(), QStringLiteral("Гамма"));
}

void GridBehaviourTest::titleClicksKeepTheCurrentRecord_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("rows");
    // Events added as Бета, Альфа, Бета, Гамма (listed newest first); the rows after one click
    // (DESC), then two (ASC). Equal names keep the list's order either way.
    QTest::newRow("older of equal names") << 0 << QList<int>{2, 2};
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
    grid.setColumns({{QStringLiteral("name"), QStringLiteral("Наименование")}});
    grid.setTitleSort(true);
    grid.resize(500, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(dm.events->locate(QStringLiteral("id"), ids[current]));

    for (int row : std::as_const(rows)) {
        clickTitle(grid, 0);
        QCOMPARE(dm.events->field(QStringLiteral("id")).toLongLong(), ids[current]);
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
    for (int i = 0; i < 4; ++i)
        ws.addEvent(i % 2 ? a : b, QStringLiteral("Событие %1").arg(i), boss);
    DataModule dm;
    DataGrid grid;
    QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.setDataSet(dm.events);
    grid.setColumns(
        {{QStringLiteral("name"), QStringLiteral("Наименование")}, {QStringLiteral("datt"), QStringLiteral("Дата")}});
    grid.setTitleSort(true);
    grid.resize(500, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    clickTitle(grid, 0);
    clickTitle(grid, 1);
    dm.events->setFilter(QStringLiteral("[id_tip]=%1").arg(a));
    dm.events->setFiltered(true);
    QCOMPARE(grid.model()->rowCount(), 2);
    dm.events->setCurrentRow(1);
    ws.addEvent(a, QStringLiteral("Новое"), boss);
    dm.events->refresh();
    QCOMPARE(grid.model()->rowCount(), 3);
    dm.events->close();
    QCOMPARE(grid.model()->rowCount(), 0);
    dm.events->open();
    grid.setDataSet(dm.sections);
    grid.setColumns({{QStringLiteral("tip_name"), QStringLiteral("Раздел")}});
    QCOMPARE(grid.model()->rowCount(), 2);
}

void GridBehaviourTest::doubleClickBelowTheRowsMeansTheCurrentRow()
{
    test::Workspace ws;
    const qint64 boss = ws.addUser(QStringLiteral("Борисов Б. Б."), 1);
    ws.addEvent(ws.addSection(QStringLiteral("Раздел")), QStringLiteral("Альфа"), boss);
    ws.addEvent(1, QStringLiteral("Бета"), boss, QStringLiteral("2025-01-01 00:00:00"));
    DataModule dm;
    DataGrid grid;
    grid.setDataSet(dm.events);
    grid.setColumns({{QStringLiteral("name"), QStringLiteral("Наименование")}});
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    dm.events->setCurrentRow(1);
    QSignalSpy spy(&grid, &DataGrid::rowDoubleClicked);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(50, grid.viewport()->height() - 5));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().toInt(), 1);
    const QPoint firstRow = grid.visualRect(grid.model()->index(0, 0)).center();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, firstRow);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, firstRow);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.last().first().toInt(), 0);
}

void GridBehaviourTest::textDatesSortByDate_data()
{
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("ascending") << "datt ASC" << QStringList{"31.01.2020", "01.12.2020", "15.03.2021"};
    QTest::newRow("descending") << "datt DESC" << QStringList{"15.03.2021", "01.12.2020", "31.01.2020"};
    QTest::newRow("actual date ascending") << "datt1 ASC" << QStringList{"31.01.2020", "01.12.2020", "15.03.2021"};
}

void GridBehaviourTest::textDatesSortByDate()
{
    QFETCH(QString, sort);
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
    dm.events->setSort(sort);
    QCOMPARE(dm.events->sort(), sort);
    QCOMPARE(column(*dm.events, sort.section(QLatin1Char(' '), 0, 0)), order);
}

void GridBehaviourTest::reopeningDropsTheSort()
{
    test::Workspace ws;
    const qint64 section = ws.addSection(QStringLiteral("Раздел"));
    const qint64 boss = ws.addUser(QStringLiteral("Борисов Б. Б."), 1);
    ws.addEvent(section, QStringLiteral("Поздний"), boss, QStringLiteral("2026-05-01 00:00:00"));
    ws.addEvent(section, QStringLiteral("Ранний"), boss, QStringLiteral("2026-01-01 00:00:00"));
    DataModule dm;
    DataSet &events = *dm.events;
    toggleTitleSort(events, QStringLiteral("datt"));
    toggleTitleSort(events, QStringLiteral("datt"));
    QCOMPARE(events.sort(), QStringLiteral("datt ASC"));
    QCOMPARE(column(events, QStringLiteral("name")), (QStringList{"Ранний", "Поздний"}));

    events.requery();
    QVERIFY(events.sort().isEmpty());
    // The statement's own order: latest planned completion first.
    QCOMPARE(column(events, QStringLiteral("name")), (QStringList{"Поздний", "Ранний"}));
    toggleTitleSort(events, QStringLiteral("name"));
    QCOMPARE(events.sort(), QStringLiteral("name DESC"));
}

void GridBehaviourTest::reportStatusColours_data()
{
    QTest::addColumn<QVariant>("good");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("not checked (0)") << QVariant(0) << QColor(255, 255, 255);
    QTest::newRow("accepted (1)") << QVariant(1) << QColor(0, 255, 0);
    QTest::newRow("rejected (2)") << QVariant(2) << QColor(255, 0, 0);
    QTest::newRow("unknown (3)") << QVariant(3) << QColor(255, 255, 255);
    QTest::newRow("no value") << QVariant(QMetaType::fromType<int>()) << QColor(255, 255, 255);
    QTest::newRow("as stored (64-bit 1)") << QVariant(qlonglong(1)) << QColor(0, 255, 0);
}

void GridBehaviourTest::reportStatusColours()
{
    QFETCH(QVariant, good);
    QFETCH(QColor, colour);
    QCOMPARE(reportStatusColor(good), colour);
}

void GridBehaviourTest::emptyListReadsNoStatus()
{
    test::Workspace ws;
    DataModule dm;
    DataGrid grid;
    grid.setDataSet(dm.events);
    grid.setColumns({{QStringLiteral("name"), QStringLiteral("Наименование")}});
    int reads = 0;
    grid.setRowColor([&reads](int) {
        ++reads;
        return QColor(0, 255, 0);
    });
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(!grid.rowColor(0).isValid());
    QCOMPARE(reads, 0);
}

QTEST_MAIN(GridBehaviourTest)
#include "tst_gridbehaviour.moc"
