#include "events.h"

#include "database.h"
#include "error.h"

namespace lantira::events {

bool isDone(Database &db, const QVariant &eventId)
{
    const QVariant done = db.scalar(QStringLiteral("SELECT dat_isp_fact FROM proekti WHERE id=:p1"),
                                    {{QStringLiteral("p1"), eventId}});
    return !done.isNull() && !done.toString().isEmpty();
}

void ensureOpen(Database &db, const QVariant &eventId)
{
    if (isDone(db, eventId))
        throw Refused(DoneRefusal);
}

} // namespace lantira::events
