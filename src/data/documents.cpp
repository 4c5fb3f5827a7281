#include "documents.h"

#include "database.h"
#include "error.h"

#include <QIODevice>
#include <QSqlQuery>

#include <sqlite3.h>

#include <memory>

namespace lantira {

DocumentColumns documentColumns(DocumentSlot slot)
{
    switch (slot) {
    case DocumentSlot::EventOrder:
        return {QStringLiteral("proekti"), QStringLiteral("prikaz"), QStringLiteral("prikaz_file"),
                QStringLiteral("proekti_prikaz")};
    case DocumentSlot::ReportFile:
        return {QStringLiteral("otcet"), QStringLiteral("file1"), QStringLiteral("file_name"),
                QStringLiteral("otcet_file1")};
    }
    throw Error(QStringLiteral("Неизвестный вид документа."));
}

namespace documents {

namespace {

struct BlobCloser
{
    void operator()(sqlite3_blob *blob) const { sqlite3_blob_close(blob); }
};
using BlobHandle = std::unique_ptr<sqlite3_blob, BlobCloser>;

BlobHandle openBlob(Database &db, const DocumentColumns &c, qint64 rowId, bool forWriting)
{
    sqlite3_blob *blob = nullptr;
    const QByteArray table = c.store.toUtf8();
    const QByteArray column = QByteArrayLiteral("bytes");
    const int rc = sqlite3_blob_open(db.handle(), "main", table.constData(), column.constData(), rowId,
                                     forWriting ? 1 : 0, &blob);
    if (rc != SQLITE_OK) {
        const Error failure = db.failure(rc);
        if (blob)
            sqlite3_blob_close(blob);
        throw failure;
    }
    return BlobHandle(blob);
}

} // namespace

qint64 size(Database &db, DocumentSlot slot, qint64 rowId)
{
    const DocumentColumns c = documentColumns(slot);
    const QVariant v = db.scalar(QStringLiteral("SELECT length(bytes) FROM %1 WHERE id = :id").arg(c.store),
                                 {{QStringLiteral("id"), rowId}});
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
    // A row another copy has deleted is not an empty document.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE id = :id").arg(c.table), {{QStringLiteral("id"), rowId}})
            .toInt()
        != 1)
        throw Error(QStringLiteral("Документ не найден: запись удалена (возможно, другим пользователем)."));
    const qint64 total = size(db, slot, rowId);
    if (total <= 0) {
        if (progress && !progress(0, 0))
            throw Cancelled();
        return;
    }
    BlobHandle blob = openBlob(db, c, rowId, false);
    QByteArray buffer;
    buffer.resize(qsizetype(std::min(ChunkSize, total)));
    qint64 done = 0;
    while (done < total) {
        const int n = int(std::min<qint64>(ChunkSize, total - done));
        if (const int rc = sqlite3_blob_read(blob.get(), buffer.data(), n, int(done)); rc != SQLITE_OK)
            throw db.failure(rc);
        if (out.write(buffer.constData(), n) != n)
            throw Error(out.errorString().isEmpty() ? QStringLiteral("Файл не записан.") : out.errorString());
        done += n;
        if (progress && !progress(done, total))
            throw Cancelled();
    }
}

void write(Database &db, DocumentSlot slot, qint64 rowId, QIODevice &in, qint64 total, const Progress &progress)
{
    if (total > MaxSize)
        throw Error(QStringLiteral("Документ размером %1 байт больше, чем может хранить база данных (%2 байт).")
                        .arg(total)
                        .arg(MaxSize));
    const DocumentColumns c = documentColumns(slot);
    Transaction tx(db);
    if (db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE id = :id").arg(c.table), {{QStringLiteral("id"), rowId}})
            .toInt()
        != 1)
        throw Error(QStringLiteral("Строка %1 таблицы %2 не найдена.").arg(rowId).arg(c.table));
    db.exec(QStringLiteral("INSERT OR REPLACE INTO %1 (id, bytes) VALUES (:id, zeroblob(:n))").arg(c.store),
            {{QStringLiteral("n"), total}, {QStringLiteral("id"), rowId}});
    if (total > 0) {
        BlobHandle blob = openBlob(db, c, rowId, true);
        QByteArray buffer;
        buffer.resize(qsizetype(std::min(ChunkSize, total)));
        qint64 done = 0;
        while (done < total) {
            const qint64 want = std::min<qint64>(ChunkSize, total - done);
            const qint64 got = in.read(buffer.data(), want);
            if (got <= 0)
                throw Error(QStringLiteral("Файл изменился или не читается во время загрузки; ничего не записано."));
            if (const int rc = sqlite3_blob_write(blob.get(), buffer.constData(), int(got), int(done)); rc != SQLITE_OK)
                throw db.failure(rc);
            done += got;
            if (progress && !progress(done, total))
                throw Cancelled();
        }
    } else if (progress && !progress(0, 0)) {
        throw Cancelled();
    }
    // A file that grew while it was read would be stored cut short.
    char more = 0;
    if (in.read(&more, 1) > 0)
        throw Error(QStringLiteral("Файл изменился во время загрузки; ничего не записано. Повторите загрузку."));
    tx.commit();
}

QString bareName(const QString &path)
{
    qsizetype cut = -1;
    for (QChar sep : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')})
        cut = std::max(cut, path.lastIndexOf(sep));
    return path.mid(cut + 1);
}

} // namespace documents
} // namespace lantira
