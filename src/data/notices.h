#pragma once

#include <QDate>
#include <QString>
#include <QVector>

namespace lantira {

class Database;

// What others did that a person is to be told of: a task given to them, a verdict on one of their
// reports, a report arriving on an event they supervise. Found by key: each kind of row is told
// once, after the highest key of it the person was told of (their mark, kept in the database so
// that every copy of theirs and their next login know it). What the person did themselves (a task
// on an event they supervise, a verdict of theirs, a report of theirs) is never told.
namespace notices {

enum class Kind { NewTask, Accepted, Rejected, ReportArrived, DueSoon, Overdue, SupervisedOverdue };

struct Notice
{
    Kind kind = Kind::NewTask;
    qint64 task = 0;  // ispolniteli.id: where the notice leads
    qint64 event = 0; // proekti.id
    qint64 report = 0; // otcet.id; 0 for a new task
    QString eventName;
    QString taskText;
    QString who;  // who gave the task, judged or reported
    QString note; // a verdict's reason or comment
    int version = 0;
    QString deadline; // a reminder's: the task's, dd.MM.yyyy
};

// The highest key told of, per kind of row.
struct Mark
{
    qint64 tasks = 0;
    qint64 journal = 0;
    qint64 reports = 0;
    bool operator==(const Mark &) const = default;
};

struct News
{
    QVector<Notice> notices; // oldest first
    Mark mark;               // past them and everything before
};

// The person's stored mark; `found` false when none was ever stored.
Mark storedMark(Database &db, qint64 person, bool *found = nullptr);
// Everything so far, for a person seen for the first time.
Mark currentMark(Database &db);
// What happened for `person` after `mark`, read up to the keys given by now.
News newsFor(Database &db, qint64 person, const Mark &mark);
// Stores the person's mark.
void storeMark(Database &db, qint64 person, const Mark &mark);

// Reminders of deadlines, each given once per task and kind (kept in the database, so every copy of
// the person's and their next login know it): their own open tasks due within `days` days from
// `today` (DueSoon) and those past their deadline (Overdue); for a supervisor, other people's tasks
// past their deadline on events they supervise (SupervisedOverdue). None for a task with an accepted
// report, on a done event or on one in the bin. Oldest task first.
constexpr int DefaultReminderDays = 3;
QVector<Notice> remindersFor(Database &db, qint64 person, int days, const QDate &today);
// Stores that `person` was given these reminders.
void storeReminded(Database &db, qint64 person, const QVector<Notice> &reminders);

// A notice's title and text for the desktop, and the login's summary of several (what happened,
// then the reminders).
QString title(const Notice &notice);
QString text(const Notice &notice);
QString summary(const QVector<Notice> &notices, const QVector<Notice> &reminders = {});

} // namespace notices
} // namespace lantira
