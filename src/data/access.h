#pragma once

#include <QString>
#include <QtGlobal>

namespace lantira {

class Database;

// Who may sign in and what they may do. On a server database every person has a login role of
// their own, in the group of their kind (executor or supervisor), and the server enforces their
// rights; a database file keeps its people in `users` alone, so there these do nothing.
// Each runs inside the caller's transaction when one is open.
namespace access {

// After `users` got the person `person`: their role, able to sign in with `password` when
// `canLogIn` and the password is not empty, otherwise with login off.
void personAdded(Database &db, qint64 person, bool supervisor, bool canLogIn, const QString &password);
// The person's new password; on a server it also turns their login on when `users.mon` allows it.
void passwordChanged(Database &db, qint64 person, const QString &password);
// Login on or off (users.mon changed already).
void loginChanged(Database &db, qint64 person, bool allowed);
// Executor or supervisor (users.pror changed already).
void kindChanged(Database &db, qint64 person, bool supervisor);

} // namespace access
} // namespace lantira
