#pragma once

#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <vector>

class QSqlQuery;

namespace lantira {

using StoredRow = QVector<QVariant>;

// A list's rows as read, in the statement's order, with their result names. Rows are addressed by
// their index here; views and sort orders hold indexes.
struct RowStore
{
    QStringList fields;
    QVector<StoredRow> rows;

    // Every row of an executed query. Repeated texts of a column (a supervisor's name, a day, a
    // link) share one copy, so a long list holds each of them once.
    static RowStore read(QSqlQuery &query);

    // Drops the rows marked in `gone` (one flag per row); returns each old index's new one
    // (-1 for a dropped row).
    QVector<int> remove(const std::vector<char> &gone);
};

// Whether two keys are the same: both none, or the same whole number whatever integer type a
// driver handed them over as.
inline bool sameKey(const QVariant &a, const QVariant &b)
{
    return a.isNull() == b.isNull() && (a.isNull() || a.toLongLong() == b.toLongLong());
}

// The keys a re-reading asks for. Whole-number keys are matched as numbers, so a long list's keys
// are not turned into texts one by one, whichever integer type a driver hands them over as.
class KeySet
{
public:
    explicit KeySet(const QVariantList &keys);
    bool contains(const QVariant &key) const;

private:
    QSet<qlonglong> m_numbers;
    QSet<QString> m_texts;
};

} // namespace lantira
