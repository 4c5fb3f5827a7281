#include "windowparts.h"

#include "data/dataset.h"
#include "data/schema.h"
#include "datalabel.h"
#include "imagelist.h"

#include <QAccessible>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <memory>

namespace lantira {

QLabel *namedLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

DataLabel *boundLabel(QWidget *parent, const QString &name, DataSet *dataSet, int column,
                      const QString &accessibleName)
{
    auto *l = new DataLabel(parent);
    l->setObjectName(name);
    l->setAccessibleName(accessibleName);
    l->bind(dataSet, column);
    return l;
}

QStatusBar *createStatusBar(QWidget *parent)
{
    auto *bar = new QStatusBar(parent);
    bar->setObjectName(objectNames::parts::StatusBar);
    bar->setAccessibleName(QStringLiteral("Строка состояния"));
    bar->setFixedHeight(19);
    bar->setSizeGripEnabled(false);
    // The announced confirmation is read from the bar only while it shows.
    QObject::connect(bar, &QStatusBar::messageChanged, bar, [bar](const QString &message) {
        if (message != bar->accessibleDescription())
            bar->setAccessibleDescription(QString());
    });
    return bar;
}

void showConfirmation(QStatusBar *bar, const QString &text)
{
    bar->showMessage(text);
    // Qt before 6.8 has no announcement event: a changed description with an alert is what
    // screen readers speak for a part that does not have the focus.
    bar->setAccessibleDescription(text);
    QAccessibleEvent changed(bar, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
    QAccessibleEvent alert(bar, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

QPushButton *orderDownloadButton(QWidget *parent, HintPlace hint)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(objectNames::parts::OrderDownloadButton);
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

void nameComboBox(QComboBox *box, const QString &name)
{
    box->setAccessibleName(name);
    box->view()->setAccessibleName(name);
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

namespace {

// Where a cut of `excess` characters (code points, as the database counts them) that ends at `end`
// begins: the characters just before the cursor are the ones inserted last.
int cutStart(const QString &text, int end, qsizetype excess)
{
    int start = end;
    for (; excess > 0 && start > 0; --excess) {
        --start;
        if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
            --start;
    }
    return start;
}

// Drops what goes past the width from the text a line box is about to take.
class WidthValidator final : public QValidator
{
public:
    WidthValidator(int width, QObject *parent) : QValidator(parent), m_width(width) { }

    State validate(QString &input, int &pos) const override
    {
        qsizetype excess = schema::characterCount(input) - m_width;
        if (excess <= 0)
            return Acceptable;
        const int start = cutStart(input, pos, excess);
        excess -= schema::characterCount(input.mid(start, pos - start));
        input.remove(start, pos - start);
        pos = start;
        // Whatever still goes past the width stands after the cursor.
        if (excess > 0)
            input.truncate(cutStart(input, int(input.size()), excess));
        return Acceptable;
    }

private:
    int m_width;
};

} // namespace

void limitToColumnWidth(QLineEdit *box, schema::ColumnName column)
{
    if (const int width = schema::widthOf(column); width > 0)
        box->setValidator(new WidthValidator(width, box));
}

void limitToColumnWidth(QPlainTextEdit *box, schema::ColumnName column)
{
    const int width = schema::widthOf(column);
    if (width <= 0)
        return;
    // Where the last change ended; its insertion is what gives way.
    auto changeEnd = std::make_shared<int>(0);
    QObject::connect(box->document(), &QTextDocument::contentsChange, box,
                     [changeEnd](int position, int, int added) { *changeEnd = position + added; });
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, width, changeEnd] {
        const QString text = box->toPlainText();
        const qsizetype excess = schema::characterCount(text) - width;
        if (excess <= 0)
            return;
        int end = std::min(*changeEnd, int(text.size()));
        int start = cutStart(text, end, excess);
        if (start == end) { // nothing inserted before the change's end: the text's end gives way
            end = int(text.size());
            start = cutStart(text, end, excess);
        }
        QTextCursor cut(box->document());
        cut.setPosition(start);
        cut.setPosition(end, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        // The removal changes the text again, and cuts what is still too much after the cursor.
    });
}


namespace {

// Room for the window manager's caption bar and borders, which a window not yet shown does not
// know: about 25 pixels of caption and border at 100 %, less at 200 %.
constexpr QSize FrameReserve(8, 32);

// Puts what `window` shows into a scroll area that fills it; a status bar at the bottom of its
// layout stays below the area, in sight.
void scrollContent(QWidget *window)
{
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("ScrolledContent"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // Tab goes through the controls; the area scrolls to the one that takes the focus.
    area->setFocusPolicy(Qt::NoFocus);
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        area->setWidget(main->takeCentralWidget());
        main->setCentralWidget(area);
        return;
    }
    QLayout *layout = window->layout();
    if (!layout) {
        delete area;
        return;
    }
    auto *bar = window->findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (bar && layout->indexOf(bar) < 0)
        bar = nullptr;
    if (bar)
        layout->removeWidget(bar);
    const QList<QWidget *> children = window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    auto *content = new QWidget;
    // Takes the layout from the window, and the controls it places with it.
    content->setLayout(layout);
    for (QWidget *child : children) {
        if (child->isWindow() || child == bar || child->parentWidget() != window)
            continue;
        const bool hidden = child->testAttribute(Qt::WA_WState_ExplicitShowHide) && child->isHidden();
        child->setParent(content);
        child->setVisible(!hidden);
    }
    area->setWidget(content);
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(area, 1);
    if (bar)
        outer->addWidget(bar);
}

} // namespace

void fitToScreen(QWidget *window, QSize size, WindowSizing sizing)
{
    const QScreen *screen = window->screen();
    const QSize room = screen ? screen->availableGeometry().size() - FrameReserve : size;
    const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
    const auto fits = [room](QSize s) { return s.width() <= room.width() && s.height() <= room.height(); };
    if (fits(size) && fits(least)) {
        if (sizing == WindowSizing::Fixed)
            window->setFixedSize(size);
        else
            window->resize(size);
        return;
    }
    scrollContent(window);
    window->setMinimumSize(least.boundedTo(room));
    if (sizing == WindowSizing::Fixed)
        window->setMaximumSize(size);
    window->resize(size.boundedTo(room));
}

} // namespace lantira
