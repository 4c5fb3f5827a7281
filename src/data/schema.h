#pragma once

#include <QStringList>

namespace lantira {

class Database;

namespace schema {

// Marks a file as a database of this program (PRAGMA application_id, "LANT").
constexpr int ApplicationId = 0x4C414E54;
// Stored in PRAGMA user_version; the program refuses any other.
constexpr int Version = 1;

// Creates every table of an empty database and stamps it with ApplicationId and Version.
void create(Database &db);

// The statements `create` runs, in order.
QStringList statements();

} // namespace schema
} // namespace lantira
