#include "fieldlistmodel.h"

#include "data/dataset.h"

namespace lantira {

FieldListModel::FieldListModel(DataSet *dataSet, int column, QObject *parent)
    : QAbstractListModel(parent), m_dataSet(dataSet), m_column(column)
{
    // A data set changes only as a whole: reopened, refreshed, sorted or filtered.
    connect(dataSet, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(dataSet, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
}

int FieldListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_dataSet->rowCount();
}

QVariant FieldListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || m_column < 0)
        return {};
    return m_dataSet->data(m_dataSet->index(index.row(), m_column), role);
}

} // namespace lantira
