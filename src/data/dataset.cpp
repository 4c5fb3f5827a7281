#include "dataset.h"

#include "database.h"
#include "dates.h"
#include "error.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <numeric>

namespace lantira {

namespace {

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

bool isNumber(const QVariant &v)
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

enum Rank : char { Null, Number, Text };

// Nulls first, then numbers (and days of date texts), then texts by collation.
Rank rankOf(const QVariant &v, bool dateText, double &number)
{
    if (v.isNull())
        return Null;
    if (dateText) {
        const QDate day = dates::parse(v.toString());
        if (day.isValid()) {
            number = double(day.toJulianDay());
            return Number;
        }
    }
    if (isNumber(v)) {
        number = v.toDouble();
        return Number;
    }
    return Text;
}

// Repeated texts of a column (a supervisor's name, a day, a link) share one copy, so a long list
// holds each of them once. A column whose recent values seldom repeat is left alone.
class TextPool
{
public:
    explicit TextPool(qsizetype columns) : m_columns(columns) {}

    void share(int column, QVariant &cell)
    {
        Column &c = m_columns[column];
        if (!c.on || cell.metaType().id() != QMetaType::QString)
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

} // namespace

DataSet::DataSet(Database &db, const QString &name, const QString &statement, QObject *parent)
    : QAbstractTableModel(parent), m_db(db), m_name(name), m_statement(statement)
{
    setObjectName(name);
}

void DataSet::setParam(const QString &name, const QVariant &value) { m_params.insert(name, value); }

void DataSet::fetch()
{
    QSqlQuery q = m_db.exec(m_statement, m_params);
    const QSqlRecord record = q.record();
    QStringList fields;
    fields.reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        fields << record.fieldName(i);
    QVector<QVector<QVariant>> rows;
    TextPool pool(record.count());
    while (q.next()) {
        QVector<QVariant> row(record.count());
        for (int i = 0; i < record.count(); ++i) {
            row[i] = q.value(i);
            pool.share(i, row[i]);
        }
        rows.append(std::move(row));
    }
    m_fields = fields;
    m_rows = std::move(rows);
    m_orders.clear();
}

void DataSet::open()
{
    if (m_open)
        return;
    beginResetModel();
    try {
        fetch();
    } catch (...) {
        m_fields.clear();
        m_rows.clear();
        m_orders.clear();
        m_view.clear();
        m_current = -1;
        endResetModel();
        throw;
    }
    m_open = true;
    m_sort.clear();
    rebuildView();
    m_current = m_view.isEmpty() ? -1 : 0;
    endResetModel();
    emit opened();
    emit currentRowChanged(m_current);
}

void DataSet::close()
{
    if (!m_open)
        return;
    beginResetModel();
    m_open = false;
    m_rows.clear();
    m_orders.clear();
    m_view.clear();
    m_sort.clear();
    m_current = -1;
    endResetModel();
    emit closed();
    emit currentRowChanged(-1);
}

void DataSet::requery()
{
    close();
    open();
}

int DataSet::rowOfKey(int keyColumn, const QVariant &key) const
{
    if (keyColumn < 0 || key.isNull())
        return -1;
    for (int i = 0; i < m_view.size(); ++i)
        if (m_rows[m_view[i]][keyColumn] == key)
            return i;
    return -1;
}

void DataSet::refresh()
{
    if (!m_open) {
        open();
        return;
    }
    const int keyColumn = fieldIndex(m_keyField);
    const QVariant key = keyColumn >= 0 ? field(m_keyField) : QVariant();
    const int oldRow = m_current;
    const bool hadRows = !m_view.isEmpty();
    beginResetModel();
    try {
        fetch();
    } catch (...) {
        endResetModel();
        throw;
    }
    rebuildView();
    const int row = currentAfterReread(rowOfKey(keyColumn, key), oldRow, hadRows);
    m_current = row;
    endResetModel();
    emit currentRowChanged(m_current);
}

void DataSet::setCurrentRow(int row)
{
    if (row < -1 || row >= m_view.size())
        row = m_view.isEmpty() ? -1 : std::clamp(row, 0, int(m_view.size()) - 1);
    if (row == m_current)
        return;
    m_current = row;
    emit currentRowChanged(row);
}

int DataSet::fieldIndex(const QString &field) const { return m_fields.indexOf(field); }

QVariant DataSet::field(const QString &name) const { return value(m_current, name); }

QVariant DataSet::value(int row, const QString &name) const
{
    const int column = fieldIndex(name);
    if (column < 0) {
        if (m_open)
            throw Error(QStringLiteral("Поле «%1» не найдено в наборе данных %2.").arg(name, m_name));
        return {};
    }
    if (row < 0 || row >= m_view.size())
        return {};
    return m_rows[m_view[row]][column];
}

QString DataSet::displayText(const QString &field, const QVariant &value) const
{
    if (value.isNull())
        return {};
    // A server hands a date-time over as one: it reads as the embedded engine stores it.
    const QString text = value.metaType().id() == QMetaType::QDateTime ? dates::toStorage(value.toDateTime()) : value.toString();
    if (m_dateTimeFields.contains(field)) {
        const QDateTime dt = QDateTime::fromString(text, dates::StorageFormat);
        if (dt.isValid())
            return dt.time() == QTime(0, 0) ? dates::toText(dt.date())
                                              : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        const QDate d = dates::parse(text);
        if (d.isValid())
            return dates::toText(d);
    }
    return text;
}

int DataSet::findRow(const QString &name, const QVariant &wanted) const
{
    const int column = fieldIndex(name);
    if (column < 0 || wanted.isNull())
        return -1;
    for (int i = 0; i < m_view.size(); ++i) {
        const QVariant &v = m_rows[m_view[i]][column];
        if (v == wanted || (!v.isNull() && v.toString() == wanted.toString()))
            return i;
    }
    return -1;
}

bool DataSet::locate(const QString &name, const QVariant &wanted)
{
    const int row = findRow(name, wanted);
    if (row < 0)
        return false;
    setCurrentRow(row);
    return true;
}

void DataSet::setSort(const QString &sortText)
{
    const QString text = sortText.trimmed();
    if (!text.isEmpty()) {
        static const QRegularExpression shape(QStringLiteral("^(\\S+)(?:\\s+(ASC|DESC))?$"),
                                              QRegularExpression::CaseInsensitiveOption);
        const auto m = shape.match(text);
        if (!m.hasMatch() || fieldIndex(m.captured(1)) < 0)
            throw Error(QStringLiteral("Нельзя упорядочить набор данных %1 по «%2».").arg(m_name, text));
    }
    // The current record (one with a key) stays current; only its position moves.
    const int current = fieldIndex(m_keyField) >= 0 && m_current >= 0 && m_current < m_view.size() ? m_view[m_current] : -1;
    beginResetModel();
    m_sort = sortText;
    rebuildView();
    endResetModel();
    const int row = current >= 0 ? int(m_view.indexOf(current)) : -1;
    m_current = row >= 0 || m_view.isEmpty() ? row : 0;
    emit currentRowChanged(m_current);
}

void DataSet::setFilter(const QString &filterText)
{
    static const QRegularExpression shape(QStringLiteral("^\\s*\\[?([^\\]=\\s]+)\\]?\\s*=\\s*'?([^']*)'?\\s*$"));
    const auto m = shape.match(filterText);
    if (!filterText.isEmpty() && !m.hasMatch())
        throw Error(QStringLiteral("Неверный фильтр «%1».").arg(filterText));
    m_filter = filterText;
    m_filterField = m.captured(1);
    m_filterValue = m.captured(2);
    if (m_filtered) {
        beginResetModel();
        rebuildView();
        m_current = m_view.isEmpty() ? -1 : 0;
        endResetModel();
        emit currentRowChanged(m_current);
    }
}

void DataSet::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    beginResetModel();
    m_filtered = on;
    rebuildView();
    m_current = m_view.isEmpty() ? -1 : 0;
    endResetModel();
    emit currentRowChanged(m_current);
}

bool DataSet::rowPasses(const QVector<QVariant> &row) const
{
    if (!m_filtered || m_filter.isEmpty())
        return true;
    if (m_filterColumn < 0)
        return false;
    const QVariant &v = row[m_filterColumn];
    if (v.isNull())
        return false;
    // A key compared with a number: no text is made for every row.
    if (m_filterIsNumber && isNumber(v))
        return v.toDouble() == m_filterNumber;
    bool ok = false;
    const double a = v.toDouble(&ok);
    if (ok && m_filterIsNumber)
        return a == m_filterNumber;
    return v.toString() == m_filterValue;
}

int DataSet::compareCells(int column, const QVector<QVariant> &a, const QVector<QVariant> &b) const
{
    const bool dateText = m_dateTextFields.contains(m_fields[column]);
    double x = 0;
    double y = 0;
    const Rank ra = rankOf(a[column], dateText, x);
    const Rank rb = rankOf(b[column], dateText, y);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == Number)
        return x < y ? -1 : (y < x ? 1 : 0);
    if (ra == Text) {
        const int c = collator().compare(a[column].toString(), b[column].toString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return 0;
}

int DataSet::compareByStatement(const QVector<QVariant> &a, const QVector<QVariant> &b) const
{
    for (const QString &part : m_statementOrder) {
        const QString text = part.trimmed();
        const int space = int(text.indexOf(QLatin1Char(' ')));
        const int column = fieldIndex(space < 0 ? text : text.left(space));
        if (column < 0)
            continue;
        const bool descending =
            space >= 0 && text.mid(space).trimmed().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
        if (const int c = compareCells(column, a, b); c != 0)
            return descending ? -c : c;
    }
    return 0;
}

const DataSet::ColumnOrder &DataSet::orderOf(int column)
{
    const auto found = m_orders.constFind(column);
    if (found != m_orders.cend())
        return *found;
    const bool dateText = m_dateTextFields.contains(m_fields[column]);

    // Sort keys are made once per row, not once per comparison.
    struct Key
    {
        Rank rank = Null;
        double number = 0;
        int text = -1;
    };
    std::vector<Key> keys(m_rows.size());
    std::vector<QCollatorSortKey> texts;
    for (int row = 0; row < m_rows.size(); ++row) {
        const QVariant &v = m_rows[row][column];
        Key &k = keys[row];
        k.rank = rankOf(v, dateText, k.number);
        if (k.rank == Text) {
            k.text = int(texts.size());
            texts.push_back(collator().sortKey(v.toString()));
        }
    }
    auto compare = [&](int a, int b) {
        const Key &x = keys[a];
        const Key &y = keys[b];
        if (x.rank != y.rank)
            return x.rank < y.rank ? -1 : 1;
        if (x.rank == Number)
            return x.number < y.number ? -1 : (y.number < x.number ? 1 : 0);
        if (x.rank == Text)
            return texts[x.text].compare(texts[y.text]);
        return 0;
    };
    ColumnOrder order;
    order.rows.resize(m_rows.size());
    std::iota(order.rows.begin(), order.rows.end(), 0);
    std::stable_sort(order.rows.begin(), order.rows.end(), [&](int a, int b) { return compare(a, b) < 0; });
    order.groupStart.resize(order.rows.size());
    for (int i = 0; i < order.rows.size(); ++i)
        order.groupStart[i] = i == 0 || compare(order.rows[i - 1], order.rows[i]) != 0;
    return *m_orders.emplace(column, std::move(order));
}

void DataSet::rebuildView() { m_view = viewOf(); }

QVector<int> DataSet::viewOf()
{
    m_filterColumn = fieldIndex(m_filterField);
    m_filterNumber = m_filterValue.toDouble(&m_filterIsNumber);
    QVector<int> view;
    view.reserve(m_rows.size());
    const QString text = m_sort.trimmed();
    const int space = int(text.indexOf(QLatin1Char(' ')));
    const int column = text.isEmpty() ? -1 : fieldIndex(space < 0 ? text : text.left(space));
    if (column < 0) {
        for (int i = 0; i < m_rows.size(); ++i)
            if (rowPasses(m_rows[i]))
                view.append(i);
        return view;
    }
    const bool descending = space >= 0 && text.mid(space).trimmed().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
    // The filter picks from the cached order; a new direction walks it backwards.
    const ColumnOrder &order = orderOf(column);
    const int n = int(order.rows.size());
    if (!descending) {
        for (int row : order.rows)
            if (rowPasses(m_rows[row]))
                view.append(row);
        return view;
    }
    // Groups of equal keys come last to first, each in its own order, as a stable sort gives.
    for (int end = n; end > 0;) {
        int begin = end - 1;
        while (!order.groupStart[begin])
            --begin;
        for (int i = begin; i < end; ++i)
            if (rowPasses(m_rows[order.rows[i]]))
                view.append(order.rows[i]);
        end = begin;
    }
    return view;
}

int DataSet::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_view.size()); }

int DataSet::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_fields.size()); }

QVariant DataSet::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_view.size() || index.column() >= m_fields.size())
        return {};
    const QVariant &v = m_rows[m_view[index.row()]][index.column()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return displayText(m_fields[index.column()], v);
    case ValueRole:
        return v;
    default:
        return {};
    }
}

QVariant DataSet::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal && section >= 0 && section < m_fields.size())
        return m_fields[section];
    if (orientation == Qt::Vertical)
        return section + 1;
    return {};
}

void DataSet::refreshRows(const QVariantList &keys)
{
    const int keyColumn = fieldIndex(m_keyField);
    if (!m_open || keyColumn < 0) {
        refresh();
        return;
    }
    if (keys.isEmpty())
        return;

    // The list's own statement narrowed to the keys: standard SQL, parameters bound.
    QString quotedKey = m_keyField;
    quotedKey.replace(QLatin1Char('"'), QLatin1String("\"\""));
    QVariantMap params = m_params;
    QStringList marks;
    for (int i = 0; i < keys.size(); ++i) {
        const QString name = QStringLiteral("rk%1").arg(i + 1);
        marks << QLatin1Char(':') + name;
        params.insert(name, keys[i]);
    }
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT * FROM (%1) AS q WHERE q.\"%2\" IN (%3)")
                                .arg(m_statement, quotedKey, marks.join(QLatin1String(", "))),
                            params);
    const QSqlRecord record = q.record();
    QStringList fields;
    for (int i = 0; i < record.count(); ++i)
        fields << record.fieldName(i);
    if (fields != m_fields) {
        // An engine that names the outer columns otherwise: read everything instead.
        refresh();
        return;
    }
    // In the statement's order: new rows without a declared order keep it among themselves.
    QVector<QVector<QVariant>> freshRows;
    QHash<QString, int> fresh;
    while (q.next()) {
        QVector<QVariant> row(record.count());
        for (int i = 0; i < record.count(); ++i)
            row[i] = q.value(i);
        fresh.insert(row[keyColumn].toString(), int(freshRows.size()));
        freshRows.append(std::move(row));
    }
    // Whole-number keys are matched as numbers: no text is made for every row of a long list.
    QSet<qlonglong> wantedNumbers;
    QSet<QString> wantedTexts;
    for (const QVariant &key : keys) {
        bool ok = false;
        const qlonglong number = key.toLongLong(&ok);
        if (ok)
            wantedNumbers.insert(number);
        wantedTexts.insert(key.toString());
    }
    const auto isWanted = [&](const QVariant &k) {
        switch (k.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            return wantedNumbers.contains(k.toLongLong());
        default:
            return !k.isNull() && wantedTexts.contains(k.toString());
        }
    };

    const int oldCurrent = m_current;
    const bool hadRows = !m_view.isEmpty();
    // The current row, followed by its place in the store (-1 once it is gone).
    int currentIndex = m_current >= 0 && m_current < m_view.size() ? m_view[m_current] : -1;

    // Shown rows for which `leaves` holds go, one run at a time from the bottom.
    const auto removeFromView = [this](const auto &leaves) {
        for (int end = int(m_view.size()) - 1; end >= 0; --end) {
            if (!leaves(m_view[end]))
                continue;
            int begin = end;
            while (begin > 0 && leaves(m_view[begin - 1]))
                --begin;
            beginRemoveRows({}, begin, end);
            m_view.remove(begin, end - begin + 1);
            endRemoveRows();
            end = begin;
        }
    };
    // Entries for which `drop` holds leave every saved order; the groups of equal keys stay marked.
    const auto dropFromOrders = [this](const auto &drop) {
        for (ColumnOrder &order : m_orders) {
            int kept = 0;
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
    };

    // Asked-for rows are replaced in place or gone.
    std::vector<char> gone(m_rows.size(), 0);
    bool anyGone = false;
    QVector<int> changed;
    for (int i = 0; i < m_rows.size(); ++i) {
        const QVariant &k = m_rows[i][keyColumn];
        if (!isWanted(k))
            continue;
        const auto it = fresh.find(k.toString());
        if (it == fresh.end()) {
            gone[i] = 1;
            anyGone = true;
            continue;
        }
        m_rows[i] = std::move(freshRows[*it]);
        fresh.erase(it);
        changed.append(i);
    }
    if (anyGone) {
        // Gone rows leave the grid while the rows behind them still exist, then the store.
        removeFromView([&](int row) { return gone[row] != 0; });
        dropFromOrders([&](int row) { return gone[row] != 0; });
        QVector<int> newIndex(m_rows.size(), -1);
        int kept = 0;
        for (int i = 0; i < m_rows.size(); ++i) {
            if (gone[i])
                continue;
            newIndex[i] = kept;
            if (kept != i)
                m_rows[kept] = std::move(m_rows[i]);
            ++kept;
        }
        m_rows.resize(kept);
        for (int &row : m_view)
            row = newIndex[row];
        for (int &row : changed)
            row = newIndex[row];
        for (ColumnOrder &order : m_orders)
            for (int &row : order.rows)
                row = newIndex[row];
        if (currentIndex >= 0)
            currentIndex = newIndex[currentIndex];
    }
    // Saved orders forget the re-read rows; they are placed again below with the new ones.
    {
        std::vector<char> isChanged(m_rows.size(), 0);
        for (int row : changed)
            isChanged[row] = 1;
        dropFromOrders([&](int row) { return isChanged[row] != 0; });
    }
    // New rows take their place in the statement's own order (last when none is declared).
    QVector<int> added(fresh.cbegin(), fresh.cend());
    std::sort(added.begin(), added.end());
    for (int index : std::as_const(added)) {
        QVector<QVariant> &newRow = freshRows[index];
        int at = int(m_rows.size());
        if (!m_statementOrder.isEmpty()) {
            int low = 0;
            while (low < at) {
                const int mid = low + (at - low) / 2;
                if (compareByStatement(m_rows[mid], newRow) <= 0)
                    low = mid + 1;
                else
                    at = mid;
            }
        }
        if (at < m_rows.size()) {
            for (int &row : m_view)
                row += row >= at ? 1 : 0;
            for (int &row : changed)
                row += row >= at ? 1 : 0;
            currentIndex += currentIndex >= at ? 1 : 0;
            for (ColumnOrder &order : m_orders)
                for (int &row : order.rows)
                    row += row >= at ? 1 : 0;
        }
        m_rows.insert(at, std::move(newRow));
        changed.append(at);
    }
    // Each saved order takes the re-read and new rows where a fresh stable sort would put them.
    for (auto it = m_orders.begin(); it != m_orders.end(); ++it) {
        const int column = it.key();
        ColumnOrder &order = *it;
        for (int row : std::as_const(changed)) {
            int low = 0;
            int high = int(order.rows.size());
            while (low < high) {
                const int mid = low + (high - low) / 2;
                const int other = order.rows[mid];
                const int c = compareCells(column, m_rows[other], m_rows[row]);
                if (c < 0 || (c == 0 && other < row))
                    low = mid + 1;
                else
                    high = mid;
            }
            order.rows.insert(low, row);
            order.groupStart.insert(low, low == 0 || compareCells(column, m_rows[order.rows[low - 1]], m_rows[row]) != 0);
            if (low + 1 < order.rows.size())
                order.groupStart[low + 1] = compareCells(column, m_rows[row], m_rows[order.rows[low + 1]]) != 0;
        }
    }

    const QVector<int> newView = viewOf();
    const int n = int(m_rows.size());
    std::vector<char> inOld(n, 0);
    std::vector<char> inNew(n, 0);
    std::vector<char> moving(n, 0);
    for (int row : std::as_const(m_view))
        inOld[row] = 1;
    for (int row : newView)
        inNew[row] = 1;
    // Rows shown before and after keep their order unless a re-read row moved among them.
    for (qsizetype a = 0, b = 0;; ++a, ++b) {
        while (a < m_view.size() && !inNew[m_view[a]])
            ++a;
        while (b < newView.size() && !inOld[newView[b]])
            ++b;
        if (a == m_view.size() || b == newView.size())
            break;
        if (m_view[a] != newView[b]) {
            for (int row : std::as_const(changed))
                moving[row] = 1;
            break;
        }
    }
    removeFromView([&](int row) { return !inNew[row] || moving[row]; });
    for (int p = 0; p < newView.size();) {
        if (p < m_view.size() && m_view[p] == newView[p]) {
            ++p;
            continue;
        }
        int end = p;
        while (end < newView.size() && (!inOld[newView[end]] || moving[newView[end]]))
            ++end;
        if (end == p)
            break;
        beginInsertRows({}, p, end - 1);
        m_view.insert(p, end - p, 0);
        std::copy(newView.begin() + p, newView.begin() + end, m_view.begin() + p);
        endInsertRows();
        p = end;
    }
    if (m_view != newView) {
        // Cannot happen (the rows kept are in the new order); the model stays honest anyway.
        beginResetModel();
        m_view = newView;
        endResetModel();
    }
    if (!m_fields.isEmpty()) {
        std::vector<char> isChanged(n, 0);
        for (int row : std::as_const(changed))
            isChanged[row] = inOld[row] && !moving[row];
        for (int p = 0; p < m_view.size(); ++p)
            if (isChanged[m_view[p]])
                emit dataChanged(index(p, 0), index(p, int(m_fields.size()) - 1));
    }

    m_current = currentAfterReread(currentIndex >= 0 ? int(m_view.indexOf(currentIndex)) : -1, oldCurrent, hadRows);
    emit currentRowChanged(m_current);
}

int DataSet::currentAfterReread(int found, int oldCurrent, bool hadRows) const
{
    if (found >= 0 || m_view.isEmpty())
        return found;
    // The current row is gone: its neighbour takes its place.
    if (oldCurrent >= 0)
        return std::clamp(oldCurrent, 0, int(m_view.size()) - 1);
    // A current row cleared on purpose stays cleared.
    if (hadRows)
        return -1;
    // Rows are stored in the statement's order: the first of them, wherever the sort shows it.
    return int(std::min_element(m_view.cbegin(), m_view.cend()) - m_view.cbegin());
}

} // namespace lantira
