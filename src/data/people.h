#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace lantira {

class Database;

namespace people {

// users.pror: only Supervisor makes a person a supervisor; any other value, or none, an executor.
enum class Role : int { Executor = 0, Supervisor = 1 };
// users.mon: only Allowed lets a person log in; any other value, or none, keeps them out.
enum class Login : int { Barred = 0, Allowed = 1 };

// Whether a stored users.pror value makes the person a supervisor.
bool isSupervisor(const QVariant &pror);
// Whether the person with this key is a supervisor, read now.
bool isSupervisor(Database &db, qint64 person);

// Gives every person of a file without a password a locked one, which no typed password matches
// (an empty one would let anybody in), until `user passwd`. Returns them as "ID ФИО". For people
// copied from a server, which keeps no password hashes.
QStringList lockPasswordless(Database &db);

// Whether `typed` is the password of the person with this key, read now from the database and
// not kept. Nobody chosen, or a person who is gone or may no longer log in, never matches.
bool passwordMatches(Database &db, const QVariant &personKey, const QString &typed);

} // namespace people
} // namespace lantira
