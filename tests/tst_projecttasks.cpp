// The project tasks window: one event with its assignments, and further tasks handed out from it;
// its tasks changed and removed by the event's supervisor.
#include "data/assignments.h"
#include "data/datamodule.h"
#include "data/documents.h"
#include "data/events.h"
#include "data/files.h"
#include "data/lists.h"
#include "support/input.h"
#include "support/messagelog.h"
#include "support/people.h"
#include "support/workspace.h"
#include "ui/datagrid.h"
#include "ui/datebox.h"
#include "ui/eventpanel.h"
#include "ui/guard.h"
#include "ui/liverefresh.h"
#include "ui/lookupcombobox.h"
#include "ui/messages.h"
#include "ui/projecttaskswindow.h"
#include "ui/staginglist.h"
#include "ui/taskeditdialog.h"
#include "ui/weblabel.h"
#include "ui/windowparts.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace lantira;
using test::MessageLog;

namespace {

// An event with two assignments, a second event with one, and three people (Алексеев, Борисов, Васильев).
struct Fixture : test::ThreePeople
{
    qint64 event = ws.addEvent(
        section, QStringLiteral("Конференция & семинар"), boss, QStringLiteral("2026-03-01 00:00:00"), QVariant(),
        QStringLiteral("https://example.org/conf"), QByteArray("%PDF приказ\x00", 18), QStringLiteral("order.pdf"));
    qint64 empty = ws.addEvent(section, QStringLiteral("Выставка"), boss, QStringLiteral("2026-04-01 00:00:00"),
                               QStringLiteral("05.04.2026"));
    qint64 t1 = ws.addTask(event, second, QStringLiteral("Зал"), QStringLiteral("01.02.2026"));
    qint64 t2 = ws.addTask(event, first, QStringLiteral("Программа"), QStringLiteral("31.01.2026"));

    qint64 count(qint64 eventId)
    {
        return ws.db()
            .scalar(QStringLiteral("SELECT count(*) FROM ispolniteli WHERE id_proekti=:e"),
                    {{QStringLiteral("e"), eventId}})
            .toLongLong();
    }
    // A task's executor, text and deadline as stored now.
    QStringList stored(qint64 task)
    {
        const assignments::TaskFields t = assignments::fields(ws.db(), task);
        return {t.executor.toString(), t.text, t.deadline};
    }
    // The rows of the event's history.
    int journalRows(qint64 eventId)
    {
        JournalList journal(ws.db(), nullptr);
        journal.setEvent(eventId);
        journal.open();
        return journal.recordCount();
    }
    qint64 rows(const QString &statement) { return ws.db().scalar(statement).toLongLong(); }
};

// The window as the main window opens it for the person logged in (by default the fixture's
// supervisor): the event current in events, then openForEvent.
struct Form
{
    Form(const Fixture &f, qint64 eventId)
        : Form(f.bossSession, eventId)
    {
    }
    Form(const Session &person, qint64 eventId)
        : session(person)
        , w(dm, session)
    {
        dm.events->locateEvent(eventId);
        const QVariant url = dm.events->field(EventList::Link);
        w.openForEvent(eventId, url.isNull() ? QString() : url.toString());
        w.show();
    }
    template <typename T> T *get(QLatin1String name) { return w.findChild<T *>(name); }
    QString text(QLatin1String name) { return get<QLabel>(name)->text(); }
    QPushButton *add() { return get<QPushButton>(objectNames::projectTasks::AddButton); }
    StagingList *staging() { return w.staging(); }
    void stage(int personRow, const QString &task, const QDate &deadline)
    {
        test::clickRow(staging()->peopleGrid(), personRow);
        QTest::mouseClick(get<QPushButton>(objectNames::projectTasks::OpenPanelButton), Qt::LeftButton);
        staging()->taskEdit()->setText(task);
        staging()->deadlineBox()->setDate(deadline);
        QTest::mouseClick(staging()->addButton(), Qt::LeftButton);
    }
    // The executor, the text and the deadline of every listed assignment, in grid order.
    QList<QStringList> listed()
    {
        QList<QStringList> rows;
        AssignmentList *a = w.assignments();
        for (int r = 0; r < a->recordCount(); ++r)
            rows.append({a->value(r, AssignmentList::ExecutorName).toString(), a->text(r), a->deadline(r)});
        return rows;
    }

    DataGrid *grid() { return get<DataGrid>(objectNames::projectTasks::TasksGrid); }
    QAction *action(QLatin1String name) { return w.findChild<QAction *>(name); }
    // The tasks grid focused in the active window, where its keys work.
    void focusGrid()
    {
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        grid()->setFocus();
    }
    // Makes `task` the current row as a click on it does, the grid focused.
    void pick(qint64 task)
    {
        const int row = w.assignments()->rowOf(task);
        QVERIFY(row >= 0);
        test::clickRow(grid(), row);
        focusGrid();
        QCOMPARE(w.assignments()->currentRow(), row);
    }

    Session session;
    DataModule dm;
    ProjectTasksWindow w;
};

// What became of the task dialog a command was expected to open.
struct DialogRun
{
    bool opened = false;
    bool stayedOpen = false;
};

// Runs `act` in the task dialog that `command` opens; the dialog is closed afterwards (storing
// nothing more) when `act` left it open.
DialogRun inTaskDialog(QObject *context, const std::function<void()> &command,
                       const std::function<void(TaskEditDialog *)> &act = {})
{
    DialogRun run;
    QTimer::singleShot(0, context, [&run, &act] {
        auto *dialog = qobject_cast<TaskEditDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        run.opened = true;
        if (act)
            act(dialog);
        run.stayedOpen = dialog->isVisible();
        if (run.stayedOpen)
            dialog->done(QDialog::Rejected);
    });
    command();
    // A command that opened no dialog leaves the timer to find none.
    QCoreApplication::processEvents();
    return run;
}

void save(TaskEditDialog *dialog)
{
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
}

void typeTaskText(TaskEditDialog *dialog, const QString &text)
{
    dialog->textBox()->selectAll();
    if (text.isEmpty())
        QTest::keyClick(dialog->textBox(), Qt::Key_Delete);
    else
        test::typeText(dialog->textBox(), text);
}

void chooseExecutor(TaskEditDialog *dialog, const QString &name)
{
    LookupComboBox *box = dialog->executorBox();
    box->setCurrentIndex(box->findText(name));
}

} // namespace

class ProjectTasksTest : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the desktop's handler of the schemes the tests watch.
    void openUrl(const QUrl &url) { m_opened << url.toString(); }

private slots:
    void opensForTheEvent_data()
    {
        QTest::addColumn<bool>("withAssignments");
        QTest::newRow("event with assignments") << true;
        QTest::newRow("event without assignments") << false;
    }
    void opensForTheEvent()
    {
        QFETCH(bool, withAssignments);
        Fixture f;
        Form form(f, withAssignments ? f.event : f.empty);
        QCOMPARE(form.text(objectNames::eventPanel::Name),
                 withAssignments ? QStringLiteral("Конференция & семинар") : QStringLiteral("Выставка"));
        QCOMPARE(form.text(objectNames::eventPanel::PlanDate),
                 withAssignments ? QStringLiteral("01.03.2026") : QStringLiteral("01.04.2026"));
        QCOMPARE(form.text(objectNames::eventPanel::DoneDate),
                 withAssignments ? QString() : QStringLiteral("05.04.2026"));
        QCOMPARE(form.get<WebLabel>(objectNames::eventPanel::Link)->text(),
                 withAssignments ? QStringLiteral("https://example.org/conf") : QStringLiteral("https://example.org/"));
        const QList<QStringList> expected{
            {QStringLiteral("Борисов Б.Б."), QStringLiteral("Зал"), QStringLiteral("01.02.2026")},
            {QStringLiteral("Алексеев А.А."), QStringLiteral("Программа"), QStringLiteral("31.01.2026")}};
        QCOMPARE(form.listed(), withAssignments ? expected : QList<QStringList>());
        QCOMPARE(form.get<DataGrid>(objectNames::projectTasks::TasksGrid)->model()->rowCount(),
                 withAssignments ? 2 : 0);
        QCOMPARE(form.staging()->grid()->rowCount(), 0);
        QCOMPARE(form.staging()->grid()->horizontalHeaderItem(3)->text(), QStringLiteral("Срок исполнения"));
        QVERIFY(!form.add()->isEnabled());
    }

    void addsTheStagedTasks()
    {
        Fixture f;
        Form form(f, f.event);
        MessageLog log;
        form.stage(2, QStringLiteral("Доклад"), QDate(2099, 2, 10));
        QVERIFY(form.add()->isEnabled());
        form.stage(2, QStringLiteral("Стенд"), QDate(2099, 2, 11));
        QTest::mouseClick(form.add(), Qt::LeftButton);

        QCOMPARE(log.textsExcept(Messages::Kind::Error) + log.texts(Messages::Kind::Error), QStringList());
        QCOMPARE(f.count(f.event), 4);
        QCOMPARE(f.count(f.empty), 0);
        QCOMPARE(f.ws.db()
                     .scalar(QStringLiteral("SELECT count(*) FROM ispolniteli WHERE id_users=:u AND id_proekti=:e"),
                             {{QStringLiteral("u"), f.boss}, {QStringLiteral("e"), f.event}})
                     .toLongLong(),
                 2);
        const QList<QStringList> listed = form.listed();
        QCOMPARE(listed.size(), 4);
        QCOMPARE(listed.mid(2),
                 (QList<QStringList>{
                     {QStringLiteral("Васильев В.В."), QStringLiteral("Доклад"), QStringLiteral("10.02.2099")},
                     {QStringLiteral("Васильев В.В."), QStringLiteral("Стенд"), QStringLiteral("11.02.2099")}}));
        QVERIFY(form.w.isVisible());
        QCOMPARE(form.staging()->stagedTaskCount(), 1);
        QCOMPARE(form.staging()->grid()->rowCount(), 0);
        QVERIFY(!form.add()->isEnabled());
    }

    // An insert the database refuses: nothing is stored, and the staged entries stay to try again.
    void failureKeepsTheEntries()
    {
        Fixture f;
        f.ws.refuseTasks(QStringLiteral("Сбой"), QStringLiteral("задание отклонено"));
        Form form(f, f.event);
        MessageLog log;
        form.stage(0, QStringLiteral("Первое"), QDate(2099, 2, 10));
        form.stage(1, QStringLiteral("Сбой"), QDate(2099, 2, 10));
        QTest::mouseClick(form.add(), Qt::LeftButton);

        QCOMPARE(log.texts(Messages::Kind::Error).size(), 1);
        QVERIFY2(log.texts(Messages::Kind::Error).first().contains(QStringLiteral("задание отклонено")),
                 qPrintable(log.texts(Messages::Kind::Error).first()));
        QCOMPARE(f.count(f.event), 2);
        QCOMPARE(form.listed().size(), 2);
        QCOMPARE(form.staging()->grid()->rowCount(), 2);
        QVERIFY(form.add()->isEnabled());
        QVERIFY(form.w.isVisible());
    }

    void eventDeletedElsewhereClosesTheWindow_data()
    {
        // How the window meets the deletion, and the message that says so; whether the event was
        // also erased from the bin, where a deleted event keeps its tasks.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("erased");
        QTest::newRow("live refresh") << "live" << events::Gone << int(Messages::Kind::Information) << false;
        // The watcher waits while tasks are staged; F5 re-reads at once.
        QTest::newRow("F5 with a task staged") << "F5" << events::Gone << int(Messages::Kind::Information) << false;
        // An event in the bin changes no more, as any change of it is refused.
        QTest::newRow("Добавить") << "add" << events::Gone << int(Messages::Kind::Information) << false;
        // Its assignments would be stored where no list shows them.
        QTest::newRow("Добавить, erased") << "add" << assignments::EventGone << int(Messages::Kind::Error) << true;
    }

    void eventDeletedElsewhereClosesTheWindow()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        QFETCH(int, kind);
        QFETCH(bool, erased);
        Fixture f;
        Form form(f, f.event);
        ChangeWatcher watcher(form.dm.db());
        MessageLog log;
        if (how != QLatin1String("live")) {
            form.stage(0, QStringLiteral("Первое"), QDate(2099, 2, 10));
            QVERIFY(form.add()->isEnabled());
        }
        events::remove(f.ws.db(), f.event, f.boss);
        if (erased)
            events::erase(f.ws.db(), f.event, f.boss);
        if (how == QLatin1String("live"))
            QVERIFY(watcher.check());
        else if (how == QLatin1String("F5"))
            ListRefresher::of(&form.w)->refreshNow();
        else
            QTest::mouseClick(form.add(), Qt::LeftButton);
        QTRY_VERIFY(!form.w.isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(log.allTexts(), QStringList{message});
        QCOMPARE(int(log.shown.first().kind), kind);
        // Nothing more is offered on it, and nothing was stored.
        QVERIFY(!form.add()->isEnabled());
        QCOMPARE(form.staging()->grid()->rowCount(), 0);
        QCOMPARE(form.listed().size(), 0);
        QCOMPARE(f.ws.db().scalar(QStringLiteral("SELECT count(*) FROM ispolniteli")).toInt(), erased ? 0 : 2);
    }

    // The add controls follow the event shown: off for a done one, on again for an open one.
    void addControlsFollowTheEventShown()
    {
        Fixture f;
        Form form(f, f.empty);
        StagingList *list = form.staging();
        QPushButton *opener = form.get<QPushButton>(objectNames::projectTasks::OpenPanelButton);
        QCOMPARE(form.text(objectNames::eventPanel::DoneDate), QStringLiteral("05.04.2026"));
        QVERIFY(!opener->isEnabled());
        QVERIFY(!form.add()->isEnabled());
        // Neither Enter on a person nor any other way opens the panel.
        DataGrid *people = list->peopleGrid();
        people->setCurrentIndex(people->model()->index(0, 0));
        QTest::keyClick(people, Qt::Key_Return);
        list->openPanel();
        QVERIFY(!list->panel()->isVisible());

        form.dm.events->locateEvent(f.event);
        form.w.openForEvent(f.event, QString());
        QVERIFY(opener->isEnabled());
        QTest::keyClick(people, Qt::Key_Return);
        QVERIFY(list->panel()->isVisible());
    }

    // The window shows the event open; another copy marks it done before "Добавить". The write
    // reads that inside its transaction, refuses with the card's message and stores nothing; the
    // window then shows the event done and turns its add controls off.
    void eventDoneMeanwhileTakesNoTasks()
    {
        Fixture f;
        Form form(f, f.event);
        MessageLog log;
        form.stage(0, QStringLiteral("Доклад"), QDate(2099, 2, 10));
        QVERIFY(form.add()->isEnabled());
        f.ws.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact='10.03.2026' WHERE id=:e"),
                       {{QStringLiteral("e"), f.event}});
        QCOMPARE(form.text(objectNames::eventPanel::DoneDate), QString());
        QTest::mouseClick(form.add(), Qt::LeftButton);

        QCOMPARE(log.texts(Messages::Kind::Information), QStringList{events::DoneRefusal});
        QCOMPARE(log.texts(Messages::Kind::Error), QStringList());
        QCOMPARE(f.count(f.event), 2);
        QCOMPARE(form.listed().size(), 2);
        QCOMPARE(form.text(objectNames::eventPanel::DoneDate), QStringLiteral("10.03.2026"));
        QVERIFY(!form.add()->isEnabled());
        QVERIFY(!form.get<QPushButton>(objectNames::projectTasks::OpenPanelButton)->isEnabled());
        QVERIFY(form.w.isVisible());
    }

    // Another supervisor's event is listed with its tasks, and nothing is added to it: the opener
    // of the task panel and "Добавить" are off and say why, and so does the status bar. The
    // window turns to one's own event with everything on again.
    void anotherSupervisorsEventTakesNoTasks()
    {
        Fixture f;
        const qint64 colleague = f.ws.addUser(QStringLiteral("Григорьев Г.Г."), 1);
        const qint64 theirs = f.ws.addEvent(f.section, QStringLiteral("Семинар"), colleague);
        f.ws.addTask(theirs, f.first, QStringLiteral("Доклад"));
        const QString reason = events::SupervisedByAnother.arg(QStringLiteral("Григорьев Г.Г."));
        Form form(f, theirs);
        QPushButton *opener = form.get<QPushButton>(objectNames::projectTasks::OpenPanelButton);
        QCOMPARE(form.listed().size(), 1);
        QVERIFY(!opener->isEnabled());
        QCOMPARE(opener->toolTip(), reason);
        QVERIFY(!form.add()->isEnabled());
        QCOMPARE(form.add()->toolTip(), reason);
        QCOMPARE(form.w.readOnlyNote()->text(), reason);
        // Enter on a person opens no panel either; the order can still be read.
        DataGrid *people = form.staging()->peopleGrid();
        people->setCurrentIndex(people->model()->index(0, 0));
        QTest::keyClick(people, Qt::Key_Return);
        QVERIFY(!form.staging()->panel()->isVisible());
        QVERIFY(form.get<QPushButton>(objectNames::parts::OrderDownloadButton)->isEnabled());
        // Reached all the same, the command says why and stores nothing.
        MessageLog log;
        runGuarded(&form.w, [&] { form.w.addTasks(); });
        QCOMPARE(log.allTexts(), QStringList{reason});
        QCOMPARE(f.count(theirs), 1);

        form.dm.events->locateEvent(f.event);
        form.w.openForEvent(f.event, QString());
        QVERIFY(opener->isEnabled());
        QCOMPARE(opener->toolTip(), StagingList::OpenHint);
        QCOMPARE(form.add()->toolTip(), QString());
        QCOMPARE(form.w.readOnlyNote()->text(), QString());
        form.stage(0, QStringLiteral("Стенд"), QDate(2099, 2, 10));
        QTest::mouseClick(form.add(), Qt::LeftButton);
        QCOMPARE(log.allTexts(), QStringList{reason});
        QCOMPARE(f.count(f.event), 3);
    }

    // Each change through the dialog, opened by F2 on the task: stored with only that row read
    // again, or refused with the reason while the dialog keeps what was typed and nothing is written.
    void editsTheTask_data()
    {
        QTest::addColumn<int>("reports");
        QTest::addColumn<QString>("executor"); // chosen in the box; empty: left as it is
        QTest::addColumn<QString>("typed");    // typed over the text; null: left as it is
        QTest::addColumn<QDate>("deadline");   // picked; invalid: left as it is
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("refusal");
        const QString borisov = QStringLiteral("Борисов Б.Б.");
        const QString vasiliev = QStringLiteral("Васильев В.В.");
        const QString hall = QStringLiteral("Зал");
        const QString old = QStringLiteral("01.02.2026");
        const QDate march(2099, 3, 10);
        const QString marchText = QStringLiteral("10.03.2099");
        const QString stage = QStringLiteral("Зал и сцена");
        // Stored executors by name; the test looks up their keys.
        QTest::newRow("text") << 0 << QString() << stage << QDate() << QStringList{borisov, stage, old} << QString();
        QTest::newRow("deadline") << 0 << QString() << QString() << march << QStringList{borisov, hall, marchText}
                                  << QString();
        QTest::newRow("executor without reports")
            << 0 << vasiliev << QString() << QDate() << QStringList{vasiliev, hall, old} << QString();
        QTest::newRow("all three") << 0 << vasiliev << stage << march << QStringList{vasiliev, stage, marchText}
                                   << QString();
        // Reports keep the executor, never the text or the deadline.
        QTest::newRow("text and deadline with reports")
            << 2 << QString() << stage << march << QStringList{borisov, stage, marchText} << QString();
        QTest::newRow("executor with reports") << 2 << vasiliev << stage << QDate() << QStringList{borisov, hall, old}
                                               << assignments::ReassignHasReports.arg(2);
        QTest::newRow("blank text") << 0 << QString() << QStringLiteral("   ") << march
                                    << QStringList{borisov, hall, old} << assignments::TextMissing;
        QTest::newRow("empty text") << 0 << QString() << QStringLiteral("") << QDate()
                                    << QStringList{borisov, hall, old} << assignments::TextMissing;
        // The box takes no character past the column's width.
        QTest::newRow("over-long text") << 0 << QString() << QString(160, QChar(0x0416)) << QDate()
                                        << QStringList{borisov, QString(150, QChar(0x0416)), old} << QString();
        // "Сохранить" with nothing changed writes nothing.
        QTest::newRow("nothing changed") << 0 << QString() << QString() << QDate() << QStringList{borisov, hall, old}
                                         << QString();
    }
    void editsTheTask()
    {
        QFETCH(int, reports);
        QFETCH(QString, executor);
        QFETCH(QString, typed);
        QFETCH(QDate, deadline);
        QFETCH(QStringList, stored);
        QFETCH(QString, refusal);
        Fixture f;
        for (int i = 0; i < reports; ++i)
            f.ws.addReport(f.t1, f.second, 2, i + 1);
        const QMap<QString, QString> keys{{QStringLiteral("Борисов Б.Б."), QString::number(f.second)},
                                          {QStringLiteral("Васильев В.В."), QString::number(f.boss)}};
        const QStringList before = f.stored(f.t1);
        const int journal = f.journalRows(f.event);
        Form form(f, f.event);
        form.pick(f.t1);
        // The staging list's chosen executor, which the dialog's box must leave where it was.
        test::clickRow(form.staging()->peopleGrid(), 1);
        form.focusGrid();
        const QVariant staged = form.dm.people->key();
        MessageLog log;
        const DialogRun run = inTaskDialog(
            &form.w, [&] { QTest::keyClick(form.grid(), Qt::Key_F2); },
            [&](TaskEditDialog *d) {
                QCOMPARE(d->executorBox()->currentText(), QStringLiteral("Борисов Б.Б."));
                QCOMPARE(d->textBox()->text(), QStringLiteral("Зал"));
                QCOMPARE(d->deadlineBox()->text(), QStringLiteral("01.02.2026"));
                if (!executor.isEmpty())
                    chooseExecutor(d, executor);
                if (!typed.isNull())
                    typeTaskText(d, typed);
                if (deadline.isValid())
                    d->deadlineBox()->setDate(deadline);
                const QString text = d->textBox()->text();
                save(d);
                // A refusal keeps what was typed.
                QCOMPARE(d->textBox()->text(), text);
            });
        QVERIFY(run.opened);
        QCOMPARE(log.allTexts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
        QCOMPARE(run.stayedOpen, !refusal.isEmpty());
        QStringList expected = stored;
        expected[0] = keys.value(stored.first());
        QCOMPARE(f.stored(f.t1), expected);
        // The grid shows what is stored, the task still current.
        const int row = form.w.assignments()->rowOf(f.t1);
        QCOMPARE(form.listed().at(row), stored);
        QCOMPARE(form.w.assignments()->currentRow(), row);
        QCOMPARE(form.dm.people->key(), staged);
        // Each stored change is in the event's history; a refusal or no change leaves none.
        if (f.stored(f.t1) == before)
            QCOMPARE(f.journalRows(f.event), journal);
        else
            QVERIFY(f.journalRows(f.event) > journal);
    }

    // Another copy changed the task while the dialog was open: nothing is written over it, the
    // dialog shows its change in what was left alone and keeps what was typed, and the next
    // "Сохранить" stores both.
    void changeMeanwhileIsShownAndKept()
    {
        Fixture f;
        Form form(f, f.event);
        form.pick(f.t1);
        MessageLog log;
        const DialogRun run = inTaskDialog(
            &form.w, [&] { QTest::keyClick(form.grid(), Qt::Key_F2); },
            [&](TaskEditDialog *d) {
                d->deadlineBox()->setDate(QDate(2099, 3, 10));
                f.ws.db().exec(QStringLiteral("UPDATE ispolniteli SET opis=:t WHERE id=:k"),
                               {{QStringLiteral("t"), QStringLiteral("Сцена")}, {QStringLiteral("k"), f.t1}});
                save(d);
                QCOMPARE(log.allTexts(), QStringList{assignments::TaskChangedMeanwhile});
                QVERIFY(d->isVisible());
                QCOMPARE(f.stored(f.t1).mid(1), (QStringList{QStringLiteral("Сцена"), QStringLiteral("01.02.2026")}));
                QCOMPARE(d->textBox()->text(), QStringLiteral("Сцена"));
                QCOMPARE(d->deadlineBox()->text(), QStringLiteral("10.03.2099"));
                save(d);
            });
        QVERIFY(run.opened);
        QVERIFY(!run.stayedOpen);
        QCOMPARE(log.allTexts(), QStringList{assignments::TaskChangedMeanwhile});
        QCOMPARE(f.stored(f.t1).mid(1), (QStringList{QStringLiteral("Сцена"), QStringLiteral("10.03.2099")}));
        QCOMPARE(form.listed().at(form.w.assignments()->rowOf(f.t1)),
                 (QStringList{QStringLiteral("Борисов Б.Б."), QStringLiteral("Сцена"), QStringLiteral("10.03.2099")}));
    }

    // A person who left (no longer let in) is not among the executors to choose, and their task
    // is still theirs: the box names them, and a change of its text stores the text alone.
    void executorWhoLeftKeepsTheTask()
    {
        Fixture f;
        f.ws.db().exec(QStringLiteral("UPDATE users SET mon=0 WHERE id=:u"), {{QStringLiteral("u"), f.second}});
        Form form(f, f.event);
        form.pick(f.t1);
        MessageLog log;
        const DialogRun run = inTaskDialog(
            &form.w, [&] { QTest::keyClick(form.grid(), Qt::Key_F2); },
            [&](TaskEditDialog *d) {
                QCOMPARE(d->executorBox()->currentIndex(), -1);
                QCOMPARE(d->executorBox()->placeholderText(), QStringLiteral("Борисов Б.Б."));
                QVERIFY(!d->changed());
                typeTaskText(d, QStringLiteral("Зал и сцена"));
                save(d);
            });
        QVERIFY(run.opened);
        QCOMPARE(log.allTexts(), QStringList());
        QVERIFY(!run.stayedOpen);
        QCOMPARE(f.stored(f.t1),
                 (QStringList{QString::number(f.second), QStringLiteral("Зал и сцена"), QStringLiteral("01.02.2026")}));
    }

    // A deadline newly given in the past is asked about first, as when staging; "Нет" stores
    // nothing and keeps the dialog. A deadline already past and left alone is not asked about.
    void pastDeadlineAsksFirst_data()
    {
        QTest::addColumn<bool>("pickPast");
        QTest::addColumn<bool>("answer");
        QTest::newRow("past, Да") << true << true;
        QTest::newRow("past, Нет") << true << false;
        QTest::newRow("stored past deadline left alone") << false << true;
    }
    void pastDeadlineAsksFirst()
    {
        QFETCH(bool, pickPast);
        QFETCH(bool, answer);
        Fixture f;
        Form form(f, f.event);
        form.pick(f.t1);
        MessageLog log(answer);
        const QDate past = QDate::currentDate().addDays(-3);
        const DialogRun run = inTaskDialog(
            &form.w, [&] { QTest::keyClick(form.grid(), Qt::Key_F2); },
            [&](TaskEditDialog *d) {
                if (pickPast)
                    d->deadlineBox()->setDate(past);
                typeTaskText(d, QStringLiteral("Зал и сцена"));
                save(d);
            });
        QCOMPARE(log.allTexts(), pickPast ? QStringList{assignments::PastDeadlineChangeQuestion} : QStringList());
        QCOMPARE(run.stayedOpen, !answer);
        const QString deadline = pickPast ? past.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("01.02.2026");
        const QStringList stored = answer ? QStringList{QStringLiteral("Зал и сцена"), deadline}
                                          : QStringList{QStringLiteral("Зал"), QStringLiteral("01.02.2026")};
        QCOMPARE(f.stored(f.t1).mid(1), stored);
    }

    // Escape and "Отменить" store nothing; with something changed they ask first, and "Нет"
    // keeps the dialog with what was typed. Enter in the text box stores, Enter on "Отменить" does not.
    void leavingTheDialog_data()
    {
        QTest::addColumn<QString>("key"); // "Escape", "Отменить", "Enter in text", "Enter on Отменить"
        QTest::addColumn<bool>("change");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("stayedOpen");
        QTest::addColumn<QString>("storedText");
        const QStringList discard{TaskEditDialog::DiscardQuestion};
        const QString hall = QStringLiteral("Зал");
        QTest::newRow("Escape, unchanged") << "Escape" << false << true << QStringList() << false << hall;
        QTest::newRow("Escape, changed, Да") << "Escape" << true << true << discard << false << hall;
        QTest::newRow("Escape, changed, Нет") << "Escape" << true << false << discard << true << hall;
        QTest::newRow("Отменить, changed, Да") << "Отменить" << true << true << discard << false << hall;
        QTest::newRow("Enter in the text box")
            << "Enter in text" << true << true << QStringList() << false << QStringLiteral("Зал и сцена");
        QTest::newRow("Enter on Отменить, changed, Да")
            << "Enter on Отменить" << true << true << discard << false << hall;
    }
    void leavingTheDialog()
    {
        QFETCH(QString, key);
        QFETCH(bool, change);
        QFETCH(bool, answer);
        QFETCH(QStringList, asked);
        QFETCH(bool, stayedOpen);
        QFETCH(QString, storedText);
        Fixture f;
        Form form(f, f.event);
        form.pick(f.t1);
        MessageLog log(answer);
        const DialogRun run = inTaskDialog(
            &form.w, [&] { QTest::keyClick(form.grid(), Qt::Key_F2); },
            [&](TaskEditDialog *d) {
                if (change)
                    typeTaskText(d, QStringLiteral("Зал и сцена"));
                auto *cancel = d->findChild<QPushButton *>(objectNames::taskEdit::CancelButton);
                if (key == QLatin1String("Escape")) {
                    QTest::keyClick(d->textBox(), Qt::Key_Escape);
                } else if (key == QLatin1String("Отменить")) {
                    QTest::mouseClick(cancel, Qt::LeftButton);
                } else if (key == QLatin1String("Enter in text")) {
                    QTest::keyClick(d->textBox(), Qt::Key_Return);
                } else {
                    cancel->setFocus();
                    QTest::keyClick(cancel, Qt::Key_Return);
                }
                if (stayedOpen)
                    QCOMPARE(d->textBox()->text(), QStringLiteral("Зал и сцена"));
            });
        QVERIFY(run.opened);
        QCOMPARE(log.allTexts(), asked);
        QCOMPARE(run.stayedOpen, stayedOpen);
        QCOMPARE(f.stored(f.t1).at(1), storedText);
    }

    // "Удалить задачу" (Delete on the task) asks, naming the task and what goes with it; "Да"
    // removes the task with its reports and their documents and takes only that row from the
    // grid, "Нет" leaves everything.
    void removesTheTask_data()
    {
        QTest::addColumn<bool>("withReports");
        QTest::addColumn<bool>("answer");
        QTest::newRow("without reports, Да") << false << true;
        QTest::newRow("without reports, Нет") << false << false;
        QTest::newRow("with reports, Да") << true << true;
        QTest::newRow("with reports, Нет") << true << false;
    }
    void removesTheTask()
    {
        QFETCH(bool, withReports);
        QFETCH(bool, answer);
        Fixture f;
        const QByteArray first(3000, 'a');
        const QByteArray second(2200, 'b');
        QList<qint64> reports;
        if (withReports) {
            reports << f.ws.addReport(f.t1, f.second, 2, 1, first) << f.ws.addReport(f.t1, f.second, 0, 2, second);
        }
        // Another task's report stays whatever happens.
        const qint64 other = f.ws.addReport(f.t2, f.first, 0, 1, QByteArray("keep"));
        const int journal = f.journalRows(f.event);
        Form form(f, f.event);
        form.pick(f.t1);
        MessageLog log(answer);
        QTest::keyClick(form.grid(), Qt::Key_Delete);

        QCOMPARE(log.allTexts(), QStringList{assignments::RemoveQuestion});
        QCOMPARE(int(log.shown.first().kind), int(Messages::Kind::Question));
        QCOMPARE(log.shown.first().informative,
                 withReports
                     ? QStringLiteral("Борисов Б.Б.: «Зал»\nВместе с ней будут удалены отчёты (2) и документы (%1).")
                           .arg(files::sizeText(first.size() + second.size()))
                     : QStringLiteral("Борисов Б.Б.: «Зал»"));
        QCOMPARE(f.count(f.event), answer ? 1 : 2);
        QCOMPARE(f.rows(QStringLiteral("SELECT count(*) FROM otcet WHERE id_ispoln=%1").arg(f.t1)),
                 answer ? 0 : qint64(reports.size()));
        // The documents' parts go with their reports.
        const QString parts = documentColumns(DocumentSlot::ReportFile).store;
        for (qint64 report : reports)
            QCOMPARE(f.rows(QStringLiteral("SELECT count(*) FROM %1 WHERE owner=%2").arg(parts).arg(report)),
                     answer ? 0 : 1);
        QCOMPARE(f.ws.readDocument(DocumentSlot::ReportFile, other), QByteArray("keep"));
        const QList<QStringList> programme{
            {QStringLiteral("Алексеев А.А."), QStringLiteral("Программа"), QStringLiteral("31.01.2026")}};
        const QList<QStringList> hall{
            {QStringLiteral("Борисов Б.Б."), QStringLiteral("Зал"), QStringLiteral("01.02.2026")}};
        QCOMPARE(form.listed(), answer ? programme : hall + programme);
        if (answer) {
            // The neighbour is current, and the history keeps the removal.
            QCOMPARE(form.w.assignments()->key(form.w.assignments()->currentRow()).toLongLong(), f.t2);
            QVERIFY(f.journalRows(f.event) > journal);
        } else {
            QCOMPARE(f.journalRows(f.event), journal);
        }
    }

    // An accepted report is the event's result: its task is refused before any question.
    void acceptedReportBlocksRemoval()
    {
        Fixture f;
        f.ws.addReport(f.t1, f.second, 2, 1);
        f.ws.addReport(f.t1, f.second, 1, 2);
        Form form(f, f.event);
        form.pick(f.t1);
        MessageLog log(true);
        QTest::keyClick(form.grid(), Qt::Key_Delete);
        QCOMPARE(log.allTexts(), QStringList{assignments::AcceptedBlocksRemoval});
        QCOMPARE(int(log.shown.first().kind), int(Messages::Kind::Information));
        QCOMPARE(f.count(f.event), 2);
        QCOMPARE(f.rows(QStringLiteral("SELECT count(*) FROM otcet WHERE id_ispoln=%1").arg(f.t1)), 2);
        QCOMPARE(form.listed().size(), 2);
    }

    // On another supervisor's and on a done event, and with no task current, neither command is
    // offered: the items are off and say why (as the status bar does), their keys do nothing, and
    // a double click says why without opening the dialog.
    void taskCommandsOff_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("another supervisor's event") << "theirs";
        QTest::newRow("done event") << "done";
        QTest::newRow("no task") << "none";
    }
    void taskCommandsOff()
    {
        QFETCH(QString, which);
        Fixture f;
        const qint64 colleague = f.ws.addUser(QStringLiteral("Григорьев Г.Г."), 1);
        qint64 eventId = f.empty;
        QString reason = events::DoneRefusal;
        if (which == QLatin1String("theirs")) {
            eventId = f.ws.addEvent(f.section, QStringLiteral("Семинар"), colleague);
            reason = events::SupervisedByAnother.arg(QStringLiteral("Григорьев Г.Г."));
        } else if (which == QLatin1String("none")) {
            eventId = f.ws.addEvent(f.section, QStringLiteral("Семинар"), f.boss);
            reason.clear();
        }
        const qint64 task =
            which == QLatin1String("none") ? 0 : f.ws.addTask(eventId, f.first, QStringLiteral("Доклад"));
        Form form(f, eventId);
        if (task)
            form.pick(task);
        else
            form.focusGrid();
        QCOMPARE(form.w.readOnlyNote()->text(), reason);
        for (QLatin1String name : {objectNames::projectTasks::EditTask, objectNames::projectTasks::RemoveTask}) {
            QAction *item = form.action(name);
            QVERIFY(form.w.tasksMenu()->actions().contains(item));
            QVERIFY(!item->isEnabled());
            // Without a hint of its own an item's tooltip is its text, which the menu does not show.
            QCOMPARE(item->toolTip(), reason.isEmpty() ? item->text() : reason);
        }
        MessageLog log(true);
        DialogRun run = inTaskDialog(&form.w, [&] {
            QTest::keyClick(form.grid(), Qt::Key_F2);
            QTest::keyClick(form.grid(), Qt::Key_Delete);
        });
        QVERIFY(!run.opened);
        QCOMPARE(log.allTexts(), QStringList());
        if (task) {
            run = inTaskDialog(&form.w, [&] {
                QTest::mouseDClick(form.grid()->viewport(), Qt::LeftButton, {},
                                   form.grid()->visualRect(form.grid()->model()->index(0, 0)).center());
            });
            QVERIFY(!run.opened);
            QCOMPARE(log.allTexts(), QStringList{reason});
            QCOMPARE(f.stored(task).at(1), QStringLiteral("Доклад"));
        }
        QCOMPARE(f.count(eventId), task ? 1 : 0);

        // One's own open event has both on, without a word.
        form.dm.events->locateEvent(f.event);
        form.w.openForEvent(f.event, QString());
        form.pick(f.t1);
        QCOMPARE(form.w.readOnlyNote()->text(), QString());
        for (QLatin1String name : {objectNames::projectTasks::EditTask, objectNames::projectTasks::RemoveTask}) {
            QVERIFY(form.action(name)->isEnabled());
            QCOMPARE(form.action(name)->toolTip(), form.action(name)->text());
        }
    }

    // Another copy removed the task after the window read it: each command says so and the list
    // is read again, the task gone from it and nothing else changed.
    void taskRemovedMeanwhile_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("before the dialog opens") << "edit";
        QTest::newRow("while the dialog is open") << "save";
        QTest::newRow("before Delete") << "remove";
    }
    void taskRemovedMeanwhile()
    {
        QFETCH(QString, when);
        Fixture f;
        Form form(f, f.event);
        form.pick(f.t1);
        MessageLog log(true);
        const auto removeElsewhere = [&f] { assignments::remove(f.ws.db(), f.t1, f.boss); };
        DialogRun run;
        if (when == QLatin1String("remove")) {
            removeElsewhere();
            QTest::keyClick(form.grid(), Qt::Key_Delete);
        } else {
            if (when == QLatin1String("edit"))
                removeElsewhere();
            run = inTaskDialog(
                &form.w, [&] { QTest::keyClick(form.grid(), Qt::Key_F2); },
                [&](TaskEditDialog *d) {
                    typeTaskText(d, QStringLiteral("Зал и сцена"));
                    removeElsewhere();
                    save(d);
                });
            QCOMPARE(run.opened, when == QLatin1String("save"));
            QVERIFY(!run.stayedOpen);
        }
        QCOMPARE(log.allTexts(), QStringList{assignments::TaskGone});
        QCOMPARE(form.listed(), (QList<QStringList>{{QStringLiteral("Алексеев А.А."), QStringLiteral("Программа"),
                                                     QStringLiteral("31.01.2026")}}));
        QCOMPARE(f.count(f.event), 1);
        QVERIFY(form.w.isVisible());
    }

    // Another copy marked the event done or deleted it while the dialog was open: "Сохранить" is
    // refused with the reason, the dialog closes, and the window follows: it shows the event done
    // with the task commands off, or leaves the deleted event.
    void eventChangedWhileTheDialogIsOpen_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("marked done") << false;
        QTest::newRow("deleted") << true;
    }
    void eventChangedWhileTheDialogIsOpen()
    {
        QFETCH(bool, deleted);
        Fixture f;
        Form form(f, f.event);
        form.pick(f.t1);
        MessageLog log;
        const DialogRun run = inTaskDialog(
            &form.w, [&] { QTest::keyClick(form.grid(), Qt::Key_F2); },
            [&](TaskEditDialog *d) {
                typeTaskText(d, QStringLiteral("Зал и сцена"));
                if (deleted)
                    events::remove(f.ws.db(), f.event, f.boss);
                else
                    f.ws.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact='10.03.2026' WHERE id=:e"),
                                   {{QStringLiteral("e"), f.event}});
                save(d);
            });
        QVERIFY(run.opened);
        QVERIFY(!run.stayedOpen);
        QCoreApplication::processEvents();
        QCOMPARE(log.allTexts(), QStringList{deleted ? events::Gone : events::DoneRefusal});
        QCOMPARE(f.stored(f.t1).at(1), QStringLiteral("Зал"));
        QCOMPARE(form.w.isVisible(), !deleted);
        if (!deleted) {
            QCOMPARE(form.text(objectNames::eventPanel::DoneDate), QStringLiteral("10.03.2026"));
            QCOMPARE(form.w.readOnlyNote()->text(), events::DoneRefusal);
            QVERIFY(!form.action(objectNames::projectTasks::EditTask)->isEnabled());
        }
    }

    // The tasks' menu opens with the right button and from the keyboard, where Enter on a task
    // opens and stores nothing; a double click opens the dialog as F2 does.
    void tasksMenuAndKeys()
    {
        Fixture f;
        Form form(f, f.event);
        form.pick(f.t2);
        QMenu *menu = form.w.tasksMenu();
        QCOMPARE(menu->objectName(), QStringLiteral("TasksMenu"));
        QCOMPARE(menu->actions(), (QList<QAction *>{form.action(objectNames::projectTasks::EditTask),
                                                    form.action(objectNames::projectTasks::RemoveTask)}));
        QCOMPARE(form.action(objectNames::projectTasks::EditTask)->shortcut(), QKeySequence(Qt::Key_F2));
        QCOMPARE(form.action(objectNames::projectTasks::RemoveTask)->shortcut(), QKeySequence(Qt::Key_Delete));

        QTest::keyClick(form.grid(), Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY(menu->isVisible());
        menu->hide();
        const QPoint at = form.grid()->visualRect(form.grid()->model()->index(1, 1)).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, form.grid()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(form.grid()->viewport(), &click);
        QVERIFY(menu->isVisible());
        menu->hide();

        MessageLog log(true);
        DialogRun run = inTaskDialog(&form.w, [&] {
            QTest::keyClick(form.grid(), Qt::Key_Return);
            QTest::keyClick(form.grid(), Qt::Key_Enter);
        });
        QVERIFY(!run.opened);
        QVERIFY(form.w.isVisible());
        run = inTaskDialog(
            &form.w,
            [&] {
                QTest::mouseDClick(form.grid()->viewport(), Qt::LeftButton, {},
                                   form.grid()->visualRect(form.grid()->model()->index(1, 0)).center());
            },
            [](TaskEditDialog *d) { QCOMPARE(d->textBox()->text(), QStringLiteral("Программа")); });
        QVERIFY(run.opened);
        QCOMPARE(log.allTexts(), QStringList());
        QCOMPARE(f.count(f.event), 2);
    }

    // Clicks on "ФИО исполнителя": descending first, then ascending.
    void titleClickSortsByExecutor()
    {
        Fixture f;
        f.ws.addTask(f.event, f.boss, QStringLiteral("Стенд"), QStringLiteral("05.02.2026"));
        Form form(f, f.event);
        auto *grid = form.get<DataGrid>(objectNames::projectTasks::TasksGrid);
        QHeaderView *header = grid->horizontalHeader();
        const QPoint title(header->sectionViewportPosition(0) + 20, header->height() / 2);
        auto executors = [&form] {
            QStringList names;
            for (const QStringList &row : form.listed())
                names << row.first();
            return names;
        };
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
        QCOMPARE(grid->dataSet()->sortColumn(), int(AssignmentList::ExecutorName));
        QCOMPARE(grid->dataSet()->sortOrder(), Qt::DescendingOrder);
        QCOMPARE(executors(), (QStringList{QStringLiteral("Васильев В.В."), QStringLiteral("Борисов Б.Б."),
                                           QStringLiteral("Алексеев А.А.")}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
        QCOMPARE(grid->dataSet()->sortColumn(), int(AssignmentList::ExecutorName));
        QCOMPARE(grid->dataSet()->sortOrder(), Qt::AscendingOrder);
        QCOMPARE(executors(), (QStringList{QStringLiteral("Алексеев А.А."), QStringLiteral("Борисов Б.Б."),
                                           QStringLiteral("Васильев В.В.")}));
    }

    // Only web and mail links reach the desktop; an empty link does nothing at all.
    void webLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("refused");
        QTest::newRow("https") << QStringLiteral("https://example.org/conf") << true << false;
        QTest::newRow("http") << QStringLiteral("http://example.org/") << true << false;
        QTest::newRow("mailto") << QStringLiteral("mailto:office@example.org") << true << false;
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << false << true;
    }
    void webLink()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        QFETCH(bool, refused);
        Fixture f;
        f.ws.db().exec(QStringLiteral("UPDATE proekti SET url=:u WHERE id=:e"),
                       {{QStringLiteral("u"), link}, {QStringLiteral("e"), f.event}});
        m_opened.clear();
        for (const char *scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "openUrl");
        Form form(f, f.event);
        MessageLog log;
        auto *label = form.get<WebLabel>(objectNames::eventPanel::Link);
        QCOMPARE(label->text(), link);
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, label->height() / 2));
        for (const char *scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        QCOMPARE(m_opened, opened ? QStringList{link} : QStringList());
        QCOMPARE(log.textsExcept(Messages::Kind::Error).size(), refused ? 1 : 0);
    }

    void downloadsTheOrder()
    {
        Fixture f;
        Form form(f, f.event);
        MessageLog log;
        const QString target = f.ws.filePath(QStringLiteral("saved.pdf"));
        QString offered;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            offered = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            dialog->selectFile(target);
            static_cast<QDialog *>(dialog)->accept();
        });
        QTest::mouseClick(form.get<QPushButton>(objectNames::parts::OrderDownloadButton), Qt::LeftButton);
        QCOMPARE(log.textsExcept(Messages::Kind::Error) + log.texts(Messages::Kind::Error), QStringList());
        QCOMPARE(offered, QStringLiteral("order.pdf"));
        QCOMPARE(test::Workspace::readFile(target), QByteArray("%PDF приказ\x00", 18));
    }

private:
    QStringList m_opened;
};

QTEST_MAIN(ProjectTasksTest)
#include "tst_projecttasks.moc"
