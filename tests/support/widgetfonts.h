#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTest>

namespace lantira::test {

// The characters a control paints with: a scroll area paints in its viewport, a grid's
// titles in its header's viewport. `name` is an objectName or, for a label without one, its text.
inline QFont paintedFont(QWidget *window, const QString &name, bool titles)
{
    QWidget *w = window->findChild<QWidget *>(name);
    if (!w)
        for (QLabel *l : window->findChildren<QLabel *>())
            if (l->text() == name)
                w = l;
    if (!w)
        return {};
    if (titles)
        w = static_cast<QTableView *>(w)->horizontalHeader();
    if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
        w = area->viewport();
    return w->font();
}

// The columns of a table of painted fonts: the control (as paintedFont names it), whether its
// grid titles are meant, and the size in pixels and the weight it must paint with.
inline void addPaintedFontColumns()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("titles");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
}

// Checks the current row of that table against what the control paints with in `window`.
inline void comparePaintedFont(QWidget *window)
{
    QFETCH(QString, control);
    QFETCH(bool, titles);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    const QFont f = paintedFont(window, control, titles);
    QCOMPARE(f.pixelSize(), pixels);
    QCOMPARE(f.bold(), bold);
}

} // namespace lantira::test
