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
    void bind(DataSet *dataSet, const QString &field);
    QString field() const { return m_field; }

private:
    void update();

    DataSet *m_dataSet = nullptr;
    QString m_field;
};

} // namespace lantira
