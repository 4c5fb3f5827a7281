#pragma once

#include "documents.h"
#include "engine.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace lantira {

class Database;

namespace schema {

// Marks a file as a database of this program (PRAGMA application_id, "LANT").
constexpr int ApplicationId = 0x4C414E54;
// Stored in PRAGMA user_version. A newer one is refused; an older one is brought up to this by
// `upgrade` (version 1 kept each document as one value).
constexpr int Version = 2;
constexpr int OldestUpgradable = 1;

// What a column holds; the engine's type and the importer's checks follow from it.
enum class Kind { Key, Integer, Text, TextDate, DateTime, Document, LongBinary, Password };

struct Column
{
    const char *name;
    Kind kind;
    int width = 0;             // characters, enforced by the database; 0: no limit
    const char *label = "";    // the field's name in a refusal the user reads (a width's, a missing value's)
    const char *initial = "";  // the default a new row gets; empty: none
};

struct Table
{
    const char *name;
    std::vector<Column> columns;
    std::optional<DocumentSlot> documents; // the document the table's rows carry, if any
};

// Every table of the program with its columns, in their stored order.
const std::vector<Table> &tables();

// A declared column; unknown names are a programming error and throw.
const Column &column(const QString &table, const QString &column);

// The refusal shown for a value wider than its column; empty when the value fits.
QString widthRefusal(const QString &table, const QString &column, const QString &value);

// What the database's own width check says: the column's name and its width.
inline const QString WiderThanColumn =
    QStringLiteral("Значение поля «%1» длиннее допустимых %2 символов. Ничего не записано.");

// Characters as the database counts them (code points), so a check here agrees with the column.
qsizetype characterCount(const QString &text);

// Creates every table of an empty database and stamps it with ApplicationId and Version.
void create(Database &db);

// The statements `create` runs, in order.
QStringList statements(Engine engine = Engine::SQLite);

// The table of a document's parts and the trigger that removes them with their row.
QStringList documentStoreStatements(const DocumentColumns &d, Engine engine = Engine::SQLite);

// Brings the database at `path` from an older schema up to Version, in one transaction, after a
// copy of it has been written beside it (returned; empty when it was already current).
enum class Stage { Copy, Convert };
QString upgrade(const QString &path, const std::function<bool(Stage, qint64 done, qint64 total)> &progress = {});
// The name the copy kept before an upgrade from `fromVersion` gets: one not yet taken.
QString upgradeCopyName(const QString &path, int fromVersion);
// Whether `name` is one that upgradeCopyName gives (or its copy in progress) for the database file
// `databaseName`, in any letter case.
bool isUpgradeCopyName(const QString &databaseName, const QString &name);

} // namespace schema
} // namespace lantira
