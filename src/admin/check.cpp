#include "check.h"

#include "data/database.h"
#include "data/engineface.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace lantira::admin {

namespace {

Integrity runCheck(Database &db, bool quick)
{
    Integrity result;
    try {
        result.problems = db.integrityProblems(quick);
        if (result.problems.isEmpty())
            result.problems = QStringList{QStringLiteral("ok")};
    } catch (const Error &e) {
        result.failure = e.message();
    }
    return result;
}

} // namespace

Integrity checkIntegrity(Database &db)
{
    return runCheck(db, false);
}

std::unique_ptr<Database> openForWriting(const QString &path)
{
    auto db = std::make_unique<Database>(path);
    // Outside the write's transaction: damage does not come and go with other writers, and the
    // scan of a large file should not keep the program's copies waiting.
    if (!runCheck(*db, true).sound())
        throw Refused(DamagedWriteRefusal.arg(db->engine().wholeInOneFile() ? QFileInfo(path).fileName() : path));
    return db;
}

} // namespace lantira::admin
