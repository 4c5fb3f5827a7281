// Reports, headless: which version an attached one gets and when nothing may be attached, the
// supervisor's verdict, and deleting a rejected report.
#include "data/reportstatus.h"
#include "data/database.h"
#include "data/dates.h"
#include "data/documents.h"
#include "data/engineface.h"
#include "data/events.h"
#include "data/lists.h"
#include "data/reports.h"
#include "support/people.h"
#include "support/workspace.h"

#include <QBuffer>
#include <QDateTime>
#include <QSqlQuery>
#include <QTest>

using namespace lantira;

namespace {

// One task of one open event, a report type, and a second task whose pending report must not count.
struct Fixture : test::SupervisorAndExecutor
{
    // Members are initialised in declaration order, after the base class. The event needs section
    // and boss from the base, and the two tasks need event, so moving event below a task would
    // pass an unset key to addTask.
    qint64 type = ws.addDocType(QStringLiteral("Акт"));
    qint64 event = ws.addEvent(section, QStringLiteral("Конференция"), boss);
    qint64 task = ws.addTask(event, me, QStringLiteral("Программа"));
    // Shares the event and the executor with task, so a lookup that went by event or author
    // instead of by task would pick up its report as well.
    qint64 otherTask = ws.addTask(event, me, QStringLiteral("Смета"));
    // This copy of the program; ws.db() plays another copy.
    Database copy{ws.databasePath()};

    // The pending version 7 is bait. If it counted, a first report on task would be refused as
    // awaiting a verdict, or numbered 8 instead of 1. It also means otcet is not empty at the
    // start, so the tests compare counts with an earlier count rather than with zero.
    Fixture() { ws.addReport(otherTask, me, int(ReportStatus::New), 7); }

    // Builds a submission that attach accepts on an open event. Tests then spoil one field of it,
    // so a refusal can be put down to that field.
    reports::Submission submission(const QString &description = QStringLiteral("Исправлено"))
    {
        // The initialiser is positional: task, author, report type, description, file path. Three
        // of the values are plain qint64 keys, so swapping them would still compile and show up
        // only as wrong columns in the stored row.
        return {task, me, type, description, ws.writeFile(QStringLiteral("отчёт.pdf"), QByteArrayLiteral("%PDF v"))};
    }
    // The table name is spliced into the text because a bound parameter cannot stand for an
    // identifier; pass constant names only. The count goes through ws.db(), not copy, so it shows
    // what copy has really committed.
    int rows(const QString &table)
    {
        return ws.db().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
    }
    // Gives an empty map when the report does not exist. A NULL column still gets its key, so an
    // existing row does not come out empty, and isEmpty() can serve as the test for a deleted
    // report.
    QVariantMap row(qint64 id)
    {
        QSqlQuery q = ws.db().exec(QStringLiteral("SELECT * FROM otcet WHERE id=:id"), {{QStringLiteral("id"), id}});
        QVariantMap out;
        if (q.next())
            for (const char *c : {"id_ispoln", "id_users", "dat", "id_file_opis", "opis", "file_name", "ver", "good"})
                out.insert(QString::fromLatin1(c), q.value(QString::fromLatin1(c)));
        return out;
    }
    // Reads the stored document back through the other connection into memory, so a comparison
    // covers what was saved in the database and not the file on disk.
    QByteArray bytes(qint64 report)
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        documents::read(ws.db(), DocumentSlot::ReportFile, report, out);
        return out.data();
    }
};

// Runs the attach; returns the message of a refusal or failure, empty when it stored the report.
QString attachOutcome(Database &db, const reports::Submission &s, qint64 *id = nullptr)
{
    // The prefix makes the kind of exception part of the compared text: a test that expects a
    // refusal fails if the same words arrive as an Error. Other exception types pass through and
    // fail the test.
    try {
        // Kept in a local first, so that *id is written only after attach has returned. After a
        // refusal the caller's variable still holds its starting value.
        const qint64 stored = reports::attach(db, s);
        if (id)
            *id = stored;
        return {};
    } catch (const Refused &e) {
        return QStringLiteral("refused: ") + e.message();
    } catch (const Error &e) {
        return QStringLiteral("error: ") + e.message();
    }
}

// Puts the same prefix on an expected message as attachOutcome puts on a caught one. The verdict
// and deletion tests, which catch Refused themselves, use it on both sides of the comparison.
QString refused(const QString &message)
{
    return QStringLiteral("refused: ") + message;
}
QString failed(const QString &message)
{
    return QStringLiteral("error: ") + message;
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row.
// Each run builds its own Fixture, so rows share no database state and can be reordered or run
// alone.
class ReportsTest : public QObject
{
    Q_OBJECT

private slots:
    void versionFollowsTheTasksReports_data();
    void versionFollowsTheTasksReports();
    void refusalWritesNothing_data();
    void refusalWritesNothing();
    void anotherCopyAttachedMeanwhile();
    void verdictIsRefusedOnceTheEventIsDone_data();
    void verdictIsRefusedOnceTheEventIsDone();
    void onlyTheNewestVersionIsJudged_data();
    void onlyTheNewestVersionIsJudged();
    void onlyARejectedReportIsDeleted_data();
    void onlyARejectedReportIsDeleted();
    void journalFollowsEachJudgement_data();
    void journalFollowsEachJudgement();
    void failedJudgementWritesNeitherStatusNorJournal();
};

void ReportsTest::versionFollowsTheTasksReports_data()
{
    // The task's reports, oldest first, as (good, ver) pairs.
    QTest::addColumn<QVariantList>("existing");
    // Empty when the report must be stored; otherwise the exact text, with prefix, that
    // attachOutcome returns.
    QTest::addColumn<QString>("outcome");
    // Read only when outcome is empty, so the rows that end in a refusal or a failure carry a 0
    // that is not compared.
    QTest::addColumn<int>("version");
    // Returns a QVariant rather than a QVariantList so that a list of one pair stays a list inside
    // a list; braces round a bare QVariantList could be taken as a copy of it, and the loop would
    // then see two numbers instead of one pair.
    const auto pair = [](const QVariant &good, const QVariant &ver) { return QVariant(QVariantList{good, ver}); };
    QTest::newRow("first report") << QVariantList{} << QString() << 1;
    QTest::newRow("newest rejected") << QVariantList{pair(2, 1), pair(2, 2)} << QString() << 3;
    // Whichever report the person looks at, the number follows the task's highest.
    QTest::newRow("newest rejected, an older report numbered higher")
        << QVariantList{pair(2, 3), pair(2, 1)} << QString() << 4;
    // A report without a number counts as version 1, so the next one is 2; treating NULL as 0
    // would hand out 1.
    QTest::newRow("newest rejected without a number") << QVariantList{pair(2, QVariant())} << QString() << 2;
    QTest::newRow("older rejected, newest waits for review")
        << QVariantList{pair(2, 1), pair(0, 2)} << refused(reports::NewestAwaitsReview) << 0;
    // A NULL status is handled like 0, waiting for a verdict, so it blocks a further version
    // instead of letting one through.
    QTest::newRow("newest without a status")
        << QVariantList{pair(QVariant(), 1)} << refused(reports::NewestAwaitsReview) << 0;
    QTest::newRow("older rejected, newest accepted")
        << QVariantList{pair(2, 1), pair(1, 2)} << refused(reports::NewestAccepted) << 0;
    // An accepted version does not close the task for good. Only the newest status decides: for
    // (1, 1), (2, 2) that is 2, rejected, so the new report gets 3.
    QTest::newRow("rejected after an accepted one") << QVariantList{pair(1, 1), pair(2, 2)} << QString() << 3;
    // Text in the number column has to end in an Error that quotes it. A plain toInt() would turn
    // it into 0 and let a made-up number be stored.
    QTest::newRow("a version that is not a number")
        << QVariantList{pair(2, QStringLiteral("два"))} << failed(reports::VersionNotANumber.arg(QStringLiteral("два")))
        << 0;
}

void ReportsTest::versionFollowsTheTasksReports()
{
    // Asked before the fixture is filled, because on a server the insert of the text itself would
    // fail and the row could not be set up.
    if (QByteArray(QTest::currentDataTag()) == "a version that is not a number" && test::Workspace::onServer())
        QSKIP("the server keeps a number column to numbers");
    QFETCH(QVariantList, existing);
    QFETCH(QString, outcome);
    QFETCH(int, version);
    Fixture f;
    // The existing reports are written by the boss, while the new one comes from me: the number
    // follows the task's reports whoever attached them.
    for (const QVariant &r : existing)
        f.ws.addReport(f.task, f.boss, r.toList().at(0), r.toList().at(1));
    const int before = f.rows(QStringLiteral("otcet"));
    // Document parts sit in a table of their own. An attach that failed after writing them would
    // leave the otcet count right and still leave parts behind, so both counts are compared.
    const int documentsBefore = f.rows(QStringLiteral("otcet_file1"));

    qint64 id = -1;
    QCOMPARE(attachOutcome(f.copy, f.submission(), &id), outcome);
    if (!outcome.isEmpty()) {
        QCOMPARE(f.rows(QStringLiteral("otcet")), before);
        QCOMPARE(f.rows(QStringLiteral("otcet_file1")), documentsBefore);
        return;
    }
    const QVariantMap row = f.row(id);
    QCOMPARE(row.value(QStringLiteral("ver")).toInt(), version);
    QCOMPARE(row.value(QStringLiteral("id_ispoln")).toLongLong(), f.task);
    QCOMPARE(row.value(QStringLiteral("id_users")).toLongLong(), f.me);
    QCOMPARE(row.value(QStringLiteral("dat")).toString(), dates::todayText());
    QCOMPARE(row.value(QStringLiteral("id_file_opis")).toLongLong(), f.type);
    QCOMPARE(row.value(QStringLiteral("opis")).toString(), QStringLiteral("Исправлено"));
    // The submission holds the path that writeFile returned; the row must keep the bare file name
    // without its directory.
    QCOMPARE(row.value(QStringLiteral("file_name")).toString(), QStringLiteral("отчёт.pdf"));
    QCOMPARE(row.value(QStringLiteral("good")).toInt(), int(ReportStatus::New));
    QCOMPARE(f.bytes(id), QByteArrayLiteral("%PDF v"));
}

void ReportsTest::refusalWritesNothing_data()
{
    // A small command: "description:" and "file:" carry the text to put in that field, and the
    // other values name a change made to the submission or, through the other copy, to the
    // database.
    QTest::addColumn<QString>("change");
    // When true the task already has a rejected version 1, so the attach would otherwise succeed
    // as version 2; when false it would be a first report. Both paths have to meet the same
    // checks.
    QTest::addColumn<bool>("rejectedBefore");
    QTest::addColumn<QString>("outcome");
    const QString missing = refused(reports::NotAllEntered);
    QTest::newRow("description of spaces") << "description:   " << false << missing;
    QTest::newRow("description of tabs and line breaks") << "description:\t\n \r\n" << true << missing;
    // U+00A0, U+2003 and U+3000 are blanks outside ASCII. A check that strips only the ordinary
    // space would accept this description as filled in.
    QTest::newRow("description of no-break and wide spaces")
        << QStringLiteral("description:\u00A0\u2003\u3000") << false << missing;
    QTest::newRow("empty description") << "description:" << false << missing;
    QTest::newRow("no file") << "file:" << false << missing;
    QTest::newRow("file name of blanks") << "file:  " << false << missing;
    QTest::newRow("no report type") << "no type" << true << missing;
    // A missing or vanished task is expected as an Error, unlike blank fields and a done event,
    // which are refusals; attachOutcome's prefix is what tells them apart here.
    QTest::newRow("no task") << "no task" << false << failed(reports::NoTask);
    QTest::newRow("task deleted by another copy") << "delete task" << true << failed(reports::TaskDeleted);
    QTest::newRow("event done, first report") << "mark done" << false << refused(events::DoneRefusal);
    QTest::newRow("event done, further version") << "mark done" << true << refused(events::DoneRefusal);
}

void ReportsTest::refusalWritesNothing()
{
    QFETCH(QString, change);
    QFETCH(bool, rejectedBefore);
    QFETCH(QString, outcome);
    Fixture f;
    if (rejectedBefore)
        f.ws.addReport(f.task, f.me, int(ReportStatus::Rejected), 1);
    reports::Submission s = f.submission();
    // mid(12) drops "description:", eleven letters and the colon, and mid(5) drops "file:"; with
    // nothing after the colon the field becomes empty. The last two branches write through
    // ws.db(), so copy meets a change that it did not make itself.
    if (change.startsWith(QLatin1String("description:")))
        s.description = change.mid(12);
    else if (change.startsWith(QLatin1String("file:")))
        s.filePath = change.mid(5);
    else if (change == QLatin1String("no type"))
        s.type = QVariant();
    else if (change == QLatin1String("no task"))
        s.task = QVariant();
    else if (change == QLatin1String("delete task"))
        f.ws.db().exec(QStringLiteral("DELETE FROM ispolniteli WHERE id=:t"), {{QStringLiteral("t"), f.task}});
    else if (change == QLatin1String("mark done"))
        f.ws.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact='01.03.2026' WHERE id=:e"),
                       {{QStringLiteral("e"), f.event}});
    // Counted after the change, so that rows which the change itself takes away are not mistaken
    // for an effect of attach.
    const int before = f.rows(QStringLiteral("otcet"));
    const int documentsBefore = f.rows(QStringLiteral("otcet_file1"));
    QCOMPARE(attachOutcome(f.copy, s), outcome);
    QCOMPARE(f.rows(QStringLiteral("otcet")), before);
    QCOMPARE(f.rows(QStringLiteral("otcet_file1")), documentsBefore);
}

// Two copies saw the same rejected report; the second one to attach finds the first one's version.
void ReportsTest::anotherCopyAttachedMeanwhile()
{
    Fixture f;
    f.ws.addReport(f.task, f.me, int(ReportStatus::Rejected), 1);
    QCOMPARE(attachOutcome(f.ws.db(), f.submission(QStringLiteral("С другого компьютера"))), QString());
    QCOMPARE(attachOutcome(f.copy, f.submission()), refused(reports::NewestAwaitsReview));
    // Exactly "1,2": the first copy's report followed the rejected version 1, and the refused
    // attempt of the second copy left no row.
    QCOMPARE(f.ws.joined(QStringLiteral("SELECT ver FROM otcet WHERE id_ispoln=:t ORDER BY id"), {{QStringLiteral("t"), f.task}}),
             QStringLiteral("1,2"));
    // Once that version is rejected too, this copy's report follows it.
    f.ws.db().exec(QStringLiteral("UPDATE otcet SET good=2 WHERE id_ispoln=:t"), {{QStringLiteral("t"), f.task}});
    qint64 id = -1;
    QCOMPARE(attachOutcome(f.copy, f.submission(), &id), QString());
    // Highest number 2 plus one. The copy that was refused earlier works out the number afresh and
    // does not reuse the 2 it would have had.
    QCOMPARE(f.row(id).value(QStringLiteral("ver")).toInt(), 3);
}

void ReportsTest::verdictIsRefusedOnceTheEventIsDone_data()
{
    // A QVariant and not an int, so that a row can store NULL as the status.
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<int>("verdict");
    // What another copy did after this one listed the report.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("outcome");
    const int accepted = int(ReportStatus::Accepted);
    const int rejected = int(ReportStatus::Rejected);
    QTest::newRow("accepted") << QVariant(int(ReportStatus::New)) << accepted << QString() << QString();
    QTest::newRow("rejected") << QVariant(int(ReportStatus::New)) << rejected << QString() << QString();
    QTest::newRow("report without a status, accepted") << QVariant() << accepted << QString() << QString();
    QTest::newRow("rejected one accepted after all") << QVariant(rejected) << accepted << QString() << QString();
    QTest::newRow("its event marked done") << QVariant(int(ReportStatus::New)) << accepted << "mark done" << refused(events::DoneRefusal);
    QTest::newRow("its event marked done, rejecting")
        << QVariant(int(ReportStatus::New)) << rejected << "mark done" << refused(events::DoneRefusal);
    // Only the report's own event counts.
    QTest::newRow("another event marked done") << QVariant(int(ReportStatus::New)) << accepted << "other done" << QString();
    // Another copy deleted it: the verdict says so instead of storing nothing silently.
    QTest::newRow("the report deleted") << QVariant(int(ReportStatus::New)) << accepted << "delete" << refused(reports::ReportGone);
}

void ReportsTest::verdictIsRefusedOnceTheEventIsDone()
{
    QFETCH(QVariant, before);
    QFETCH(int, verdict);
    QFETCH(QString, meanwhile);
    QFETCH(QString, outcome);
    Fixture f;
    // An earlier version of the same task, which the verdict leaves alone.
    const qint64 neighbour = f.ws.addReport(f.task, f.me, int(ReportStatus::New), 1);
    // Version 2 is the task's newest report, so the rule that older versions are not judged stays
    // out of the way and a refusal can come only from the event or from the deletion.
    const qint64 report = f.ws.addReport(f.task, f.me, before, 2);
    const qint64 otherEvent = f.ws.addEvent(f.section, QStringLiteral("Выставка"), f.boss);
    if (meanwhile == QLatin1String("mark done"))
        f.ws.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact='01.03.2026' WHERE id=:e"),
                       {{QStringLiteral("e"), f.event}});
    else if (meanwhile == QLatin1String("other done"))
        f.ws.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact='01.03.2026' WHERE id=:e"),
                       {{QStringLiteral("e"), otherEvent}});
    else if (meanwhile == QLatin1String("delete"))
        f.ws.db().exec(QStringLiteral("DELETE FROM otcet WHERE id=:r"), {{QStringLiteral("r"), report}});

    QString result;
    try {
        // reasonFor supplies the note to go with the verdict, because a rejection without a reason
        // is refused on its own account and would hide the refusal under test.
        reports::setStatus(f.copy, report, ReportStatus(verdict), f.boss, test::reasonFor(ReportStatus(verdict)));
    } catch (const Refused &e) {
        result = refused(e.message());
    }
    QCOMPARE(result, outcome);
    // scalar() gives an invalid variant when no row matches, which is how the deleted report is
    // recognised below. Otherwise the status must be the verdict if the outcome is empty and the
    // earlier value if it was refused.
    const QVariant good = f.ws.db().scalar(QStringLiteral("SELECT good FROM otcet WHERE id=:r"),
                                           {{QStringLiteral("r"), report}});
    if (meanwhile == QLatin1String("delete"))
        QVERIFY(!good.isValid());
    else
        QCOMPARE(good, outcome.isEmpty() ? QVariant(verdict) : before);
    QCOMPARE(f.row(neighbour).value(QStringLiteral("good")).toInt(), int(ReportStatus::New));
    // A refusal leaves setStatus by exception. A transaction left open there would hold up the
    // copy's next write.
    QVERIFY(!f.copy.inTransaction());
}

void ReportsTest::onlyTheNewestVersionIsJudged_data()
{
    // The task's reports, oldest first, as (good, ver) pairs; the one judged by its place there.
    QTest::addColumn<QVariantList>("existing");
    // Index into existing, and so into the list of ids that the test collects in the same order.
    QTest::addColumn<int>("judged");
    QTest::addColumn<int>("verdict");
    // What another copy did after this one listed the reports.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("outcome");
    const auto pair = [](const QVariant &good, const QVariant &ver) { return QVariant(QVariantList{good, ver}); };
    const int accepted = int(ReportStatus::Accepted);
    const int rejected = int(ReportStatus::Rejected);
    // The refusal names the newest version: with versions 1, 2 and 3 and the first one judged, the
    // message holds 3, not the judged 1 nor the next 2.
    const auto notNewest = [](const QString &n) { return refused(reports::NotNewestVersion.arg(n)); };
    QTest::newRow("the only report") << QVariantList{pair(0, 1)} << 0 << accepted << QString() << QString();
    QTest::newRow("the newest of two") << QVariantList{pair(2, 1), pair(0, 2)} << 1 << rejected << QString()
                                       << QString();
    // The old rejected version accepted while the new one waits: the wrong verdict stored.
    QTest::newRow("an older rejected version accepted")
        << QVariantList{pair(2, 1), pair(0, 2)} << 0 << accepted << QString() << notNewest(QStringLiteral("2"));
    QTest::newRow("an older accepted version rejected")
        << QVariantList{pair(1, 1), pair(2, 2), pair(0, 3)} << 0 << rejected << QString()
        << notNewest(QStringLiteral("3"));
    // Both numbers are NULL and count as 1, so the number cannot tell the two apart; the report
    // added later is the newest, and the message calls it version 1.
    QTest::newRow("a later report without a number counts as version 1")
        << QVariantList{pair(2, QVariant()), pair(0, QVariant())} << 0 << accepted << QString()
        << notNewest(QStringLiteral("1"));
    // The single report must be rejected here, otherwise the other copy's attach would itself be
    // refused and no version 2 would appear.
    QTest::newRow("another copy attached a version meanwhile")
        << QVariantList{pair(2, 1)} << 0 << accepted << "attach" << notNewest(QStringLiteral("2"));
    // Only the report's own task counts.
    QTest::newRow("another task's later report") << QVariantList{pair(0, 1)} << 0 << accepted << "other task"
                                                 << QString();
}

void ReportsTest::onlyTheNewestVersionIsJudged()
{
    QFETCH(QVariantList, existing);
    QFETCH(int, judged);
    QFETCH(int, verdict);
    QFETCH(QString, meanwhile);
    QFETCH(QString, outcome);
    Fixture f;
    QList<qint64> ids;
    for (const QVariant &r : existing)
        ids << f.ws.addReport(f.task, f.me, r.toList().at(0), r.toList().at(1));
    if (meanwhile == QLatin1String("attach"))
        QCOMPARE(attachOutcome(f.ws.db(), f.submission(QStringLiteral("С другого компьютера"))), QString());
    else if (meanwhile == QLatin1String("other task"))
        f.ws.addReport(f.otherTask, f.me, int(ReportStatus::Rejected), 8);
    // Taken after the other copy's step. COALESCE turns a missing status into -1, so that NULL and
    // 0 stay different in the joined text and a change from one to the other is noticed.
    const QString before = f.ws.joined(QStringLiteral("SELECT COALESCE(good, -1) FROM otcet ORDER BY id"));

    QString result;
    try {
        reports::setStatus(f.copy, ids.at(judged), ReportStatus(verdict), f.boss, test::reasonFor(ReportStatus(verdict)));
    } catch (const Refused &e) {
        result = refused(e.message());
    }
    QCOMPARE(result, outcome);
    // When the verdict is stored the judged row is checked; when it is refused, the statuses of
    // the whole table must read as before, which also catches a verdict written to the wrong
    // report.
    if (outcome.isEmpty())
        QCOMPARE(f.row(ids.at(judged)).value(QStringLiteral("good")).toInt(), verdict);
    else
        QCOMPARE(f.ws.joined(QStringLiteral("SELECT COALESCE(good, -1) FROM otcet ORDER BY id")), before);
    QVERIFY(!f.copy.inTransaction());
}

void ReportsTest::onlyARejectedReportIsDeleted_data()
{
    // The report's status stored when this copy deletes it; another copy may have judged it again
    // since this one listed it as rejected.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("rejected") << QVariant(int(ReportStatus::Rejected)) << true;
    QTest::newRow("accepted") << QVariant(int(ReportStatus::Accepted)) << false;
    QTest::newRow("not checked") << QVariant(int(ReportStatus::New)) << false;
    QTest::newRow("no status") << QVariant() << false;
    // A number outside the known statuses does not count as rejected; the check is for equality
    // with 2, not for anything above 1.
    QTest::newRow("an unknown status") << QVariant(3) << false;
}

void ReportsTest::onlyARejectedReportIsDeleted()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, deleted);
    Fixture f;
    // Deleting does not look at the event's completion.
    f.ws.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact='02.03.2026' WHERE id=:e"),
                   {{QStringLiteral("e"), f.event}});
    // Also rejected, and with a document of its own, so a deletion that went by task or by status
    // instead of by key would take it along.
    const qint64 older = f.ws.addReport(f.task, f.me, int(ReportStatus::Rejected), 1, QByteArrayLiteral("older"));
    const qint64 target = f.ws.addReport(f.task, f.me, stored, 2, QByteArrayLiteral("target"));
    const int before = f.rows(QStringLiteral("otcet"));

    QString result;
    try {
        reports::remove(f.copy, target, f.boss);
    } catch (const Refused &e) {
        result = refused(e.message());
    }
    QCOMPARE(result, deleted ? QString() : refused(reports::DeleteRefusal));
    QCOMPARE(f.rows(QStringLiteral("otcet")), deleted ? before - 1 : before);
    QCOMPARE(f.row(target).isEmpty(), deleted);
    // "target" is 6 bytes long, and size() gives -1 where no document is stored, so the deletion
    // must remove the parts together with the row.
    QCOMPARE(documents::size(f.ws.db(), DocumentSlot::ReportFile, target), deleted ? -1 : 6);
    QCOMPARE(f.bytes(older), QByteArrayLiteral("older"));
    // One already gone is no error.
    if (deleted)
        reports::remove(f.copy, target, f.boss);
    QVERIFY(!f.copy.inTransaction());
}

namespace {

// The journal of the fixture's event as "action/version/before/after/note" rows, oldest first.
QStringList journalOf(Fixture &f)
{
    QSqlQuery q = f.ws.db().exec(QStringLiteral("SELECT action, ver, good_before, good_after, note, id_users, dat "
                                                "FROM lantira_journal WHERE id_proekti=:p1 ORDER BY id"),
                                 {{QStringLiteral("p1"), f.event}});
    QStringList rows;
    while (q.next()) {
        // Every row names who judged, and when, to the second.
        if (q.value(5).toLongLong() != f.boss || !QDateTime::fromString(q.value(6).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid())
            return {QStringLiteral("bad row: %1 %2").arg(q.value(5).toString(), q.value(6).toString())};
        QStringList fields;
        // NULL becomes an empty field and the slashes stay, so an event's own row with nothing but
        // its action reads "3////".
        for (int i = 0; i < 5; ++i)
            fields << (q.value(i).isNull() ? QString() : q.value(i).toString());
        rows << fields.join(QLatin1Char('/'));
    }
    return rows;
}

} // namespace

void ReportsTest::journalFollowsEachJudgement_data()
{
    // Steps on the task's newest report: "reject <reason>", "accept <comment>", "attach" (a further
    // version), "delete", "done", "remove event"; after each, the journal rows ("" for none).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("journal");
    // Action 1, a judgement, of version 1, from status 0 to status 2, then the reason.
    const QString rejected = QStringLiteral("1/1/0/2/Нет подписи");
    const QString accepted = QStringLiteral("1/2/0/1/Спасибо, всё верно");
    // The journal column holds the whole journal after the step, not just what the step added.
    // Attaching adds no row, so the second entry repeats the first. Action 3 is the event done;
    // the last step adds two rows, 8 for the bin and 10 for the erasing.
    QTest::newRow("reject with a reason, further version, accept with a comment, done, event deleted")
        << QStringList{QStringLiteral("reject Нет подписи"), QStringLiteral("attach"), QStringLiteral("accept Спасибо, всё верно"),
                       QStringLiteral("done"), QStringLiteral("remove event")}
        << QStringList{rejected, rejected, rejected + QStringLiteral(" | ") + accepted,
                       rejected + QStringLiteral(" | ") + accepted + QStringLiteral(" | 3////"),
                       rejected + QStringLiteral(" | ") + accepted + QStringLiteral(" | 3//// | 8//// | 10////")};
    QTest::newRow("blank reasons refused")
        << QStringList{QStringLiteral("reject "), QStringLiteral("reject  \n\t ")} << QStringList{QString(), QString()};
    // The limit is 1000 characters, not bytes: 1000 of this Cyrillic letter take 2000 bytes in
    // UTF-8 and must pass, while 1001 are refused and leave no row.
    QTest::newRow("an over-long reason refused, one of the full width taken")
        << QStringList{QStringLiteral("reject ") + QString(1001, QChar(0x0416)), QStringLiteral("reject ") + QString(1000, QChar(0x0416))}
        << QStringList{QString(), QStringLiteral("1/1/0/2/") + QString(1000, QChar(0x0416))};
    QTest::newRow("accepted without a comment")
        << QStringList{QStringLiteral("accept")} << QStringList{QStringLiteral("1/1/0/1/")};
    // A deletion is action 2 with the version and the status it had, 2, and neither a new status
    // nor a note: "2/1/2//".
    QTest::newRow("a rejected report deleted")
        << QStringList{QStringLiteral("reject Не тот файл"), QStringLiteral("delete")}
        << QStringList{QStringLiteral("1/1/0/2/Не тот файл"), QStringLiteral("1/1/0/2/Не тот файл | 2/1/2//")};
}

void ReportsTest::journalFollowsEachJudgement()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, journal);
    Fixture f;
    qint64 report = reports::attach(f.copy, f.submission(QStringLiteral("Первая версия")));
    TaskReportList shown(f.copy, nullptr);
    QString shownNote;
    for (int i = 0; i < steps.size(); ++i) {
        const QString step = steps.at(i);
        // The step is split at its first space: "accept" alone gives an empty comment, and a
        // reason keeps its own spaces, which the blank and over-long cases depend on.
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString text = step.section(QLatin1Char(' '), 1);
        QString refusal;
        try {
            if (verb == QLatin1String("reject") || verb == QLatin1String("accept"))
                reports::setStatus(f.copy, report,
                                   verb == QLatin1String("reject") ? ReportStatus::Rejected : ReportStatus::Accepted, f.boss, text);
            else if (verb == QLatin1String("attach"))
                report = reports::attach(f.copy, f.submission());
            else if (verb == QLatin1String("delete"))
                reports::remove(f.copy, report, f.boss);
            else if (verb == QLatin1String("done"))
                QVERIFY(events::markDone(f.copy, f.event, f.boss));
            else {
                // An event is erased from the bin, so it has to be moved there first; the two
                // calls form one step.
                events::remove(f.copy, f.event, f.boss);
                events::erase(f.copy, f.event, f.boss);
            }
        } catch (const Refused &e) {
            refusal = e.message();
        }
        QCOMPARE(journalOf(f).join(QStringLiteral(" | ")), journal.at(i));
        // Only a reason that will not do is refused, in the words a window shows before it asks.
        QCOMPARE(refusal, verb == QLatin1String("reject") ? reports::noteRefusal(ReportStatus::Rejected, text) : QString());
        // Follows what the list should show: a stored verdict replaces the text, a refused one
        // leaves it, and a newly attached version starts with none.
        if (refusal.isEmpty() && (verb == QLatin1String("reject") || verb == QLatin1String("accept")))
            shownNote = text;
        else if (verb == QLatin1String("attach"))
            shownNote.clear();
        // After these steps the report is gone, so there would be no row for locate() to find.
        if (verb == QLatin1String("remove") || verb == QLatin1String("delete"))
            continue;
        // What the executor's list shows beside the report: its latest verdict's text.
        shown.setTask(f.task);
        // Opened anew after each step so that the list reads the present rows; otherwise note()
        // could answer from before the verdict.
        shown.open();
        QVERIFY(shown.locate(TaskReportList::Key, report));
        QCOMPARE(shown.note(), shownNote);
        shown.close();
    }
}

// The verdict and its journal row are one write: when the row cannot be written, the status stays.
void ReportsTest::failedJudgementWritesNeitherStatusNorJournal()
{
    Fixture f;
    const qint64 report = reports::attach(f.copy, f.submission());
    // Installs a trigger on the journal that makes a row with this one note fail. The engine
    // supplies the statements, as trigger syntax differs between databases, and there may be
    // several to run.
    for (const QString &statement : f.ws.db().engine().refusingTrigger(QStringLiteral("refuse"), QStringLiteral("lantira_journal"),
                                                                       QStringLiteral("note"), QStringLiteral("сбой"),
                                                                       QStringLiteral("диск заполнен")))
        f.ws.db().exec(statement);
    // The status change is part of the same call, so this is the case where it could stay behind
    // without its journal row.
    QVERIFY_THROWS_EXCEPTION(Error, reports::setStatus(f.copy, report, ReportStatus::Rejected, f.boss, QStringLiteral("сбой")));
    QVERIFY(!f.copy.inTransaction());
    QCOMPARE(f.row(report).value(QStringLiteral("good")).toInt(), int(ReportStatus::New));
    QCOMPARE(f.rows(QStringLiteral("lantira_journal")), 0);
    // The same verdict with another reason goes through whole.
    reports::setStatus(f.copy, report, ReportStatus::Rejected, f.boss, QStringLiteral("Нет подписи"));
    QCOMPARE(f.row(report).value(QStringLiteral("good")).toInt(), int(ReportStatus::Rejected));
    QCOMPARE(f.rows(QStringLiteral("lantira_journal")), 1);
}

// Runs without a GUI application object, so no display is needed. The .moc include below is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(ReportsTest)
#include "tst_reports.moc"
