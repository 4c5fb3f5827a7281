// Large text and scaling: at 200 % on a 1600 x 1000 screen every window fits the screen and its
// commands can be reached; the texts grow with a larger desktop font and keep their given sizes
// at the standard one.
#include "data/datamodule.h"
#include "data/session.h"
#include "support/people.h"
#include "support/skin.h"
#include "support/widgetfonts.h"
#include "support/workspace.h"
#include "ui/addeventwindow.h"
#include "ui/binwindow.h"
#include "ui/editeventwindow.h"
#include "ui/eventpanel.h"
#include "ui/historywindow.h"
#include "ui/loginwindow.h"
#include "ui/mainwindow.h"
#include "ui/projectcardwindow.h"
#include "ui/projecttaskswindow.h"
#include "ui/sectionswindow.h"
#include "ui/taskeditdialog.h"
#include "ui/taskoverviewwindow.h"
#include "ui/verdictdialog.h"
#include "ui/windowparts.h"
#include "ui/yourtaskswindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace lantira;

namespace {

// The screen every case runs on: 1600 x 1000 device pixels at a scale factor of 2, so windows
// have 800 x 500 of the desktop's pixels.
constexpr int ScreenWidth = 1600;
// Device pixels, as main writes them into the screen description; initTestCase divides both by 2
// and expects 800 x 500 from the running application.
constexpr int ScreenHeight = 1000;
// Kept as text because it goes straight into an environment variable. The 2.0 and the halved sizes
// in initTestCase repeat this number, so they have to change together with it.
constexpr const char *ScaleFactor = "2";

// One event with a task and a report of the executor, opened in every window that shows one.
struct Fixture : test::SupervisorAndExecutor
{
    // Members are initialised in the order they are declared, after the base, and the fixture
    // relies on it: the task needs the event's id, the report needs those of the task and the
    // type, and the data module and main window come last, when the rows are already written.
    // Moving a line up can pass on an id that is not set yet.
    test::SkinApplied skin;
    qint64 type = ws.addDocType(QStringLiteral("Протокол"));
    qint64 event = ws.addEvent(section, QStringLiteral("Конференция"), boss);
    qint64 task = ws.addTask(event, me, QStringLiteral("Подготовить программу"));
    qint64 report = ws.addReport(task, me, 0, 1, QByteArray("%PDF"), QStringLiteral("report.pdf"), type);
    Session executorSession{me, false};
    DataModule dm;
    // Most windows from openWindow are handed a pointer to this one, so they must go before the
    // fixture does. The tests ensure it by declaring the fixture first and the window after it.
    MainWindow main{dm, bossSession};
};

using Opener = std::function<std::unique_ptr<QWidget>(Fixture &)>;

// Each window as the program opens it, filled with the fixture's event, task or person.
std::unique_ptr<QWidget> openWindow(const QString &window, Fixture &f)
{
    // Comes ahead of the choice, so every window is constructed after the data module was asked
    // for the fixture's event, including those that take no event id of their own.
    f.dm.events->locateEvent(f.event);
    const QString url = QStringLiteral("https://example.org/");
    if (window == objectNames::login::Window)
        return std::make_unique<LoginWindow>(f.dm);
    // The two "main ..." keys are this test's own and not object names: the same window class is
    // opened for two sessions, and one name could not tell them apart. Both build a new main
    // window beside the fixture's.
    if (window == QLatin1String("main supervisor"))
        return std::make_unique<MainWindow>(f.dm, f.bossSession);
    if (window == QLatin1String("main executor"))
        return std::make_unique<MainWindow>(f.dm, f.executorSession);
    if (window == objectNames::addEvent::Window)
        return std::make_unique<AddEventWindow>(f.dm, &f.main);
    if (window == objectNames::editEvent::Window) {
        auto w = std::make_unique<EditEventWindow>(f.dm, f.bossSession, &f.main);
        w->openForEvent(f.event);
        return w;
    }
    if (window == objectNames::yourTasks::Window) {
        // The list is closed, given the person and opened again before the window is constructed,
        // so the window meets it already opened for the executor.
        f.dm.myTasks->close();
        f.dm.myTasks->setPerson(f.me);
        f.dm.myTasks->open();
        return std::make_unique<YourTasksWindow>(f.dm, f.executorSession, &f.main);
    }
    if (window == objectNames::projectTasks::Window) {
        auto w = std::make_unique<ProjectTasksWindow>(f.dm, f.bossSession, &f.main);
        w->openForEvent(f.event, url);
        return w;
    }
    if (window == objectNames::projectCard::Window) {
        auto w = std::make_unique<ProjectCardWindow>(f.dm, f.bossSession, &f.main);
        w->openForEvent(f.event, url);
        return w;
    }
    if (window == objectNames::sections::Window)
        return std::make_unique<SectionsWindow>(f.dm, &f.main);
    if (window == objectNames::history::Window) {
        auto w = std::make_unique<HistoryWindow>(f.dm.db(), &f.main);
        w->openForEvent(f.event, QStringLiteral("Конференция"));
        return w;
    }
    if (window == objectNames::bin::Window) {
        auto w = std::make_unique<BinWindow>(f.dm, f.bossSession, &f.main);
        w->openBin();
        return w;
    }
    if (window == objectNames::taskOverview::Window) {
        auto w = std::make_unique<TaskOverviewWindow>(f.dm, f.bossSession, &f.main);
        w->openOverview();
        return w;
    }
    if (window == objectNames::verdict::Window)
        return std::make_unique<VerdictDialog>(ReportStatus::Rejected, QStringLiteral("Отчёт"), &f.main);
    if (window == objectNames::taskEdit::Window)
        return std::make_unique<TaskEditDialog>(
            f.dm, f.bossSession, TaskEditDialog::Task{f.task, f.event, QStringLiteral("Иванов И.И.")}, &f.main);
    // A key that matches nothing gives a null pointer, which fitsTheScreen reports as a failed
    // check on the window.
    return {};
}

// Whether `control` can be seen: in every widget that holds it, up to its window, all of it
// shows; one larger than a holder (a grid wider than the window) fills at least half of it.
bool inSight(QWidget *control)
{
    // Applied to width and height separately. A button 100 wide in a holder 800 wide must show all
    // 100; a grid 1000 wide in the same holder can never do so and passes from 400 on.
    const auto seen = [](int shown, int extent, int room) { return extent <= room ? shown == extent : shown >= room / 2; };
    // Each holder is checked, not just the window, because every parent clips its children: a
    // control scrolled out of an area's viewport may still lie within the window's rectangle.
    for (QWidget *holder = control->parentWidget(); holder; holder = holder->parentWidget()) {
        const QRect there(control->mapTo(holder, QPoint(0, 0)), control->size());
        const QRect shown = there.intersected(holder->rect());
        if (!seen(shown.width(), there.width(), holder->width()) || !seen(shown.height(), there.height(), holder->height()))
            return false;
        // A window opened over the main window has it as its parentWidget. Without this stop the
        // walk would go on and measure the control against a different window.
        if (holder->isWindow())
            break;
    }
    // Only geometry is judged here; a hidden control can pass, which is why the callers ask
    // isVisible() as well.
    return true;
}

// Scrolls the areas holding `control` until all of it shows, or its middle where it is larger.
void scrollTo(QWidget *control)
{
    // Goes from the innermost area outwards, so with nested areas each one is scrolled in turn.
    for (QWidget *holder = control->parentWidget(); holder; holder = holder->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(holder)) {
            // Measured in the area's content widget, not its viewport: ensureVisible() expects
            // content coordinates, and these stay the same wherever the area is scrolled at the
            // moment.
            const QRect there(control->mapTo(area->widget(), QPoint(0, 0)), control->size());
            // The margins reach from the centre past both edges. A control 101 wide at x = 300 has
            // its centre at 350 and a margin of 51, so 299 to 401 is asked for; the extra 1 makes
            // up for the halves being rounded down.
            area->ensureVisible(there.center().x(), there.center().y(), there.width() / 2 + 1, there.height() / 2 + 1);
        }
}

// Runs under a larger application font for as long as it lives, as a raised desktop font gives.
class LargerFont final
{
public:
    explicit LargerFont(qreal points)
    {
        // A copy of the present font, so only the size changes while family and weight stay as
        // they were.
        QFont f = m_kept;
        f.setPointSizeF(points);
        QApplication::setFont(f);
    }
    // The font belongs to the whole application. Left raised, it would carry over into the rows
    // and tests that run afterwards.
    ~LargerFont() { QApplication::setFont(m_kept); }
    Q_DISABLE_COPY_MOVE(LargerFont)

private:
    // This initialiser runs before the constructor's body, so it holds the font from before the
    // change.
    QFont m_kept = QApplication::font();
};

} // namespace

class ScalingTest final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot first and skips all the tests if it fails, so no size is judged on a
    // wrong screen or font. The slots ending in _data fill the rows for the test of the same name.
    void initTestCase();
    void fitsTheScreen_data();
    void fitsTheScreen();
    void textSizes_data();
    void textSizes();
    void fitsUnchangedWhereRoom();
};

void ScalingTest::initTestCase()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Shows that the environment set in main took effect; without the factor the ratio would be 1.
    QCOMPARE(screen->devicePixelRatio(), 2.0);
    QCOMPARE(screen->geometry().size(), QSize(ScreenWidth / 2, ScreenHeight / 2));
    // The standard desktop font the given sizes are made for.
    QCOMPARE(QFontInfo(QApplication::font()).pixelSize(), 12);
}

void ScalingTest::fitsTheScreen_data()
{
    // Each row below streams its values in the order of these columns, and fitsTheScreen fetches
    // them by these names and types.
    QTest::addColumn<QString>("window");
    // Controls that must be in sight once scrolled to, as Tab scrolls to them.
    QTest::addColumn<QStringList>("controls");
    // Controls in sight at once, without scrolling.
    QTest::addColumn<QStringList>("alwaysInSight");
    const QString bar = objectNames::parts::StatusBar;
    // The login button stands in both lists: it has to show before anything is scrolled and also
    // afterwards.
    QTest::newRow("login") << QString(objectNames::login::Window)
                           << QStringList{objectNames::login::NameList, objectNames::login::LoginButton,
                                          objectNames::login::LeaveButton}
                           << QStringList{objectNames::login::LoginButton};
    QTest::newRow("main, supervisor")
        << QStringLiteral("main supervisor")
        << QStringList{objectNames::mainWindow::AddEventButton, objectNames::mainWindow::YourTasksButton,
                       objectNames::mainWindow::EventsGrid}
        << QStringList{objectNames::mainWindow::MainMenu, bar};
    QTest::newRow("main, executor") << QStringLiteral("main executor")
                                    << QStringList{objectNames::mainWindow::YourTasksButton}
                                    << QStringList{objectNames::mainWindow::MainMenu, bar};
    // An empty last list asks for nothing at once; the controls of this row need only come into
    // sight by scrolling.
    QTest::newRow("add event") << QString(objectNames::addEvent::Window)
                               << QStringList{objectNames::addEvent::PeopleGrid, objectNames::addEvent::AddButton,
                                              objectNames::addEvent::CancelButton}
                               << QStringList();
    QTest::newRow("edit event") << QString(objectNames::editEvent::Window)
                                << QStringList{objectNames::editEvent::SaveButton,
                                               objectNames::editEvent::CancelButton}
                                << QStringList();
    QTest::newRow("your tasks") << QString(objectNames::yourTasks::Window)
                                << QStringList{objectNames::yourTasks::TasksGrid, objectNames::yourTasks::ReportsGrid,
                                               objectNames::yourTasks::AttachButton}
                                << QStringList{bar};
    QTest::newRow("project tasks") << QString(objectNames::projectTasks::Window)
                                   << QStringList{objectNames::projectTasks::TasksGrid,
                                                  objectNames::projectTasks::PeopleGrid,
                                                  objectNames::projectTasks::AddButton}
                                   << QStringList{bar};
    QTest::newRow("project card") << QString(objectNames::projectCard::Window)
                                  << QStringList{objectNames::projectCard::DoneButton,
                                                 objectNames::projectCard::ReportsGrid}
                                  << QStringList{bar};
    QTest::newRow("sections") << QString(objectNames::sections::Window)
                              << QStringList{objectNames::sections::Grid} << QStringList();
    QTest::newRow("history") << QString(objectNames::history::Window)
                             << QStringList{objectNames::history::Grid, objectNames::history::SaveOrderButton}
                             << QStringList();
    QTest::newRow("bin") << QString(objectNames::bin::Window) << QStringList{objectNames::bin::Grid}
                         << QStringList();
    QTest::newRow("overview") << QString(objectNames::taskOverview::Window)
                              << QStringList{objectNames::taskOverview::Grid, objectNames::taskOverview::ShowDone}
                              << QStringList();
    QTest::newRow("verdict") << QString(objectNames::verdict::Window)
                             << QStringList{objectNames::verdict::OkButton, objectNames::verdict::CancelButton}
                             << QStringList();
    QTest::newRow("task edit") << QString(objectNames::taskEdit::Window)
                               << QStringList{objectNames::taskEdit::SaveButton, objectNames::taskEdit::CancelButton}
                               << QStringList();
}

// At 200 % each window, its frame included, lies inside the screen's free area; what does not
// fit scrolls, and every command is in sight once scrolled to.
void ScalingTest::fitsTheScreen()
{
    QFETCH(QString, window);
    QFETCH(QStringList, controls);
    QFETCH(QStringList, alwaysInSight);
    Fixture f;
    std::unique_ptr<QWidget> w = openWindow(window, f);
    QVERIFY(w);
    w->show();
    // The frame is part of frameGeometry() only once the window has been shown, so measuring
    // earlier would leave it out.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QRect free = w->screen()->availableGeometry();
    // Position counts as well as size: on a free area 800 wide starting at 0, a window 790 wide
    // placed at x = 20 ends at 810 and fails. The message gives the numbers needed to tell the two
    // cases apart.
    QVERIFY2(free.contains(w->frameGeometry()),
             qPrintable(QStringLiteral("%1 x %2 at %3, %4 on %5 x %6")
                            .arg(w->frameGeometry().width())
                            .arg(w->frameGeometry().height())
                            .arg(w->frameGeometry().x())
                            .arg(w->frameGeometry().y())
                            .arg(free.width())
                            .arg(free.height())));
    // Has to come before the loop that scrolls, which moves the contents and could bring a control
    // into sight that was not there at first.
    for (const QString &name : alwaysInSight) {
        auto *control = w->findChild<QWidget *>(name);
        QVERIFY2(control, qPrintable(name));
        QVERIFY2(control->isVisible() && inSight(control), qPrintable(name));
    }
    for (const QString &name : controls) {
        auto *control = w->findChild<QWidget *>(name);
        QVERIFY2(control, qPrintable(name));
        // The scroll position is not put back between controls, so each one is scrolled to afresh
        // from wherever the last one left the areas.
        scrollTo(control);
        QVERIFY2(control->isVisible() && inSight(control), qPrintable(name));
    }
}

void ScalingTest::textSizes_data()
{
    QTest::addColumn<QString>("window");
    // Adds the columns for control, titles, pixels and bold, which the rows fill in that order
    // after the window. The pixels are the size at the standard font; textSizes works out the
    // larger one itself.
    test::addPaintedFontColumns();
    QTest::newRow("main toolbar") << QStringLiteral("main supervisor")
                                  << QString(objectNames::mainWindow::AddEventButton) << false << 14 << false;
    // The one row that asks for a grid's titles and for bold text; the other grid rows check the
    // grid with titles set to false.
    QTest::newRow("main grid titles") << QStringLiteral("main supervisor")
                                      << QString(objectNames::mainWindow::EventsGrid) << true << 13 << true;
    QTest::newRow("main status bar") << QStringLiteral("main supervisor") << QString(objectNames::parts::StatusBar)
                                     << false << 12 << false;
    QTest::newRow("card done button") << QString(objectNames::projectCard::Window)
                                      << QString(objectNames::projectCard::DoneButton) << false << 16 << false;
    QTest::newRow("card link") << QString(objectNames::projectCard::Window) << QString(objectNames::eventPanel::Link)
                               << false << 16 << false;
    QTest::newRow("card reports") << QString(objectNames::projectCard::Window)
                                  << QString(objectNames::projectCard::ReportsGrid) << false << 11 << false;
    QTest::newRow("your tasks attach") << QString(objectNames::yourTasks::Window)
                                       << QString(objectNames::yourTasks::AttachButton) << false << 16 << false;
    QTest::newRow("sections") << QString(objectNames::sections::Window) << QString(objectNames::sections::Grid)
                              << false << 16 << false;
    QTest::newRow("verdict") << QString(objectNames::verdict::Window) << QString(objectNames::verdict::OkButton)
                             << false << 13 << false;
}

// The given sizes hold at the standard desktop font, and grow in its proportion with a larger one
// (13.5 points is half again the standard 9).
void ScalingTest::textSizes()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(bool, titles);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    {
        // The block ends the first window and its fixture before the font is raised, so the second
        // measurement starts from newly built ones.
        Fixture f;
        std::unique_ptr<QWidget> w = openWindow(window, f);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        test::comparePaintedFont(w.get());
    }
    // Declared ahead of the fixture, so the larger font is already in force when the skin and the
    // windows are made, and is put back only after they are gone. 13.5 points are 18 pixels at 96
    // dpi, against the standard 12.
    LargerFont larger(13.5);
    Fixture f;
    std::unique_ptr<QWidget> w = openWindow(window, f);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QFont painted = test::paintedFont(w.get(), control, titles);
    // qRound() takes halves upwards for these sizes: 14 becomes 21, 13 becomes 19.5 and so 20, and
    // 11 becomes 16.5 and so 17.
    QCOMPARE(painted.pixelSize(), qRound(pixels * 1.5));
    QCOMPARE(painted.bold(), bold);
}

// Where the screen has room, a window is exactly as given: fixed stays fixed, nothing scrolls.
void ScalingTest::fitsUnchangedWhereRoom()
{
    QWidget fixed;
    auto *layout = new QVBoxLayout(&fixed);
    layout->addWidget(new QLabel(QStringLiteral("Войти"), &fixed));
    fitToScreen(&fixed, QSize(300, 200), WindowSizing::Fixed);
    QCOMPARE(fixed.size(), QSize(300, 200));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    QCOMPARE(fixed.minimumSize(), QSize(300, 200));
    QCOMPARE(fixed.maximumSize(), QSize(300, 200));
    QVERIFY(!fixed.findChild<QScrollArea *>());

    // Too large for the 800 x 500 of the screen: bounded by it, scrolling, still within `size`.
    QWidget large;
    auto *column = new QVBoxLayout(&large);
    auto *tall = new QLabel(QStringLiteral("Наименование"), &large);
    // 700 fits the screen's width of 800, but 900 is more than its height of 500, so the content
    // cannot be shown whole without scrolling.
    tall->setMinimumSize(700, 900);
    column->addWidget(tall);
    fitToScreen(&large, QSize(1000, 1000), WindowSizing::Fixed);
    const QSize free = large.screen()->availableGeometry().size();
    QVERIFY(large.width() <= free.width() && large.height() <= free.height());
    // The label's own minimum of 900 must not reach the window, or a layout would force it taller
    // than the screen again.
    QVERIFY(large.minimumHeight() <= free.height());
    QCOMPARE(large.maximumSize(), QSize(1000, 1000));
    auto *area = large.findChild<QScrollArea *>();
    QVERIFY(area);
    // A scroll area makes its content widget a child of its viewport, so two steps up from the
    // label must end there. This proves that the label was moved into the area, not merely that an
    // area exists.
    QCOMPARE(tall->parentWidget()->parentWidget(), area->viewport());
}

// The scale factor and the screen are the platform's: they are set before the application starts.
int main(int argc, char *argv[])
{
    // The process id keeps test runs going on at the same time from overwriting each other's file.
    // applicationPid() is static and works before an application object exists.
    const QString config = QDir::temp().filePath(QStringLiteral("lantira-scaling-screen-%1.json")
                                                     .arg(QCoreApplication::applicationPid()));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // dpr stays 1 and both dpi values are equal, so the scaling comes from QT_SCALE_FACTOR alone.
    file.write(QStringLiteral(R"({"screens": [{"name": "Screen", "x": 0, "y": 0, "width": %1, "height": %2,
                                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(ScreenWidth)
                   .arg(ScreenHeight)
                   .toUtf8());
    // Closing writes out what is still buffered; the platform plugin opens the file by its path
    // while the application is being constructed.
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    qputenv("QT_SCALE_FACTOR", ScaleFactor);
    int result = 0;
    {
        QApplication app(argc, argv);
        // The screen is set up by the time the constructor returns, so the file can go now and
        // does not stay behind however the tests end.
        QFile::remove(config);
        QTEST_SET_MAIN_SOURCE_PATH
        ScalingTest test;
        // The number of failed tests becomes the exit code, so 0 means that all passed.
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

#include "tst_scaling.moc"
