#include "catalogs.h"

#include "data/database.h"
#include "data/error.h"
#include "data/passwords.h"

#include <QSqlQuery>

namespace lantira::admin {

namespace {

QVariant storedPassword(const QString &password)
{
    return password.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(passwords::hash(password));
}

void requireName(const QString &name, const QString &what)
{
    if (name.trimmed().isEmpty())
        throw Error(QStringLiteral("%1 не может быть пустым.").arg(what));
}

QList<NamedRow> namedRows(Database &db, const QString &statement)
{
    QList<NamedRow> rows;
    QSqlQuery q = db.exec(statement);
    while (q.next())
        rows.append({q.value(0).toLongLong(), q.value(1).toString()});
    return rows;
}

} // namespace

qint64 addPerson(Database &db, const QString &fio, bool supervisor, bool inactive, const QString &password)
{
    requireName(fio, QStringLiteral("ФИО"));
    const QVariant pass = storedPassword(password);
    return db
        .exec(QStringLiteral("INSERT INTO users (fio, mon, pror, pass) VALUES (:fio, :mon, :pror, :pass)"),
              {{QStringLiteral("fio"), fio},
               {QStringLiteral("mon"), inactive ? 0 : 1},
               {QStringLiteral("pror"), supervisor ? 1 : 0},
               {QStringLiteral("pass"), pass}})
        .lastInsertId()
        .toLongLong();
}

void setPassword(Database &db, qint64 id, const QString &password)
{
    const QVariant pass = storedPassword(password);
    QSqlQuery q = db.exec(QStringLiteral("UPDATE users SET pass = :pass WHERE id = :id"),
                          {{QStringLiteral("pass"), pass}, {QStringLiteral("id"), id}});
    if (q.numRowsAffected() != 1)
        throw Error(QStringLiteral("Человека с номером %1 нет в базе данных.").arg(id));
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
    requireName(name, QStringLiteral("Название раздела"));
    return db.exec(QStringLiteral("INSERT INTO S_razdel (tip_name) VALUES (:name)"), {{QStringLiteral("name"), name}})
        .lastInsertId()
        .toLongLong();
}

QList<NamedRow> sections(Database &db)
{
    return namedRows(db, QStringLiteral("SELECT id, tip_name FROM S_razdel ORDER BY tip_name COLLATE RU, id"));
}

qint64 addDocType(Database &db, const QString &name)
{
    requireName(name, QStringLiteral("Название типа документа"));
    return db
        .exec(QStringLiteral("INSERT INTO s_file_opis (file_opis) VALUES (:name)"), {{QStringLiteral("name"), name}})
        .lastInsertId()
        .toLongLong();
}

QList<NamedRow> docTypes(Database &db)
{
    return namedRows(db, QStringLiteral("SELECT id, file_opis FROM s_file_opis ORDER BY file_opis COLLATE RU, id"));
}

} // namespace lantira::admin
