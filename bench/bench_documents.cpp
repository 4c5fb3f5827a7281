// Storing a large document into the database and saving it back out, side by side with `cp`
// and with `cp` followed by `sync` of the copied file, on the same disk and in the same run.
// Usage: bench_documents <size: 512MiB | 954MB | bytes> [repetitions = 5] [folder = current]
// With LANTIRA_BENCH_SERVER set to a postgresql:// address of a maintenance database, each run
// stores into a fresh database on that server instead of a res.dat in the folder; run the server
// on the folder's disk so that `cp` is measured on the same disk.
// Prints each figure, then rows of a Markdown table (lines starting with "|").
#include "data/command.h"
#include "data/database.h"
#include "data/documents.h"
#include "data/engineface.h"
#include "data/files.h"
#include "data/schema.h"
#include "reference.h"
#include "support/memory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

using namespace lantira;

using bench::median;
using bench::seconds;

namespace {

// Suffixes are matched case-sensitively: 512MiB becomes 512 << 20 = 536,870,912 and 954MB becomes
// 954,000,000. Other text is read as plain bytes, and text that is no number gives 0.
qint64 parseSize(const QByteArray &text)
{
    if (text.endsWith("MiB"))
        return text.chopped(3).toLongLong() << 20;
    if (text.endsWith("MB"))
        return text.chopped(2).toLongLong() * 1'000'000;
    return text.toLongLong();
}

// MiB wins when a size divides evenly by both units. 954,000,000 is no multiple of 1,048,576, so
// it falls through to the second test and prints as 954 MB.
QString sizeLabel(qint64 bytes)
{
    if (bytes % (1 << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    if (bytes % 1'000'000 == 0)
        return QStringLiteral("%1 MB").arg(bytes / 1'000'000);
    return QStringLiteral("%1 B").arg(bytes);
}

// Waits without a time limit. A program that cannot start, crashes or returns a non-zero code ends
// in an Error carrying its standard error, so a failed copy never counts as a timing.
void run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw Error(QStringLiteral("%1 failed").arg(program), QString::fromLocal8Bit(p.readAllStandardError()));
}

// Leaves nothing dirty in the page cache, so one step's writes are not paid by the next.
void settle() { run(QStringLiteral("sync"), {}); }


// Writes 1 MiB blocks and cuts the last one to what is left: 1,500,000 bytes go out as 1,048,576
// and then 451,424.
void makeSource(const QString &path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("cannot write %1").arg(path));
    // Bytes that do not compress, so no layer can shortcut them.
    QByteArray block(1 << 20, Qt::Uninitialized);
    // The xorshift steps below need a non-zero state, since zero would yield nothing but zeros.
    // The state runs on from block to block, so the blocks differ, and the fixed start gives the
    // same bytes in every invocation.
    quint64 x = 0x9E3779B97F4A7C15ull;
    for (qint64 left = bytes; left > 0; left -= block.size()) {
        for (int j = 0; j + 8 <= block.size(); j += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(block.data() + j, &x, 8);
        }
        f.write(block.constData(), std::min<qint64>(left, block.size()));
    }
}

struct Run
{
    double cp, cpSync, store, save;
    qint64 storeGrowthKiB, saveGrowthKiB;
    // On a server: the server inserting the same parts itself, read from the file by it.
    double serverOwn;
};

// The server stores the file's parts on its own, as the program's insert stores them (1 MiB
// each, one transaction, committed): the floor of any client's storing.
double serverOwnInsert(Database &db, const QString &source, qint64 bytes)
{
    const DocumentColumns doc = documentColumns(DocumentSlot::ReportFile);
    const QVariant owner =
        db.scalar(QStringLiteral("INSERT INTO otcet (id_ispoln, file_name) VALUES (1, 'own.bin') RETURNING id"));
    settle();
    QElapsedTimer t;
    t.start();
    Transaction tx(db);
    db.exec(QStringLiteral("INSERT INTO %1 (owner, part, bytes) SELECT :p1, n, pg_read_binary_file(:p2, n * %2, %2) "
                           "FROM generate_series(0, :p3) AS n")
                .arg(doc.store)
                .arg(documents::ChunkSize),
            {{QStringLiteral("p1"), owner}, {QStringLiteral("p2"), source},
             {QStringLiteral("p3"), (bytes + documents::ChunkSize - 1) / documents::ChunkSize - 1}});
    tx.commit();
    return seconds(t);
}

Run once(const QString &dir, const QString &source, qint64 bytes)
{
    Run r{};
    const QString copy = dir + QStringLiteral("/copy.bin");
    const QString synced = dir + QStringLiteral("/copy-synced.bin");
    const QString server = qEnvironmentVariable("LANTIRA_BENCH_SERVER");
    const QString serverDatabase = QStringLiteral("lantira_bench_%1").arg(QCoreApplication::applicationPid());
    const QString dbPath = server.isEmpty() ? dir + QStringLiteral("/res.dat")
                                            : EngineFace::forLocation(server)->createDatabase(serverDatabase);
    const auto dropServerDatabase = qScopeGuard([&] {
        if (!server.isEmpty())
            EngineFace::forLocation(server)->dropDatabase(serverDatabase);
    });
    const QString saved = dir + QStringLiteral("/saved.bin");

    settle();
    QElapsedTimer t;
    t.start();
    run(QStringLiteral("cp"), {source, copy});
    r.cp = seconds(t);

    settle();
    t.restart();
    run(QStringLiteral("cp"), {source, synced});
    run(QStringLiteral("sync"), {synced});
    r.cpSync = seconds(t);
    QFile::remove(copy);
    QFile::remove(synced);

    {
        Database created(dbPath, Database::OpenMode::CreateNew);
        schema::create(created);
    }
    std::optional<Database> opened(std::in_place, dbPath);
    Database &db = *opened;
    settle();
    test::resetPeak();
    qint64 before = test::peakKiB();
    t.restart();
    Command insert(db, QStringLiteral("OtsIns"),
                   {QStringLiteral("insert into otcet (id_ispoln, file1, file_name) VALUES (:p1,:p4,:p7)")});
    insert.declareDocumentParam(QStringLiteral("p4"), DocumentSlot::ReportFile);
    insert.setParam(QStringLiteral("p1"), 1);
    insert.setParam(QStringLiteral("p7"), QStringLiteral("big.bin"));
    insert.setDocumentFile(QStringLiteral("p4"), source);
    const qint64 id = insert.execute();
    r.store = seconds(t);
    r.storeGrowthKiB = test::peakKiB() - before;
    if (documents::size(db, DocumentSlot::ReportFile, id) != bytes)
        throw Error(QStringLiteral("stored size differs"));

    settle();
    test::resetPeak();
    before = test::peakKiB();
    t.restart();
    {
        // The way the program saves a document: a new file, synced, then renamed into place.
        files::NewVersion out(saved, files::Links::Follow);
        out.create();
        out.open(QIODevice::WriteOnly);
        documents::read(db, DocumentSlot::ReportFile, id, out);
        out.commit();
    }
    r.save = seconds(t);
    r.saveGrowthKiB = test::peakKiB() - before;
    if (QFileInfo(saved).size() != bytes)
        throw Error(QStringLiteral("saved size differs"));
    QFile::remove(saved);
    if (!server.isEmpty())
        r.serverOwn = serverOwnInsert(db, source, bytes);
    opened.reset();
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 bytes = argc > 1 ? parseSize(argv[1]) : (qint64(512) << 20);
    const int repetitions = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5;
    const QString parent = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::currentPath();
    try {
        QTemporaryDir work(parent + QStringLiteral("/bench-documents-XXXXXX"));
        if (!work.isValid())
            throw Error(QStringLiteral("cannot make a folder in %1").arg(parent));
        const QString source = work.filePath(QStringLiteral("big.bin"));
        makeSource(source, bytes);
        // A server reads the file itself for its own insert.
        QFile::setPermissions(work.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadOther | QFileDevice::ExeOther);
        QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        std::vector<Run> runs;
        for (int i = 0; i < repetitions; ++i) {
            const QString dir = work.filePath(QString::number(i));
            QDir().mkpath(dir);
            runs.push_back(once(dir, source, bytes));
            QDir(dir).removeRecursively();
            const Run &r = runs.back();
            std::printf("run %d: cp %.3f s, cp+sync %.3f s, store %.3f s (+%lld KiB), save %.3f s (+%lld KiB), server's own %.3f s\n",
                        i + 1, r.cp, r.cpSync, r.store, r.storeGrowthKiB, r.save, r.saveGrowthKiB, r.serverOwn);
            std::fflush(stdout);
        }
        auto pick = [&](auto field) {
            std::vector<double> v;
            for (const Run &r : runs)
                v.push_back(double(field(r)));
            return v;
        };
        const double cp = median(pick([](const Run &r) { return r.cp; }));
        const double cpSync = median(pick([](const Run &r) { return r.cpSync; }));
        const double store = median(pick([](const Run &r) { return r.store; }));
        const double save = median(pick([](const Run &r) { return r.save; }));
        const double storeMiB = std::max_element(runs.begin(), runs.end(), [](const Run &a, const Run &b) {
            return a.storeGrowthKiB < b.storeGrowthKiB;
        })->storeGrowthKiB / 1024.0;
        const double saveMiB = std::max_element(runs.begin(), runs.end(), [](const Run &a, const Run &b) {
            return a.saveGrowthKiB < b.saveGrowthKiB;
        })->saveGrowthKiB / 1024.0;
        const QByteArray size = sizeLabel(bytes).toUtf8();
        auto row = [&](const char *what, double value, double peakMiB) {
            const double ratio = value / cpSync;
            const bool met = ratio <= 2.0 && peakMiB <= 64.0;
            std::printf("| %s, %s | %.3f s | cp + sync %.3f s (cp %.3f s) | %.2f (%.1f × cp) | ≤ 2 × cp + sync, ≤ 64 MiB | %.1f MiB | %s |\n",
                        what, size.constData(), value, cpSync, cp, ratio, value / cp, peakMiB, met ? "met" : "missed");
        };
        const bool onServer = !qEnvironmentVariableIsEmpty("LANTIRA_BENCH_SERVER");
        std::printf("medians of %d runs%s\n", repetitions, onServer ? ", on a PostgreSQL server" : "");
        if (onServer) {
            // Storing on a server is bounded by the server's own insert, not by the disk.
            const double own = median(pick([](const Run &r) { return r.serverOwn; }));
            std::printf("| store a document, %s, PostgreSQL | %.3f s | the server's own insert %.3f s (cp + sync %.3f s) | %.2f | ≤ 1.3 × the server's own, ≤ 64 MiB | %.1f MiB | %s |\n",
                        size.constData(), store, own, cpSync, store / own, storeMiB,
                        store / own <= 1.3 && storeMiB <= 64.0 ? "met" : "missed");
            std::printf("| save a document, %s, PostgreSQL | %.3f s | cp + sync %.3f s (cp %.3f s) | %.2f (%.1f × cp) | ≤ 2 × cp + sync, ≤ 64 MiB | %.1f MiB | %s |\n",
                        size.constData(), save, cpSync, cp, save / cpSync, save / cp, saveMiB,
                        save / cpSync <= 2.0 && saveMiB <= 64.0 ? "met" : "missed");
            return 0;
        }
        row("store a document", store, storeMiB);
        row("save a document", save, saveMiB);
    } catch (const Error &e) {
        std::fprintf(stderr, "%s: %s\n", e.what(), qPrintable(e.detail()));
        return 1;
    }
    return 0;
}
