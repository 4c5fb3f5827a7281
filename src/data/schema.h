#pragma once

#include "documents.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace lantira {

class Database;
class EngineFace;

namespace schema {

// Marks a file as a database of this program (PRAGMA application_id, "LANT").
constexpr int ApplicationId = 0x4C414E54;
// The schema of a file, stored in PRAGMA user_version. A newer one is refused; an older one is
// brought up to this by `upgrade` (version 1 kept each document as one value; version 3 added the
// table that marks a file moved to a server; version 4 the journal of judgements; version 5 the
// journal's rows of an event's edits; version 6 the bin, replaced orders kept and the journal of
// task changes; version 7 the marks of reminders given).
constexpr int Version = 7;
constexpr int OldestUpgradable = 1;
// The schema of a server database, stored in its lantira_schema table. A server database is never
// moved anywhere, so it has no mark of a move; version 3 added the people's roles and the rights
// the server enforces (access.h), version 4 the journal of judgements, version 5 the journal's
// rows of an event's edits and the supervisors' right to edit, version 6 the bin, replaced orders
// and task changes, version 7 the marks of reminders given; `upgrade` brings version 2 up.
constexpr int ServerVersion = 7;
constexpr int OldestUpgradableOnServer = 2;
// The version this program works with for the database at `location` (a file or a server address).
int currentVersionAt(const QString &location);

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
    // Read by import-jet from the old database; the program's own tables start empty there.
    bool imported = true;
};

// Every table of the program with its columns, in their stored order.
const std::vector<Table> &tables();

// A declared column; unknown names are a programming error and throw.
const Column &column(const QString &table, const QString &column);

// The refusal shown for a value wider than its column; empty when the value fits.
QString widthRefusal(const QString &table, const QString &column, const QString &value);

// The columns whose width a window holds typing to, each named once.
struct ColumnName
{
    const char *table;
    const char *column;
};
inline constexpr ColumnName EventNameColumn{"proekti", "name"};
inline constexpr ColumnName EventLinkColumn{"proekti", "url"};
inline constexpr ColumnName TaskTextColumn{"ispolniteli", "opis"};
inline constexpr ColumnName JournalNoteColumn{"lantira_journal", "note"};
// The declared width of such a column in characters; 0 for none.
int widthOf(ColumnName column);
QString widthRefusal(ColumnName column, const QString &value);

// What the database's own width check says: the column's name and its width.
inline const QString WiderThanColumn =
    QStringLiteral("Значение поля «%1» длиннее допустимых %2 символов. Ничего не записано.");

// Characters as the database counts them (code points), so a check here agrees with the column.
qsizetype characterCount(const QString &text);

// Where a file copied to a server keeps the server's address and when it moved, so that no copy of
// the program goes on writing into it unseen. Only a file has it, and it is none of `tables()`: the
// mark belongs to this one file and is never copied with the data.
inline const QString MovedTable = QStringLiteral("lantira_moved");
QString movedTableStatement();

// Creates every table of an empty database and stamps it with ApplicationId and its version.
void create(Database &db);

// The statements `create` runs on `engine`, in order.
QStringList statements(const EngineFace &engine);

// What a row of the journal of judgements records (lantira_journal.action).
enum class JournalAction {
    Verdict = 1,
    ReportDeleted = 2,
    EventDone = 3,
    EventEdited = 4,
    OrderReplaced = 5,
    TaskEdited = 6,
    TaskRemoved = 7,
    EventBinned = 8,
    EventRestored = 9,
    EventErased = 10,
};

// A declared table; unknown names are a programming error and throw.
const Table &table(const QString &name);
// The statement that makes the table `t` on `engine`.
QString tableStatement(const Table &t, const EngineFace &engine);
// What a database of the version before the journal gets: its tables, indexes and triggers as
// that version had them (the later steps follow).
QStringList journalUpgradeStatements(const EngineFace &engine);

// The journal of judgements (journal.h): the indexes it is read by, and the triggers by which the
// database itself writes a row for each verdict, deletion of a report and event marked done.
QStringList journalStatements(const EngineFace &engine);
// The names of those triggers (on a server, of their functions too).
const QStringList &journalTriggerNames();

// One of them, as the engine wraps it: after `event` ("UPDATE OF good", "DELETE") on `table`, for
// each row where `condition` holds, `insert` writes the journal row (old.* and new.* as the row).
struct JournalTrigger
{
    QString name;
    QString table;
    QString event;
    QString condition;
    QString insert;
};
std::vector<JournalTrigger> journalTriggers(const EngineFace &engine);
// What a database of the version before edits were journalled gets: the journal's columns of a
// change (field, old and new value) and the trigger that writes an event's edits.
QStringList editJournalStatements(const EngineFace &engine);
// What a database of the version before the bin gets: the bin, the database's settings, the
// replaced orders' parts and the triggers that journal an order replaced, a task changed or
// removed, and an event moved to the bin, restored or erased.
QStringList correctionStatements(const EngineFace &engine);
// Whether the event whose key is the SQL expression `event` lies in the bin, as SQL: such an event
// is in no list but the bin's.
QString inBin(const QString &event);
// What a database of the version before reminders gets: the table of the reminders given.
QStringList reminderStatements(const EngineFace &engine);

// The table of a document's parts and the trigger that removes them with their row.
QStringList documentStoreStatements(const DocumentColumns &d, const EngineFace &engine);

// Brings the database at `path` from an older schema up to Version, in one transaction. When a
// step rewrites stored data, a copy of the file is written beside it first; a step that only adds a
// table needs none, as its transaction alone leaves the file either as it was or upgraded.
enum class Stage { Copy, Convert };
struct Upgraded
{
    bool changed = false; // false: the schema was already current
    QString copy;         // the copy kept beside the file; empty when none was needed
    // On a server: the people ("ID ФИО") given roles with login off, waiting for `user passwd`.
    QStringList waitingForPassword;
};
Upgraded upgrade(const QString &path, const std::function<bool(Stage, qint64 done, qint64 total)> &progress = {});
// The name the copy kept before an upgrade from `fromVersion` gets: one not yet taken.
QString upgradeCopyName(const QString &path, int fromVersion);
// Whether `name` is one that upgradeCopyName gives (or its copy in progress) for the database file
// `databaseName`, in any letter case.
bool isUpgradeCopyName(const QString &databaseName, const QString &name);

} // namespace schema
} // namespace lantira
