// The main window: events grid, sections filter, column widths, delete, directory and About box.

#include "data/reportstatus.h"
#include "data/datamodule.h"
#include "data/version.h"
#include "data/dates.h"
#include "data/events.h"
#include "data/session.h"
#include "support/accessibility.h"
#include "support/input.h"
#include "support/messagelog.h"
#include "support/startup.h"
#include "support/workspace.h"
#include "ui/addeventwindow.h"
#include "ui/datagrid.h"
#include "ui/guard.h"
#include "ui/liverefresh.h"
#include "ui/lookupcombobox.h"
#include "ui/lookuplistbox.h"
#include "ui/mainwindow.h"
#include "ui/messages.h"
#include "ui/projectcardwindow.h"
#include "ui/projecttaskswindow.h"
#include "ui/sectionswindow.h"
#include "ui/staginglist.h"
#include "ui/yourtaskswindow.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

using namespace lantira;
using test::MessageLog;

namespace {

// Two sections, a supervisor and an executor, three events with tasks and reports.
struct Fixture
{
    // Members are initialised in the order they are declared. The workspace comes first because
    // the rows below are written into it, and the session last because it needs the id of boss. No
    // task or report is added here; the tests that need them add their own.
    test::Workspace ws;
    qint64 sectionA = ws.addSection(QStringLiteral("Культура"));
    qint64 sectionB = ws.addSection(QStringLiteral("Наука"));
    // Never given an event by the fixture, so filtering by it gives an empty grid.
    qint64 sectionEmpty = ws.addSection(QStringLiteral("Спорт"));
    qint64 boss = ws.addUser(QStringLiteral("Борисов Борис Борисович"), 1);
    qint64 worker = ws.addUser(QStringLiteral("Иванова Ирина Ивановна"), 0);
    // Plans are 10 April, 20 May and 1 March, so the list with the latest plan first reads
    // Конференция, Субботник, Олимпиада, unlike the order of insertion. This is the one event with
    // a done date.
    qint64 done = ws.addEvent(sectionA, QStringLiteral("Субботник"), boss, QStringLiteral("2026-04-10 00:00:00"),
                              QStringLiteral("12.04.2026"));
    qint64 open = ws.addEvent(sectionA, QStringLiteral("Конференция"), boss, QStringLiteral("2026-05-20 00:00:00"));
    qint64 other = ws.addEvent(sectionB, QStringLiteral("Олимпиада"), boss, QStringLiteral("2026-03-01 00:00:00"));
    Session session{boss, true};
};

// Names in the order the list holds them, so a comparison checks the sort and the filter at once.
QStringList names(const EventList &events)
{
    QStringList out;
    for (int row = 0; row < events.recordCount(); ++row)
        out << events.value(row, EventList::Name).toString();
    return out;
}

// Whether the list shows exactly the events of `section`, as its filter should.
bool showsOnlySection(test::Workspace &ws, const EventList &events, qint64 section)
{
    // The expected ids are read from the table directly, past the list under test.
    QList<qint64> shown;
    for (int row = 0; row < events.recordCount(); ++row)
        shown << events.key(row).toLongLong();
    QList<qint64> stored;
    // A section without events gives an empty string, which split() would turn into one empty part
    // and so into an id of 0. SkipEmptyParts leaves the list empty instead.
    for (const QString &id : ws.joined(QStringLiteral("SELECT id FROM proekti WHERE id_tip = :s"), {{QStringLiteral("s"), section}})
                                 .split(QLatin1Char(','), Qt::SkipEmptyParts))
        stored << id.toLongLong();
    // Just the membership matters here; both sides are sorted because the query names no order and
    // the list has its own.
    std::sort(shown.begin(), shown.end());
    std::sort(stored.begin(), stored.end());
    // Being filtered is asked for as well, so an unfiltered list that happens to hold the same
    // events doesn't pass.
    return events.isFiltered() && shown == stored;
}

void clickSection(LookupListBox &list, int row)
{
    test::clickRow(&list, row, list.modelColumn());
}

qint64 count(test::Workspace &ws, const QString &table)
{
    // A table name can't be a bound parameter, so it goes into the text of the query. Pass fixed
    // names from the tests, nothing else.
    return ws.db().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong();
}

// The colour painted at the right end of a cell, away from its text and the selection frame.
QColor cellColour(DataGrid &grid, const QImage &picture, int row, int column)
{
    // The cell is given in viewport coordinates, but the picture is of the whole grid with its
    // headers, hence the mapping.
    const QRect r = grid.visualRect(grid.model()->index(row, column));
    const QPoint p = grid.viewport()->mapTo(&grid, QPoint(r.right() - 3, r.center().y()));
    // The picture is in device pixels: at a ratio of 2 the point (100, 20) is found at (200, 40).
    return picture.pixelColor(p * picture.devicePixelRatio());
}

// Runs `check` on the modal window once it is shown, then closes it.
template <typename Check> void whenModalShown(Check check)
{
    // Call this before the command that opens the window. The command blocks in the modal loop,
    // where the timer fires, and reject() is what lets it return. The check gets null when no
    // modal window is open, and locals it captures by reference must live until it has run. It
    // fires once, so each window needs a new call.
    QTimer::singleShot(0, [check] {
        QWidget *modal = QApplication::activeModalWidget();
        check(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });
}

int firstColumn(MainWindow &w)
{
    return w.eventsGrid()->columnWidth(0);
}

// Counts the presses of one key that reach a widget, none of the controls inside it having taken them.
class KeyArrivals final : public QObject
{
public:
    // A key press that the focused control ignores travels up through its parents, and the filter
    // sees it when it reaches target. Keys used up on the way are therefore not counted.
    KeyArrivals(QWidget *target, int key) : m_key(key) { target->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == m_key)
            ++count;
        // Never swallows the event, so watching a window doesn't change what its keys do.
        return false;
    }

private:
    int m_key;
};

} // namespace

class MainWindowTest final : public QObject
{
    Q_OBJECT

private slots:
    void allEventsLatestPlanFirst();
    void resizeSetsTheFirstColumn_data();
    void resizeSetsTheFirstColumn();
    void splitterDragSetsTheFirstColumn();
    void splitterKeepsTheListBetween280And600();
    void sectionClickFiltersAndTheFilterStays();
    void searchBoxFiltersTheGridAsTyped();
    void ctrlFFocusesTheSearchBox_data();
    void ctrlFFocusesTheSearchBox();
    void searchBoxKeysClearAndLeaveForTheGrid();
    void searchStaysThroughSectionClicksAndRereadings();
    void aCutOffSectionNameShowsWholeOnHover();
    void sectionsListOffersOnlyNames();
    void doneEventsAreLimeInEveryColumnSelectedOrNot();
    void longNamesWrapAndRowsFitTheirColumn();
    void rowsScrolledIntoViewWrapToo();
    void deleteAsksAndNoKeepsEverything();
    void deleteYesMovesTheEventToTheBin();
    void deleteFollowsTheCurrentRowAndTheLayout();
    void anotherSupervisorsEventCannotBeDeleted();
    void writesKeepSortFilterCurrentRowAndScroll_data();
    void writesKeepSortFilterCurrentRowAndScroll();
    void executorLayoutShowsOnlyTheToolbar();
    void hintsGoToTheFirstStatusPanel();
    void sectionsDirectoryListsTheSections();
    void aboutBoxShowsTitleCreditAndIcon();
    void eventWithoutLinkOpensLikeAnEmptyLink_data();
    void eventWithoutLinkOpensLikeAnEmptyLink();
    void commandsActForThePersonLoggedInWhenTheyRun();
};

void MainWindowTest::allEventsLatestPlanFirst()
{
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    // The layout alone is applied; the window isn't shown, as the list and the models can be read
    // without that.
    w.applyLayout(true);
    QCOMPARE(names(*dm.events), (QStringList{"Конференция", "Субботник", "Олимпиада"}));
    // No section is chosen at the start, which is why events of both sections are listed above.
    QVERIFY(!w.sectionsList()->currentIndex().isValid());
    QCOMPARE(w.eventsGrid()->model()->rowCount(), 3);
    QCOMPARE(w.eventsGrid()->model()->headerData(1, Qt::Horizontal).toString(),
             QStringLiteral("Дата исполнения по плану"));
}

// Each row pairs a window width with a list width. The last one leaves the grid narrower than its
// fixed columns need.
void MainWindowTest::resizeSetsTheFirstColumn_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("listWidth");
    QTest::newRow("first showing size") << 1254 << 280;
    QTest::newRow("wider window") << 1400 << 280;
    QTest::newRow("narrowest window") << 1014 << 280;
    QTest::newRow("wide list, narrow window: negative gives 0") << 1014 << 600;
}

void MainWindowTest::resizeSetsTheFirstColumn()
{
    QFETCH(int, windowWidth);
    QFETCH(int, listWidth);
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    DataGrid *grid = w.eventsGrid();
    // 666 is the sum written out further down: 190 + 194 + 247 + 35. The first column gets what
    // remains of the grid, and never less than 0.
    QCOMPARE(firstColumn(w), std::max(0, grid->width() - 666));

    w.splitter()->setSizes({listWidth, 2000});
    // The detour over 10 more pixels makes sure the window is really resized. A resize to the
    // width it already has, as in the row for the first showing size, would send no event and test
    // nothing.
    w.resize(windowWidth + 10, w.height());
    w.resize(windowWidth, w.height());
    QTRY_COMPARE(w.width(), windowWidth);
    // The list must keep its width through the resizing, so the grid takes up the whole change.
    QCOMPARE(w.sectionsList()->width(), listWidth);
    // In the narrowest window with the list at 280 the grid has at most 1014 - 280 = 734 pixels,
    // which leaves the first column 68 or less. With the list at 600 it has at most 414, and the
    // sum falls to -252 or below.
    const int expected = grid->width() - 190 - 194 - 247 - 35;
    QCOMPARE(firstColumn(w), std::max(0, expected));
    // Makes sure the last row really reaches the negative case and doesn't pass without it.
    if (listWidth == 600)
        QVERIFY(expected < 0);
}

void MainWindowTest::splitterDragSetsTheFirstColumn()
{
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    DataGrid *grid = w.eventsGrid();
    // Handle 1 lies between the list and the grid; QSplitter keeps handle 0 hidden at the edge.
    QWidget *handle = w.splitter()->handle(1);
    // Taken before the drag because the drag rule works from the old width. For a grid 960 wide, a
    // drag of 60 leaves the grid 900 but gives a first column of 960 - 434 = 526, where the resize
    // rule would give 900 - 666 = 234.
    const int before = grid->width();

    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(60, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(60, 0));
    QCOMPARE(w.sectionsList()->width(), 280 + 60);
    QCOMPARE(grid->width(), before - 60);
    // Column 3 is not subtracted, and the width is the one from before the step.
    QCOMPARE(firstColumn(w), before - 434);

    // The next window resize brings back the resize rule.
    w.resize(w.width() + 20, w.height());
    // From here the current width of the grid counts again, with all 666 pixels taken off.
    QTRY_COMPARE(firstColumn(w), grid->width() - 666);
}

void MainWindowTest::splitterKeepsTheListBetween280And600()
{
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    // Set to its narrowest before showing, so that the widest list leaves the grid as little room
    // as it can have.
    w.resize(1014, w.height());
    QVERIFY(test::showAfterLogin(w, true));
    QWidget *handle = w.splitter()->handle(1);
    QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // Asks for 280 + 500 = 780 pixels; the list has to stop at 600.
    QTest::mouseMove(handle, grip + QPoint(500, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(500, 0));
    QCOMPARE(w.sectionsList()->width(), 600);
    // Never negative, even though the list is now at its widest in the narrowest window.
    QVERIFY(firstColumn(w) >= 0);

    grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // Asks for 600 - 700, less than nothing; the list has to stop at 280.
    QTest::mouseMove(handle, grip - QPoint(700, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(700, 0));
    QCOMPARE(w.sectionsList()->width(), 280);
}

void MainWindowTest::aCutOffSectionNameShowsWholeOnHover()
{
    Fixture f;
    const QString longName =
        QStringLiteral("Международное сотрудничество, академическая мобильность и совместные программы");
    const qint64 wide = f.ws.addSection(longName);
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    LookupListBox *list = w.sectionsList();
    // Sends the tooltip event straight to the viewport, so the test neither moves the mouse nor
    // waits for the hover delay. The row is looked up by key because the list is in its own order,
    // and the lookup moves the current row of dm.sections.
    const auto hover = [list, &dm](qint64 section) {
        const int row = dm.sections->locate(NameList::Key, section) ? dm.sections->currentRow() : -1;
        const QPoint at = list->visualRect(list->model()->index(row, list->modelColumn())).center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &help);
    };

    hover(f.sectionA);
    // A name that fits gives no tooltip. This is checked first, before the long name has put one
    // on the screen.
    QVERIFY(!QToolTip::isVisible());
    // The precondition for the rest: if the name fitted the list, its tooltip would say nothing
    // about names that are cut off.
    QVERIFY(list->fontMetrics().horizontalAdvance(longName) > list->viewport()->width());
    hover(wide);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), longName);
    // The tooltip belongs to the application, not to this window, so it is taken down before the
    // next test.
    QToolTip::hideText();
}

// A screen reader reads every column of a list's items; the sections list offers the names only.
void MainWindowTest::sectionsListOffersOnlyNames()
{
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    LookupListBox *list = w.sectionsList();
    // Compared with the whole list of texts, so a key or any other column offered to a screen
    // reader would show up as an extra entry.
    QCOMPARE(test::accessibleTexts(list), (QStringList{"Культура", "Наука", "Спорт"}));
    // A section added meanwhile shows once the list is read again, and a click chooses it by key.
    const qint64 added = f.ws.addSection(QStringLiteral("Искусство"));
    // The section was written past the open list, which learns of it by reading again.
    dm.sections->requery();
    // Искусство sorts to the top and moves the others down by one. A choice kept by row number
    // would now mean another section, so the check below is on the key.
    QCOMPARE(test::accessibleTexts(list), (QStringList{"Искусство", "Культура", "Наука", "Спорт"}));
    QVERIFY(dm.sections->locate(NameList::Key, added));
    clickSection(*list, dm.sections->currentRow());
    QCOMPARE(list->selectedKey().toLongLong(), added);
}

void MainWindowTest::sectionClickFiltersAndTheFilterStays()
{
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    LookupListBox *list = w.sectionsList();
    EventList &events = *dm.events;
    QVERIFY(!events.isFiltered());

    // Moving the current row of dm.sections gives the row to click; it is the click that chooses
    // the section.
    QVERIFY(dm.sections->locate(NameList::Key, f.sectionA));
    clickSection(*list, dm.sections->currentRow());
    QVERIFY(showsOnlySection(f.ws, events, f.sectionA));
    QCOMPARE(names(events), (QStringList{"Конференция", "Субботник"}));
    QCOMPARE(w.eventsGrid()->model()->rowCount(), 2);

    // A re-read (as after a delete or an added event) keeps the filter.
    events.requery();
    // The filter belongs to the list and not to one reading of it, so the same two events come
    // back.
    QCOMPARE(names(events), (QStringList{"Конференция", "Субботник"}));

    // A later click replaces it; a section without events gives an empty grid.
    QVERIFY(dm.sections->locate(NameList::Key, f.sectionEmpty));
    clickSection(*list, dm.sections->currentRow());
    QVERIFY(showsOnlySection(f.ws, events, f.sectionEmpty));
    QCOMPARE(events.recordCount(), 0);
    // An empty grid keeps to the same rule for the first column.
    QCOMPARE(firstColumn(w), std::max(0, w.eventsGrid()->width() - 666));

    // Moving through the sections with the keyboard chooses as a click does.
    list->setFocus();
    // The direction depends on where the choice stands, since Up on the first row would move
    // nothing and the test would check the old section. Here Спорт is the last of three, so the
    // key is Up.
    const int before = dm.sections->currentRow();
    QTest::keyClick(list, before > 0 ? Qt::Key_Up : Qt::Key_Down);
    QVERIFY(dm.sections->currentRow() != before);
    QVERIFY(showsOnlySection(f.ws, events, dm.sections->key().toLongLong()));
}

void MainWindowTest::searchBoxFiltersTheGridAsTyped()
{
    Fixture f;
    // A second match, in the other section and with an earlier plan, so it comes after Конференция
    // in the results.
    const qint64 partners = f.ws.addEvent(f.sectionB, QStringLiteral("Конференция партнёров"), f.boss,
                                          QStringLiteral("2026-02-01 00:00:00"));
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    EventList &events = *dm.events;
    DataGrid *grid = w.eventsGrid();
    auto *search = w.findChild<QLineEdit *>(objectNames::mainWindow::EventSearch);
    // The box is found by its object name and must be the very one that eventSearch() returns.
    QVERIFY(search && search == w.eventSearch() && search->isVisible());
    // Right above the events grid, right of the sections.
    const QRect box(search->mapTo(&w, QPoint()), search->size());
    const QRect under(grid->mapTo(&w, QPoint()), grid->size());
    QVERIFY(box.bottom() < under.top());
    QCOMPARE(box.left(), under.left());
    auto *found = w.findChild<QLabel *>(objectNames::mainWindow::EventsFound);
    // The counter stays hidden as long as nothing is searched for.
    QVERIFY(found && !found->isVisible());

    // Makes an event current that the search below will hide.
    QVERIFY(events.locateEvent(f.other));
    search->setFocus();
    // Typed in capitals against names in mixed case: the search ignores case.
    test::typeText(search, QStringLiteral("КОНФ"));
    QCOMPARE(names(events), (QStringList{"Конференция", "Конференция партнёров"}));
    QCOMPARE(grid->model()->rowCount(), 2);
    QVERIFY(found->isVisible());
    QCOMPARE(found->text(), QStringLiteral("Найдено: 2"));
    // The current event is no match: the first match is current, in the grid too.
    QCOMPARE(events.key().toLongLong(), f.open);
    QCOMPARE(grid->currentIndex().row(), 0);
    // A current match stays current as the text narrows; е finds ё.
    QVERIFY(events.locateEvent(partners));
    // Typing goes on from КОНФ, so the box now holds "КОНФеренция партнеров". The stored name is
    // written with ё.
    test::typeText(search, QStringLiteral("еренция партнеров"));
    QCOMPARE(names(events), QStringList{"Конференция партнёров"});
    QCOMPARE(events.key().toLongLong(), partners);
    QCOMPARE(found->text(), QStringLiteral("Найдено: 1"));
    test::typeText(search, QStringLiteral("!"));
    // The added mark matches nothing. With no rows left there is no current event either, and the
    // counter shows 0 instead of hiding.
    QCOMPARE(grid->model()->rowCount(), 0);
    QCOMPARE(events.currentRow(), -1);
    QCOMPARE(found->text(), QStringLiteral("Найдено: 0"));
    // Taking the mark away brings the match back, and it becomes current again.
    QTest::keyClick(search, Qt::Key_Backspace);
    QCOMPARE(names(events), QStringList{"Конференция партнёров"});
    // Emptied, the box shows every event again and counts nothing.
    search->clear();
    // Three events from the fixture and the one added above.
    QCOMPARE(grid->model()->rowCount(), 4);
    QVERIFY(!found->isVisible());
    QCOMPARE(events.key().toLongLong(), partners);
}

// The shortcut has to work from each of these places, also where the focused control handles keys
// of its own.
void MainWindowTest::ctrlFFocusesTheSearchBox_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("events grid") << QString(objectNames::mainWindow::EventsGrid);
    QTest::newRow("sections list") << QString(objectNames::mainWindow::SectionsList);
    QTest::newRow("toolbar button") << QString(objectNames::mainWindow::AddEventButton);
}

void MainWindowTest::ctrlFFocusesTheSearchBox()
{
    QFETCH(QString, focus);
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    // Focus and shortcuts depend on an active window, so the test waits until this one is.
    QApplication::setActiveWindow(&w);
    QTRY_COMPARE(QApplication::activeWindow(), &w);
    QLineEdit *search = w.eventSearch();
    search->setText(QStringLiteral("суб"));
    auto *target = w.findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    // The key goes to the focused control and not to the box, so what is tested is that the
    // shortcut works across the window.
    QTest::keyClick(target, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(search->hasFocus());
    // The text is selected, so what is typed next replaces it.
    QCOMPARE(search->selectedText(), QStringLiteral("суб"));
    test::typeText(search, QStringLiteral("олимп"));
    QCOMPARE(search->text(), QStringLiteral("олимп"));
    // The list follows the replaced text: the old search is gone and not combined with the new
    // one.
    QCOMPARE(names(*dm.events), QStringList{"Олимпиада"});
}

void MainWindowTest::searchBoxKeysClearAndLeaveForTheGrid()
{
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    ProjectCardWindow card(dm, f.session, &w);
    // The positions are, in order, the add event, sections, project card, your tasks and project
    // tasks windows. Null stands for a window the test doesn't open. The card is needed here
    // because Enter on the grid opens it.
    w.setWindows({nullptr, nullptr, &card, nullptr, nullptr});
    QVERIFY(test::showAfterLogin(w, true));
    QApplication::setActiveWindow(&w);
    QTRY_COMPARE(QApplication::activeWindow(), &w);
    QLineEdit *search = w.eventSearch();
    DataGrid *grid = w.eventsGrid();
    // Watches the window itself, which tells a key used up in the search box from one passed on.
    KeyArrivals escapes(&w, Qt::Key_Escape);

    // Escape clears the text and leaves the focus in the box.
    search->setFocus();
    test::typeText(search, QStringLiteral("олимп"));
    QCOMPARE(dm.events->recordCount(), 1);
    QTest::keyClick(search, Qt::Key_Escape);
    QVERIFY(search->text().isEmpty());
    QVERIFY(search->hasFocus());
    QCOMPARE(dm.events->recordCount(), 3);
    // The first Escape was used to clear the text and didn't reach the window.
    QCOMPARE(escapes.count, 0);
    // In the empty box it goes on to the window, as from any other control.
    QTest::keyClick(search, Qt::Key_Escape);
    QCOMPARE(escapes.count, 1);
    QVERIFY(search->hasFocus());
    QCOMPARE(dm.events->recordCount(), 3);

    // Down and Enter go on to the events found; Enter opens no card by itself.
    QString opened;
    // A card opened by one of the keys below would run an event loop of its own, in which this
    // check notes its name. With no modal window the check gets null and notes "none".
    whenModalShown([&](QWidget *modal) { opened = modal ? modal->objectName() : QStringLiteral("none"); });
    for (const int key : {int(Qt::Key_Down), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        test::typeText(search, QStringLiteral("конф"));
        search->setFocus();
        // Enter on the number pad carries the keypad modifier, as a real press does. Both Enter
        // keys have to behave alike.
        QTest::keyClick(search, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QVERIFY(grid->hasFocus());
        QCOMPARE(search->text(), QStringLiteral("конф"));
        // Each round starts from an empty box, so the next key is tested on a fresh search.
        search->clear();
    }
    QCoreApplication::processEvents();
    QCOMPARE(opened, QStringLiteral("none"));
    // Enter on the grid still opens the card of the event found.
    test::typeText(search, QStringLiteral("конф"));
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY(grid->hasFocus());
    // The earlier check has already run, so the card opened by the next key needs its own; without
    // it the card's loop wouldn't end.
    whenModalShown([&](QWidget *modal) { opened = modal ? modal->objectName() : QStringLiteral("none"); });
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(opened, QString(objectNames::projectCard::Window));
    QCOMPARE(dm.events->key().toLongLong(), f.open);
}

void MainWindowTest::searchStaysThroughSectionClicksAndRereadings()
{
    Fixture f;
    f.ws.addEvent(f.sectionB, QStringLiteral("Конференция партнёров"), f.boss, QStringLiteral("2026-02-01 00:00:00"));
    DataModule dm;
    MainWindow w(dm, f.session);
    ProjectCardWindow card(dm, f.session, &w);
    w.setWindows({nullptr, nullptr, &card, nullptr, nullptr});
    QVERIFY(test::showAfterLogin(w, true));
    // Made before the two updates below. The test calls check() by hand instead of waiting for the
    // watcher's own turn.
    ChangeWatcher watcher(dm.db());
    EventList &events = *dm.events;
    LookupListBox *list = w.sectionsList();
    QLineEdit *search = w.eventSearch();
    auto *found = w.findChild<QLabel *>(objectNames::mainWindow::EventsFound);
    search->setFocus();
    test::typeText(search, QStringLiteral("конф"));
    QCOMPARE(names(events), (QStringList{"Конференция", "Конференция партнёров"}));

    // A section click shows its matches only, and the box keeps its text.
    for (const auto &[section, shown] : {std::pair{f.sectionB, QStringList{"Конференция партнёров"}},
                                         std::pair{f.sectionA, QStringList{"Конференция"}},
                                         std::pair{f.sectionEmpty, QStringList{}}}) {
        // Three rounds: one match in the second section, one in the first and none in the empty
        // one. The section and the text have to hold together, so a click neither drops the search
        // nor shows the whole section.
        QVERIFY(dm.sections->locate(NameList::Key, section));
        clickSection(*list, dm.sections->currentRow());
        QCOMPARE(names(events), shown);
        QVERIFY(events.isFiltered());
        QCOMPARE(search->text(), QStringLiteral("конф"));
        // Counts what is on show under both conditions, not the matches in the other sections.
        QCOMPARE(found->text(), QStringLiteral("Найдено: %1").arg(shown.size()));
    }
    // "Все разделы" shows the matches of every section.
    list->setFocus();
    // Escape in the list gives up the choice of section and leaves the search alone.
    QTest::keyClick(list, Qt::Key_Escape);
    QCOMPARE(names(events), (QStringList{"Конференция", "Конференция партнёров"}));

    // Another copy renames one event into the search and one out of it, while the box has the
    // focus: the re-reading keeps the text and what it finds.
    search->setFocus();
    // The event from the second section now matches. Its plan of 1 March puts it above the one of
    // 1 February.
    f.ws.db().exec(QStringLiteral("UPDATE proekti SET name = 'Олимпиада и конференция' WHERE id = :e"),
                   {{QStringLiteral("e"), f.other}});
    // This one stops matching. Two events are found before and after, so the names are compared
    // and not just the count.
    f.ws.db().exec(QStringLiteral("UPDATE proekti SET name = 'Семинар' WHERE id = :e"), {{QStringLiteral("e"), f.open}});
    // True means the watcher noticed the change; the lines after it check that the list was read
    // again.
    QVERIFY(watcher.check());
    QCOMPARE(names(events), (QStringList{"Олимпиада и конференция", "Конференция партнёров"}));
    QCOMPARE(search->text(), QStringLiteral("конф"));
    QCOMPARE(found->text(), QStringLiteral("Найдено: 2"));

    // A notice's event that the search hides is shown with every event, the search cleared.
    QString opened;
    whenModalShown([&](QWidget *modal) { opened = modal ? modal->objectName() : QString(); });
    // Субботник doesn't match the text in the box, so the card could not be opened on a current
    // row without clearing the search first.
    w.openProjectCardOf(f.done);
    QCOMPARE(opened, QString(objectNames::projectCard::Window));
    QCOMPARE(events.key().toLongLong(), f.done);
    QVERIFY(search->text().isEmpty());
    QCOMPARE(events.recordCount(), 4);
}

void MainWindowTest::doneEventsAreLimeInEveryColumnSelectedOrNot()
{
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    DataGrid *grid = w.eventsGrid();
    EventList &events = *dm.events;
    QVERIFY(events.locateEvent(f.done));
    // The done event is in the second row by its plan, so the first row serves as the other one.
    // The choice below would also hold if the order changed.
    const int doneRow = events.currentRow();
    const int openRow = doneRow == 0 ? 1 : 0;

    for (bool doneSelected : {true, false}) {
        // Each row is painted once as the current one and once not. Selection must change neither
        // the lime of the done row nor the white of the other.
        events.setCurrentRow(doneSelected ? doneRow : openRow);
        // Grabbed anew in each round, as the picture has to show the current row just set.
        const QImage picture = grid->grab().toImage();
        for (int column = 0; column < 4; ++column) {
            QCOMPARE(cellColour(*grid, picture, doneRow, column), QColor(0, 255, 0));
            QCOMPARE(cellColour(*grid, picture, openRow, column), QColor(255, 255, 255));
        }
    }
}

void MainWindowTest::longNamesWrapAndRowsFitTheirColumn()
{
    Fixture f;
    // A plan in 2027 puts the long name in the first row, above the short ones it is compared
    // with.
    f.ws.addEvent(f.sectionB, QStringLiteral("Научная конференция студентов и аспирантов"), f.boss,
                  QStringLiteral("2027-01-01 00:00:00"));
    DataModule dm;
    MainWindow w(dm, f.session);
    w.resize(1014, w.height());
    QVERIFY(test::showAfterLogin(w, true));
    DataGrid *grid = w.eventsGrid();
    QCOMPARE(names(*dm.events).constFirst(), QStringLiteral("Научная конференция студентов и аспирантов"));
    // The precondition for wrapping: with a wide column the name would fit on one line and the
    // heights would be equal.
    QVERIFY(firstColumn(w) < 200);
    // Rows are measured after the window has been laid out, so the height is waited for and not
    // read at once.
    QTRY_VERIFY(grid->rowHeight(0) > grid->rowHeight(1));
    const int wrapped = grid->rowHeight(0);

    w.resize(1400, w.height());
    QTRY_VERIFY(grid->rowHeight(0) < wrapped);
    // With room for the name on one line, the row falls back to the height of its neighbour.
    QCOMPARE(grid->rowHeight(0), grid->rowHeight(1));

    // A row re-read by key (an event just added, a name changed elsewhere) is measured as well.
    w.resize(1014, w.height());
    QTRY_COMPARE(grid->rowHeight(0), wrapped);
    // Planned for 1 May, between 20 May and 10 April, so the new row is the third, at index 2.
    const qint64 added = f.ws.addEvent(f.sectionB, QStringLiteral("Научная конференция студентов и аспирантов"), f.boss,
                                       QStringLiteral("2026-05-01 00:00:00"));
    // Reads just this key again instead of the whole list, which is the path under test.
    dm.events->refreshRows({added});
    QCOMPARE(names(*dm.events).at(2), QStringLiteral("Научная конференция студентов и аспирантов"));
    // Measured as soon as the events of the change are handled, not at the next scroll or resize.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(grid->rowHeight(2), wrapped);
    // The opposite case: a shorter name must give the height back, not just let it grow.
    f.ws.db().exec(QStringLiteral("UPDATE proekti SET name = 'Семинар' WHERE id = :i"), {{QStringLiteral("i"), added}});
    dm.events->refreshRows({added});
    QCoreApplication::sendPostedEvents();
    QCOMPARE(grid->rowHeight(2), grid->rowHeight(1));
}

void MainWindowTest::rowsScrolledIntoViewWrapToo()
{
    Fixture f;
    {
        // The rows are written in one transaction, and the block ends it before the data module is
        // made.
        Transaction tx(f.ws.db());
        for (int i = 0; i < 300; ++i)
            f.ws.addEvent(f.sectionB, QStringLiteral("Научная конференция студентов и аспирантов №%1").arg(i), f.boss,
                          QStringLiteral("2025-01-01 00:00:00"));
        tx.commit();
    }
    DataModule dm;
    MainWindow w(dm, f.session);
    w.resize(1014, w.height());
    QVERIFY(test::showAfterLogin(w, true));
    DataGrid *grid = w.eventsGrid();
    // 300 added events and 3 from the fixture make 303 rows, so this is 302.
    const int last = grid->model()->rowCount() - 1;
    // As the wheel or the scroll bar does it.
    QApplication::processEvents();
    // One jump to the end, so the rows in between never come on screen and can't have been
    // measured in passing.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    // Every row on screen after the jump is measured, down to the last one visible.
    const int standard = grid->verticalHeader()->defaultSectionSize();
    // Confirms that the jump has taken effect. Otherwise the rows measured below could be those at
    // the top.
    QTRY_VERIFY(grid->rowAt(0) > 100);
    QTRY_VERIFY(grid->rowHeight(grid->rowAt(0)) > standard);
    // rowAt() gives -1 where the viewport reaches below the last row; the last row is then the
    // lowest one on screen.
    const int bottom = grid->rowAt(grid->viewport()->height() - 1);
    QVERIFY(grid->rowHeight(bottom < 0 ? last : bottom) > standard);
}

void MainWindowTest::deleteAsksAndNoKeepsEverything()
{
    Fixture f;
    const qint64 task = f.ws.addTask(f.open, f.worker, QStringLiteral("Подготовить зал"));
    const qint64 task2 = f.ws.addTask(f.open, f.boss, QStringLiteral("Купить призы"));
    // The documents of the event add up to 1536 + 512 + 2048 = 4096 bytes, the 4,0 КБ in the
    // question. The third report is given no document and adds to the number of reports alone.
    f.ws.addReport(task, f.worker, int(ReportStatus::New), 1, QByteArray(1536, 'r'));
    f.ws.addReport(task, f.worker, int(ReportStatus::Rejected), 2, QByteArray(512, 'r'));
    f.ws.addReport(task2, f.boss, int(ReportStatus::New));
    documents::write(f.ws.db(), DocumentSlot::EventOrder, f.open, QByteArray(2048, 'o'));
    // Another event's rows do not count.
    f.ws.addReport(f.ws.addTask(f.other, f.worker, QStringLiteral("Чужое")), f.worker, int(ReportStatus::New), 1, QByteArray(9000, 'x'));
    DataModule dm;
    MainWindow w(dm, f.session);
    w.applyLayout(true);
    QVERIFY(dm.events->locateEvent(f.open));
    // The log answers the question with No.
    MessageLog log(false);
    QTest::mouseClick(w.findChild<QPushButton *>(objectNames::mainWindow::DeleteEventButton), Qt::LeftButton);
    QCOMPARE(log.shown.size(), 1);
    QCOMPARE(log.shown[0].kind, Messages::Kind::Question);
    QCOMPARE(log.shown[0].text, MainWindow::DeleteEventQuestion);
    // Under the question: the event and what goes with it.
    QCOMPARE(log.shown[0].informative,
             QStringLiteral("«Конференция»\nВместе с ним в корзину перейдут задачи (2), отчёты (3) и документы (4,0 КБ); оттуда его можно восстановить."));
    // The totals include the other event's rows: 2 + 1 tasks and 3 + 1 reports. Nothing may be
    // missing after a No.
    QCOMPARE(count(f.ws, QStringLiteral("proekti")), 3);
    QCOMPARE(count(f.ws, QStringLiteral("ispolniteli")), 3);
    QCOMPARE(count(f.ws, QStringLiteral("otcet")), 4);
    QCOMPARE(dm.events->key().toLongLong(), f.open);
}

void MainWindowTest::deleteYesMovesTheEventToTheBin()
{
    Fixture f;
    const qint64 task1 = f.ws.addTask(f.done, f.worker, QStringLiteral("Собрать людей"));
    const qint64 task2 = f.ws.addTask(f.done, f.boss, QStringLiteral("Купить инвентарь"));
    f.ws.addReport(task1, f.worker, int(ReportStatus::Accepted));
    f.ws.addReport(task1, f.worker, int(ReportStatus::Rejected), 2);
    f.ws.addReport(task2, f.boss, int(ReportStatus::New));
    // A task and a report under another event, which must come through the deletion untouched.
    const qint64 kept = f.ws.addTask(f.other, f.worker, QStringLiteral("Составить задания"));
    const qint64 keptReport = f.ws.addReport(kept, f.worker, int(ReportStatus::New));
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    // Descending by name the order is Субботник, Олимпиада, Конференция, which puts the event to
    // delete first. It also differs from the order at opening, so a lost sort would be noticed.
    dm.events->sortBy(EventList::Name, Qt::DescendingOrder);
    QVERIFY(dm.events->locateEvent(f.done));
    QCOMPARE(dm.events->currentRow(), 0);

    MessageLog log(true);
    QTest::mouseClick(w.findChild<QPushButton *>(objectNames::mainWindow::DeleteEventButton), Qt::LeftButton);
    QCOMPARE(log.shown.size(), 1);
    QCOMPARE(log.shown[0].kind, Messages::Kind::Question);

    // The event goes to the bin whole: nothing under it is erased.
    QVERIFY(events::isInBin(f.ws.db(), f.done));
    // The row is still stored, so the total stays 3 although the list now shows 2.
    QCOMPARE(count(f.ws, QStringLiteral("proekti")), 3);
    // The ids are compared and not just counted, so a task written anew under another id would
    // fail.
    QCOMPARE(f.ws.joined(QStringLiteral("SELECT id FROM ispolniteli ORDER BY id")),
             QStringLiteral("%1,%2,%3").arg(task1).arg(task2).arg(kept));
    QCOMPARE(count(f.ws, QStringLiteral("otcet")), 4);
    QVERIFY(keptReport > 0);
    // Only that row leaves the list: the sort stays and its neighbour below becomes current, in
    // the list and in the grid.
    QCOMPARE(dm.events->sortColumn(), int(EventList::Name));
    QCOMPARE(dm.events->sortOrder(), Qt::DescendingOrder);
    QCOMPARE(names(*dm.events), (QStringList{"Олимпиада", "Конференция"}));
    QCOMPARE(dm.events->key().toLongLong(), f.other);
    // The model, the vertical header and the current index are checked one by one, because the
    // grid has to follow the removal in each of them.
    QCOMPARE(w.eventsGrid()->model()->rowCount(), 2);
    QCOMPARE(w.eventsGrid()->verticalHeader()->count(), 2);
    QCOMPARE(w.eventsGrid()->currentIndex().row(), 0);
    QCOMPARE(w.eventsGrid()->currentIndex().data().toString(), QStringLiteral("Олимпиада"));
}

void MainWindowTest::deleteFollowsTheCurrentRowAndTheLayout()
{
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    auto *remove = w.findChild<QPushButton *>(objectNames::mainWindow::DeleteEventButton);
    w.applyLayout(true);
    QVERIFY(remove->isEnabled());
    // An empty list has no current event, so there is nothing to delete and the button goes off.
    w.filterBySection(f.sectionEmpty);
    QVERIFY(!remove->isEnabled());
    w.filterBySection(f.sectionB);
    QVERIFY(remove->isEnabled());

    // A second window on the same data, with the same supervisor's session. Here it is the layout
    // alone that turns the button off.
    MainWindow executor(dm, f.session);
    executor.applyLayout(false);
    QVERIFY(!executor.findChild<QPushButton *>(objectNames::mainWindow::DeleteEventButton)->isEnabled());
}

// Another supervisor's event is listed and opened for reading, but not deleted: the command is off
// and says why, in its hint and in the status bar, for as long as that event is current.
void MainWindowTest::anotherSupervisorsEventCannotBeDeleted()
{
    Fixture f;
    // A second supervisor: the right to delete follows who supervises the event, not just the
    // role.
    const qint64 colleague = f.ws.addUser(QStringLiteral("Григорьев Григорий Григорьевич"), 1);
    const qint64 theirs = f.ws.addEvent(f.sectionB, QStringLiteral("Семинар"), colleague);
    f.ws.addTask(theirs, f.worker, QStringLiteral("Доклад"));
    // The text has a place for the supervisor's name, filled in here just as the window has to do
    // it.
    const QString reason = events::SupervisedByAnother.arg(QStringLiteral("Григорьев Григорий Григорьевич"));
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    auto *button = w.findChild<QPushButton *>(objectNames::mainWindow::DeleteEventButton);
    QAction *item = w.findChild<QAction *>(QStringLiteral("DeleteEvent"));
    // Checks the button, the menu item, their hints, the status panel and the window's own reason
    // together, so that none of them can fall behind the others. Call it after the current event
    // has changed.
    const auto deletable = [&](bool yes) {
        QCOMPARE(button->isEnabled(), yes);
        QCOMPARE(item->isEnabled(), yes);
        QCOMPARE(button->toolTip(), yes ? MainWindow::DeleteEventHint : reason);
        QCOMPARE(item->toolTip(), yes ? item->text() : reason);
        QCOMPARE(w.hintPanel()->text(), yes ? QString() : reason);
        QCOMPARE(w.readOnlyReason(), yes ? QString() : reason);
        // Reading it stays open to everyone.
        QVERIFY(w.findChild<QAction *>(objectNames::mainWindow::OpenCardItem)->isEnabled());
        QVERIFY(w.findChild<QAction *>(objectNames::mainWindow::OpenTasksItem)->isEnabled());
    };
    QVERIFY(dm.events->locateEvent(f.open));
    deletable(true);

    // By the keyboard, as the grid's current row moves onto the colleague's event.
    w.eventsGrid()->setFocus();
    const int row = dm.events->rowOf(theirs);
    // Set through the grid and not the list, so the change has to find its way from the grid to
    // the data and on to the commands.
    w.eventsGrid()->setCurrentIndex(w.eventsGrid()->model()->index(row, 0));
    QCOMPARE(dm.events->key().toLongLong(), theirs);
    deletable(false);
    // A passing hint gives the panel back to the reason once it ends.
    QStatusTipEvent tip(QStringLiteral("Подсказка под мышью"));
    QApplication::sendEvent(&w, &tip);
    QCOMPARE(w.hintPanel()->text(), QStringLiteral("Подсказка под мышью"));
    // An empty tip is how Qt says that the hint under the mouse is over. The panel must go back to
    // the reason, not to blank.
    QStatusTipEvent tipEnds{QString()};
    QApplication::sendEvent(&w, &tipEnds);
    QCOMPARE(w.hintPanel()->text(), reason);

    // Answers Yes, so if one of the two ways below did ask, the event would go and the check for
    // messages would fail too.
    MessageLog log(true);
    QTest::keyClick(w.eventsGrid(), Qt::Key_Delete);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(log.allTexts(), QStringList());
    // Reached all the same, the command says why before it asks anything.
    runGuarded(&w, [&] { w.deleteEvent(); });
    QCOMPARE(log.allTexts(), QStringList{reason});
    // Three events of the fixture and the colleague's, which is still there with its one task.
    QCOMPARE(count(f.ws, QStringLiteral("proekti")), 4);
    QCOMPARE(count(f.ws, QStringLiteral("ispolniteli")), 1);

    // Going back to an event of one's own has to clear the reason and turn the commands on again.
    QVERIFY(dm.events->locateEvent(f.other));
    deletable(true);
}

void MainWindowTest::executorLayoutShowsOnlyTheToolbar()
{
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    // The session is a supervisor's, but the layout asked for is the executor's, and that decides
    // what is shown.
    QVERIFY(test::showAfterLogin(w, false));
    QVERIFY(!w.findChild<QWidget *>(objectNames::mainWindow::WorkArea)->isVisible());
    auto *toolbar = w.findChild<QWidget *>(objectNames::mainWindow::Toolbar);
    QVERIFY(toolbar->isVisible());
    // With the work area hidden, the toolbar has to sit at the top of the window and not below an
    // empty space.
    QVERIFY(toolbar->y() <= 5);
    QVERIFY(!w.findChild<QPushButton *>(objectNames::mainWindow::AddEventButton)->isEnabled());
    // Shown as "Добавить мероприятие" is, and off: an executor changes no event.
    auto *edit = w.findChild<QPushButton *>(objectNames::mainWindow::EditEventButton);
    QVERIFY(edit->isVisible());
    QVERIFY(!edit->isEnabled());
    QVERIFY(!w.findChild<QAction *>(objectNames::mainWindow::EditEventItem)->isEnabled());
    QVERIFY(w.findChild<QPushButton *>(objectNames::mainWindow::YourTasksButton)->isEnabled());
    for (QLatin1String item : {objectNames::mainWindow::AboutItem, objectNames::mainWindow::SectionsItem,
                               objectNames::mainWindow::ExitItem}) {
        auto *action = w.findChild<QAction *>(item);
        // The pointer is tested first, and the name of the item is given as the message, so a
        // failure tells which of the three it was.
        QVERIFY2(action && action->isVisible() && action->isEnabled(), item.data());
    }
    // "&Выход" closes the window, which ends the program.
    w.findChild<QAction *>(objectNames::mainWindow::ExitItem)->trigger();
    QVERIFY(!w.isVisible());
}

void MainWindowTest::hintsGoToTheFirstStatusPanel()
{
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    QStatusTipEvent tip(QStringLiteral("Подсказка под мышью"));
    QApplication::sendEvent(&w, &tip);
    QCOMPARE(w.hintPanel()->text(), QStringLiteral("Подсказка под мышью"));
    // Direct children only, so a label nested in some other widget of the status bar isn't counted
    // as a panel.
    const QList<QLabel *> panels = w.statusBar()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(panels.size(), 3);
    for (QLabel *panel : panels)
        QVERIFY(panel->isVisible());
}

void MainWindowTest::sectionsDirectoryListsTheSections()
{
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    SectionsWindow sectionsWindow(dm, &w);
    w.setWindows({nullptr, &sectionsWindow, nullptr, nullptr, nullptr});
    QVERIFY(test::showAfterLogin(w, true));

    // The checks below run inside the modal loop. If the window never opened they would be skipped
    // without a sound, so the flag is tested afterwards.
    bool seen = false;
    whenModalShown([&](QWidget *modal) {
        seen = true;
        QCOMPARE(modal, &sectionsWindow);
        QCOMPARE(modal->windowTitle(), QStringLiteral("...:: Справочник разделов ::..."));
        DataGrid *grid = sectionsWindow.grid();
        QCOMPARE(grid->model()->columnCount(), 1);
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("Культура"));
        // The directory can't be sorted by clicking a title, unlike the events grid.
        QVERIFY(!grid->horizontalHeader()->sectionsClickable());
        auto *add = sectionsWindow.findChild<QPushButton *>(objectNames::sections::AddButton);
        // The button exists but is both hidden and off, so it can be reached neither by mouse nor
        // by keyboard.
        QVERIFY(add && !add->isVisible() && !add->isEnabled());
    });
    w.findChild<QAction *>(objectNames::mainWindow::SectionsItem)->trigger();
    QVERIFY(seen);
    QVERIFY(!sectionsWindow.isVisible());
}

void MainWindowTest::aboutBoxShowsTitleCreditAndIcon()
{
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, false));

    bool seen = false;
    whenModalShown([&](QWidget *modal) {
        // A failed check in here ends just the lambda. The flag is set after the name has been
        // compared, so another window in place of the About box also fails the test at the end.
        QVERIFY(modal);
        QCOMPARE(modal->objectName(), QStringLiteral("AboutBox"));
        seen = true;
        QCOMPARE(modal->findChild<QLabel *>(QStringLiteral("AboutTitle"))->text(),
                 QStringLiteral("Модуль \"Лантира\" v.") + QStringLiteral(LANTIRA_VERSION));
        // Just the shape of the credit is checked: it ends with a line break and has more than 10
        // characters once trimmed. Its wording can change without touching the test.
        const QString credit = modal->findChild<QLabel *>(QStringLiteral("AboutCredit"))->text();
        QVERIFY(credit.endsWith(QLatin1Char('\n')));
        QVERIFY(credit.trimmed().size() > 10);
        QVERIFY(!modal->findChild<QLabel *>(QStringLiteral("AboutIcon"))->pixmap().isNull());
    });
    w.findChild<QAction *>(objectNames::mainWindow::AboutItem)->trigger();
    QVERIFY(seen);
}

void MainWindowTest::eventWithoutLinkOpensLikeAnEmptyLink_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::newRow("project card") << QString(objectNames::mainWindow::OpenCardItem)
                                  << QString(objectNames::projectCard::Window);
    QTest::newRow("project tasks") << QString(objectNames::mainWindow::OpenTasksItem)
                                   << QString(objectNames::projectTasks::Window);
}

void MainWindowTest::eventWithoutLinkOpensLikeAnEmptyLink()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    Fixture f;
    // The last two arguments are the done date and the link, both null here, which is not the same
    // as an empty text.
    const qint64 noLink = f.ws.addEvent(f.sectionB, QStringLiteral("Без ссылки"), f.boss,
                                        QStringLiteral("2026-02-01 00:00:00"), QVariant(), QVariant());
    DataModule dm;
    MainWindow w(dm, f.session);
    ProjectCardWindow projectCardWindow(dm, f.session, &w);
    ProjectTasksWindow projectTasksWindow(dm, f.session, &w);
    w.setWindows({nullptr, nullptr, &projectCardWindow, nullptr, &projectTasksWindow});
    QVERIFY(test::showAfterLogin(w, true));
    QVERIFY(dm.events->locateEvent(noLink));
    // Confirms that the list passes the null on as null; otherwise the test would repeat the case
    // of an empty link.
    QVERIFY(dm.events->field(EventList::Link).isNull());

    MessageLog log(false);
    QString shown;
    whenModalShown([&](QWidget *modal) { shown = modal ? modal->objectName() : QString(); });
    w.findChild<QAction *>(item)->trigger();
    QCOMPARE(shown, window);
    // Neither command may complain about the missing link.
    QVERIFY(log.shown.isEmpty());
}

// The windows are made before the login ends; each command acts for the person the session
// holds when it runs.
void MainWindowTest::commandsActForThePersonLoggedInWhenTheyRun()
{
    Fixture f;
    f.ws.addTask(f.open, f.worker, QStringLiteral("Доклад"));
    f.ws.addTask(f.open, f.boss, QStringLiteral("Открытие"));
    DataModule dm;
    // Still without a person. The windows are given this very object, and the assignments below
    // change it in place, so a window that copied its contents when made would act for nobody.
    Session session;
    MainWindow w(dm, session);
    AddEventWindow addEventWindow(dm, &w);
    YourTasksWindow yourTasksWindow(dm, session, &w);
    w.setWindows({&addEventWindow, nullptr, nullptr, &yourTasksWindow, nullptr});
    // The supervisor's layout stays for the whole test, even after the executor's session is set,
    // so both buttons can be pressed in one window.
    w.applyLayout(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MessageLog log;

    session = {f.boss, true};
    QVariant supervisor;
    whenModalShown([&](QWidget *) {
        // Read while the window is open, as this is the state the person would see.
        supervisor = addEventWindow.findChild<LookupComboBox *>(objectNames::addEvent::SupervisorBox)->key();
    });
    w.findChild<QPushButton *>(objectNames::mainWindow::AddEventButton)->click();
    QCOMPARE(supervisor.toLongLong(), f.boss);

    // The same windows go on with another person, and nothing is made anew.
    session = {f.worker, false};
    QStringList tasks;
    whenModalShown([&](QWidget *) {
        for (int row = 0; row < dm.myTasks->recordCount(); ++row)
            tasks << dm.myTasks->value(row, MyTaskList::Text).toString();
    });
    w.findChild<QPushButton *>(objectNames::mainWindow::YourTasksButton)->click();
    // The task of boss in the same event must not appear.
    QCOMPARE(tasks, QStringList{QStringLiteral("Доклад")});
}

// Each write re-reads only what it changed: the grid it shows keeps its sort, its filter, its
// current row (the neighbour below when that row is deleted) and its scroll position.
void MainWindowTest::writesKeepSortFilterCurrentRowAndScroll_data()
{
    // The columns are the write to make, the text of the current row after it, the text of the row
    // it writes, and the change in the number of rows.
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("currentAfter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("rowsAdded");
    // "Событие 30а" sorts right after "Событие 30" and before "Событие 31", so the new row lands
    // directly below the current one.
    QTest::newRow("add an event") << "add event" << "Событие 30" << "Событие 30а" << 1;
    QTest::newRow("mark the current event done") << "mark done" << "Событие 30" << "Событие 30" << 0;
    // The current row disappears, so the one below it, 31, takes its place. No row is written,
    // hence the empty text.
    QTest::newRow("delete the current event") << "delete" << "Событие 31" << QString() << -1;
    QTest::newRow("add tasks to an event") << "add tasks" << "Задача 30" << "Задача 30а" << 1;
}

void MainWindowTest::writesKeepSortFilterCurrentRowAndScroll()
{
    QFETCH(QString, write);
    QFETCH(QString, currentAfter);
    QFETCH(QString, written);
    QFETCH(int, rowsAdded);
    Fixture f;
    qint64 target = 0;
    {
        Transaction tx(f.ws.db());
        for (int i = 0; i < 60; ++i) {
            // Plans run against the names, so a name sort is no plan order.
            const qint64 id = f.ws.addEvent(f.sectionA, QStringLiteral("Событие %1").arg(i, 2, 10, QLatin1Char('0')),
                                            f.boss, QDate(2026, 1, 1).addDays(-i).toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
            // Events of the other section alternate with these, so a lost filter would change the
            // number of rows.
            f.ws.addEvent(f.sectionB, QStringLiteral("Другое %1").arg(i), f.boss);
            if (i == 30)
                target = id;
        }
        // Even numbers go to boss and odd ones to worker, 30 tasks each. Task 30 is therefore
        // among those the filter on boss keeps.
        for (int i = 0; i < 60; ++i)
            f.ws.addTask(target, i % 2 ? f.worker : f.boss, QStringLiteral("Задача %1").arg(i, 2, 10, QLatin1Char('0')));
        tx.commit();
    }
    DataModule dm;
    MainWindow w(dm, f.session);
    AddEventWindow addEventWindow(dm, &w);
    ProjectCardWindow card(dm, f.session, &w);
    ProjectTasksWindow tasksWindow(dm, f.session, &w);
    w.setWindows({&addEventWindow, nullptr, &card, nullptr, &tasksWindow});
    QVERIFY(test::showAfterLogin(w, true));
    MessageLog log(true);

    // The events grid, or the tasks window's grid for its own write.
    const bool tasks = write == QStringLiteral("add tasks");
    // Held as the common base of both lists, so the checks after the write are the same for events
    // and tasks.
    DataSet *list = dm.events;
    DataGrid *grid = w.eventsGrid();
    int field = EventList::Name;
    // The column the filter looks at and the value it keeps.
    int filterColumn = EventList::Section;
    qint64 filterValue = f.sectionA;
    w.filterBySection(f.sectionA);
    QVERIFY(dm.events->locateEvent(target));
    if (tasks) {
        // The event's tasks are loaded first. The filter and the current row set below apply to
        // the list as it then stands.
        tasksWindow.openForEvent(target, QString());
        tasksWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tasksWindow));
        list = tasksWindow.assignments();
        grid = tasksWindow.findChild<DataGrid *>(objectNames::projectTasks::TasksGrid);
        field = AssignmentList::Text;
        filterColumn = AssignmentList::Executor;
        filterValue = f.boss;
        list->filterBy(filterColumn, filterValue);
        list->setFiltered(true);
        QVERIFY(list->locate(AssignmentList::Text, QStringLiteral("Задача 30")));
    }
    list->sortBy(field, Qt::AscendingOrder);
    // The sort moves rows about, but the current one must still be number 30, the one each write
    // starts from.
    QVERIFY(list->field(field).toString().endsWith(QStringLiteral("30")));
    const int rowsBefore = list->recordCount();
    // The grid has to be laid out before it can scroll to a row, and the scrolling has to settle
    // before its position is read.
    QApplication::processEvents();
    grid->scrollTo(grid->model()->index(list->currentRow(), 0), QAbstractItemView::PositionAtCenter);
    QApplication::processEvents();
    const int scroll = grid->verticalScrollBar()->value();
    // A position of 0 would prove nothing, as a grid that was reset goes back to 0 as well.
    QVERIFY(scroll > 0);
    // Looks at the values in the rows themselves and not at the filter setting, so a row let in by
    // mistake is found. Run before the write as well, to show that the start was right.
    const auto passTheFilter = [&] {
        for (int row = 0; row < list->recordCount(); ++row)
            if (list->value(row, filterColumn).toLongLong() != filterValue)
                return false;
        return true;
    };
    QVERIFY(passTheFilter());

    if (write == QStringLiteral("add event")) {
        // The new event goes into the section the filter keeps, so it has to show up in the grid.
        addEventWindow.prepare(f.sectionA, f.boss);
        addEventWindow.findChild<QPlainTextEdit *>(objectNames::addEvent::NameBox)->setPlainText(written);
        addEventWindow.findChild<QLineEdit *>(objectNames::addEvent::OrderFileBox)
            ->setText(f.ws.writeFile(QStringLiteral("приказ.pdf"), "order"));
        addEventWindow.findChild<QLineEdit *>(objectNames::addEvent::LinkBox)
            ->setText(QStringLiteral("https://example.org/"));
        addEventWindow.addEvent();
    } else if (write == QStringLiteral("mark done")) {
        card.openForEvent(target, QString());
        card.markEventDone();
    } else if (write == QStringLiteral("delete")) {
        w.deleteEvent();
    } else {
        StagingList *staging = tasksWindow.staging();
        // The person current here is the executor for the staged task. It is boss, whom the filter
        // keeps, so the new task stays visible.
        QVERIFY(dm.people->locate(NameList::Key, f.boss));
        staging->openPanel();
        staging->taskEdit()->setText(written);
        // Puts the task on the staging list alone; addTasks() below is what writes it.
        staging->addEntry();
        QCOMPARE(staging->entries().size(), 1);
        tasksWindow.addTasks();
    }
    // Lets queued layout and measuring finish first, since a late change of row heights could
    // still move the scroll position.
    QApplication::processEvents();

    QCOMPARE(log.texts(Messages::Kind::Error), QStringList());
    QCOMPARE(list->sortColumn(), field);
    QCOMPARE(list->sortOrder(), Qt::AscendingOrder);
    QVERIFY(list->isFiltered());
    QVERIFY(passTheFilter());
    // For the events this starts from 62, the 60 added and 2 of the fixture, and ends at 63, 62 or
    // 61. For the tasks it goes from 30 to 31.
    QCOMPARE(list->recordCount(), rowsBefore + rowsAdded);
    QCOMPARE(list->field(field).toString(), currentAfter);
    QCOMPARE(grid->model()->rowCount(), list->recordCount());
    QCOMPARE(grid->verticalHeader()->count(), list->recordCount());
    // The list and the grid each keep a current row, and after the write they have to name the
    // same one.
    QCOMPARE(grid->currentIndex().row(), list->currentRow());
    // Compared exactly: the row must not merely stay in view, the grid must not move at all.
    QCOMPARE(grid->verticalScrollBar()->value(), scroll);
    // The written row is where the sort puts it, right below the current one.
    QStringList shown;
    for (int row = 0; row < list->recordCount(); ++row)
        shown << list->value(row, field).toString();
    QStringList sorted = shown;
    // A plain sort of the texts gives the order expected of the list: the numbers are padded to
    // two digits, and 30 comes before 30а.
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(shown, sorted);
    if (rowsAdded > 0)
        QCOMPARE(list->value(list->currentRow() + 1, field).toString(), written);
    // The row was read again after the write, so it holds today's date in the list's own text
    // form.
    if (write == QStringLiteral("mark done"))
        QCOMPARE(list->field(EventList::DoneDate).toString(), dates::todayText());
    if (write == QStringLiteral("delete"))
        QVERIFY(!shown.contains(QStringLiteral("Событие 30")));
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
