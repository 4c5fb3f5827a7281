#pragma once

#include <QList>
#include <QString>

namespace lantira {
class Database;
}

namespace lantira::admin {

struct DemoLogin
{
    QString fio;
    bool supervisor = false;
};

// A password that is easy to type and hard to guess (libsodium's random numbers).
QString generatePassword();

// Fills an empty database with sections, document types, people (all with `password`),
// events with their order documents, tasks and reports in every review status.
// Returns the people who may log in.
QList<DemoLogin> fillDemo(Database &db, const QString &password);

} // namespace lantira::admin
