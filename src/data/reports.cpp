#include "reports.h"

#include "command.h"
#include "database.h"
#include "dates.h"
#include "error.h"
#include "events.h"
#include "reportstatus.h"
#include "text.h"

#include <QSqlQuery>

#include <algorithm>

namespace lantira::reports {

namespace {

// The version the next report of `task` gets; refuses while the newest report is not rejected.
int nextVersion(Database &db, const QVariant &task)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT ver, good FROM otcet WHERE id_ispoln=:p1 ORDER BY id DESC"),
                          {{QStringLiteral("p1"), task}});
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
        const QVariant ver = q.value(0);
        // Reports brought over from the old database may carry no number: such a report was the first.
        bool ok = ver.isNull();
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

    Command insert(db, QStringLiteral("attachReport"),
                   {QStringLiteral("insert into otcet (id_ispoln, id_users, dat, file1, id_file_opis, opis, file_name, "
                                   "ver) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8)")});
    insert.declareDocumentParam(QStringLiteral("p4"), DocumentSlot::ReportFile);
    // The file is checked before the write begins, so a missing file holds no lock.
    insert.setDocumentFile(QStringLiteral("p4"), report.filePath);
    insert.setProgress(progress);

    Transaction tx(db);
    const QVariant event = db.scalar(QStringLiteral("SELECT id_proekti FROM ispolniteli WHERE id=:p1"),
                                     {{QStringLiteral("p1"), report.task}});
    // Another copy may have deleted the task (with its event): such a report no list would show.
    if (!event.isValid())
        throw Error(TaskDeleted);
    events::ensureOpen(db, event);
    insert.setParam(QStringLiteral("p1"), report.task);
    insert.setParam(QStringLiteral("p2"), report.author);
    insert.setParam(QStringLiteral("p3"), dates::todayText());
    insert.setParam(QStringLiteral("p5"), report.type);
    insert.setParam(QStringLiteral("p6"), report.description);
    insert.setParam(QStringLiteral("p7"), documents::bareName(report.filePath));
    insert.setParam(QStringLiteral("p8"), nextVersion(db, report.task));
    const qint64 id = insert.execute();
    tx.commit();
    return id;
}

} // namespace lantira::reports
