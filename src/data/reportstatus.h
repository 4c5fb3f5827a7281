#pragma once

#include <QString>
#include <QVariant>

namespace lantira {

// The meaning of otcet.good. A report without a value counts as new.
enum class ReportStatus { New = 0, Accepted = 1, Rejected = 2 };

// Whether a stored otcet.good is one of the statuses: not missing, nor a value no status has.
inline bool isKnownReportStatus(const QVariant &good)
{
    bool ok = false;
    const int value = good.isNull() ? -1 : good.toInt(&ok);
    return ok
        && (value == int(ReportStatus::New) || value == int(ReportStatus::Accepted)
            || value == int(ReportStatus::Rejected));
}

inline ReportStatus reportStatus(const QVariant &good)
{
    return isKnownReportStatus(good) ? ReportStatus(good.toInt()) : ReportStatus::New;
}

// The status in words, for those who cannot tell a row's colour.
inline QString reportStatusName(ReportStatus status)
{
    switch (status) {
    case ReportStatus::Accepted:
        return QStringLiteral("Принят");
    case ReportStatus::Rejected:
        return QStringLiteral("Отклонён");
    case ReportStatus::New:
        break;
    }
    return QStringLiteral("Новый");
}

} // namespace lantira
