/*
 * Ranks cells, sorts row numbers by them and keeps one finished order per column, which later
 * changes of the rows edit instead of sorting again. `addKeys` reduces cells to sort keys,
 * `sorted` turns a full set of keys into a kept order, and `of` and `prepare` pass one unfinished
 * set between them. After rows change, the entries are first dropped and renumbered, or shifted,
 * to match the store; then `place` puts in the new ones, because it reads the cells its entries
 * point at.
 */
#include "sortorders.h"

#include "dates.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <vector>

namespace lantira {

namespace {

// Numeric mode compares runs of digits by value, so «Лист 9» comes before «Лист 10». Direct
// comparisons and sort keys share this one collator and therefore agree.
const QCollator &collator()
{
    static const QCollator c = [] {
        QCollator col{QLocale(QLocale::Russian, QLocale::Russia)};
        col.setCaseSensitivity(Qt::CaseInsensitive);
        col.setNumericMode(true);
        return col;
    }();
    return c;
}

// The enumerators stand in sort order: ranks are compared with `<`.
enum Rank : char { Null, Number, Text };

Rank rankOf(const QVariant &v, bool dateText, double &number)
{
    if (v.isNull())
        return Null;
    if (dateText) {
        // By day number 31.01.2024 comes before 01.02.2024, which its text would not. A text that
        // is no date goes on to the tests below.
        const QDate day = dates::parse(v.toString());
        if (day.isValid()) {
            number = double(day.toJulianDay());
            return Number;
        }
    }
    if (isNumberValue(v)) {
        number = v.toDouble();
        return Number;
    }
    return Text;
}



} // namespace

bool isNumberValue(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

int compareCells(const QVariant &a, const QVariant &b, bool dateText)
{
    double x = 0;
    double y = 0;
    const Rank ra = rankOf(a, dateText, x);
    const Rank rb = rankOf(b, dateText, y);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == Number)
        return x < y ? -1 : (y < x ? 1 : 0);
    if (ra == Text) {
        const int c = collator().compare(a.toString(), b.toString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return 0;
}

void SortOrders::setDateTextColumns(const QSet<int> &columns)
{
    m_dateText = columns;
    clear();
}

int SortOrders::compareRows(const RowStore &rows, int column, int a, int b) const
{
    return compareCells(rows.value(a, column), rows.value(b, column), isDateText(column));
}

// `keys` runs parallel to the rows, so its size is also the next row to read. `text` is an index
// into `texts`, or -1 for a key without text.
struct SortOrders::Keys
{
    struct Key
    {
        Rank rank = Null;
        double number = 0;
        int text = -1;
    };
    int column = -1;
    std::vector<Key> keys;
    std::vector<QCollatorSortKey> texts;
};

// Defined here because deleting `m_pending` needs the complete `Keys`.
SortOrders::SortOrders() = default;
SortOrders::~SortOrders() = default;

void SortOrders::clear()
{
    m_orders.clear();
    m_pending.reset();
}

void SortOrders::addKeys(const RowStore &rows, Keys &keys, int until) const
{
    const bool dateText = isDateText(keys.column);
    for (int row = int(keys.keys.size()); row < until; ++row) {
        const QVariant v = rows.value(row, keys.column);
        Keys::Key k;
        k.rank = rankOf(v, dateText, k.number);
        if (k.rank == Text) {
            k.text = int(keys.texts.size());
            keys.texts.push_back(collator().sortKey(v.toString()));
        }
        keys.keys.push_back(k);
    }
}

const SortOrders::Order &SortOrders::sorted(const Keys &made)
{
    const std::vector<Keys::Key> &keys = made.keys;
    const std::vector<QCollatorSortKey> &texts = made.texts;
    auto compare = [&](int a, int b) {
        const Keys::Key &x = keys[size_t(a)];
        const Keys::Key &y = keys[size_t(b)];
        if (x.rank != y.rank)
            return x.rank < y.rank ? -1 : 1;
        if (x.rank == Number)
            return x.number < y.number ? -1 : (y.number < x.number ? 1 : 0);
        if (x.rank == Text)
            return texts[size_t(x.text)].compare(texts[size_t(y.text)]);
        return 0;
    };
    Order order;
    order.rows.resize(qsizetype(keys.size()));
    // Starting from 0, 1, 2, a stable sort leaves equal keys by row index, the tie rule `place`
    // repeats. Cells 3, 1, 3 give rows 1, 0, 2 with group starts true, true, false.
    std::iota(order.rows.begin(), order.rows.end(), 0);
    std::stable_sort(order.rows.begin(), order.rows.end(), [&](int a, int b) { return compare(a, b) < 0; });
    order.groupStart.resize(order.rows.size());
    for (int i = 0; i < order.rows.size(); ++i)
        order.groupStart[i] = i == 0 || compare(order.rows[i - 1], order.rows[i]) != 0;
    // The reference points into the hash and lasts until the orders next change.
    return *m_orders.emplace(made.column, std::move(order));
}

const SortOrders::Order &SortOrders::of(const RowStore &rows, int column)
{
    const auto found = m_orders.constFind(column);
    if (found != m_orders.cend())
        return *found;
    // Keys begun for this column are finished; those of another are thrown away.
    std::unique_ptr<Keys> keys = m_pending && m_pending->column == column ? std::move(m_pending) : std::make_unique<Keys>();
    m_pending.reset();
    keys->column = column;
    addKeys(rows, *keys, rows.size());
    return sorted(*keys);
}

bool SortOrders::prepare(const RowStore &rows, int column, int step)
{
    if (m_orders.contains(column) || rows.isEmpty())
        return true;
    if (step <= 0)
        return false;
    if (!m_pending || m_pending->column != column) {
        m_pending = std::make_unique<Keys>();
        m_pending->column = column;
    }
    // With 2500 rows and a step of 1000, three calls return false, false and true.
    addKeys(rows, *m_pending, std::min(rows.size(), int(m_pending->keys.size()) + step));
    if (int(m_pending->keys.size()) < rows.size())
        return false;
    const std::unique_ptr<Keys> keys = std::move(m_pending);
    sorted(*keys);
    return true;
}

void SortOrders::drop(const std::function<bool(int row)> &drop)
{
    m_pending.reset();
    for (Order &order : m_orders) {
        int kept = 0;
        // Remembers that a dropped entry began a group, so the next one kept begins it instead:
        // starts true, false lose their first entry and leave true.
        bool carry = false;
        for (int i = 0; i < order.rows.size(); ++i) {
            if (drop(order.rows[i])) {
                carry = carry || order.groupStart[i];
                continue;
            }
            order.rows[kept] = order.rows[i];
            order.groupStart[kept] = order.groupStart[i] || carry;
            carry = false;
            ++kept;
        }
        order.rows.resize(kept);
        order.groupStart.resize(kept);
    }
}

void SortOrders::renumber(const QVector<int> &newIndex)
{
    m_pending.reset();
    // `newIndex` is looked up by the old index, so removed rows must have left through `drop`
    // first.
    for (Order &order : m_orders)
        for (int &row : order.rows)
            row = newIndex[row];
}

void SortOrders::shiftFrom(int at)
{
    m_pending.reset();
    for (Order &order : m_orders)
        for (int &row : order.rows)
            row += row >= at ? 1 : 0;
}

void SortOrders::place(const RowStore &rows, const QVector<int> &placed)
{
    m_pending.reset();
    for (auto it = m_orders.begin(); it != m_orders.end(); ++it) {
        const int column = it.key();
        Order &order = *it;
        for (int row : placed) {
            int low = 0;
            int high = int(order.rows.size());
            while (low < high) {
                const int mid = low + (high - low) / 2;
                const int other = order.rows[mid];
                const int c = compareRows(rows, column, other, row);
                // Equal cells go by row index, as in the stable sort.
                if (c < 0 || (c == 0 && other < row))
                    low = mid + 1;
                else
                    high = mid;
            }
            order.rows.insert(low, row);
            order.groupStart.insert(low, low == 0 || compareRows(rows, column, order.rows[low - 1], row) != 0);
            // The row behind has a new neighbour: a former group start loses its mark when an
            // equal row lands before it.
            if (low + 1 < order.rows.size())
                order.groupStart[low + 1] = compareRows(rows, column, row, order.rows[low + 1]) != 0;
        }
    }
}

} // namespace lantira
