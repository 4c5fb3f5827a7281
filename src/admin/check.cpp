#include "check.h"

#include "data/database.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace lantira::admin {

namespace {

Integrity runCheck(Database &db, const QString &pragma)
{
    Integrity result;
    try {
        QSqlQuery q = db.exec(pragma);
        while (q.next())
            result.problems.append(q.value(0).toString());
    } catch (const Error &e) {
        result.failure = e.message();
    }
    return result;
}

} // namespace

Integrity checkIntegrity(Database &db)
{
    return runCheck(db, QStringLiteral("PRAGMA integrity_check"));
}

std::unique_ptr<Database> openForWriting(const QString &path)
{
    auto db = std::make_unique<Database>(path);
    // Outside the write's transaction: damage does not come and go with other writers, and the
    // scan of a large file should not keep the program's copies waiting.
    if (!runCheck(*db, QStringLiteral("PRAGMA quick_check")).sound())
        throw Refused(DamagedWriteRefusal.arg(QFileInfo(path).fileName()));
    return db;
}

} // namespace lantira::admin
