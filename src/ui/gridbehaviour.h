#pragma once

#include "data/reportstatus.h"

#include <QColor>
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

// How every grid of reports shows a row's status: its colour, and its words in the tooltip and
// the accessible description (for those who cannot tell the colour).
void showReportStatus(DataGrid *grid, std::function<ReportStatus(int row)> statusOf);

} // namespace lantira
