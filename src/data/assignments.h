#pragma once

#include <QString>
#include <QVector>

class QObject;

namespace lantira {

class Database;
class DataSet;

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

// Stores one ispolniteli row per entry, in order, in one transaction (joining the caller's):
// all of them or none. An event that another copy deleted is an Error; a done event is
// Refused with events::DoneRefusal. Both are read inside that transaction. Returns the new
// rows' keys, in order.
QVector<qint64> add(Database &db, qint64 eventId, const QVector<NewAssignment> &entries);

// The assignments of one event (p1: proekti.id) with their executors, in the order they were
// handed out.
DataSet *newEventAssignmentsList(Database &db, QObject *parent);

} // namespace assignments
} // namespace lantira
