#pragma once

#include "dataset.h"
#include "reportstatus.h"

#include <QDate>

#include <optional>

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
    // Only the events whose name contains `text`, both in their search form (searchForm in
    // text.h), within the section shown; an empty or blank text shows every event. Kept through
    // every re-reading, the current row too while it still matches (else the first match is).
    void setSearch(const QString &text);
    QString search() const { return m_search; }
    bool isSearched() const { return !m_wanted.isEmpty(); }

private:
    bool nameMatches(const StoredRow &row) const;

    QString m_search;
    // The trimmed search form of m_search; empty while nothing is searched.
    QString m_wanted;
    // Each name's search form by event key, made when the row is first searched (folding 200,000
    // names at every keystroke took 0.2 s) and kept while a search is set; a name that changed
    // since is folded again.
    struct FoldedName
    {
        QString name;
        QString folded;
    };
    mutable QHash<qlonglong, FoldedName> m_foldedNames;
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

// Every task of every event (not in the bin), newest events first, each task with the state of its
// reports: the supervisor's overview. Filtered in memory (setFilters), so a change of a filter
// reads nothing; the workload per executor is counted from the same rows.
class TaskOverviewList final : public DataSet
{
    Q_OBJECT

public:
    enum Column {
        Key, Event, EventName, Section, SectionName, Supervisor, SupervisorName, Executor, ExecutorName, Text,
        Deadline, State, ReportDate, DoneDate, DaysDeadline
    };

    // Where a task stands: accepted once any of its reports is; otherwise by its newest report.
    enum class TaskState { NoReport = 0, AwaitingReview = 1, Rejected = 2, Accepted = 3 };
    static QString stateName(TaskState state);
    // The words of a State cell as a grid shows its text.
    static QString stateText(const QString &storedState);
    // A DaysDeadline cell as a grid shows it: the days left, negative when overdue; empty when
    // they are not counted (accepted, the event done).
    static QString daysText(const QString &countedDeadline);

    // The filters combine; a null key or an unset choice lets every row through.
    struct Filters
    {
        QVariant section;
        QVariant supervisor;
        QVariant executor;
        std::optional<TaskState> state;
        bool overdueOnly = false;
        // The deadline lies from today to today + this many days (not accepted); none: off.
        std::optional<int> dueWithinDays;
        bool showDoneEvents = false;
        // Event names and task texts containing it (searchForm); empty: off.
        QString search;
    };

    // An executor's open tasks (not accepted, on an open event) and, among them, the overdue ones,
    // those whose newest report waits for review, and those rejected that wait for a new version.
    struct Workload
    {
        QVariant executor;
        QString name;
        int open = 0;
        int overdue = 0;
        int awaitingReview = 0;
        int rejected = 0;
    };

    TaskOverviewList(Database &db, QObject *parent);

    // Shows only the rows through every filter, at once and after every re-reading.
    void setFilters(const Filters &filters);
    const Filters &filters() const { return m_filters; }
    // Per executor, by name, the tasks through the section, supervisor and done-event filters
    // (not the executor, state, deadline and search ones), as the rows were last read.
    QVector<Workload> workload() const;

    QVariant key(int row) const { return value(row, Key); }
    QVariant key() const { return field(Key); }
    QVariant event(int row) const { return value(row, Event); }
    QVariant event() const { return field(Event); }
    TaskState state(int row) const { return TaskState(value(row, State).toInt()); }
    bool isEventDone(int row) const { return !value(row, DoneDate).toString().isEmpty(); }
    // Not accepted, on an open event, and the deadline has passed.
    bool isOverdue(int row, const QDate &today = QDate::currentDate()) const;
    // Days to the deadline (negative when overdue); none for an accepted task or a done event.
    std::optional<qint64> daysLeft(int row, const QDate &today = QDate::currentDate()) const;
    int rowOf(const QVariant &task) const { return findRow(Key, task); }

signals:
    // The counts of workload() changed with a re-reading or a filter.
    void workloadChanged();

private:
    // Whether the row is in the workload's scope: the section, supervisor and done-event filters.
    bool inScope(const StoredRow &row) const;
    bool passes(const StoredRow &row) const;
    void countWorkload(const StoredRow &row, QHash<qint64, Workload> &counts) const;

    Filters m_filters;
    QString m_searchForm;
    QDate m_today;
};

} // namespace lantira
