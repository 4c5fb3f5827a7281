#include "gridbehaviour.h"

#include "data/dataset.h"
#include "data/reportstatus.h"

namespace lantira {

QString nextTitleSort(const QString &current, const QString &field)
{
    const QString tail = current.right(3);
    return field + (tail == QLatin1String("ESC") ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
}

void toggleTitleSort(DataSet &dataSet, const QString &field)
{
    dataSet.setSort(nextTitleSort(dataSet.sort(), field));
}

QColor reportStatusColor(const QVariant &good)
{
    switch (reportStatus(good)) {
    case ReportStatus::Accepted:
        return QColor(0, 255, 0);
    case ReportStatus::Rejected:
        return QColor(255, 0, 0);
    case ReportStatus::New:
        break;
    }
    return QColor(255, 255, 255);
}

} // namespace lantira
