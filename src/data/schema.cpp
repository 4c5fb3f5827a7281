#include "schema.h"

#include "access.h"
#include "database.h"
#include "engineface.h"
#include "error.h"

namespace lantira::schema {

const std::vector<Table> &tables()
{
    static const std::vector<Table> all = {
        {"S_razdel", {{"id", Kind::Key}, {"tip_name", Kind::Text, 255, "Раздел"}}, std::nullopt},
        {"s_file_opis", {{"id", Kind::Key}, {"file_opis", Kind::Text, 255, "Тип документа"}}, std::nullopt},
        {"users",
         {{"id", Kind::Key},
          {"fio", Kind::Text, 100, "ФИО"},
          {"mon", Kind::Integer},
          {"pror", Kind::Integer},
          {"pass", Kind::Password}},
         std::nullopt},
        {"proekti",
         {{"id", Kind::Key},
          {"id_tip", Kind::Integer, 0, "Направление"},
          {"name", Kind::Text, 50, "Наименование"},
          {"dat_isp_plan", Kind::DateTime, 0, "Срок исполнения по плану"},
          {"prikaz", Kind::Document, 0, "Скан приказа/распоряжения"},
          {"prikaz_file", Kind::Text, 150, "Имя файла приказа/распоряжения"},
          {"progr_opis", Kind::LongBinary},
          {"otcet", Kind::LongBinary},
          {"url", Kind::Text, 250, "Ссылка на официальный сайт"},
          {"id_prorektor", Kind::Integer, 0, "Курирующий проректор"},
          {"dat_isp_fact", Kind::TextDate, 10},
          {"reg_list", Kind::LongBinary},
          {"dat", Kind::TextDate, 10}},
         DocumentSlot::EventOrder},
        {"ispolniteli",
         {{"id", Kind::Key},
          {"id_proekti", Kind::Integer},
          {"id_users", Kind::Integer, 0, "Исполнитель"},
          {"opis", Kind::Text, 150, "Задание"},
          {"dat", Kind::TextDate, 10, "Срок исполнения"}},
         std::nullopt},
        {"otcet",
         {{"id", Kind::Key},
          {"id_ispoln", Kind::Integer},
          {"id_users", Kind::Integer},
          {"dat", Kind::TextDate, 10},
          {"file1", Kind::Document},
          {"id_file_opis", Kind::Integer},
          {"opis", Kind::Text},
          {"file_name", Kind::Text, 150, "Имя файла отчета"},
          {"ver", Kind::Integer, 0, "", "1"},
          {"good", Kind::Integer, 0, "", "0"},
          {"id_proekti", Kind::Integer}},
         DocumentSlot::ReportFile},
        // One row per judgement, written by the database itself (journalStatements) and never
        // changed: what was judged is copied in as it was then, so the row outlives the event.
        {"lantira_journal",
         {{"id", Kind::Key},
          {"dat", Kind::Text},
          {"id_users", Kind::Integer},
          {"fio", Kind::Text},
          {"action", Kind::Integer},
          {"id_proekti", Kind::Integer},
          {"event_name", Kind::Text},
          {"id_ispoln", Kind::Integer},
          {"task_text", Kind::Text},
          {"id_otcet", Kind::Integer},
          {"ver", Kind::Integer},
          {"good_before", Kind::Integer},
          {"good_after", Kind::Integer},
          {"note", Kind::Text, 1000, "Причина или комментарий"},
          {"field", Kind::Text},
          {"old_value", Kind::Text},
          {"new_value", Kind::Text}},
         // The order a replacement took off its event, kept by the replacement's row.
         DocumentSlot::ReplacedOrder,
         false},
        // The events in the bin: out of every list and unchangeable until restored or erased.
        {"lantira_bin", {{"id", Kind::Key}, {"id_proekti", Kind::Integer}, {"dat", Kind::Text}, {"id_users", Kind::Integer}},
         std::nullopt,
         false},
        // Which reminders of a deadline each person was given: one per task and kind (notices.h).
        {"lantira_reminded",
         {{"id", Kind::Key}, {"person", Kind::Integer}, {"task", Kind::Integer}, {"kind", Kind::Integer}},
         std::nullopt,
         false},
        // Settings of the whole database (name, value), such as how long the bin keeps an event.
        {"lantira_settings", {{"id", Kind::Key}, {"name", Kind::Text}, {"value", Kind::Text}}, std::nullopt, false},
        // How far each person has been told of what others did (notices.h).
        {"lantira_seen",
         {{"id", Kind::Key},
          {"person", Kind::Integer},
          {"tasks", Kind::Integer},
          {"journal", Kind::Integer},
          {"reports", Kind::Integer}},
         std::nullopt,
         false},
    };
    return all;
}

// Both names must match in letter case: S_razdel is found, s_razdel throws.
const Column &column(const QString &table, const QString &name)
{
    for (const Table &t : tables()) {
        if (table != QLatin1String(t.name))
            continue;
        for (const Column &c : t.columns)
            if (name == QLatin1String(c.name))
                return c;
    }
    throw Error(QStringLiteral("Столбец %1.%2 не описан в схеме.").arg(table, name));
}

qsizetype characterCount(const QString &text)
{
    // QString::size() counts UTF-16 units, so an emoji outside the basic plane is 2 there but 1
    // here.
    return text.toUcs4().size();
}

QString widthRefusal(const QString &table, const QString &name, const QString &value)
{
    const Column &c = column(table, name);
    const qsizetype count = characterCount(value);
    // A width of 0 sets no limit. An event name of 50 characters passes; one of 51 gives a refusal
    // naming both 50 and 51.
    if (c.width == 0 || count <= c.width)
        return {};
    return QStringLiteral("Поле «%1» может содержать не более %2 символов, а введено %3. "
                          "Сократите его; ничего не записано.")
        .arg(QString::fromUtf8(c.label))
        .arg(c.width)
        .arg(count);
}

int widthOf(ColumnName c)
{
    return column(QString::fromLatin1(c.table), QString::fromLatin1(c.column)).width;
}

QString widthRefusal(ColumnName c, const QString &value)
{
    return widthRefusal(QString::fromLatin1(c.table), QString::fromLatin1(c.column), value);
}

namespace {

QString columnDefinition(const Column &c, const EngineFace &engine)
{
    const QString name = QLatin1String(c.name);
    // Keys are never reused on either engine.
    if (c.kind == Kind::Key)
        return name + QLatin1Char(' ') + engine.columnType(c.kind);
    // For example, otcet.ver gets its type and DEFAULT 1 but no check, as its width is 0, while
    // users.fio gets CHECK (length(fio) <= 100) and no default. A null passes such a check, since
    // SQL refuses a row only when the check is false.
    QString definition = name + QLatin1Char(' ') + engine.columnType(c.kind);
    // Widths are enforced here so a longer value is refused, never cut.
    if (c.width > 0)
        definition += QStringLiteral(" CHECK (length(%1) <= %2)").arg(name).arg(c.width);
    // The first character tells whether there is a default, so initial must point to a string even
    // when there is none. Its text enters the SQL as it stands; a text default would have to bring
    // its own quotes.
    if (*c.initial)
        definition += QStringLiteral(" DEFAULT ") + QLatin1String(c.initial);
    return definition;
}

} // namespace

QString tableStatement(const Table &t, const EngineFace &engine)
{
    QStringList columns;
    for (const Column &c : t.columns)
        columns.append(columnDefinition(c, engine));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(t.name), columns.join(QStringLiteral(", ")));
}

const Table &table(const QString &name)
{
    for (const Table &t : tables())
        if (name == QLatin1String(t.name))
            return t;
    throw Error(QStringLiteral("Таблица %1 не описана в схеме.").arg(name));
}

namespace {

// A reminder is given once; a supervisor's overdue tasks are found from their events (without it,
// every task of the database was read: about a second at 600,000 tasks).
QStringList reminderIndexes()
{
    return {QStringLiteral("CREATE UNIQUE INDEX lantira_reminded_once ON lantira_reminded (person, task, kind)"),
            QStringLiteral("CREATE INDEX proekti_prorektor ON proekti (id_prorektor)")};
}

// An event is in the bin once; the settings are found by name.
QStringList binIndexes()
{
    return {QStringLiteral("CREATE UNIQUE INDEX lantira_bin_event ON lantira_bin (id_proekti)"),
            QStringLiteral("CREATE UNIQUE INDEX lantira_settings_name ON lantira_settings (name)")};
}

} // namespace

QStringList journalUpgradeStatements(const EngineFace &engine)
{
    // The journal as version 4 had it: its later columns, tables and triggers come with their own steps.
    Table journal = table(QStringLiteral("lantira_journal"));
    journal.columns.resize(journal.columns.size() - 3);
    const std::vector<JournalTrigger> all = journalTriggers(engine);
    return QStringList{tableStatement(journal, engine), tableStatement(table(QStringLiteral("lantira_seen")), engine),
                       QStringLiteral("CREATE INDEX lantira_journal_event ON lantira_journal (id_proekti)"),
                       QStringLiteral("CREATE INDEX lantira_journal_report ON lantira_journal (id_otcet)"),
                       QStringLiteral("CREATE UNIQUE INDEX lantira_seen_person ON lantira_seen (person)")}
        + engine.journalTriggers(std::vector<JournalTrigger>(all.begin(), all.begin() + 3));
}

QStringList documentStoreStatements(const DocumentColumns &d, const EngineFace &engine)
{
    // The primary key lets a part number occur once per owner. The table declares no foreign key,
    // so removing the parts with their row rests on what partsFollowRow adds.
    return QStringList{QStringLiteral("CREATE TABLE %1 (owner %2 NOT NULL, part INTEGER NOT NULL, bytes %3 NOT NULL, "
                                      "PRIMARY KEY (owner, part))")
                           .arg(d.store, engine.columnType(Kind::Integer), engine.columnType(Kind::LongBinary))}
        + engine.partsFollowRow(d.store, d.table);
}

QStringList statements(const EngineFace &engine)
{
    QStringList all = engine.schemaPrelude();
    for (const Table &t : tables())
        all.append(tableStatement(t, engine));
    // Document bytes live beside their rows, not inside them: a row holding a large document
    // would be rewritten whole, in memory, by every update of any of its columns. They are stored
    // as parts, each written once straight from the file and read back one at a time, so that no
    // engine ever holds a whole document as one value.
    for (const Table &t : tables()) {
        if (!t.documents)
            continue;
        all << documentStoreStatements(documentColumns(*t.documents), engine);
    }
    // Lists join through these keys; without indexes every list would scan whole tables.
    all << QStringLiteral("CREATE INDEX ispolniteli_proekti ON ispolniteli (id_proekti)")
        << QStringLiteral("CREATE INDEX ispolniteli_users ON ispolniteli (id_users)")
        << QStringLiteral("CREATE INDEX otcet_ispoln ON otcet (id_ispoln)")
        << QStringLiteral("CREATE INDEX proekti_plan ON proekti (dat_isp_plan)");
    return all + binIndexes() + reminderIndexes() + journalStatements(engine) + engine.schemaStamp();
}

namespace {

// A field whose change the journal records: its column and its value as the windows show it.
struct EditedField
{
    const char *column;
    QString shown; // the value as an expression of `%1`, the row (old or new)
};

QString quoted(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// One journal row per field of `table` whose value the update changed, each with its old and new
// value as shown; `keys` names the rest of the row (columns, then their values of `new`).
QString changedFieldRows(const EngineFace &engine, const QString &table, const std::vector<EditedField> &fields,
                         JournalAction action, const QString &keyColumns, const QString &keyValues)
{
    QStringList changed;
    for (const EditedField &f : fields)
        changed << QStringLiteral("SELECT %1 AS field, %2 AS old_value, %3 AS new_value WHERE old.%4 IS DISTINCT FROM new.%4")
                       .arg(quoted(QString::fromUtf8(column(table, QLatin1String(f.column)).label)),
                            f.shown.arg(QStringLiteral("old")), f.shown.arg(QStringLiteral("new")), QLatin1String(f.column));
    const QString person = engine.judgementPerson();
    return QStringLiteral("INSERT INTO lantira_journal (dat, id_users, fio, action, %1, field, old_value, new_value, note) "
                          "SELECT %2, %3, (SELECT fio FROM users WHERE id = %3), %4, %5, f.field, f.old_value, f.new_value, %6 "
                          "FROM (%7) AS f")
        .arg(keyColumns, engine.currentTimeText(), person)
        .arg(int(action))
        .arg(keyValues, engine.judgementNote(), changed.join(QStringLiteral(" UNION ALL ")));
}

// The fields of an event its supervisor edits.
QString editedRows(const EngineFace &engine)
{
    return changedFieldRows(engine, QStringLiteral("proekti"),
                            {{"id_tip", QStringLiteral("(SELECT tip_name FROM S_razdel WHERE id = %1.id_tip)")},
                             {"name", QStringLiteral("%1.name")},
                             {"dat_isp_plan", engine.dayText(QStringLiteral("%1.dat_isp_plan"))},
                             {"url", QStringLiteral("%1.url")},
                             {"id_prorektor", QStringLiteral("(SELECT fio FROM users WHERE id = %1.id_prorektor)")}},
                            JournalAction::EventEdited, QStringLiteral("id_proekti, event_name"),
                            QStringLiteral("new.id, new.name"));
}

// The fields of a task its event's supervisor changes.
QString taskEditedRows(const EngineFace &engine)
{
    return changedFieldRows(engine, QStringLiteral("ispolniteli"),
                            {{"id_users", QStringLiteral("(SELECT fio FROM users WHERE id = %1.id_users)")},
                             {"opis", QStringLiteral("%1.opis")},
                             {"dat", QStringLiteral("%1.dat")}},
                            JournalAction::TaskEdited, QStringLiteral("id_proekti, event_name, id_ispoln, task_text"),
                            QStringLiteral("new.id_proekti, (SELECT name FROM proekti WHERE id = new.id_proekti), new.id, new.opis"));
}

// The columns of proekti an edit changes, for the trigger's event.
QString editedColumns()
{
    // Keep this in step with the fields in editedRows. The trigger fires only for an update that
    // sets one of these columns, so a column listed only there would go unrecorded when it is
    // changed alone.
    return QStringLiteral("id_tip, name, dat_isp_plan, url, id_prorektor");
}

// A row of the journal about an event as a whole (`event`: the key's expression, `name`: its name's)
// or a task of it (`task`, `taskText`), with an old value.
QString eventRow(const EngineFace &engine, JournalAction action, const QString &event, const QString &name,
                 const QString &task = QStringLiteral("NULL"), const QString &taskText = QStringLiteral("NULL"),
                 const QString &field = QStringLiteral("NULL"), const QString &oldValue = QStringLiteral("NULL"),
                 const QString &newValue = QStringLiteral("NULL"))
{
    const QString person = engine.judgementPerson();
    return QStringLiteral("INSERT INTO lantira_journal (dat, id_users, fio, action, id_proekti, event_name, id_ispoln, task_text, "
                          "field, old_value, new_value, note) SELECT %1, %2, (SELECT fio FROM users WHERE id = %2), %3, %4, %5, "
                          "%6, %7, %8, %9, %10, %11")
        .arg(engine.currentTimeText(), person)
        .arg(int(action))
        .arg(event, name, task, taskText, field, oldValue, newValue, engine.judgementNote());
}

// The replaced order's row, and its parts moved from the event to that row: the newest row of the
// event's journal is the one just written, as writers take turns.
QString orderReplacedRows(const EngineFace &engine)
{
    const DocumentColumns order = documentColumns(DocumentSlot::EventOrder);
    const DocumentColumns kept = documentColumns(DocumentSlot::ReplacedOrder);
    return eventRow(engine, JournalAction::OrderReplaced, QStringLiteral("new.id"), QStringLiteral("new.name"),
                    QStringLiteral("NULL"), QStringLiteral("NULL"),
                    quoted(QString::fromUtf8(column(QStringLiteral("proekti"), QStringLiteral("prikaz")).label)),
                    QStringLiteral("old.prikaz_file"), QStringLiteral("new.prikaz_file"))
        + QStringLiteral("; INSERT INTO %1 (owner, part, bytes) SELECT (SELECT max(id) FROM lantira_journal WHERE id_proekti = "
                         "new.id AND action = %2), part, bytes FROM %3 WHERE owner = new.id; DELETE FROM %3 WHERE owner = new.id")
              .arg(kept.store)
              .arg(int(JournalAction::OrderReplaced))
              .arg(order.store);
}

} // namespace

QStringList journalStatements(const EngineFace &engine)
{
    // Read by event (the history) and by report (the reason shown beside it).
    return QStringList{QStringLiteral("CREATE INDEX lantira_journal_event ON lantira_journal (id_proekti)"),
                       QStringLiteral("CREATE INDEX lantira_journal_report ON lantira_journal (id_otcet)"),
                       QStringLiteral("CREATE UNIQUE INDEX lantira_seen_person ON lantira_seen (person)")}
        + engine.journalTriggers(journalTriggers(engine));
}

QStringList editJournalStatements(const EngineFace &engine)
{
    QStringList all;
    for (const char *c : {"field", "old_value", "new_value"})
        all << QStringLiteral("ALTER TABLE lantira_journal ADD COLUMN %1 %2").arg(QLatin1String(c), engine.columnType(Kind::Text));
    return all + engine.journalTriggers({journalTriggers(engine).at(3)});
}

QString inBin(const QString &event)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM lantira_bin WHERE lantira_bin.id_proekti = %1)").arg(event);
}

QStringList reminderStatements(const EngineFace &engine)
{
    return QStringList{tableStatement(table(QStringLiteral("lantira_reminded")), engine)} + reminderIndexes();
}

QStringList correctionStatements(const EngineFace &engine)
{
    const std::vector<JournalTrigger> all = journalTriggers(engine);
    return QStringList{tableStatement(table(QStringLiteral("lantira_bin")), engine),
                       tableStatement(table(QStringLiteral("lantira_settings")), engine)}
        + documentStoreStatements(documentColumns(DocumentSlot::ReplacedOrder), engine) + binIndexes()
        + engine.journalTriggers(std::vector<JournalTrigger>(all.begin() + 4, all.end()));
}

std::vector<JournalTrigger> journalTriggers(const EngineFace &engine)
{
    const QString person = engine.judgementPerson();
    // Each value as it is at the moment of the judgement; scalar reads, so that a row is written
    // even where something it names is gone.
    const auto row = [&](int action, const QString &event, const QString &task, const QString &report,
                         const QString &version, const QString &before, const QString &after) {
        const QString eventKey = event.isEmpty() ? QStringLiteral("(SELECT id_proekti FROM ispolniteli WHERE id = %1)").arg(task)
                                                 : event;
        return QStringLiteral("INSERT INTO lantira_journal (dat, id_users, fio, action, id_proekti, event_name, id_ispoln, "
                              "task_text, id_otcet, ver, good_before, good_after, note) SELECT %1, %2, "
                              "(SELECT fio FROM users WHERE id = %2), %3, %4, (SELECT name FROM proekti WHERE id = %4), "
                              "%5, %6, %7, %8, %9, %10, %11")
            .arg(engine.currentTimeText(), person)
            .arg(action)
            .arg(eventKey, task.isEmpty() ? QStringLiteral("NULL") : task,
                 task.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("(SELECT opis FROM ispolniteli WHERE id = %1)").arg(task),
                 report, version, before, after, engine.judgementNote());
    };
    const QString null = QStringLiteral("NULL");
    const std::vector<JournalTrigger> triggers{
        {journalTriggerNames().at(0), QStringLiteral("otcet"), QStringLiteral("UPDATE OF good"), QStringLiteral("1 = 1"),
         row(int(JournalAction::Verdict), QString(), QStringLiteral("new.id_ispoln"), QStringLiteral("new.id"),
             QStringLiteral("coalesce(new.ver, 1)"), QStringLiteral("old.good"), QStringLiteral("new.good"))},
        {journalTriggerNames().at(1), QStringLiteral("otcet"), QStringLiteral("DELETE"), QStringLiteral("1 = 1"),
         row(int(JournalAction::ReportDeleted), QString(), QStringLiteral("old.id_ispoln"), QStringLiteral("old.id"),
             QStringLiteral("coalesce(old.ver, 1)"), QStringLiteral("old.good"), null)},
        {journalTriggerNames().at(2), QStringLiteral("proekti"), QStringLiteral("UPDATE OF dat_isp_fact"),
         QStringLiteral("(old.dat_isp_fact IS NULL OR old.dat_isp_fact = '') AND new.dat_isp_fact IS NOT NULL "
                        "AND new.dat_isp_fact <> ''"),
         row(int(JournalAction::EventDone), QStringLiteral("new.id"), QString(), null, null, null, null)},
        {journalTriggerNames().at(3), QStringLiteral("proekti"), QStringLiteral("UPDATE OF ") + editedColumns(),
         QStringLiteral("1 = 1"), editedRows(engine)},
        {journalTriggerNames().at(4), QStringLiteral("proekti"), QStringLiteral("UPDATE OF prikaz_file"), QStringLiteral("1 = 1"),
         orderReplacedRows(engine)},
        {journalTriggerNames().at(5), QStringLiteral("ispolniteli"), QStringLiteral("UPDATE OF id_users, opis, dat"),
         QStringLiteral("1 = 1"), taskEditedRows(engine)},
        {journalTriggerNames().at(6), QStringLiteral("ispolniteli"), QStringLiteral("DELETE"), QStringLiteral("1 = 1"),
         eventRow(engine, JournalAction::TaskRemoved, QStringLiteral("old.id_proekti"),
                  QStringLiteral("(SELECT name FROM proekti WHERE id = old.id_proekti)"), QStringLiteral("old.id"),
                  QStringLiteral("old.opis"), QStringLiteral("NULL"), QStringLiteral("(SELECT fio FROM users WHERE id = old.id_users)"))},
        {journalTriggerNames().at(7), QStringLiteral("lantira_bin"), QStringLiteral("INSERT"), QStringLiteral("1 = 1"),
         eventRow(engine, JournalAction::EventBinned, QStringLiteral("new.id_proekti"),
                  QStringLiteral("(SELECT name FROM proekti WHERE id = new.id_proekti)"))},
        {journalTriggerNames().at(8), QStringLiteral("lantira_bin"), QStringLiteral("DELETE"), QStringLiteral("1 = 1"),
         eventRow(engine, JournalAction::EventRestored, QStringLiteral("old.id_proekti"),
                  QStringLiteral("(SELECT name FROM proekti WHERE id = old.id_proekti)"))},
        {journalTriggerNames().at(9), QStringLiteral("proekti"), QStringLiteral("DELETE"), QStringLiteral("1 = 1"),
         eventRow(engine, JournalAction::EventErased, QStringLiteral("old.id"), QStringLiteral("old.name"))},
    };
    return triggers;
}

const QStringList &journalTriggerNames()
{
    static const QStringList names{QStringLiteral("lantira_journal_verdict"),       QStringLiteral("lantira_journal_report_deleted"),
                                   QStringLiteral("lantira_journal_event_done"),    QStringLiteral("lantira_journal_event_edited"),
                                   QStringLiteral("lantira_journal_order_replaced"), QStringLiteral("lantira_journal_task_edited"),
                                   QStringLiteral("lantira_journal_task_removed"),  QStringLiteral("lantira_journal_event_binned"),
                                   QStringLiteral("lantira_journal_event_restored"), QStringLiteral("lantira_journal_event_erased")};
    return names;
}

QString movedTableStatement()
{
    // Read at the start of every writing transaction; it holds one row at most.
    return QStringLiteral("CREATE TABLE %1 (address TEXT NOT NULL, moved_at TEXT NOT NULL)").arg(MovedTable);
}

void create(Database &db)
{
    Transaction tx(db);
    for (const QString &statement : statements(db.engine()))
        db.exec(statement);
    // This runs once the tables exist and before the commit, so that tables and access take effect
    // together.
    access::install(db);
    tx.commit();
}

int currentVersionAt(const QString &location)
{
    return EngineFace::forLocation(location)->currentSchemaVersion();
}

} // namespace lantira::schema
