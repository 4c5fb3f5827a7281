#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace lantira {

// Makes `dialog` list files by name only, never opening them. Guessing a file's type from its
// content would open res.dat, and closing that descriptor drops every lock SQLite holds on the
// file in this process (POSIX locks belong to the process): another copy of the program could
// then checkpoint and delete the write-ahead log under this one and lose what it writes next.
void listFilesByNameOnly(QFileDialog &dialog);

// A file dialog of the program's own kind that lists by name only from the start: it is
// created on the root folder, so nothing is listed before its icon provider is in place.
QFileDialog *createFileDialog(QWidget *parent, const QString &objectName);

// The first showing of a dialog starts in the working folder; later ones where the user left it.
void startInWorkingFolderOnce(QFileDialog &dialog);

// Shows an open dialog (the first time in the working folder, see above) and returns the file
// chosen; empty when it was cancelled. However it closes (Enter on a typed path, a double click,
// Escape), no completion list is left on screen and the focus goes to `next`, the control after
// the file's box. Escape while the completion list shows closes only the list.
QString chooseFile(QFileDialog &dialog, QWidget *next);

} // namespace lantira
