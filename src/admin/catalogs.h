#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace lantira {
class Database;
}

namespace lantira::admin {

// A person as `user list` shows them: never the password or its hash.
struct Person
{
    qint64 id = 0;
    QString fio;
    QVariant mon;
    QVariant pror;
    bool hasPassword = false;
};

struct NamedRow
{
    qint64 id = 0;
    QString name;
};

// Adds a person (pror 1 for a supervisor, mon 0 for someone who may not log in); an empty
// password stores no value. Returns the new key.
qint64 addPerson(Database &db, const QString &fio, bool supervisor, bool inactive, const QString &password);
// Replaces the password of person `id`; an empty one stores no value.
void setPassword(Database &db, qint64 id, const QString &password);
QList<Person> people(Database &db);

qint64 addSection(Database &db, const QString &name);
QList<NamedRow> sections(Database &db);
qint64 addDocType(Database &db, const QString &name);
QList<NamedRow> docTypes(Database &db);

} // namespace lantira::admin
