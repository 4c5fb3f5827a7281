// Moving a large document into and out of the database, against copying the same bytes
// between two files. Also reports the growth of peak memory, which must not follow the size.
#include "data/command.h"
#include "data/datamodule.h"
#include "data/documents.h"
#include "support/memory.h"
#include "support/workspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace lantira;

namespace {

double copyFile(const QString &from, const QString &to)
{
    QElapsedTimer t;
    t.start();
    QFile in(from);
    QFile out(to);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    QByteArray buffer(int(documents::ChunkSize), Qt::Uninitialized);
    for (qint64 n; (n = in.read(buffer.data(), buffer.size())) > 0;)
        out.write(buffer.constData(), n);
    out.close();
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
    test::Workspace ws;
    {
        QFile f(ws.filePath(QStringLiteral("big.bin")));
        f.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 i = 0; i < mib; ++i) {
            for (int j = 0; j < block.size(); j += 4)
                *reinterpret_cast<quint32 *>(block.data() + j) = quint32(i * 2654435761u + j);
            f.write(block);
        }
    }
    const double baseline = copyFile(ws.filePath(QStringLiteral("big.bin")), ws.filePath(QStringLiteral("copy.bin")));

    DataModule dm;
    test::resetPeak();
    const qint64 before = test::peakKiB();
    QElapsedTimer t;
    t.start();
    dm.insertReport->setParam(QStringLiteral("p1"), 1);
    dm.insertReport->setParam(QStringLiteral("p7"), QStringLiteral("big.bin"));
    dm.insertReport->setDocumentFile(QStringLiteral("p4"), ws.filePath(QStringLiteral("big.bin")));
    const qint64 id = dm.insertReport->execute();
    const double store = t.nsecsElapsed() / 1e9;
    t.restart();
    {
        QFile out(ws.filePath(QStringLiteral("out.bin")));
        out.open(QIODevice::WriteOnly);
        documents::read(dm.db(), DocumentSlot::ReportFile, id, out);
    }
    const double load = t.nsecsElapsed() / 1e9;
    // Updating the report's status must not touch its document.
    t.restart();
    dm.db().exec(QStringLiteral("UPDATE otcet SET good = 1 WHERE id = :id"), {{QStringLiteral("id"), id}});
    const double update = t.nsecsElapsed() / 1e9;
    const qint64 growth = test::peakKiB() - before;

    std::printf("document of %lld MiB; file copy baseline %.3f s\n", mib, baseline);
    std::printf("store into database  %.3f s  ratio %.2f\n", store, store / baseline);
    std::printf("save out to a file   %.3f s  ratio %.2f\n", load, load / baseline);
    std::printf("status update        %.4f s  ratio %.4f\n", update, update / baseline);
    std::printf("peak memory growth   %lld KiB (%.3f of the document)\n", growth, growth / double(mib * 1024));
    return 0;
}
