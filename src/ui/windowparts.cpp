#include "windowparts.h"

#include "data/dataset.h"
#include "datalabel.h"
#include "imagelist.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

namespace lantira {

QLabel *namedLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

DataLabel *boundLabel(QWidget *parent, const QString &name, DataSet *dataSet, const QString &field,
                      const QString &accessibleName)
{
    auto *l = new DataLabel(parent);
    l->setObjectName(name);
    l->setAccessibleName(accessibleName);
    l->bind(dataSet, field);
    return l;
}

QStatusBar *createStatusBar(QWidget *parent)
{
    auto *bar = new QStatusBar(parent);
    bar->setObjectName(QStringLiteral("sStatusBar1"));
    bar->setAccessibleName(QStringLiteral("Строка состояния"));
    bar->setFixedHeight(19);
    bar->setSizeGripEnabled(false);
    return bar;
}

QPushButton *orderDownloadButton(QWidget *parent, HintPlace hint)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QStringLiteral("sBitBtn4"));
    b->setIcon(ImageList::icon(ImageList::ArrowRight));
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(75, 25);
    if (hint == HintPlace::StatusBar)
        b->setStatusTip(OrderDownloadHint);
    else
        b->setToolTip(OrderDownloadHint);
    b->setAccessibleName(QStringLiteral("Скачать приказ/распоряжение"));
    return b;
}

QPushButton *orderOpenButton(QWidget *parent, HintPlace hint)
{
    auto *b = new QPushButton(ImageList::icon(ImageList::Search), QStringLiteral("Открыть"), parent);
    b->setObjectName(QStringLiteral("OpenOrderButton"));
    b->setIconSize(QSize(16, 16));
    b->setFixedHeight(25);
    // The caption at the windows' 16 pixels, set after the button is made, with its picture.
    b->setMinimumWidth(120);
    if (hint == HintPlace::StatusBar)
        b->setStatusTip(OrderOpenHint);
    else
        b->setToolTip(OrderOpenHint);
    b->setAccessibleName(QStringLiteral("Открыть приказ/распоряжение"));
    return b;
}

QWidget *orderButtons(QWidget *parent, QPushButton *download, QPushButton *open)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    download->setParent(row);
    open->setParent(row);
    layout->addWidget(download);
    layout->addWidget(open);
    return row;
}

void setBoldTitles(QTableView *grid)
{
    QFont f = grid->horizontalHeader()->font();
    f.setBold(true);
    grid->horizontalHeader()->setFont(f);
}

void clearDefaultButtons(QWidget *window)
{
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->window() == window)
            button->setAutoDefault(false);
}

void showWhenEmpty(QComboBox *box, DataSet *list, const QString &text)
{
    const auto show = [box, list, text] {
        const bool empty = list->isEmpty();
        box->setPlaceholderText(empty ? text : QString());
        box->setAccessibleDescription(empty ? text : QString());
        box->setToolTip(empty ? text : QString());
    };
    QObject::connect(list, &QAbstractItemModel::modelReset, box, show);
    show();
}

} // namespace lantira
