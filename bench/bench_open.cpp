// Opening the shared lists of a database (what every login does before a window shows), and the
// supervisor's overview of every task with one change of its filters, side by side with the
// engine's shell (sqlite3, or psql for a server's address) running the same statements in the same
// run.
// Usage: bench_open <database file or server address> [repetitions = 5]
#include "data/database.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/lists.h"
#include "reference.h"
#include "support/memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lantira;

using bench::median;
using bench::shell;
using bench::shellName;
using bench::shellScript;

namespace {

// The figures' names say the engine when it is a server's.
const char *engine(const QString &path) { return Database::isServerLocation(path) ? ", PostgreSQL" : ""; }

// The overview as its window opens it (the supervisor with key 2, open events only: every event
// of the one with key 1 is done), then one filter changed (every supervisor): in memory, nothing
// read again.
void overview(const QString &path, int repetitions)
{
    TaskOverviewList::Filters own;
    own.supervisor = 2;
    TaskOverviewList::Filters everyone;
    QString script;
    qint64 tasks = 0;
    qint64 shown = 0;
    test::resetPeak();
    const qint64 start = test::peakKiB();
    {
        Database db(path);
        TaskOverviewList list(db, nullptr);
        list.setFilters(own);
        list.open();
        list.setFilters(everyone);
        script = shellScript(list, path);
        tasks = list.recordCount();
    }
    const qint64 growthKiB = test::peakKiB() - start;
    std::vector<double> shellRuns, openRuns, filterRuns;
    for (int i = 0; i < repetitions; ++i) {
        shellRuns.push_back(shell(path, script));
        Database db(path);
        TaskOverviewList list(db, nullptr);
        QElapsedTimer t;
        t.start();
        list.setFilters(own);
        list.open();
        openRuns.push_back(t.nsecsElapsed() / 1e9);
        shown = list.recordCount();
        t.restart();
        list.setFilters(everyone);
        filterRuns.push_back(t.nsecsElapsed() / 1e9);
        std::printf("run %d: %s %.3f s, overview %.3f s, filter %.4f s\n", i + 1, qPrintable(shellName(path)), shellRuns.back(), openRuns.back(),
                    filterRuns.back());
        std::fflush(stdout);
    }
    const double reference = median(shellRuns);
    const double open = median(openRuns);
    const double filter = median(filterRuns);
    std::printf("| open the task overview, %lld tasks (%lld shown)%s | %.3f s | %s %.3f s | %.2f | ≤ 1.5 × shell | %.1f MiB (list) | %s |\n",
                tasks, shown, engine(path), open, qPrintable(shellName(path)), reference, open / reference, growthKiB / 1024.0, open / reference <= 1.5 ? "met" : "missed");
    std::printf("| change an overview filter, %lld tasks%s | %.4f s | %s %.3f s | %.3f | ≤ 0.2 × shell | | %s |\n",
                tasks, engine(path), filter, qPrintable(shellName(path)), reference, filter / reference, filter / reference <= 0.2 ? "met" : "missed");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_open <database> [repetitions]\n");
        return 2;
    }
    const QString given = QString::fromLocal8Bit(argv[1]);
    const QString path = Database::isServerLocation(given) ? given : QFileInfo(given).absoluteFilePath();
    const int repetitions = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5;
    try {
        QString script;
        qint64 events = 0;
        // Memory is measured on the first open: later ones reuse what the allocator kept.
        test::resetPeak();
        const qint64 start = test::peakKiB();
        {
            DataModule dm(path);
            script = shellScript(dm, path);
            events = dm.events->rowCount();
        }
        const qint64 peakKiB = test::peakKiB();
        const qint64 growthKiB = peakKiB - start;
        std::vector<double> shellRuns, openRuns;
        for (int i = 0; i < repetitions; ++i) {
            shellRuns.push_back(shell(path, script));
            QElapsedTimer t;
            t.start();
            {
                DataModule dm(path);
                openRuns.push_back(t.nsecsElapsed() / 1e9);
            }
            std::printf("run %d: %s %.3f s, lists %.3f s\n", i + 1, qPrintable(shellName(path)), shellRuns.back(), openRuns.back());
            std::fflush(stdout);
        }
        const double reference = median(shellRuns);
        const double open = median(openRuns);
        const double ratio = open / reference;
        const double peakMiB = peakKiB / 1024.0;

        std::printf("medians of %d runs\n", repetitions);
        std::printf("| open the shared lists, %lld events%s | %.3f s | %s %.3f s | %.2f | ≤ 1.5 × shell, ≤ 200 MiB | %.1f MiB (lists %.1f MiB) | %s |\n",
                    events, engine(path), open, qPrintable(shellName(path)), reference, ratio, peakMiB, growthKiB / 1024.0, ratio <= 1.5 && peakMiB <= 200 ? "met" : "missed");

        overview(path, repetitions);
    } catch (const Error &e) {
        std::fprintf(stderr, "%s: %s\n", e.what(), qPrintable(e.detail()));
        return 1;
    }
    return 0;
}
