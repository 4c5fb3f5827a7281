#pragma once

#include <QString>
#include <QVariant>

namespace lantira {

class Database;

namespace events {

// The refusal shown when a done event would change.
inline const QString DoneRefusal = QStringLiteral("Мероприятие завершено. Изменения запрещены.");

// Whether the event has its completion date stored, read now from the database (another copy
// may have stored it since a list was read). Call it inside the write's transaction.
bool isDone(Database &db, const QVariant &eventId);

// Throws Refused(DoneRefusal) when the event is done.
void ensureOpen(Database &db, const QVariant &eventId);

} // namespace events
} // namespace lantira
