#pragma once

#include <QString>

namespace lantira::test {

// Whether another process finds the locks by which an open SQLite connection marks the database
// as in use: the shared lock on res.dat and the read lock on byte 128 of res.dat-shm. Closing any
// other descriptor of either file in this process drops them; another copy of the program then
// takes itself for the last user and deletes the write-ahead log, with what this copy wrote.
bool lockedForOtherCopies(const QString &databasePath);

} // namespace lantira::test
