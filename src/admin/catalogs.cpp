/*
 * Carries out administrative edits to people, sections, document types and the supervisors of
 * events, throwing Refused when a rule is broken. Name checks that need no stored rows run first;
 * lookups, duplicate searches and the writes that depend on them then share one Transaction, and a
 * throw skips its commit. Sections and document types use the same add, rename, remove and list
 * code, steered by a Catalog of table names, column names and message words. Adding a person, or
 * changing a password, login flag or role, also calls into access before the commit.
 */
#include "catalogs.h"

#include "data/access.h"
#include "data/database.h"
#include "data/engineface.h"
#include "data/error.h"
#include "data/passwords.h"
#include "data/people.h"
#include "data/schema.h"
#include "data/text.h"

#include <QSqlQuery>

#include <optional>

namespace lantira::admin {

namespace {

// What users.pass holds: a hash in a file; nothing on a server, whose roles carry the passwords.
QVariant storedPassword(Database &db, const QString &password)
{
    // The null QVariant still carries the string type, so the column receives NULL and not an
    // empty string.
    return password.isEmpty() || !db.engine().keepsPasswordHashes() ? QVariant(QMetaType::fromType<QString>())
                                              : QVariant(passwords::hash(password));
}

// Characters that break a line or a column, or show nothing: they let one name pass for another.
bool isHidden(char32_t c)
{
    // Other_Format covers characters such as the zero-width space U+200B. An ordinary space
    // belongs to none of these categories and stays allowed.
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString escaped(char32_t c)
{
    switch (c) {
    case U'\n':
        return QStringLiteral("\\n");
    case U'\t':
        return QStringLiteral("\\t");
    case U'\r':
        return QStringLiteral("\\r");
    // A backslash is not hidden, but visible sends it here too, so that an escape can be told from
    // the same characters typed literally.
    case U'\\':
        return QStringLiteral("\\\\");
    default:
        break;
    }
    if (c < 0x100)
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    if (c < 0x10000)
        return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    return QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
}

// Names that a reader of the lists cannot tell apart compare equal.
QString comparable(const QString &name)
{
    // Composition makes a letter with a combining mark equal to its single-character form,
    // simplified trims the ends and collapses runs of blanks, and folding drops letter case. "
    // Раздел   ОДИН " and "Раздел один" both become "раздел один".
    return name.normalized(QString::NormalizationForm_C).simplified().toCaseFolded();
}

// The statement must select the key first and the name second.
QList<NamedRow> namedRows(Database &db, const QString &statement)
{
    QList<NamedRow> rows;
    QSqlQuery q = db.exec(statement);
    while (q.next())
        rows.append({q.value(0).toLongLong(), q.value(1).toString()});
    return rows;
}

// A name too wide for its column is refused with the column's name and width on either engine,
// before the database is asked.
void checkWidth(const QString &table, const QString &column, const QString &name)
{
    if (const QString refusal = schema::widthRefusal(table, column, name); !refusal.isEmpty())
        throw Refused(refusal);
}

// Table and column names below come from this file only.

// The stored row, other than `self`, whose name a reader of the lists could not tell from `name`.
std::optional<NamedRow> namesake(Database &db, const QString &table, const QString &column, const QString &name,
                                 std::optional<qint64> self)
{
    // The comparison happens here and not in SQL because it needs comparable, so every row of the
    // table is read. Ordering by id makes the lowest matching key the one reported.
    const QString key = comparable(name);
    for (const NamedRow &row : namedRows(db, QStringLiteral("SELECT id, %1 FROM %2 ORDER BY id").arg(column, table))) {
        // An empty `self` differs from every id, so when a row is being added no stored row is
        // exempt.
        if (row.id != self && comparable(row.name) == key)
            return row;
    }
    return std::nullopt;
}

// The value of `column` in row `id` of `table`; a key that names no row is refused, `missing`
// saying whose.
QString storedName(Database &db, const QString &table, const QString &column, qint64 id, const QString &missing)
{
    // Also serves as the existence check for callers: an UPDATE or DELETE that matches no row
    // would otherwise pass without an error.
    QSqlQuery q
        = db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE id = :id").arg(column, table), {{QStringLiteral("id"), id}});
    if (!q.next())
        throw Refused(MissingRowRefusal.arg(missing, QString::number(id)));
    return q.value(0).toString();
}

// A directory of names, and the rows that name its entries.
struct Catalog
{
    QString table;
    QString column;
    // The subject of the name refusals, while `kind` is what other refusals call an entry and
    // `missing` is the wording for a key that names no row.
    QString field;
    QString kind;
    QString missing;
    // The table and column that hold keys of this directory's entries; removeNamed counts matches
    // there before deleting.
    QString usedBy;
    QString usedByColumn;
    // A word for the in-use refusal, not a table name.
    QString users;
};

const Catalog &sectionCatalog()
{
    // The values are positional and all eight members are QString, so two swapped entries would
    // still compile; keep them in the order the struct declares.
    static const Catalog catalog{QStringLiteral("S_razdel"), QStringLiteral("tip_name"), SectionNameField,
                                 SectionKind,                MissingSection,             QStringLiteral("proekti"),
                                 QStringLiteral("id_tip"),   SectionUsers};
    return catalog;
}

const Catalog &docTypeCatalog()
{
    static const Catalog catalog{QStringLiteral("s_file_opis"), QStringLiteral("file_opis"),    DocTypeNameField,
                                 DocTypeKind,                   MissingDocType,                 QStringLiteral("otcet"),
                                 QStringLiteral("id_file_opis"), DocTypeUsers};
    return catalog;
}

// The rules a name of the directory follows before the database is asked.
void checkCatalogName(const Catalog &c, const QString &name)
{
    checkName(name, c.field);
    checkWidth(c.table, c.column, name);
}

void refuseNamesake(Database &db, const Catalog &c, const QString &name, std::optional<qint64> self)
{
    // The new name has already passed checkName and is shown as it is; the stored one goes through
    // visible because its row is not checked here.
    if (const std::optional<NamedRow> other = namesake(db, c.table, c.column, name, self))
        throw Refused(DuplicateNameRefusal.arg(c.kind, name, QString::number(other->id), visible(other->name)));
}

qint64 addNamed(Database &db, const Catalog &c, const QString &name)
{
    checkCatalogName(c, name);
    // Opened before the duplicate search, so that the search and the insert belong to the same
    // transaction.
    Transaction tx(db);
    refuseNamesake(db, c, name, std::nullopt);
    const qint64 id
        = db.insertedKey(db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (:name)").arg(c.table, c.column),
                                 {{QStringLiteral("name"), name}}))
              .toLongLong();
    tx.commit();
    return id;
}

QString renameNamed(Database &db, const Catalog &c, qint64 id, const QString &name)
{
    checkCatalogName(c, name);
    Transaction tx(db);
    // Read before the update, as the former name is the return value. An unknown key is therefore
    // refused before any duplicate is looked for.
    const QString before = storedName(db, c.table, c.column, id, c.missing);
    // Passing the row's own id lets a name change only in letter case or blanks.
    refuseNamesake(db, c, name, id);
    db.exec(QStringLiteral("UPDATE %1 SET %2 = :name WHERE id = :id").arg(c.table, c.column),
            {{QStringLiteral("name"), name}, {QStringLiteral("id"), id}});
    tx.commit();
    return before;
}

// An entry still named by a row stays: the row would point nowhere and drop out of the lists.
QString removeNamed(Database &db, const Catalog &c, qint64 id)
{
    Transaction tx(db);
    // The name has to be read while the row exists: it is used in the refusal and returned after
    // the delete.
    const QString name = storedName(db, c.table, c.column, id, c.missing);
    const qint64 users
        = db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = :id").arg(c.usedBy, c.usedByColumn),
                    {{QStringLiteral("id"), id}})
              .toLongLong();
    if (users > 0)
        throw Refused(InUseRefusal.arg(c.kind, visible(name), QString::number(id), c.users, QString::number(users)));
    db.exec(QStringLiteral("DELETE FROM %1 WHERE id = :id").arg(c.table), {{QStringLiteral("id"), id}});
    tx.commit();
    return name;
}

// In the order of the program's lists.
QList<NamedRow> listed(Database &db, const Catalog &c)
{
    // The id settles the order of names the collation treats as equal.
    return namedRows(db, QStringLiteral("SELECT id, %1 FROM %2 ORDER BY %1 COLLATE RU, id").arg(c.column, c.table));
}

// The two flags stay QVariant so that NULL can be told from 0; takingSupervisor depends on that
// for mon.
struct StoredPerson
{
    QString fio;
    QVariant mon;
    QVariant pror;
};

// Some callers drop the result and use the call only to refuse a key that names nobody.
StoredPerson storedPerson(Database &db, qint64 id)
{
    QSqlQuery q
        = db.exec(QStringLiteral("SELECT fio, mon, pror FROM users WHERE id = :id"), {{QStringLiteral("id"), id}});
    if (!q.next())
        throw Refused(MissingRowRefusal.arg(MissingPerson, QString::number(id)));
    return {q.value(0).toString(), q.value(1), q.value(2)};
}

// Counts by key alone without asking whether the person is stored, which is what lets handEvents
// find events left by someone who is gone.
qint64 supervisedEvents(Database &db, qint64 person)
{
    return db
        .scalar(QStringLiteral("SELECT count(*) FROM proekti WHERE id_prorektor = :id"),
                {{QStringLiteral("id"), person}})
        .toLongLong();
}

// Who takes events: a stored supervisor who may log in, or nobody would see them in the
// supervisor's layout. Returns their name.
QString takingSupervisor(Database &db, qint64 id)
{
    const StoredPerson person = storedPerson(db, id);
    if (!people::isSupervisor(person.pror))
        throw Refused(NotSupervisorRefusal.arg(visible(person.fio), QString::number(id)));
    // A NULL mon is refused explicitly, without relying on the number toInt gives for it.
    if (person.mon.isNull() || person.mon.toInt() != int(people::Login::Allowed))
        throw Refused(BarredSupervisorRefusal.arg(visible(person.fio), QString::number(id)));
    return person.fio;
}

} // namespace

void checkName(const QString &name, const QString &what)
{
    if (isBlank(name))
        throw Refused(BlankNameRefusal.arg(what));
    // Going by whole code points keeps characters outside the basic plane from being judged as
    // separate surrogate halves.
    for (const char32_t c : name.toUcs4()) {
        if (isHidden(c))
            throw Refused(ControlCharacterRefusal.arg(what, escaped(c)));
    }
}

// A real line break comes out as \n, while a backslash followed by the letter n comes out as \\n,
// so the two stay distinct.
QString visible(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\\' || isHidden(c))
            result += escaped(c);
        else
            result += QString::fromUcs4(&c, 1);
    }
    return result;
}

void checkPersonName(Database &db, const QString &fio, std::optional<qint64> self)
{
    // These two checks need no stored names, so they come before the search through the whole
    // users table.
    checkName(fio, PersonNameField);
    checkWidth(QStringLiteral("users"), QStringLiteral("fio"), fio);
    // The login and executor lists show names only: two equal ones could not be told apart.
    if (const std::optional<NamedRow> other = namesake(db, QStringLiteral("users"), QStringLiteral("fio"), fio, self))
        throw Refused(DuplicatePersonRefusal.arg(fio, QString::number(other->id), visible(other->name)));
}

qint64 addPerson(Database &db, const QString &fio, bool supervisor, bool inactive, const QString &password)
{
    // Refuses a bad name before the password is hashed; checkPersonName repeats this check inside
    // the transaction and adds the width and duplicate rules.
    checkName(fio, PersonNameField);
    // Worked out before the transaction opens, so hashing does not prolong it.
    const QVariant pass = storedPassword(db, password);
    Transaction tx(db);
    checkPersonName(db, fio);
    const qint64 id
        = db.insertedKey(db.exec(QStringLiteral("INSERT INTO users (fio, mon, pror, pass) VALUES (:fio, :mon, :pror, :pass)"),
                  {{QStringLiteral("fio"), fio},
                   {QStringLiteral("mon"), int(inactive ? people::Login::Barred : people::Login::Allowed)},
                   {QStringLiteral("pror"), int(supervisor ? people::Role::Supervisor : people::Role::Executor)},
                   {QStringLiteral("pass"), pass}}))
              .toLongLong();
    // Needs the new key, so it follows the insert, and gets the password itself, not the stored
    // value. It takes "may log in", hence the negated `inactive`. If it throws, the commit below
    // is not reached.
    access::personAdded(db, id, supervisor, !inactive, password);
    tx.commit();
    return id;
}

void setPassword(Database &db, qint64 id, const QString &password)
{
    const QVariant pass = storedPassword(db, password);
    Transaction tx(db);
    // Called only to refuse an unknown id, for which the update would change no row and raise no
    // error.
    storedPerson(db, id);
    db.exec(QStringLiteral("UPDATE users SET pass = :pass WHERE id = :id"),
            {{QStringLiteral("pass"), pass}, {QStringLiteral("id"), id}});
    // Receives the plain password, since `pass` may be NULL or a hash.
    access::passwordChanged(db, id, password);
    tx.commit();
}

QList<Person> people(Database &db)
{
    QList<Person> result;
    // The stored value is reduced to a yes or no inside the query, so it never reaches the result;
    // coalesce makes NULL count as no password.
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, fio, mon, pror, coalesce(pass, '') <> '' FROM users ORDER BY id"));
    while (q.next())
        result.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2), q.value(3), q.value(4).toBool()});
    return result;
}

PersonChanged setLogin(Database &db, qint64 id, bool allowed)
{
    Transaction tx(db);
    // Refuses an unknown id before anything is written and supplies the name to return.
    const StoredPerson person = storedPerson(db, id);
    db.exec(QStringLiteral("UPDATE users SET mon = :mon WHERE id = :id"),
            {{QStringLiteral("mon"), int(allowed ? people::Login::Allowed : people::Login::Barred)},
             {QStringLiteral("id"), id}});
    access::loginChanged(db, id, allowed);
    const PersonChanged changed{person.fio, supervisedEvents(db, id)};
    tx.commit();
    return changed;
}

PersonChanged changePerson(Database &db, qint64 id, const PersonChange &change)
{
    // The rules that need no stored names run before the transaction opens; checkPersonName
    // applies them again together with the duplicate search.
    if (change.fio) {
        checkName(*change.fio, PersonNameField);
        checkWidth(QStringLiteral("users"), QStringLiteral("fio"), *change.fio);
    }
    Transaction tx(db);
    // The stored name is the default answer, replaced below only if a new one is written. The
    // lookup also refuses an unknown id when `change` is empty.
    PersonChanged changed{storedPerson(db, id).fio, 0};
    if (change.fio) {
        checkPersonName(db, *change.fio, id);
        db.exec(QStringLiteral("UPDATE users SET fio = :fio WHERE id = :id"),
                {{QStringLiteral("fio"), *change.fio}, {QStringLiteral("id"), id}});
        changed.fio = *change.fio;
    }
    // Tests whether a role was given, not which one: a member holding false enters this branch and
    // makes the person an executor.
    if (change.supervisor) {
        db.exec(QStringLiteral("UPDATE users SET pror = :pror WHERE id = :id"),
                {{QStringLiteral("pror"), int(*change.supervisor ? people::Role::Supervisor : people::Role::Executor)},
                 {QStringLiteral("id"), id}});
        access::kindChanged(db, id, *change.supervisor);
    }
    // Changing the role moves no events, so someone who has just become an executor may still be
    // named by some; the count tells the caller how many.
    changed.supervisedEvents = supervisedEvents(db, id);
    tx.commit();
    return changed;
}

Handing handEvent(Database &db, qint64 event, qint64 to)
{
    Transaction tx(db);
    // Read first, so an unknown event is refused before the receiving person is examined.
    const QString name = storedName(db, QStringLiteral("proekti"), QStringLiteral("name"), event, MissingEvent);
    const Handing handing{takingSupervisor(db, to), 1, name};
    db.exec(QStringLiteral("UPDATE proekti SET id_prorektor = :to WHERE id = :id"),
            {{QStringLiteral("to"), to}, {QStringLiteral("id"), event}});
    tx.commit();
    return handing;
}

Handing handEvents(Database &db, qint64 from, qint64 to)
{
    Transaction tx(db);
    // Counted before the update, because afterwards the events are no longer found under `from`.
    const qint64 events = supervisedEvents(db, from);
    // Events of someone no longer stored are handed on all the same: that is how they come back
    // into the lists.
    if (events == 0)
        storedPerson(db, from);
    // A stored person with no events is not refused: the update then matches nothing and the
    // result reports 0 events. The receiver is checked all the same.
    const Handing handing{takingSupervisor(db, to), events, {}};
    db.exec(QStringLiteral("UPDATE proekti SET id_prorektor = :to WHERE id_prorektor = :from"),
            {{QStringLiteral("to"), to}, {QStringLiteral("from"), from}});
    tx.commit();
    return handing;
}

qint64 addSection(Database &db, const QString &name)
{
    return addNamed(db, sectionCatalog(), name);
}

QString renameSection(Database &db, qint64 id, const QString &name)
{
    return renameNamed(db, sectionCatalog(), id, name);
}

QString removeSection(Database &db, qint64 id)
{
    // Refused while any proekti.id_tip holds this key, as the section catalog directs.
    return removeNamed(db, sectionCatalog(), id);
}

QList<NamedRow> sections(Database &db)
{
    return listed(db, sectionCatalog());
}

qint64 addDocType(Database &db, const QString &name)
{
    return addNamed(db, docTypeCatalog(), name);
}

QString renameDocType(Database &db, qint64 id, const QString &name)
{
    return renameNamed(db, docTypeCatalog(), id, name);
}

QString removeDocType(Database &db, qint64 id)
{
    // Here the rows that block removal are the reports whose otcet.id_file_opis holds this key.
    return removeNamed(db, docTypeCatalog(), id);
}

QList<NamedRow> docTypes(Database &db)
{
    return listed(db, docTypeCatalog());
}

} // namespace lantira::admin
