#include "gridbehaviour.h"

#include "data/dataset.h"

namespace lantira {

QString nextTitleSort(const QString &current, const QString &field)
{
    const QString tail = current.right(3);
    return field + (tail == QLatin1String("ESC") ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
}

void ToggleTitleSort(DataSet &dataSet, const QString &field)
{
    dataSet.setSort(nextTitleSort(dataSet.sort(), field));
}

QColor ReportStatusColor(const QVariant &good)
{
    if (!good.isNull() && good.isValid()) {
        bool ok = false;
        const int status = good.toInt(&ok);
        if (ok && status == 1)
            return QColor(0, 255, 0);
        if (ok && status == 2)
            return QColor(255, 0, 0);
    }
    return QColor(255, 255, 255);
}

} // namespace lantira
