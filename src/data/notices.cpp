/*
 * Finds what a person is to be told and words it in Russian. newsFor picks rows by key between the
 * person's Mark and the highest keys of the moment, while remindersFor picks open tasks by
 * deadline; both yield Notice values, which title, text and summary turn into strings. Neither of
 * them records anything. The mark returned in News has to go to storeMark, and the reminders to
 * storeReminded, or the next call finds the same ones again.
 */
#include "notices.h"

#include "database.h"
#include "reportstatus.h"
#include "schema.h"

#include <QPair>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace lantira::notices {

namespace {

// Binds the names shared by the three statements of newsFor: the lower key is exclusive and the
// upper inclusive. From 10 to 12 gives rows 11 and 12; an upper key at or below the lower one
// gives none.
QVariantMap range(qint64 person, qint64 from, qint64 to)
{
    return {{QStringLiteral("p1"), person}, {QStringLiteral("p2"), from}, {QStringLiteral("p3"), to}};
}

// Notices from the rows of `q`: key, task, event, event name, task text, who, note, version, and
// for a verdict its status after; each of `kind`, or for a verdict of the kind its status makes.
void read(Database &db, QSqlQuery &q, Kind kind, QVector<Notice> &into)
{
    // Either verdict kind makes the loop take the kind from each row. Column 8 is selected only by
    // the verdict statement, so it may be read only in that case.
    const bool verdicts = kind == Kind::Accepted || kind == Kind::Rejected;
    while (q.next()) {
        Notice n;
        n.kind = !verdicts ? kind
                 : reportStatus(q.value(8)) == ReportStatus::Rejected ? Kind::Rejected
                                                                       : Kind::Accepted;
        // The task statement selects the task's key twice to fit the shared column order, so its
        // column 0 is no report key and the notice keeps 0.
        n.report = kind == Kind::NewTask ? 0 : q.value(0).toLongLong();
        n.task = q.value(1).toLongLong();
        n.event = q.value(2).toLongLong();
        n.eventName = q.value(3).toString();
        n.taskText = q.value(4).toString();
        n.who = q.value(5).toString();
        n.note = q.value(6).toString();
        // A stored null version is told as version 1. New tasks select NULL here and get 1 too,
        // though their text shows no version.
        n.version = q.value(7).isNull() ? 1 : q.value(7).toInt();
        into.append(n);
    }
    // next() returns false both after the last row and on an error, so the end of the loop alone
    // does not prove that every row was read.
    db.checkDone(q);
}

// A sentence ending in `last`: a name given with initials already ends in its full stop.
QString ending(const QString &last)
{
    return last.endsWith(QLatin1Char('.')) ? last : last + QLatin1Char('.');
}

} // namespace

Mark storedMark(Database &db, qint64 person, bool *found)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT tasks, journal, reports FROM lantira_seen WHERE person=:p1"),
                          {{QStringLiteral("p1"), person}});
    Mark mark;
    // Without a row the mark stays all zeros, which newsFor would take as "tell everything from
    // the first key on". `found` lets the caller tell that case from a stored mark.
    const bool there = q.next();
    if (there)
        mark = {q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong()};
    db.checkDone(q);
    if (found)
        *found = there;
    return mark;
}

Mark currentMark(Database &db)
{
    // The maxima cover whole tables, not one person's rows. max() over an empty table is NULL,
    // which coalesce turns into 0, the starting value of a Mark.
    QSqlQuery q = db.exec(QStringLiteral("SELECT (SELECT coalesce(max(id), 0) FROM ispolniteli), "
                                         "(SELECT coalesce(max(id), 0) FROM lantira_journal), "
                                         "(SELECT coalesce(max(id), 0) FROM otcet)"));
    Mark mark;
    if (q.next())
        mark = {q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong()};
    db.checkDone(q);
    return mark;
}

News newsFor(Database &db, qint64 person, const Mark &mark)
{
    // The keys given by now bound what is read: a row committed meanwhile is told next time.
    const Mark now = currentMark(db);
    News news;
    // Keeps the mark from moving back when the newest rows were deleted. With a mark of 50 and a
    // highest key of 47 it stays 50, and the range above 50 up to 47 reads nothing.
    news.mark = {std::max(mark.tasks, now.tasks), std::max(mark.journal, now.journal), std::max(mark.reports, now.reports)};

    // Tasks given to the person on an event somebody else supervises.
    QSqlQuery tasks = db.exec(
        QStringLiteral("SELECT i.id, i.id, p.id, p.name, i.opis, u.fio, NULL, NULL FROM ispolniteli i "
                       "INNER JOIN proekti p ON p.id = i.id_proekti LEFT JOIN users u ON u.id = p.id_prorektor "
                       "WHERE i.id_users = :p1 AND i.id > :p2 AND i.id <= :p3 AND coalesce(p.id_prorektor, -1) <> :p1 "
                       "ORDER BY i.id"),
        range(person, mark.tasks, now.tasks));
    // An event without a supervisor still counts as somebody else's: coalesce gives -1, where
    // comparing NULL would drop the row. The LEFT JOIN keeps such a task as well, with an empty
    // name in `who`.
    read(db, tasks, Kind::NewTask, news.notices);

    // Verdicts by somebody else on reports of the person's tasks.
    QSqlQuery verdicts = db.exec(
        QStringLiteral("SELECT j.id_otcet, j.id_ispoln, j.id_proekti, j.event_name, j.task_text, j.fio, j.note, j.ver, "
                       "j.good_after FROM lantira_journal j INNER JOIN ispolniteli i ON i.id = j.id_ispoln "
                       "WHERE i.id_users = :p1 AND j.id > :p2 AND j.id <= :p3 AND j.action = %1 "
                       "AND j.good_after IN (%2, %3) AND coalesce(j.id_users, -1) <> :p1 ORDER BY j.id")
            .arg(int(schema::JournalAction::Verdict))
            .arg(int(ReportStatus::Accepted))
            .arg(int(ReportStatus::Rejected)),
        range(person, mark.journal, now.journal));
    // Accepted stands for both verdicts here, as read() sets the kind row by row. Whatever is not
    // Rejected becomes Accepted there, which holds because the statement admits only these two
    // statuses. The names come from the journal row, but the inner join still needs the task to
    // exist.
    read(db, verdicts, Kind::Accepted, news.notices);

    // Reports by somebody else on events the person supervises.
    QSqlQuery reports = db.exec(
        QStringLiteral("SELECT o.id, o.id_ispoln, p.id, p.name, i.opis, u.fio, NULL, o.ver FROM otcet o "
                       "INNER JOIN ispolniteli i ON i.id = o.id_ispoln INNER JOIN proekti p ON p.id = i.id_proekti "
                       "LEFT JOIN users u ON u.id = o.id_users "
                       "WHERE p.id_prorektor = :p1 AND o.id > :p2 AND o.id <= :p3 AND coalesce(o.id_users, -1) <> :p1 "
                       "ORDER BY o.id"),
        range(person, mark.reports, now.reports));
    read(db, reports, Kind::ReportArrived, news.notices);
    // The notices stand in three groups, tasks, then verdicts, then reports, each by ascending
    // key; they are not merged by time.
    return news;
}

namespace {

// A deadline (dd.MM.yyyy) as text that sorts as its day, in SQL both engines run.
const QString DeadlineOrder = QStringLiteral("substr(i.dat, 7, 4) || substr(i.dat, 4, 2) || substr(i.dat, 1, 2)");
// A task that still waits for its result: no accepted report, its event open and not in the bin.
const QString StillOpen = QStringLiteral("(p.dat_isp_fact IS NULL OR p.dat_isp_fact = '') AND NOT ") + schema::inBin(QStringLiteral("p.id"))
    + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM otcet o WHERE o.id_ispoln = i.id AND o.good = :p3) AND i.dat LIKE '__.__.____'");

} // namespace

QVector<Notice> remindersFor(Database &db, qint64 person, int days, const QDate &today)
{
    // Year, month, day with fixed widths makes text comparison follow the calendar, matching what
    // DeadlineOrder builds from a stored dd.MM.yyyy.
    const QString todayKey = today.toString(QStringLiteral("yyyyMMdd"));
    // A negative `days` counts as 0, which still includes tasks due today. With 3 days on the
    // 10th, the last day included is the 13th.
    const QString untilKey = today.addDays(std::max(days, 0)).toString(QStringLiteral("yyyyMMdd"));
    Transaction tx(db, Transaction::Reading);
    // Keyed by task and kind together, so a task already given as DueSoon is given once more when
    // it becomes Overdue.
    QSet<QPair<qint64, int>> given;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT task, kind FROM lantira_reminded WHERE person=:p1"),
                              {{QStringLiteral("p1"), person}});
        while (q.next())
            given.insert({q.value(0).toLongLong(), q.value(1).toInt()});
        db.checkDone(q);
    }
    QVector<Notice> due;
    // Both statements select the same seven columns, the last being the sortable deadline. `who`
    // is the event's supervisor for the person's own tasks and the executor for supervised ones.
    const auto readRows = [&](QSqlQuery &q, bool own) {
        while (q.next()) {
            Notice n;
            n.task = q.value(0).toLongLong();
            n.event = q.value(1).toLongLong();
            n.eventName = q.value(2).toString();
            n.taskText = q.value(3).toString();
            n.deadline = q.value(4).toString();
            n.who = q.value(5).toString();
            // Strictly before today: on the 10th, a task due on the 10th is still DueSoon and one
            // due on the 9th is Overdue.
            const bool past = q.value(6).toString() < todayKey;
            n.kind = !own ? Kind::SupervisedOverdue : past ? Kind::Overdue : Kind::DueSoon;
            if (!given.contains({n.task, int(n.kind)}))
                due.append(n);
        }
        db.checkDone(q);
    };
    // One set of values serves both statements: p2 bounds only the first, p4 only the second, and
    // p3 is the accepted status inside StillOpen. StillOpen also drops deadlines not shaped like
    // __.__.____, such as empty ones, because DeadlineOrder cuts by fixed positions.
    const QVariantMap values{{QStringLiteral("p1"), person}, {QStringLiteral("p2"), untilKey},
                             {QStringLiteral("p3"), int(ReportStatus::Accepted)}, {QStringLiteral("p4"), todayKey}};
    // The person's own tasks due by then (those past it included).
    QSqlQuery own = db.exec(QStringLiteral("SELECT i.id, p.id, p.name, i.opis, i.dat, u.fio, %1 FROM ispolniteli i "
                                           "INNER JOIN proekti p ON p.id = i.id_proekti LEFT JOIN users u ON u.id = p.id_prorektor "
                                           "WHERE i.id_users = :p1 AND %2 AND %1 <= :p2 ORDER BY i.id")
                                .arg(DeadlineOrder, StillOpen),
                            values);
    readRows(own, true);
    // Other people's tasks past their deadline on the events the person supervises.
    QSqlQuery supervised = db.exec(QStringLiteral("SELECT i.id, p.id, p.name, i.opis, i.dat, u.fio, %1 FROM ispolniteli i "
                                                  "INNER JOIN proekti p ON p.id = i.id_proekti LEFT JOIN users u ON u.id = i.id_users "
                                                  "WHERE p.id_prorektor = :p1 AND i.id_users <> :p1 AND %2 AND %1 < :p4 "
                                                  "ORDER BY i.id")
                                       .arg(DeadlineOrder, StillOpen),
                                   values);
    // A supervisor's own late task on their own event is left out by this statement, since the
    // first one already gives it as Overdue. A task with no executor is left out too, as comparing
    // NULL is not true.
    readRows(supervised, false);
    tx.commit();
    return due;
}

void storeReminded(Database &db, qint64 person, const QVector<Notice> &reminders)
{
    if (reminders.isEmpty())
        return;
    Transaction tx(db);
    // Another copy of the person's may have given some meanwhile: each is kept once.
    for (const Notice &n : reminders) {
        const QVariantMap row{{QStringLiteral("p1"), person}, {QStringLiteral("p2"), n.task}, {QStringLiteral("p3"), int(n.kind)}};
        // An invalid result means that no such row exists yet. The same three values serve the
        // lookup and the insert, so a repeated reminder adds no second row.
        if (!db.scalar(QStringLiteral("SELECT id FROM lantira_reminded WHERE person=:p1 AND task=:p2 AND kind=:p3"), row).isValid())
            db.exec(QStringLiteral("INSERT INTO lantira_reminded (person, task, kind) VALUES (:p1, :p2, :p3)"), row);
    }
    tx.commit();
}

// Overwrites the stored mark without comparing, so a lower one would bring old notices back. The
// mark from newsFor is never below the one it was given.
void storeMark(Database &db, qint64 person, const Mark &mark)
{
    const QVariantMap values{{QStringLiteral("p1"), person},
                             {QStringLiteral("p2"), mark.tasks},
                             {QStringLiteral("p3"), mark.journal},
                             {QStringLiteral("p4"), mark.reports}};
    Transaction tx(db);
    QSqlQuery q = db.exec(QStringLiteral("UPDATE lantira_seen SET tasks=:p2, journal=:p3, reports=:p4 WHERE person=:p1"),
                          values);
    // Has to be read before finish(), which makes the query inactive. An update that writes the
    // same values still counts its row, so 0 means the person has no row yet and the insert
    // follows.
    const bool stored = q.numRowsAffected() > 0;
    q.finish();
    if (!stored)
        db.exec(QStringLiteral("INSERT INTO lantira_seen (person, tasks, journal, reports) VALUES (:p1, :p2, :p3, :p4)"),
                values);
    tx.commit();
}

QString title(const Notice &notice)
{
    switch (notice.kind) {
    case Kind::NewTask:
        return QStringLiteral("Новая задача");
    case Kind::Accepted:
        return QStringLiteral("Отчет принят");
    case Kind::Rejected:
        return QStringLiteral("Отчет отклонен");
    case Kind::ReportArrived:
        return QStringLiteral("Новый отчет");
    case Kind::DueSoon:
        return QStringLiteral("Скоро срок");
    case Kind::Overdue:
        return QStringLiteral("Срок истёк");
    case Kind::SupervisedOverdue:
        return QStringLiteral("Задача просрочена");
    }
    // Reached only by a value outside the enumerators; with no default label, a compiler can warn
    // when a new Kind lacks its case.
    return {};
}

QString text(const Notice &given)
{
    // A name on several lines reads as one in a notice; the note keeps its lines.
    Notice notice = given;
    notice.eventName = given.eventName.simplified();
    notice.taskText = given.taskText.simplified();
    switch (notice.kind) {
    case Kind::NewTask:
        return QStringLiteral("«%1»: %2. Поручил(а): %3").arg(notice.eventName, notice.taskText, ending(notice.who));
    case Kind::Accepted: {
        const QString line = QStringLiteral("«%1»: %2, версия %3. Принял(а): %4")
                                 .arg(notice.eventName, notice.taskText)
                                 .arg(notice.version)
                                 .arg(ending(notice.who));
        // The comment goes on a second line, because summary() keeps only the first line of each
        // text.
        return notice.note.isEmpty() ? line : line + QStringLiteral("\nКомментарий: ") + notice.note;
    }
    case Kind::Rejected:
        return QStringLiteral("«%1»: %2, версия %3. Отклонил(а): %4\nПричина: %5")
            .arg(notice.eventName, notice.taskText)
            .arg(notice.version)
            .arg(ending(notice.who), notice.note);
    case Kind::ReportArrived:
        return QStringLiteral("«%1»: %2, версия %3. Прислал(а): %4")
            .arg(notice.eventName, notice.taskText)
            .arg(notice.version)
            .arg(ending(notice.who));
    case Kind::DueSoon:
        return QStringLiteral("«%1»: %2. Срок исполнения: %3.").arg(notice.eventName, notice.taskText, notice.deadline);
    case Kind::Overdue:
        return QStringLiteral("«%1»: %2. Срок исполнения был %3, отчёт не принят.").arg(notice.eventName, notice.taskText,
                                                                                       notice.deadline);
    case Kind::SupervisedOverdue:
        return QStringLiteral("«%1»: %2. Исполнитель: %3. Срок исполнения был %4, отчёт не принят.")
            .arg(notice.eventName, notice.taskText, notice.who, notice.deadline);
    }
    return {};
}

// Each part has its own limit: ten notices give a heading, eight lines and "…и ещё 2.", whatever
// the number of reminders. An empty part adds not even its heading, so two empty lists give an
// empty string.
QString summary(const QVector<Notice> &notices, const QVector<Notice> &reminders)
{
    // Short: the first few of each part in full, the rest counted.
    constexpr int Shown = 8;
    QStringList lines;
    const auto part = [&](const QString &heading, const QVector<Notice> &list) {
        if (list.isEmpty())
            return;
        lines << heading;
        // Cutting at the first line break leaves out a verdict's reason or comment, so each notice
        // takes one line.
        for (int i = 0; i < std::min<int>(Shown, list.size()); ++i)
            lines << QStringLiteral("• %1. %2").arg(title(list.at(i)), text(list.at(i)).section(QLatin1Char('\n'), 0, 0));
        if (list.size() > Shown)
            lines << QStringLiteral("…и ещё %1.").arg(list.size() - Shown);
    };
    part(QStringLiteral("Пока вас не было:"), notices);
    part(QStringLiteral("Сроки:"), reminders);
    return lines.join(QLatin1Char('\n'));
}

} // namespace lantira::notices
