#pragma once

#include "assignments.h"
#include "documents.h"

#include <QString>
#include <QVariant>
#include <QVector>

namespace lantira {

class Database;

namespace events {

// The refusal shown when a done event would change.
inline const QString DoneRefusal = QStringLiteral("Мероприятие завершено. Изменения запрещены.");
// Why a new event was not stored: an input it needs is missing.
inline const QString Incomplete = QStringLiteral("Вы ввели не все данные по мероприятию!!!");
// Under Incomplete: the missing inputs, by their fields' names ("«Наименование», «Ссылка на официальный сайт»").
inline const QString MissingFields = QStringLiteral("Заполните: %1.");
// Incomplete with the fields of `labels` named under it.
QString incompleteMessage(const QStringList &labels);

// The refusal when the event a command is about has been deleted (by another copy) meanwhile.
inline const QString Gone = QStringLiteral("Мероприятие удалено (возможно, другим пользователем). Список обновлен.");

// Throws Refused(Gone) when no event has this key now.
void ensureExists(Database &db, const QVariant &eventId);

// Whether the event has its completion date stored, read now from the database (another copy
// may have stored it since a list was read). Call it inside the write's transaction.
bool isDone(Database &db, const QVariant &eventId);

// Throws Refused(DoneRefusal) when the event is done.
void ensureOpen(Database &db, const QVariant &eventId);

// An event as its supervisor enters it.
struct NewEvent
{
    QVariant section;    // S_razdel.id; null when none is chosen
    QString name;
    QString plan;        // the planned end, dd.MM.yyyy
    QString url;
    QVariant supervisor; // users.id
    QString orderFile;   // the order document, streamed into the database
};

// Stores the event dated today, its order document and its first assignments in one
// transaction: all of it or nothing. Refused with incompleteMessage, naming each of the section,
// the name, the plan (no calendar day), the order file and the link that is missing, and with the column's width
// refusal when a text is too wide (an event without a section drops out of the list as soon as
// any section is picked there). Throws Error when the file or the database fails. Returns the
// new event's key.
qint64 add(Database &db, const NewEvent &event, const QVector<assignments::NewAssignment> &tasks,
           const Progress &progress = {});

// What a deletion of the event takes with it: its tasks, their reports, and every document among
// them (the order and the reports' files), as remove() deletes them.
struct Dependents
{
    QString name; // the event's own
    qint64 tasks = 0;
    qint64 reports = 0;
    qint64 documentBytes = 0;
};
// Read in one view of the database; throws Refused(Gone) when no event has this key now.
Dependents dependents(Database &db, const QVariant &eventId);

// Deletes the event with its assignments and their reports, in one transaction. A done event
// goes too; one that is already gone is no error.
void remove(Database &db, const QVariant &eventId);

// Stores today as the event's completion date unless a date is stored already (another copy
// may have stored it first): a stored date is never replaced. Returns whether this call stored it.
// Refused with Gone when another copy deleted the event.
bool markDone(Database &db, const QVariant &eventId);

// How many of the event's tasks have no accepted report: marking the event done closes them
// without one for good.
int tasksWithoutAcceptedReport(Database &db, const QVariant &eventId);

} // namespace events
} // namespace lantira
