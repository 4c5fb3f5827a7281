#include "people.h"

#include "database.h"
#include "passwords.h"

#include <QSqlQuery>

namespace lantira::people {

bool passwordMatches(Database &db, const QVariant &personKey, const QString &typed)
{
    if (!personKey.isValid() || personKey.isNull())
        return false;
    // Without a row there is no stored password to compare with, which would otherwise let an
    // empty box in.
    QSqlQuery q = db.exec(QStringLiteral("SELECT pass FROM users WHERE id=:p1 AND mon=1"),
                          {{QStringLiteral("p1"), personKey}});
    if (!q.next())
        return false;
    return passwords::matches(q.value(0), typed);
}

} // namespace lantira::people
