#pragma once

#include "references.h"

#include <QStringList>

namespace lantira {
class Database;
}

namespace lantira::admin {

struct CheckResult
{
    int schemaVersion = 0;
    // What PRAGMA integrity_check says: exactly "ok" for a sound file.
    QStringList integrity;
    QList<DanglingReferences> dangling;

    bool sound() const { return integrity == QStringList{QStringLiteral("ok")}; }
};

// Dangling references are counted, not treated as faults: the lists simply do not show such rows.
CheckResult checkDatabase(Database &db);

} // namespace lantira::admin
