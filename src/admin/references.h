#pragma once

#include <QList>
#include <QString>

namespace lantira {
class Database;
}

namespace lantira::admin {

// How many rows hold a key in `from` that names no row of `to` (no value is not counted).
struct DanglingReferences
{
    QString from; // "proekti.id_prorektor"
    QString to; // "users.id"
    qint64 count = 0;
};

// Every reference between the tables, in a fixed order.
QList<DanglingReferences> countDanglingReferences(Database &db);

} // namespace lantira::admin
