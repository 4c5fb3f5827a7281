/*
 * Keeps documents as numbered parts in store tables whose `owner` column holds the id of the row
 * the document belongs to. A slot is first turned into table and column names, which are pasted
 * into the SQL, while row ids and bytes are bound as values. Reading and writing each run in one
 * transaction, move the parts in sequence, and give up by throwing before the commit. The
 * file-name helpers at the end touch no stored document: they cut a path to its bare name and
 * recognise names the program uses itself.
 */
#include "documents.h"

#include "database.h"
#include "error.h"
#include "files.h"
#include "location.h"
#include "schema.h"

#include <QBuffer>
#include <QIODevice>
#include <QSqlQuery>

#include <algorithm>

namespace lantira {

// The switch has no default, so a value outside the enumerators reaches the throw. The names go
// into SQL text unquoted and must stay fixed strings.
DocumentColumns documentColumns(DocumentSlot slot)
{
    switch (slot) {
    case DocumentSlot::EventOrder:
        return {QStringLiteral("proekti"), QStringLiteral("prikaz"), QStringLiteral("prikaz_file"),
                QStringLiteral("proekti_prikaz")};
    case DocumentSlot::ReportFile:
        return {QStringLiteral("otcet"), QStringLiteral("file1"), QStringLiteral("file_name"),
                QStringLiteral("otcet_file1")};
    case DocumentSlot::ReplacedOrder:
        // Written only by the journal's trigger of a replacement; the row has no column of its own.
        return {QStringLiteral("lantira_journal"), QString(), QStringLiteral("old_value"),
                QStringLiteral("lantira_journal_prikaz")};
    }
    throw Error(QStringLiteral("Неизвестный вид документа."));
}

namespace documents {

namespace {

// Tells a missing row from a row without a document, which size() cannot do: both give -1 there.
bool rowExists(Database &db, const DocumentColumns &c, qint64 rowId)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE id = :id").arg(c.table), {{QStringLiteral("id"), rowId}})
               .toInt()
           == 1;
}

} // namespace

qint64 size(Database &db, DocumentSlot slot, qint64 rowId)
{
    const DocumentColumns c = documentColumns(slot);
    const QVariant v = db.scalar(QStringLiteral("SELECT sum(length(bytes)) FROM %1 WHERE owner = :id").arg(c.store),
                                 {{QStringLiteral("id"), rowId}});
    // A sum over no parts is NULL and becomes -1, while the single empty part of an empty document
    // sums to 0.
    return v.isNull() || !v.isValid() ? -1 : v.toLongLong();
}

QVariant storedName(Database &db, DocumentSlot slot, qint64 rowId)
{
    const DocumentColumns c = documentColumns(slot);
    return db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE id = :id").arg(c.name, c.table),
                     {{QStringLiteral("id"), rowId}});
}

void read(Database &db, DocumentSlot slot, qint64 rowId, QIODevice &out, const Progress &progress)
{
    const DocumentColumns c = documentColumns(slot);
    // One read transaction, so that another copy replacing the document meanwhile cannot mix its
    // parts with these.
    Transaction tx(db, Transaction::Reading);
    // A row another copy has deleted is not an empty document.
    if (!rowExists(db, c, rowId))
        throw Error(QStringLiteral("Документ не найден: запись удалена (возможно, другим пользователем)."));
    // The -1 of "no document" is raised to 0, so it takes the same path as an empty one and writes
    // nothing to `out`.
    const qint64 total = std::max<qint64>(0, size(db, slot, rowId));
    qint64 done = 0;
    if (total > 0) {
        db.execBytes(QStringLiteral("SELECT bytes FROM %1 WHERE owner = ? ORDER BY part").arg(c.store), {rowId},
                     [&](QByteArrayView piece) {
                         // A short write counts as a failure. What `out` received before a throw
                         // stays there, so the caller has to discard it.
                         if (out.write(piece.data(), piece.size()) != piece.size())
                             throw Error(out.errorString().isEmpty() ? QStringLiteral("Файл не записан.") : out.errorString());
                         done += piece.size();
                         if (progress && !progress(done, total))
                             throw Cancelled();
                     });
    }
    if (done != total)
        throw Error(QStringLiteral("Документ прочитан не полностью (%1 из %2).")
                        .arg(files::sizeText(done), files::sizeText(total)));
    // With no bytes to move the lambda above never ran, so progress is called here once and can
    // still cancel.
    if (total == 0 && progress && !progress(0, 0))
        throw Cancelled();
    tx.commit();
}

void write(Database &db, DocumentSlot slot, qint64 rowId, QIODevice &in, qint64 total, const Progress &progress)
{
    if (total > MaxSize)
        throw Error(QStringLiteral("Документ размером %1 больше, чем может хранить база данных (%2).")
                        .arg(files::sizeText(total), files::sizeText(MaxSize)));
    const DocumentColumns c = documentColumns(slot);
    Transaction tx(db);
    if (!rowExists(db, c, rowId))
        throw Error(QStringLiteral("Строка %1 таблицы %2 не найдена.").arg(rowId).arg(c.table));
    // The old parts are deleted in the same transaction that inserts the new ones, so a throw
    // further down leaves this deletion uncommitted.
    db.exec(QStringLiteral("DELETE FROM %1 WHERE owner = :id").arg(c.store), {{QStringLiteral("id"), rowId}});
    // Each part is written once, straight from the file: no placeholder of the whole size first.
    const QString insert = QStringLiteral("INSERT INTO %1 (owner, part, bytes) VALUES (?, ?, ?)").arg(c.store);
    QByteArray buffer(qsizetype(std::min(ChunkSize, std::max<qint64>(total, 0))), Qt::Uninitialized);
    qint64 done = 0;
    int part = 0;
    // The body runs at least once, so a total of 0 still inserts its one empty part. A total of
    // 2,500,000 gives parts 0, 1 and 2 of 1,048,576, 1,048,576 and 402,848 bytes.
    do {
        const qint64 want = std::min<qint64>(ChunkSize, total - done);
        // A device may return fewer bytes than asked, so reading repeats until the part is full.
        for (qint64 got = 0; got < want;) {
            const qint64 n = in.read(buffer.data() + got, want - got);
            // Zero bytes may only mean that a sequential device has nothing yet, so it waits
            // without a time limit; a failed wait or a negative result ends the transfer.
            if (n <= 0 && !(n == 0 && in.waitForReadyRead(-1)))
                throw Error(QStringLiteral("Файл изменился или не читается во время загрузки; ничего не записано."));
            got += std::max<qint64>(n, 0);
        }
        // fromRawData copies nothing, so `buffer` must stay unchanged until the call returns.
        // QByteArray("") is empty but not null, unlike a default QByteArray.
        db.execBytes(insert, {rowId, part++, want > 0 ? QByteArray::fromRawData(buffer.constData(), qsizetype(want)) : QByteArray("")});
        done += want;
        if (progress && !progress(done, total))
            throw Cancelled();
    } while (done < total);
    // A file that grew while it was read would be stored cut short.
    char more = 0;
    if (in.read(&more, 1) > 0)
        throw Error(QStringLiteral("Файл изменился во время загрузки; ничего не записано. Повторите загрузку."));
    tx.commit();
}

void write(Database &db, DocumentSlot slot, qint64 rowId, const QByteArray &bytes)
{
    QBuffer in;
    // The data must be set before opening, as QBuffer ignores setData while open.
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    write(db, slot, rowId, in, bytes.size());
}

// Expects a bare name, since whole names are compared; the first match decides the answer.
QString programFileKind(const QString &name)
{
    const auto same = [&name](const QString &other) { return name.compare(other, Qt::CaseInsensitive) == 0; };
    if (same(SettingsFileName))
        return QStringLiteral("файл настроек программы");
    // The usual name, and the one the location names now, which may be another.
    QStringList databases{QStringLiteral("res.dat")};
    try {
        if (const QString location = databaseLocation(); !Database::isServerLocation(location))
            databases << bareName(location);
    } catch (const Error &) {
        // Settings that cannot be read name no further file.
    }
    for (const QString &database : std::as_const(databases)) {
        // A location that is empty or ends in a separator yields an empty name, which identifies
        // no file.
        if (database.isEmpty())
            continue;
        if (same(database))
            return QStringLiteral("файл базы данных");
        const QStringList companions = Database::companionFiles(database);
        if (std::any_of(companions.cbegin(), companions.cend(), same))
            return QStringLiteral("служебный файл базы данных");
        if (schema::isUpgradeCopyName(database, name))
            return QStringLiteral("копия базы данных, сохранённая перед обновлением");
    }
    return {};
}

QString bareName(const QString &path)
{
    // The rightmost of the three separators wins: "C:\docs/a.pdf" has them at 1, 2 and 7, so the
    // text from 8 is "a.pdf". With none, -1 + 1 keeps the whole text.
    qsizetype cut = -1;
    for (QChar sep : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')})
        cut = std::max(cut, path.lastIndexOf(sep));
    return path.mid(cut + 1);
}

} // namespace documents
} // namespace lantira
