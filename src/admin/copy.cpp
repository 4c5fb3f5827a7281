#include "copy.h"

#include "data/access.h"
#include "data/people.h"

#include "newdatabase.h"

#include "data/database.h"
#include "data/engineface.h"
#include "data/dates.h"
#include "data/documents.h"
#include "data/error.h"
#include "data/files.h"
#include "data/schema.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

#include <vector>

namespace lantira::admin {

namespace {

// A table as the copy reads and writes it: its columns in stored order and the key it is read by.
struct CopiedTable
{
    QString name;
    QStringList columns;
    QStringList key;
    bool parts = false; // a table of document parts: its progress counts bytes
};

// Every table of the schema, each followed by the parts of the documents its rows carry.
std::vector<CopiedTable> copiedTables()
{
    std::vector<CopiedTable> all;
    for (const schema::Table &t : schema::tables()) {
        CopiedTable table{QLatin1String(t.name), {}, {QStringLiteral("id")}};
        for (const schema::Column &c : t.columns)
            table.columns << QLatin1String(c.name);
        all.push_back(table);
        if (t.documents)
            all.push_back({documentColumns(*t.documents).store,
                           {QStringLiteral("owner"), QStringLiteral("part"), QStringLiteral("bytes")},
                           {QStringLiteral("owner"), QStringLiteral("part")},
                           true});
    }
    return all;
}

// Rows read per statement: memory stays bounded whatever the engine's driver keeps of a result.
// Of parts only the keys are listed, so their batches are as long.
int batchOf(const CopiedTable &)
{
    return 500;
}

// A source column the target would not have is refused rather than silently left behind.
void checkColumns(Database &source, const QString &from, const std::vector<CopiedTable> &tables)
{
    QStringList unknown;
    for (const CopiedTable &t : tables) {
        QSqlQuery q = source.exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(t.name));
        const QSqlRecord record = q.record();
        for (int i = 0; i < record.count(); ++i) {
            if (!t.columns.contains(record.fieldName(i), Qt::CaseInsensitive))
                unknown << QStringLiteral("%1.%2").arg(t.name, record.fieldName(i));
        }
    }
    if (!unknown.isEmpty())
        throw Refused(UnknownSourceColumns.arg(from, unknown.join(QStringLiteral(", "))));
}

void ensureEmpty(Database &target, const QString &to, const std::vector<CopiedTable> &tables)
{
    for (const CopiedTable &t : tables) {
        if (target.scalar(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(t.name)).isValid())
            throw Refused(TargetHoldsData.arg(to, t.name));
    }
}

// A value as the other engine takes it back: NULL stays NULL, an empty text or document part
// stays empty (not NULL), a date-time keeps the stored form the program writes.
QVariant carried(const QSqlQuery &q, int column)
{
    if (q.isNull(column))
        return QVariant();
    const QVariant v = q.value(column);
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(dates::StorageFormat);
    case QMetaType::QByteArray:
        return v.toByteArray().isNull() ? QVariant(QByteArray("")) : v;
    case QMetaType::QString:
        return v.toString().isNull() ? QVariant(QStringLiteral("")) : v;
    default:
        return v;
    }
}

class Copier
{
public:
    Copier(Database &source, CopyReport &report, const CopyProgress &progress)
        : m_source(source), m_report(report), m_progress(progress)
    {
    }

    void copy(Database &target, const CopiedTable &t, qint64 rows, qint64 bytes)
    {
        const QString columns = t.columns.join(QStringLiteral(", "));
        const QString order = t.key.join(QStringLiteral(", "));
        // Of a parts table only the keys are listed in batches; each part's bytes come on their own.
        const QStringList selected = t.parts ? t.key : t.columns;
        const QString selectedColumns = selected.join(QStringLiteral(", "));
        const QString partStatement = QStringLiteral("SELECT bytes FROM %1 WHERE owner = ? AND part = ?").arg(t.name);
        QStringList markers;
        for (qsizetype i = 0; i < t.key.size(); ++i)
            markers << QStringLiteral("?");
        const QString after = t.key.size() == 1
            ? QStringLiteral("%1 > ?").arg(order)
            : QStringLiteral("(%1) > (%2)").arg(order, markers.join(QStringLiteral(", ")));
        QSqlQuery first = m_source.prepare(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT %4").arg(selectedColumns, t.name, order).arg(batchOf(t)));
        QSqlQuery next = m_source.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT %5")
                                              .arg(selectedColumns, t.name, after, order)
                                              .arg(batchOf(t)));
        QStringList values;
        for (qsizetype i = 0; i < t.columns.size(); ++i)
            values << QStringLiteral("?");
        const QString insertStatement =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t.name, columns, values.join(QStringLiteral(", ")));
        QSqlQuery insert = target.prepare(insertStatement);

        const CopyMeasure measure = t.parts ? CopyMeasure::Bytes : CopyMeasure::Rows;
        const qint64 total = t.parts ? bytes : rows;
        qint64 copiedRows = 0;
        qint64 copiedBytes = 0;
        QVariant owner;
        QVariantList last;
        if (rows == 0)
            tell(t.name, measure, 0, 0);
        for (;;) {
            QSqlQuery &batch = last.isEmpty() ? first : next;
            for (qsizetype i = 0; i < last.size(); ++i)
                batch.bindValue(int(i), last.at(i));
            m_source.run(batch);
            // A batch is read whole before its rows are written: a part's bytes are fetched by a
            // statement of their own, which the connection runs only once the batch is done.
            QList<QVariantList> rowsRead;
            while (batch.next()) {
                QVariantList row;
                for (qsizetype i = 0; i < selected.size(); ++i)
                    row << carried(batch, int(i));
                rowsRead << row;
            }
            m_source.checkDone(batch);
            for (QVariantList row : rowsRead) {
                last = row.mid(0, t.key.size());
                try {
                    // Document parts go by the engine's path for bytes, one part in memory at a time.
                    if (t.parts) {
                        QByteArray bytes("");
                        m_source.execBytes(partStatement, last, [&](QByteArrayView v) {
                            // An empty part stays an empty value, never NULL.
                            bytes = QByteArray(v.isNull() ? "" : v.data(), v.size());
                        });
                        copiedBytes += bytes.size();
                        row << bytes;
                        target.execBytes(insertStatement, row);
                    } else {
                        for (qsizetype i = 0; i < row.size(); ++i)
                            insert.bindValue(int(i), row.at(i));
                        target.run(insert);
                    }
                } catch (const Error &e) {
                    throw Error(QStringLiteral("Таблица %1, строка с ключом %2: %3")
                                    .arg(t.name, keyText(last), e.message()),
                                e.detail());
                }
                ++copiedRows;
                if (t.parts && last.at(0) != owner) {
                    ++m_report.documents;
                    owner = last.at(0);
                }
                tell(t.name, measure, t.parts ? copiedBytes : copiedRows, total);
            }
            if (rowsRead.size() < batchOf(t))
                break;
        }
        m_report.tables.append({t.name, copiedRows, t.parts ? copiedBytes : -1});
        if (t.parts)
            m_report.documentBytes += copiedBytes;
    }

private:
    static QString keyText(const QVariantList &key)
    {
        QStringList parts;
        for (const QVariant &v : key)
            parts << v.toString();
        return parts.join(QStringLiteral(", "));
    }

    void tell(const QString &table, CopyMeasure measure, qint64 done, qint64 total)
    {
        if (m_progress && !m_progress(table, measure, done, total))
            throw Cancelled();
    }

    Database &m_source;
    CopyReport &m_report;
    const CopyProgress &m_progress;
};

// The copy is in the target, but the source could not be marked: nothing of the copy is undone.
class NotMarked final : public Error
{
public:
    using Error::Error;
};

CopyReport copyWhole(const QString &from, const QString &to, const CopyProgress &progress, SourceAfterCopy after)
{
    const std::vector<CopiedTable> tables = copiedTables();
    Database source(from);
    // A copy into another file is a backup: only a copy to where the program's copies go on working
    // marks its source.
    const bool intoFile = EngineFace::forLocation(to)->wholeInOneFile();
    const bool moves = after == SourceAfterCopy::Moved && source.engine().marksMoves() && !intoFile;
    // One consistent view. A file that moves keeps its write lock all along: a copy of the program
    // writing meanwhile waits (and is then refused by the mark) instead of writing what the copy
    // would miss. Otherwise copies of the program may go on writing.
    Transaction view(source, moves ? Database::Access::Writing : Database::Access::Reading);
    checkColumns(source, from, tables);
    std::vector<std::pair<qint64, qint64>> sizes;
    for (const CopiedTable &t : tables) {
        if (t.parts) {
            QSqlQuery q = source.exec(QStringLiteral("SELECT count(*), sum(length(bytes)) FROM %1").arg(t.name));
            q.next();
            sizes.emplace_back(q.value(0).toLongLong(), q.value(1).toLongLong());
        } else {
            sizes.emplace_back(source.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(t.name)).toLongLong(), 0);
        }
    }

    CopyReport report;
    Copier copier(source, report, progress);
    // Keys are never reused: new rows continue above every key the source gave out, its deleted
    // rows' included.
    const QMap<QString, qint64> given = source.keysGiven();
    const auto fill = [&](Database &target) {
        for (size_t i = 0; i < tables.size(); ++i)
            copier.copy(target, tables[i], sizes[i].first, sizes[i].second);
        target.keysFollowRows(given);
        // A server checks passwords itself and keeps no hashes; a file copied from one has none.
        if (!target.engine().keepsPasswordHashes())
            report.waitingForPassword = access::giveRoles(target);
        else if (!source.engine().keepsPasswordHashes())
            report.waitingForPassword = people::lockPasswordless(target);
    };
    if (intoFile && !QFileInfo::exists(to)) {
        buildNewDatabase(to, fill);
    } else {
        Database target(to, Database::OpenMode::ExistingOrBlank);
        Transaction tx(target);
        if (target.blank())
            schema::create(target);
        else
            ensureEmpty(target, to, tables);
        fill(target);
        if (moves)
            source.markMoved(to);
        tx.commit();
    }
    try {
        view.commit();
    } catch (const Error &e) {
        if (moves)
            throw NotMarked(SourceNotMarked.arg(from, e.message()), e.detail());
        throw;
    }
    report.sourceMarked = moves;
    return report;
}

} // namespace

CopyReport copyDatabase(const QString &from, const QString &to, const CopyProgress &progress, SourceAfterCopy after)
{
    try {
        return copyWhole(from, to, progress, after);
    } catch (const Refused &) {
        throw;
    } catch (const NotMarked &) {
        throw;
    } catch (const Cancelled &) {
        throw Error(CopyInterrupted + QLatin1Char(' ') + NothingCopied.arg(to));
    } catch (const Error &e) {
        throw Error(e.message() + QLatin1Char(' ') + NothingCopied.arg(to), e.detail());
    }
}

QString formatCopyReport(const QString &from, const QString &to, const CopyReport &report)
{
    QStringList lines;
    lines << QStringLiteral("База данных «%1» скопирована в «%2».").arg(from, to);
    lines << QStringLiteral("Строк скопировано:");
    for (const CopyReport::TableRows &t : report.tables) {
        if (t.bytes < 0)
            lines << QStringLiteral("  %1: %2").arg(t.table, -15).arg(t.rows);
        else
            lines << QStringLiteral("  %1: %2 (частей документов, %3)")
                         .arg(t.table, -15)
                         .arg(t.rows)
                         .arg(files::sizeText(t.bytes));
    }
    lines << documentsLine(report.documents, report.documentBytes);
    if (report.sourceMarked)
        lines << SourceMarkedMoved.arg(from, to);
    lines << waitingForPasswordLines(to, report.waitingForPassword);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace lantira::admin
