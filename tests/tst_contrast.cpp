// What can be seen without telling colours apart: focus marks and the texts of coloured rows
// measured on the drawn windows under every skin, and a report's state in words.
#include "data/datamodule.h"
#include "data/reportstatus.h"
#include "support/people.h"
#include "support/skin.h"
#include "support/workspace.h"
#include "ui/colours.h"
#include "ui/datagrid.h"
#include "ui/gridbehaviour.h"
#include "ui/projectcardwindow.h"
#include "ui/skins.h"
#include "ui/windowparts.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLayout>
#include <QPushButton>
#include <QTest>

using namespace lantira;

namespace {

// An event with one report of each status, each on a task of its own, all overdue.
struct Reports : test::SupervisorAndExecutor
{
    qint64 type = ws.addDocType(QStringLiteral("Протокол"));
    qint64 event = ws.addEvent(section, QStringLiteral("Конференция"), boss);
    QList<ReportStatus> statuses{ReportStatus::New, ReportStatus::Accepted, ReportStatus::Rejected};
    QList<qint64> reports;

    Reports()
    {
        for (ReportStatus status : statuses)
            reports << ws.addReport(ws.addTask(event, me, reportStatusName(status)), me, int(status), 1, {},
                                    QStringLiteral("report.pdf"), type);
    }
};

// The card on screen and active, so its controls can take the focus.
struct Card
{
    DataModule dm;
    ProjectCardWindow window;
    DataGrid *grid = window.findChild<DataGrid *>(objectNames::projectCard::ReportsGrid);

    explicit Card(Reports &r)
        : window(dm, r.bossSession)
    {
        dm.events->locateEvent(r.event);
        window.openForEvent(r.event, QString());
        window.show();
        QApplication::setActiveWindow(&window);
    }
    bool ready()
    {
        // Controls stand where the window's size puts them before anything is measured.
        window.layout()->activate();
        return QTest::qWaitForWindowActive(&window) && grid->model()->rowCount() == 3;
    }
    int rowOf(qint64 report) { return window.reports()->rowOf(report); }
    // The whole window as drawn, with `focused` holding the focus or, for none, nothing.
    QImage drawn(QWidget *focused)
    {
        if (focused)
            focused->setFocus(Qt::TabFocusReason);
        else if (QWidget *w = QApplication::focusWidget())
            w->clearFocus();
        return window.grab().toImage();
    }
    QPoint at(QWidget *w, QPoint p) { return w->mapTo(&window, p); }
};

double contrastAt(const QImage &a, QPoint p, const QImage &b, QPoint q)
{
    return Colours::contrastRatio(a.pixelColor(p), b.pixelColor(q));
}

// The strongest contrast of any pixel in `area` against the pixel at `ground`: the ink of its text.
double textContrast(const QImage &image, const QRect &area, QPoint ground)
{
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, Colours::contrastRatio(image.pixelColor(x, y), image.pixelColor(ground)));
    return best;
}

} // namespace

class ContrastTest final : public QObject
{
    Q_OBJECT

private slots:
    void focusMarksStandOut_data();
    void focusMarksStandOut();
    void textsReadOnColouredRows_data();
    void textsReadOnColouredRows();
    void cardTellsStatesInWords();
    void contrastOfKnownColours();
};

void ContrastTest::focusMarksStandOut_data()
{
    QTest::addColumn<QString>("skin");
    QTest::addColumn<QString>("mark");
    for (const QString &skin : Skins::names())
        for (const char *mark : {"grid frame", "current new row", "current accepted row", "current rejected row",
                                 "button"})
            QTest::addRow("%s, %s", qPrintable(skin.section(QLatin1Char(' '), 0, 0)), mark) << skin << QString::fromLatin1(mark);
}

// Each mark, drawn with the focus, stands 3:1 against what is beside it, and against the same
// pixels drawn without the focus.
void ContrastTest::focusMarksStandOut()
{
    QFETCH(QString, skin);
    QFETCH(QString, mark);
    test::SkinApplied applied(skin);
    Reports r;
    Card card(r);
    QVERIFY(card.ready());

    // The mark's pixel, and its neighbours outside and inside, in the window; where the mark
    // is compared with the window drawn without the focus.
    QPoint onMark, outside, inside, changed;
    QWidget *focused = card.grid;
    if (mark == QLatin1String("button")) {
        focused = card.window.findChild<QPushButton *>(QStringLiteral("HistoryButton"));
        const int middle = focused->height() / 2;
        onMark = card.at(focused, {0, middle});
        outside = card.at(focused, {-2, middle});
        inside = card.at(focused, {3, middle});
    } else if (mark == QLatin1String("grid frame")) {
        const int middle = card.grid->height() / 2;
        onMark = card.at(card.grid, {0, middle});
        outside = card.at(card.grid, {-2, middle});
        inside = card.at(card.grid, {3, middle});
    } else {
        const int status = mark.contains(QLatin1String("accepted")) ? 1 : mark.contains(QLatin1String("rejected")) ? 2 : 0;
        const int row = card.rowOf(r.reports.at(status));
        card.window.reports()->setCurrentRow(row);
        // Beside the left end of a column whose text stands in the middle.
        const QRect cell = card.grid->visualRect(card.grid->model()->index(row, 2));
        QWidget *rows = card.grid->viewport();
        onMark = card.at(rows, {cell.left() + 4, cell.top()});
        inside = card.at(rows, {cell.left() + 4, cell.top() + 3});
        outside = card.at(rows, {cell.left() + 4, cell.top() - 2});
        // Without the focus the current row keeps lines above and below, none at its sides.
        changed = card.at(rows, {0, cell.center().y()});
    }
    if (changed.isNull())
        changed = onMark;
    const QImage with = card.drawn(focused);
    const QImage without = card.drawn(nullptr);
    QVERIFY2(with != without, "the focus shows no change");
    for (const auto &[what, ratio] :
         {std::pair{"outside", contrastAt(with, onMark, with, outside)}, std::pair{"inside", contrastAt(with, onMark, with, inside)},
          std::pair{"without the focus", contrastAt(with, changed, without, changed)}})
        QVERIFY2(ratio >= Colours::MarkContrast, qPrintable(QStringLiteral("%1: %2:1").arg(QLatin1String(what)).arg(ratio, 0, 'f', 2)));
}

void ContrastTest::textsReadOnColouredRows_data()
{
    QTest::addColumn<QString>("skin");
    QTest::addColumn<bool>("focused");
    for (const QString &skin : Skins::names())
        for (bool focused : {false, true})
            QTest::addRow("%s%s", qPrintable(skin.section(QLatin1Char(' '), 0, 0)), focused ? ", focused" : "")
                << skin << focused;
}

// Every cell of every row, the current one too, with the overdue deadline's note: its text stands
// 4.5:1 against its row's colour.
void ContrastTest::textsReadOnColouredRows()
{
    QFETCH(QString, skin);
    QFETCH(bool, focused);
    test::SkinApplied applied(skin);
    Reports r;
    Card card(r);
    QVERIFY(card.ready());
    const QAbstractItemModel *model = card.grid->model();
    QWidget *rows = card.grid->viewport();
    for (int status = 0; status < r.statuses.size(); ++status) {
        const int row = card.rowOf(r.reports.at(status));
        card.window.reports()->setCurrentRow(row);
        for (int c = 0; c < model->columnCount(); ++c) {
            if (model->index(row, c).data().toString().isEmpty())
                continue;
            card.grid->scrollTo(model->index(row, c));
            const QImage image = card.drawn(focused ? card.grid : nullptr);
            // Inside the cell, clear of the marks at its edges; its ground in the cell's corner.
            const QRect cell = card.grid->visualRect(model->index(row, c));
            const QRect text(card.at(rows, cell.topLeft() + QPoint(3, 3)), card.at(rows, cell.bottomRight() - QPoint(3, 3)));
            const double ratio = textContrast(image, text, card.at(rows, cell.topLeft() + QPoint(cell.width() - 3, 3)));
            QVERIFY2(ratio >= Colours::TextContrast,
                     qPrintable(QStringLiteral("%1, column %2: %3:1")
                                    .arg(reportStatusName(r.statuses.at(status)))
                                    .arg(c)
                                    .arg(ratio, 0, 'f', 2)));
        }
    }
}

// The state column shows each status in words, with a mark that tells accepted from rejected
// without their colours; it is shown, exported and printed with the grid.
void ContrastTest::cardTellsStatesInWords()
{
    Reports r;
    Card card(r);
    QVERIFY(card.ready());
    const int column = card.grid->shownTitles().indexOf(StateTitle);
    QVERIFY(column >= 0);
    QVERIFY(card.grid->columnWidth(column) >= card.grid->fontMetrics().horizontalAdvance(QStringLiteral("✗ Отклонён")));
    QStringList marks;
    for (int status = 0; status < r.statuses.size(); ++status) {
        const QString shown = card.grid->shownRows().at(card.rowOf(r.reports.at(status))).at(column);
        QVERIFY2(shown.endsWith(reportStatusName(r.statuses.at(status))), qPrintable(shown));
        marks << shown.chopped(reportStatusName(r.statuses.at(status)).size()).trimmed();
    }
    QCOMPARE(marks, QStringList({QString(), QStringLiteral("✓"), QStringLiteral("✗")}));
}

// The measure the tests above rely on, against values WCAG publishes.
void ContrastTest::contrastOfKnownColours()
{
    QCOMPARE(Colours::contrastRatio(Qt::black, Qt::white), 21.0);
    QCOMPARE(Colours::contrastRatio(Qt::white, Qt::white), 1.0);
    QVERIFY(qAbs(Colours::contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white) - 4.54) < 0.01);
    QVERIFY(qAbs(Colours::contrastRatio(Colours::Lime, Colours::Red) - 2.91) < 0.01);
    // Moved only as far as needed, and not at all when it already reads.
    const QColor darker = Colours::standingOut(Colours::DarkRed, Colours::Red, Colours::TextContrast);
    QVERIFY(Colours::contrastRatio(darker, Colours::Red) >= Colours::TextContrast);
    QVERIFY(darker.red() > 0);
    QCOMPARE(Colours::standingOut(Colours::DarkRed, Colours::White, Colours::TextContrast), Colours::DarkRed);
}

QTEST_MAIN(ContrastTest)
#include "tst_contrast.moc"
