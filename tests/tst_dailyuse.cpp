// Daily use: lists that stay current, status in words, keyboard commands, and what an empty
// database says.

#include "data/reportstatus.h"
#include "data/datamodule.h"
#include "data/assignments.h"
#include "data/events.h"
#include "data/reports.h"
#include "data/session.h"
#include "support/input.h"
#include "support/messagelog.h"
#include "support/verdicts.h"
#include "support/startup.h"
#include "support/workspace.h"
#include "ui/colours.h"
#include "ui/addeventwindow.h"
#include "ui/guard.h"
#include "ui/loginwindow.h"
#include "ui/lookupcombobox.h"
#include "ui/skins.h"
#include "ui/datagrid.h"
#include "ui/datebox.h"
#include "ui/liverefresh.h"
#include "ui/lookuplistbox.h"
#include "ui/mainwindow.h"
#include "ui/projectcardwindow.h"
#include "ui/projecttaskswindow.h"
#include "ui/sectionswindow.h"
#include "ui/staginglist.h"
#include "ui/yourtaskswindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QThread>
#include <QTimer>

using namespace lantira;
using test::MessageLog;

namespace {

// A supervisor and an executor with one event and its task, with no sections or report types
// beyond what a case adds.
struct OneTask
{
    // Members are initialised in the order they are declared, and each id below is passed to a
    // later one, so the workspace must stay first and the order must hold.
    test::Workspace ws;
    qint64 section = ws.addSection(QStringLiteral("Наука"));
    qint64 boss = ws.addUser(QStringLiteral("Борисов Борис Борисович"), 1);
    qint64 worker = ws.addUser(QStringLiteral("Иванова Ирина Ивановна"), 0);
    qint64 event = ws.addEvent(section, QStringLiteral("Олимпиада"), boss);
    // The deadline is text in day.month.year form, far enough ahead that the task is not overdue
    // unless a case rewrites it.
    qint64 task = ws.addTask(event, worker, QStringLiteral("Собрать жюри"), QStringLiteral("01.01.2099"));
    // The flag goes with the role: true here for the boss, while cases that act as the worker
    // build their own session with false.
    Session session{boss, true};
};

// The tasks list read for `user`, as the main window's "Исполнитель" does.
// Other copies' changes are noticed only on the embedded engine so far; on a server F5 re-reads.

void readTasksOf(DataModule &dm, qint64 user)
{
    // The person is changed between closing and opening, so that the opening reads the new
    // person's tasks. Windows built on this list are created after the call in the cases below.
    dm.myTasks->close();
    dm.myTasks->setPerson(user);
    dm.myTasks->open();
}

// Reads one cell as text for a given role. A role with no data gives an empty string, so a
// comparison with an empty string also passes where the model offers nothing.
QString cell(DataGrid *grid, int row, int column, int role)
{
    return grid->model()->index(row, column).data(role).toString();
}

// Two sections with many events, so the grid scrolls; a supervisor and an executor.
struct Fixture
{
    // Declared first because the initialisers below write into it, and destroyed last for the same
    // reason of order.
    test::Workspace ws;
    qint64 sectionA = ws.addSection(QStringLiteral("Культура"));
    qint64 sectionB = ws.addSection(QStringLiteral("Наука"));
    qint64 boss = ws.addUser(QStringLiteral("Борисов Борис Борисович"), 1);
    qint64 worker = ws.addUser(QStringLiteral("Иванова Ирина Ивановна"), 0);
    Session session{boss, true};
    // Ids of the first section's events, where index i holds the event numbered i. Sorted by name
    // under that section's filter, index and row are therefore the same.
    QList<qint64> inA;
    // This initialiser runs before the constructor's body, so the second section's only event is
    // created ahead of the sixty. Together they make the 61 events some cases count on.
    qint64 inB = ws.addEvent(sectionB, QStringLiteral("Олимпиада"), boss);

    Fixture()
    {
        // Numbers are padded to two digits so that name order equals number order: 7 gives
        // "Событие 07" and sorts before 10. The day is 1 + i % 28, which stays a valid March day:
        // 27 gives 28, 28 starts again at 01, and 59 gives 04.
        for (int i = 0; i < 60; ++i)
            inA << ws.addEvent(sectionA, QStringLiteral("Событие %1").arg(i, 2, 10, QLatin1Char('0')), boss,
                               QStringLiteral("2026-03-%1 00:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
    }
};

// Takes the names row by row from the list as it stands, with its current filter and sort, so
// callers can check both which events are shown and in what order.
QStringList names(const EventList &events)
{
    QStringList out;
    for (int row = 0; row < events.recordCount(); ++row)
        out << events.value(row, EventList::Name).toString();
    return out;
}

// Finds a command by its exact visible text, first the top-level menu and then the entry in it. A
// renamed menu or entry gives nullptr, which the caller must check before using the result.
QAction *fileMenuAction(MainWindow &w, const QString &text)
{
    for (QAction *menu : w.menuBar()->actions())
        if (menu->text() == QStringLiteral("Файл"))
            for (QAction *a : menu->menu()->actions())
                if (a->text() == text)
                    return a;
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in declared order and calls a slot once for each row of its
// "_data" partner. Cases that need a database build their own workspace first and the data module
// after it, so rows do not leak from one case to the next. The settings folder and the chosen skin
// are what the cases share.
class DailyUseTest final : public QObject
{
    Q_OBJECT

private slots:
    // Settings kept per user go to this run's own folder, before anything reads them.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settings.path())); }
    void anotherCopysEventAppearsKeepingRowSortFilterAndScroll();
    void ownWritesAndNoChangeReadNothing();
    void nothingIsReReadWhileTheUserIsBusy_data();
    void nothingIsReReadWhileTheUserIsBusy();
    void f5ReReadsTheActiveWindow_data();
    void f5ReReadsTheActiveWindow();
    void commandOnAnEventDeletedElsewhereSaysSo_data();
    void commandOnAnEventDeletedElsewhereSaysSo();
    void verdictOnAReportDeletedElsewhereSaysSo();
    void allSectionsFromTheMenuOrEscape_data();
    void allSectionsFromTheMenuOrEscape();

    void reportStatusInWords_data();
    void reportStatusInWords();
    void overdueDeadlinesAreMarked_data();
    void overdueDeadlinesAreMarked();
    void stagingAPastDeadlineAsks_data();
    void stagingAPastDeadlineAsks();
    void sortedColumnShowsTheIndicator();
    void yourTasksShowWhetherTheEventIsDone();

    void keyboardCommandsOfTheEventsGrid_data();
    void keyboardCommandsOfTheEventsGrid();
    void f2AttachesAReport();
    void cardVerdictButtons_data();
    void cardVerdictButtons();
    void loginTabOrderFollowsTheWindow();
    void toolbarButtonsShowFocus();
    void doubleClickOnAPersonOpensTheTaskPanel();
    void addEventListsGrowWithTheWindow();
    void lockWaitShowsTheWaitCursor();

    void chosenSkinIsRemembered();
    void emptyDirectoriesNameTheAdminCommand();

private:
    // Lives as long as the test object and is deleted with it, so the path put into the
    // environment stays valid for the whole run.
    QTemporaryDir m_settings;
};

// Puts the window into a particular state (filter, sort, current row, scroll position), lets a
// second connection write, and checks that the automatic re-reading brings the new row in without
// disturbing any of these.
void DailyUseTest::anotherCopysEventAppearsKeepingRowSortFilterAndScroll()
{
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    ChangeWatcher watcher(dm.db());
    EventList &events = *dm.events;
    w.filterBySection(f.sectionA);
    events.sortBy(EventList::Name, Qt::AscendingOrder);
    // Located after filtering and sorting, so the current row is the one the event has in the
    // final order.
    QVERIFY(events.locateEvent(f.inA.at(40)));
    DataGrid *grid = w.eventsGrid();
    // Row 40 is event 40, because only the first section is shown and it is sorted by padded
    // names. Centring it moves the scroll bar off zero.
    grid->scrollTo(grid->model()->index(40, 0), QAbstractItemView::PositionAtCenter);
    const int scroll = grid->verticalScrollBar()->value();
    // At zero, the comparison at the end could not tell a kept position from one that was reset.
    QVERIFY(scroll > 0);

    // Another copy adds one event to this section and one to the other; nothing is clicked here.
    f.ws.addEvent(f.sectionA, QStringLiteral("Событие 99"), f.boss);
    f.ws.addEvent(f.sectionB, QStringLiteral("Выставка"), f.boss);
    // The macro keeps the event loop running while it waits, which lets the watcher do its work.
    // Three intervals leave room for a check that has only just passed when the rows are written.
    QTRY_VERIFY_WITH_TIMEOUT(names(events).contains(QStringLiteral("Событие 99")), 3 * ChangeWatcher::IntervalMs);
    // The row is followed by the event's key, not by its number in the list.
    QCOMPARE(events.key().toLongLong(), f.inA.at(40));
    QCOMPARE(events.sortColumn(), int(EventList::Name));
    QCOMPARE(events.sortOrder(), Qt::AscendingOrder);
    // "Событие 99" sorts after "Событие 59", so it arrives below the current row and must not
    // shift it or the scroll position.
    QCOMPARE(names(events).constLast(), QStringLiteral("Событие 99"));
    // This event belongs to the other section, so its absence shows that the filter outlived the
    // re-reading.
    QVERIFY(!names(events).contains(QStringLiteral("Выставка")));
    // The grid and the list each have a current row, and the two must still agree.
    QCOMPARE(grid->currentIndex().row(), events.currentRow());
    QCOMPARE(grid->verticalScrollBar()->value(), scroll);
}

// Calls check() directly instead of waiting for the timer, so each result belongs to one known
// write. True means that a change by another connection was found and read.
void DailyUseTest::ownWritesAndNoChangeReadNothing()
{
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    ChangeWatcher watcher(dm.db());
    // Right after creation there is nothing to report: what was in the database when the watcher
    // was made counts as known.
    QVERIFY(!watcher.check());
    // This copy's own write was re-read by the command that made it.
    events::markDone(dm.db(), f.inB, f.boss);
    // The event was marked done through the watched connection itself, so it does not count as a
    // change from elsewhere.
    QVERIFY(!watcher.check());
    // The workspace writes through its own connection, which makes it stand for another copy of
    // the program.
    f.ws.addEvent(f.sectionB, QStringLiteral("Выставка"), f.boss);
    QVERIFY(watcher.check());
    // No event loop runs between the check and this line, so the lists are re-read inside check()
    // itself.
    QVERIFY(names(*dm.events).contains(QStringLiteral("Выставка")));
    // A change is reported once. The check that read it also took it as the new starting point.
    QVERIFY(!watcher.check());
}

// The text in each row picks a branch in the test, and "write" is the one left to the final else.
void DailyUseTest::nothingIsReReadWhileTheUserIsBusy_data()
{
    QTest::addColumn<QString>("busy");
    QTest::newRow("a message box or file dialog is open") << "modal";
    QTest::newRow("a menu is open") << "menu";
    QTest::newRow("an event's name is typed in the add-event window") << "typing";
    QTest::newRow("a task is staged in the project tasks window") << "staged";
    QTest::newRow("a write is under way") << "write";
}

// Each branch brings about one busy state and stores in `stop` how to end it. The same change must
// be held back while the state lasts and delivered at the first check after it.
void DailyUseTest::nothingIsReReadWhileTheUserIsBusy()
{
    QFETCH(QString, busy);
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    // These windows are children of the main window but live on the stack. Declared after it, they
    // are destroyed before it, so the parent never tries to delete them.
    AddEventWindow addEvent(dm, &w);
    ProjectTasksWindow tasks(dm, f.session, &w);
    ChangeWatcher watcher(dm.db());
    QDialog box(&w);

    // Another copy adds an event; this copy is then busy.
    const int before = dm.events->recordCount();
    // The change comes before the busy state, so there is already something to read when the first
    // check is made.
    f.ws.addEvent(f.sectionB, QStringLiteral("Выставка"), f.boss);
    // The functions stored here capture locals by reference, so they may be called only inside
    // this test.
    std::function<void()> stop;
    if (busy == "modal") {
        // Shown with show() and not exec(), which would block the test here until the box was
        // closed.
        box.setModal(true);
        box.show();
        stop = [&] { box.hide(); };
    } else if (busy == "menu") {
        // popup() returns at once, so the test can go on while the menu is open.
        w.eventsMenu()->popup(w.eventsGrid()->mapToGlobal(QPoint(20, 20)));
        QVERIFY(QTest::qWaitForWindowExposed(w.eventsMenu()));
        stop = [&] { w.eventsMenu()->hide(); };
    } else if (busy == "typing") {
        addEvent.prepare(f.sectionA, f.boss);
        addEvent.show();
        addEvent.findChild<QPlainTextEdit *>(objectNames::addEvent::NameBox)->setPlainText(QStringLiteral("Новое"));
        // Only the text is cleared and the window stays open, so it is the typed input that holds
        // the reading back, not the window being visible.
        stop = [&] { addEvent.findChild<QPlainTextEdit *>(objectNames::addEvent::NameBox)->clear(); };
    } else if (busy == "staged") {
        QVERIFY(dm.events->locateEvent(f.inB));
        tasks.openForEvent(f.inB, QString());
        tasks.show();
        tasks.staging()->openPanel();
        test::typeText(tasks.staging()->taskEdit(), QStringLiteral("Задача"));
        // As with typing, the tasks window stays on screen. Closing the staging panel is enough to
        // end the busy state.
        stop = [&] { tasks.staging()->closePanel(); };
    } else {
        // begin() takes the write lock, so the other copy's event has to be stored before this
        // point or it would have to wait for the rollback.
        dm.db().begin();
        stop = [&] { dm.db().rollback(); };
    }

    // False here means "not now" and not "nothing new": the change is still there for the check
    // after stop().
    QVERIFY(!watcher.check());
    QCOMPARE(dm.events->recordCount(), before);
    // The change waits for the first check after.
    stop();
    QVERIFY(watcher.check());
    QCOMPARE(dm.events->recordCount(), before + 1);
}

void DailyUseTest::f5ReReadsTheActiveWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << QString(objectNames::mainWindow::Window);
    QTest::newRow("project card") << QString(objectNames::projectCard::Window);
    QTest::newRow("project tasks") << QString(objectNames::projectTasks::Window);
    QTest::newRow("your tasks") << QString(objectNames::yourTasks::Window);
    QTest::newRow("sections") << QString(objectNames::sections::Window);
}

// Opens each window on its current data, adds a row from outside, and expects F5 to bring in
// exactly that row. No watcher is created, so no automatic reading can do the work of the key.
void DailyUseTest::f5ReReadsTheActiveWindow()
{
    QFETCH(QString, window);
    Fixture f;
    f.ws.addDocType(QStringLiteral("Акт"));
    // The task is given to the boss because the session is the boss's, and "your tasks" must have
    // a task of that person to show reports for.
    const qint64 task = f.ws.addTask(f.inB, f.boss, QStringLiteral("Собрать жюри"));
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    ProjectCardWindow card(dm, f.session, &w);
    ProjectTasksWindow tasks(dm, f.session, &w);
    YourTasksWindow yours(dm, f.session, &w);
    SectionsWindow sections(dm, &w);
    // The card and the tasks window are opened for this event, so it is made the current one
    // first.
    QVERIFY(dm.events->locateEvent(f.inB));
    dm.myTasks->close();
    dm.myTasks->setPerson(f.boss);
    dm.myTasks->open();

    // Another copy adds a row to the list each window shows.
    QWidget *target = &w;
    // Counts the rows of the list that the chosen window shows. It is called again after each
    // step, so it must read the list afresh and not keep a number.
    std::function<int()> rows;
    if (window == objectNames::mainWindow::Window) {
        rows = [&] { return dm.events->recordCount(); };
        f.ws.addEvent(f.sectionB, QStringLiteral("Выставка"), f.boss);
    } else if (window == objectNames::projectCard::Window) {
        // Opened before the report is added, so the card holds the old list when F5 is pressed.
        card.openForEvent(f.inB, QString());
        target = &card;
        rows = [&] { return card.reports()->recordCount(); };
        f.ws.addReport(task, f.boss);
    } else if (window == objectNames::projectTasks::Window) {
        tasks.openForEvent(f.inB, QString());
        target = &tasks;
        rows = [&] { return tasks.assignments()->recordCount(); };
        f.ws.addTask(f.inB, f.worker, QStringLiteral("Второе"));
    } else if (window == objectNames::yourTasks::Window) {
        target = &yours;
        rows = [&] { return yours.reports()->recordCount(); };
        f.ws.addReport(task, f.boss);
    } else {
        target = &sections;
        rows = [&] { return dm.sections->recordCount(); };
        f.ws.addSection(QStringLiteral("Спорт"));
    }
    target->show();
    // A tool window counts as active with its owner; the key must go to the window itself.
    QApplication::setActiveWindow(target);
    // Activation may need the event loop to take effect, so this waits for it before any key is
    // sent.
    QTRY_COMPARE(QApplication::activeWindow(), target);
    // Taken once the window is shown and active. The expected before + 1 then also proves that
    // showing it had not already read the new row, which would leave F5 nothing to add.
    const int before = rows();
    QTest::keyClick(target, Qt::Key_F5);
    QCOMPARE(rows(), before + 1);

    if (window == objectNames::mainWindow::Window) {
        // The main window offers it in its menu, with the key beside it.
        QAction *refresh = fileMenuAction(w, QStringLiteral("Обновить"));
        QVERIFY(refresh);
        QCOMPARE(refresh->shortcut(), QKeySequence(Qt::Key_F5));
        // A second outside event is needed, since F5 has already brought in the first. The main
        // window's count thus goes from 61 to 62 and then to 63.
        f.ws.addEvent(f.sectionB, QStringLiteral("Ярмарка"), f.boss);
        refresh->trigger();
        QCOMPARE(rows(), before + 2);
    }
}

void DailyUseTest::commandOnAnEventDeletedElsewhereSaysSo_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Enter opens the project card") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    // The value must have exactly the column's type, so the single modifier is converted to the
    // flags type.
    QTest::newRow("Ctrl+T opens the project tasks") << int(Qt::Key_T) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Delete deletes the event") << int(Qt::Key_Delete) << Qt::KeyboardModifiers();
}

// The list still shows an event that is no longer in the database. The command must notice this
// before acting, say so once, open nothing, and drop the stale row.
void DailyUseTest::commandOnAnEventDeletedElsewhereSaysSo()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    ProjectCardWindow card(dm, f.session, &w);
    ProjectTasksWindow tasks(dm, f.session, &w);
    // The main window opens the card and the tasks window through these pointers, so they are set
    // before any key is sent.
    SecondaryWindows windows;
    windows.projectCardWindow = &card;
    windows.projectTasksWindow = &tasks;
    w.setWindows(windows);
    QVERIFY(test::showAfterLogin(w, true));
    QVERIFY(dm.events->locateEvent(f.inB));
    w.eventsGrid()->setFocus();

    // Removed through the workspace's connection, so the data module's list still holds the row
    // and keeps it current.
    events::remove(f.ws.db(), f.inB, f.boss);
    // Created after the setup, so it holds only what the key press brings up. A question, if one
    // came, would be answered Yes.
    MessageLog log(true);
    QTest::keyClick(w.eventsGrid(), Qt::Key(key), modifiers);
    // Exactly one text is allowed for each of the three keys, so no second message may follow the
    // first.
    QCOMPARE(log.allTexts(), QStringList{events::Gone});
    QVERIFY(!card.isVisible());
    QVERIFY(!tasks.isVisible());
    QVERIFY(!names(*dm.events).contains(QStringLiteral("Олимпиада")));
}

// The card shows one report that another connection then deletes. A verdict on it must end in a
// message and an emptied list, and must not bring the report back.
void DailyUseTest::verdictOnAReportDeletedElsewhereSaysSo()
{
    Fixture f;
    f.ws.addDocType(QStringLiteral("Акт"));
    const qint64 task = f.ws.addTask(f.inB, f.worker, QStringLiteral("Собрать жюри"));
    // Stored as rejected, so the verdict given below is a real change of status.
    const qint64 report = f.ws.addReport(task, f.worker, int(ReportStatus::Rejected));
    DataModule dm;
    QVERIFY(dm.events->locateEvent(f.inB));
    ProjectCardWindow card(dm, f.session);
    card.openForEvent(f.inB, QString());
    QCOMPARE(card.reports()->recordCount(), 1);

    reports::remove(f.ws.db(), report, f.boss);
    MessageLog log;
    test::VerdictAnswers answers;
    // setStatus() is called straight from the test and not through a button, so it is wrapped in
    // the guard here.
    runGuarded(&card, [&] { card.setStatus(ReportStatus::Accepted); });
    QCOMPARE(log.allTexts(), QStringList{reports::ReportGone});
    QCOMPARE(card.reports()->recordCount(), 0);
    // Counts in the table itself, since the card's list alone would not show a row written back by
    // the verdict.
    QCOMPARE(f.ws.db().scalar(QStringLiteral("SELECT count(*) FROM otcet")).toInt(), 0);
}

void DailyUseTest::allSectionsFromTheMenuOrEscape_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("the sections list's menu") << false;
    QTest::newRow("Escape on the sections list") << true;
}

// Filters by a click on one section, then returns to all events by either route, and checks the
// list, its filter flag and the visible selection separately.
void DailyUseTest::allSectionsFromTheMenuOrEscape()
{
    QFETCH(bool, escape);
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    const int all = dm.events->recordCount();
    // The section is looked up by key, so the test does not depend on the order in which sections
    // are listed.
    QVERIFY(dm.sections->locate(NameList::Key, f.sectionB));
    test::clickRow(w.sectionsList(), dm.sections->currentRow());
    QCOMPARE(names(*dm.events), QStringList{QStringLiteral("Олимпиада")});

    if (escape) {
        QTest::keyClick(w.sectionsList(), Qt::Key_Escape);
    } else {
        QAction *back = nullptr;
        // The command is recognised by its text. The null check after the loop catches a command
        // that is missing or renamed.
        for (QAction *a : w.sectionsMenu()->actions())
            if (a->text() == MainWindow::AllSections)
                back = a;
        QVERIFY(back);
        QCOMPARE(back->shortcut(), QKeySequence(Qt::Key_Escape));
        back->trigger();
    }
    QCOMPARE(dm.events->recordCount(), all);
    QVERIFY(!dm.events->isFiltered());
    QVERIFY(w.sectionsList()->selectedKey().isNull());
    // The list's own key and the view's selection are checked apart, because a highlighted row
    // with no filter behind it would mislead the user.
    QVERIFY(w.sectionsList()->selectionModel()->selectedIndexes().isEmpty());
}

void DailyUseTest::reportStatusInWords_data()
{
    QTest::addColumn<QVariant>("good");
    QTest::addColumn<QString>("words");
    // A report with no status at all and one stored as new must read the same to the user.
    QTest::newRow("no verdict") << QVariant() << "Новый";
    QTest::newRow("new") << QVariant(int(ReportStatus::New)) << "Новый";
    QTest::newRow("accepted") << QVariant(int(ReportStatus::Accepted)) << "Принят";
    QTest::newRow("rejected") << QVariant(int(ReportStatus::Rejected)) << "Отклонён";
}

// The status has to be available as words in both windows, so that it does not rest on the row's
// look alone. The card is read as the boss and "your tasks" as the worker.
void DailyUseTest::reportStatusInWords()
{
    QFETCH(QVariant, good);
    QFETCH(QString, words);
    OneTask f;
    f.ws.addDocType(QStringLiteral("Акт"));
    // The report is added before either window reads its list. A null value stands for a report
    // without a verdict.
    f.ws.addReport(f.task, f.worker, good);
    DataModule dm;
    QVERIFY(dm.events->locateEvent(f.event));
    ProjectCardWindow card(dm, f.session);
    card.openForEvent(f.event, QString());
    readTasksOf(dm, f.worker);
    Session session{f.worker, false};
    YourTasksWindow yours(dm, session);

    for (DataGrid *grid : {card.findChild<DataGrid *>(objectNames::projectCard::ReportsGrid), yours.reportsGrid()}) {
        QCOMPARE(grid->model()->rowCount(), 1);
        for (int column = 0; column < grid->model()->columnCount(); ++column) {
            // The tooltip may begin with other text, so only its ending is compared, while the
            // accessible description must be the status and nothing else.
            QVERIFY(cell(grid, 0, column, Qt::ToolTipRole).endsWith(words));
            QCOMPARE(cell(grid, 0, column, Qt::AccessibleDescriptionRole), words);
            // No column without a title: the status and key columns are not offered.
            QVERIFY(!grid->model()->headerData(column, Qt::Horizontal).toString().isEmpty());
        }
    }
}

void DailyUseTest::overdueDeadlinesAreMarked_data()
{
    QTest::addColumn<int>("daysFromToday");
    QTest::addColumn<QVariant>("good");
    QTest::addColumn<bool>("overdue");
    // One day past is the nearest overdue case, and today, two rows further on from the accepted
    // one, is not overdue: the deadline day itself still counts. Of the verdicts, only an accepted
    // report lifts the mark.
    QTest::newRow("passed, no verdict") << -1 << QVariant() << true;
    QTest::newRow("passed, report not checked") << -30 << QVariant(int(ReportStatus::New)) << true;
    QTest::newRow("passed, report rejected") << -30 << QVariant(int(ReportStatus::Rejected)) << true;
    QTest::newRow("passed, report accepted") << -30 << QVariant(int(ReportStatus::Accepted)) << false;
    QTest::newRow("today") << 0 << QVariant() << false;
    QTest::newRow("still ahead") << 5 << QVariant(int(ReportStatus::New)) << false;
}

void DailyUseTest::overdueDeadlinesAreMarked()
{
    QFETCH(int, daysFromToday);
    QFETCH(QVariant, good);
    QFETCH(bool, overdue);
    OneTask f;
    f.ws.addDocType(QStringLiteral("Акт"));
    // The workspace has a single task, so the update needs no condition. The date is reckoned from
    // today, so the cases hold on whatever day they run: -1 always gives yesterday.
    f.ws.db().exec(QStringLiteral("UPDATE ispolniteli SET dat=:d"),
                   {{QStringLiteral("d"), QDate::currentDate().addDays(daysFromToday).toString(QStringLiteral("dd.MM.yyyy"))}});
    f.ws.addReport(f.task, f.worker, good);
    DataModule dm;
    QVERIFY(dm.events->locateEvent(f.event));
    ProjectCardWindow card(dm, f.session);
    card.openForEvent(f.event, QString());
    readTasksOf(dm, f.worker);
    Session session{f.worker, false};
    YourTasksWindow yours(dm, session);

    // The deadline is the third column of both grids; the other cells carry no note.
    for (DataGrid *grid : {card.findChild<DataGrid *>(objectNames::projectCard::ReportsGrid), yours.tasksGrid()}) {
        // Columns count from zero, so 2 is the third.
        const QModelIndex deadline = grid->model()->index(0, 2);
        QCOMPARE(deadline.data(Qt::ToolTipRole).toString().contains(assignments::OverdueNote), overdue);
        // Without font data the value is a default font, which counts as not bold.
        QCOMPARE(deadline.data(Qt::FontRole).value<QFont>().bold(), overdue);
        // Dark red; darker still where the row's colour would leave it unreadable.
        const QColor ink = deadline.data(Qt::ForegroundRole).value<QColor>();
        // With no colour set, the value is an invalid colour and the expression is false. The
        // shade may vary, but it must be pure red and not black: (128, 0, 0) passes and (0, 0, 0)
        // does not.
        QCOMPARE(ink.isValid() && ink.red() > 0 && ink.green() == 0 && ink.blue() == 0, overdue);
        const QColor row = deadline.data(Qt::BackgroundRole).value<QColor>();
        // Contrast can be measured only when both colours are set, so a row without its own
        // background passes.
        QVERIFY(!ink.isValid() || !row.isValid() || Colours::contrastRatio(ink, row) >= Colours::TextContrast);
        QVERIFY(!grid->model()->index(0, 1).data(Qt::ToolTipRole).toString().contains(assignments::OverdueNote));
    }
}

void DailyUseTest::stagingAPastDeadlineAsks_data()
{
    QTest::addColumn<int>("daysFromToday");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("staged");
    QTest::newRow("yesterday, Yes") << -1 << true << true << true;
    QTest::newRow("yesterday, No") << -1 << false << true << false;
    // The prepared answer is No, yet the task is staged, which it could not be if the question had
    // been asked and answered.
    QTest::newRow("today") << 0 << false << false << true;
    QTest::newRow("next week") << 7 << false << false << true;
}

// Enters a task with a deadline and presses Enter. The question must come only for a past day, and
// its answer decides whether the entry reaches the list.
void DailyUseTest::stagingAPastDeadlineAsks()
{
    QFETCH(int, daysFromToday);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, staged);
    OneTask f;
    DataModule dm;
    QVERIFY(dm.events->locateEvent(f.event));
    ProjectTasksWindow w(dm, f.session);
    w.openForEvent(f.event, QString());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    StagingList *list = w.staging();
    list->openPanel();
    test::typeText(list->taskEdit(), QStringLiteral("Проверить"));
    list->deadlineBox()->setDate(QDate::currentDate().addDays(daysFromToday));
    // Holds the prepared answer, so it must exist before the key press that may ask.
    MessageLog log(answer);
    QTest::keyClick(list->taskEdit(), Qt::Key_Return);
    QCOMPARE(log.texts(Messages::Kind::Question),
             asked ? QStringList{assignments::PastDeadlineQuestion} : QStringList());
    QCOMPARE(list->entries().size(), staged ? 1 : 0);
}

void DailyUseTest::sortedColumnShowsTheIndicator()
{
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    QHeaderView *titles = w.eventsGrid()->horizontalHeader();
    QVERIFY(!titles->isSortIndicatorShown());
    // The position is taken in the header's viewport, where the click is sent, and 5 pixels in
    // from the title's left edge so that it falls on column 3.
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, QPoint(titles->sectionViewportPosition(3) + 5, 5));
    QVERIFY(titles->isSortIndicatorShown());
    QCOMPARE(titles->sortIndicatorSection(), 3);
    // The first click sorts downwards and the second turns the order round.
    QCOMPARE(titles->sortIndicatorOrder(), Qt::DescendingOrder);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, QPoint(titles->sectionViewportPosition(3) + 5, 5));
    QCOMPARE(titles->sortIndicatorOrder(), Qt::AscendingOrder);
    // A re-reading keeps it, as it keeps the sort.
    dm.events->refresh();
    QCOMPARE(titles->sortIndicatorSection(), 3);
}

void DailyUseTest::yourTasksShowWhetherTheEventIsDone()
{
    OneTask f;
    // A second event that has a completion date, set beside the fixture's own event, which has
    // none.
    const qint64 done = f.ws.addEvent(f.section, QStringLiteral("Субботник"), f.boss,
                                      QStringLiteral("2026-04-10 00:00:00"), QStringLiteral("12.04.2026"));
    f.ws.addTask(done, f.worker, QStringLiteral("Собрать людей"));
    DataModule dm;
    readTasksOf(dm, f.worker);
    Session session{f.worker, false};
    YourTasksWindow w(dm, session);
    DataGrid *grid = w.tasksGrid();
    // Counted from the end, so the check follows the last column if others are added before it.
    // The title is compared next to make sure it is the right one.
    const int column = grid->model()->columnCount() - 1;
    QCOMPARE(grid->model()->headerData(column, Qt::Horizontal).toString(), QStringLiteral("Мероприятие выполнено"));
    // Row 0 is the task of the open event and row 1 that of the finished one.
    QCOMPARE(cell(grid, 0, column, Qt::DisplayRole), QString());
    QCOMPARE(cell(grid, 1, column, Qt::DisplayRole), QStringLiteral("12.04.2026"));
    QCOMPARE(cell(grid, 0, 0, Qt::AccessibleDescriptionRole).contains(YourTasksWindow::DoneState), false);
    // The state is also given in words on the first cell, away from the column that shows the
    // date.
    QCOMPARE(cell(grid, 1, 0, Qt::AccessibleDescriptionRole).contains(YourTasksWindow::DoneState), true);
}

// In each row either "opens" or "asks" is filled. The empty one states that nothing of that kind
// may happen.
void DailyUseTest::keyboardCommandsOfTheEventsGrid_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("opens");
    QTest::addColumn<QString>("asks");
    QTest::addColumn<QString>("menuItem");
    QTest::newRow("Enter opens the project card")
        << int(Qt::Key_Return) << Qt::KeyboardModifiers() << QString(objectNames::projectCard::Window) << ""
        << QString(objectNames::mainWindow::OpenCardItem);
    QTest::newRow("keypad Enter too") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                      << QString(objectNames::projectCard::Window) << ""
                                      << QString(objectNames::mainWindow::OpenCardItem);
    QTest::newRow("Ctrl+T opens the project tasks")
        << int(Qt::Key_T) << Qt::KeyboardModifiers(Qt::ControlModifier) << QString(objectNames::projectTasks::Window)
        << "" << QString(objectNames::mainWindow::OpenTasksItem);
    QTest::newRow("Delete asks to delete the event")
        << int(Qt::Key_Delete) << Qt::KeyboardModifiers() << "" << MainWindow::DeleteEventQuestion << "DeleteEvent";
}

// Checks two things for each command: that the menu shows its key, and that the key pressed in the
// grid does what the menu entry promises.
void DailyUseTest::keyboardCommandsOfTheEventsGrid()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, opens);
    QFETCH(QString, asks);
    QFETCH(QString, menuItem);
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    ProjectCardWindow card(dm, f.session, &w);
    ProjectTasksWindow tasks(dm, f.session, &w);
    SecondaryWindows windows;
    windows.projectCardWindow = &card;
    windows.projectTasksWindow = &tasks;
    w.setWindows(windows);
    QVERIFY(test::showAfterLogin(w, true));
    QVERIFY(dm.events->locateEvent(f.inB));
    w.eventsGrid()->setFocus();

    // The key is shown beside its command in the grid's menu.
    QAction *item = w.eventsMenu()->findChild<QAction *>(menuItem);
    // findChild() sees only actions owned by the menu. An action owned by another object but added
    // to the menu is found by going through the menu's own list.
    if (!item)
        for (QAction *a : w.eventsMenu()->actions())
            if (a->objectName() == menuItem)
                item = a;
    QVERIFY(item);
    // The keypad flag tells where a key was pressed and is not part of the listed shortcut, so it
    // is removed before comparing: keypad Enter is looked up as plain Key_Enter.
    QVERIFY(item->shortcuts().contains(QKeySequence(QKeyCombination(modifiers & ~Qt::KeypadModifier, Qt::Key(key)))));

    QString shown;
    // Set up before the key press, because a modal window runs its own event loop inside
    // keyClick(). The timer fires in that loop, notes which window is open and closes it, and
    // without that the test would hang. If no modal window opens, the name stays empty.
    QTimer::singleShot(0, [&shown] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            shown = modal->objectName();
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        }
    });
    // Answers No, so the Delete case asks its question and leaves the event in place.
    MessageLog log(false);
    QTest::keyClick(w.eventsGrid(), Qt::Key(key), modifiers);
    QCOMPARE(shown, opens);
    QCOMPARE(log.texts(Messages::Kind::Question), asks.isEmpty() ? QStringList() : QStringList{asks});
    // Sixty events and the one of the second section: neither an opened window nor a refused
    // deletion changes the count.
    QCOMPARE(dm.events->recordCount(), 61);
}

// F2 is pressed while the cursor is in the description box, so it must work from there as the
// button's key, and must stop working whenever the button is off.
void DailyUseTest::f2AttachesAReport()
{
    OneTask f;
    f.ws.addDocType(QStringLiteral("Акт"));
    DataModule dm;
    readTasksOf(dm, f.worker);
    Session session{f.worker, false};
    YourTasksWindow w(dm, session);
    w.show();
    QApplication::setActiveWindow(&w);
    // The key works only in the active window, so the test waits until this one is.
    QTRY_COMPARE(QApplication::activeWindow(), &w);
    auto *attach = w.findChild<QPushButton *>(objectNames::yourTasks::AttachButton);
    QVERIFY(attach->toolTip().contains(QStringLiteral("F2")));
    auto *memo = w.findChild<QPlainTextEdit *>(objectNames::yourTasks::DescriptionBox);
    memo->setFocus();
    QVERIFY(attach->isEnabled());
    QCOMPARE(QApplication::focusWidget(), memo);
    // The attach command runs, and says what is missing.
    MessageLog log;
    QTest::keyClick(memo, Qt::Key_F2);
    // A button's key presses it visibly: the click follows a moment later.
    QTRY_COMPARE(log.allTexts(), QStringList{reports::NotAllEntered});

    // While the task's report waits for review, attaching is off, and so is F2.
    f.ws.addReport(f.task, f.worker);
    // Brings in the report just added without waiting for a watcher, and choosing the task again
    // then settles the button's state.
    ListRefresher::of(&w)->refreshNow();
    w.chooseTask();
    QVERIFY(!attach->isEnabled());
    // Emptied so that the earlier message is not taken for a new one.
    log.shown.clear();
    QTest::keyClick(memo, Qt::Key_F2);
    // The button's click comes a moment after its key, so an immediate check would pass even if
    // the click were still on its way.
    QTest::qWait(300);
    QCOMPARE(log.allTexts(), QStringList());
}

void DailyUseTest::cardVerdictButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("stored");
    QTest::newRow("Принять") << "AcceptButton" << int(ReportStatus::Accepted);
    QTest::newRow("Отклонить") << "RejectButton" << int(ReportStatus::Rejected);
}

// Follows one button through three states: nothing to judge, a report waiting, and a finished
// event.
void DailyUseTest::cardVerdictButtons()
{
    QFETCH(QString, button);
    QFETCH(int, stored);
    OneTask f;
    f.ws.addDocType(QStringLiteral("Акт"));
    DataModule dm;
    QVERIFY(dm.events->locateEvent(f.event));
    ProjectCardWindow card(dm, f.session);
    card.openForEvent(f.event, QString());
    auto *b = card.findChild<QPushButton *>(button);
    QVERIFY(b);
    // Nothing to judge: off, as the menu's verdicts do nothing then.
    QVERIFY(!b->isEnabled());

    f.ws.addReport(f.task, f.worker);
    // Opened again so that the card reads the report added after the first opening.
    card.openForEvent(f.event, QString());
    QVERIFY(b->isEnabled());
    test::VerdictAnswers answers;
    QTest::mouseClick(b, Qt::LeftButton);
    // The only report in the workspace, so the query needs no condition.
    QCOMPARE(f.ws.db().scalar(QStringLiteral("SELECT good FROM otcet")).toInt(), stored);
    QCOMPARE(answers.leftOpen, QStringList());

    // A done event refuses with the reason, as the menu does.
    events::markDone(f.ws.db(), f.event, f.boss);
    // The event was finished through another connection, so the list must be read again before the
    // card can know of it.
    dm.events->refresh();
    MessageLog log;
    // The button is still enabled here: a disabled one would ignore the click, and the user would
    // get no reason.
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(log.allTexts(), QStringList{events::DoneRefusal});
}

void DailyUseTest::loginTabOrderFollowsTheWindow()
{
    OneTask f;
    DataModule dm;
    LoginWindow w(dm);
    // The first widget is repeated at the end, so the five steps also check that the order closes
    // into a circle.
    QWidget *expected[] = {w.nameList(), w.passwordBox(), w.findChild<QPushButton *>(objectNames::login::LoginButton),
                           w.findChild<QPushButton *>(objectNames::login::LeaveButton), w.skinButton(), w.nameList()};
    QWidget *at = expected[0];
    for (int i = 0; i < 5; ++i) {
        QWidget *next = at->nextInFocusChain();
        // The focus chain also holds widgets that Tab does not stop at, and disabled ones. They
        // are passed over, as Tab would pass over them.
        while (!(next->focusPolicy() & Qt::TabFocus) || !next->isEnabled())
            next = next->nextInFocusChain();
        QCOMPARE(next, expected[i + 1]);
        at = next;
    }
}

void DailyUseTest::toolbarButtonsShowFocus()
{
    Fixture f;
    DataModule dm;
    MainWindow w(dm, f.session);
    QVERIFY(test::showAfterLogin(w, true));
    auto *add = w.findChild<QPushButton *>(objectNames::mainWindow::AddEventButton);
    auto *edit = w.findChild<QPushButton *>(objectNames::mainWindow::EditEventButton);
    add->setFocus();
    QTRY_VERIFY(add->hasFocus());
    // Taken while the other button has the focus, so focus is what differs between the two
    // pictures.
    const QImage without = edit->grab().toImage();
    // Tab moves on from one toolbar button to the next, which shows it.
    QTest::keyClick(add, Qt::Key_Tab);
    QTRY_VERIFY(edit->hasFocus());
    QVERIFY(edit->grab().toImage() != without);
}

void DailyUseTest::doubleClickOnAPersonOpensTheTaskPanel()
{
    OneTask f;
    DataModule dm;
    QVERIFY(dm.events->locateEvent(f.event));
    ProjectTasksWindow w(dm, f.session);
    w.openForEvent(f.event, QString());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    DataGrid *people = w.staging()->peopleGrid();
    QVERIFY(!w.staging()->panel()->isVisible());
    // Row 1 is the second person, so a list still standing at its first row cannot pass the last
    // check. The rectangle is in viewport coordinates, which is why the clicks go to the viewport.
    const QPoint at = people->visualRect(people->model()->index(1, 0)).center();
    QTest::mouseClick(people->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(people->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(w.staging()->panel()->isVisible());
    QCOMPARE(dm.people->currentRow(), 1);
}

void DailyUseTest::addEventListsGrowWithTheWindow()
{
    OneTask f;
    DataModule dm;
    AddEventWindow w(dm);
    w.prepare(f.section, f.boss);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const int people = w.staging()->peopleGrid()->height();
    const int staged = w.staging()->grid()->height();
    w.resize(w.width(), w.height() + 200);
    // The layout follows the resizing through the event loop, so the first height is waited for.
    // Both lists must gain from the 200 pixels, not one at the cost of the other.
    QTRY_VERIFY(w.staging()->peopleGrid()->height() > people);
    QVERIFY(w.staging()->grid()->height() > staged);
}

// A second connection on its own thread holds the write lock while this one writes. The cursor
// must appear during the wait, go away afterwards, and not appear for a write that needs no wait.
void DailyUseTest::lockWaitShowsTheWaitCursor()
{
    OneTask f;
    DataModule dm;
    showLockWaits(dm.db());
    // Another copy holds the write lock for a moment.
    QSemaphore locked;
    // The path is copied into the thread, but the semaphore is used by reference, so the thread
    // has to finish before this function returns.
    QThread *other = QThread::create([&locked, path = f.ws.databasePath()] {
        Database copy(path);
        copy.begin();
        // Released only once the transaction is open. The write below therefore cannot start
        // before the lock is held, and is sure to meet it.
        locked.release();
        QThread::msleep(400);
        copy.rollback();
    });
    other->start();
    locked.acquire();
    QVERIFY(!QApplication::overrideCursor());
    events::markDone(dm.db(), f.event, f.boss);
    // Checked straight after the write, before any event is handled: the cursor is taken away only
    // once the event loop runs again, which the waiting check below allows.
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QTRY_VERIFY(!QApplication::overrideCursor());
    other->wait();
    // QThread::create() leaves the thread to its caller, and a thread may be deleted only after it
    // has ended, hence the wait first.
    delete other;
    // Without a wait, no cursor.
    events::markDone(dm.db(), f.event, f.boss);
    QVERIFY(!QApplication::overrideCursor());
}

void DailyUseTest::chosenSkinIsRemembered()
{
    const QStringList skins = Skins::names();
    // Nothing is stored yet in this run's settings folder, so the first skin is the one in force.
    QCOMPARE(Skins::remembered(), skins.constFirst());
    // Index 2 differs from the starting skin and needs at least three skins in the list.
    Skins::choose(skins.at(2));
    QCOMPARE(Skins::current(), skins.at(2));
    QCOMPARE(Skins::remembered(), skins.at(2));
    QVERIFY(QFile::exists(m_settings.filePath(QStringLiteral("lantira/lantira.conf"))));
    // Puts the first skin back, since the look belongs to the whole application and would carry
    // over into the next case.
    Skins::apply(skins.constFirst());
}

void DailyUseTest::emptyDirectoriesNameTheAdminCommand()
{
    // A bare workspace is used because both fixtures add a section, and here there must be neither
    // sections nor report types.
    test::Workspace ws;
    const qint64 boss = ws.addUser(QStringLiteral("Борисов Борис Борисович"), 1);
    Session session{boss, true};
    DataModule dm;
    MainWindow w(dm, session);
    QVERIFY(test::showAfterLogin(w, true));
    AddEventWindow add(dm, &w);
    readTasksOf(dm, boss);
    YourTasksWindow yours(dm, session, &w);
    auto *type = yours.findChild<LookupComboBox *>(objectNames::yourTasks::TypeBox);
    auto *section = add.findChild<LookupComboBox *>(objectNames::addEvent::SectionBox);
    QCOMPARE(w.sectionsList()->accessibleDescription(), NoSectionsNotice);
    QCOMPARE(section->placeholderText(), NoSectionsNotice);
    QCOMPARE(type->placeholderText(), NoReportTypesNotice);
    // The notice must name the actual command, so that the reader knows what to ask the
    // administrator for.
    QVERIFY(NoSectionsNotice.contains(QStringLiteral("lantira-admin section add")));
    QVERIFY(NoReportTypesNotice.contains(QStringLiteral("lantira-admin doctype add")));

    // Once the administrator adds them, the windows read them and say nothing more.
    ws.addSection(QStringLiteral("Наука"));
    ws.addDocType(QStringLiteral("Акт"));
    ChangeWatcher watcher(dm.db());
    add.show();
    yours.show();
    // Re-reading the two shared lists is enough: all three notices go without anything being done
    // to the windows themselves.
    dm.sections->refresh();
    dm.documentTypes->refresh();
    QCOMPARE(w.sectionsList()->accessibleDescription(), QString());
    QCOMPARE(section->placeholderText(), QString());
    QCOMPARE(type->placeholderText(), QString());
}

// Provides main() with the QApplication that widgets need. The class is declared in a source file,
// so its generated moc code has to be included after it.
QTEST_MAIN(DailyUseTest)
#include "tst_dailyuse.moc"
