#include "events.h"

#include "command.h"
#include "database.h"
#include "engineface.h"
#include "lists.h"
#include "dates.h"
#include "error.h"
#include "files.h"
#include "reportstatus.h"
#include "schema.h"
#include "text.h"

#include <QDateTime>
#include <QIODevice>
#include <QSqlQuery>

namespace lantira::events {

namespace {

QString label(const char *column)
{
    return QString::fromUtf8(schema::column(QStringLiteral("proekti"), QString::fromLatin1(column)).label);
}

// The refusal for an event's inputs; empty when they may be stored. An edit keeps its order:
// `orderFile` null.
QString refusal(const EventFields &e, const QString *orderFile)
{
    // In the order the window shows them.
    const struct
    {
        const char *column;
        bool missing;
    } required[] = {
        {"id_tip", e.section.isNull()},
        {"name", isBlank(e.name)},
        {"dat_isp_plan", !dates::isValidDateText(e.plan)},
        {"prikaz", orderFile && isBlank(*orderFile)},
        {"url", isBlank(e.url)},
        // An edit cannot leave the event without its supervisor.
        {"id_prorektor", !orderFile && e.supervisor.isNull()},
    };
    // Every missing field is collected, so the user gets them in one message rather than one at a
    // time.
    QStringList missing;
    for (const auto &r : required)
        if (r.missing)
            missing << label(r.column);
    if (!missing.isEmpty())
        return incompleteMessage(missing);
    const struct
    {
        const char *column;
        QString value;
    } texts[] = {
        {"name", e.name},
        {"url", e.url},
        {"prikaz_file", orderFile ? documents::bareName(*orderFile) : QString()},
    };
    // Reached only when nothing is missing; the first text that is too wide ends the check. For
    // the order the bare name is measured, because that is what add() stores, not the path.
    for (const auto &t : texts)
        if (QString r = schema::widthRefusal(QStringLiteral("proekti"), QString::fromLatin1(t.column), t.value);
            !r.isEmpty())
            return r;
    return {};
}

// The one rule of who changes an event: its own supervisor.
bool supervises(const QVariant &supervisor, qint64 person)
{
    // A null supervisor would read as 0 through toLongLong(), and 0 stands for no person, so
    // neither may count as a match.
    return person != 0 && !supervisor.isNull() && supervisor.toLongLong() == person;
}

// An event's supervisor by name; converted data may name a person who is no longer listed.
QString supervisorName(const QVariant &fio)
{
    return fio.isNull() ? QStringLiteral("другой руководитель") : fio.toString();
}

// An event in the bin is gone for every change but its restoring and erasing.
const QString InBinCondition = schema::inBin(QStringLiteral("proekti.id"));
const QString NotInBinCondition = QStringLiteral("NOT ") + InBinCondition;

// Refused with `missing` unless the event is there, in the bin or out of it as `inBin` says, and
// unless `person` supervises it.
void ensureSupervisorOf(Database &db, const QVariant &eventId, qint64 person, bool inBin, const QString &missing)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT proekti.name, proekti.id_prorektor, users.fio FROM proekti "
                                         "LEFT JOIN users ON users.id = proekti.id_prorektor WHERE proekti.id=:p1 AND ")
                              + (inBin ? InBinCondition : NotInBinCondition),
                          {{QStringLiteral("p1"), eventId}});
    if (!q.next())
        throw Refused(missing);
    if (!supervises(q.value(1), person))
        throw Refused(NotSupervisor.arg(q.value(0).toString(), supervisorName(q.value(2))));
    q.finish();
}

bool exists(Database &db, const QVariant &eventId)
{
    return db.scalar(QStringLiteral("SELECT id FROM proekti WHERE id=:p1 AND ") + NotInBinCondition,
                     {{QStringLiteral("p1"), eventId}})
        .isValid();
}

// The setting of how long the bin keeps an event.
const QString BinDaysSetting = QStringLiteral("bin_days");

} // namespace

QString incompleteMessage(const QStringList &labels)
{
    QStringList quoted;
    for (const QString &l : labels)
        quoted << QStringLiteral("«%1»").arg(l);
    return Incomplete + QLatin1Char('\n') + MissingFields.arg(quoted.join(QStringLiteral(", ")));
}

// NULL and an empty text both mean not done, as in the condition of markDone(). A missing event
// also reads as not done, so a caller that cares checks first that it exists.
bool isDone(Database &db, const QVariant &eventId)
{
    const QVariant done = db.scalar(QStringLiteral("SELECT dat_isp_fact FROM proekti WHERE id=:p1"),
                                    {{QStringLiteral("p1"), eventId}});
    return !done.isNull() && !done.toString().isEmpty();
}

void ensureExists(Database &db, const QVariant &eventId)
{
    if (!exists(db, eventId))
        throw Refused(Gone);
}

void ensureSupervisedBy(Database &db, const QVariant &eventId, qint64 person)
{
    ensureSupervisorOf(db, eventId, person, false, Gone);
}

// Answers from the list's current row without a query, so it can be out of date;
// ensureSupervisedBy() decides when the change is made. With no current row there is nothing to
// refuse and the text is empty.
QString changeRefusal(const EventList &events, qint64 person)
{
    if (events.currentRow() < 0 || supervises(events.supervisor(), person))
        return {};
    return SupervisedByAnother.arg(supervisorName(events.supervisorName()));
}

void ensureOpen(Database &db, const QVariant &eventId)
{
    if (isInBin(db, eventId))
        throw Refused(Gone);
    if (isDone(db, eventId))
        throw Refused(DoneRefusal);
}

bool isInBin(Database &db, const QVariant &eventId)
{
    return db.scalar(QStringLiteral("SELECT id FROM lantira_bin WHERE id_proekti=:p1"), {{QStringLiteral("p1"), eventId}})
        .isValid();
}

qint64 add(Database &db, const NewEvent &event, const QVector<assignments::NewAssignment> &tasks,
           const Progress &progress)
{
    if (const QString r = refusal({event.section, event.name, event.plan, event.url, event.supervisor, QString()}, &event.orderFile);
        !r.isEmpty())
        throw Refused(r);

    Command insert(db, QStringLiteral("ProgIns"),
                   {QStringLiteral("INSERT INTO proekti (id_tip,name,dat_isp_plan,url,id_prorektor,dat,prikaz,"
                                   "prikaz_file) VALUES\n(:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8)")});
    insert.declareDocumentParam(QStringLiteral("p7"), DocumentSlot::EventOrder);
    // The file is checked before the write begins, so a missing file holds no lock.
    insert.setDocumentFile(QStringLiteral("p7"), event.orderFile);
    insert.setProgress(progress);
    insert.setParam(QStringLiteral("p1"), event.section);
    insert.setParam(QStringLiteral("p2"), event.name);
    insert.setParam(QStringLiteral("p3"), dates::toStorage(QDateTime(dates::parse(event.plan), QTime(0, 0))));
    insert.setParam(QStringLiteral("p4"), event.url);
    insert.setParam(QStringLiteral("p5"), event.supervisor);
    insert.setParam(QStringLiteral("p6"), dates::todayText());
    insert.setParam(QStringLiteral("p8"), documents::bareName(event.orderFile));

    Transaction tx(db);
    // The key comes from the insert itself: another copy's event may land right after this one.
    const qint64 id = insert.execute();
    assignments::addToNewEvent(db, id, tasks);
    tx.commit();
    return id;
}

bool sameFields(const EventFields &a, const EventFields &b)
{
    return sameKey(a.section, b.section) && a.name == b.name && a.plan == b.plan && a.url == b.url
        && sameKey(a.supervisor, b.supervisor) && a.orderFile == b.orderFile;
}

EventFields fields(Database &db, const QVariant &eventId)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT id_tip, name, FORMAT(dat_isp_plan,'dd.MM.yyyy'), url, id_prorektor, prikaz_file "
                                         "FROM proekti WHERE id=:p1 AND ")
                              + NotInBinCondition,
                          {{QStringLiteral("p1"), eventId}});
    if (!q.next())
        throw Refused(Gone);
    EventFields f{q.value(0), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(), q.value(4),
                  q.value(5).toString()};
    db.checkDone(q);
    return f;
}

bool edit(Database &db, const QVariant &eventId, const EventFields &shown, const EventFields &wanted, qint64 person,
          const QString &newOrderFile, const Progress &progress)
{
    const bool replacing = !newOrderFile.isEmpty();
    if (const QString r = refusal(wanted, replacing ? &newOrderFile : nullptr); !r.isEmpty())
        throw Refused(r);
    // The file is opened before the write begins, so a missing one holds no lock.
    qint64 orderSize = 0;
    std::unique_ptr<QIODevice> order = replacing ? openDocumentFile(newOrderFile, orderSize) : nullptr;
    Transaction tx(db);
    ensureSupervisedBy(db, eventId, person);
    ensureOpen(db, eventId);
    // What the window showed must still be what is stored: another copy's edit is never overwritten.
    const EventFields stored = fields(db, eventId);
    if (!sameFields(stored, shown))
        throw Refused(ChangedMeanwhile);
    // Only the columns that change are written: a date stored in another form stays as it is.
    QStringList set;
    QVariantMap values{{QStringLiteral("id"), eventId}};
    const auto change = [&](const char *column, bool same, const QVariant &value) {
        if (same)
            return;
        set << QStringLiteral("%1=:%1").arg(QLatin1String(column));
        values.insert(QLatin1String(column), value);
    };
    change("id_tip", sameKey(stored.section, wanted.section), wanted.section);
    change("name", stored.name == wanted.name, wanted.name);
    change("dat_isp_plan", stored.plan == wanted.plan,
           dates::toStorage(QDateTime(dates::parse(wanted.plan), QTime(0, 0))));
    change("url", stored.url == wanted.url, wanted.url);
    change("id_prorektor", sameKey(stored.supervisor, wanted.supervisor), wanted.supervisor);
    if (set.isEmpty() && !replacing) {
        tx.commit();
        return false;
    }
    db.engine().beginRecordedChange(person, QString());
    if (!set.isEmpty())
        db.exec(QStringLiteral("UPDATE proekti SET %1 WHERE id=:id").arg(set.join(QStringLiteral(", "))), values);
    if (replacing) {
        // The journal's trigger moves the order stored now into the replacement's row, which the
        // history reads; the new one is then written in its place.
        db.exec(QStringLiteral("UPDATE proekti SET prikaz_file=:p1 WHERE id=:p2"),
                {{QStringLiteral("p1"), documents::bareName(newOrderFile)}, {QStringLiteral("p2"), eventId}});
        documents::write(db, DocumentSlot::EventOrder, eventId.toLongLong(), *order, orderSize, progress);
    }
    db.engine().endRecordedChange();
    tx.commit();
    return true;
}

QString dependentsText(const QString &details, const Dependents &d)
{
    return details.arg(d.name).arg(d.tasks).arg(d.reports).arg(files::sizeText(d.documentBytes));
}

Dependents dependents(Database &db, const QVariant &eventId)
{
    const QVariantMap p{{QStringLiteral("p1"), eventId}};
    // The same rows remove() deletes.
    const QString reports =
        QStringLiteral("SELECT id FROM otcet WHERE id_ispoln IN (SELECT id FROM ispolniteli WHERE id_proekti=:p1)");
    // One reading transaction gives the name, the counts and the sizes from the same state of the
    // database.
    Transaction tx(db, Transaction::Reading);
    const QVariant name = db.scalar(QStringLiteral("SELECT name FROM proekti WHERE id=:p1"), p);
    // Tests isValid() rather than isNull(), so that an event whose name is NULL is not taken for a
    // missing one.
    if (!name.isValid())
        throw Refused(Gone);
    Dependents d;
    d.name = name.toString();
    d.tasks = db.scalar(QStringLiteral("SELECT count(*) FROM ispolniteli WHERE id_proekti=:p1"), p).toLongLong();
    // PostgreSQL can demand a name for a subquery in FROM, hence the alias.
    d.reports = db.scalar(QStringLiteral("SELECT count(*) FROM (%1) AS r").arg(reports), p).toLongLong();
    const DocumentColumns order = documentColumns(DocumentSlot::EventOrder);
    const DocumentColumns report = documentColumns(DocumentSlot::ReportFile);
    // Adds the event's own order to the files of its reports: an order of 300 bytes and two
    // reports of 100 give 500. coalesce() turns the NULL sum of a store without matching parts
    // into 0.
    d.documentBytes =
        db.scalar(QStringLiteral("SELECT coalesce(sum(length(bytes)), 0) FROM %1 WHERE owner=:p1").arg(order.store), p)
            .toLongLong() +
        db.scalar(QStringLiteral("SELECT coalesce(sum(length(bytes)), 0) FROM %1 WHERE owner IN (%2)")
                      .arg(report.store, reports),
                  p)
            .toLongLong();
    tx.commit();
    return d;
}

void remove(Database &db, const QVariant &eventId, qint64 person)
{
    Transaction tx(db);
    // One already gone, or in the bin, is no error: nothing of it is left to delete.
    if (!exists(db, eventId)) {
        tx.commit();
        return;
    }
    ensureSupervisedBy(db, eventId, person);
    // Everything under the event stays where it is: the bin's row takes it out of every list.
    db.engine().beginRecordedChange(person, QString());
    db.exec(QStringLiteral("INSERT INTO lantira_bin (id_proekti, dat, id_users) VALUES (:p1, %1, :p2)")
                .arg(db.engine().currentTimeText()),
            {{QStringLiteral("p1"), eventId}, {QStringLiteral("p2"), person}});
    db.engine().endRecordedChange();
    tx.commit();
}

namespace {

// The bin's event as its supervisor finds it there: refused unless it is in the bin and theirs.
void ensureBinnedFor(Database &db, const QVariant &eventId, qint64 person)
{
    ensureSupervisorOf(db, eventId, person, true, NotInBin);
}

// Erases one event and what hangs on it. The journal's row of the erasing is written for the
// event's statement alone, not for each task and report that go with it.
void eraseRows(Database &db, const QVariant &eventId, qint64 person, const QString &note)
{
    const QVariantMap p{{QStringLiteral("p1"), eventId}};
    db.engine().beginRecordedChange(person, note);
    db.exec(QStringLiteral("DELETE FROM proekti WHERE id=:p1"), p);
    db.engine().endRecordedChange();
    // A server removes these with the event already; on a file they go here.
    db.exec(QStringLiteral("DELETE FROM otcet WHERE id_ispoln IN (SELECT id FROM ispolniteli WHERE id_proekti=:p1)"), p);
    db.exec(QStringLiteral("DELETE FROM ispolniteli WHERE id_proekti=:p1"), p);
    db.exec(QStringLiteral("DELETE FROM lantira_bin WHERE id_proekti=:p1"), p);
    db.exec(QStringLiteral("DELETE FROM %1 WHERE owner IN (SELECT id FROM lantira_journal WHERE id_proekti=:p1)")
                .arg(documentColumns(DocumentSlot::ReplacedOrder).store),
            p);
}

} // namespace

void restore(Database &db, const QVariant &eventId, qint64 person)
{
    Transaction tx(db);
    ensureBinnedFor(db, eventId, person);
    db.engine().beginRecordedChange(person, QString());
    db.exec(QStringLiteral("DELETE FROM lantira_bin WHERE id_proekti=:p1"), {{QStringLiteral("p1"), eventId}});
    db.engine().endRecordedChange();
    tx.commit();
}

void erase(Database &db, const QVariant &eventId, qint64 person)
{
    Transaction tx(db);
    ensureBinnedFor(db, eventId, person);
    eraseRows(db, eventId, person, QString());
    tx.commit();
}

int binDays(Database &db)
{
    const QVariant v = db.scalar(QStringLiteral("SELECT value FROM lantira_settings WHERE name=:p1"),
                                 {{QStringLiteral("p1"), BinDaysSetting}});
    bool ok = false;
    const int days = v.toString().toInt(&ok);
    return ok && days >= 0 ? days : DefaultBinDays;
}

void setBinDays(Database &db, int days)
{
    if (days < 0)
        throw Refused(QStringLiteral("Срок хранения в корзине не может быть отрицательным."));
    Transaction tx(db);
    const QVariantMap p{{QStringLiteral("p1"), BinDaysSetting}, {QStringLiteral("p2"), QString::number(days)}};
    if (db.exec(QStringLiteral("UPDATE lantira_settings SET value=:p2 WHERE name=:p1"), p).numRowsAffected() == 0)
        db.exec(QStringLiteral("INSERT INTO lantira_settings (name, value) VALUES (:p1, :p2)"), p);
    tx.commit();
}

QStringList purge(Database &db, int days)
{
    if (days < 0)
        throw Refused(QStringLiteral("Срок хранения в корзине не может быть отрицательным."));
    const QString cutoff = binCutoff(days);
    Transaction tx(db);
    QVector<QVariant> keys;
    QStringList names;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT lantira_bin.id_proekti, proekti.name FROM lantira_bin INNER JOIN proekti "
                                             "ON proekti.id = lantira_bin.id_proekti WHERE lantira_bin.dat < :p1 "
                                             "ORDER BY lantira_bin.id"),
                              {{QStringLiteral("p1"), cutoff}});
        while (q.next()) {
            keys << q.value(0);
            names << q.value(1).toString();
        }
        db.checkDone(q);
    }
    for (const QVariant &key : std::as_const(keys))
        eraseRows(db, key, 0, PurgedNote.arg(days));
    tx.commit();
    return names;
}

QString binCutoff(int days)
{
    // The bin's moments are the database's clock as text; a cut-off of the same form compares alike.
    return QDateTime::currentDateTime().addDays(-days).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

BinCounts countBin(Database &db, int days)
{
    Transaction tx(db, Transaction::Reading);
    BinCounts c;
    c.events = db.scalar(QStringLiteral("SELECT count(*) FROM lantira_bin")).toLongLong();
    c.outstayed = db.scalar(QStringLiteral("SELECT count(*) FROM lantira_bin WHERE dat < :p1"), {{QStringLiteral("p1"), binCutoff(days)}})
                      .toLongLong();
    tx.commit();
    return c;
}

// Returns whether this call set the date. The UPDATE itself tests that the event is still open, so
// a second call matches no row, returns false and leaves the first date in place.
bool markDone(Database &db, const QVariant &eventId, qint64 person)
{
    Transaction tx(db);
    ensureSupervisedBy(db, eventId, person);
    db.engine().beginRecordedChange(person, QString());
    QSqlQuery q = db.exec(QStringLiteral("UPDATE proekti SET dat_isp_fact=:p1 WHERE id=:p2 "
                                         "AND (dat_isp_fact IS NULL OR dat_isp_fact='')"),
                          {{QStringLiteral("p1"), dates::todayText()}, {QStringLiteral("p2"), eventId}});
    // Read before finish(), which makes the query inactive; numRowsAffected() would then give -1.
    const bool stored = q.numRowsAffected() == 1;
    q.finish();
    db.engine().endRecordedChange();
    tx.commit();
    return stored;
}

// One accepted report is enough for a task, whatever its others say. Of three tasks, one with an
// accepted report, one with only unaccepted ones and one with none, the result is 2. An event
// without tasks gives 0 as well, so 0 does not prove that work was done.
int tasksWithoutAcceptedReport(Database &db, const QVariant &eventId)
{
    return db
        .scalar(QStringLiteral("SELECT count(*) FROM ispolniteli WHERE id_proekti=:p1 AND NOT EXISTS("
                               "SELECT 1 FROM otcet WHERE otcet.id_ispoln = ispolniteli.id AND otcet.good = :p2)"),
                {{QStringLiteral("p1"), eventId}, {QStringLiteral("p2"), int(ReportStatus::Accepted)}})
        .toInt();
}

} // namespace lantira::events
