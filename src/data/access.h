#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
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

// Sets up the rights in a server database that has its tables (schema::create, upgrade).
void install(Database &db);
// Gives every person without a role one, with login off until `user passwd`, and clears every
// stored hash (a server checks passwords itself). Returns them as "ID ФИО". For rows copied in.
QStringList giveRoles(Database &db);

// The role every workstation connects as before anybody signs in: it reads the active people's
// keys and names and nothing else. Empty for a file.
QString directoryRole(Database &db);
// The address the workstations put into lantira.ini: this database's, as the directory role.
QString directoryLocation(Database &db);
// Its password (SCRAM verifier); an empty one turns its login off.
void setDirectoryPassword(Database &db, const QString &password);

// "Войти": on a file, whether `password` is the person's; on a server, whether the server let the
// person's own role in with it; from then on the connection works as that role.
bool signIn(Database &db, qint64 person, const QString &password);

// A person's server role and whether the server lets it sign in (a password is set and login is on).
struct ServerLogin
{
    QString role;
    bool canSignIn = false;
};
// Every person's, by key; empty for a file.
QMap<qint64, ServerLogin> serverLogins(Database &db);

// Whether the connection reads the lists of the program, not only the login list.
bool readsEverything(Database &db);

} // namespace access
} // namespace lantira
