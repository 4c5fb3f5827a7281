#include "check.h"

#include "data/database.h"

#include <QSqlQuery>

namespace lantira::admin {

CheckResult checkDatabase(Database &db)
{
    CheckResult result;
    result.schemaVersion = db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
    QSqlQuery q = db.exec(QStringLiteral("PRAGMA integrity_check"));
    while (q.next())
        result.integrity.append(q.value(0).toString());
    result.dangling = countDanglingReferences(db);
    return result;
}

} // namespace lantira::admin
