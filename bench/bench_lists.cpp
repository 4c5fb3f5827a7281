// Opening the shared lists and sorting the events on a large database, against a plain
// SELECT that only counts the same rows; also the peak memory a refresh adds.
#include "data/datamodule.h"
#include "support/memory.h"
#include "support/workspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace lantira;

// Fills a new workspace database, times a plain count as the baseline, then times opening the
// lists and a chain of operations on the one event list. The steps run on the same list in
// sequence, so reordering them changes what is measured. The ratios printed at the end divide each
// time by the baseline.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int events = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    test::Workspace ws;
    {
        // One transaction for all rows spares a commit per insert, which matters with the default
        // 20,000 events and their 100,000 tasks.
        Transaction tx(ws.db());
        // The first five users get pror = 1, and events refer to them as 1 + i % 5, which relies
        // on the new table numbering its rows from 1.
        for (int i = 0; i < 50; ++i)
            ws.db().exec(QStringLiteral("INSERT INTO users (fio, mon, pror) VALUES (:f, 1, :p)"),
                         {{QStringLiteral("f"), QStringLiteral("Сотрудник %1").arg(i)}, {QStringLiteral("p"), i < 5 ? 1 : 0}});
        for (int i = 0; i < 10; ++i)
            ws.db().exec(QStringLiteral("INSERT INTO S_razdel (tip_name) VALUES (:n)"),
                         {{QStringLiteral("n"), QStringLiteral("Раздел %1").arg(i)}});
        // Sections and supervisors cycle, and dates repeat after 3,000 events: event 12 gets
        // section 3, supervisor 3 and 13 January 2020, while event 3000 shares its date with event
        // 0.
        for (int i = 0; i < events; ++i) {
            const QSqlQuery q = ws.db().exec(
                QStringLiteral("INSERT INTO proekti (id_tip, name, dat_isp_plan, url, id_prorektor, dat) "
                               "VALUES (:t, :n, :d, 'https://example.org', :s, '01.01.2026')"),
                {{QStringLiteral("t"), 1 + i % 10},
                 {QStringLiteral("n"), QStringLiteral("Мероприятие %1").arg(i)},
                 {QStringLiteral("d"), QDate(2020, 1, 1).addDays(i % 3000).toString(QStringLiteral("yyyy-MM-dd 00:00:00"))},
                 {QStringLiteral("s"), 1 + i % 5}});
            const qint64 event = q.lastInsertId().toLongLong();
            // Executors come from keys 6 to 49, and five consecutive offsets modulo 44 never
            // repeat a user within an event: event 42 gets 48, 49, 6, 7 and 8.
            for (int k = 0; k < 5; ++k)
                ws.db().exec(QStringLiteral("INSERT INTO ispolniteli (id_proekti, id_users, opis, dat) VALUES (:e, :u, 'Задача', '01.02.2026')"),
                             {{QStringLiteral("e"), event}, {QStringLiteral("u"), 6 + (i + k) % 44}});
        }
        tx.commit();
    }
    QElapsedTimer t;
    t.start();
    const int counted = ws.db().scalar(QStringLiteral("SELECT count(*) FROM users INNER JOIN proekti ON users.id = proekti.id_prorektor")).toInt();
    // The floor of one microsecond keeps the ratios from dividing by zero.
    const double baseline = std::max(t.nsecsElapsed() / 1e9, 1e-6);

    t.restart();
    DataModule dm;
    const double open = t.nsecsElapsed() / 1e9;
    t.restart();
    dm.events->sortBy(EventList::PlannedDate, Qt::AscendingOrder);
    const double sortDate = t.nsecsElapsed() / 1e9;
    t.restart();
    dm.events->sortBy(EventList::Name, Qt::DescendingOrder);
    const double sortName = t.nsecsElapsed() / 1e9;
    t.restart();
    // Sorts the same column as the step before, so the figure is for a change of direction alone.
    dm.events->sortBy(EventList::Name, Qt::AscendingOrder);
    const double reverse = t.nsecsElapsed() / 1e9;
    t.restart();
    dm.events->sortBy(EventList::PlannedDate, Qt::DescendingOrder);
    const double sortAgain = t.nsecsElapsed() / 1e9;
    t.restart();
    dm.events->showSection(3);
    const double filter = t.nsecsElapsed() / 1e9;
    // Lifts the section filter outside the timed steps, so the refresh below is measured on the
    // unfiltered list.
    dm.events->setFiltered(false);
    test::resetPeak();
    const qint64 before = test::peakKiB();
    t.restart();
    dm.events->refresh();
    const double refresh = t.nsecsElapsed() / 1e9;
    const qint64 growth = test::peakKiB() - before;

    std::printf("%d events (%d listed), 5 tasks each; count baseline %.4f s\n", events, counted, baseline);
    std::printf("open the shared lists  %.3f s  ratio %.1f\n", open, open / baseline);
    std::printf("sort by date text      %.3f s  ratio %.1f\n", sortDate, sortDate / baseline);
    std::printf("sort by name           %.3f s  ratio %.1f\n", sortName, sortName / baseline);
    std::printf("reverse the direction  %.3f s  ratio %.1f\n", reverse, reverse / baseline);
    std::printf("back to the date       %.3f s  ratio %.1f\n", sortAgain, sortAgain / baseline);
    std::printf("filter by section      %.3f s  ratio %.1f\n", filter, filter / baseline);
    std::printf("refresh                %.3f s  ratio %.1f\n", refresh, refresh / baseline);
    std::printf("peak memory growth on refresh  %lld KiB\n", growth);
    return 0;
}
