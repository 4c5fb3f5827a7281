#include "catalogs.h"

#include "data/database.h"
#include "data/error.h"
#include "data/passwords.h"
#include "data/people.h"
#include "data/schema.h"
#include "data/text.h"

#include <QSqlQuery>

namespace lantira::admin {

namespace {

QVariant storedPassword(const QString &password)
{
    return password.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(passwords::hash(password));
}

// Characters that break a line or a column, or show nothing: they let one name pass for another.
bool isHidden(char32_t c)
{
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
    return name.normalized(QString::NormalizationForm_C).simplified().toCaseFolded();
}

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

// `table` and `column` come from this file only.
qint64 addNamed(Database &db, const QString &table, const QString &column, const QString &name, const QString &what,
                const QString &kind)
{
    checkName(name, what);
    checkWidth(table, column, name);
    Transaction tx(db);
    const QString key = comparable(name);
    for (const NamedRow &row : namedRows(db, QStringLiteral("SELECT id, %1 FROM %2 ORDER BY id").arg(column, table))) {
        if (comparable(row.name) == key)
            throw Refused(DuplicateNameRefusal.arg(kind, name, QString::number(row.id), visible(row.name)));
    }
    const qint64 id = db.insertedKey(db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (:name)").arg(table, column),
                              {{QStringLiteral("name"), name}}))
                          .toLongLong();
    tx.commit();
    return id;
}

} // namespace

void checkName(const QString &name, const QString &what)
{
    if (isBlank(name))
        throw Refused(BlankNameRefusal.arg(what));
    for (const char32_t c : name.toUcs4()) {
        if (isHidden(c))
            throw Refused(ControlCharacterRefusal.arg(what, escaped(c)));
    }
}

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

void checkNewPerson(Database &db, const QString &fio)
{
    checkName(fio, PersonNameField);
    checkWidth(QStringLiteral("users"), QStringLiteral("fio"), fio);
    // The login and executor lists show names only: two equal ones could not be told apart.
    const QString key = comparable(fio);
    for (const NamedRow &row : namedRows(db, QStringLiteral("SELECT id, fio FROM users ORDER BY id"))) {
        if (comparable(row.name) == key)
            throw Refused(DuplicatePersonRefusal.arg(fio, QString::number(row.id), visible(row.name)));
    }
}

qint64 addPerson(Database &db, const QString &fio, bool supervisor, bool inactive, const QString &password)
{
    checkName(fio, PersonNameField);
    const QVariant pass = storedPassword(password);
    Transaction tx(db);
    checkNewPerson(db, fio);
    const qint64 id
        = db.insertedKey(db.exec(QStringLiteral("INSERT INTO users (fio, mon, pror, pass) VALUES (:fio, :mon, :pror, :pass)"),
                  {{QStringLiteral("fio"), fio},
                   {QStringLiteral("mon"), int(inactive ? people::Login::Barred : people::Login::Allowed)},
                   {QStringLiteral("pror"), int(supervisor ? people::Role::Supervisor : people::Role::Executor)},
                   {QStringLiteral("pass"), pass}}))
              .toLongLong();
    tx.commit();
    return id;
}

void setPassword(Database &db, qint64 id, const QString &password)
{
    const QVariant pass = storedPassword(password);
    Transaction tx(db);
    QSqlQuery q = db.exec(QStringLiteral("UPDATE users SET pass = :pass WHERE id = :id"),
                          {{QStringLiteral("pass"), pass}, {QStringLiteral("id"), id}});
    if (q.numRowsAffected() != 1)
        throw Error(QStringLiteral("Человека с номером %1 нет в базе данных.").arg(id));
    tx.commit();
}

QList<Person> people(Database &db)
{
    QList<Person> result;
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, fio, mon, pror, coalesce(pass, '') <> '' FROM users ORDER BY id"));
    while (q.next())
        result.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2), q.value(3), q.value(4).toBool()});
    return result;
}

qint64 addSection(Database &db, const QString &name)
{
    return addNamed(db, QStringLiteral("S_razdel"), QStringLiteral("tip_name"), name, SectionNameField,
                    QStringLiteral("Раздел"));
}

QList<NamedRow> sections(Database &db)
{
    return namedRows(db, QStringLiteral("SELECT id, tip_name FROM S_razdel ORDER BY tip_name COLLATE RU, id"));
}

qint64 addDocType(Database &db, const QString &name)
{
    return addNamed(db, QStringLiteral("s_file_opis"), QStringLiteral("file_opis"), name, DocTypeNameField,
                    QStringLiteral("Тип документа"));
}

QList<NamedRow> docTypes(Database &db)
{
    return namedRows(db, QStringLiteral("SELECT id, file_opis FROM s_file_opis ORDER BY file_opis COLLATE RU, id"));
}

} // namespace lantira::admin
