// Opening the shared lists of a database (what every login does before a window shows), and the
// supervisor's overview of every task with one change of its filters, side by side with the
// sqlite3 shell running the same statements in the same run.
// Usage: bench_open <database> [repetitions = 5]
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
using bench::shellScript;

namespace {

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
        script = shellScript(list);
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
        std::printf("run %d: sqlite3 %.3f s, overview %.3f s, filter %.4f s\n", i + 1, shellRuns.back(), openRuns.back(),
                    filterRuns.back());
        std::fflush(stdout);
    }
    const double reference = median(shellRuns);
    const double open = median(openRuns);
    const double filter = median(filterRuns);
    std::printf("| open the task overview, %lld tasks (%lld shown) | %.3f s | sqlite3 shell %.3f s | %.2f | ≤ 1.5 × shell | %.1f MiB (list) | %s |\n",
                tasks, shown, open, reference, open / reference, growthKiB / 1024.0, open / reference <= 1.5 ? "met" : "missed");
    std::printf("| change an overview filter, %lld tasks | %.4f s | sqlite3 shell %.3f s | %.3f | ≤ 0.2 × shell | | %s |\n",
                tasks, filter, reference, filter / reference, filter / reference <= 0.2 ? "met" : "missed");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_open <database> [repetitions]\n");
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int repetitions = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5;
    try {
        QString script;
        qint64 events = 0;
        // Memory is measured on the first open: later ones reuse what the allocator kept.
        test::resetPeak();
        const qint64 start = test::peakKiB();
        {
            DataModule dm(path);
            script = shellScript(dm);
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
            std::printf("run %d: sqlite3 %.3f s, lists %.3f s\n", i + 1, shellRuns.back(), openRuns.back());
            std::fflush(stdout);
        }
        const double reference = median(shellRuns);
        const double open = median(openRuns);
        const double ratio = open / reference;
        const double peakMiB = peakKiB / 1024.0;

        std::printf("medians of %d runs\n", repetitions);
        std::printf("| open the shared lists, %lld events | %.3f s | sqlite3 shell %.3f s | %.2f | ≤ 1.5 × shell, ≤ 200 MiB | %.1f MiB (lists %.1f MiB) | %s |\n",
                    events, open, reference, ratio, peakMiB, growthKiB / 1024.0, ratio <= 1.5 && peakMiB <= 200 ? "met" : "missed");

        overview(path, repetitions);
    } catch (const Error &e) {
        std::fprintf(stderr, "%s: %s\n", e.what(), qPrintable(e.detail()));
        return 1;
    }
    return 0;
}
