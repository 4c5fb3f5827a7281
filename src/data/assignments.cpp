/*
 * Stores, changes and removes the tasks of an event, one `ispolniteli` row per task, and answers
 * questions about their deadlines. Changes go through a Transaction: the task's event is looked
 * up, the person must supervise it and it must still be open, and only then is a row touched.
 * Those checks sit in the same transaction as the write, so a refusal thrown midway leaves nothing
 * stored. Edits and removals wrap their statement in the engine's recorded change, which names the
 * person for the journal. A caller editing a task passes back the fields it showed, and they are
 * compared with the stored ones first.
 */
#include "assignments.h"

#include "database.h"
#include "dates.h"
#include "documents.h"
#include "engineface.h"
#include "error.h"
#include "events.h"
#include "files.h"
#include "reportstatus.h"
#include "rowstore.h"
#include "schema.h"
#include "text.h"

#include <QSqlQuery>

namespace lantira::assignments {

QVector<qint64> add(Database &db, qint64 eventId, const QVector<NewAssignment> &entries, qint64 person)
{
    Transaction tx(db);
    const QVariantMap event{{QStringLiteral("p1"), eventId}};
    // Assignments of a deleted event would be stored where no list ever shows them.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM proekti WHERE id=:p1"), event).toInt() != 1)
        throw Error(EventGone);
    events::ensureSupervisedBy(db, eventId, person);
    // Another copy may have marked the event done since this one read its lists.
    events::ensureOpen(db, eventId);
    // The callee opens a Transaction of its own, which nests in this one: its commit only lowers
    // the depth, and the rows become permanent at the commit below.
    const QVector<qint64> keys = addToNewEvent(db, eventId, entries);
    tx.commit();
    return keys;
}

QVector<qint64> addToNewEvent(Database &db, qint64 eventId, const QVector<NewAssignment> &entries)
{
    // Makes the rows all or none when called alone. Inside a caller's transaction, a failure here
    // dooms the outer one too.
    Transaction tx(db);
    QVector<qint64> keys;
    keys.reserve(entries.size());
    for (const NewAssignment &e : entries)
        keys << db.exec(QStringLiteral("INSERT INTO ispolniteli (id_proekti, id_users, opis, dat) VALUES (:p1, :p2, :p3, :p4)"),
                        {{QStringLiteral("p1"), eventId},
                         {QStringLiteral("p2"), e.userId},
                         {QStringLiteral("p3"), e.task},
                         {QStringLiteral("p4"), e.deadline}})
                    .lastInsertId()
                    .toLongLong();
    tx.commit();
    return keys;
}


bool isPast(const QString &deadline, const QDate &today)
{
    const QDate day = dates::parse(deadline);
    // The deadline day itself is not past: with today 10.03.2025, "09.03.2025" gives true,
    // "10.03.2025" gives false, and a text that is no date gives false.
    return day.isValid() && day < today;
}

std::optional<qint64> daysLeft(const QString &deadline, const QDate &today)
{
    const QDate day = dates::parse(deadline);
    if (!day.isValid())
        return std::nullopt;
    // With today 10.03.2025, "12.03.2025" gives 2 and "09.03.2025" gives -1.
    return today.daysTo(day);
}

bool isOverdue(const QVariant &deadline, const QVariant &accepted, const QDate &today)
{
    // A null `accepted` converts to false, so a task without an accepted report is judged by its
    // deadline alone.
    return !accepted.toBool() && isPast(deadline.toString(), today);
}

bool sameFields(const TaskFields &a, const TaskFields &b)
{
    return sameKey(a.executor, b.executor) && a.text == b.text && a.deadline == b.deadline;
}

namespace {

// The task's event, read now; Refused(TaskGone) when the task is gone.
QVariant eventOf(Database &db, qint64 task)
{
    // scalar() returns an invalid QVariant when no row matched, which is how a deleted task is
    // told.
    const QVariant event =
        db.scalar(QStringLiteral("SELECT id_proekti FROM ispolniteli WHERE id=:p1"), {{QStringLiteral("p1"), task}});
    if (!event.isValid())
        throw Refused(TaskGone);
    return event;
}

// `condition` is appended to the WHERE clause as SQL, so only fixed text belongs there, never
// input. The p2 value is always passed, though only AcceptedOnly names it.
qint64 reportCount(Database &db, qint64 task, const QString &condition = QString())
{
    return db
        .scalar(QStringLiteral("SELECT count(*) FROM otcet WHERE id_ispoln=:p1") + condition,
                {{QStringLiteral("p1"), task}, {QStringLiteral("p2"), int(ReportStatus::Accepted)}})
        .toLongLong();
}

// The leading space matters: without it the text would run into the placeholder :p1.
const QString AcceptedOnly = QStringLiteral(" AND good=:p2");

} // namespace

TaskFields fields(Database &db, qint64 task)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT id_users, opis, dat FROM ispolniteli WHERE id=:p1"), {{QStringLiteral("p1"), task}});
    if (!q.next())
        throw Refused(TaskGone);
    TaskFields f{q.value(0), q.value(1).toString(), q.value(2).toString()};
    db.checkDone(q);
    return f;
}

TaskFields changeableFields(Database &db, qint64 task, qint64 person)
{
    Transaction tx(db, Transaction::Reading);
    const QVariant event = eventOf(db, task);
    events::ensureSupervisedBy(db, event, person);
    events::ensureOpen(db, event);
    TaskFields f = fields(db, task);
    tx.commit();
    return f;
}

bool edit(Database &db, qint64 task, const TaskFields &shown, const TaskFields &wanted, qint64 person)
{
    // The wanted values are checked before the transaction opens, so input that cannot be stored
    // is refused without reading the task.
    if (wanted.executor.isNull())
        throw Refused(ExecutorMissing);
    if (isBlank(wanted.text))
        throw Refused(TextMissing);
    if (const QString r = schema::widthRefusal(schema::TaskTextColumn, wanted.text); !r.isEmpty())
        throw Refused(r);
    if (!dates::isValidDateText(wanted.deadline))
        throw Refused(DeadlineMissing);
    Transaction tx(db);
    const QVariant event = eventOf(db, task);
    events::ensureSupervisedBy(db, event, person);
    events::ensureOpen(db, event);
    const TaskFields stored = fields(db, task);
    // Compared inside the writing transaction and before any column is chosen, so another person's
    // change is refused instead of being overwritten.
    if (!sameFields(stored, shown))
        throw Refused(TaskChangedMeanwhile);
    QStringList set;
    QVariantMap values{{QStringLiteral("id"), task}};
    // Text and deadline are left blank on both sides, so this compares the executors alone, by the
    // same key rule as sameFields().
    if (!sameFields({stored.executor, {}, {}}, {wanted.executor, {}, {}})) {
        // The reports are the person's own work: they cannot pass to another with the task.
        if (const qint64 reports = reportCount(db, task); reports > 0)
            throw Refused(ReassignHasReports.arg(reports));
        set << QStringLiteral("id_users=:id_users");
        values.insert(QStringLiteral("id_users"), wanted.executor);
    }
    if (stored.text != wanted.text) {
        set << QStringLiteral("opis=:opis");
        values.insert(QStringLiteral("opis"), wanted.text);
    }
    if (stored.deadline != wanted.deadline) {
        set << QStringLiteral("dat=:dat");
        values.insert(QStringLiteral("dat"), wanted.deadline);
    }
    // The wanted fields equal the stored ones: an UPDATE with an empty SET list would be invalid
    // SQL, and no recorded change is begun.
    if (set.isEmpty()) {
        tx.commit();
        return false;
    }
    db.engine().beginRecordedChange(person, QString());
    // Only changed columns are named: a new deadline alone gives "SET dat=:dat". The joined pieces
    // are fixed text, and the values are bound.
    db.exec(QStringLiteral("UPDATE ispolniteli SET %1 WHERE id=:id").arg(set.join(QStringLiteral(", "))), values);
    db.engine().endRecordedChange();
    tx.commit();
    return true;
}

TaskDependents dependents(Database &db, qint64 task)
{
    const QVariantMap p{{QStringLiteral("p1"), task}};
    Transaction tx(db, Transaction::Reading);
    // The LEFT JOIN keeps the task's row when its executor is not in `users`; the name is then
    // empty, and the task is not mistaken for a deleted one.
    QSqlQuery q = db.exec(QStringLiteral("SELECT users.fio, ispolniteli.opis FROM ispolniteli LEFT JOIN users ON users.id = "
                                         "ispolniteli.id_users WHERE ispolniteli.id=:p1"),
                          p);
    if (!q.next())
        throw Refused(TaskGone);
    TaskDependents d;
    d.executorName = q.value(0).toString();
    d.text = q.value(1).toString();
    q.finish();
    d.reports = reportCount(db, task);
    d.accepted = reportCount(db, task, AcceptedOnly) > 0;
    // A sum over no rows is NULL, which coalesce turns into 0 for a task without documents.
    d.documentBytes = db.scalar(QStringLiteral("SELECT coalesce(sum(length(bytes)), 0) FROM %1 WHERE owner IN "
                                               "(SELECT id FROM otcet WHERE id_ispoln=:p1)")
                                    .arg(documentColumns(DocumentSlot::ReportFile).store),
                                p)
                          .toLongLong();
    tx.commit();
    return d;
}

QString removalDetails(const TaskDependents &d)
{
    if (d.reports == 0)
        return RemoveWithoutReports.arg(d.executorName, d.text);
    return RemoveWithReports.arg(d.executorName, d.text).arg(d.reports).arg(files::sizeText(d.documentBytes));
}

void remove(Database &db, qint64 task, qint64 person)
{
    Transaction tx(db);
    // Read directly because eventOf() would throw TaskGone for a missing task.
    const QVariant event =
        db.scalar(QStringLiteral("SELECT id_proekti FROM ispolniteli WHERE id=:p1"), {{QStringLiteral("p1"), task}});
    // One already gone is no error.
    if (!event.isValid()) {
        tx.commit();
        return;
    }
    events::ensureSupervisedBy(db, event, person);
    events::ensureOpen(db, event);
    // An accepted report is the event's result: it stays.
    if (reportCount(db, task, AcceptedOnly) > 0)
        throw Refused(AcceptedBlocksRemoval);
    const QVariantMap p{{QStringLiteral("p1"), task}};
    // The journal's row is the task's; its reports go with it unrecorded (a server removes them
    // with the task already).
    db.engine().beginRecordedChange(person, QString());
    db.exec(QStringLiteral("DELETE FROM ispolniteli WHERE id=:p1"), p);
    db.engine().endRecordedChange();
    // Matches no rows where the first delete already took the reports along.
    db.exec(QStringLiteral("DELETE FROM otcet WHERE id_ispoln=:p1"), p);
    tx.commit();
}

} // namespace lantira::assignments
