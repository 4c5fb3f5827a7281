/*
 * Holds the SQL behind the program's lists and the in-memory filtering laid over two of them.
 * Every list hands DataSet a statement and the names of its columns, in the order of the SELECT,
 * then names key and date columns where needed. Lists that belong to a person, an event or a task
 * take it as the parameter p1, which starts as null and is set before the rows are wanted.
 * EventList and TaskOverviewList also install a row test that reads their own members, so those
 * members have to be up to date before the test is set. Event states, journal texts and sizes are
 * worked out inside the SQL, with enum values and wordings spliced in through QString::arg.
 */
#include "lists.h"

#include "assignments.h"
#include "documents.h"
#include "people.h"
#include "schema.h"
#include "text.h"

#include <algorithm>

namespace lantira {

namespace {

// The reason or comment of a report's latest judgement (the journal keeps every one).
const QString LatestNote = QStringLiteral(
    "(SELECT judged.note FROM lantira_journal AS judged WHERE judged.id_otcet = otcet.id ORDER BY judged.id DESC LIMIT 1)");

// An event in the bin is in no list but the bin's.
const QString OutOfBin = QStringLiteral("NOT ") + schema::inBin(QStringLiteral("proekti.id"));

// The names are read as Latin-1, so only plain column names fit here. They have to follow the
// SELECT list of the statement they go with: a column added to one must be added to the other at
// the same place.
QStringList columns(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names)
        list << QString::fromLatin1(name);
    return list;
}

} // namespace

// The two columns are fixed here, so every statement passed in must select exactly a key called id
// and a text called name, whatever the table calls them; hence the "as name" in the statements
// below.
NameList::NameList(Database &db, const QString &name, const QString &statement, QObject *parent)
    : DataSet(db, name, statement, columns({"id", "name"}), parent)
{
}

// The people lists carry no password hashes: the login reads the one it checks by key. Only the
// key and the name: on a server, that is all the login role may read.
NameList *NameList::newLoginPeople(Database &db, QObject *parent)
{
    auto *list = new NameList(db, QStringLiteral("DBUsers"),
                              QStringLiteral("select id, fio as name from users where mon=:p1 order by fio COLLATE RU, id"),
                              parent);
    // Binds the only condition of the statement: a person whose mon holds another value, or null,
    // is not offered at the login.
    list->setParam(QStringLiteral("p1"), int(people::Login::Allowed));
    return list;
}

// Uses the same table as the login list but tests pror instead of mon, so a supervisor is listed
// whether or not the login is allowed. The id at the end of the ordering keeps people with equal
// names in a fixed order.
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
                  "where ") + OutOfBin + QStringLiteral("\n"
                  "order by proekti.dat_isp_plan desc, proekti.id desc"),
              columns({"id", "fio", "id_tip", "name", "prikaz_file", "url", "id_prorektor", "datt", "datt1"}), parent)
{
    setDateTextFields({QStringLiteral("datt"), QStringLiteral("datt1")});
    setStatementOrder({QStringLiteral("datt DESC"), QStringLiteral("id DESC")});
}

// The filter is switched off while its value is replaced and on again once the new one is in
// place. A null section becomes 0 through toLongLong(), so it does not mean "all sections";
// showAllSections() is the call for that.
void EventList::showSection(const QVariant &section)
{
    setFiltered(false);
    filterBy(Section, section.toLongLong());
    setFiltered(true);
}

// Drops only the section filter. The search is a separate row test and stays in force, so a text
// typed earlier goes on narrowing the full list.
void EventList::showAllSections()
{
    setFiltered(false);
    clearFilter();
}

// Keeps two forms of the text: m_search exactly as given, and m_wanted trimmed and put through
// searchForm() for comparing. A blank text counts as no search at all.
void EventList::setSearch(const QString &text)
{
    m_search = text;
    const QString wanted = isBlank(text) ? QString() : searchForm(text.trimmed());
    // Compared in the folded form, so adding a space at the end of the text changes m_search but
    // does not set the row test again.
    if (wanted == m_wanted)
        return;
    // Has to be assigned before setRowTest() below: the test holds only `this` and reads m_wanted
    // whenever it runs.
    m_wanted = wanted;
    if (wanted.isEmpty()) {
        // The folded names take memory only while a search needs them.
        m_foldedNames = {};
        setRowTest({});
        return;
    }
    setRowTest([this](const StoredRow &row) { return nameMatches(row); });
}

// Looks for the search text in the folded name, folding each name once and keeping the result by
// event key. An event met for the first time is folded and stored; a renamed one is noticed
// because the stored name differs from the row's, and is folded again; otherwise the stored form
// serves. So a second search over 1000 unchanged events folds no name again. setSearch() empties
// the store when the search ends.
bool EventList::nameMatches(const StoredRow &row) const
{
    const QString name = row[Name].toString();
    const qlonglong key = row[Key].toLongLong();
    auto it = m_foldedNames.find(key);
    if (it == m_foldedNames.end())
        it = m_foldedNames.insert(key, {name, searchForm(name)});
    else if (it->name != name)
        *it = {name, searchForm(name)};
    else
        // The text as read now: a re-read list's older copy is not kept alive here.
        it->name = name;
    return it->folded.contains(m_wanted);
}

// One row is one task of the person, not one event: somebody with three tasks in an event gets
// three rows with the same id and different idd. Events in the bin are left out by the condition
// added to the statement.
MyTaskList::MyTaskList(Database &db, QObject *parent)
    : DataSet(db, QStringLiteral("DBPrIsp"),
              QStringLiteral(
                  "SELECT proekti.name as name, proekti.dat_isp_plan as dat_isp_plan, proekti.prikaz_file as prikaz_file, "
                  "proekti.dat_isp_fact as dat_isp_fact, proekti.id as id, ispolniteli.opis as opis, ispolniteli.id as idd, "
                  "FORMAT(ispolniteli.dat,'dd.MM.yyyy') as dat\n"
                  "FROM users INNER JOIN (proekti INNER JOIN ispolniteli ON proekti.id = ispolniteli.id_proekti) "
                  "ON users.id = ispolniteli.id_users\n"
                  "where users.id=:p1 and ") + OutOfBin + QStringLiteral("\n"
                  "order by ispolniteli.id"),
              columns({"name", "dat_isp_plan", "prikaz_file", "dat_isp_fact", "id", "opis", "idd", "dat"}), parent)
{
    // The column id is the event's here and may repeat, so the task's own idd has to be the key.
    setKeyField(QStringLiteral("idd"));
    setDateTimeFields({QStringLiteral("dat_isp_plan")});
    setDateTextFields({QStringLiteral("dat_isp_fact"), QStringLiteral("dat")});
    // Starts with no person. In SQL a comparison with null is never true, so the statement finds
    // no rows until setPerson() gives a real key.
    setPerson(QVariant());
}

void MyTaskList::setPerson(const QVariant &person) { setParam(QStringLiteral("p1"), person); }

// One row is one report of the event, newest first. The joins are all inner, so a task without
// reports does not appear. `accepted` is worked out for the whole task and is therefore the same
// on all its reports, while `newest` is true only for the report with the highest id of its task.
// For reports 4 (accepted) and 9 (rejected) of one task, both rows have accepted true and only 9
// has newest true.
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
    // The column id repeats the event's key on every row; only id_3, the report's own key, tells
    // the rows apart.
    setKeyField(QStringLiteral("id_3"));
    // Whether the task has an accepted report: a task past its deadline without one is overdue.
    setParam(QStringLiteral("p2"), int(ReportStatus::Accepted));
    setDateTextFields({QStringLiteral("datt"), QStringLiteral("datt1")});
    setEvent(QVariant());
}

void EventReportList::setEvent(const QVariant &event) { setParam(QStringLiteral("p1"), event); }

// Judges the task and not the single report: the deadline is the task's, and TaskAccepted covers
// all its reports, so an old rejected report is not shown as overdue once another one was
// accepted.
bool EventReportList::isOverdue(int row) const
{
    return assignments::isOverdue(value(row, Deadline), value(row, TaskAccepted));
}

// The reports of one task, newest first, with the raw keys and values beside the readable texts. A
// report whose id_file_opis matches no document type drops out through the inner join.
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

// Searches by key instead of taking the first row, so the answer does not rest on the order the
// rows stand in. With keys 12, 31, 20 it returns row 1. An empty list gives -1, which callers must
// check before using it as a row.
int TaskReportList::newestRow() const
{
    int newest = -1;
    qint64 newestKey = 0;
    for (int row = 0; row < recordCount(); ++row) {
        const qint64 key = value(row, Key).toLongLong();
        // The test for newest < 0 takes the first row whatever its key is, so the starting 0 in
        // newestKey is never compared with a real key.
        if (newest < 0 || key > newestKey) {
            newest = row;
            newestKey = key;
        }
    }
    return newest;
}

// The tasks of one event in the order they were added by key, each with its executor's name. The
// inner join leaves out a task whose id_users matches no user.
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
    // A null status is read as New through coalesce, so a row without a stored status still gets a
    // word.
    QString words = QStringLiteral("CASE coalesce(%1, %2)").arg(column).arg(int(ReportStatus::New));
    // A status added to the enum must be added to this list too, or it falls to the ELSE and reads
    // "?". The names are put between SQL quotes as they are, so none may contain an apostrophe.
    for (const ReportStatus status : {ReportStatus::New, ReportStatus::Accepted, ReportStatus::Rejected})
        words += QStringLiteral(" WHEN %1 THEN '%2'").arg(int(status)).arg(reportStatusName(status));
    return words + QStringLiteral(" ELSE '?' END");
}

} // namespace

// The `change` column turns each kind of action into one readable line. For edits, a missing old
// or new value becomes empty text, because joining with null would make the whole line null: null
// to "5" reads "field:  → 5". For a removed task the same effect is used on purpose: with no old
// value the bracketed part is null and coalesce drops it, brackets included. Each arg() call fills
// the lowest markers left, so the calls must stay in the order of %1 to %17, and no inserted
// wording may contain a percent sign followed by a digit.
JournalList::JournalList(Database &db, QObject *parent)
    : DataSet(db, QStringLiteral("DBJournal"),
              QStringLiteral("SELECT id, dat, fio, task_text, ver, CASE WHEN action = %1 THEN %2 || ' → ' || %3 "
                             "WHEN action = %4 THEN '%5' WHEN action = %6 THEN '%7' WHEN action IN (%8) THEN field || ': ' || "
                             "coalesce(old_value, '') || ' → ' || coalesce(new_value, '') WHEN action = %9 THEN '%10' || "
                             "coalesce(' (' || old_value || ')', '') WHEN action = %11 THEN '%12' WHEN action = %13 THEN '%14' "
                             "WHEN action = %15 THEN '%16' ELSE '' END as change, note, action, "
                             "id_otcet, old_value, EXISTS (SELECT 1 FROM %17 WHERE %17.owner = lantira_journal.id) as kept\n"
                             "FROM lantira_journal\n"
                             "WHERE id_proekti=:p1\n"
                             "ORDER BY id")
                  .arg(int(schema::JournalAction::Verdict))
                  .arg(statusWords(QStringLiteral("good_before")), statusWords(QStringLiteral("good_after")))
                  .arg(int(schema::JournalAction::ReportDeleted))
                  .arg(ReportDeletedWords)
                  .arg(int(schema::JournalAction::EventDone))
                  .arg(EventDoneWords)
                  // An edit of the event or a task, and a replaced order: the field, the old and new value.
                  .arg(QStringLiteral("%1, %2, %3")
                           .arg(int(schema::JournalAction::EventEdited))
                           .arg(int(schema::JournalAction::OrderReplaced))
                           .arg(int(schema::JournalAction::TaskEdited)))
                  .arg(int(schema::JournalAction::TaskRemoved))
                  .arg(TaskRemovedWords)
                  .arg(int(schema::JournalAction::EventBinned))
                  .arg(EventBinnedWords)
                  .arg(int(schema::JournalAction::EventRestored))
                  .arg(EventRestoredWords)
                  .arg(int(schema::JournalAction::EventErased))
                  .arg(EventErasedWords, documentColumns(DocumentSlot::ReplacedOrder).store),
              columns({"id", "dat", "fio", "task_text", "ver", "change", "note", "action", "id_otcet", "old_value", "kept"}),
              parent)
{
    setEvent(QVariant());
}

void JournalList::setEvent(const QVariant &event) { setParam(QStringLiteral("p1"), event); }

// Lists the binned events of one supervisor: p1 is matched with the event's id_prorektor, while
// fio names the user recorded in the bin entry, who may be someone else. The left joins keep an
// event whose section or user is gone. `bytes` adds the event's order to the files of all its
// reports; each sum is coalesced to 0, since a sum over no rows is null and would make the total
// null as well.
BinList::BinList(Database &db, QObject *parent)
    : DataSet(db, QStringLiteral("DBBin"),
              QStringLiteral(
                  "SELECT proekti.id as id, proekti.name as name, S_razdel.tip_name as tip_name, "
                  "FORMAT(proekti.dat_isp_plan,'dd.MM.yyyy') as datt, lantira_bin.dat as deleted_at, users.fio as fio, "
                  "(SELECT count(*) FROM ispolniteli WHERE ispolniteli.id_proekti = proekti.id) as tasks, "
                  "(SELECT count(*) FROM otcet INNER JOIN ispolniteli ON ispolniteli.id = otcet.id_ispoln "
                  "WHERE ispolniteli.id_proekti = proekti.id) as reports, "
                  "(SELECT coalesce(sum(length(bytes)), 0) FROM %1 WHERE %1.owner = proekti.id) + "
                  "(SELECT coalesce(sum(length(bytes)), 0) FROM %2 WHERE %2.owner IN (SELECT otcet.id FROM otcet INNER JOIN "
                  "ispolniteli ON ispolniteli.id = otcet.id_ispoln WHERE ispolniteli.id_proekti = proekti.id)) as bytes\n"
                  "FROM lantira_bin INNER JOIN proekti ON proekti.id = lantira_bin.id_proekti "
                  "LEFT JOIN S_razdel ON S_razdel.id = proekti.id_tip LEFT JOIN users ON users.id = lantira_bin.id_users\n"
                  "WHERE proekti.id_prorektor=:p1\n"
                  "ORDER BY lantira_bin.id DESC")
                  .arg(documentColumns(DocumentSlot::EventOrder).store, documentColumns(DocumentSlot::ReportFile).store),
              columns({"id", "name", "tip_name", "datt", "deleted_at", "fio", "tasks", "reports", "bytes"}), parent)
{
    setDateTextFields({QStringLiteral("datt")});
    setStatementOrder({QStringLiteral("deleted_at DESC"), QStringLiteral("id DESC")});
    setPerson(QVariant());
}

void BinList::setPerson(const QVariant &person) { setParam(QStringLiteral("p1"), person); }

namespace {

// A task's state from its reports (TaskOverviewList::TaskState): `reports` is the task's row of
// the grouped reports, `newest` its newest report.
QString taskState()
{
    using State = TaskOverviewList::TaskState;
    // The order of the branches decides. An accepted report settles the task even when a later one
    // was rejected: reports 5 (accepted) and 9 (rejected) give Accepted. A task without reports
    // has no row in the grouped query, so newest is null. After that only the newest report
    // counts, and any status of it but Rejected, null included, means it awaits review.
    return QStringLiteral("CASE WHEN reports.accepted = 1 THEN %1 WHEN reports.newest IS NULL THEN %2 "
                          "WHEN newest.good = %3 THEN %4 ELSE %5 END")
        .arg(int(State::Accepted))
        .arg(int(State::NoReport))
        .arg(int(ReportStatus::Rejected))
        .arg(int(State::Rejected))
        .arg(int(State::AwaitingReview));
}

// An event is done once it has a completion date, as EventList::isDone reads it.
const QString EventDone = QStringLiteral("coalesce(proekti.dat_isp_fact, '') <> ''");

// A filter's key: none lets every value through.
bool passesKey(const QVariant &value, const QVariant &wanted)
{
    // A null value is refused explicitly: toLongLong() would turn it into 0 and let it match a
    // wanted key of 0.
    return wanted.isNull() || (!value.isNull() && value.toLongLong() == wanted.toLongLong());
}

} // namespace

// One grouped pass over the reports (by otcet_ispoln) gives each task its newest report and
// whether any was accepted; no subquery runs per task.
TaskOverviewList::TaskOverviewList(Database &db, QObject *parent)
    : DataSet(db, QStringLiteral("DBOverview"),
              QStringLiteral(
                  "SELECT ispolniteli.id as id, proekti.id as id_proekti, proekti.name as name, proekti.id_tip as id_tip, "
                  "S_razdel.tip_name as tip_name, proekti.id_prorektor as id_prorektor, supervisor.fio as supervisor_fio, "
                  "ispolniteli.id_users as id_users, users.fio as fio, ispolniteli.opis as opis, ispolniteli.dat as dat, "
                  "%1 as state, newest.dat as report_dat, proekti.dat_isp_fact as datt1, "
                  // The deadline whose days are counted: none (one empty text for all, so they sort
                  // together) once accepted or the event is done.
                  "CASE WHEN %1 = %2 OR %3 THEN '' ELSE coalesce(ispolniteli.dat, '') END as days_dat\n"
                  "FROM ispolniteli INNER JOIN proekti ON proekti.id = ispolniteli.id_proekti "
                  "LEFT JOIN S_razdel ON S_razdel.id = proekti.id_tip "
                  "LEFT JOIN users AS supervisor ON supervisor.id = proekti.id_prorektor "
                  "LEFT JOIN users ON users.id = ispolniteli.id_users "
                  "LEFT JOIN (SELECT otcet.id_ispoln as task, max(otcet.id) as newest, "
                  "max(CASE WHEN otcet.good = %4 THEN 1 ELSE 0 END) as accepted FROM otcet GROUP BY otcet.id_ispoln) "
                  "AS reports ON reports.task = ispolniteli.id "
                  "LEFT JOIN otcet AS newest ON newest.id = reports.newest\n"
                  "WHERE %5\n"
                  "ORDER BY proekti.id DESC, ispolniteli.id")
                  .arg(taskState())
                  .arg(int(TaskState::Accepted))
                  .arg(EventDone)
                  .arg(int(ReportStatus::Accepted))
                  .arg(OutOfBin),
              columns({"id", "id_proekti", "name", "id_tip", "tip_name", "id_prorektor", "supervisor_fio", "id_users", "fio",
                       "opis", "dat", "state", "report_dat", "datt1", "days_dat"}),
              parent)
{
    setDateTextFields({QStringLiteral("dat"), QStringLiteral("report_dat"), QStringLiteral("datt1"), QStringLiteral("days_dat")});
    // Names the ORDER BY of the statement by its result columns: proekti.id is selected as
    // id_proekti, and ispolniteli.id as id.
    setStatementOrder({QStringLiteral("id_proekti DESC"), QStringLiteral("id")});
    // The counts follow every change of the rows and of the filters.
    connect(this, &QAbstractItemModel::modelReset, this, &TaskOverviewList::workloadChanged);
    connect(this, &QAbstractItemModel::rowsInserted, this, &TaskOverviewList::workloadChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &TaskOverviewList::workloadChanged);
    connect(this, &QAbstractItemModel::dataChanged, this, &TaskOverviewList::workloadChanged);
    connect(this, &DataSet::closed, this, &TaskOverviewList::workloadChanged);
    // Comes last in the constructor to give m_today and the row test their first values;
    // workload() reads m_today too, even when no window has chosen a filter yet.
    setFilters({});
}

// The switch has no default label, so a compiler that checks enum switches can point to a state
// left out. The empty text at the end covers numbers cast from the database that match no state.
QString TaskOverviewList::stateName(TaskState state)
{
    switch (state) {
    case TaskState::NoReport:
        return QStringLiteral("Нет отчета");
    case TaskState::AwaitingReview:
        return QStringLiteral("Ждет проверки");
    case TaskState::Rejected:
        return QStringLiteral("Отклонен");
    case TaskState::Accepted:
        return QStringLiteral("Принят");
    }
    return {};
}

QString TaskOverviewList::stateText(const QString &storedState)
{
    return stateName(TaskState(storedState.toInt()));
}

// No counted deadline gives empty text, which keeps it apart from "0", the deadline that falls
// today.
QString TaskOverviewList::daysText(const QString &countedDeadline)
{
    const std::optional<qint64> days = assignments::daysLeft(countedDeadline);
    return days ? QString::number(*days) : QString();
}

// Sets everything passes() reads before the row test is installed. The search text is folded once
// here and not per row, and the day is taken once so that all rows are measured against the same
// date even if midnight passes in between. Calling this again brings in the new day.
void TaskOverviewList::setFilters(const Filters &filters)
{
    m_filters = filters;
    m_searchForm = searchForm(filters.search.trimmed());
    m_today = QDate::currentDate();
    setRowTest([this](const StoredRow &row) { return passes(row); });
}

// The part of the filters that the rows and the workload share. Executor, state, deadline and
// search are left to passes(), so choosing one person narrows the rows but not the workload counts
// of the others.
bool TaskOverviewList::inScope(const StoredRow &row) const
{
    const Filters &f = m_filters;
    return passesKey(row[Section], f.section) && passesKey(row[Supervisor], f.supervisor)
        && (f.showDoneEvents || row[DoneDate].toString().isEmpty());
}

// Counts over the stored rows and not over the ones shown, since those have already gone through
// all the filters. Each call counts anew; the signal workloadChanged tells when the result may
// differ.
QVector<TaskOverviewList::Workload> TaskOverviewList::workload() const
{
    if (!isOpen())
        return {};
    QHash<qint64, Workload> counts;
    const RowStore &rows = storedRows();
    for (int i = 0; i < rows.size(); ++i)
        if (const StoredRow row = rows.row(i); inScope(row))
            countWorkload(row, counts);
    QVector<Workload> all(counts.cbegin(), counts.cend());
    // A hash gives its values in no fixed order. Sorting by name, then by key for people with the
    // same name, makes the result the same on every call.
    std::sort(all.begin(), all.end(), [](const Workload &a, const Workload &b) {
        const int byName = compareCells(a.name, b.name, false);
        return byName != 0 ? byName < 0 : a.executor.toLongLong() < b.executor.toLongLong();
    });
    return all;
}

// A row has to satisfy every filter that is set. The tests on keys and numbers come first, and the
// search comes last because it folds two texts for each row that gets so far.
bool TaskOverviewList::passes(const StoredRow &row) const
{
    const Filters &f = m_filters;
    if (!inScope(row))
        return false;
    if (!passesKey(row[Executor], f.executor))
        return false;
    if (f.state && TaskState(row[State].toInt()) != *f.state)
        return false;
    if (f.overdueOnly || f.dueWithinDays) {
        const std::optional<qint64> days = assignments::daysLeft(row[DaysDeadline].toString(), m_today);
        // A row without a counted deadline fails both deadline filters. With dueWithinDays at 7,
        // the days 0 to 7 pass, while -1 (already overdue) and 8 do not. If overdueOnly is set as
        // well, no row passes, since one asks for a negative number and the other refuses it.
        if (!days || (f.overdueOnly && *days >= 0) || (f.dueWithinDays && (*days < 0 || *days > *f.dueWithinDays)))
            return false;
    }
    return m_searchForm.isEmpty() || searchForm(row[EventName].toString()).contains(m_searchForm)
        || searchForm(row[Text].toString()).contains(m_searchForm);
}

void TaskOverviewList::countWorkload(const StoredRow &row, QHash<qint64, Workload> &counts) const
{
    const QVariant executor = row[Executor];
    // The entry is created before the task's state is looked at, so a person whose tasks are all
    // accepted still appears, with zero counts. Tasks without an executor gather under key 0.
    Workload &w = counts[executor.toLongLong()];
    if (w.executor.isNull()) {
        w.executor = executor;
        w.name = row[ExecutorName].toString();
    }
    const TaskState state = TaskState(row[State].toInt());
    // Only unfinished work is counted: an accepted task, or any task of an event with a completion
    // date, adds nothing.
    if (state == TaskState::Accepted || !row[DoneDate].toString().isEmpty())
        return;
    ++w.open;
    // Overdue is counted beside the state, not instead of it. A rejected task past its deadline
    // raises open, overdue and rejected together, so the counts overlap and do not add up to open.
    if (assignments::isPast(row[DaysDeadline].toString(), m_today))
        ++w.overdue;
    switch (state) {
    case TaskState::AwaitingReview:
        ++w.awaitingReview;
        break;
    case TaskState::Rejected:
        ++w.rejected;
        break;
    // A task without a report shows only in open. Accepted has already returned above and is named
    // to keep the switch complete.
    case TaskState::NoReport:
    case TaskState::Accepted:
        break;
    }
}

// Takes the day from the caller and not from m_today, which belongs to the filters. It reads the
// counted deadline, which the statement leaves empty for accepted tasks and finished events, and
// not the task's own date in `dat`.
bool TaskOverviewList::isOverdue(int row, const QDate &today) const
{
    return assignments::isPast(value(row, DaysDeadline).toString(), today);
}

// Negative once the deadline has passed, 0 on the day itself, and nothing when no deadline is
// counted; callers must tell nothing from 0.
std::optional<qint64> TaskOverviewList::daysLeft(int row, const QDate &today) const
{
    return assignments::daysLeft(value(row, DaysDeadline).toString(), today);
}

} // namespace lantira
