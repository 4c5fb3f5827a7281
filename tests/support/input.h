#pragma once

#include <QAbstractItemView>
#include <QString>
#include <QTest>

namespace lantira::test {

// Types any text, Cyrillic included, key by key; QTest::keyClicks takes Latin-1 only.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// A left click in the middle of a list's or grid's cell, as a person chooses a row.
inline void clickRow(QAbstractItemView *view, int row, int column = 0)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, column)).center());
}

} // namespace lantira::test
