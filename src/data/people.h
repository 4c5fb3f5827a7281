#pragma once

#include <QString>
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

// Whether `typed` is the password of the person with this key, read now from the database and
// not kept. Nobody chosen, or a person who is gone or may no longer log in, never matches.
bool passwordMatches(Database &db, const QVariant &personKey, const QString &typed);

} // namespace people
} // namespace lantira
