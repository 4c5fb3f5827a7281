// The project tasks window: one event with its assignments, and further tasks handed out from it.
#include "data/assignments.h"
#include "data/datamodule.h"
#include "data/events.h"
#include "support/input.h"
#include "support/messagelog.h"
#include "support/people.h"
#include "support/workspace.h"
#include "ui/datagrid.h"
#include "ui/datebox.h"
#include "ui/eventpanel.h"
#include "ui/guard.h"
#include "ui/liverefresh.h"
#include "ui/messages.h"
#include "ui/projecttaskswindow.h"
#include "ui/staginglist.h"
#include "ui/weblabel.h"
#include "ui/windowparts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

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

    Session session;
    DataModule dm;
    ProjectTasksWindow w;
};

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
        // How the window meets the deletion, and the message that says so.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kind");
        QTest::newRow("live refresh") << "live" << events::Gone << int(Messages::Kind::Information);
        // The watcher waits while tasks are staged; F5 re-reads at once.
        QTest::newRow("F5 with a task staged") << "F5" << events::Gone << int(Messages::Kind::Information);
        // Its assignments would be stored where no list shows them.
        QTest::newRow("Добавить") << "add" << assignments::EventGone << int(Messages::Kind::Error);
    }

    void eventDeletedElsewhereClosesTheWindow()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        QFETCH(int, kind);
        Fixture f;
        Form form(f, f.event);
        ChangeWatcher watcher(form.dm.db());
        MessageLog log;
        if (how != QLatin1String("live")) {
            form.stage(0, QStringLiteral("Первое"), QDate(2099, 2, 10));
            QVERIFY(form.add()->isEnabled());
        }
        events::remove(f.ws.db(), f.event, f.boss);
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
        QCOMPARE(f.ws.db().scalar(QStringLiteral("SELECT count(*) FROM ispolniteli")).toInt(), 0);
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
