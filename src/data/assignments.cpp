#include "assignments.h"

#include "database.h"
#include "error.h"
#include "events.h"

namespace lantira::assignments {

void add(Database &db, qint64 eventId, const QVector<NewAssignment> &entries)
{
    Transaction tx(db);
    const QVariantMap event{{QStringLiteral("p1"), eventId}};
    // Assignments of a deleted event would be stored where no list ever shows them.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM proekti WHERE id=:p1"), event).toInt() != 1)
        throw Error(EventGone);
    // Another copy may have marked the event done since this one read its lists.
    events::ensureOpen(db, eventId);
    for (const NewAssignment &e : entries)
        db.exec(QStringLiteral("INSERT INTO ispolniteli (id_proekti, id_users, opis, dat) VALUES (:p1, :p2, :p3, :p4)"),
                {{QStringLiteral("p1"), eventId},
                 {QStringLiteral("p2"), e.userId},
                 {QStringLiteral("p3"), e.task},
                 {QStringLiteral("p4"), e.deadline}});
    tx.commit();
}

} // namespace lantira::assignments
