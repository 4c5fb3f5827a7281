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
    while (q.next()) {
        QVector<QVariant> row(record.count());
        for (int i = 0; i < record.count(); ++i)
            row[i] = q.value(i);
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
    beginResetModel();
    try {
        fetch();
    } catch (...) {
        endResetModel();
        throw;
    }
    rebuildView();
    int row = rowOfKey(keyColumn, key);
    if (row < 0 && !m_view.isEmpty())
        row = std::clamp(oldRow, 0, int(m_view.size()) - 1);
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
    if (m_dateTimeFields.contains(field)) {
        const QDateTime dt = QDateTime::fromString(value.toString(), dates::StorageFormat);
        if (dt.isValid())
            return dt.time() == QTime(0, 0) ? dates::toText(dt.date())
                                              : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        const QDate d = dates::parse(value.toString());
        if (d.isValid())
            return dates::toText(d);
    }
    return value.toString();
}

bool DataSet::locate(const QString &name, const QVariant &wanted)
{
    const int column = fieldIndex(name);
    if (column < 0 || wanted.isNull())
        return false;
    for (int i = 0; i < m_view.size(); ++i) {
        const QVariant &v = m_rows[m_view[i]][column];
        if (v == wanted || (!v.isNull() && v.toString() == wanted.toString())) {
            setCurrentRow(i);
            return true;
        }
    }
    return false;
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
    const int keyColumn = fieldIndex(m_keyField);
    const QVariant key = keyColumn >= 0 ? field(m_keyField) : QVariant();
    beginResetModel();
    m_sort = sortText;
    rebuildView();
    endResetModel();
    // The current record stays current; only its position moves.
    const int row = rowOfKey(keyColumn, key);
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
    const int column = fieldIndex(m_filterField);
    if (column < 0)
        return false;
    const QVariant &v = row[column];
    if (v.isNull())
        return false;
    bool ok1 = false;
    bool ok2 = false;
    const double a = v.toDouble(&ok1);
    const double b = m_filterValue.toDouble(&ok2);
    if (ok1 && ok2)
        return a == b;
    return v.toString() == m_filterValue;
}

const DataSet::ColumnOrder &DataSet::orderOf(int column)
{
    const auto found = m_orders.constFind(column);
    if (found != m_orders.cend())
        return *found;
    const bool dateText = m_dateTextFields.contains(m_fields[column]);

    // Sort keys are made once per row, not once per comparison.
    enum Rank : char { Null, Number, Text };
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
        if (v.isNull())
            continue;
        if (dateText) {
            const QDate day = dates::parse(v.toString());
            if (day.isValid()) {
                k.rank = Number;
                k.number = double(day.toJulianDay());
                continue;
            }
        }
        if (isNumber(v)) {
            k.rank = Number;
            k.number = v.toDouble();
            continue;
        }
        k.rank = Text;
        k.text = int(texts.size());
        texts.push_back(collator().sortKey(v.toString()));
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
    return *m_orders.insert(column, std::move(order));
}

void DataSet::rebuildView()
{
    m_view.clear();
    m_view.reserve(m_rows.size());
    const QString text = m_sort.trimmed();
    const int space = int(text.indexOf(QLatin1Char(' ')));
    const int column = text.isEmpty() ? -1 : fieldIndex(space < 0 ? text : text.left(space));
    if (column < 0) {
        for (int i = 0; i < m_rows.size(); ++i)
            if (rowPasses(m_rows[i]))
                m_view.append(i);
        return;
    }
    const bool descending = space >= 0 && text.mid(space).trimmed().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
    // The filter picks from the cached order; a new direction walks it backwards.
    const ColumnOrder &order = orderOf(column);
    const int n = int(order.rows.size());
    if (!descending) {
        for (int row : order.rows)
            if (rowPasses(m_rows[row]))
                m_view.append(row);
        return;
    }
    // Groups of equal keys come last to first, each in its own order, as a stable sort gives.
    for (int end = n; end > 0;) {
        int begin = end - 1;
        while (!order.groupStart[begin])
            --begin;
        for (int i = begin; i < end; ++i)
            if (rowPasses(m_rows[order.rows[i]]))
                m_view.append(order.rows[i]);
        end = begin;
    }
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
    QHash<QString, QVector<QVariant>> fresh;
    while (q.next()) {
        QVector<QVariant> row(record.count());
        for (int i = 0; i < record.count(); ++i)
            row[i] = q.value(i);
        fresh.insert(row[keyColumn].toString(), std::move(row));
    }
    QSet<QString> wanted;
    for (const QVariant &key : keys)
        wanted.insert(key.toString());

    const QVariant currentKey = field(m_keyField);
    const int oldCurrent = m_current;

    // The new rows: kept rows as they were, asked-for rows replaced or dropped, new ones at the end.
    QVector<QVector<QVariant>> rows;
    rows.reserve(m_rows.size() + fresh.size());
    QVector<int> newIndex(m_rows.size(), -1);
    QVector<int> replaced;
    for (int i = 0; i < m_rows.size(); ++i) {
        const QString key = m_rows[i][keyColumn].toString();
        if (!wanted.contains(key)) {
            newIndex[i] = int(rows.size());
            rows.append(m_rows[i]);
        } else if (auto it = fresh.find(key); it != fresh.end()) {
            newIndex[i] = int(rows.size());
            replaced.append(int(rows.size()));
            rows.append(std::move(*it));
            fresh.erase(it);
        }
    }
    const int firstAdded = int(rows.size());
    for (auto it = fresh.begin(); it != fresh.end(); ++it)
        rows.append(std::move(*it));

    // The order the filter and the sort give the new rows, worked out aside.
    const QVector<int> oldView = m_view;
    // Saved sort orders index the old rows; the new ones are ordered afresh.
    m_orders.clear();
    std::swap(m_rows, rows);
    rebuildView();
    const QVector<int> newView = m_view;
    std::swap(m_rows, rows);
    m_view = oldView;
    QSet<int> inNewView(newView.begin(), newView.end());

    // Rows that leave the list, one by one from the bottom, on the old rows.
    for (int p = int(m_view.size()) - 1; p >= 0; --p) {
        const int to = newIndex[m_view[p]];
        if (to < 0 || !inNewView.contains(to)) {
            beginRemoveRows({}, p, p);
            m_view.remove(p);
            endRemoveRows();
        }
    }
    m_rows = std::move(rows);
    QSet<int> shown;
    for (int &index : m_view) {
        index = newIndex[index];
        shown.insert(index);
    }
    // Rows that join the list: at the end first, then moved into place with the others.
    QVector<int> joining;
    for (int index : newView)
        if (!shown.contains(index))
            joining.append(index);
    if (!joining.isEmpty()) {
        beginInsertRows({}, int(m_view.size()), int(m_view.size() + joining.size()) - 1);
        m_view += joining;
        endInsertRows();
    }
    if (m_view != newView) {
        emit layoutAboutToBeChanged();
        QHash<int, int> position;
        for (int p = 0; p < newView.size(); ++p)
            position.insert(newView[p], p);
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex &i : before)
            after << index(position.value(m_view[i.row()]), i.column());
        changePersistentIndexList(before, after);
        m_view = newView;
        emit layoutChanged();
    }
    if (!m_fields.isEmpty()) {
        QSet<int> changed(replaced.begin(), replaced.end());
        for (int i = firstAdded; i < m_rows.size(); ++i)
            changed.insert(i);
        for (int p = 0; p < m_view.size(); ++p)
            if (changed.contains(m_view[p]))
                emit dataChanged(index(p, 0), index(p, int(m_fields.size()) - 1));
    }

    int row = rowOfKey(keyColumn, currentKey);
    if (row < 0 && !m_view.isEmpty())
        row = std::clamp(oldCurrent, 0, int(m_view.size()) - 1);
    m_current = row;
    emit currentRowChanged(m_current);
}

} // namespace lantira
