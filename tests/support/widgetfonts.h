#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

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

} // namespace lantira::test
