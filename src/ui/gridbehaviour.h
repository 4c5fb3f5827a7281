#pragma once

#include "data/reportstatus.h"

#include <QColor>
#include <QString>
#include <Qt>

#include <functional>

namespace lantira {

class DataGrid;
class DataSet;

// A title click: descending unless the current sort is descending, then ascending. Only the
// direction counts, whichever column it was on.
void toggleTitleSort(DataSet &dataSet, int column);
// The direction toggleTitleSort sets after a list sorted by `sortColumn` (-1: none) in `order`.
Qt::SortOrder nextTitleSortOrder(int sortColumn, Qt::SortOrder order);

// Background of a report row by its review status: accepted lime, rejected red, new white.
QColor reportStatusColor(ReportStatus status);

// The title of a column of states (a report's, a task's).
inline const QString StateTitle = QStringLiteral("Состояние");
// A report's status as its column shows it: a mark that tells accepted from rejected without
// their colours, and the status in words.
QString reportStatusLabel(ReportStatus status);
// The same from the text of a list's stored status, for a grid column's `shown`.
QString shownReportStatus(const QString &storedStatus);

// A judged report's state with the text of its verdict (%1: the status in words, %2: the text).
inline const QString RejectedState = QStringLiteral("%1. Причина отказа: %2");
inline const QString AcceptedState = QStringLiteral("%1. Комментарий: %2");
// The state of a report of `status` whose latest verdict came with `note`.
QString reportState(ReportStatus status, const QString &note);

// How every grid of reports shows a row's status: its colour, and its words in the tooltip and
// the accessible description (for those who cannot tell the colour), with the reason of a
// rejection or the comment of an acceptance when `noteOf` gives one.
void showReportStatus(DataGrid *grid, std::function<ReportStatus(int row)> statusOf,
                      std::function<QString(int row)> noteOf = {});

} // namespace lantira
