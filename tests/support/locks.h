#pragma once

#include <QString>

namespace lantira::test {

// Whether another process finds the lock by which an open SQLite connection marks the database
// as in use (a read lock on byte 128 of res.dat-shm); without it another copy of the program
// takes itself for the last user and deletes the write-ahead log.
bool lockedForOtherCopies(const QString &databasePath);

} // namespace lantira::test
