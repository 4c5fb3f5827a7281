#pragma once

#include <QLabel>
#include <Qt>

namespace lantira {

class DataLabel;
class DataSet;

// The frame of every secondary window: a small caption bar with a close box only.
inline constexpr Qt::WindowFlags ToolWindowFlags =
    Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;

// A fixed caption with its objectName.
QLabel *namedLabel(QWidget *parent, const QString &name, const QString &text);

// A label that shows `field` of the data set's current row.
DataLabel *boundLabel(QWidget *parent, const QString &name, DataSet *dataSet, const QString &field,
                      const QString &accessibleName);

} // namespace lantira
