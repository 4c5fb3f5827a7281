#pragma once

#include <QList>
#include <QString>

#include <functional>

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
    // Why the rows could not be counted (a damaged page, say); empty when `count` holds.
    QString failure;
};

// Every reference between the tables, in a fixed order; throws on the first count that fails.
QList<DanglingReferences> countDanglingReferences(Database &db);

// The same counts, each handed on as soon as it is known; one that fails is handed on with its
// failure and the others still run.
void countDanglingReferences(Database &db, const std::function<void(const DanglingReferences &)> &each);

// The journal of judgements: its rows, and those about events deleted since (kept on purpose).
struct JournalCounts
{
    qint64 rows = 0;
    qint64 ofDeletedEvents = 0;
};
JournalCounts countJournal(Database &db);

} // namespace lantira::admin
