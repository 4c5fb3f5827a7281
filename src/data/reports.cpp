/*
 * Attaches, judges and deletes the reports on a task, and lists the tasks of a user that have an
 * accepted one. The three writing functions share one pattern: check what needs no database, open
 * a Transaction, read the current rows inside it, throw when a rule fails, then write and commit.
 * A throw therefore leaves before the commit. The status in otcet.good drives the cycle: a new
 * report waits for setStatus, and only a rejected one lets attach add a further version or remove
 * delete it.
 */
#include "reports.h"

#include "command.h"
#include "database.h"
#include "dates.h"
#include "error.h"
#include "engineface.h"
#include "events.h"
#include "schema.h"
#include "reportstatus.h"
#include "text.h"

#include <QSqlQuery>

#include <algorithm>

namespace lantira::reports {

namespace {

// The version the next report of `task` gets; refuses while the newest report is not rejected.
int nextVersion(Database &db, const QVariant &task)
{
    // The order by key puts the newest report first, and the loop relies on this to judge that row
    // alone by its status.
    QSqlQuery q = db.exec(QStringLiteral("SELECT ver, good FROM otcet WHERE id_ispoln=:p1 ORDER BY id DESC"),
                          {{QStringLiteral("p1"), task}});
    // Stays 0 when the task has no reports, so the first one gets version 1.
    int highest = 0;
    bool newest = true;
    while (q.next()) {
        if (newest) {
            switch (reportStatus(q.value(1))) {
            case ReportStatus::New:
                throw Refused(NewestAwaitsReview);
            case ReportStatus::Accepted:
                throw Refused(NewestAccepted);
            case ReportStatus::Rejected:
                break;
            }
            newest = false;
        }
        // Older rows are read too, since the highest number need not be on the newest report.
        // Versions 2 (newest, rejected), 3 and null count as 2, 3 and 1, and the next is 4.
        const QVariant ver = q.value(0);
        // Reports brought over from the old database may carry no number: such a report was the first.
        bool ok = ver.isNull();
        // For a null version `ok` is already true and toInt is not called; otherwise toInt sets
        // it, so "2" passes and "2a" ends in the error below.
        const int number = ver.isNull() ? 1 : ver.toInt(&ok);
        if (!ok)
            throw Error(VersionNotANumber.arg(ver.toString()));
        highest = std::max(highest, number);
    }
    return highest + 1;
}

} // namespace

qint64 attach(Database &db, const Submission &report, const Progress &progress)
{
    if (isBlank(report.description) || isBlank(report.filePath) || report.type.isNull())
        throw Refused(NotAllEntered);
    if (report.task.isNull())
        throw Error(NoTask);

    Command insert(db, QStringLiteral("OtsIns"),
                   {QStringLiteral("insert into otcet (id_ispoln, id_users, dat, file1, id_file_opis, opis, file_name, "
                                   "ver) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8)")});
    insert.declareDocumentParam(QStringLiteral("p4"), DocumentSlot::ReportFile);
    // The file is checked before the write begins, so a missing file holds no lock.
    insert.setDocumentFile(QStringLiteral("p4"), report.filePath);
    insert.setProgress(progress);

    Transaction tx(db);
    // Read after the transaction has begun, so the task found here is the one the insert refers
    // to.
    const QVariant event = db.scalar(QStringLiteral("SELECT id_proekti FROM ispolniteli WHERE id=:p1"),
                                     {{QStringLiteral("p1"), report.task}});
    // Another copy may have deleted the task (with its event): such a report no list would show.
    if (!event.isValid())
        throw Error(TaskDeleted);
    events::ensureOpen(db, event);
    // p4 is missing from this list because the document was already given to the command above; p7
    // keeps only the file's bare name.
    insert.setParam(QStringLiteral("p1"), report.task);
    insert.setParam(QStringLiteral("p2"), report.author);
    insert.setParam(QStringLiteral("p3"), dates::todayText());
    insert.setParam(QStringLiteral("p5"), report.type);
    insert.setParam(QStringLiteral("p6"), report.description);
    insert.setParam(QStringLiteral("p7"), documents::bareName(report.filePath));
    // May throw Refused, and so must come before execute. Reading the highest version and
    // inserting the next belong to one transaction.
    insert.setParam(QStringLiteral("p8"), nextVersion(db, report.task));
    const qint64 id = insert.execute();
    tx.commit();
    return id;
}

QString noteRefusal(ReportStatus status, const QString &note)
{
    // Only a rejection needs a reason; an acceptance with a blank note goes on to the width check
    // alone.
    if (status == ReportStatus::Rejected && isBlank(note))
        return ReasonRequired;
    return schema::widthRefusal(QStringLiteral("lantira_journal"), QStringLiteral("note"), note);
}

void setStatus(Database &db, const QVariant &reportId, ReportStatus status, qint64 person, const QString &note)
{
    // Depends on the arguments alone, so a bad note is refused before a transaction is opened.
    if (const QString refusal = noteRefusal(status, note); !refusal.isEmpty())
        throw Refused(refusal);
    Transaction tx(db);
    // The inner join yields no row when the report or its task is missing, and both end as
    // ReportGone.
    QSqlQuery judged = db.exec(QStringLiteral("SELECT ispolniteli.id_proekti, otcet.id_ispoln FROM otcet INNER JOIN "
                                              "ispolniteli ON otcet.id_ispoln = ispolniteli.id WHERE otcet.id=:p1"),
                               {{QStringLiteral("p1"), reportId}});
    if (!judged.next())
        throw Refused(ReportGone);
    // Both values are copied out before finish(), after which the query can no longer give them.
    const QVariant event = judged.value(0);
    const QVariant task = judged.value(1);
    judged.finish();
    events::ensureSupervisedBy(db, event, person);
    events::ensureOpen(db, event);
    // A verdict on an older version would stand beside the newer one that still waits for it.
    QSqlQuery newest = db.exec(QStringLiteral("SELECT id, ver FROM otcet WHERE id_ispoln=:p1 ORDER BY id DESC LIMIT 1"),
                               {{QStringLiteral("p1"), task}});
    // Compared as numbers, since the two variants may hold different types. With reports 7
    // (version 1) and 9 (version 2) on a task, a verdict on 7 is refused naming version 2, and one
    // on 9 goes through.
    if (newest.next() && newest.value(0).toLongLong() != reportId.toLongLong()) {
        // A report without a number is the first one, as when numbering the next.
        const QVariant ver = newest.value(1);
        throw Refused(NotNewestVersion.arg(ver.isNull() ? QStringLiteral("1") : ver.toString()));
    }
    newest.finish();
    // The database writes the journal's row of the change itself.
    db.engine().beginRecordedChange(person, note);
    // The update has to stand between the begin and end calls, which tie the person and the note
    // to the change being recorded.
    db.exec(QStringLiteral("UPDATE otcet SET good=:p1 WHERE id=:p2"),
            {{QStringLiteral("p1"), int(status)}, {QStringLiteral("p2"), reportId}});
    db.engine().endRecordedChange();
    tx.commit();
}

QString deleteRefusal(ReportStatus status)
{
    // New and accepted reports get the same refusal; an empty string means the deletion may go
    // ahead.
    return status == ReportStatus::Rejected ? QString() : DeleteRefusal;
}

// Unlike setStatus, this does not ask whether the event is still open, so a rejected report of a
// finished event can be deleted too.
void remove(Database &db, const QVariant &reportId, qint64 person)
{
    Transaction tx(db);
    QSqlQuery report = db.exec(QStringLiteral("SELECT ispolniteli.id_proekti, otcet.good FROM otcet INNER JOIN "
                                              "ispolniteli ON otcet.id_ispoln = ispolniteli.id WHERE otcet.id=:p1"),
                               {{QStringLiteral("p1"), reportId}});
    // One already gone is no error.
    if (!report.next()) {
        // Nothing has been written here; the commit just ends the transaction normally.
        tx.commit();
        return;
    }
    const QVariant event = report.value(0);
    const QVariant good = report.value(1);
    report.finish();
    events::ensureSupervisedBy(db, event, person);
    // Judged by the status just read in this transaction, not by what a window showed earlier.
    if (const QString refusal = deleteRefusal(reportStatus(good)); !refusal.isEmpty())
        throw Refused(refusal);
    // A deletion carries no reason, hence the empty note.
    db.engine().beginRecordedChange(person, QString());
    db.exec(QStringLiteral("DELETE FROM otcet WHERE id=:p1"), {{QStringLiteral("p1"), reportId}});
    db.engine().endRecordedChange();
    tx.commit();
}

QSet<qint64> acceptedTasks(Database &db, const QVariant &userId)
{
    // Filters by the user the task is assigned to, not by the report's author. DISTINCT gives a
    // task once even if several of its reports are accepted.
    QSqlQuery q = db.exec(QStringLiteral("SELECT DISTINCT otcet.id_ispoln FROM otcet INNER JOIN ispolniteli "
                                         "ON otcet.id_ispoln = ispolniteli.id "
                                         "WHERE ispolniteli.id_users=:p1 AND otcet.good=:p2"),
                          {{QStringLiteral("p1"), userId}, {QStringLiteral("p2"), int(ReportStatus::Accepted)}});
    QSet<qint64> tasks;
    while (q.next())
        tasks.insert(q.value(0).toLongLong());
    return tasks;
}



} // namespace lantira::reports
