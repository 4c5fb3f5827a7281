// The main window on a large database: opening it and sorting its events, against the time
// the data set alone needs for the same sort.
#include "data/datamodule.h"
#include "data/session.h"
#include "support/workspace.h"
#include "ui/datagrid.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

using namespace lantira;

// Each step is timed once, with no repetitions or medians; the bare list sort runs before the
// window exists and is the divisor of every ratio printed at the end.
int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set first.
    qputenv("QT_QPA_PLATFORM", QT_QPA_PLATFORM_SCREEN);
    QApplication app(argc, argv);
    const int events = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    test::Workspace ws;
    {
        // One transaction spans all the inserts, so they are committed together instead of row by
        // row.
        Transaction tx(ws.db());
        ws.db().exec(QStringLiteral("INSERT INTO users (fio, mon, pror) VALUES ('Руководитель', 1, 1)"));
        ws.db().exec(QStringLiteral("INSERT INTO S_razdel (tip_name) VALUES ('Раздел')"));
        // Planned dates repeat every 3000 rows: event 3000 gets 2020-01-01 again, like event 0.
        for (int i = 0; i < events; ++i)
            ws.db().exec(QStringLiteral("INSERT INTO proekti (id_tip, name, dat_isp_plan, url, id_prorektor, dat) "
                                        "VALUES (1, :n, :d, 'https://example.org', 1, '01.01.2026')"),
                         {{QStringLiteral("n"), QStringLiteral("Мероприятие с довольно длинным названием %1").arg(i)},
                          {QStringLiteral("d"), QDate(2020, 1, 1).addDays(i % 3000).toString(QStringLiteral("yyyy-MM-dd 00:00:00"))}});
        tx.commit();
    }
    DataModule dm;
    QElapsedTimer t;
    t.start();
    dm.events->sortBy(EventList::Name, Qt::AscendingOrder);
    // At least one microsecond, so the ratios below never divide by zero.
    const double dataSort = std::max(t.nsecsElapsed() / 1e9, 1e-6);
    dm.events->requery();

    t.restart();
    const Session supervisor{1, true};
    MainWindow w(dm, supervisor);
    w.applyLayout(true);
    w.show();
    // False when the window is not exposed before the wait times out; the run then ends without
    // figures.
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    QApplication::processEvents();
    const double open = t.nsecsElapsed() / 1e9;
    t.restart();
    dm.events->sortBy(EventList::Name, Qt::DescendingOrder);
    QApplication::processEvents();
    const double gridSort = t.nsecsElapsed() / 1e9;
    t.restart();
    w.resize(w.width() + 100, w.height());
    QApplication::processEvents();
    // A second pass picks up events that handlers in the first one left queued.
    QApplication::processEvents();
    const double resize = t.nsecsElapsed() / 1e9;

    std::printf("%d events; data set sort alone %.3f s\n", events, dataSort);
    std::printf("open the main window   %.3f s  ratio %.1f\n", open, open / dataSort);
    // For example, 0.050 s against a bare sort of 0.020 s prints 2.5.
    std::printf("sort in the grid       %.3f s  ratio %.1f\n", gridSort, gridSort / dataSort);
    std::printf("widen the window       %.3f s  ratio %.1f\n", resize, resize / dataSort);
    return 0;
}
