// The program as a user meets it on a generated database: start-up to the painted main window
// (a supervisor's and an executor's), a section click and a title click in the events grid, and
// adding an event and marking one done, each from the click to the repaint of the grid.
// Usage: bench_window <database> [repetitions = 5]
// Start-up runs the whole program in a new process, against the sqlite3 shell (process start
// included) running the same start-up statements; the other steps run in this process against
// the same step without the grid (the data operation or the list alone).
#include "app/program.h"
#include "data/database.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/events.h"
#include "data/session.h"
#include "reference.h"
#include "support/memory.h"
#include "support/messagelog.h"
#include "ui/addeventwindow.h"
#include "ui/datagrid.h"
#include "ui/loginwindow.h"
#include "ui/lookupcombobox.h"
#include "ui/lookuplistbox.h"
#include "ui/mainwindow.h"
#include "ui/projectcardwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace lantira;

using bench::median;
using bench::seconds;
using bench::shell;

namespace {

// The generated databases: supervisors have keys 1..10, executors follow.
constexpr qint64 Supervisor = 1;
constexpr qint64 Executor = 11;


// The start-up's statements in the shell: the lists open now, and the login's reading of the
// chosen person's password by key.
QString startupScript(const DataModule &dm, const QString &path)
{
    return bench::shellScript(dm, path) + QStringLiteral("select pass from users where id=1;\n");
}

// The child: the whole program logs `person` in; once the main window is painted it prints
// "painted <peak KiB> <events list open> <events listed>" and ends.
int runStartup(const QString &path, qint64 person)
{
    test::MessageLog answers(true);
    Program program(path);
    program.setOnLoginShown([person](LoginWindow &login) {
        login.nameList()->setKey(person);
        QTest::mouseClick(login.loginButton(), Qt::LeftButton);
    });
    program.setOnMainWindowShown([](Program &p) {
        MainWindow *w = p.mainWindow();
        if (!QTest::qWaitForWindowExposed(w))
            std::exit(1);
        QApplication::processEvents();
        w->eventsGrid()->viewport()->repaint();
        DataSet *events = p.dataModule()->events;
        std::printf("painted %lld %d %d\n", test::peakKiB(), events->isOpen() ? 1 : 0, events->recordCount());
        std::fflush(stdout);
        w->close();
    });
    return program.run();
}

// The floor of any start-up of this build: the same process start and Qt, one plain window
// painted. It prints what the program's child prints.
int runFloor()
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QApplication::processEvents();
    window.repaint();
    std::printf("painted %lld 0 0\n", test::peakKiB());
    std::fflush(stdout);
    return 0;
}

struct Startup
{
    double seconds = 0;
    qint64 peakKiB = 0;
    bool eventsOpen = false;
    int events = 0;
};

// Time from starting the program's process to its painted main window.
// Person 0: the floor.
Startup startup(const QString &self, const QString &path, qint64 person)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(self, person == 0 ? QStringList{QStringLiteral("--floor")}
                              : QStringList{QStringLiteral("--startup"), path, QString::number(person)});
    QByteArray out;
    while (!out.contains('\n') && p.waitForReadyRead(-1))
        out += p.readAllStandardOutput();
    Startup s;
    s.seconds = seconds(t);
    p.waitForFinished(-1);
    const QList<QByteArray> parts = out.trimmed().split(' ');
    if (parts.size() != 4 || parts[0] != "painted") {
        std::fprintf(stderr, "the program did not start: %s %s\n", out.constData(), p.readAllStandardError().constData());
        std::exit(1);
    }
    s.peakKiB = parts[1].toLongLong();
    s.eventsOpen = parts[2] == "1";
    s.events = parts[3].toInt();
    return s;
}

void row(const QString &what, double figure, const QString &reference, double referenceSeconds, const QString &target,
         const QString &memory, bool met)
{
    std::printf("| %s | %.3f s | %s %.3f s | %.2f | %s | %s | %s |\n", qUtf8Printable(what), figure,
                qUtf8Printable(reference), referenceSeconds, figure / std::max(referenceSeconds, 1e-6),
                qUtf8Printable(target), qUtf8Printable(memory), met ? "met" : "missed");
    std::fflush(stdout);
}

QString mib(qint64 kib) { return QStringLiteral("%1 MiB").arg(kib / 1024.0, 0, 'f', 1); }

// Repeats `step` (timed) with `prepare` and `undo` around it (not timed); medians of both.
struct Timed
{
    double median = 0;
    qint64 growthKiB = 0;
};
Timed timed(int repetitions, const std::function<void()> &prepare, const std::function<void()> &step,
            const std::function<void()> &undo)
{
    std::vector<double> runs;
    qint64 growth = 0;
    for (int i = 0; i < repetitions; ++i) {
        prepare();
        test::resetPeak();
        const qint64 before = test::peakKiB();
        QElapsedTimer t;
        t.start();
        step();
        runs.push_back(seconds(t));
        growth = std::max(growth, test::peakKiB() - before);
        undo();
    }
    return {median(runs), growth};
}

// A left click in the middle of a title of the grid.
void clickTitle(DataGrid *grid, int column)
{
    QHeaderView *header = grid->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

void clickSection(LookupListBox *list, int row)
{
    const QRect r = list->visualRect(list->model()->index(row, list->modelColumn()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

int runMeasurements(const QString &self, const QString &path, int repetitions)
{
    // Start-up: the program's process against the shell's, each run side by side. On a server a
    // start-up signs a person in with their own role, which the benchmark's database has none of:
    // there only the steps in the window are measured.
    if (!Database::isServerLocation(path)) {
        QString supervisorScript;
        QString executorScript;
        {
            DataModule dm(path, nullptr, DataModule::EventsList::OnDemand);
            dm.myTasks->close();
            dm.myTasks->setPerson(Executor);
            dm.myTasks->open();
            executorScript = startupScript(dm, path);
        }
        {
            DataModule dm(path);
            supervisorScript = startupScript(dm, path);
        }
        std::vector<double> programRuns, shellRuns, executorRuns, executorShellRuns, floorRuns;
        Startup supervisor;
        Startup executor;
        for (int i = 0; i < repetitions; ++i) {
            shellRuns.push_back(shell(path, supervisorScript));
            const Startup s = startup(self, path, Supervisor);
            programRuns.push_back(s.seconds);
            supervisor.peakKiB = std::max(supervisor.peakKiB, s.peakKiB);
            supervisor.events = s.events;
            executorShellRuns.push_back(shell(path, executorScript));
            const Startup e = startup(self, path, Executor);
            executorRuns.push_back(e.seconds);
            executor.peakKiB = std::max(executor.peakKiB, e.peakKiB);
            executor.eventsOpen = executor.eventsOpen || e.eventsOpen;
            floorRuns.push_back(startup(self, path, 0).seconds);
        }
        const double figure = median(programRuns);
        const double reference = median(shellRuns);
        row(QStringLiteral("start-up to the painted main window, supervisor, %1 events").arg(supervisor.events), figure,
            QStringLiteral("sqlite3 shell"), reference, QStringLiteral("≤ 1.5 × shell, ≤ 200 MiB"), mib(supervisor.peakKiB),
            figure <= 1.5 * reference && supervisor.peakKiB <= 200 * 1024);
        // Against what no start-up of a Qt program can go below, plus the shell's reading.
        const double floor = median(floorRuns) + reference;
        row(QStringLiteral("start-up, supervisor, %1 events, against the floor").arg(supervisor.events), figure,
            QStringLiteral("one plain Qt window + shell"), floor, QStringLiteral("≤ 1.5 × floor + shell"),
            mib(supervisor.peakKiB), figure <= 1.5 * floor && supervisor.peakKiB <= 200 * 1024);
        const double executorFigure = median(executorRuns);
        row(QStringLiteral("start-up to the painted main window, executor, %1 events").arg(supervisor.events),
            executorFigure, QStringLiteral("sqlite3 shell"), median(executorShellRuns),
            QStringLiteral("events list not read"),
            mib(executor.peakKiB) + (executor.eventsOpen ? QStringLiteral(", events list read")
                                                         : QStringLiteral(", events list not read")),
            !executor.eventsOpen);
    }

    // The rest in this process, in the supervisor's main window.
    test::MessageLog answers(true);
    DataModule dm(path);
    // The same steps without a grid, on a list of its own.
    DataModule bare(path);
    Session session{Supervisor, true};
    MainWindow w(dm, session);
    AddEventWindow addWindow(dm, &w);
    ProjectCardWindow card(dm, session, &w);
    w.setWindows({&addWindow, nullptr, &card, nullptr, nullptr});
    w.applyLayout(true);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    DataGrid *grid = w.eventsGrid();
    const auto repaint = [&] {
        QApplication::processEvents();
        grid->viewport()->repaint();
    };
    repaint();
    const int events = dm.events->recordCount();
    const QString size = QStringLiteral("%1 events%2").arg(events).arg(Database::isServerLocation(path) ? QStringLiteral(", PostgreSQL") : QString());

    // A title click: the first on a column after a read; the next reverses it. Each list is read
    // again, unsorted, before each first click. The grid makes the orders of its columns in idle
    // time after a read: the user's first click comes once the window has been idle, as it does
    // after a login; the list alone sorts from nothing.
    const auto unsorted = [&](DataModule &m) {
        m.events->clearSort();
        m.events->refresh();
        repaint();
    };
    const auto idle = [&] {
        QElapsedTimer waited;
        waited.start();
        while (!dm.events->prepareSort(EventList::Name, 0) && waited.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    const Timed firstTitleBare = timed(
        repetitions, [&] { unsorted(bare); }, [&] { bare.events->sortBy(EventList::Name, Qt::AscendingOrder); }, [] {});
    const Timed firstTitle = timed(
        repetitions, [&] { unsorted(dm); idle(); }, [&] { clickTitle(grid, 0); repaint(); }, [] {});
    row(QStringLiteral("title click, first on a column, %1").arg(size), firstTitle.median, QStringLiteral("list alone"),
        firstTitleBare.median, QStringLiteral("≤ 0.15 s"), mib(firstTitle.growthKiB), firstTitle.median <= 0.15);
    const Timed againTitle = timed(repetitions, [] {}, [&] { clickTitle(grid, 0); repaint(); }, [] {});
    const Timed againTitleBare = timed(
        repetitions, [] {},
        [&] {
            bare.events->sortBy(EventList::Name, bare.events->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                              : Qt::AscendingOrder);
        },
        [] {});
    row(QStringLiteral("title click, again (reverse), %1").arg(size), againTitle.median, QStringLiteral("list alone"),
        againTitleBare.median, QStringLiteral("≤ 0.15 s"), mib(againTitle.growthKiB), againTitle.median <= 0.15);
    if (dm.events->sortColumn() != EventList::Name || bare.events->sortColumn() != EventList::Name) {
        std::fprintf(stderr, "the title click did not sort (sorted by columns %d and %d)\n", dm.events->sortColumn(), bare.events->sortColumn());
        return 1;
    }

    // A section click under a name sort.
    int section = 0;
    const int sections = w.sectionsList()->model()->rowCount();
    const Timed sectionClick = timed(
        repetitions, [] {}, [&] { clickSection(w.sectionsList(), section++ % sections); repaint(); }, [] {});
    section = 0;
    const Timed sectionBare = timed(
        repetitions, [] {},
        [&] {
            bare.sections->setCurrentRow(section++ % sections);
            bare.events->showSection(bare.sections->key());
        },
        [] {});
    row(QStringLiteral("section click under a name sort, %1").arg(size), sectionClick.median, QStringLiteral("list alone"),
        sectionBare.median, QStringLiteral("≤ 0.15 s"), mib(sectionClick.growthKiB), sectionClick.median <= 0.15);

    // Adding an event: from the click on "Добавить" to the repainted grid; the event goes again.
    QTemporaryDir folder;
    const QString order = folder.filePath(QStringLiteral("приказ.pdf"));
    {
        QFile f(order);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(4096, 'x')) != 4096)
            return 1;
    }
    const QVariant firstSection = dm.sections->key(0);
    qint64 added = 0;
    const auto removeAdded = [&] {
        events::remove(dm.db(), added, Supervisor);
        dm.events->refreshRows({added});
        repaint();
    };
    const Timed add = timed(
        repetitions,
        [&] {
            addWindow.prepare(firstSection, Supervisor);
            addWindow.findChild<QPlainTextEdit *>(objectNames::addEvent::NameBox)
                ->setPlainText(QStringLiteral("Новое мероприятие"));
            addWindow.findChild<QLineEdit *>(objectNames::addEvent::OrderFileBox)->setText(order);
            addWindow.findChild<QLineEdit *>(objectNames::addEvent::LinkBox)
                ->setText(QStringLiteral("https://example.org/"));
        },
        [&] {
            addWindow.findChild<QPushButton *>(objectNames::addEvent::AddButton)->click();
            repaint();
        },
        [&] {
            added = dm.db().scalar(QStringLiteral("SELECT max(id) FROM proekti")).toLongLong();
            removeAdded();
        });
    const events::NewEvent newEvent{.section = firstSection,
                                    .name = QStringLiteral("Новое мероприятие"),
                                    .plan = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")),
                                    .url = QStringLiteral("https://example.org/"),
                                    .supervisor = Supervisor,
                                    .orderFile = order};
    const Timed addBare = timed(
        repetitions, [] {}, [&] { added = events::add(dm.db(), newEvent, {}); }, [&] { removeAdded(); });
    row(QStringLiteral("add an event, click to repaint, %1").arg(size), add.median, QStringLiteral("the write alone"),
        addBare.median, QStringLiteral("≤ 0.1 s"), mib(add.growthKiB), add.median <= 0.1);

    // Marking an open event done from the card's button, as its own supervisor; the date is taken
    // away again.
    dm.events->setFiltered(false);
    QVariant open;
    for (int r = 0; r < dm.events->recordCount() && open.isNull(); ++r)
        if (dm.events->value(r, EventList::DoneDate).isNull())
            open = dm.events->key(r);
    dm.events->locateEvent(open);
    session.userId = dm.events->supervisor().toLongLong();
    const auto reopen = [&] {
        if (!events::isDone(dm.db(), open)) {
            std::fprintf(stderr, "the event was not marked done\n");
            std::exit(1);
        }
        dm.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact=NULL WHERE id=:e"), {{QStringLiteral("e"), open}});
        dm.events->refreshRows({open});
        repaint();
    };
    const Timed done = timed(
        repetitions, [&] { card.openForEvent(open, QString()); },
        [&] {
            card.findChild<QPushButton *>(objectNames::projectCard::DoneButton)->click();
            repaint();
        },
        reopen);
    const Timed doneBare = timed(repetitions, [] {}, [&] { events::markDone(dm.db(), open, session.userId); }, reopen);
    row(QStringLiteral("mark an event done, click to repaint, %1").arg(size), done.median, QStringLiteral("the write alone"),
        doneBare.median, QStringLiteral("≤ 0.1 s"), mib(done.growthKiB), done.median <= 0.1);
    if (!answers.texts(Messages::Kind::Error).isEmpty()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(answers.texts(Messages::Kind::Error).join(QLatin1Char('\n'))));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", QT_QPA_PLATFORM_SCREEN);
    QApplication app(argc, argv);
    try {
        if (argc == 2 && QByteArray(argv[1]) == "--floor")
            return runFloor();
        if (argc == 4 && QByteArray(argv[1]) == "--startup")
            return runStartup(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong());
        if (argc < 2) {
            std::fprintf(stderr, "usage: bench_window <database> [repetitions]\n");
            return 2;
        }
        const QString given = QString::fromLocal8Bit(argv[1]);
        const QString path = Database::isServerLocation(given) ? given : QFileInfo(given).absoluteFilePath();
        const int repetitions = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5;
        return runMeasurements(QCoreApplication::applicationFilePath(), path, repetitions);
    } catch (const Error &e) {
        std::fprintf(stderr, "%s: %s\n", e.what(), qPrintable(e.detail()));
        return 1;
    }
}
