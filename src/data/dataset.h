#pragma once

#include "rowstore.h"
#include "sortorders.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

#include <functional>

namespace lantira {

class Database;

// A SELECT with named parameters p1, p2, ... whose whole result is held in memory: one current
// row, a client-side sort and filter. Grids show it directly. Windows reach its columns by
// position through a typed list (lists.h), whose Column enumerators are those positions; the
// result names stay inside the data layer.
class DataSet : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The value of a cell as stored (DisplayRole gives its text).
    static constexpr int ValueRole = Qt::UserRole + 1;

    QString name() const { return m_name; }
    QString statement() const { return m_statement; }
    // The values bound to the statement's parameters, by name: what another tool running the same
    // statement (a benchmark's reference) binds.
    QVariantMap boundValues() const { return m_params; }

    void open();
    void close();
    bool isOpen() const { return m_open; }
    // Runs the statement again: the statement's own order, the first row current.
    void requery();
    // Re-reads the rows, keeping the sort, the filter and the current row (found again by key;
    // a gone one passes to its neighbour). A list that had no rows makes the statement's first row
    // current (the newest, for a list newest first), whatever the sort; one whose current row was
    // cleared on purpose keeps none.
    void refresh();
    // Re-reads only the rows with these keys: a changed row is replaced, a new one placed by the
    // sort, a gone one removed; the sort, the filter, the current row (by key, as refresh keeps
    // it) and the other rows stay as they are, so a grid keeps its place.
    void refreshRows(const QVariantList &keys);

    // Rows after filtering.
    int recordCount() const { return int(m_view.size()); }
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    bool isEmpty() const { return m_view.isEmpty(); }

    // By position (a typed list's Column): a null QVariant for no current row or no such column.
    QVariant field(int column) const;
    QVariant value(int row, int column) const;
    // The text a grid shows for a value of this column.
    QString displayText(int column, const QVariant &value) const;
    // The position of the first shown row whose `column` equals `value`; -1 when none. Moves nothing.
    int findRow(int column, const QVariant &value) const;
    // Makes the first row whose `column` equals `value` current.
    bool locate(int column, const QVariant &value);
    // Sorted by one column, the current row kept; clearSort returns to the statement's order.
    void sortBy(int column, Qt::SortOrder order);
    void clearSort() { setSort(QString()); }
    // Makes the order of `column` a piece at a time, the sort keys of up to `step` rows a call,
    // so that the first sort by it sorts nothing; true once made, or with nothing to sort. A step
    // of 0 only tells.
    bool prepareSort(int column, int step);
    // -1 while unsorted.
    int sortColumn() const;
    Qt::SortOrder sortOrder() const;
    // While filtering is on, only the rows whose `column` equals `value`; clearFilter shows all.
    void filterBy(int column, const QVariant &value);
    void clearFilter();
    bool isFiltered() const { return m_filtered; }
    void setFiltered(bool on);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void currentRowChanged(int row);
    void opened();
    void closed();

protected:
    // A list is made by its typed list (lists.h), which alone knows the statement's result names.
    DataSet(Database &db, const QString &name, const QString &statement, QObject *parent = nullptr);
    // A list whose result must have exactly these columns, in this order: a statement that
    // disagrees with its typed list fails at its first read instead of showing the wrong column.
    DataSet(Database &db, const QString &name, const QString &statement, const QStringList &columns,
            QObject *parent = nullptr);

    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const { return m_params.value(name); }

    QStringList fieldNames() const { return m_store.fields; }
    int fieldIndex(const QString &field) const;
    bool hasField(const QString &field) const { return fieldIndex(field) >= 0; }
    // A field of the current row; a null QVariant when there is no current row.
    QVariant field(const QString &field) const;
    QVariant value(int row, const QString &field) const;
    QString displayText(const QString &field, const QVariant &value) const;
    bool locate(const QString &field, const QVariant &value);
    int findRow(const QString &field, const QVariant &value) const;

    // "name DESC" / "datt ASC"; empty for the statement's own order.
    QString sort() const { return m_sort; }
    void setSort(const QString &sortText);
    // "[id_tip]=5"; applied while filtering is on.
    QString filter() const { return m_filter; }
    void setFilter(const QString &filterText);
    // A further test every shown row passes, whether filtering is on or not (a typed list's search
    // or its combined filters); none: every row passes it. The rows shown are chosen again at once.
    using RowTest = std::function<bool(const StoredRow &row)>;
    void setRowTest(RowTest test);
    // Every row as read, shown or not (a typed list's counts over them).
    const RowStore &storedRows() const { return m_store; }

    // The field that identifies a row across refreshes: "id", every table's key, unless the
    // list names its key otherwise.
    void setKeyField(const QString &field) { m_keyField = field; }
    QString keyField() const { return m_keyField; }
    // Fields holding text dates (dd.MM.yyyy): sorted by day, not by characters. None unless
    // the list declares them.
    void setDateTextFields(const QStringList &fields);
    // The statement's own order in its result fields ("datt DESC", "id DESC"): where refreshRows
    // places a row while no sort is set. Without it such a new row goes last.
    void setStatementOrder(const QStringList &order) { m_statementOrder = order; }
    // Fields holding stored date-times: shown as dd.MM.yyyy. None unless the list declares them.
    void setDateTimeFields(const QStringList &fields) { m_dateTimeFields = QSet<QString>(fields.begin(), fields.end()); }

private:
    void fetch();
    void rebuildView();
    bool rowPasses(const StoredRow &row) const;
    // The new view: the order of the sort (or of the rows) with the filter applied.
    QVector<int> viewOf();
    // How two rows compare in the statement's own order; 0 when none is declared.
    int compareByStatement(const StoredRow &a, const StoredRow &b) const;
    QSet<int> columnsOf(const QSet<QString> &fields) const;
    // refreshRows' steps: the rows of these keys read again (false: not as this list's columns);
    // the stored ones replaced or dropped (returns the replaced rows' indexes); the new ones added
    // to `placed`; the view brought to `newView` row by row.
    bool readRows(const QVariantList &keys, int keyColumn, RowStore &rows, QHash<QString, int> &byKey);
    QVector<int> replaceRows(const KeySet &wanted, int keyColumn, const RowStore &freshRows,
                             QHash<QString, int> &fresh, int &currentIndex);
    void addRows(const RowStore &freshRows, const QHash<QString, int> &fresh, QVector<int> &placed,
                 int &currentIndex);
    void removeFromView(const std::function<bool(int row)> &leaves);
    void showView(const QVector<int> &newView, const QVector<int> &reread);
    // The current row once the rows were re-read: `found` (the old current row's place, -1 when
    // gone), else its neighbour, else none when none was current, else the statement's first row.
    int currentAfterReread(int found, int oldCurrent, bool hadRows) const;
    // Position of the row whose key column holds `key` in the shown rows; -1 when none.
    int rowOfKey(int keyColumn, const QVariant &key) const;

    Database &m_db;
    QString m_name;
    QString m_statement;
    QVariantMap m_params;
    bool m_open = false;
    RowStore m_store;
    QStringList m_declaredFields;
    QVector<int> m_view;
    SortOrders m_orders;
    int m_current = -1;
    QString m_sort;
    QString m_filter;
    RowTest m_rowTest;
    bool m_filtered = false;
    QString m_filterField;
    QString m_filterValue;
    int m_filterColumn = -1;
    double m_filterNumber = 0;
    bool m_filterIsNumber = false;
    QStringList m_statementOrder;
    QString m_keyField = QStringLiteral("id");
    QSet<QString> m_dateTextFields;
    QSet<QString> m_dateTimeFields;
};

} // namespace lantira
