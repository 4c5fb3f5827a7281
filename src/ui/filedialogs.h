#pragma once

class QFileDialog;

namespace lantira {

// Makes `dialog` list files by name only, never opening them. Guessing a file's type from its
// content would open res.dat, and closing that descriptor drops every lock SQLite holds on the
// file in this process (POSIX locks belong to the process): another copy of the program could
// then checkpoint and delete the write-ahead log under this one and lose what it writes next.
void listFilesByNameOnly(QFileDialog &dialog);

} // namespace lantira
