// Several copies of the program writing one database at once, and copies killed mid-write: no
// acknowledged write is lost or doubled, nothing is left half-written, the file stays sound.
#include "data/assignments.h"
#include "data/database.h"
#include "data/documents.h"
#include "data/events.h"
#include "data/reports.h"
#include "support/admintool.h"
#include "support/workspace.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <memory>
#include <vector>

using namespace lantira;

namespace {

// The copies are processes of a separate worker program, found through the same environment
// variable as the main one. With the variable unset the path starts at /tests and no worker can
// start.
QString workerPath()
{
    return qEnvironmentVariable("LANTIRA_BUILD_DIR") + QStringLiteral("/tests/lantira_stress_worker");
}

// What the workers' logs say was acknowledged.
struct Logged
{
    // From an E line: the fields 17, a name and "2,4" give id 17, that name and the users 2 and 4,
    // kept in the order they were written.
    struct Event
    {
        qint64 id;
        QString name;
        QStringList users;
    };
    // From an R line: the report's id, then the assignment it answers, then the event that
    // assignment belongs to.
    struct Report
    {
        qint64 id;
        qint64 task;
        qint64 event;
    };
    QList<Event> events;
    QList<Report> reports;
    // Event ids. Any copy may delete an event that another one added, so this set is complete only
    // after all logs are read.
    QSet<qint64> deleted;
    QSet<qint64> markedDone;
    QMap<QString, int> counts;      // per kind of line
    QMap<QString, int> refusals;    // per message
    QStringList failures;           // operation: message
    int listReads = 0;

    // Adds to what earlier calls collected, so several logs can be merged into one object. The
    // first field of a line gives its kind and tabs part the fields. If the file cannot be opened,
    // QVERIFY2 marks the test as failed but returns only from here; the caller goes on.
    void read(const QString &path)
    {
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
        for (const QByteArray &raw : f.readAll().split('\n')) {
            // The newline at the end of the log leaves an empty last piece.
            if (raw.isEmpty())
                continue;
            const QStringList x = QString::fromUtf8(raw).split(QLatin1Char('\t'));
            // Counts every kind, including V and L, of which nothing else is kept.
            ++counts[x.at(0)];
            if (x.at(0) == QLatin1String("E"))
                events.append({x.at(1).toLongLong(), x.at(2), x.at(3).split(QLatin1Char(','))});
            else if (x.at(0) == QLatin1String("R"))
                reports.append({x.at(1).toLongLong(), x.at(2).toLongLong(), x.at(3).toLongLong()});
            else if (x.at(0) == QLatin1String("D"))
                deleted.insert(x.at(1).toLongLong());
            else if (x.at(0) == QLatin1String("M"))
                markedDone.insert(x.at(1).toLongLong());
            else if (x.at(0) == QLatin1String("S"))
                ++refusals[x.at(2)];
            else if (x.at(0) == QLatin1String("F"))
                failures << x.at(1) + QStringLiteral(": ") + x.mid(2).join(QLatin1Char(' '));
        }
    }
};

// Failures that tell the user another copy changed the data first; anything else is a fault.
bool anotherCopyChangedIt(const QString &failure)
{
    // Looks for the message inside the text, because the operation's name stands in front of it.
    // Using the program's own constants keeps the test in step when their wording changes.
    for (const QString &m : {reports::TaskDeleted, assignments::EventGone})
        if (failure.contains(m))
            return true;
    return false;
}

// Returns the first value of the result as a number, so it serves for reading an id as well as for
// counting.
qint64 count(Database &db, const QString &sql, const QVariantMap &params = {})
{
    return db.scalar(sql, params).toLongLong();
}

// One database for a whole test: the test process uses it through ws, the workers open the same
// file by its path.
struct Shared
{
    test::Workspace ws;

    // Runs before any worker starts, so all copies find the same people and document type.
    Shared()
    {
        ws.addSectionPeople(QStringLiteral("Кузнецов"),
                            {QStringLiteral("Волков"), QStringLiteral("Зайцева"), QStringLiteral("Орлов"), QStringLiteral("Белова")},
                            QStringLiteral("Наука"));
        ws.addDocType(QStringLiteral("Отчёт"));
    }

    // Returns without waiting, so several copies can overlap. The worker gets its arguments by
    // position, so their order must match what it reads. The count depends on the mode: a number
    // of operations for "mixed", the size of the order in bytes for "crash". The caller owns the
    // process, and destroying the object while it runs kills it.
    std::unique_ptr<QProcess> start(const QString &mode, int worker, qint64 count, quint32 randomBase)
    {
        auto p = std::make_unique<QProcess>();
        // Lets the worker's error output appear directly in the test's own.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(workerPath(), {mode, ws.databasePath(), QString::number(worker), QString::number(count), logPath(worker),
                                QString::number(randomBase)});
        return p;
    }

    // One log per worker number, so numbers must not repeat within a test.
    QString logPath(int worker) const { return ws.filePath(QStringLiteral("worker-%1.log").arg(worker)); }

    // Every row hangs off a row that exists, and the file passes the engine's own check.
    void verifySound()
    {
        Database &db = ws.db();
        // QCOMPARE in a helper returns only from the helper, yet the failure still counts for the
        // running test.
        QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM ispolniteli WHERE id_proekti NOT IN (SELECT id FROM proekti)")), 0);
        QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM otcet WHERE id_ispoln NOT IN (SELECT id FROM ispolniteli)")), 0);
        QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM proekti_prikaz WHERE owner NOT IN (SELECT id FROM proekti)")), 0);
        QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM otcet_file1 WHERE owner NOT IN (SELECT id FROM otcet)")), 0);
        // The check runs in the admin tool, a process of its own, so it reads the file afresh and
        // not through this connection.
        const test::AdminRun check = test::runAdmin(ws.path(), {QStringLiteral("--database"), ws.databasePath(), QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
    }
};

} // namespace

// Each test builds its own Shared, so neither sees the other's data.
class ConcurrencyTest : public QObject
{
    Q_OBJECT

private slots:
    void eightCopiesLoseNothing();
    void killedWriterLeavesAllOrNothing();
};

void ConcurrencyTest::eightCopiesLoseNothing()
{
    Shared shared;
    constexpr int Writers = 8;
    constexpr int Operations = 200;
    std::vector<std::unique_ptr<QProcess>> workers;
    // Each copy gets this base plus its own number: with base 1000 the writers use 1001 to 1008
    // and the readers 1009 and 1010. The copies thus differ from each other, and the one logged
    // number is enough to give them the same bases again.
    const quint32 randomBase = QRandomGenerator::global()->generate();
    qInfo("random base %u (repeat a run with it)", randomBase);
    for (int w = 1; w <= Writers; ++w)
        workers.push_back(shared.start(QStringLiteral("mixed"), w, Operations, randomBase + quint32(w)));
    for (int r = 1; r <= 2; ++r)
        workers.push_back(shared.start(QStringLiteral("reader"), Writers + r, Operations / 2, randomBase + quint32(Writers + r)));
    // Waiting for one copy does not hold up the others. The logs are read only after all have
    // ended, so none is still being written.
    for (const auto &p : workers) {
        QVERIFY2(p->waitForFinished(15 * 60 * 1000), "a copy did not finish");
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }

    Logged log;
    for (int w = 1; w <= Writers + 2; ++w)
        log.read(shared.logPath(w));
    QStringList unexplained;
    // Losing a race against another copy is an expected outcome and only counted in the summary;
    // any other failure ends the test with its text.
    for (const QString &f : std::as_const(log.failures))
        if (!anotherCopyChangedIt(f))
            unexplained << f;
    QVERIFY2(unexplained.isEmpty(), qPrintable(unexplained.join(QLatin1Char('\n'))));

    Database &db = shared.ws.db();
    // Each acknowledged event is there exactly once, with exactly its assignments, unless a copy
    // deleted it.
    for (const Logged::Event &e : std::as_const(log.events)) {
        const QVariantMap byName{{QStringLiteral("n"), e.name}};
        const bool gone = log.deleted.contains(e.id);
        // Searches by name and not by id, so a write stored twice under two ids would give 2. This
        // relies on the workers giving every event a name of its own.
        QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM proekti WHERE name = :n"), byName), gone ? 0 : 1);
        if (gone)
            continue;
        QCOMPARE(count(db, QStringLiteral("SELECT id FROM proekti WHERE name = :n"), byName), e.id);
        QStringList users;
        // The order matters: the list is compared with the logged users element by element, so a
        // missing, doubled or swapped assignment shows.
        QSqlQuery q = db.exec(QStringLiteral("SELECT id_users, opis FROM ispolniteli WHERE id_proekti = :e ORDER BY id"),
                              {{QStringLiteral("e"), e.id}});
        while (q.next()) {
            users << q.value(0).toString();
            // The text of an assignment begins with its event's name, so one that landed under
            // another event is noticed.
            QVERIFY(q.value(1).toString().startsWith(e.name + QLatin1Char(' ')));
        }
        QCOMPARE(users, e.users);
        QVERIFY(documents::size(db, DocumentSlot::EventOrder, e.id) > 0);
        if (log.markedDone.contains(e.id))
            QVERIFY(!db.scalar(QStringLiteral("SELECT dat_isp_fact FROM proekti WHERE id = :e"), {{QStringLiteral("e"), e.id}}).isNull());
    }
    // Each acknowledged report is there, on the task and event it was written for, unless its
    // event went.
    for (const Logged::Report &r : std::as_const(log.reports)) {
        const QVariantMap params{{QStringLiteral("r"), r.id}};
        // Deleting an event has to take its reports along, even those acknowledged by a different
        // copy.
        if (log.deleted.contains(r.event)) {
            QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM otcet WHERE id = :r"), params), 0);
            continue;
        }
        QCOMPARE(count(db, QStringLiteral("SELECT id_ispoln FROM otcet WHERE id = :r"), params), r.task);
        // Follows the stored link from report to assignment to event, so an assignment hanging
        // under the wrong event is found even when the report's own link is right.
        QCOMPARE(count(db, QStringLiteral("SELECT ispolniteli.id_proekti FROM otcet JOIN ispolniteli ON ispolniteli.id = "
                                          "otcet.id_ispoln WHERE otcet.id = :r"),
                       params),
                 r.event);
        QVERIFY(documents::size(db, DocumentSlot::ReportFile, r.id) > 0);
    }
    // Versions were numbered inside the writes: no task has two reports of one version.
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM (SELECT id_ispoln FROM otcet GROUP BY id_ispoln, ver HAVING count(*) > 1) AS twice")), 0);
    shared.verifySound();

    QStringList refusals;
    for (auto it = log.refusals.cbegin(); it != log.refusals.cend(); ++it)
        refusals << QStringLiteral("  %1 × %2").arg(it.value()).arg(it.key());
    qInfo("%s", qPrintable(QStringLiteral("%1 copies: events added %2, deleted %3, marked done %4; reports attached %5, "
                                          "verdicts %6; list re-reads %7; refused %8, failed because another copy "
                                          "changed the data first %9\n%10")
                               .arg(Writers + 2)
                               .arg(log.counts.value(QStringLiteral("E")))
                               .arg(log.counts.value(QStringLiteral("D")))
                               .arg(log.counts.value(QStringLiteral("M")))
                               .arg(log.counts.value(QStringLiteral("R")))
                               .arg(log.counts.value(QStringLiteral("V")))
                               .arg(log.counts.value(QStringLiteral("L")))
                               .arg(log.counts.value(QStringLiteral("S")))
                               .arg(log.failures.size())
                               .arg(refusals.join(QLatin1Char('\n')))));
    // Without this a run in which the workers did nothing would pass, since the loops above would
    // have had nothing to check.
    QVERIFY(log.counts.value(QStringLiteral("E")) > 0 && log.counts.value(QStringLiteral("R")) > 0
            && log.counts.value(QStringLiteral("L")) > 0);
}

void ConcurrencyTest::killedWriterLeavesAllOrNothing()
{
    Shared shared;
    // 24 << 20 is 25,165,824 bytes, 24 MiB. An order this large takes time to write, which gives
    // the kill a chance to land inside the write.
    constexpr qint64 OrderBytes = 24 << 20;
    constexpr int Kills = 20;
    // Another copy works on meanwhile, and must never notice.
    const quint32 randomBase = QRandomGenerator::global()->generate();
    qInfo("random base %u (repeat a run with it)", randomBase);
    // The count is set high to keep this copy busy through all the kills; it is stopped by hand
    // after the loop.
    const auto other = shared.start(QStringLiteral("mixed"), 1, 1'000'000, randomBase);
    int whole = 0;
    for (int i = 0; i < Kills; ++i) {
        // Numbers 100 to 119 keep the writers' logs and event names apart from those of copy 1.
        const int worker = 100 + i;
        const auto writer = shared.start(QStringLiteral("crash"), worker, OrderBytes, randomBase + quint32(worker));
        QVERIFY(writer->waitForStarted());
        // Waits 50 to 1549 ms, a new value each round, so the kills fall at different points of
        // the writer's work.
        QTest::qWait(50 + int(QRandomGenerator::global()->bounded(1500u)));
        writer->kill();
        // Returns false for a process that has already ended, so this also demands that the writer
        // was still running when it was killed.
        QVERIFY(writer->waitForFinished());

        Database &db = shared.ws.db();
        QCOMPARE(db.integrityProblems(true), QStringList());
        // Every event of a killed writer is whole: all three assignments and the whole order. Read
        // in one snapshot: the other copy may delete an event, with its assignments, meanwhile.
        Transaction snapshot(db, Transaction::Reading);
        // For worker 105 the pattern is w105-%. The dash ends the number, so that w10 would not
        // also match w105.
        QSqlQuery q = db.exec(QStringLiteral("SELECT id FROM proekti WHERE name LIKE :p"),
                              {{QStringLiteral("p"), QStringLiteral("w%1-%").arg(worker)}});
        QList<qint64> ids;
        while (q.next())
            ids << q.value(0).toLongLong();
        // An empty list is a valid result: the writer was killed before its first event was
        // stored.
        for (const qint64 id : ids) {
            QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM ispolniteli WHERE id_proekti = :e"), {{QStringLiteral("e"), id}}), 3);
            // The full length is required; an order cut short by the kill would be smaller.
            QCOMPARE(documents::size(db, DocumentSlot::EventOrder, id), OrderBytes);
        }
        // Lets go of the SELECT first, so no open statement is left when the snapshot ends.
        q = QSqlQuery();
        snapshot.commit();
        whole += int(ids.size());
        // And this copy can write right after.
        QVERIFY(shared.ws.addEvent(1, QStringLiteral("после сбоя %1").arg(i), 1) > 0);
    }
    // This copy is killed at work too, so the final check also covers a file whose last writer did
    // not close it.
    other->kill();
    other->waitForFinished();
    Logged log;
    log.read(shared.logPath(1));
    QStringList unexplained;
    for (const QString &f : std::as_const(log.failures))
        if (!anotherCopyChangedIt(f))
            unexplained << f;
    QVERIFY2(unexplained.isEmpty(), qPrintable(unexplained.join(QLatin1Char('\n'))));
    shared.verifySound();
    // The number of whole events is reported and not tested, since it depends on where the kills
    // fell.
    qInfo("%d writers killed mid-work: %d whole events of theirs stored, none partly; the other copy "
          "did %d operations meanwhile without a failure",
          Kills, whole, int(log.counts.value(QStringLiteral("E")) + log.counts.value(QStringLiteral("R")) + log.counts.value(QStringLiteral("V"))
                           + log.counts.value(QStringLiteral("L")) + log.counts.value(QStringLiteral("S"))));
}

// Processes and timed waits need an event loop but no window system.
QTEST_GUILESS_MAIN(ConcurrencyTest)
#include "tst_concurrency.moc"
