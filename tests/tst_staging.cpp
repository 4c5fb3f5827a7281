// The task staging list: what it shows, what a commit writes, and what empties it.
#include "data/datamodule.h"
#include "data/dates.h"
#include "support/input.h"
#include "support/messagelog.h"
#include "support/people.h"
#include "support/workspace.h"
#include "ui/addeventwindow.h"
#include "ui/datagrid.h"
#include "ui/datebox.h"
#include "ui/messages.h"
#include "ui/projecttaskswindow.h"
#include "ui/staginglist.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace lantira;
using test::MessageLog;

namespace {

// Three people who may be chosen as executors, and an event of their section.
struct People : test::ThreePeople
{
    // The base ThreePeople is built before this member, so its workspace, section and boss are
    // ready when the event row is inserted. This is the one row the tests expect to find in
    // proekti before anything is stored.
    qint64 event = ws.addEvent(section, QStringLiteral("Конференция"), boss);

    // Reads back what commits have written, as event id, person id, task, deadline. Tests pick
    // columns by position, such as at(2) for the task and at(3) for the deadline, so the order of
    // the SELECT must stay.
    QList<QVariantList> assignments()
    {
        // SQL promises no row order by itself; sorting by id is what lets a test compare row i
        // with the i-th staged entry.
        QSqlQuery q =
            ws.db().exec(QStringLiteral("SELECT id_proekti, id_users, opis, dat FROM ispolniteli ORDER BY id"));
        QList<QVariantList> rows;
        while (q.next())
            rows.append({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2), q.value(3)});
        return rows;
    }
};

// Stages one entry as a user does: a click on the person, the panel, the task, the deadline, "Добавить".
void stage(StagingList &list, int personRow, const QString &task, const QDate &deadline = QDate(2099, 1, 31))
{
    // The entry goes to the person whose row is current, so the click has to come before the entry
    // is added.
    test::clickRow(list.peopleGrid(), personRow);
    list.openPanel();
    // isVisible() is true only when the window around the panel is shown, so callers must show the
    // window first. A failed QVERIFY here returns from this helper alone; the test that called it
    // runs on, though it is marked as failed.
    QVERIFY(list.panel()->isVisible());
    test::typeText(list.taskEdit(), task);
    // Set directly rather than through the calendar. The default of 31.01.2099 lies far ahead, so
    // adding the entry does not bring up the question about a past deadline.
    list.deadlineBox()->setDate(deadline);
    QTest::mouseClick(list.addButton(), Qt::LeftButton);
}

// A cell that has no item reads as an empty string, so a half-filled row shows up as a failed
// comparison instead of a null dereference.
QStringList rowTexts(QTableWidget *grid, int row)
{
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c)
        cells << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return cells;
}

// Both windows that hold a staging list, as the main window shows them; the add-event window
// with every input of the event given, so that storing it by mistake would succeed.
struct Windows
{
    // Both windows are built each time, and the flag picks which one is filled, shown and tested.
    // The cast gives the two branches of the conditional a common type, QDialog. The staging list
    // is looked up inside the chosen window, because each window has its own.
    explicit Windows(People &p, bool addEvent)
        : addEventWindow(dm)
        , projectTasksWindow(dm, p.bossSession)
        , window(addEvent ? static_cast<QDialog *>(&addEventWindow) : &projectTasksWindow)
        , list(*window->findChild<StagingList *>())
    {
        if (addEvent) {
            addEventWindow.prepare(p.section, int(p.boss));
            addEventWindow.findChild<QPlainTextEdit *>(objectNames::addEvent::NameBox)
                ->setPlainText(QStringLiteral("Форум"));
            addEventWindow.findChild<QLineEdit *>(objectNames::addEvent::OrderFileBox)
                ->setText(p.ws.writeFile(QStringLiteral("order.pdf"), QByteArray("%PDF")));
            addEventWindow.findChild<QLineEdit *>(objectNames::addEvent::LinkBox)
                ->setText(QStringLiteral("https://example.org/"));
        } else {
            // Puts the events data on this event before the window opens for it, as
            // commitEmptiesTheList does before it presses the window's own add button.
            dm.events->locateEvent(p.event);
            projectTasksWindow.openForEvent(p.event, QString());
        }
        // The window is shown and made active because setFocus() gives real focus only in an
        // active window, and stage() needs the panel to be truly visible.
        window->show();
        QApplication::setActiveWindow(window);
    }
    // The window's own "Добавить".
    QPushButton *add()
    {
        // The button has a different object name in each window, so the name is chosen by
        // comparing the pointer with the add-event window.
        return window->findChild<QPushButton *>(window == &addEventWindow ? objectNames::addEvent::AddButton
                                                                          : objectNames::projectTasks::AddButton);
    }

    // The declaration order matters: members are built from top to bottom and destroyed in
    // reverse. The data module must exist before the windows that take it, and outlive them.
    DataModule dm;
    AddEventWindow addEventWindow;
    ProjectTasksWindow projectTasksWindow;
    // Points at one of the two windows above, and the list refers to a child of it, so both must
    // stay declared after the windows.
    QDialog *window;
    StagingList &list;
};

// Counts the rows of a table. A table name cannot be bound as a query parameter, so it is joined
// into the text; the callers pass only literals.
qint64 rows(People &p, const char *table)
{
    return p.ws.db().scalar(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table)).toLongLong();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a matching _data function once for
// every row of that data. Each test body declares its People before the windows and the data
// module, so the workspace is destroyed last and no state passes from one run to the next.
class StagingTest : public QObject
{
    Q_OBJECT

private slots:
    void headerAndEmptyList()
    {
        People p;
        DataModule dm;
        ProjectTasksWindow w(dm, p.bossSession);
        auto *list = w.findChild<StagingList *>();
        QTableWidget *grid = list->grid();
        QCOMPARE(grid->objectName(), QString(objectNames::staging::Grid));
        QStringList titles;
        for (int c = 0; c < grid->columnCount(); ++c)
            titles << grid->horizontalHeaderItem(c)->text();
        QCOMPARE(titles, (QStringList{QStringLiteral("№ п/п"), QStringLiteral("ФИО"), QStringLiteral("Задание"),
                                      QStringLiteral("Срок исполнения")}));
        QCOMPARE(grid->rowCount(), 0);
        // The counter runs one ahead of the entries: it is 1 with nothing staged, 3 with two
        // entries and 16 with fifteen. The other tests rely on this when they expect the size plus
        // one.
        QCOMPARE(list->stagedTaskCount(), 1);
        QVERIFY(!list->panel()->isVisible());
    }

    // Each entry: person row, task. The grid lists exactly the staged entries and the commit writes them in order.
    void commitWritesEveryStagedEntry_data()
    {
        // Each number is a row of the people grid: 0 is Алексеев, 1 is Борисов, 2 is Васильев. The
        // length of the list is the number of entries to stage.
        QTest::addColumn<QList<int>>("personRows");
        QTest::newRow("one entry") << QList<int>{0};
        // Two entries for the same person must stay two rows, not be merged or replaced.
        QTest::newRow("two entries for one person") << QList<int>{1, 1};
        QTest::newRow("fifteen entries") << QList<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
    }
    void commitWritesEveryStagedEntry()
    {
        QFETCH(QList<int>, personRows);
        People p;
        DataModule dm;
        ProjectTasksWindow w(dm, p.bossSession);
        StagingList &list = *w.findChild<StagingList *>();
        w.show();
        // Both arrays follow the row order of the people grid, so one row number gives the
        // expected id and the expected name.
        const qint64 ids[] = {p.first, p.second, p.boss};
        const QString names[] = {QStringLiteral("Алексеев А.А."), QStringLiteral("Борисов Б.Б."),
                                 QStringLiteral("Васильев В.В.")};
        // Every entry gets its own task number and a deadline one day later than the one before,
        // so swapped or repeated entries cannot pass. With fifteen entries the last has i = 14 and
        // the deadline 14.02.2099.
        for (int i = 0; i < personRows.size(); ++i)
            stage(list, personRows[i], QStringLiteral("Задание %1").arg(i + 1), QDate(2099, 1, 31).addDays(i));

        QCOMPARE(list.stagedTaskCount(), personRows.size() + 1);
        QCOMPARE(list.grid()->rowCount(), personRows.size());
        const int last = int(personRows.size()) - 1;
        // The first cell holds the person's id, not a running number. For the row with two
        // entries, last is 1, so the cells expected are the id of p.second, "Борисов Б.Б.",
        // "Задание 2" and "01.02.2099".
        QCOMPARE(rowTexts(list.grid(), last),
                 (QStringList{QString::number(ids[personRows[last]]), names[personRows[last]],
                              QStringLiteral("Задание %1").arg(last + 1),
                              QDate(2099, 1, 31).addDays(last).toString(QStringLiteral("dd.MM.yyyy"))}));

        // Calls the list directly, without the window's own button, so this checks the writing
        // apart from anything the window adds to it.
        list.write(p.event, p.boss);
        // This local name hides the free function rows() for the rest of the test.
        const QList<QVariantList> rows = p.assignments();
        QCOMPARE(rows.size(), personRows.size());
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i], (QVariantList{p.event, ids[personRows[i]], QStringLiteral("Задание %1").arg(i + 1),
                                            QDate(2099, 1, 31).addDays(i).toString(QStringLiteral("dd.MM.yyyy"))}));
        // The loop formats its expected dates in code; this literal pins the stored text itself,
        // with the day first and leading zeros.
        QCOMPARE(rows.first().at(3), QVariant(QStringLiteral("31.01.2099")));
    }

    // "Добавить" on the panel: what it stages, and when it keeps the panel open to let the text be mended.
    void panelAdd_data()
    {
        // In every row below the panel closes and no message comes, whether or not an entry is
        // staged. The staged column is what tells a refused task from an accepted one.
        QTest::addColumn<QString>("task");
        QTest::addColumn<int>("staged");
        QTest::addColumn<bool>("panelOpen");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty task") << QString() << 0 << false << QString();
        // Blanks alone are no task.
        QTest::newRow("spaces") << QStringLiteral("   ") << 0 << false << QString();
        // A no-break space counts as white space in Qt just as a tab or a line break does, so this
        // text is blank too.
        QTest::newRow("tab, line break and no-break space") << QStringLiteral("\t\n\u00a0") << 0 << false << QString();
        // Blanks decide only whether there is a task at all: the staged text is compared with the
        // whole given text, so the blanks around the word must be kept.
        QTest::newRow("a word between blanks") << QStringLiteral("\u00a0 Доклад\t") << 1 << false << QString();
        // Exactly the longest text that fits, which must pass uncut.
        QTest::newRow("150 characters") << QString(150, QChar(u'ж')) << 1 << false << QString();
        // The box takes no character past the width of ispolniteli.opis.
        QTest::newRow("151 characters given, 150 taken") << QString(151, QChar(u'ж')) << 1 << false << QString();
    }
    void panelAdd()
    {
        QFETCH(QString, task);
        QFETCH(int, staged);
        QFETCH(bool, panelOpen);
        QFETCH(QString, message);
        People p;
        DataModule dm;
        MessageLog log;
        ProjectTasksWindow w(dm, p.bossSession);
        StagingList &list = *w.findChild<StagingList *>();
        w.show();
        // No person is clicked here, yet some rows expect an entry, so the list must already have
        // a person to stage for when the panel opens.
        list.openPanel();
        // setText() cuts the text to the maximum length of the box, as typing would, so 151
        // characters become 150. Below, left(150) gives the same expectation and leaves shorter
        // texts as they are.
        list.taskEdit()->setText(task);
        QTest::mouseClick(list.addButton(), Qt::LeftButton);
        QCOMPARE(list.entries().size(), staged);
        if (staged)
            QCOMPARE(list.entries().constFirst().task, task.left(150));
        QCOMPARE(list.stagedTaskCount(), staged + 1);
        QCOMPARE(list.grid()->rowCount(), staged);
        QCOMPARE(list.panel()->isVisible(), panelOpen);
        QCOMPARE(log.allTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        // A refused text stays for mending; a staged one is gone from the box.
        QCOMPARE(list.taskEdit()->text(), panelOpen ? task : QString());
    }

    // Enter in the task panel stages the entry being typed (on a panel button, presses it); on
    // the lists it stores nothing: a row of the people list opens the panel for that person.
    void enterKey_data()
    {
        QTest::addColumn<bool>("addEvent");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("staged");
        QTest::addColumn<bool>("panelOpen");
        // Eight places for Enter in each of two windows give sixteen runs, with the same outcome
        // expected in both windows.
        for (const bool addEvent : {true, false}) {
            const char *window = addEvent ? "add-event window" : "project tasks window";
            // The text of "where" is also the key by which enterKey() finds the widget, so a name
            // changed here must be changed there as well.
            auto row = [&](const char *where, int staged, bool panelOpen) {
                QTest::addRow("%s, %s", window, where) << addEvent << QString::fromLatin1(where) << staged << panelOpen;
            };
            row("task box", 1, false);
            row("deadline box", 1, false);
            // The calendar takes the day; the entry waits for the next Enter.
            row("calendar", 0, true);
            row("panel add button", 1, false);
            row("panel cancel button", 0, false);
            row("people list", 0, true);
            row("staged list", 0, false);
            row("panel opener button", 0, true);
        }
    }
    void enterKey()
    {
        QFETCH(bool, addEvent);
        QFETCH(QString, where);
        QFETCH(int, staged);
        QFETCH(bool, panelOpen);
        People p;
        MessageLog log;
        Windows w(p, addEvent);
        StagingList &list = w.list;
        DataGrid *people = list.peopleGrid();
        // An item view takes its mouse events on the viewport, so the click goes there, to the
        // middle of the second row.
        QTest::mouseClick(people->viewport(), Qt::LeftButton, {},
                          people->visualRect(people->model()->index(1, 0)).center());
        list.openPanel();
        list.taskEdit()->setText(QStringLiteral("Программа"));
        // Worked out before any key is pressed: the calendar case moves one day to the right from
        // the date in the box, so the expected day is the next one.
        const QDate picked = list.deadlineBox()->date().addDays(1);

        const QMap<QString, QWidget *> targets{{QStringLiteral("task box"), list.taskEdit()},
                                               {QStringLiteral("deadline box"), list.deadlineBox()->lineEdit()},
                                               {QStringLiteral("panel add button"), list.addButton()},
                                               {QStringLiteral("panel cancel button"), list.closeButton()},
                                               {QStringLiteral("people list"), people},
                                               {QStringLiteral("staged list"), list.grid()},
                                               {QStringLiteral("panel opener button"), list.openButton()}};
        // "calendar" is not in the map, so value() gives a null pointer for it, and the branch
        // below finds the day table instead. Any other missing name would be dereferenced in the
        // else branch.
        QWidget *target = targets.value(where);
        if (where == QLatin1String("calendar")) {
            // The calendar must be open before its day table can take keys. The Right key moves
            // the selection by one day, which Enter then has to put into the box.
            list.deadlineBox()->showCalendar();
            auto *calendar = list.deadlineBox()->findChild<QCalendarWidget *>();
            QVERIFY(calendar && calendar->isVisible());
            target = calendar->findChild<QTableView *>();
            QTest::keyClick(target, Qt::Key_Right);
        } else if (target->parentWidget() != list.panel() && target != list.deadlineBox()->lineEdit()) {
            // Reached for the people list, the staged list and the opener button, which lie
            // outside the panel. Closing it first means that an open panel afterwards was opened
            // by Enter. The deadline editor is named in the condition because its parent is the
            // date box, not the panel.
            list.closePanel();
        }
        QVERIFY(target);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);

        QCOMPARE(log.allTexts(), QStringList());
        // Enter must not reach the window's own add button: the only event is still the one from
        // People, and no assignment is written.
        QCOMPARE(rows(p, "proekti"), 1);
        QCOMPARE(rows(p, "ispolniteli"), 0);
        QVERIFY(w.window->isVisible());
        QCOMPARE(list.entries().size(), staged);
        QCOMPARE(list.grid()->rowCount(), staged);
        QCOMPARE(list.panel()->isVisible(), panelOpen);
        // Without an entry the text tells how the panel was reached. In the tasks window, Enter on
        // the people list or the opener opens the panel anew and empties the box; in the calendar
        // case the panel never closed, so "Программа" stays. The add-event window keeps the text
        // in each case.
        if (staged)
            QCOMPARE(list.entries().constFirst().task, QStringLiteral("Программа"));
        else // The project tasks window opens the panel with an empty task box.
            QCOMPARE(list.taskEdit()->text(), !addEvent && panelOpen && where != QLatin1String("calendar")
                                                  ? QString()
                                                  : QStringLiteral("Программа"));
        // The first Enter only moved the date into the box. A second one, in the box's editor,
        // stages the entry, and its deadline is kept as text.
        if (where == QLatin1String("calendar")) {
            QCOMPARE(list.deadlineBox()->date(), picked);
            QTest::keyClick(list.deadlineBox()->lineEdit(), Qt::Key_Return);
            QCOMPARE(list.entries().size(), 1);
            QCOMPARE(list.entries().constFirst().deadline, dates::toText(picked));
        }
        // The window's own "Добавить" writes what was staged.
        const qint64 toWrite = list.entries().size();
        // The add-event window can store its event with no entries staged, so it is pressed in
        // every case and proekti grows from 1 to 2. The tasks window adds no event, so it is
        // pressed only when there is an entry to write.
        if (toWrite > 0 || addEvent) {
            QTest::mouseClick(w.add(), Qt::LeftButton);
            QCOMPARE(log.allTexts(), QStringList());
            QCOMPARE(rows(p, "proekti"), addEvent ? 2 : 1);
            QCOMPARE(rows(p, "ispolniteli"), toWrite);
        }
    }

    // Escape, the close box and the add-event window's "Отменить" ask before staged entries are
    // lost: "Нет" keeps the window open with everything, "Да" closes it and forgets them. With
    // nothing staged the tasks window closes without a question, and the add-event window, whose
    // event is typed, asks about its fields instead; Escape in the panel only closes it.
    void closingWithStagedEntries_data()
    {
        QTest::addColumn<bool>("addEvent");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("staged");
        QTest::addColumn<bool>("answer");
        // Three outcomes for each way of closing, plus Escape in the panel. Rows with nothing
        // staged still carry the answer "Да", because the add-event window asks about its fields
        // and must then close.
        for (const bool addEvent : {true, false}) {
            QStringList hows{QStringLiteral("Escape"), QStringLiteral("close box")};
            if (addEvent)
                hows << QStringLiteral("Отменить");
            const char *window = addEvent ? "add-event window" : "project tasks window";
            for (const QString &how : std::as_const(hows)) {
                QTest::addRow("%s, %s, nothing staged", window, qPrintable(how)) << addEvent << how << 0 << true;
                QTest::addRow("%s, %s, answered Да", window, qPrintable(how)) << addEvent << how << 2 << true;
                QTest::addRow("%s, %s, answered Нет", window, qPrintable(how)) << addEvent << how << 2 << false;
            }
            QTest::addRow("%s, Escape in the task panel", window) << addEvent << QStringLiteral("panel") << 2 << true;
        }
    }
    void closingWithStagedEntries()
    {
        QFETCH(bool, addEvent);
        QFETCH(QString, how);
        QFETCH(int, staged);
        QFETCH(bool, answer);
        People p;
        // The log answers each question with this value, so no dialog waits for a user during the
        // run.
        MessageLog log(answer);
        Windows w(p, addEvent);
        for (int i = 0; i < staged; ++i)
            stage(w.list, i, QStringLiteral("Задание %1").arg(i + 1));
        QCOMPARE(w.list.entries().size(), staged);

        // The key goes to the people list, not to the window, so Escape must also work while a
        // child has the focus.
        if (how == QLatin1String("Escape")) {
            w.list.peopleGrid()->setFocus();
            QTest::keyClick(w.list.peopleGrid(), Qt::Key_Escape);
        } else if (how == QLatin1String("close box")) {
            w.window->close();
        } else if (how == QStringLiteral("Отменить")) {
            QTest::mouseClick(w.window->findChild<QPushButton *>(objectNames::addEvent::CancelButton), Qt::LeftButton);
        } else {
            // Adding the last entry closed the panel, so it is opened again for Escape to act on.
            w.list.openPanel();
            QTest::keyClick(w.list.taskEdit(), Qt::Key_Escape);
            QVERIFY(!w.list.panel()->isVisible());
        }

        const bool inPanel = how == QLatin1String("panel");
        // The window stays if Escape only closed the panel, or if there was something to lose and
        // the answer was "Нет". With two entries and "Да", or with none staged, it closes.
        const bool stays = inPanel || (staged > 0 && !answer);
        // At most one question is expected. When entries are staged, theirs takes the place of the
        // one about the fields, so a user of the add-event window is not asked twice.
        QStringList asked;
        if (staged > 0 && !inPanel)
            asked << StagingList::DiscardQuestion;
        else if (addEvent && !inPanel)
            asked << EventFieldsForm::DiscardQuestion;
        QCOMPARE(log.texts(Messages::Kind::Question), asked);
        QCOMPARE(w.window->isVisible(), stays);
        QCOMPARE(w.list.entries().size(), stays ? staged : 0);
        QCOMPARE(w.list.grid()->rowCount(), stays ? staged : 0);
        if (addEvent) {
            // Only "Отменить" forgets the typed name; the other ways close with it kept, as before.
            const bool forgotten = how == QStringLiteral("Отменить") && !stays;
            QCOMPARE(w.addEventWindow.findChild<QPlainTextEdit *>(objectNames::addEvent::NameBox)->toPlainText(),
                     forgotten ? QString() : QStringLiteral("Форум"));
        }
        // However the window was left, nothing is stored: one event from the setup and no
        // assignments.
        QCOMPARE(rows(p, "proekti"), 1);
        QCOMPARE(rows(p, "ispolniteli"), 0);
    }

    // After a commit the grid is empty, and a new entry is the only one the next commit writes.
    void commitEmptiesTheList()
    {
        People p;
        DataModule dm;
        ProjectTasksWindow w(dm, p.bossSession);
        // Checked with QVERIFY because the commits below are for this event; if it is not found,
        // the test stops here.
        QVERIFY(dm.events->locateEvent(p.event));
        w.openForEvent(p.event, QString());
        w.show();
        auto *list = w.findChild<StagingList *>();
        for (int i = 0; i < 3; ++i)
            stage(*list, i, QStringLiteral("Задание %1").arg(i));
        QTest::mouseClick(w.findChild<QPushButton *>(objectNames::projectTasks::AddButton), Qt::LeftButton);
        QCOMPARE(p.assignments().size(), 3);
        QCOMPARE(list->grid()->rowCount(), 0);
        QCOMPARE(list->stagedTaskCount(), 1);

        stage(*list, 1, QStringLiteral("Ещё одно"));
        QCOMPARE(list->grid()->rowCount(), 1);
        QCOMPARE(rowTexts(list->grid(), 0), (QStringList{QString::number(p.second), QStringLiteral("Борисов Б.Б."),
                                                         QStringLiteral("Ещё одно"), QStringLiteral("31.01.2099")}));
        QTest::mouseClick(w.findChild<QPushButton *>(objectNames::projectTasks::AddButton), Qt::LeftButton);
        const QList<QVariantList> rows = p.assignments();
        // Three from the first commit and one from the second. If the list had kept its old
        // entries, the second commit would write them again and the count would be 7.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.last().at(2), QVariant(QStringLiteral("Ещё одно")));
    }

    // What a window does that puts the counter back to 1 also empties the grid: nothing stale stays.
    void counterResetEmptiesTheList_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("add-event window opened again") << 0;
        QTest::newRow("add-event window cancelled") << 1;
        QTest::newRow("project tasks window opened for another event") << 2;
    }
    void counterResetEmptiesTheList()
    {
        QFETCH(int, how);
        People p;
        // A second event, so that the tasks window can be opened for another one and the last
        // write has a target that never had entries.
        const qint64 other = p.ws.addEvent(p.section, QStringLiteral("Выставка"), p.boss);
        MessageLog log;
        DataModule dm;
        AddEventWindow addEventWindow(dm);
        ProjectTasksWindow projectTasksWindow(dm, p.bossSession);
        QDialog *window = how == 2 ? static_cast<QDialog *>(&projectTasksWindow) : &addEventWindow;
        auto *list = window->findChild<StagingList *>();
        if (how == 2)
            projectTasksWindow.openForEvent(p.event, QString());
        else
            addEventWindow.prepare(p.section, int(p.boss));
        window->show();
        stage(*list, 0, QStringLiteral("Забытое задание"));
        stage(*list, 1, QStringLiteral("Второе"));
        QCOMPARE(list->stagedTaskCount(), 3);

        if (how == 0) {
            // hide() sends no close event, so no question is asked and the entries are still
            // staged when prepare() runs. The reset must come from prepare() itself.
            addEventWindow.hide();
            addEventWindow.prepare(p.section, int(p.boss));
        } else if (how == 1) {
            // Cancelling with staged entries asks first, and the window closes only on "Да". The
            // check that it is hidden therefore also depends on the answer a MessageLog gives when
            // made without an argument.
            QTest::mouseClick(addEventWindow.findChild<QPushButton *>(objectNames::addEvent::CancelButton),
                              Qt::LeftButton);
            QVERIFY(!addEventWindow.isVisible());
        } else {
            projectTasksWindow.hide();
            projectTasksWindow.openForEvent(other, QString());
        }
        QCOMPARE(list->stagedTaskCount(), 1);
        QCOMPARE(list->grid()->rowCount(), 0);
        // An empty grid and a counter of 1 could still hide entries kept inside the list. Writing
        // it out shows that none are left.
        list->write(other, p.boss);
        QCOMPARE(p.assignments().size(), 0);
    }

    // A deadline typed in the open calendar, or into the box that takes no typing (which opens the
    // calendar): a whole dd.MM.yyyy, or the day's number in the month shown ("\b" is Backspace,
    // ">" the next month). Enter takes it as a click on that day: a past day is asked about as
    // then; a text that names no day is told under the calendar, and the box keeps its date.
    void typedDeadline_data()
    {
        QTest::addColumn<bool>("intoTheBox");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QDate>("taken"); // invalid: none
        QTest::addColumn<bool>("asked");
        // The box starts at 10.04.2099 in every row, so a bare day number means April unless the
        // month is turned.
        QTest::newRow("whole date") << false << "15.03.2099" << QDate(2099, 3, 15) << false;
        QTest::newRow("day of the month shown") << false << "7" << QDate(2099, 4, 7) << false;
        QTest::newRow("day with a leading zero") << false << "07" << QDate(2099, 4, 7) << false;
        // One month forward from April shows May, which has a 31st; the same number without the
        // ">" is refused below.
        QTest::newRow("day of the month shown next") << false << ">31" << QDate(2099, 5, 31) << false;
        // "155" loses its last digit and leaves "15", which is taken as 15.04.2099.
        QTest::newRow("mended with Backspace") << false << "155\b" << QDate(2099, 4, 15) << false;
        QTest::newRow("whole date typed into the box") << true << "15.03.2099" << QDate(2099, 3, 15) << false;
        QTest::newRow("day typed into the box") << true << "9" << QDate(2099, 4, 9) << false;
        QTest::newRow("a past day is asked about") << false << "01.02.2020" << QDate(2020, 2, 1) << true;
        QTest::newRow("no 31st in April") << false << "31" << QDate() << false;
        QTest::newRow("no 31st of February") << false << "31.02.2099" << QDate() << false;
        QTest::newRow("half a date") << false << "15.03" << QDate() << false;
    }
    void typedDeadline()
    {
        QFETCH(bool, intoTheBox);
        QFETCH(QString, keys);
        QFETCH(QDate, taken);
        QFETCH(bool, asked);
        People p;
        MessageLog log(true);
        Windows w(p, false);
        StagingList &list = w.list;
        test::clickRow(list.peopleGrid(), 0);
        list.openPanel();
        list.taskEdit()->setText(QStringLiteral("Программа"));
        DateBox *box = list.deadlineBox();
        // April is chosen for its 30 days: "31" then names no day in the month shown, but names
        // one after a single step forward.
        box->setDate(QDate(2099, 4, 10));
        auto *days = box->calendar()->findChild<QTableView *>();
        QVERIFY(days);
        if (intoTheBox) {
            box->lineEdit()->setFocus();
            // All the keys go to the editor, even those after the first has opened the calendar,
            // and the whole text must still be gathered: "15.03.2099" has to give that date, not
            // just a part of it.
            QTest::keyClicks(box->lineEdit(), keys);
        } else {
            QTest::mouseClick(box->calendarButton(), Qt::LeftButton);
            // The two marks stand for keys that have no character of their own. Page Down is how
            // QCalendarWidget turns to the next month.
            for (const QChar c : keys) {
                if (c == QLatin1Char('\b'))
                    QTest::keyClick(days, Qt::Key_Backspace);
                else if (c == QLatin1Char('>'))
                    QTest::keyClick(days, Qt::Key_PageDown);
                else
                    QTest::keyClick(days, c.toLatin1());
            }
        }
        // Typing alone takes nothing: the calendar stays open until Enter, which goes to the day
        // table in both modes.
        QVERIFY(box->calendar()->isVisible());
        QTest::keyClick(days, Qt::Key_Return);

        // The refused rows hold neither "\b" nor ">", so the keys are exactly the text that the
        // message must quote. The calendar stays open for mending and the box keeps 10.04.2099.
        if (!taken.isValid()) {
            QVERIFY(box->calendar()->isVisible());
            QCOMPARE(box->typedLine()->text(), DateBox::NoSuchDay.arg(keys));
            QCOMPARE(box->date(), QDate(2099, 4, 10));
            return;
        }
        QVERIFY(!box->calendar()->isVisible());
        QCOMPARE(box->date(), taken);
        // The log is read after the entry is added. For 01.02.2020 it must hold just the question
        // about a past deadline, and since the answer is "Да" the entry is staged with that date
        // all the same.
        QTest::mouseClick(list.addButton(), Qt::LeftButton);
        QCOMPARE(log.texts(Messages::Kind::Question),
                 asked ? QStringList{assignments::PastDeadlineQuestion} : QStringList());
        QCOMPARE(list.entries().size(), 1);
        QCOMPARE(list.entries().constFirst().deadline, dates::toText(taken));
    }
};

// Makes the main function with a QApplication and runs the slots. The class with Q_OBJECT is
// defined in a source file, so the moc output has to be included here, after it.
QTEST_MAIN(StagingTest)
#include "tst_staging.moc"
