// The overview of every task as a supervisor uses it: opened from the main window, filtered by
// its controls, a person's workload clicked, an event's tasks window opened from a task, the
// rows taken out as CSV.
#include "data/csv.h"
#include "data/datamodule.h"
#include "data/dates.h"
#include "data/lists.h"
#include "data/reportstatus.h"
#include "support/input.h"
#include "support/startup.h"
#include "support/workspace.h"
#include "ui/datagrid.h"
#include "ui/mainwindow.h"
#include "ui/projecttaskswindow.h"
#include "ui/taskoverviewwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace lantira;
namespace names = objectNames::taskOverview;

namespace {


// Two supervisors' events in two sections; the tasks of Васильев's are in every state.
struct Tasks
{
    // Declared first because every id below comes from a call on it: members initialise in the
    // order they stand, so sections and people must also precede the events, and events their
    // tasks.
    test::Workspace ws;
    qint64 science = ws.addSection(QStringLiteral("Наука"));
    qint64 culture = ws.addSection(QStringLiteral("Культура"));
    qint64 boss = ws.addUser(QStringLiteral("Васильев В.В."), 1);
    qint64 otherBoss = ws.addUser(QStringLiteral("Григорьев Г.Г."), 1);
    qint64 first = ws.addUser(QStringLiteral("Алексеев А.А."));
    qint64 second = ws.addUser(QStringLiteral("Борисов Б.Б."));
    qint64 forum = ws.addEvent(science, QStringLiteral("Форум"), boss);
    qint64 show = ws.addEvent(culture, QStringLiteral("Выставка"), otherBoss);
    // The one event with a completion date, so its task appears only once done events are asked
    // for.
    qint64 archive = ws.addEvent(science, QStringLiteral("Архив"), boss, QStringLiteral("2026-01-01 00:00:00"),
                                 QStringLiteral("10.01.2026"));
    qint64 gala = ws.addEvent(culture, QStringLiteral("Гала"), boss);
    // Deadlines count from today, so the expected day counts hold whenever the test runs: -3 here
    // is overdue, while 1, 5 and 10 below fall on either side of the 2 and 7 day limits.
    qint64 program = ws.addTask(forum, first, QStringLiteral("Программа"), test::daysFromToday(-3));
    qint64 guests = ws.addTask(forum, second, QStringLiteral("Гости"), test::daysFromToday(5));
    qint64 hall = ws.addTask(forum, first, QStringLiteral("Зал"), test::daysFromToday(1));
    qint64 stands = ws.addTask(show, first, QStringLiteral("Стенды"), test::daysFromToday(-1));
    qint64 yearly = ws.addTask(archive, first, QStringLiteral("Итоги года"), test::daysFromToday(-40));
    qint64 light = ws.addTask(gala, second, QStringLiteral("Свет"), test::daysFromToday(10));

    Tasks()
    {
        // Runs after all members are set. Only these two tasks get a report; the others stay at
        // "Нет отчета" with an empty last version.
        ws.addReport(guests, second, int(ReportStatus::Rejected));
        ws.addReport(hall, first, int(ReportStatus::New));
    }
};

// What the grid shows first: Васильев's open events, the newest event first.
QList<QStringList> ownRows()
{
    const QString s = QStringLiteral("Васильев В.В.");
    // Cells follow the grid's columns, which exportsWhatIsShown lists by title: the task is cell
    // 4, the state cell 6, the days left cell 8. Within one event the tasks stand in the order
    // they were added. "Стенды" is absent as another supervisor's, "Итоги года" because its event
    // is done.
    return {{"Гала", "Культура", s, "Борисов Б.Б.", "Свет", test::daysFromToday(10), "Нет отчета", "", "10"},
            {"Форум", "Наука", s, "Алексеев А.А.", "Программа", test::daysFromToday(-3), "Нет отчета", "", "-3"},
            {"Форум", "Наука", s, "Борисов Б.Б.", "Гости", test::daysFromToday(5), "Отклонен", "20.02.2026", "5"},
            {"Форум", "Наука", s, "Алексеев А.А.", "Зал", test::daysFromToday(1), "Ждет проверки", "20.02.2026", "1"}};
}

// A person's main window with the overview and the tasks window it opens, as the program makes them.
struct Desk
{
    // The order of these members matters: the windows are built from dm and session, so both come
    // before main and are destroyed after it.
    Session session;
    DataModule dm;
    MainWindow main{dm, session};
    // Given main as parent, which deletes it; Desk must not delete the two windows itself.
    TaskOverviewWindow *overview = new TaskOverviewWindow(dm, session, &main);
    ProjectTasksWindow *tasks = new ProjectTasksWindow(dm, session, &main);

    explicit Desk(const Session &person)
        : session(person)
    {
        SecondaryWindows windows;
        windows.taskOverviewWindow = overview;
        windows.projectTasksWindow = tasks;
        main.setWindows(windows);
    }

    // Opens the overview from the main menu, runs `act` in it while it is shown, then closes it.
    void inOverview(const std::function<void(TaskOverviewWindow &)> &act)
    {
        // Stays false when the menu item opened nothing or another kind of window, so an `act`
        // that never ran cannot pass unnoticed.
        bool shown = false;
        // Queued before the trigger, because trigger() returns only when the modal window closes;
        // the timer fires inside that window's own event loop. The captured locals are still alive
        // then.
        QTimer::singleShot(0, &main, [&] {
            auto *window = qobject_cast<TaskOverviewWindow *>(QApplication::activeModalWidget());
            if (window) {
                shown = true;
                // A failed QCOMPARE or QVERIFY returns only from `act`, so the window is still
                // closed below and the test goes on after inOverview. That is why the tests mostly
                // copy values out and compare them afterwards.
                act(*window);
                window->reject();
            }
        });
        QAction *item = main.findChild<QAction *>(objectNames::mainWindow::OverviewItem);
        QVERIFY(item && item->isVisible() && item->isEnabled());
        item->trigger();
        QVERIFY(shown);
    }
};

template<typename T>
T *control(TaskOverviewWindow &w, QLatin1String name)
{
    // Searches the window's children at all depths by type and object name; a name that exists on
    // a widget of another type counts as not found.
    T *found = w.findChild<T *>(name);
    if (!found)
        qWarning("no control %s", name.data());
    return found;
}

// The task column of the shown rows.
QStringList shownTasks(const TaskOverviewWindow &w)
{
    QStringList all;
    for (const QStringList &row : w.grid()->shownRows())
        all << row.at(4);
    return all;
}

// Each row of the workload tab as shown.
QList<QStringList> workloadRows(const TaskOverviewWindow &w)
{
    QList<QStringList> rows;
    const QTableWidget *grid = w.workloadGrid();
    for (int row = 0; row < grid->rowCount(); ++row) {
        QStringList cells;
        // item() gives null for a cell that was never filled, so the workload tab has to set an
        // item in each cell, zero counts included.
        for (int column = 0; column < grid->columnCount(); ++column)
            cells << grid->item(row, column)->text();
        rows << cells;
    }
    return rows;
}

// Keys reach a window's shortcuts only while it is the active one.
bool activate(QWidget *window)
{
    // This only requests activation; the wait below runs the event loop until it has happened, or
    // returns false on timeout.
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

void choose(QComboBox *box, const QString &text)
{
    // Matches the whole text, case included, and gives -1 when absent. The check then leaves only
    // this function, with the box unchanged and the test marked failed.
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
}

} // namespace

// Each test builds its own Tasks workspace and a Desk for a person in it, so no rows, filters or
// reports carry over from one test, or data row, to the next.
class OverviewWindowTest final : public QObject
{
    Q_OBJECT

private slots:
    void offeredToSupervisorsOnly();
    void filtersRepaintAtOnce_data();
    void filtersRepaintAtOnce();
    void searchKeys();
    void workloadChoosesAPerson();
    void enterOpensTheEventsTasks();
    void exportsWhatIsShown();
};

// Checks both ways in for a supervisor, the menu item and the button, then that an executor sees
// neither and that calling the command directly opens nothing.
void OverviewWindowTest::offeredToSupervisorsOnly()
{
    Tasks t;
    {
        // Scoped so that the supervisor's windows are gone before the executor's are built on the
        // same workspace.
        Desk p(Session{t.boss, true});
        QVERIFY(test::showAfterLogin(p.main, true));
        QVERIFY(p.main.findChild<QPushButton *>(objectNames::mainWindow::OverviewButton)->isVisible());
        QList<QStringList> rows;
        p.inOverview([&](TaskOverviewWindow &w) {
            QCOMPARE(w.objectName(), QString(names::Window));
            QCOMPARE(w.windowTitle(), QStringLiteral("Сводка по задачам"));
            // The supervisor's own open events first.
            QCOMPARE(control<QComboBox>(w, names::Supervisor)->currentText(), QStringLiteral("Васильев В.В."));
            rows = w.grid()->shownRows();
        });
        QCOMPARE(rows, ownRows());
        // The button opens the same window.
        bool shown = false;
        QTimer::singleShot(0, &p.main, [&] {
            if (auto *w = qobject_cast<TaskOverviewWindow *>(QApplication::activeModalWidget())) {
                shown = true;
                w->reject();
            }
        });
        QTest::mouseClick(p.main.findChild<QPushButton *>(objectNames::mainWindow::OverviewButton), Qt::LeftButton);
        QVERIFY(shown);
    }
    Desk p(Session{t.first, false});
    QVERIFY(test::showAfterLogin(p.main, false));
    QVERIFY(!p.main.findChild<QAction *>(objectNames::mainWindow::OverviewItem)->isVisible());
    QVERIFY(!p.main.findChild<QPushButton *>(objectNames::mainWindow::OverviewButton)->isVisible());
    bool shown = false;
    QTimer::singleShot(0, &p.main, [&] {
        // Accepts whatever modal widget there is, not just the overview, so a message box would
        // count as shown too. Closing it keeps a blocking call from hanging the test.
        if (QWidget *modal = QApplication::activeModalWidget()) {
            shown = true;
            static_cast<QDialog *>(modal)->reject();
        }
    });
    p.main.showTaskOverview();
    // With no modal loop started, nothing has run the timer yet. Running it here also catches a
    // window opened without blocking, and uses up the timer while `shown` still exists.
    QCoreApplication::processEvents();
    QVERIFY(!shown);
}

// A step is a filter's text or one of the words overdue, within, done and search; several are
// joined by ", ". Each row starts from Васильев's open events, so the expected tasks are what
// remains of, or is added to, those four.
void OverviewWindowTest::filtersRepaintAtOnce_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("tasks");
    QTest::newRow("state") << "Отклонен" << QStringList{"Гости"};
    // "Стенды" and "Итоги года" are past their deadlines too, but belong to another supervisor and
    // to a done event.
    QTest::newRow("overdue") << "overdue" << QStringList{"Программа"};
    // The spin box is left alone, so this also fixes its initial value: 5 and 1 days are in, 10 is
    // out. The overdue "Программа" at -3 does not count as due within the period.
    QTest::newRow("due within 7 days") << "within" << QStringList{"Гости", "Зал"};
    QTest::newRow("due within 2 days") << "within 2" << QStringList{"Зал"};
    QTest::newRow("every supervisor") << "все" << QStringList{"Свет", "Стенды", "Программа", "Гости", "Зал"};
    // "Стенды" is in this section as well; it stays out because the supervisor filter still
    // applies.
    QTest::newRow("section") << "Культура" << QStringList{"Свет"};
    QTest::newRow("executor") << "Алексеев А.А." << QStringList{"Программа", "Зал"};
    // The done event was added after "Форум" and before "Гала", so its task comes between theirs.
    QTest::newRow("done events") << "done" << QStringList{"Свет", "Итоги года", "Программа", "Гости", "Зал"};
    QTest::newRow("search") << "search" << QStringList{"Зал"};
    QTest::newRow("section and overdue") << "Наука, overdue" << QStringList{"Программа"};
}

void OverviewWindowTest::filtersRepaintAtOnce()
{
    QFETCH(QString, step);
    QFETCH(QStringList, tasks);
    Tasks t;
    Desk p(Session{t.boss, true});
    QVERIFY(test::showAfterLogin(p.main, true));
    QStringList shown;
    // No expected list has this size, so the comparison fails if the lambda never ran.
    int gridRows = -1;
    p.inOverview([&](TaskOverviewWindow &w) {
        // "Наука, overdue" becomes two steps applied one after the other, and the filters must
        // combine: "Зал" and "Гости" pass the first and drop out at the second.
        for (const QString &part : step.split(QStringLiteral(", "))) {
            if (part == QLatin1String("overdue")) {
                control<QCheckBox>(w, names::OverdueOnly)->click();
            } else if (part.startsWith(QLatin1String("within"))) {
                control<QCheckBox>(w, names::DueWithin)->click();
                // "within" alone is six characters long. For "within 2", mid(7) skips the word and
                // the space and leaves "2".
                if (part.size() > 6)
                    control<QSpinBox>(w, names::DueDays)->setValue(part.mid(7).toInt());
            } else if (part == QLatin1String("done")) {
                control<QCheckBox>(w, names::ShowDone)->click();
            } else if (part == QLatin1String("search")) {
                test::typeText(control<QLineEdit>(w, names::Search), QStringLiteral("ЗАЛ"));
            } else if (part == QStringLiteral("все")) {
                choose(control<QComboBox>(w, names::Supervisor), part);
            } else if (part == QStringLiteral("Культура") || part == QStringLiteral("Наука")) {
                choose(control<QComboBox>(w, names::Section), part);
            } else if (part.contains(QLatin1Char('.'))) {
                // Only people's names contain a dot, from their initials, as in "Алексеев А.А.".
                choose(control<QComboBox>(w, names::Executor), part);
            } else {
                // Whatever matched nothing above is taken as a report state, so a mistyped step
                // fails in choose() rather than being skipped.
                choose(control<QComboBox>(w, names::State), part);
            }
        }
        // Read straight after the last step without any wait, so a filter that repainted later
        // would show the old rows here.
        shown = shownTasks(w);
        gridRows = w.grid()->model()->rowCount();
    });
    QCOMPARE(shown, tasks);
    QCOMPARE(gridRows, tasks.size());
}

void OverviewWindowTest::searchKeys()
{
    Tasks t;
    Desk p(Session{t.boss, true});
    QVERIFY(test::showAfterLogin(p.main, true));
    p.inOverview([&](TaskOverviewWindow &w) {
        auto *search = control<QLineEdit>(w, names::Search);
        QVERIFY(activate(&w));
        // Puts the focus outside the search box, so Ctrl+F has to move it there.
        w.grid()->setFocus();
        QTest::keyClick(w.grid(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(search->hasFocus());
        // Letter case and ё ignored, over event names too.
        test::typeText(search, QStringLiteral("форУм"));
        // None of these tasks has the typed word in its own text; they match through their event
        // "Форум".
        QCOMPARE(shownTasks(w), (QStringList{"Программа", "Гости", "Зал"}));
        // Escape empties the search first, then closes the window.
        QTest::keyClick(search, Qt::Key_Escape);
        QCOMPARE(search->text(), QString());
        // Clearing must bring back all four rows, not just empty the box.
        QCOMPARE(w.grid()->shownRows(), ownRows());
        QVERIFY(w.isVisible());
        QTest::keyClick(search, Qt::Key_Escape);
        // Already hidden although exec() has not returned, as this code still runs inside its
        // loop. The reject() in inOverview then comes to a closed window.
        QVERIFY(!w.isVisible());
    });
}

void OverviewWindowTest::workloadChoosesAPerson()
{
    Tasks t;
    Desk p(Session{t.boss, true});
    QVERIFY(test::showAfterLogin(p.main, true));
    QList<QStringList> counts;
    QStringList clicked;
    QStringList entered;
    QString executor;
    int tab = -1;
    p.inOverview([&](TaskOverviewWindow &w) {
        auto *tabs = control<QTabWidget>(w, names::Tabs);
        tabs->setCurrentIndex(1);
        // Алексеев has "Программа" (overdue) and "Зал" (awaiting review), giving 2, 1, 1, 0;
        // Борисов has "Свет" and "Гости" (rejected), giving 2, 0, 0, 1.
        counts = workloadRows(w);
        QTableWidget *grid = w.workloadGrid();
        test::clickRow(grid, 1);
        // Tab 0 holds the task list: a click on a person must switch back to it as well as set the
        // executor filter.
        tab = tabs->currentIndex();
        executor = control<QComboBox>(w, names::Executor)->currentText();
        clicked = shownTasks(w);
        // Enter on a person does the same.
        tabs->setCurrentIndex(1);
        QVERIFY(activate(&w));
        grid->setFocus();
        // Moves off Борисов's row, left current by the click. The executor filter is still set to
        // him, yet row 0 must be Алексеев, so the workload tab may not be narrowed by that filter.
        grid->setCurrentCell(0, 0);
        QTest::keyClick(grid, Qt::Key_Return);
        entered = shownTasks(w);
    });
    // Open, overdue, awaiting review, rejected: of Васильев's open events only.
    QCOMPARE(counts, (QList<QStringList>{{"Алексеев А.А.", "2", "1", "1", "0"}, {"Борисов Б.Б.", "2", "0", "0", "1"}}));
    QCOMPARE(tab, 0);
    QCOMPARE(executor, QStringLiteral("Борисов Б.Б."));
    QCOMPARE(clicked, (QStringList{"Свет", "Гости"}));
    QCOMPARE(entered, (QStringList{"Программа", "Зал"}));
}

void OverviewWindowTest::enterOpensTheEventsTasks()
{
    Tasks t;
    Desk p(Session{t.boss, true});
    QVERIFY(test::showAfterLogin(p.main, true));
    // The main window shows another section than the event's.
    p.main.filterBySection(t.science);
    // Confirms the starting point: "Гала" is in the other section and so not in the events list.
    // Making it current later therefore requires the command to bring it back into that list.
    QCOMPARE(p.dm.events->rowOf(t.gala), -1);
    // The second task of the event is the one chosen.
    const qint64 stage = t.ws.addTask(t.gala, t.first, QStringLiteral("Сцена"), test::daysFromToday(12));
    QVariant opened;
    QVariant current;
    QVariant currentTask;
    QString focused;
    QStringList afterwards;
    p.inOverview([&](TaskOverviewWindow &w) {
        // Fires in the tasks window's loop, nested in the overview's own. It is queued before
        // Return is pressed, because that key press returns only once the tasks window has closed.
        QTimer::singleShot(0, &w, [&] {
            if (auto *tasks = qobject_cast<ProjectTasksWindow *>(QApplication::activeModalWidget())) {
                opened = tasks->assignments()->event();
                current = p.dm.events->key();
                currentTask = tasks->assignments()->key(tasks->assignments()->currentRow());
                // focusWidget() is the child holding the focus within this window, so the name can
                // be read even if the window is not the active one.
                focused = tasks->focusWidget() ? tasks->focusWidget()->objectName() : QString();
                // A change made there shows in the overview once it closes.
                t.ws.addReport(t.light, t.second, int(ReportStatus::New));
                tasks->reject();
            }
        });
        // Makes the second row of "Гала" current; with the first row the test could not tell the
        // chosen task from a default one.
        QVERIFY(w.overview()->locate(TaskOverviewList::Key, stage));
        QVERIFY(activate(&w));
        w.grid()->setFocus();
        QTest::keyClick(w.grid(), Qt::Key_Return);
        // The first row is "Свет", which has just received a New report, so its state must turn
        // from "Нет отчета" to "Ждет проверки".
        afterwards = w.grid()->shownRows().first();
        // Reading the rows again must not move the overview off the chosen task.
        QCOMPARE(w.overview()->key().toLongLong(), stage);
    });
    QCOMPARE(opened.toLongLong(), t.gala);
    QCOMPARE(current.toLongLong(), t.gala);
    // On the task chosen in the overview, the focus on it.
    QCOMPARE(currentTask.toLongLong(), stage);
    QCOMPARE(focused, objectNames::projectTasks::TasksGrid);
    QCOMPARE(afterwards.at(6), QStringLiteral("Ждет проверки"));
}

void OverviewWindowTest::exportsWhatIsShown()
{
    Tasks t;
    Desk p(Session{t.boss, true});
    QVERIFY(test::showAfterLogin(p.main, true));
    const QString csvFile = t.ws.filePath(QStringLiteral("сводка.csv"));
    QList<QStringList> rows;
    QStringList titles;
    bool descending = false;
    p.inOverview([&](TaskOverviewWindow &w) {
        choose(control<QComboBox>(w, names::Supervisor), QStringLiteral("все"));
        // Sorted by the days, as numbers.
        const int days = 8;
        // Clicks five pixels inside the column's left edge; sectionViewportPosition allows for
        // horizontal scrolling.
        QTest::mouseClick(w.grid()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(w.grid()->horizontalHeader()->sectionViewportPosition(days) + 5, 5));
        rows = w.grid()->shownRows();
        titles = w.grid()->shownTitles();
        QCOMPARE(w.overview()->sortColumn(), int(TaskOverviewList::DaysDeadline));
        // The direction of a first click is not prescribed here; it is noted so that the expected
        // order can be turned to match.
        descending = w.overview()->sortOrder() == Qt::DescendingOrder;
        QTimer::singleShot(0, &w, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->selectFile(csvFile);
            // QFileDialog makes accept() protected, while it is public in QDialog; the call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog *>(dialog)->accept();
        });
        QTest::mouseClick(control<QPushButton>(w, names::ExportButton), Qt::LeftButton);
    });
    QCOMPARE(titles, (QStringList{"Мероприятие", "Направление", "Руководитель", "Исполнитель", "Задача", "Срок",
                                  "Состояние", "Последняя версия", "Дней"}));
    QStringList days;
    for (const QStringList &row : rows)
        days << row.last();
    // Sorted as text, "10" would stand between "1" and "5". The -1 is "Стенды", included since all
    // supervisors are shown.
    QStringList ascending{"-3", "-1", "1", "5", "10"};
    if (descending)
        std::reverse(ascending.begin(), ascending.end());
    QCOMPARE(days, ascending);
    // Compares the whole file, so titles, row order and the filtered set must all match what the
    // grid showed when exported.
    QCOMPARE(test::Workspace::readFile(csvFile), csv::encode(titles, rows));
}

QTEST_MAIN(OverviewWindowTest)
#include "tst_overview.moc"
