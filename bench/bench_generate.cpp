// Makes a database for the benchmarks: bench_generate <file> <events> [<document bytes in all>]
// (three tasks per event, two reports per task, each report with a document: small, or an even
// share of the total given, e.g. 2GiB).
#include "generator.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <utility>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_generate <file> <events>\n");
        return 2;
    }
    lantira::bench::Scale scale;
    scale.events = QByteArray(argv[2]).toInt();
    if (argc > 3) {
        QByteArray total(argv[3]);
        qint64 unit = 1;
        for (const auto &[suffix, factor] : {std::pair{"GiB", qint64(1) << 30}, std::pair{"MiB", qint64(1) << 20}})
            if (total.endsWith(suffix)) {
                total.chop(3);
                unit = factor;
            }
        scale.documentTotal = total.toLongLong() * unit;
    }
    QElapsedTimer t;
    t.start();
    try {
        lantira::bench::generate(QString::fromLocal8Bit(argv[1]), scale);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("generated %d events in %.1f s\n", scale.events, t.nsecsElapsed() / 1e9);
    return 0;
}
