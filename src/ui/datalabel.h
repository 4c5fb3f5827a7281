#pragma once

#include <QLabel>

namespace lantira {

class DataSet;

// A label showing one field of a data set's current row; it follows the row by itself.
class DataLabel : public QLabel
{
    Q_OBJECT

public:
    explicit DataLabel(QWidget *parent = nullptr);
    void bind(DataSet *dataSet, int column);
    int column() const { return m_column; }

private:
    void update();

    DataSet *m_dataSet = nullptr;
    int m_column = -1;
};

} // namespace lantira
