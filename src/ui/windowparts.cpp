#include "windowparts.h"

#include "datalabel.h"

namespace lantira {

QLabel *namedLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

DataLabel *boundLabel(QWidget *parent, const QString &name, DataSet *dataSet, const QString &field,
                      const QString &accessibleName)
{
    auto *l = new DataLabel(parent);
    l->setObjectName(name);
    l->setAccessibleName(accessibleName);
    l->bind(dataSet, field);
    return l;
}

} // namespace lantira
