#pragma once

#include "dataset.h"
#include "reportstatus.h"

namespace lantira {

// The lists the windows show, each with its columns as an enum (the enumerator is the column's
// position in the result) and accessors in the program's own types. Windows and tests read lists
// only through these; the statements and their result names stay in lists.cpp.

// A key and a name: the people who may log in (DBUsers), the supervisors (DBPror), the sections
// (DBRazdel) and the report types (DBfileO).
class NameList final : public DataSet
{
public:
    enum Column { Key, Name };

    static NameList *newLoginPeople(Database &db, QObject *parent);
    static NameList *newSupervisors(Database &db, QObject *parent);
    static NameList *newSections(Database &db, QObject *parent);
    static NameList *newDocumentTypes(Database &db, QObject *parent);

    QVariant key(int row) const { return value(row, Key); }
    QVariant key() const { return field(Key); }
    QString name(int row) const { return value(row, Name).toString(); }
    QString name() const { return field(Name).toString(); }
    int rowOf(const QVariant &key) const { return findRow(Key, key); }

private:
    NameList(Database &db, const QString &name, const QString &statement, QObject *parent);
};

// Every event (DBProekti), newest planned first.
class EventList final : public DataSet
{
public:
    enum Column { Key, SupervisorName, Section, Name, OrderFile, Link, Supervisor, PlannedDate, DoneDate };

    EventList(Database &db, QObject *parent);

    QVariant key(int row) const { return value(row, Key); }
    QVariant key() const { return field(Key); }
    QString link() const { return field(Link).toString(); }
    QVariant supervisor() const { return field(Supervisor); }
    QString supervisorName() const { return field(SupervisorName).toString(); }
    // Done: it has a completion date.
    bool isDone(int row) const { return !value(row, DoneDate).toString().isEmpty(); }
    bool isDone() const { return isDone(currentRow()); }
    int rowOf(const QVariant &event) const { return findRow(Key, event); }
    bool locateEvent(const QVariant &event) { return locate(Key, event); }
    // Only the events of one section (while filtered), or all of them again.
    void showSection(const QVariant &section);
    void showAllSections();
};

// The tasks of one person with their events (DBPrIsp), in the order they were given.
class MyTaskList final : public DataSet
{
public:
    enum Column { EventName, EventPlannedDate, OrderFile, EventDoneDate, Event, Text, Key, Deadline };

    MyTaskList(Database &db, QObject *parent);

    // Whose tasks are read at the next opening or refresh.
    void setPerson(const QVariant &person);
    QVariant person() const { return param(QStringLiteral("p1")); }

    QVariant key(int row) const { return value(row, Key); }
    QVariant key() const { return field(Key); }
    bool isEventDone(int row) const { return !value(row, EventDoneDate).toString().isEmpty(); }
    bool isEventDone() const { return isEventDone(currentRow()); }
    QVariant deadline(int row) const { return value(row, Deadline); }
    int rowOf(const QVariant &task) const { return findRow(Key, task); }
    bool locateTask(const QVariant &task) { return locate(Key, task); }
};

// The reports of one event, newest first: the project card's list (Form6.ADOQuery1).
class EventReportList final : public DataSet
{
public:
    enum Column {
        Key, Event, ExecutorName, TaskText, Deadline, ReportText, ReportDate, DocumentType, Version, Status,
        FileName, Task, Author, Executor, TaskAccepted, Newest, Note
    };

    EventReportList(Database &db, QObject *parent);

    // The event listed from the next opening on.
    void setEvent(const QVariant &event);
    QVariant event() const { return param(QStringLiteral("p1")); }

    QVariant key() const { return field(Key); }
    QVariant key(int row) const { return value(row, Key); }
    ReportStatus status(int row) const { return reportStatus(value(row, Status)); }
    ReportStatus status() const { return status(currentRow()); }
    // The latest version of its task: the one a verdict is given on.
    bool isNewest() const { return currentRow() >= 0 && field(Newest).toBool(); }
    // Its task's deadline passed without an accepted report.
    bool isOverdue(int row) const;
    // The reason or comment of its latest judgement; empty when none.
    QString note(int row) const { return value(row, Note).toString(); }
    int rowOf(const QVariant &report) const { return findRow(Key, report); }
};

// The reports of one task, newest first: the your-tasks window's list (Form7.ADOQuery1).
class TaskReportList final : public DataSet
{
public:
    enum Column { Key, Task, Author, Stored, DocumentTypeKey, Text, FileName, Version, Status, Event, DocumentType, Date, Note };

    TaskReportList(Database &db, QObject *parent);

    // The task listed from the next opening on; a null key lists nothing.
    void setTask(const QVariant &task);
    QVariant task() const { return param(QStringLiteral("p1")); }

    QVariant key(int row) const { return value(row, Key); }
    QVariant key() const { return field(Key); }
    ReportStatus status(int row) const { return reportStatus(value(row, Status)); }
    ReportStatus status() const { return status(currentRow()); }
    // The current row's status as stored: a null QVariant for a row without one or no current row.
    QVariant storedStatus() const { return field(Status); }
    QString text() const { return field(Text).toString(); }
    // The reason or comment of the current report's latest judgement; empty when none.
    QString note() const { return field(Note).toString(); }
    QVariant documentType() const { return field(DocumentTypeKey); }
    // The row of the latest version (the highest key, whatever the sort); -1 when none.
    int newestRow() const;
    int rowOf(const QVariant &report) const { return findRow(Key, report); }
};

// The tasks of one event in the order they were given: the project tasks window's list
// (Form8.ADOQuery1).
class AssignmentList final : public DataSet
{
public:
    enum Column { Key, Event, Executor, Text, Stored, ExecutorName, Deadline };

    AssignmentList(Database &db, QObject *parent);

    void setEvent(const QVariant &event);
    QVariant event() const { return param(QStringLiteral("p1")); }

    QVariant key(int row) const { return value(row, Key); }
    QVariant executor(int row) const { return value(row, Executor); }
    QString text(int row) const { return value(row, Text).toString(); }
    QString deadline(int row) const { return value(row, Deadline).toString(); }
    int rowOf(const QVariant &task) const { return findRow(Key, task); }
};

// What an event's journal holds, in the order it was written: the history window's list. A row
// is a verdict (Change: the status before and after), a report deleted, the event marked done,
// one of its or its tasks' fields edited or its order replaced (Change: the field, its old and new
// value), a task removed, the event moved to the bin, restored or erased.
class JournalList final : public DataSet
{
public:
    enum Column { Key, When, Person, TaskText, Version, Change, Note, Action, Report, OldValue, HasDocument };

    // The words of the changes without a field in the Change column.
    static inline const QString ReportDeletedWords = QStringLiteral("Отчет удален");
    static inline const QString EventDoneWords = QStringLiteral("Мероприятие выполнено");
    static inline const QString TaskRemovedWords = QStringLiteral("Задача удалена");
    static inline const QString EventBinnedWords = QStringLiteral("Мероприятие удалено в корзину");
    static inline const QString EventRestoredWords = QStringLiteral("Мероприятие восстановлено из корзины");
    static inline const QString EventErasedWords = QStringLiteral("Мероприятие удалено навсегда");

    JournalList(Database &db, QObject *parent);

    void setEvent(const QVariant &event);
    QVariant event() const { return param(QStringLiteral("p1")); }
    QVariant key() const { return field(Key); }
    QString note(int row) const { return value(row, Note).toString(); }
    // The current row keeps a document: the order it replaced (DocumentSlot::ReplacedOrder, its
    // name in OldValue).
    bool hasDocument() const { return currentRow() >= 0 && field(HasDocument).toBool(); }
};

// The events of one supervisor in the bin, latest deleted first: the bin window's list.
class BinList final : public DataSet
{
public:
    enum Column { Key, Name, Section, PlannedDate, DeletedAt, DeletedBy, Tasks, Reports, DocumentBytes };

    BinList(Database &db, QObject *parent);

    // Whose deleted events are listed from the next opening on.
    void setPerson(const QVariant &person);
    QVariant key(int row) const { return value(row, Key); }
    QVariant key() const { return field(Key); }
    QString name() const { return field(Name).toString(); }
    qint64 documentBytes(int row) const { return value(row, DocumentBytes).toLongLong(); }
    int rowOf(const QVariant &event) const { return findRow(Key, event); }
};

} // namespace lantira
