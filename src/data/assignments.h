#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>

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

// The days from `today` to a deadline (dd.MM.yyyy): negative once it has passed, 0 on the day;
// none for a text that is no date.
std::optional<qint64> daysLeft(const QString &deadline, const QDate &today = QDate::currentDate());

// Stores one ispolniteli row per entry, in order, in one transaction (joining the caller's):
// all of them or none. An event that another copy deleted is an Error; an event `person` does
// not supervise is Refused with events::NotSupervisor, a done one with events::DoneRefusal. All
// are read inside that transaction. Returns the new rows' keys, in order.
QVector<qint64> add(Database &db, qint64 eventId, const QVector<NewAssignment> &entries, qint64 person);

// The first tasks of the event events::add is storing, in its transaction: the new event is
// nobody else's yet, so none of add()'s checks applies. Returns the new rows' keys, in order.
QVector<qint64> addToNewEvent(Database &db, qint64 eventId, const QVector<NewAssignment> &entries);

// A task as its event's supervisor sees and changes it.
struct TaskFields
{
    QVariant executor; // users.id
    QString text;
    QString deadline;  // dd.MM.yyyy
};
bool sameFields(const TaskFields &a, const TaskFields &b);

// The refusals of a change of a task.
inline const QString TaskGone = QStringLiteral("Задача удалена (возможно, другим пользователем). Список обновлен.");
inline const QString TaskChangedMeanwhile = QStringLiteral(
    "Задача изменена другим пользователем, пока вы её правили. Ничего не записано: посмотрите, что изменилось, "
    "и внесите свои изменения ещё раз.");
// %1: how many reports the task has.
inline const QString ReassignHasReports = QStringLiteral(
    "По задаче уже есть отчёты (%1): передать её другому исполнителю нельзя, отчёты остались бы за прежним. "
    "Ничего не изменено.");
inline const QString AcceptedBlocksRemoval = QStringLiteral(
    "Отчёт по задаче уже принят: удалить задачу нельзя. Ничего не изменено.");
// A change the window's inputs cannot make (the same checks as when a task is staged).
inline const QString TextMissing = QStringLiteral("Введите описание задачи. Ничего не изменено.");
inline const QString DeadlineMissing = QStringLiteral("Укажите срок исполнения задачи. Ничего не изменено.");
inline const QString ExecutorMissing = QStringLiteral("Выберите исполнителя задачи. Ничего не изменено.");

// Asked before a task is removed; under it, what goes with it.
inline const QString RemoveQuestion = QStringLiteral("Удалить задачу?");
// %1: the executor, %2: the task's text.
inline const QString RemoveWithoutReports = QStringLiteral("%1: «%2»");
// %1: the executor, %2: the task's text, %3: its reports, %4: their documents' size.
inline const QString RemoveWithReports = QStringLiteral("%1: «%2»\nВместе с ней будут удалены отчёты (%3) и документы (%4).");

// The task's fields as stored now; Refused(TaskGone) when no task has this key.
TaskFields fields(Database &db, qint64 task);
// The same, refused (as edit() would refuse) unless `person` may change the task now: it and its
// event are there, the event is open and theirs.
TaskFields changeableFields(Database &db, qint64 task, qint64 person);
// Asked before a task's deadline is changed to a day that has passed.
inline const QString PastDeadlineChangeQuestion =
    QStringLiteral("Срок исполнения уже прошёл. Всё равно сохранить задачу с этим сроком?");

// Stores `wanted` for `person`, the supervisor of the task's event, while the event is open: the
// text and deadline checked as when staging, another executor only while the task has no report
// (ReassignHasReports); refused with TaskChangedMeanwhile when the stored fields are no longer
// `shown`. One transaction; the journal gets a row per changed field. Returns whether anything changed.
bool edit(Database &db, qint64 task, const TaskFields &shown, const TaskFields &wanted, qint64 person);

// What a removal of the task takes with it.
struct TaskDependents
{
    QString executorName;
    QString text;
    qint64 reports = 0;
    qint64 documentBytes = 0;
    bool accepted = false; // a report of it is accepted: it cannot be removed
};
// Refused(TaskGone) when no task has this key.
TaskDependents dependents(Database &db, qint64 task);
// The question's text under RemoveQuestion, for `d`.
QString removalDetails(const TaskDependents &d);

// Removes the task with its reports and their documents for `person`, the supervisor of its open
// event; refused with AcceptedBlocksRemoval while a report of it is accepted. One already gone is
// no error. The journal keeps a row of the removal.
void remove(Database &db, qint64 task, qint64 person);

} // namespace assignments
} // namespace lantira
