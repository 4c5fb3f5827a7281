/*
 * Runs one SELECT and serves its rows as a table model with a current row, a sort and a filter.
 * The rows lie in m_store; m_view lists the store numbers of the rows shown, in the order shown,
 * and m_current is a position in m_view, or -1. Sorting and filtering rebuild m_view without
 * asking the database. open() and refresh() read everything, while refreshRows() reads the given
 * keys and patches the store, the saved orders and the view in step. Whatever renumbers the store
 * has to renumber m_view, m_orders and the followed current row too.
 */
#include "dataset.h"

#include "database.h"
#include "dates.h"
#include "error.h"
#include "viewupdate.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>

namespace lantira {

DataSet::DataSet(Database &db, const QString &name, const QString &statement, QObject *parent)
    : QAbstractTableModel(parent), m_db(db), m_name(name), m_statement(statement)
{
    setObjectName(name);
}

DataSet::DataSet(Database &db, const QString &name, const QString &statement, const QStringList &columns,
                 QObject *parent)
    : DataSet(db, name, statement, parent)
{
    // Declared columns stand in the store before the first read, so fieldIndex() and columnCount()
    // answer for a list not yet opened; fetch() then holds the statement to them.
    m_declaredFields = columns;
    m_store.fields = columns;
}

// Nothing is read here: the value counts from the next read on, be it of the whole list or by
// keys.
void DataSet::setParam(const QString &name, const QVariant &value) { m_params.insert(name, value); }

// Reads into a local store and moves it over at the end, so a failed read or wrong columns leave
// the old rows whole; refresh() relies on that. The caller must rebuild the view afterwards, since
// m_view still holds numbers of the old rows.
void DataSet::fetch()
{
    RowStore store = m_db.readRows(m_statement, m_params);
    if (!m_declaredFields.isEmpty() && store.fields != m_declaredFields)
        throw Error(QStringLiteral("Список %1 прочитан не с теми столбцами: %2 вместо %3.")
                        .arg(m_name, store.fields.join(QStringLiteral(", ")), m_declaredFields.join(QStringLiteral(", "))));
    // Compared before the move, which overwrites the old names. The same columns keep their
    // numbers, so dropping the saved orders is enough; other columns need the date-text numbers
    // worked out again from the names.
    const bool sameFields = store.fields == m_store.fields;
    m_store = std::move(store);
    if (sameFields)
        m_orders.clear();
    else
        m_orders.setDateTextColumns(columnsOf(m_dateTextFields));
}

// A name that is not among the present columns is skipped, so fields may be named before the
// columns are known; fetch() maps the names again when the columns change.
QSet<int> DataSet::columnsOf(const QSet<QString> &fields) const
{
    QSet<int> columns;
    for (const QString &f : fields)
        if (const int c = fieldIndex(f); c >= 0)
            columns.insert(c);
    return columns;
}

void DataSet::setDateTextFields(const QStringList &fields)
{
    m_dateTextFields = QSet<QString>(fields.begin(), fields.end());
    m_orders.setDateTextColumns(columnsOf(m_dateTextFields));
}

// Does nothing on an open list. The sort starts empty, but a filter, a row test and the parameters
// set earlier still apply.
void DataSet::open()
{
    if (m_open)
        return;
    beginResetModel();
    try {
        fetch();
    } catch (...) {
        // After a failed read the list is closed and empty with its declared columns. The reset
        // must be ended before the error goes on, or attached views would wait for its end.
        m_store.fields = m_declaredFields;
        m_store.clear();
        m_orders.clear();
        m_view.clear();
        m_current = -1;
        endResetModel();
        throw;
    }
    m_open = true;
    // Cleared before the view is built, so a freshly opened list shows the statement's own order.
    m_sort.clear();
    rebuildView();
    m_current = m_view.isEmpty() ? -1 : 0;
    endResetModel();
    // Sent after the reset has ended, so whoever listens finds the rows and the current row in
    // place.
    emit opened();
    emit currentRowChanged(m_current);
}

// Forgets the sort but keeps the filter, the row test and the parameters, which the next open()
// uses again.
void DataSet::close()
{
    if (!m_open)
        return;
    beginResetModel();
    m_open = false;
    m_store.clear();
    m_orders.clear();
    m_view.clear();
    m_sort.clear();
    m_current = -1;
    endResetModel();
    emit closed();
    emit currentRowChanged(-1);
}

// Unlike refresh(), this loses the sort and the current record, starts at the first row and sends
// closed() and opened(). If the read fails, the list stays closed.
void DataSet::requery()
{
    close();
    open();
}

// Searches the rows shown, so a record hidden by the filter gives -1. Values are compared as they
// are, without the comparison by text that findRow() adds.
int DataSet::rowOfKey(int keyColumn, const QVariant &key) const
{
    if (keyColumn < 0 || key.isNull())
        return -1;
    for (int i = 0; i < m_view.size(); ++i)
        if (m_store.value(m_view[i], keyColumn) == key)
            return i;
    return -1;
}

// Reads everything again but keeps the sort, the filter and, by its key, the current record. A
// closed list is simply opened.
void DataSet::refresh()
{
    if (!m_open) {
        open();
        return;
    }
    const int keyColumn = fieldIndex(m_keyField);
    // Taken before the read: afterwards the old position may belong to another record.
    const QVariant key = keyColumn >= 0 ? field(m_keyField) : QVariant();
    const int oldRow = m_current;
    const bool hadRows = !m_view.isEmpty();
    beginResetModel();
    try {
        fetch();
    } catch (...) {
        // fetch() has left the old rows untouched, so m_view still fits them and the list stays
        // open as it was; only the reset has to be closed.
        endResetModel();
        throw;
    }
    rebuildView();
    const int row = currentAfterReread(rowOfKey(keyColumn, key), oldRow, hadRows);
    m_current = row;
    endResetModel();
    emit currentRowChanged(m_current);
}

// -1 clears the current row; other positions out of range go to the nearest row. With 5 rows, 9
// becomes 4 and -3 becomes 0; an empty view gives -1. The signal is sent only when the position
// changes.
void DataSet::setCurrentRow(int row)
{
    if (row < -1 || row >= m_view.size())
        row = m_view.isEmpty() ? -1 : std::clamp(row, 0, int(m_view.size()) - 1);
    if (row == m_current)
        return;
    m_current = row;
    emit currentRowChanged(row);
}

int DataSet::fieldIndex(const QString &field) const { return m_store.fields.indexOf(field); }

QVariant DataSet::field(int column) const { return value(m_current, column); }

// A column number out of range gives an invalid value, whereas an unknown name on an open list
// throws in the overload by name.
QVariant DataSet::value(int row, int column) const
{
    if (column < 0 || column >= m_store.fields.size() || row < 0 || row >= m_view.size())
        return {};
    return m_store.value(m_view[row], column);
}

QString DataSet::displayText(int column, const QVariant &value) const
{
    return displayText(m_store.fields.value(column), value);
}

int DataSet::findRow(int column, const QVariant &value) const { return findRow(m_store.fields.value(column), value); }

bool DataSet::locate(int column, const QVariant &value) { return locate(m_store.fields.value(column), value); }

// Goes through the text form, such as "name DESC", so setSort() checks it and sortColumn() and
// sortOrder() can read it back.
void DataSet::sortBy(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_store.fields.size())
        throw Error(QStringLiteral("Нельзя упорядочить набор данных %1 по столбцу %2.").arg(m_name).arg(column));
    setSort(m_store.fields[column] + (order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
}

int DataSet::sortColumn() const
{
    const QString text = m_sort.trimmed();
    return text.isEmpty() ? -1 : fieldIndex(text.section(QLatin1Char(' '), 0, 0));
}

Qt::SortOrder DataSet::sortOrder() const
{
    return m_sort.trimmed().endsWith(QLatin1String("DESC"), Qt::CaseInsensitive) ? Qt::DescendingOrder
                                                                                  : Qt::AscendingOrder;
}

// Stores the condition as text: column id and value 12 become "[id]=12", which setFilter() takes
// apart again. Rows are hidden only while setFiltered(true) is in force.
void DataSet::filterBy(int column, const QVariant &value)
{
    if (column < 0 || column >= m_store.fields.size())
        throw Error(QStringLiteral("Нельзя отобрать строки набора данных %1 по столбцу %2.").arg(m_name).arg(column));
    setFilter(QStringLiteral("[%1]=%2").arg(m_store.fields[column], value.toString()));
}

void DataSet::clearFilter() { setFilter(QString()); }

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
    return m_store.value(m_view[row], column);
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

// Finds the first match in the order shown. Equal text is enough, so the number 5 finds a cell
// holding the text "5"; a null finds nothing, not even an empty cell.
int DataSet::findRow(const QString &name, const QVariant &wanted) const
{
    const int column = fieldIndex(name);
    if (column < 0 || wanted.isNull())
        return -1;
    for (int i = 0; i < m_view.size(); ++i) {
        const QVariant v = m_store.value(m_view[i], column);
        if (v == wanted || (!v.isNull() && v.toString() == wanted.toString()))
            return i;
    }
    return -1;
}

// When nothing matches, the current row stays where it was.
bool DataSet::locate(const QString &name, const QVariant &wanted)
{
    const int row = findRow(name, wanted);
    if (row < 0)
        return false;
    setCurrentRow(row);
    return true;
}

// Takes a column name with an optional ASC or DESC in any case; empty text returns to the store's
// order. The text is checked before m_sort changes, so a refused one leaves the old sort in force.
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
    // The record was remembered by its store number, which sorting does not change. With store row
    // 2 current, a view going from 0,1,2 to 2,1,0 moves the current position from 2 to 0.
    const int row = current >= 0 ? int(m_view.indexOf(current)) : -1;
    m_current = row >= 0 || m_view.isEmpty() ? row : 0;
    emit currentRowChanged(m_current);
}

// Accepts a single equality: "[section]=3" and "section = '3'" both give field section and value
// 3. An unknown field is not refused here, but rowPasses() then shows no rows. While filtering is
// off the condition is just kept; while it is on, the current row goes to the first one.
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

// The test works beside the filter and regardless of setFiltered(); an empty one lets rows through
// to the filter.
void DataSet::setRowTest(RowTest test)
{
    // The current record stays current while it still passes.
    const int current = m_current >= 0 && m_current < m_view.size() ? m_view[m_current] : -1;
    beginResetModel();
    m_rowTest = std::move(test);
    rebuildView();
    const int row = current >= 0 ? int(m_view.indexOf(current)) : -1;
    m_current = row >= 0 || m_view.isEmpty() ? row : 0;
    endResetModel();
    emit currentRowChanged(m_current);
}

// Reads m_filterColumn, m_filterNumber and m_filterIsNumber, which viewOf() sets before it walks
// the rows, so it must not be called with a filter that viewOf() has not yet taken in.
bool DataSet::rowPasses(const StoredRow &row) const
{
    if (m_rowTest && !m_rowTest(row))
        return false;
    if (!m_filtered || m_filter.isEmpty())
        return true;
    if (m_filterColumn < 0)
        return false;
    const QVariant v = row[m_filterColumn];
    // A null cell matches no filter, not even one with an empty value.
    if (v.isNull())
        return false;
    // A key compared with a number: no text is made for every row.
    if (m_filterIsNumber && isNumberValue(v))
        return v.toDouble() == m_filterNumber;
    // Text that reads as a number is compared as one, so a cell "05" passes the filter 5; if
    // either side is not a number, the texts must be equal exactly.
    bool ok = false;
    const double a = v.toDouble(&ok);
    if (ok && m_filterIsNumber)
        return a == m_filterNumber;
    return v.toString() == m_filterValue;
}

// Compares by the declared order parts one after another until two cells differ. "date DESC" means
// column date with the result reversed; a part whose column is not in the list is skipped.
int DataSet::compareByStatement(const StoredRow &a, const StoredRow &b) const
{
    for (const QString &part : m_statementOrder) {
        const QString text = part.trimmed();
        const int space = int(text.indexOf(QLatin1Char(' ')));
        const int column = fieldIndex(space < 0 ? text : text.left(space));
        if (column < 0)
            continue;
        const bool descending =
            space >= 0 && text.mid(space).trimmed().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
        if (const int c = compareCells(a[column], b[column], m_orders.isDateText(column)); c != 0)
            return descending ? -c : c;
    }
    return 0;
}

// Replaces the view without telling attached views, so the callers wrap it in a model reset and
// set m_current themselves.
void DataSet::rebuildView() { m_view = viewOf(); }

// A closed list or a column out of range has nothing to prepare and answers true at once.
bool DataSet::prepareSort(int column, int step)
{
    if (!m_open || column < 0 || column >= m_store.fields.size())
        return true;
    return m_orders.prepare(m_store, column, step);
}

// Returns the new view without storing it, so that showView() can compare it with the old one. As
// a side effect it sets the filter fields that rowPasses() reads.
QVector<int> DataSet::viewOf()
{
    // Worked out once for each pass rather than for each row, and anew each time because a read
    // may have brought other columns.
    m_filterColumn = fieldIndex(m_filterField);
    m_filterNumber = m_filterValue.toDouble(&m_filterIsNumber);
    QVector<int> view;
    view.reserve(m_store.size());
    const QString text = m_sort.trimmed();
    const int space = int(text.indexOf(QLatin1Char(' ')));
    const int column = text.isEmpty() ? -1 : fieldIndex(space < 0 ? text : text.left(space));
    if (column < 0) {
        for (int i = 0; i < m_store.size(); ++i)
            if (rowPasses(m_store.row(i)))
                view.append(i);
        return view;
    }
    const bool descending = space >= 0 && text.mid(space).trimmed().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
    // The filter picks from the cached order; a new direction walks it backwards.
    const SortOrders::Order &order = m_orders.of(m_store, column);
    const int n = int(order.rows.size());
    if (!descending) {
        for (int row : order.rows)
            if (rowPasses(m_store.row(row)))
                view.append(row);
        return view;
    }
    // Groups of equal keys come last to first, each in its own order, as a stable sort gives.
    for (int end = n; end > 0;) {
        // With rows 4,1,3,0 where 4 and 1 have equal keys, the groups are {4,1}, {3}, {0}, and the
        // descending view is 0,3,4,1.
        int begin = end - 1;
        // Stops at the latest because position 0 starts a group; an order without that mark would
        // run below zero.
        while (!order.groupStart[begin])
            --begin;
        for (int i = begin; i < end; ++i)
            if (rowPasses(m_store.row(order.rows[i])))
                view.append(order.rows[i]);
        end = begin;
    }
    return view;
}

int DataSet::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_view.size()); }

int DataSet::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_store.fields.size()); }

// Display and edit roles get the same formatted text; code that needs the stored value asks for
// ValueRole.
QVariant DataSet::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_view.size() || index.column() >= m_store.fields.size())
        return {};
    const QVariant v = m_store.value(m_view[index.row()], index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return displayText(m_store.fields[index.column()], v);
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
    if (orientation == Qt::Horizontal && section >= 0 && section < m_store.fields.size())
        return m_store.fields[section];
    if (orientation == Qt::Vertical)
        return section + 1;
    return {};
}

// Re-reads just the rows with these keys, so attached views get row changes instead of a reset and
// sorts already worked out are kept. Keys that the statement no longer returns leave the list, and
// keys not yet in it are added. A closed list, or one without its key column, is read whole.
void DataSet::refreshRows(const QVariantList &keys)
{
    const int keyColumn = fieldIndex(m_keyField);
    if (!m_open || keyColumn < 0) {
        refresh();
        return;
    }
    if (keys.isEmpty())
        return;
    QHash<QString, int> fresh;
    RowStore freshRows;
    if (!readRows(keys, keyColumn, freshRows, fresh)) {
        // An engine that names the outer columns otherwise: read everything instead.
        refresh();
        return;
    }
    // The old position serves only when the current record is no longer shown: its neighbour is
    // chosen by it.
    const int oldCurrent = m_current;
    const bool hadRows = !m_view.isEmpty();
    // The current row, followed by its place in the store (-1 once it is gone).
    int currentIndex = m_current >= 0 && m_current < m_view.size() ? m_view[m_current] : -1;

    QVector<int> reread = replaceRows(KeySet(keys), keyColumn, freshRows, fresh, currentIndex);
    // Saved orders forget the re-read rows; they are placed again below with the new ones.
    {
        // Must come before addRows(): the numbers in reread and in the saved orders mean the same
        // rows only until rows are inserted.
        std::vector<char> isReread(size_t(m_store.size()), 0);
        for (int row : std::as_const(reread))
            isReread[row] = 1;
        m_orders.drop([&](int row) { return isReread[row] != 0; });
    }
    // From here reread also holds the added rows. They are in the store but not in m_view, so
    // attached views learn of them in showView().
    addRows(freshRows, fresh, reread, currentIndex);
    m_orders.place(m_store, reread);
    showView(viewOf(), reread);
    m_current = currentAfterReread(currentIndex >= 0 ? int(m_view.indexOf(currentIndex)) : -1, oldCurrent, hadRows);
    emit currentRowChanged(m_current);
}

// For two keys the condition ends in IN (:rk1, :rk2). The list's own parameters are bound beside
// them, so its statement must not use names of that form itself.
bool DataSet::readRows(const QVariantList &keys, int keyColumn, RowStore &rows, QHash<QString, int> &byKey)
{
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
    // This form of arg() fills all three places in one pass, so a "%2" inside the statement, as in
    // a LIKE pattern, is left alone.
    RowStore read = m_db.readRows(QStringLiteral("SELECT * FROM (%1) AS q WHERE q.\"%2\" IN (%3)")
                                      .arg(m_statement, quotedKey, marks.join(QLatin1String(", "))),
                                  params);
    if (read.fields != m_store.fields)
        return false;
    // In the statement's order: new rows without a declared order keep it among themselves.
    rows = std::move(read);
    // Keyed by text because replaceRows() looks the stored keys up by their text.
    for (int i = 0; i < rows.size(); ++i)
        byKey.insert(rows.value(i, keyColumn).toString(), i);
    return true;
}

// Brings the stored rows with the wanted keys up to date and returns their numbers as they are
// after any removal. What is left in fresh are rows the store did not have, for addRows(). Keys
// must be unique: each fresh row is used once, so a second stored row with the same key would
// count as gone.
QVector<int> DataSet::replaceRows(const KeySet &wanted, int keyColumn, const RowStore &freshRows,
                                  QHash<QString, int> &fresh, int &currentIndex)
{
    // Asked-for rows are replaced in place or gone.
    std::vector<char> gone(size_t(m_store.size()), 0);
    bool anyGone = false;
    QVector<int> replaced;
    for (int i = 0; i < m_store.size(); ++i) {
        const QVariant k = m_store.value(i, keyColumn);
        if (!wanted.contains(k))
            continue;
        const auto it = fresh.find(k.toString());
        if (it == fresh.end()) {
            gone[i] = 1;
            anyGone = true;
            continue;
        }
        m_store.replace(i, freshRows.values(*it));
        fresh.erase(it);
        replaced.append(i);
    }
    // Without removals no row number has changed, and the renumbering below is not needed.
    if (!anyGone)
        return replaced;
    // Gone rows leave the grid while the rows behind them still exist, then the store.
    const auto isGone = [&](int row) { return gone[row] != 0; };
    removeFromView(isGone);
    m_orders.drop(isGone);
    // Maps old numbers to new ones: when row 1 of four goes, 2 becomes 1 and 3 becomes 2. The
    // view, the replaced rows, the saved orders and the current row all have to follow, or they
    // would point at other records.
    const QVector<int> newIndex = m_store.remove(gone);
    for (int &row : m_view)
        row = newIndex[row];
    for (int &row : replaced)
        row = newIndex[row];
    m_orders.renumber(newIndex);
    if (currentIndex >= 0)
        currentIndex = newIndex[currentIndex];
    return replaced;
}

void DataSet::addRows(const RowStore &freshRows, const QHash<QString, int> &fresh, QVector<int> &placed,
                      int &currentIndex)
{
    // New rows take their place in the statement's own order (last when none is declared).
    QVector<int> added(fresh.cbegin(), fresh.cend());
    // A hash has no order of its own; sorted row numbers bring back the order in which the
    // statement gave the new rows.
    std::sort(added.begin(), added.end());
    for (int index : std::as_const(added)) {
        const StoredRow newRow = freshRows.row(index);
        int at = m_store.size();
        if (!m_statementOrder.isEmpty()) {
            int low = 0;
            // Finds the place after the last row that is not greater, so a new row follows its
            // equals. For 10,20,20,30 and a new 20: mid 2 moves low to 3, mid 3 moves at to 3, and
            // the row goes in before 30.
            while (low < at) {
                const int mid = low + (at - low) / 2;
                if (compareByStatement(m_store.row(mid), newRow) <= 0)
                    low = mid + 1;
                else
                    at = mid;
            }
        }
        // Numbers from the insertion point on move up by one before the row goes in: with at = 3,
        // row 2 stays and row 3 becomes 4. A current row of -1 is left alone.
        if (at < m_store.size()) {
            for (int &row : m_view)
                row += row >= at ? 1 : 0;
            for (int &row : placed)
                row += row >= at ? 1 : 0;
            currentIndex += currentIndex >= at ? 1 : 0;
            m_orders.shiftFrom(at);
        }
        m_store.insert(at, freshRows.values(index));
        // Appended after the shift, so that its own number is not moved along with the others.
        placed.append(at);
    }
}

// m_view shrinks strictly between the begin and end calls, as Qt requires. Qt takes the last row
// inclusively: a run of 2 rows from 3 is announced as 3 to 4.
void DataSet::removeFromView(const std::function<bool(int row)> &leaves)
{
    for (const ViewUpdate::Run &run : removalRuns(m_view, leaves)) {
        beginRemoveRows({}, run.first, run.first + run.count - 1);
        m_view.remove(run.first, run.count);
        endRemoveRows();
    }
}

// Turns m_view into newView by announced removals and insertions, so attached views can keep their
// selection and scrolling where a reset would lose them.
void DataSet::showView(const QVector<int> &newView, const QVector<int> &reread)
{
    const ViewUpdate update = planViewUpdate(m_view, newView, reread, m_store.size());
    for (const ViewUpdate::Run &run : update.removals) {
        beginRemoveRows({}, run.first, run.first + run.count - 1);
        m_view.remove(run.first, run.count);
        endRemoveRows();
    }
    for (const ViewUpdate::Run &run : update.insertions) {
        beginInsertRows({}, run.first, run.first + run.count - 1);
        // The zeros only make room; the real row numbers replace them before endInsertRows() lets
        // attached views read the rows.
        m_view.insert(run.first, run.count, 0);
        std::copy(run.rows.begin(), run.rows.end(), m_view.begin() + run.first);
        endInsertRows();
    }
    if (m_view != newView) {
        // Cannot happen (the rows kept are in the new order); the model stays honest anyway.
        beginResetModel();
        m_view = newView;
        endResetModel();
    }
    if (m_store.fields.isEmpty())
        return;
    // Sent last, because these positions count in the finished view.
    for (int p : update.changed)
        emit dataChanged(index(p, 0), index(p, int(m_store.fields.size()) - 1));
}

// Chooses the current position after a re-read. A record still shown wins; otherwise the old
// position is held within the view, so 9 with 3 rows left becomes 2. When the list had no rows
// before, the first stored row is chosen: in a view 2,0,1 that is position 1.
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
