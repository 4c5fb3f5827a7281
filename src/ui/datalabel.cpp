/*
 * Shows one column of a DataSet's current row as plain text, reading it again when the current row
 * changes or the model is reset.
 */
#include "datalabel.h"

#include "data/dataset.h"

namespace lantira {

DataLabel::DataLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void DataLabel::bind(DataSet *ds, int column)
{
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = ds;
    m_column = column;
    if (ds) {
        connect(ds, &DataSet::currentRowChanged, this, &DataLabel::update);
        connect(ds, &QAbstractItemModel::modelReset, this, &DataLabel::update);
    }
    update();
}

void DataLabel::update()
{
    // Before bind(), or without a current row, the label is blank and no field is read.
    if (!m_dataSet || m_column < 0 || m_dataSet->currentRow() < 0) {
        setText(QString());
        return;
    }
    setText(m_dataSet->displayText(m_column, m_dataSet->field(m_column)));
    setAccessibleDescription(text());
}

} // namespace lantira
