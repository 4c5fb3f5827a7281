#pragma once

#include <QAbstractListModel>

namespace lantira {

class DataSet;

// One field of a data set as a plain list, row for row. A list that shows names holds only
// the names, so screen readers, which read every column of a list's model, learn nothing else;
// keys and other fields are read from the data set itself.
class FieldListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    FieldListModel(DataSet *dataSet, int column, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    DataSet *m_dataSet = nullptr;
    int m_column = -1;
};

} // namespace lantira
