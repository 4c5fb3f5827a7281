// Every item model of the windows under Qt's model checker while the windows are used: the lists,
// the grids' models over them and the lookup boxes' name lists.
#include "data/assignments.h"
#include "data/datamodule.h"
#include "data/events.h"
#include "data/reports.h"
#include "support/people.h"
#include "ui/addeventwindow.h"
#include "ui/datagrid.h"
#include "ui/fieldlistmodel.h"
#include "ui/historywindow.h"
#include "ui/loginwindow.h"
#include "ui/mainwindow.h"
#include "ui/projectcardwindow.h"
#include "ui/projecttaskswindow.h"
#include "ui/sectionswindow.h"
#include "ui/yourtaskswindow.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QtTest>

using namespace lantira;

namespace {

// A checker on every model of ours under `root` (Qt's own, in its file dialogs, are left alone) that
// has none yet: it checks the model at once and again
// on every signal the model sends.
int checkModels(QObject *root)
{
    int checked = 0;
    QList<QAbstractItemModel *> models;
    for (DataSet *list : root->findChildren<DataSet *>())
        models << list;
    for (FieldListModel *names : root->findChildren<FieldListModel *>())
        models << names;
    for (DataGrid *grid : root->findChildren<DataGrid *>())
        models << grid->model();
    for (QAbstractItemModel *model : std::as_const(models)) {
        if (model->property("checked").toBool())
            continue;
        model->setProperty("checked", true);
        new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);
        ++checked;
    }
    return checked;
}

void clickTitles(DataGrid *grid)
{
    for (int column = 0; column < grid->horizontalHeader()->count(); ++column)
        for (int click = 0; click < 2; ++click)
            emit grid->horizontalHeader()->sectionClicked(column);
}

} // namespace

class ModelsTest : public QObject
{
    Q_OBJECT

private slots:
    void everyModelStaysSoundThroughTheDaysWork();
};

void ModelsTest::everyModelStaysSoundThroughTheDaysWork()
{
    test::ThreePeople f;
    const qint64 type = f.ws.addDocType(QStringLiteral("Протокол"));
    const qint64 other = f.ws.addSection(QStringLiteral("Спорт"));
    const qint64 event = f.ws.addEvent(f.section, QStringLiteral("Конференция"), f.boss);
    f.ws.addEvent(other, QStringLiteral("Кросс"), f.boss, QStringLiteral("2026-05-01 00:00:00"));
    const qint64 task = f.ws.addTask(event, f.first, QStringLiteral("Доклад"));
    f.ws.addTask(event, f.second, QStringLiteral("Зал"), QStringLiteral("01.01.2020"));
    const qint64 report = f.ws.addReport(task, f.first, int(ReportStatus::Rejected), 1, QByteArray(), QStringLiteral("r.pdf"), type);

    DataModule dm;
    QVERIFY(checkModels(&dm) >= 6);
    MainWindow main(dm, f.bossSession);
    main.applyLayout(true);
    ProjectCardWindow card(dm, f.bossSession);
    ProjectTasksWindow tasks(dm, f.bossSession);
    AddEventWindow add(dm);
    SectionsWindow sections(dm);
    LoginWindow login(dm);
    const Session executor{f.first, false};
    YourTasksWindow yours(dm, executor);
    for (QObject *window : std::initializer_list<QObject *>{&main, &card, &tasks, &add, &sections, &login, &yours})
        checkModels(window);

    // The main window: sort by every title, a section and back, a new event and a deletion re-read by key.
    clickTitles(main.eventsGrid());
    main.filterBySection(f.section);
    clickTitles(main.eventsGrid());
    const qint64 added = f.ws.addEvent(f.section, QStringLiteral("Бал"), f.boss, QStringLiteral("2026-04-01 00:00:00"));
    dm.events->refreshRows({added});
    dm.events->clearFilter();
    dm.events->setFiltered(false);
    events::remove(dm.db(), added, f.boss);
    dm.events->refreshRows({added});
    dm.events->refresh();

    // The card and the tasks window on the event: sorts, a verdict, a further version, a deletion.
    QVERIFY(dm.events->locateEvent(event));
    card.openForEvent(event, QString());
    checkModels(&card);
    clickTitles(card.findChild<DataGrid *>(QStringLiteral("sDBGrid1")));
    // The history beside it: sorted, then a verdict and a further version's verdict re-read.
    HistoryWindow history(dm.db());
    history.openForEvent(event, QStringLiteral("Конференция"));
    checkModels(&history);
    clickTitles(history.grid());
    reports::setStatus(dm.db(), report, ReportStatus::Rejected, f.boss, QStringLiteral("Нет подписи"));
    card.reports()->refresh();
    history.journal()->refresh();
    const qint64 second = f.ws.addReport(task, f.first, int(ReportStatus::New), 2, QByteArray(), QStringLiteral("r.pdf"), type);
    card.reports()->refresh();
    reports::setStatus(dm.db(), second, ReportStatus::Accepted, f.boss, QStringLiteral("Спасибо"));
    card.reports()->refresh();
    history.journal()->refresh();
    history.journal()->clearSort();
    tasks.openForEvent(event, QString());
    checkModels(&tasks);
    clickTitles(tasks.findChild<DataGrid *>(QStringLiteral("sDBGrid1")));
    const QVector<qint64> more =
        assignments::add(dm.db(), event, {{f.second, QStringLiteral("Афиша"), QStringLiteral("01.06.2026")}}, f.boss);
    tasks.assignments()->refreshRows(QVariantList(more.cbegin(), more.cend()));

    // The executor's window and the name lists of every box, read again.
    dm.myTasks->close();
    dm.myTasks->setPerson(f.first);
    dm.myTasks->open();
    checkModels(&yours);
    yours.chooseTask();
    clickTitles(yours.findChild<DataGrid *>(QStringLiteral("sDBGrid2")));
    for (DataSet *list : std::initializer_list<DataSet *>{dm.people, dm.sections, dm.supervisors, dm.documentTypes})
        list->refresh();
    // A name re-read by key reaches the boxes row by row.
    const qint64 music = f.ws.addSection(QStringLiteral("Музыка"));
    dm.sections->refreshRows({QVariant(music), QVariant(other)});
    dm.sections->refresh();
}

QTEST_MAIN(ModelsTest)
#include "tst_models.moc"
