#pragma once

#include <QString>
#include <QVariant>

namespace lantira::passwords {

// Makes libsodium ready (its random numbers and hashes); throws when it cannot be.
void ensureSodium();

// An argon2id hash in libsodium's string form; the password itself is never kept.
QString hash(const QString &password);

// A stored value no typed password matches: the person may not log in until a password is set.
inline const QString Locked = QStringLiteral("!");

// Whether `typed` matches the stored value character for character. No stored value,
// or an empty one, matches only an empty typed text.
bool matches(const QVariant &stored, const QString &typed);

} // namespace lantira::passwords
