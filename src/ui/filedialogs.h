#pragma once

#include <QString>

#include <functional>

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

// A window's file dialog (createFileDialog, then `setUp`), made the first time it is used: Qt's
// dialog loads its icons and starts its file-system watcher as it is made, which for the windows
// that each keep one was a fifth of the program's start.
class FileDialogSlot
{
public:
    FileDialogSlot() = default;
    FileDialogSlot(QWidget *parent, const QString &objectName, std::function<void(QFileDialog &)> setUp = {});
    QFileDialog &operator*() const;
    QFileDialog *operator->() const { return &**this; }
    QFileDialog *get() const { return &**this; }

private:
    QWidget *m_parent = nullptr;
    QString m_objectName;
    std::function<void(QFileDialog &)> m_setUp;
    // Owned by the parent once made.
    mutable QFileDialog *m_dialog = nullptr;
};

// The first showing of a dialog starts in the working folder; later ones where the user left it.
void startInWorkingFolderOnce(QFileDialog &dialog);

// Shows an open dialog (the first time in the working folder, see above) and returns the file
// chosen; empty when it was cancelled. However it closes (Enter on a typed path, a double click,
// Escape), no completion list is left on screen and the focus goes to `next`, the control after
// the file's box. Escape while the completion list shows closes only the list.
QString chooseFile(QFileDialog &dialog, QWidget *next);

} // namespace lantira
