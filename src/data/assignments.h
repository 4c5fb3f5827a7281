#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>

class QObject;

namespace lantira {

class Database;

namespace assignments {

// One task handed to an executor: the deadline is a text date (dd.MM.yyyy).
struct NewAssignment
{
    qint64 userId = 0;
    QString task;
    QString deadline;
};

inline const QString EventGone =
    QStringLiteral("Мероприятие удалено (возможно, другим пользователем). Задачи не добавлены.");

// The note on a deadline that has passed without an accepted report.
inline const QString OverdueNote = QStringLiteral("Срок истёк");
// Asked before a task is staged with a deadline that has already passed.
inline const QString PastDeadlineQuestion =
    QStringLiteral("Срок исполнения уже прошёл. Всё равно добавить задачу с этим сроком?");

// Whether a task is overdue on `today`: its deadline (dd.MM.yyyy) is an earlier day and no report
// of it is accepted (`accepted`). A deadline that is no date is never overdue.
bool isOverdue(const QVariant &deadline, const QVariant &accepted, const QDate &today = QDate::currentDate());

// Whether a deadline (dd.MM.yyyy) lies before `today`.
bool isPast(const QString &deadline, const QDate &today = QDate::currentDate());

// Stores one ispolniteli row per entry, in order, in one transaction (joining the caller's):
// all of them or none. An event that another copy deleted is an Error; an event `person` does
// not supervise is Refused with events::NotSupervisor, a done one with events::DoneRefusal. All
// are read inside that transaction. Returns the new rows' keys, in order.
QVector<qint64> add(Database &db, qint64 eventId, const QVector<NewAssignment> &entries, qint64 person);

// The first tasks of the event events::add is storing, in its transaction: the new event is
// nobody else's yet, so none of add()'s checks applies. Returns the new rows' keys, in order.
QVector<qint64> addToNewEvent(Database &db, qint64 eventId, const QVector<NewAssignment> &entries);


} // namespace assignments
} // namespace lantira
