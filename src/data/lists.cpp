#include "lists.h"

#include "assignments.h"
#include "documents.h"
#include "people.h"
#include "schema.h"

namespace lantira {

namespace {

// The reason or comment of a report's latest judgement (the journal keeps every one).
const QString LatestNote = QStringLiteral(
    "(SELECT judged.note FROM lantira_journal AS judged WHERE judged.id_otcet = otcet.id ORDER BY judged.id DESC LIMIT 1)");

// An event in the bin is in no list but the bin's.
const QString OutOfBin = QStringLiteral("NOT EXISTS (SELECT 1 FROM lantira_bin WHERE lantira_bin.id_proekti = proekti.id)");

QStringList columns(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names)
        list << QString::fromLatin1(name);
    return list;
}

} // namespace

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
                  "where ") + OutOfBin + QStringLiteral("\n"
                  "order by proekti.dat_isp_plan desc, proekti.id desc"),
              columns({"id", "fio", "id_tip", "name", "prikaz_file", "url", "id_prorektor", "datt", "datt1"}), parent)
{
    setDateTextFields({QStringLiteral("datt"), QStringLiteral("datt1")});
    setStatementOrder({QStringLiteral("datt DESC"), QStringLiteral("id DESC")});
}

void EventList::showSection(const QVariant &section)
{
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
                  "where users.id=:p1 and ") + OutOfBin + QStringLiteral("\n"
                  "order by ispolniteli.id"),
              columns({"name", "dat_isp_plan", "prikaz_file", "dat_isp_fact", "id", "opis", "idd", "dat"}), parent)
{
    setKeyField(QStringLiteral("idd"));
    setDateTimeFields({QStringLiteral("dat_isp_plan")});
    setDateTextFields({QStringLiteral("dat_isp_fact"), QStringLiteral("dat")});
    setPerson(QVariant());
}

void MyTaskList::setPerson(const QVariant &person) { setParam(QStringLiteral("p1"), person); }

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
    return assignments::isOverdue(value(row, Deadline), value(row, TaskAccepted));
}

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
    QString words = QStringLiteral("CASE coalesce(%1, %2)").arg(column).arg(int(ReportStatus::New));
    for (const ReportStatus status : {ReportStatus::New, ReportStatus::Accepted, ReportStatus::Rejected})
        words += QStringLiteral(" WHEN %1 THEN '%2'").arg(int(status)).arg(reportStatusName(status));
    return words + QStringLiteral(" ELSE '?' END");
}

} // namespace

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

} // namespace lantira
