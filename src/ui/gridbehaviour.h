#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

namespace lantira {

class DataSet;

// A title click: descending unless the current sort is descending, then ascending.
// Only the direction counts, read as the last three characters compared with "ESC".
void toggleTitleSort(DataSet &dataSet, const QString &field);

// The sort text that toggleTitleSort sets after `current`.
QString nextTitleSort(const QString &current, const QString &field);

// Background of a report row by its review status: 1 lime, 2 red, anything else white.
QColor reportStatusColor(const QVariant &good);

} // namespace lantira
