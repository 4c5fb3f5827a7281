/*
 * Stores the tasks handed out for an event and judges whether their deadlines have passed. Tasks
 * for an existing event go through checks first and then share the insert loop used for a
 * brand-new event, all within one transaction.
 */
#include "assignments.h"

#include "database.h"
#include "dates.h"
#include "error.h"
#include "events.h"

namespace lantira::assignments {

QVector<qint64> add(Database &db, qint64 eventId, const QVector<NewAssignment> &entries, qint64 person)
{
    Transaction tx(db);
    const QVariantMap event{{QStringLiteral("p1"), eventId}};
    // Assignments of a deleted event would be stored where no list ever shows them.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM proekti WHERE id=:p1"), event).toInt() != 1)
        throw Error(EventGone);
    // Comes after the existence check, so a deleted event is reported as EventGone.
    events::ensureSupervisedBy(db, eventId, person);
    // Another copy may have marked the event done since this one read its lists.
    events::ensureOpen(db, eventId);
    const QVector<qint64> keys = addToNewEvent(db, eventId, entries);
    tx.commit();
    return keys;
}

QVector<qint64> addToNewEvent(Database &db, qint64 eventId, const QVector<NewAssignment> &entries)
{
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


// The deadline day itself still counts as in time: 05.03.2024 is past on 06.03.2024, not on
// 05.03.2024. The validity test matters because an invalid QDate sorts before every real one.
bool isPast(const QString &deadline, const QDate &today)
{
    const QDate day = dates::parse(deadline);
    return day.isValid() && day < today;
}

// A null `accepted` converts to false, so it counts as not accepted.
bool isOverdue(const QVariant &deadline, const QVariant &accepted, const QDate &today)
{
    return !accepted.toBool() && isPast(deadline.toString(), today);
}

} // namespace lantira::assignments
