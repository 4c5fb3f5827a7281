#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class QIODevice;

namespace lantira {

class Database;

// Where a document lives: a long-binary column and the text column with its bare file name.
enum class DocumentSlot {
    EventOrder, // proekti.prikaz, proekti.prikaz_file
    ReportFile, // otcet.file1, otcet.file_name
    ReplacedOrder, // an event's previous order, kept by the journal's row of its replacement (old_value)
};

struct DocumentColumns
{
    QString table; // the row's table
    QString bytes; // the long-binary column of that table (kept empty: see store)
    QString name;  // the text column with the file name
    QString store; // where the bytes live: a table of parts (owner, part, bytes) keyed by the row's id
};

DocumentColumns documentColumns(DocumentSlot slot);

// Called as bytes move; returning false cancels the transfer.
using Progress = std::function<bool(qint64 done, qint64 total)>;

namespace documents {

// The largest document the program takes. Parts lift the engine's limit on one value; this one
// keeps a document a file that any workstation can still open and copy.
constexpr qint64 MaxSize = 1'000'000'000 - 1'000;
// The refusal of a larger file: its bare name, its size and MaxSize, the sizes as files::sizeText.
inline const QString TooLarge =
    QStringLiteral("Файл «%1» (%2) больше, чем может хранить база данных (%3). Ничего не записано.");
// Documents move, and are stored, in parts of this size, so memory does not grow with the document
// and no engine ever holds a whole document as one value.
constexpr qint64 ChunkSize = 1 << 20;

// Size in bytes of the stored document; -1 when the column has no value or the row is missing.
qint64 size(Database &db, DocumentSlot slot, qint64 rowId);

// The stored file name (may be a null QVariant).
QVariant storedName(Database &db, DocumentSlot slot, qint64 rowId);

// Streams the stored bytes into `out`; a document with no value gives no bytes.
void read(Database &db, DocumentSlot slot, qint64 rowId, QIODevice &out, const Progress &progress = {});

// Replaces the stored bytes with exactly `size` bytes read from `in`, in one transaction.
// An empty document is one empty part, so that it differs from no document at all.
void write(Database &db, DocumentSlot slot, qint64 rowId, QIODevice &in, qint64 size,
           const Progress &progress = {});

// Replaces the stored bytes with `bytes`, as write() does from a device.
void write(Database &db, DocumentSlot slot, qint64 rowId, const QByteArray &bytes);

// The text after the last "/", "\" or ":" of a path: the bare file name.
QString bareName(const QString &path);

// What the program keeps in the working folder under the bare file name `name` ("файл настроек
// программы", ...): its settings file, a database file (res.dat or the one the location names) with
// its companions and the copies an upgrade keeps; empty for any other name. Letter case does not
// count, as on the file systems of shared folders. A document is never saved there under such a name.
QString programFileKind(const QString &name);

} // namespace documents
} // namespace lantira
