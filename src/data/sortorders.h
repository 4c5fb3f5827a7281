#pragma once

#include "rowstore.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>

namespace lantira {

// Whether a value compares as a number (any integer or floating type a driver hands over).
bool isNumberValue(const QVariant &v);

// -1, 0 or 1 as two cells compare in an ascending sort: nulls first, then numbers (and the days of
// date texts, where `dateText`), then texts by Russian collation, letter case ignored.
int compareCells(const QVariant &a, const QVariant &b, bool dateText);

// Every stored row in ascending order of a column, made once per column the first time a list is
// sorted by it, and kept in step as rows are re-read, added and removed, so a sort, a change of
// direction or a filter never sorts again.
class SortOrders
{
public:
    SortOrders();
    ~SortOrders();
    struct Order
    {
        QVector<int> rows;
        // groupStart[i]: rows[i] has a different key from rows[i - 1].
        QVector<bool> groupStart;
    };

    // Columns that hold text dates (dd.MM.yyyy): ordered by day.
    void setDateTextColumns(const QSet<int> &columns);
    bool isDateText(int column) const { return m_dateText.contains(column); }

    void clear();
    // The order of `column` over `rows`, made now unless it is kept (or finished now where
    // `prepare` began it).
    const Order &of(const RowStore &rows, int column);
    // Makes the order of `column` a piece at a time, off the click: the sort keys of up to `step`
    // more rows a call, then the sort. True once the order is kept. Any change of the rows starts
    // the piece-wise making over. A step of 0 only tells whether the order is kept.
    bool prepare(const RowStore &rows, int column, int step);

    // Entries for which `drop` holds leave every order; the groups of equal keys stay marked.
    void drop(const std::function<bool(int row)> &drop);
    // After rows were removed from the store: each entry takes its row's new index.
    void renumber(const QVector<int> &newIndex);
    // After a row was inserted into the store at `at`: the rows behind it move down one.
    void shiftFrom(int at);
    // The rows at these indexes (re-read or new, not in any order now) take their places, where a
    // fresh stable sort would put them.
    void place(const RowStore &rows, const QVector<int> &placed);

private:
    // The sort keys of an order being made: one per row, not one per comparison.
    struct Keys;

    int compareRows(const RowStore &rows, int column, int a, int b) const;
    void addKeys(const RowStore &rows, Keys &keys, int until) const;
    const Order &sorted(const Keys &keys);

    QHash<int, Order> m_orders;
    // An order being made piece by piece.
    std::unique_ptr<Keys> m_pending;
    QSet<int> m_dateText;
};

} // namespace lantira
