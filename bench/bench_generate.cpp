// Makes a database for the benchmarks: bench_generate <file> <events>
// (three tasks per event, two reports per task, each report with a small document).
#include "generator.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_generate <file> <events>\n");
        return 2;
    }
    lantira::bench::Scale scale;
    scale.events = QByteArray(argv[2]).toInt();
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
