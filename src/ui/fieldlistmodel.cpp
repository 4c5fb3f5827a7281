/*
 * Shows one column of a data set as a list, keeping no rows of its own: counts and values are read
 * from the data set on demand, and its change signals are repeated for the views.
 */
#include "fieldlistmodel.h"

#include "data/dataset.h"

namespace lantira {

// The data set is not owned and must outlive the model's use, as every count and value is read
// through it.
FieldListModel::FieldListModel(DataSet *dataSet, int column, QObject *parent)
    : QAbstractListModel(parent), m_dataSet(dataSet), m_column(column)
{
    // Row for row as the data set: reopened, refreshed, sorted or filtered as a whole, re-read by
    // key one row at a time.
    connect(dataSet, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    // Each begin call needs its matching end call, so the source's signals are forwarded in pairs.
    connect(dataSet, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(dataSet, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) { beginInsertRows({}, first, last); });
    connect(dataSet, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(dataSet, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { beginRemoveRows({}, first, last); });
    connect(dataSet, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(dataSet, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // The changed column is not compared with m_column, so a change in another field
                // also refreshes these rows.
                emit dataChanged(index(topLeft.row()), index(bottomRight.row()));
            });
}

int FieldListModel::rowCount(const QModelIndex &parent) const
{
    // A list item has no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : m_dataSet->rowCount();
}

QVariant FieldListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || m_column < 0)
        return {};
    return m_dataSet->data(m_dataSet->index(index.row(), m_column), role);
}

} // namespace lantira
