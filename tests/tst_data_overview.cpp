// The supervisor's overview of every task: each task's state, its days to the deadline, the
// filters that combine, and the workload per executor counted from the same rows.
#include "data/database.h"
#include "data/dates.h"
#include "data/events.h"
#include "data/lists.h"
#include "data/reportstatus.h"
#include "support/workspace.h"

#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace lantira;
using State = TaskOverviewList::TaskState;

namespace {


// Two sections, two supervisors, two executors; tasks in every state and deadline position, one
// event done, one in the bin.
struct Tasks
{
    // The workspace comes first because members are initialised in the order declared. The ids
    // below come from calls on it, and the events need the sections and supervisors made before
    // them, as the tasks need the events and executors. Moving a line above what it uses would
    // pass on an id not yet set.
    test::Workspace ws;
    qint64 science = ws.addSection(QStringLiteral("Наука"));
    qint64 culture = ws.addSection(QStringLiteral("Культура"));
    qint64 boss = ws.addUser(QStringLiteral("Васильев В.В."), 1);
    qint64 otherBoss = ws.addUser(QStringLiteral("Григорьев Г.Г."), 1);
    qint64 first = ws.addUser(QStringLiteral("Алексеев А.А."));
    qint64 second = ws.addUser(QStringLiteral("Борисов Б.Б."));
    qint64 forum = ws.addEvent(science, QStringLiteral("Форум"), boss);
    qint64 show = ws.addEvent(culture, QStringLiteral("Выставка"), otherBoss);
    // The last argument gives the day the event was done, which the other events lack. Its task
    // Билеты is therefore hidden unless done events are shown, and its days are not counted.
    qint64 concert = ws.addEvent(science, QStringLiteral("Концерт"), boss, QStringLiteral("2026-01-01 00:00:00"),
                                 QStringLiteral("10.01.2026"));
    qint64 binned = ws.addEvent(science, QStringLiteral("Удалённое"), boss);

    // Deadlines are relative to today, so the days expected in the tests do not depend on the date
    // of the run. The offsets sit on the borders tested: -1 and 0 on either side of overdue, 7 and
    // 8 on either side of "due within 7 days".
    qint64 program = ws.addTask(forum, first, QStringLiteral("Программа"), test::daysFromToday(-3));
    qint64 hall = ws.addTask(forum, first, QStringLiteral("Зал"), test::daysFromToday(0));
    qint64 guests = ws.addTask(forum, second, QStringLiteral("Гости"), test::daysFromToday(5));
    qint64 poster = ws.addTask(forum, second, QStringLiteral("Афиша"), test::daysFromToday(20));
    qint64 summary = ws.addTask(forum, first, QStringLiteral("Отчёт"), test::daysFromToday(-10));
    qint64 stands = ws.addTask(show, second, QStringLiteral("Стенды"), test::daysFromToday(-1));
    qint64 tickets = ws.addTask(concert, first, QStringLiteral("Билеты"), test::daysFromToday(-30));
    // Belongs to the event that goes into the bin. Its New report would raise the awaiting review
    // count of Алексеев if the bin were ignored, so a leak shows in the workload as well as in the
    // list.
    qint64 gone = ws.addTask(binned, first, QStringLiteral("Ничего"), test::daysFromToday(-2));
    qint64 buffet = ws.addTask(forum, first, QStringLiteral("Буфет"), test::daysFromToday(7));
    qint64 tree = ws.addTask(forum, second, QStringLiteral("Ёлка"), test::daysFromToday(8));
    qint64 stage = ws.addTask(show, first, QStringLiteral("Сцена"), test::daysFromToday(3));

    // The body runs once the ids above exist. The tasks that get no report here (program, tickets,
    // buffet and tree) are the ones expected in the state NoReport.
    Tasks()
    {
        ws.addReport(hall, first, int(ReportStatus::New));
        ws.addReport(guests, second, int(ReportStatus::Rejected));
        // Two versions with dates of their own: version 2, still New, decides the state although
        // version 1 was rejected, and its 05.02.2026 is the report date expected for Афиша.
        ws.addReport(poster, second, int(ReportStatus::Rejected), 1, {}, QStringLiteral("a.pdf"), 1, QStringLiteral("01.02.2026"));
        ws.addReport(poster, second, int(ReportStatus::New), 2, {}, QStringLiteral("b.pdf"), 1, QStringLiteral("05.02.2026"));
        // Accepted before its deadline passed.
        ws.addReport(summary, first, int(ReportStatus::Accepted));
        ws.addReport(stands, second, int(ReportStatus::Rejected));
        // An accepted version with a later one judged again: the task stays accepted.
        ws.addReport(stage, first, int(ReportStatus::Accepted), 1);
        ws.addReport(stage, first, int(ReportStatus::Rejected), 2);
        ws.addReport(gone, first, int(ReportStatus::New));
        // Comes last, when the event already has its task and report. Eleven tasks were added, so
        // ten are left to list.
        events::remove(ws.db(), binned, boss);
    }

    // Turns the surname in a table row into an id, for supervisors and executors alike. An empty
    // or unknown name gives an invalid QVariant, which leaves the filter off, so a misspelt name
    // in a row would widen the result and not fail by itself.
    QVariant personNamed(const QString &name) const
    {
        if (name == QStringLiteral("Васильев"))
            return boss;
        if (name == QStringLiteral("Григорьев"))
            return otherBoss;
        if (name == QStringLiteral("Алексеев"))
            return first;
        if (name == QStringLiteral("Борисов"))
            return second;
        return {};
    }
    // Works as personNamed does: "" gives an invalid value and so no section filter.
    QVariant sectionNamed(const QString &name) const
    {
        if (name == QStringLiteral("Наука"))
            return science;
        if (name == QStringLiteral("Культура"))
            return culture;
        return {};
    }
    // The filters of a table row: names as the row gives them, a state of -1 for any.
    TaskOverviewList::Filters filters(const QString &section, const QString &supervisor, const QString &executor,
                                      int state) const
    {
        TaskOverviewList::Filters f;
        f.section = sectionNamed(section);
        f.supervisor = personNamed(supervisor);
        f.executor = personNamed(executor);
        // For -1 the state stays unset. From 0 up the number is cast back, so a row has to store
        // int(State::...) and nothing else.
        if (state >= 0)
            f.state = State(state);
        return f;
    }
};

// The texts of the tasks listed, in the list's order.
QStringList texts(const TaskOverviewList &list)
{
    QStringList all;
    for (int row = 0; row < list.recordCount(); ++row)
        all << list.value(row, TaskOverviewList::Text).toString();
    return all;
}

// Works on a copy and leaves the caller's list alone. It serves checks of which tasks are shown,
// where their order does not matter.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Each executor's counts: name, open, overdue, awaiting review, rejected.
QStringList workload(const TaskOverviewList &list)
{
    // One line per executor makes a mismatch easy to read. The counts overlap: Стенды, rejected
    // and a day late, adds one to open, to overdue and to rejected at once.
    QStringList all;
    for (const TaskOverviewList::Workload &w : list.workload())
        all << QStringLiteral("%1 %2 %3 %4 %5").arg(w.name).arg(w.open).arg(w.overdue).arg(w.awaitingReview).arg(w.rejected);
    return all;
}

TaskOverviewList::Filters everything()
{
    // Filters as first made hide done events, so this flag alone brings Билеты in; nothing else is
    // narrowed.
    TaskOverviewList::Filters f;
    f.showDoneEvents = true;
    return f;
}

} // namespace

// Qt Test runs a slot that has a _data partner once per row of its table. Each test function
// builds its own Tasks and list, so the expected numbers start from the same rows and a test may
// change them freely.
class OverviewTest : public QObject
{
    Q_OBJECT

private slots:
    void eachTasksStateAndDays_data();
    void eachTasksStateAndDays();
    void filtersCombine_data();
    void filtersCombine();
    void daysSortAsNumbers();
    void workloadPerExecutor_data();
    void workloadPerExecutor();
    void filtersAndWorkloadFollowRereading();
};

void OverviewTest::eachTasksStateAndDays_data()
{
    QTest::addColumn<QString>("task");
    QTest::addColumn<QString>("state");
    // Days are compared as text so that "" can mean "not counted". A number could not say that,
    // since 0 is a deadline today.
    QTest::addColumn<QString>("days");
    QTest::addColumn<bool>("overdue");
    QTest::addColumn<QString>("newestReport");
    QTest::newRow("no report, deadline passed") << "Программа" << "Нет отчета" << "-3" << true << "";
    // Overdue starts below zero: a deadline today gives 0 and is not overdue, while Стенды at -1
    // is. Reports added without a date of their own are expected with 20.02.2026.
    QTest::newRow("new report, deadline today") << "Зал" << "Ждет проверки" << "0" << false << "20.02.2026";
    QTest::newRow("rejected, deadline ahead") << "Гости" << "Отклонен" << "5" << false << "20.02.2026";
    QTest::newRow("new version after a rejection") << "Афиша" << "Ждет проверки" << "20" << false << "05.02.2026";
    // The deadline was ten days ago, but an accepted task has no days counted, so it is not
    // overdue either.
    QTest::newRow("accepted, deadline passed since") << "Отчёт" << "Принят" << "" << false << "20.02.2026";
    QTest::newRow("rejected, deadline passed") << "Стенды" << "Отклонен" << "-1" << true << "20.02.2026";
    // The same holds for a done event: thirty days past the deadline, with no report, and still
    // neither days nor overdue.
    QTest::newRow("event done") << "Билеты" << "Нет отчета" << "" << false << "";
    QTest::newRow("deadline at the end of a week") << "Буфет" << "Нет отчета" << "7" << false << "";
    // The deadline is three days ahead and the days are blank all the same: acceptance ends the
    // count before a deadline as well as after it.
    QTest::newRow("an accepted older version") << "Сцена" << "Принят" << "" << false << "20.02.2026";
}

void OverviewTest::eachTasksStateAndDays()
{
    QFETCH(QString, task);
    QFETCH(QString, state);
    QFETCH(QString, days);
    QFETCH(bool, overdue);
    QFETCH(QString, newestReport);
    Tasks t;
    TaskOverviewList list(t.ws.db(), nullptr);
    // Done events have to be shown, or the row for Билеты would not be found below.
    list.setFilters(everything());
    list.open();
    // The event in the bin is not listed; every other task is.
    QCOMPARE(list.recordCount(), 10);
    QVERIFY(!texts(list).contains(QStringLiteral("Ничего")));
    // indexOf gives -1 for a task not listed, and the check after it ends the test before that
    // could be used as a row.
    const int row = int(texts(list).indexOf(task));
    QVERIFY(row >= 0);
    QCOMPARE(TaskOverviewList::stateName(list.state(row)), state);
    // The state a second way: the cell's own value turned into text must agree with the typed call
    // above.
    QCOMPARE(TaskOverviewList::stateText(list.value(row, TaskOverviewList::State).toString()), state);
    const std::optional<qint64> left = list.daysLeft(row);
    // The condition asks whether the optional holds a value, not whether it is other than zero. So
    // Зал gives "0", and a task without counted days gives "".
    QCOMPARE(left ? QString::number(*left) : QString(), days);
    QCOMPARE(TaskOverviewList::daysText(list.value(row, TaskOverviewList::DaysDeadline).toString()), days);
    QCOMPARE(list.isOverdue(row), overdue);
    QCOMPARE(list.value(row, TaskOverviewList::ReportDate).toString(), newestReport);
    // Билеты is the one listed task whose event is done.
    QCOMPARE(list.isEventDone(row), task == QStringLiteral("Билеты"));
}

void OverviewTest::filtersCombine_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("supervisor");
    QTest::addColumn<QString>("executor");
    QTest::addColumn<int>("state"); // -1: any
    QTest::addColumn<bool>("overdue");
    QTest::addColumn<int>("within"); // -1: off
    QTest::addColumn<bool>("showDone");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("shown");
    // The ten tasks outside the bin without Билеты. The check sorts both sides, so the order
    // written here is free.
    const QStringList open{"Программа", "Зал", "Гости", "Афиша", "Отчёт", "Стенды", "Буфет", "Ёлка", "Сцена"};
    // The tasks of the event Форум. They are also what the section Наука and the supervisor
    // Васильев give while done events are hidden, because Концерт is in the same section under the
    // same supervisor.
    const QStringList forum{"Программа", "Зал", "Гости", "Афиша", "Отчёт", "Буфет", "Ёлка"};
    QTest::newRow("none: done events hidden") << "" << "" << "" << -1 << false << -1 << false << "" << open;
    QTest::newRow("done events shown") << "" << "" << "" << -1 << false << -1 << true << "" << (open + QStringList{"Билеты"});
    QTest::newRow("section") << "Наука" << "" << "" << -1 << false << -1 << false << "" << forum;
    QTest::newRow("other section") << "Культура" << "" << "" << -1 << false << -1 << false << "" << QStringList{"Стенды", "Сцена"};
    QTest::newRow("supervisor") << "" << "Григорьев" << "" << -1 << false << -1 << false << "" << QStringList{"Стенды", "Сцена"};
    QTest::newRow("supervisor with done events") << "" << "Васильев" << "" << -1 << false << -1 << true << ""
                                                 << (forum + QStringList{"Билеты"});
    QTest::newRow("executor") << "" << "" << "Алексеев" << -1 << false << -1 << false << ""
                              << QStringList{"Программа", "Зал", "Отчёт", "Буфет", "Сцена"};
    QTest::newRow("no report") << "" << "" << "" << int(State::NoReport) << false << -1 << false << ""
                               << QStringList{"Программа", "Буфет", "Ёлка"};
    QTest::newRow("no report, done events too") << "" << "" << "" << int(State::NoReport) << false << -1 << true << ""
                                                << QStringList{"Программа", "Билеты", "Буфет", "Ёлка"};
    QTest::newRow("awaiting review") << "" << "" << "" << int(State::AwaitingReview) << false << -1 << false << ""
                                     << QStringList{"Зал", "Афиша"};
    QTest::newRow("rejected") << "" << "" << "" << int(State::Rejected) << false << -1 << false << ""
                              << QStringList{"Гости", "Стенды"};
    QTest::newRow("accepted") << "" << "" << "" << int(State::Accepted) << false << -1 << false << ""
                              << QStringList{"Отчёт", "Сцена"};
    // Done events are shown on purpose, to prove that Билеты at -30 stays out. Отчёт at -10 stays
    // out as well, being accepted.
    QTest::newRow("overdue, a done event's never") << "" << "" << "" << -1 << true << -1 << true << ""
                                                   << QStringList{"Программа", "Стенды"};
    // The range is 0 to 7: Зал at 0 and Буфет at 7 are in, Ёлка at 8 and the overdue tasks are
    // out. Сцена is due in three days but accepted, so it has no days to compare.
    QTest::newRow("due within 7 days, both ends in") << "" << "" << "" << -1 << false << 7 << false << ""
                                                     << QStringList{"Зал", "Гости", "Буфет"};
    QTest::newRow("due today") << "" << "" << "" << -1 << false << 0 << false << "" << QStringList{"Зал"};
    QTest::newRow("search, ё as е and case ignored") << "" << "" << "" << -1 << false << -1 << false << "ЕЛ"
                                                     << QStringList{"Ёлка"};
    // The blanks around the text are dropped, and the match is in the event's name: neither task
    // has the word in its own text.
    QTest::newRow("search in event names") << "" << "" << "" << -1 << false << -1 << false << " выставк "
                                           << QStringList{"Стенды", "Сцена"};
    QTest::newRow("executor, overdue") << "" << "" << "Борисов" << -1 << true << -1 << false << "" << QStringList{"Стенды"};
    QTest::newRow("section, rejected") << "Наука" << "" << "" << int(State::Rejected) << false << -1 << false << ""
                                       << QStringList{"Гости"};
    QTest::newRow("supervisor, executor, due within 7") << "" << "Васильев" << "Алексеев" << -1 << false << 7 << false << ""
                                                        << QStringList{"Зал", "Буфет"};
    QTest::newRow("search, awaiting review") << "" << "" << "" << int(State::AwaitingReview) << false << -1 << false
                                             << "форум" << QStringList{"Зал", "Афиша"};
    // Overdue needs a number below 0 and due within 7 needs 0 to 7, so no task can pass both. The
    // filters narrow each other and do not add up.
    QTest::newRow("overdue and due within: none") << "" << "" << "" << -1 << true << 7 << false << "" << QStringList{};
}

void OverviewTest::filtersCombine()
{
    QFETCH(QString, section);
    QFETCH(QString, supervisor);
    QFETCH(QString, executor);
    QFETCH(int, state);
    QFETCH(bool, overdue);
    QFETCH(int, within);
    QFETCH(bool, showDone);
    QFETCH(QString, search);
    QFETCH(QStringList, shown);
    Tasks t;
    TaskOverviewList list(t.ws.db(), nullptr);
    // Opened before the filters are set, so that setFilters has to work on rows already read. The
    // second list below takes the opposite order.
    list.open();
    TaskOverviewList::Filters f = t.filters(section, supervisor, executor, state);
    f.overdueOnly = overdue;
    // Zero is a real limit, meaning due today; only a negative number leaves the filter off.
    if (within >= 0)
        f.dueWithinDays = within;
    f.showDoneEvents = showDone;
    f.search = search;
    list.setFilters(f);
    QCOMPARE(sorted(texts(list)), sorted(shown));
    // Set before the reading, the same.
    TaskOverviewList before(t.ws.db(), nullptr);
    before.setFilters(f);
    before.open();
    // Compared without sorting: both ways must give the same order too, not just the same tasks.
    QCOMPARE(texts(before), texts(list));
}

void OverviewTest::daysSortAsNumbers()
{
    Tasks t;
    TaskOverviewList list(t.ws.db(), nullptr);
    list.open();
    list.sortBy(TaskOverviewList::DaysDeadline, Qt::AscendingOrder);
    // Captures the list by reference, so each call reads the rows as the latest sort left them.
    const auto days = [&list] {
        QStringList all;
        for (int row = 0; row < list.recordCount(); ++row)
            all << TaskOverviewList::daysText(list.value(row, TaskOverviewList::DaysDeadline).toString());
        return all;
    };
    // By number, not by the characters of the text ("-1" before "-3", "20" before "5"); the
    // tasks without counted days together at one end.
    QCOMPARE(days(), (QStringList{"-3", "-1", "0", "5", "7", "8", "20", "", ""}));
    list.sortBy(TaskOverviewList::DaysDeadline, Qt::DescendingOrder);
    // The exact reverse of the ascending order, so the two accepted tasks with blank days move
    // from the end to the front.
    QCOMPARE(days(), (QStringList{"", "", "20", "8", "7", "5", "0", "-1", "-3"}));
    // States sort by their place in the workflow and not by their names: by the alphabet "Ждет
    // проверки" would come before "Нет отчета".
    list.sortBy(TaskOverviewList::State, Qt::AscendingOrder);
    QCOMPARE(TaskOverviewList::stateName(list.state(0)), QStringLiteral("Нет отчета"));
    QCOMPARE(TaskOverviewList::stateName(list.state(list.recordCount() - 1)), QStringLiteral("Принят"));
}

void OverviewTest::workloadPerExecutor_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("supervisor");
    QTest::addColumn<QString>("executor");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("showDone");
    QTest::addColumn<QStringList>("counts");
    // Name, open, overdue, awaiting review, rejected.
    const QStringList all{"Алексеев А.А. 3 1 1 0", "Борисов Б.Б. 4 1 1 2"};
    // Алексеев has Программа, Зал and Буфет open, Программа overdue and Зал awaiting review; his
    // two accepted tasks do not count. Борисов has Гости, Афиша, Стенды and Ёлка open, Стенды
    // overdue, Афиша awaiting review, Гости and Стенды rejected.
    QTest::newRow("every task") << "" << "" << "" << -1 << false << all;
    QTest::newRow("a done event's tasks are not open") << "" << "" << "" << -1 << true << all;
    QTest::newRow("executor and state filters not applied") << "" << "" << "Алексеев" << int(State::Accepted) << false << all;
    // Алексеев has just the accepted Сцена in this section: he stays listed, with zeros.
    QTest::newRow("section") << "Культура" << "" << "" << -1 << false << QStringList{"Алексеев А.А. 0 0 0 0", "Борисов Б.Б. 1 1 0 1"};
    // Without Стенды, which is under Григорьев, Борисов loses one open, one overdue and one
    // rejected task.
    QTest::newRow("supervisor") << "" << "Васильев" << "" << -1 << false << QStringList{"Алексеев А.А. 3 1 1 0", "Борисов Б.Б. 3 0 1 1"};
}

void OverviewTest::workloadPerExecutor()
{
    QFETCH(QString, section);
    QFETCH(QString, supervisor);
    QFETCH(QString, executor);
    QFETCH(int, state);
    QFETCH(bool, showDone);
    QFETCH(QStringList, counts);
    Tasks t;
    TaskOverviewList list(t.ws.db(), nullptr);
    list.open();
    TaskOverviewList::Filters f = t.filters(section, supervisor, executor, state);
    f.showDoneEvents = showDone;
    // Made after open, so that it counts the signals of setFilters alone.
    QSignalSpy changed(&list, &TaskOverviewList::workloadChanged);
    list.setFilters(f);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(workload(list), counts);
    // Checks that a count carries the executor's id and not just the name.
    QCOMPARE(list.workload().first().executor.toLongLong(), t.first);
    // A sort counts the same.
    list.sortBy(TaskOverviewList::ExecutorName, Qt::DescendingOrder);
    QCOMPARE(workload(list), counts);
}

void OverviewTest::filtersAndWorkloadFollowRereading()
{
    Tasks t;
    TaskOverviewList list(t.ws.db(), nullptr);
    TaskOverviewList::Filters f;
    // Both filters and the sort are set once and not touched again, so whatever the later checks
    // show was kept by the list itself.
    f.executor = t.first;
    f.state = State::NoReport;
    list.setFilters(f);
    list.open();
    list.sortBy(TaskOverviewList::Text, Qt::AscendingOrder);
    QCOMPARE(texts(list), (QStringList{"Буфет", "Программа"}));
    QCOMPARE(workload(list), (QStringList{"Алексеев А.А. 3 1 1 0", "Борисов Б.Б. 4 1 1 2"}));

    // Another copy: a report for one task, a new task for each executor, a task accepted.
    t.ws.addReport(t.program, t.first, int(ReportStatus::New));
    t.ws.addTask(t.forum, t.first, QStringLiteral("Аренда"), test::daysFromToday(-5));
    t.ws.addTask(t.show, t.second, QStringLiteral("Свет"), test::daysFromToday(1));
    // Written straight to the database, so the list learns of it only by reading again. Гости goes
    // from rejected to accepted.
    t.ws.db().exec(QStringLiteral("UPDATE otcet SET good=:g WHERE id_ispoln=:t"),
                   {{QStringLiteral("g"), int(ReportStatus::Accepted)}, {QStringLiteral("t"), t.guests}});
    // Made after the changes and before the reading, so that the one signal counted is the one
    // from refresh.
    QSignalSpy changed(&list, &TaskOverviewList::workloadChanged);
    list.refresh();
    QCOMPARE(changed.count(), 1);
    // The filters and the sort stay.
    QCOMPARE(texts(list), (QStringList{"Аренда", "Буфет"}));
    // Алексеев gains the overdue Аренда, and Программа now awaits review: 4 open, 2 overdue, 2
    // awaiting. Борисов loses Гости and gains Свет, so he still has 4 open but one rejected task
    // fewer.
    QCOMPARE(workload(list), (QStringList{"Алексеев А.А. 4 2 2 0", "Борисов Б.Б. 4 1 1 1"}));

    // The event done: its tasks leave the open ones.
    t.ws.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact='10.03.2026' WHERE id=:e"), {{QStringLiteral("e"), t.forum}});
    list.refresh();
    // Аренда and Буфет both belong to Форум, now done, and the filters hide done events.
    QCOMPARE(texts(list), QStringList());
    // What counts now is the event Выставка: the accepted Сцена gives Алексеев zeros, Стенды and
    // Свет give Борисов two open tasks, one of them overdue and rejected.
    QCOMPARE(workload(list), (QStringList{"Алексеев А.А. 0 0 0 0", "Борисов Б.Б. 2 1 0 1"}));
    // Closing must clear the counts together with the rows they were taken from.
    list.close();
    QVERIFY(list.workload().isEmpty());
}

// Runs the tests under QCoreApplication, without a GUI. The .moc include has to follow the class,
// because Q_OBJECT is used in a source file and not in a header.
QTEST_GUILESS_MAIN(OverviewTest)
#include "tst_data_overview.moc"
