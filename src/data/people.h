#pragma once

#include <QString>
#include <QVariant>

namespace lantira {

class Database;

namespace people {

// Whether `typed` is the password of the person with this key, read now from the database and
// not kept. Nobody chosen, or a person who is gone or may no longer log in, never matches.
bool passwordMatches(Database &db, const QVariant &personKey, const QString &typed);

} // namespace people
} // namespace lantira
