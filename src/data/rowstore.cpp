#include "rowstore.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace lantira {

namespace {

// Shares repeated texts per column; a column whose recent values seldom repeat is left alone.
class TextPool
{
public:
    explicit TextPool(qsizetype columns) : m_columns(columns) {}

    void share(int column, QVariant &cell)
    {
        Column &c = m_columns[column];
        // A NULL stays NULL: shared, it would become an empty text (and sort among the texts).
        if (!c.on || cell.isNull() || cell.metaType().id() != QMetaType::QString)
            return;
        const QString text = cell.toString();
        ++c.tries;
        for (const QString &known : c.recent) {
            if (known.size() == text.size() && known == text) {
                ++c.hits;
                if (!known.isSharedWith(text))
                    cell = QVariant(known);
                return;
            }
        }
        if (c.tries == Trial && c.hits < Trial / 4) {
            c.on = false;
            c.recent.clear();
            return;
        }
        if (c.recent.size() < Recent)
            c.recent.append(text);
        else
            c.recent[c.next++ % Recent] = text;
    }

private:
    static constexpr int Recent = 16;
    static constexpr int Trial = 512;
    struct Column
    {
        QVector<QString> recent;
        int next = 0;
        int tries = 0;
        int hits = 0;
        bool on = true;
    };
    QVector<Column> m_columns;
};

bool isWholeNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

RowStore RowStore::read(QSqlQuery &query)
{
    RowStore store;
    const QSqlRecord record = query.record();
    const int columns = record.count();
    store.fields.reserve(columns);
    for (int i = 0; i < columns; ++i)
        store.fields << record.fieldName(i);
    TextPool pool(columns);
    while (query.next()) {
        StoredRow row(columns);
        for (int i = 0; i < columns; ++i) {
            row[i] = query.value(i);
            pool.share(i, row[i]);
        }
        store.rows.append(std::move(row));
    }
    return store;
}

QVector<int> RowStore::remove(const std::vector<char> &gone)
{
    QVector<int> newIndex(rows.size(), -1);
    int kept = 0;
    for (int i = 0; i < rows.size(); ++i) {
        if (gone[i])
            continue;
        newIndex[i] = kept;
        if (kept != i)
            rows[kept] = std::move(rows[i]);
        ++kept;
    }
    rows.resize(kept);
    return newIndex;
}

KeySet::KeySet(const QVariantList &keys)
{
    for (const QVariant &key : keys) {
        bool ok = false;
        const qlonglong number = key.toLongLong(&ok);
        if (ok)
            m_numbers.insert(number);
        m_texts.insert(key.toString());
    }
}

bool KeySet::contains(const QVariant &key) const
{
    if (isWholeNumber(key))
        return m_numbers.contains(key.toLongLong());
    return !key.isNull() && m_texts.contains(key.toString());
}

} // namespace lantira
