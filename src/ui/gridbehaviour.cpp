/*
 * Turns title clicks into sort orders and report statuses into colours, labels and sentences.
 * showReportStatus() ties the colour and the sentence to a grid through callbacks that take a row
 * number. In the status switches New shares the fallback after the switch with any value not
 * listed.
 */
#include "gridbehaviour.h"

#include "colours.h"
#include "data/dataset.h"
#include "datagrid.h"

namespace lantira {

Qt::SortOrder nextTitleSortOrder(int sortColumn, Qt::SortOrder order)
{
    // With no sort column `order` is ignored: (-1, descending) gives descending, (2, descending)
    // gives ascending.
    return sortColumn >= 0 && order == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
}

void toggleTitleSort(DataSet &dataSet, int column)
{
    // With column 1 sorted descending, a click on column 3 sorts column 3 ascending.
    dataSet.sortBy(column, nextTitleSortOrder(dataSet.sortColumn(), dataSet.sortOrder()));
}

QColor reportStatusColor(ReportStatus status)
{
    switch (status) {
    case ReportStatus::Accepted:
        return Colours::Lime;
    case ReportStatus::Rejected:
        return Colours::Red;
    case ReportStatus::New:
        break;
    }
    return Colours::White;
}

QString reportStatusLabel(ReportStatus status)
{
    switch (status) {
    case ReportStatus::Accepted:
        return QStringLiteral("✓ ") + reportStatusName(status);
    case ReportStatus::Rejected:
        return QStringLiteral("✗ ") + reportStatusName(status);
    case ReportStatus::New:
        break;
    }
    return reportStatusName(status);
}

QString shownReportStatus(const QString &storedStatus)
{
    // Empty text is passed on as an invalid QVariant, so reportStatus() sees no value instead of a
    // blank string.
    return reportStatusLabel(reportStatus(storedStatus.isEmpty() ? QVariant() : QVariant(storedStatus)));
}

QString reportState(ReportStatus status, const QString &note)
{
    const QString name = reportStatusName(status);
    if (note.isEmpty())
        return name;
    switch (status) {
    case ReportStatus::Accepted:
        // The two-argument arg() fills both places in one pass, so a percent sign in either text
        // is not taken for a placeholder.
        return AcceptedState.arg(name, note);
    case ReportStatus::Rejected:
        return RejectedState.arg(name, note);
    case ReportStatus::New:
        break;
    }
    // A new report has no verdict, so its note is dropped.
    return name;
}

void showReportStatus(DataGrid *grid, std::function<ReportStatus(int row)> statusOf,
                      std::function<QString(int row)> noteOf)
{
    grid->setRowColor([statusOf](int row) { return reportStatusColor(statusOf(row)); });
    grid->setRowState([statusOf, noteOf](int row) {
        // Calling an empty std::function would throw, hence the test for the optional `noteOf`.
        return reportState(statusOf(row), noteOf ? noteOf(row) : QString());
    });
}

} // namespace lantira
