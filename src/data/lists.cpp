/*
 * Holds the SELECT behind each list and passes it to DataSet with the names of its columns. The
 * constructors then name the key where it is not id, mark the columns that hold dates and give the
 * parameters their first values. Lists about one person, event or task start with a null :p1,
 * which matches no row, until a setter such as setEvent() points them at their subject. Statuses
 * and journal actions enter the SQL as the numbers of the program's enums.
 */
#include "lists.h"

#include "assignments.h"
#include "people.h"
#include "schema.h"

namespace lantira {

namespace {

// The reason or comment of a report's latest judgement (the journal keeps every one).
const QString LatestNote = QStringLiteral(
    "(SELECT judged.note FROM lantira_journal AS judged WHERE judged.id_otcet = otcet.id ORDER BY judged.id DESC LIMIT 1)");

// Each call repeats the aliases of its statement in select order; the two are written by hand and
// change together.
QStringList columns(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names)
        list << QString::fromLatin1(name);
    return list;
}

} // namespace

// The statements passed here alias their two columns to id and name, whatever the table calls
// them, so one class serves people, sections and document types.
NameList::NameList(Database &db, const QString &name, const QString &statement, QObject *parent)
    : DataSet(db, name, statement, columns({"id", "name"}), parent)
{
}

// The people lists carry no password hashes: the login reads the one it checks by key. Only the
// key and the name: on a server, that is all the login role may read.
NameList *NameList::newLoginPeople(Database &db, QObject *parent)
{
    // The id after the name settles the order of people with equal names, which would otherwise be
    // left open. The connection must provide a collation called RU, or the statement fails.
    auto *list = new NameList(db, QStringLiteral("DBUsers"),
                              QStringLiteral("select id, fio as name from users where mon=:p1 order by fio COLLATE RU, id"),
                              parent);
    list->setParam(QStringLiteral("p1"), int(people::Login::Allowed));
    return list;
}

NameList *NameList::newSupervisors(Database &db, QObject *parent)
{
    auto *list = new NameList(db, QStringLiteral("DBPror"),
                              QStringLiteral("select id, fio as name from users where pror=:p1 order by fio COLLATE RU, id"),
                              parent);
    list->setParam(QStringLiteral("p1"), int(people::Role::Supervisor));
    return list;
}

NameList *NameList::newSections(Database &db, QObject *parent)
{
    return new NameList(db, QStringLiteral("DBRazdel"),
                        QStringLiteral("select id, tip_name as name from S_razdel order by tip_name COLLATE RU, id"),
                        parent);
}

NameList *NameList::newDocumentTypes(Database &db, QObject *parent)
{
    return new NameList(db, QStringLiteral("DBfileO"),
                        QStringLiteral("select id, file_opis as name from s_file_opis order by file_opis COLLATE RU, id"),
                        parent);
}

// Only what a window shows or uses: the list that grows with the years holds nothing else in
// memory. Documents are never part of a list.
EventList::EventList(Database &db, QObject *parent)
    : DataSet(db, QStringLiteral("DBProekti"),
              QStringLiteral(
                  "select proekti.id as id, users.fio as fio, proekti.id_tip as id_tip, proekti.name as name, "
                  "proekti.prikaz_file as prikaz_file, proekti.url as url, proekti.id_prorektor as id_prorektor, "
                  "FORMAT(proekti.dat_isp_plan,'dd.MM.yyyy') as datt, FORMAT(proekti.dat_isp_fact,'dd.MM.yyyy') as datt1\n"
                  "from users INNER JOIN proekti ON users.id = proekti.id_prorektor\n"
                  "order by proekti.dat_isp_plan desc, proekti.id desc"),
              columns({"id", "fio", "id_tip", "name", "prikaz_file", "url", "id_prorektor", "datt", "datt1"}), parent)
{
    // Both columns hold dd.MM.yyyy text, which compared as plain text goes by the day first:
    // "02.01.2025" would come before "31.12.2024". They are therefore declared as dates.
    setDateTextFields({QStringLiteral("datt"), QStringLiteral("datt1")});
    // Repeats the statement's order by in terms of the list's own columns: dat_isp_plan is not
    // selected, only its text datt. Both places change together.
    setStatementOrder({QStringLiteral("datt DESC"), QStringLiteral("id DESC")});
}

void EventList::showSection(const QVariant &section)
{
    // The filter is off while its condition is replaced. The key is compared as a number, so a
    // null section becomes 0 and does not mean all sections; showAllSections() is for that.
    setFiltered(false);
    filterBy(Section, section.toLongLong());
    setFiltered(true);
}

void EventList::showAllSections()
{
    setFiltered(false);
    clearFilter();
}

MyTaskList::MyTaskList(Database &db, QObject *parent)
    : DataSet(db, QStringLiteral("DBPrIsp"),
              QStringLiteral(
                  "SELECT proekti.name as name, proekti.dat_isp_plan as dat_isp_plan, proekti.prikaz_file as prikaz_file, "
                  "proekti.dat_isp_fact as dat_isp_fact, proekti.id as id, ispolniteli.opis as opis, ispolniteli.id as idd, "
                  "FORMAT(ispolniteli.dat,'dd.MM.yyyy') as dat\n"
                  "FROM users INNER JOIN (proekti INNER JOIN ispolniteli ON proekti.id = ispolniteli.id_proekti) "
                  "ON users.id = ispolniteli.id_users\n"
                  "where users.id=:p1\n"
                  "order by ispolniteli.id"),
              columns({"name", "dat_isp_plan", "prikaz_file", "dat_isp_fact", "id", "opis", "idd", "dat"}), parent)
{
    // One row is one assignment: a person with two tasks in the same event gets two rows with
    // equal id, the event's key. Only idd, the assignment's key, tells them apart.
    setKeyField(QStringLiteral("idd"));
    setDateTimeFields({QStringLiteral("dat_isp_plan")});
    setDateTextFields({QStringLiteral("dat_isp_fact"), QStringLiteral("dat")});
    setPerson(QVariant());
}

void MyTaskList::setPerson(const QVariant &person) { setParam(QStringLiteral("p1"), person); }

// One row per report of the event, newest first, keyed by id_3 because id is the event's.
// `accepted` speaks of the task, not of the row's report: if report 4 was accepted and report 7 of
// the same task is new, both rows have it set, while `newest` is set on 7 alone. The outer query
// must keep the name otcet, since LatestNote refers to otcet.id. The inner joins drop a report
// whose document type has no row in S_file_opis.
EventReportList::EventReportList(Database &db, QObject *parent)
    : DataSet(db, QStringLiteral("ADOQuery1"),
              QStringLiteral(
                  "SELECT otcet.id as id_3, proekti.id as id, users.fio as fio, ispolniteli.opis as opis, "
                  "FORMAT(ispolniteli.dat,'dd.MM.yyyy') as datt, otcet.opis as opis_1, "
                  "FORMAT(otcet.dat,'dd.MM.yyyy') as datt1, S_file_opis.file_opis as file_opis, otcet.ver as ver, "
                  "otcet.good as good, otcet.file_name as file_name, otcet.id_ispoln as id_ispoln, "
                  "otcet.id_users as id_users, ispolniteli.id_users as \"ispolniteli.id_users\", "
                  "EXISTS(SELECT 1 FROM otcet AS verdict WHERE verdict.id_ispoln = ispolniteli.id "
                  "AND verdict.good = :p2) as accepted, "
                  "NOT EXISTS(SELECT 1 FROM otcet AS later WHERE later.id_ispoln = otcet.id_ispoln "
                  "AND later.id > otcet.id) as newest, ") + LatestNote + QStringLiteral(" as note\n"
                  "FROM S_file_opis INNER JOIN (otcet INNER JOIN ((ispolniteli INNER JOIN proekti ON "
                  "ispolniteli.id_proekti = proekti.id) INNER JOIN users ON ispolniteli.id_users = users.id) ON "
                  "otcet.id_ispoln = ispolniteli.id) ON S_file_opis.id = otcet.id_file_opis\n"
                  "Where proekti.id=:p1\n"
                  "order by otcet.id desc"),
              columns({"id_3", "id", "fio", "opis", "datt", "opis_1", "datt1", "file_opis", "ver", "good", "file_name",
                       "id_ispoln", "id_users", "ispolniteli.id_users", "accepted", "newest", "note"}),
              parent)
{
    setKeyField(QStringLiteral("id_3"));
    // Whether the task has an accepted report: a task past its deadline without one is overdue.
    setParam(QStringLiteral("p2"), int(ReportStatus::Accepted));
    setDateTextFields({QStringLiteral("datt"), QStringLiteral("datt1")});
    setEvent(QVariant());
}

void EventReportList::setEvent(const QVariant &event) { setParam(QStringLiteral("p1"), event); }

bool EventReportList::isOverdue(int row) const
{
    // The rule itself is kept in assignments::isOverdue. The status of the row's own report is not
    // passed on, so a rejected report does not make its row overdue by itself.
    return assignments::isOverdue(value(row, Deadline), value(row, TaskAccepted));
}

// The reports of one task, newest first. Here id is the report's own key, which EventReportList
// has under id_3.
TaskReportList::TaskReportList(Database &db, QObject *parent)
    : DataSet(db, QStringLiteral("ADOQuery1"),
              QStringLiteral(
                  "SELECT otcet.id as id, otcet.id_ispoln as id_ispoln, otcet.id_users as id_users, otcet.dat as dat, "
                  "otcet.id_file_opis as id_file_opis, otcet.opis as opis, otcet.file_name as file_name, otcet.ver as ver, "
                  "otcet.good as good, otcet.id_proekti as id_proekti, S_file_opis.file_opis as file_opis, "
                  "FORMAT(otcet.dat,'dd.MM.yyyy') as datt, ") + LatestNote + QStringLiteral(" as note\n"
                  "FROM S_file_opis INNER JOIN otcet ON S_file_opis.id = otcet.id_file_opis\n"
                  "where otcet.id_ispoln=:p1\n"
                  "order by otcet.id desc"),
              columns({"id", "id_ispoln", "id_users", "dat", "id_file_opis", "opis", "file_name", "ver", "good",
                       "id_proekti", "file_opis", "datt", "note"}),
              parent)
{
    setDateTextFields({QStringLiteral("dat"), QStringLiteral("datt")});
    setTask(QVariant());
}

void TaskReportList::setTask(const QVariant &task) { setParam(QStringLiteral("p1"), task); }

int TaskReportList::newestRow() const
{
    // An empty list gives -1. The scan compares keys and does not rely on the rows standing in the
    // statement's order: keys 12, 15, 9 give row 1. The first row is taken whatever its key, so
    // the starting 0 never decides.
    int newest = -1;
    qint64 newestKey = 0;
    for (int row = 0; row < recordCount(); ++row) {
        const qint64 key = value(row, Key).toLongLong();
        if (newest < 0 || key > newestKey) {
            newest = row;
            newestKey = key;
        }
    }
    return newest;
}

// The inner join leaves out an assignment whose person has no row in users. dat comes as stored,
// beside datt, its dd.MM.yyyy text.
AssignmentList::AssignmentList(Database &db, QObject *parent)
    : DataSet(db, QStringLiteral("ADOQuery1"),
              QStringLiteral("SELECT ispolniteli.id as id, ispolniteli.id_proekti as id_proekti, ispolniteli.id_users as "
                             "id_users, ispolniteli.opis as opis, ispolniteli.dat as dat, "
                             "users.fio as fio, FORMAT(ispolniteli.dat,'dd.MM.yyyy') as datt\n"
                             "FROM users INNER JOIN ispolniteli ON users.id = ispolniteli.id_users\n"
                             "where id_proekti=:p1\n"
                             "order by ispolniteli.id"),
              columns({"id", "id_proekti", "id_users", "opis", "dat", "fio", "datt"}), parent)
{
    setDateTextFields({QStringLiteral("dat"), QStringLiteral("datt")});
    setEvent(QVariant());
}

void AssignmentList::setEvent(const QVariant &event) { setParam(QStringLiteral("p1"), event); }

namespace {

// A status in the words the windows use, as an SQL expression of the stored value `column`.
QString statusWords(const QString &column)
{
    // A null status reads as New, and a number outside the three gives '?'. The names go between
    // apostrophes unescaped, so reportStatusName must not return one with an apostrophe; `column`
    // becomes part of the SQL and must be a fixed expression.
    QString words = QStringLiteral("CASE coalesce(%1, %2)").arg(column).arg(int(ReportStatus::New));
    for (const ReportStatus status : {ReportStatus::New, ReportStatus::Accepted, ReportStatus::Rejected})
        words += QStringLiteral(" WHEN %1 THEN '%2'").arg(int(status)).arg(reportStatusName(status));
    return words + QStringLiteral(" ELSE '?' END");
}

} // namespace

// Each arg() fills the lowest markers left, so the calls must keep the order of the numbers: the
// Verdict code takes %1, the two-value call %2 and %3, and the EventEdited code comes last as %8.
// The coalesce calls keep an edit with a missing old or new value visible, since || with a null
// makes the whole text null. Other actions give an empty text. Names and task texts come from the
// journal's own columns, so no row depends on a join.
JournalList::JournalList(Database &db, QObject *parent)
    : DataSet(db, QStringLiteral("DBJournal"),
              QStringLiteral("SELECT id, dat, fio, task_text, ver, CASE action WHEN %1 THEN %2 || ' → ' || %3 "
                             "WHEN %4 THEN '%5' WHEN %6 THEN '%7' WHEN %8 THEN field || ': ' || coalesce(old_value, '') || "
                             "' → ' || coalesce(new_value, '') ELSE '' END as change, note, action, id_otcet\n"
                             "FROM lantira_journal\n"
                             "WHERE id_proekti=:p1\n"
                             "ORDER BY id")
                  .arg(int(schema::JournalAction::Verdict))
                  .arg(statusWords(QStringLiteral("good_before")), statusWords(QStringLiteral("good_after")))
                  .arg(int(schema::JournalAction::ReportDeleted))
                  .arg(ReportDeletedWords)
                  .arg(int(schema::JournalAction::EventDone))
                  .arg(EventDoneWords)
                  .arg(int(schema::JournalAction::EventEdited)),
              columns({"id", "dat", "fio", "task_text", "ver", "change", "note", "action", "id_otcet"}), parent)
{
    setEvent(QVariant());
}

void JournalList::setEvent(const QVariant &event) { setParam(QStringLiteral("p1"), event); }

} // namespace lantira
