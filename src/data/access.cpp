#include "access.h"

#include "database.h"

namespace lantira::access {

void personAdded(Database &, qint64, bool, bool, const QString &) {}
void passwordChanged(Database &, qint64, const QString &) {}
void loginChanged(Database &, qint64, bool) {}
void kindChanged(Database &, qint64, bool) {}

} // namespace lantira::access
