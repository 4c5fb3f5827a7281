#pragma once

#include "data/documents.h"

#include <QString>

class QFileDialog;
class QWidget;

namespace lantira {

class Database;
class DataSet;

// Moving documents between files and the database. Bytes go through unchanged, in chunks;
// long transfers show a progress dialog with a cancel button, and a cancelled transfer
// stores nothing and leaves no partial file.

// Where a data set's current row keeps its document: the row key field and the name field.
struct DocumentSource
{
    DataSet *dataSet = nullptr;
    DocumentSlot slot = DocumentSlot::EventOrder;
    int keyColumn = -1;  // the row key of the document's table in this list
    int nameColumn = -1; // the stored file name
};

// Offers the stored name in `dialog` with the single filter "Документ|*.<ext>" and writes the
// document to the file the user confirms. Cancelling writes nothing.
void saveDocumentAs(QWidget *parent, Database &db, const DocumentSource &source, QFileDialog &dialog);

// Writes the document under its stored (bare) name into the working folder; an existing
// file is replaced only after the user says Yes. A symbolic link or anything else that is not a
// regular file under that name is refused: the document never leaves the working folder. Nor does
// it ever take the name of one of the program's own files there (documents::programFileKind).
// Returns the full path written; empty when nothing was written.
QString saveDocumentToWorkingFolder(QWidget *parent, Database &db, const DocumentSource &source);

// A download into the working folder under the name of one of the program's own files there (%1: the
// name, %2: what the program keeps under it, %3: the command that opens the document instead).
inline const QString ProgramFileNameRefusal = QStringLiteral(
    "Документ «%1» не сохранён в рабочую папку: под этим именем там хранится %2, и документ заменил бы его. "
    "Откройте документ командой «%3» — из программы просмотра его можно сохранить под другим именем. "
    "Ничего не записано.");

// Where a download into the working folder went (%1: the full path), for the window's status bar.
inline const QString SavedToWorkingFolder = QStringLiteral("Документ сохранён в рабочую папку: %1");

// Writes the document into the program's private folder of opened copies and opens it with the
// desktop's viewer for its type. The copy is read-only: changes belong in a new report.
void openDocument(QWidget *parent, Database &db, const DocumentSource &source);

// The private folder of opened copies (mode 0700), made on first use and removed with everything
// in it when the application ends.
QString openedCopiesFolder();
// Removes that folder now; the next opening makes a new one.
void removeOpenedCopies();

// The command's caption, on buttons and in context menus.
inline const QString OpenDocumentCaption = QStringLiteral("Открыть документ");

// Sets up a save dialog the way the document commands expect (Qt's own dialog, no filter yet).
void prepareSaveDialog(QFileDialog &dialog);

// The filter of the save dialog for a stored name, in both spellings: "Документ|*.pdf" and Qt's "Документ (*.pdf)".
QString documentFilter(const QString &storedName);
QString documentNameFilter(const QString &storedName);

// A progress callback that shows a dialog with a cancel button once a transfer is large.
Progress transferProgress(QWidget *parent, const QString &label);
// The progress of storing the file at `path`.
Progress loadProgress(QWidget *parent, const QString &path);

} // namespace lantira
