// Every text a person reads, typed out here letter for letter and compared with what the running
// windows show: window captions, buttons, labels, menus, grid titles and widths, skin names, and
// the messages of the situations that raise them.

#include "app/program.h"
#include "data/datamodule.h"
#include "data/events.h"
#include "data/session.h"
#include "support/input.h"
#include "support/messagelog.h"
#include "support/startup.h"
#include "support/workspace.h"
#include "ui/addeventwindow.h"
#include "ui/binwindow.h"
#include "ui/datagrid.h"
#include "ui/editeventwindow.h"
#include "ui/eventpanel.h"
#include "ui/guard.h"
#include "ui/historywindow.h"
#include "ui/loginwindow.h"
#include "ui/lookupcombobox.h"
#include "ui/mainwindow.h"
#include "ui/projectcardwindow.h"
#include "ui/projecttaskswindow.h"
#include "ui/sectionswindow.h"
#include "ui/skins.h"
#include "ui/staginglist.h"
#include "ui/taskeditdialog.h"
#include "ui/taskoverviewwindow.h"
#include "ui/verdictdialog.h"
#include "ui/windowparts.h"
#include "ui/yourtaskswindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

using namespace lantira;
using test::MessageLog;

namespace {

// What a row of the table compares.
enum class Kind {
    // Compared before a control is looked for, so rows of this kind leave `object` empty.
    Caption,       // the window's title
    // ownText() picks the property by the object's class. An object of a class it doesn't handle
    // gives a text in angle brackets that names the class, so the comparison fails and shows why.
    Text,          // a button's, label's, group box's, action's or menu's own text
    // Used where a row names the control rather than its label; labelBeside() finds the label from
    // the control's place in the window.
    BesideLabel,   // the caption shown beside a control (its label's buddy, or the label left of it)
    // The tooltip wins: the status bar's text is compared only when the tooltip is empty.
    Hint,          // a control's hint: its tooltip, or the status bar's text for it
    // Read as a QLineEdit's placeholder; a control of another class fails the row.
    Placeholder,   // what an empty box shows in it
    Accessible,    // the name a screen reader gives a control that shows no text of its own
    // The row's `column` is the column's index in the grid's model, counted from 0, and Width says
    // how the number beside the title is to be read.
    Column,        // a grid column's title and width
    // Here the row's `column` is not a grid column but the skin's place in the list, counted from
    // 0. Window and object stay empty.
    Skin,          // a skin's name, in the list and in the login window's skin menu
    // Window and object stay empty; the row's `situation` and `boxCaption` are what texts() uses
    // instead.
    Message,       // a message box raised by a situation
};

// How a column's width is compared: as the header shows it, or, for a column whose width the
// window computes or stretches to fill the grid, as the grid declares it.
enum class Width { None, Shown, Declared };

// The situations that raise a message.
enum class Situation {
    // Carried by the rows that are not messages. bringAbout() fails on it, so a message row
    // without a situation doesn't pass unnoticed.
    None,
    RightPassword,
    // The right password with one space added, so a login that trimmed what was typed would fail
    // this row.
    WrongPassword,
    DeleteEvent,
    IncompleteEvent,
    // These three click the one report of a task whose report has that status, in the executor's
    // window; each status has a message of its own.
    ClickAcceptedReport,
    ClickNewReport,
    ClickRejectedReport,
    AttachWithoutInput,
    // Accepting is tried on an unchecked report of an event that is already done, so what is
    // refused is the change to a finished event.
    JudgeDoneEvent,
    DiscardEventChanges,
    // The card answers the same menu item in two ways: for an unchecked report it refuses, for a
    // rejected one it asks.
    DeleteUncheckedReport,
    DeleteRejectedReport,
    RemoveTask,
    // The same menu item as RemoveTask, but on a task whose report is accepted, where a refusal is
    // expected in place of the question.
    RemoveTaskWithAcceptedReport,
    DiscardTaskChanges,
    EraseFromBin,
    // Needs a bin window whose list still holds an event that has meanwhile been restored past it,
    // so this one does change the database.
    BinEmptiedElsewhere,
    StartupFailure,
};

} // namespace

// These let the enums travel as test data through addColumn() and QFETCH. The macro has to stand
// outside any namespace, which is why the unnamed namespace is closed before it and opened again
// after.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Width)
Q_DECLARE_METATYPE(Situation)

namespace {

// Shared by the supervisor and the executor. signIn() compares what it typed with this constant to
// know whether the login should succeed, so the fixture and the situations have to use the same
// one.
const QString Password = QStringLiteral("пароль");

// A supervisor and an executor who may log in, an event of each state, and one task of the
// executor per report status.
struct Fixture
{
    // Comes first because the members are initialized in the order they are declared and the rows
    // below are added through it. For the same reason it is destroyed last, after the windows and
    // data modules that work on its database.
    test::Workspace ws;
    qint64 section = ws.addSection(QStringLiteral("Наука"));
    qint64 type = ws.addDocType(QStringLiteral("Акт"));
    // The login situations sign in as this person, who is also the supervisor of the four events
    // and the one recorded as removing two of them.
    qint64 boss = ws.addUser(QStringLiteral("Петров П.П."), 1, 1, Password);
    // The tasks and reports below belong to this person. The name is also part of the text
    // expected under the verdict dialog's caption.
    qint64 worker = ws.addUser(QStringLiteral("Иванов И.И."), 0, 1, Password);
    // The event that inWindow() makes current, so the card, the history and the project tasks
    // window show it. Its name is expected letter for letter by the "history event" row.
    qint64 open = ws.addEvent(section, QStringLiteral("Конференция"), boss, QStringLiteral("2026-05-01 00:00:00"));
    // The last argument, the date of completion, is what sets it apart from the open event. It
    // serves the situation where a verdict on a finished event is refused.
    qint64 done = ws.addEvent(section, QStringLiteral("Субботник"), boss, QStringLiteral("2026-04-01 00:00:00"),
                              QStringLiteral("02.04.2026"));
    // With no report of its own it can be asked about for removal, opened for a change, and used
    // to try attaching a report with nothing filled in.
    qint64 bare = ws.addTask(open, worker, QStringLiteral("Без отчёта"));
    qint64 accepted = ws.addTask(open, worker, QStringLiteral("Принятый"));
    qint64 unchecked = ws.addTask(open, worker, QStringLiteral("Непроверенный"));
    // The "reject subject" row expects this name. Since inWindow() picks no report in the card,
    // the card has to open with this task's report as the current one; a further report on the
    // open event may change which one that is.
    qint64 rejected = ws.addTask(open, worker, QStringLiteral("Отклонённый"));
    qint64 doneTask = ws.addTask(done, worker, QStringLiteral("Выполненный"));
    // The last argument is the report's status: 1 accepted, 0 not checked, 2 rejected. The
    // messages expected on clicking the three reports follow from it. One report per task, so row
    // 0 of the executor's reports grid is the report meant.
    qint64 acceptedReport = ws.addReport(accepted, worker, 1);
    qint64 uncheckedReport = ws.addReport(unchecked, worker, 0);
    qint64 rejectedReport = ws.addReport(rejected, worker, 2);
    // Unchecked, like the report above, so a refusal to accept it comes from its event being done
    // and not from the report's own status.
    qint64 doneReport = ws.addReport(doneTask, worker, 0);
    // Two events in the supervisor's bin, the first with an order of 2 KiB.
    qint64 binned = ws.addEvent(section, QStringLiteral("Черновик"), boss, QStringLiteral("2026-06-01 00:00:00"), QVariant(),
                                QStringLiteral("https://example.org/"), QByteArray(2048, 'o'), QStringLiteral("приказ.pdf"));
    // Has no order, so the size shown in the bin comes from the first event alone.
    // BinEmptiedElsewhere takes this one out of the bin and leaves the first where it is.
    qint64 binnedToo = ws.addEvent(section, QStringLiteral("Набросок"), boss);
    // A member only so that its initializer runs code at this point: after the two events exist
    // and before the data modules and windows are made. The lambda is called on the spot, and the
    // value it returns has no meaning of its own.
    bool inBin = [this] {
        events::remove(ws.db(), binned, boss);
        events::remove(ws.db(), binnedToo, boss);
        return true;
    }();

    // The flag is true for the supervisor and false for the executor, and it has to agree with the
    // one initTestCase() gives showAfterLogin() for the same run.
    Session bossSession{boss, true};
    Session workerSession{worker, false};

    // The supervisor's run: the main window and the windows it opens, as the program makes them.
    DataModule dm;
    // Declared after the data module and the session it is built on, so it is also destroyed
    // before them.
    MainWindow main{dm, bossSession};
    // The windows are given by position: add event, sections, card, your tasks, project tasks,
    // edit event. The bin and the task overview are not among them; initTestCase() sets those two
    // by name.
    SecondaryWindows windows{new AddEventWindow(dm, &main), new SectionsWindow(dm, &main),
                             new ProjectCardWindow(dm, bossSession, &main), new YourTasksWindow(dm, bossSession, &main),
                             new ProjectTasksWindow(dm, bossSession, &main),
                             new EditEventWindow(dm, bossSession, &main)};
    // The executor's run: the main window in the executor's layout and the your-tasks window.
    DataModule workerDm;
    // Runs on a data module of its own, so the task clicked in the executor's window does not move
    // the event or task that is current in the supervisor's.
    MainWindow workerMain{workerDm, workerSession};
    // The executor's run has the your-tasks window alone, in the fourth place; the null pointers
    // hold the places of the others, so a change in the order of the members has to be followed
    // here.
    SecondaryWindows workerWindows{nullptr, nullptr, nullptr, new YourTasksWindow(workerDm, workerSession, &workerMain),
                                   nullptr};
    // The login window as the program shows it first; "Войти" is pressed in windows of their own.
    DataModule loginDm;
    // Serves the text rows and the skin rows and stays open through the run. The two password
    // situations build their own.
    LoginWindow login{loginDm};
};

// A child of `window` by name, not looking into the windows it owns (they reuse names).
QObject *child(QObject *window, const QString &name)
{
    // A match among the direct children wins over one deeper down, and it is made before dialogs
    // are left out, so a dialog can still be found by its own name as a direct child.
    for (QObject *c : window->children()) {
        if (c->objectName() == name)
            return c;
    }
    // Then each child is searched the same way, depth first, and the first match ends the search.
    // Actions and menus are found too, since the walk goes over QObject children and not only over
    // widgets.
    for (QObject *c : window->children()) {
        // Without this, a name looked up in the main window could be answered by a control of a
        // dialog it owns: the staging list's names, for one, occur in two of them.
        if (qobject_cast<QDialog *>(c))
            continue;
        if (QObject *found = child(c, name))
            return found;
    }
    // Null means that no such name exists under `window`. checkInWindow() turns that into a
    // failure that gives the name.
    return nullptr;
}

// Gives the text as the object stores it, with the "&" of a mnemonic still in it: the exit item
// has to read "&Выход", not "Выход".
QString ownText(QObject *object)
{
    // Covers whatever derives from QAbstractButton, so push buttons, check boxes and radio buttons
    // need no cases of their own.
    if (auto *b = qobject_cast<QAbstractButton *>(object))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(object))
        return l->text();
    // A group box has a title and no text property; the rows for the event box and the adding box
    // come through here.
    if (auto *g = qobject_cast<QGroupBox *>(object))
        return g->title();
    if (auto *a = qobject_cast<QAction *>(object))
        return a->text();
    // A menu's title, as the menu bar shows it; its items are actions and are handled just above.
    if (auto *m = qobject_cast<QMenu *>(object))
        return m->title();
    // Returned rather than failing here, so that the comparison reports it beside the expected
    // text: a table view, say, gives "<QTableView has no text>".
    return QStringLiteral("<%1 has no text>").arg(QString::fromLatin1(object->metaObject()->className()));
}

// The label that names `control`: its buddy label, or the label in the column left of it.
QLabel *labelBeside(QWidget *control)
{
    // The control needs a parent widget. Buddies are looked for among the labels at any depth
    // below that parent, and a buddy wins over whatever stands left of the control.
    QWidget *parent = control->parentWidget();
    for (QLabel *l : parent->findChildren<QLabel *>())
        if (l->buddy() == control)
            return l;
    // The control may sit in a row of its own (several buttons together).
    for (QWidget *w = control; w && w->parentWidget(); w = w->parentWidget()) {
        // Null when the parent has no layout or one that is not a grid. The walk then goes up a
        // level and tries again with the parent as the thing to be placed.
        auto *grid = qobject_cast<QGridLayout *>(w->parentWidget()->layout());
        // indexOf() gives -1 for a widget that the grid doesn't hold directly, for instance one
        // that sits in a nested layout.
        const int index = grid ? grid->indexOf(w) : -1;
        if (index < 0)
            continue;
        // An example of the walk: a button in a container that stands at row 3, column 1 has no
        // place in the grid itself; the container has, so the label is looked for at row 3, column
        // 0.
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        // Nothing stands left of the first column, so the search goes on one level up.
        if (column == 0)
            continue;
        // The cell may be empty, or hold a nested layout or a widget that is not a label. In those
        // cases too the walk continues upwards.
        if (QLayoutItem *left = grid->itemAtPosition(row, column - 1))
            if (auto *l = qobject_cast<QLabel *>(left->widget()))
                return l;
    }
    // Neither a buddy nor a label to the left, up to the top of the window. checkInWindow()
    // reports it with the control's name.
    return nullptr;
}

} // namespace

// One test function over a table: texts_data() lists the rows and texts() runs once for each. The
// rows share one fixture, so a row that changes the database or leaves a window open is felt by
// those after it. The message rows come last for that reason as well.
class TextsTest final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first row and cleanupTestCase() once after the last, by
    // their names.
    void initTestCase();
    void cleanupTestCase();
    void texts_data();
    void texts();

private:
    // Runs `check` on the window named `window` while it is open, opened as a person opens it.
    void inWindow(const QString &window, const std::function<void(QWidget *)> &check);
    // Compares one text in a window that is already open. `column`, `widthKind` and `width` matter
    // to Kind::Column alone.
    void checkInWindow(QWidget *window, Kind kind, const QString &object, int column, const QString &expected,
                       Width widthKind, int width);
    // Raises the message of `situation`; the log holds what was shown.
    void bringAbout(Situation situation);

    // Held by pointer so that it is built in initTestCase(), once the application has its name,
    // and taken down in cleanupTestCase() instead of living as long as the test object.
    std::unique_ptr<Fixture> f;
};

// A check that fails in here keeps Qt Test from running the rows at all, so a window that doesn't
// come up gives one failure and not hundreds.
void TextsTest::initTestCase()
{
    // As main() names the application: the name captions the message boxes.
    QApplication::setApplicationName(QStringLiteral("Лантира"));
    // Building the fixture fills the database and constructs the windows of both runs; none of
    // them is shown before the steps below.
    f = std::make_unique<Fixture>();
    // These two have to be in the set before setWindows() passes it to the main window.
    f->windows.binWindow = new BinWindow(f->dm, f->bossSession, &f->main);
    f->windows.taskOverviewWindow = new TaskOverviewWindow(f->dm, f->bossSession, &f->main);
    f->main.setWindows(f->windows);
    // Each main window is shown with its role's flag, as after a login. The column widths compared
    // later are those of grids in windows that are really on screen.
    QVERIFY(test::showAfterLogin(f->main, true));
    f->workerMain.setWindows(f->workerWindows);
    QVERIFY(test::showAfterLogin(f->workerMain, false));
    f->login.show();
    // Waits until the window system has shown the window, since show() returns before that.
    QVERIFY(QTest::qWaitForWindowExposed(&f->login));
}

void TextsTest::cleanupTestCase()
{
    // Destroys the members in reverse order: the login window, the executor's run, the
    // supervisor's run, and the workspace at the very end, while the application object still
    // exists.
    f.reset();
}

// Finds out how `window` is reached, queues a look at whatever dialog is modal, and then makes the
// call that opens it. That call blocks, so the check runs from the timer, inside the dialog's own
// event loop, and closing the dialog lets the call return.
void TextsTest::inWindow(const QString &window, const std::function<void(QWidget *)> &check)
{
    // The main window and the login window have been open since initTestCase() and are not modal,
    // so they are checked directly and stay open.
    if (window == objectNames::mainWindow::Window) {
        check(&f->main);
        return;
    }
    if (window == objectNames::login::Window) {
        check(&f->login);
        return;
    }
    // The calls behind the buttons and menu items. Most go through the supervisor's main window;
    // the your-tasks window is opened from the executor's, in whose layout its texts are
    // described.
    const std::map<QString, std::function<void()>> openers = {
        {objectNames::addEvent::Window, [this] { f->main.addEvent(); }},
        {objectNames::editEvent::Window, [this] { f->main.editEvent(); }},
        {objectNames::bin::Window, [this] { f->main.showBin(); }},
        {objectNames::taskOverview::Window, [this] { f->main.showTaskOverview(); }},
        {objectNames::sections::Window, [this] { f->main.showSections(); }},
        {objectNames::projectCard::Window, [this] { f->main.openProjectCard(); }},
        {objectNames::yourTasks::Window, [this] { f->workerMain.openYourTasks(); }},
        {objectNames::projectTasks::Window, [this] { f->main.openProjectTasks(); }},
        {QStringLiteral("AboutBox"), [this] { f->main.showAbout(); }},
    };
    // Windows opened from another one: that window, and what opens them there. A name after "/"
    // tells apart the ways one window opens.
    const std::map<QString, std::pair<QString, std::function<void(QWidget *)>>> inner = {
        {objectNames::history::Window,
         {objectNames::projectCard::Window,
          [](QWidget *card) { qobject_cast<QAction *>(child(card, objectNames::projectCard::HistoryItem))->trigger(); }}},
        {QStringLiteral("VerdictDialog/reject"),
         {objectNames::projectCard::Window,
          [](QWidget *card) { qobject_cast<QAction *>(child(card, objectNames::projectCard::RejectItem))->trigger(); }}},
        {QStringLiteral("VerdictDialog/accept"),
         {objectNames::projectCard::Window,
          [](QWidget *card) { qobject_cast<QAction *>(child(card, objectNames::projectCard::AcceptItem))->trigger(); }}},
        {objectNames::taskEdit::Window,
         {objectNames::projectTasks::Window,
          [](QWidget *tasks) {
              // The edit item works on the current task, so one is made current first. Which one
              // doesn't matter to the rows, as they compare the dialog's labels and buttons and
              // not the task's data.
              qobject_cast<ProjectTasksWindow *>(tasks)->assignments()->setCurrentRow(0);
              qobject_cast<QAction *>(child(tasks, objectNames::projectTasks::EditTask))->trigger();
          }}},
    };
    // Looked up by the full name, suffix included, since the suffix is what tells rejecting from
    // accepting.
    const auto via = inner.find(window);
    // The dialog's real object name, without the suffix: "VerdictDialog/reject" gives
    // "VerdictDialog". A name without a slash comes back whole.
    const QString wanted = window.section(QLatin1Char('/'), 0, 0);
    // The window to open from a main window. For "VerdictDialog/reject" it is the project card,
    // for a window that needs no step it is the window itself.
    const QString outer = via != inner.end() ? via->second.first : window;
    const auto opener = openers.find(outer);
    // A row that names a window missing from both maps fails here, with that name, before anything
    // is opened.
    QVERIFY2(opener != openers.end(), qPrintable(window));
    // The windows are modal: the check runs once the window shows, then it and the windows it was
    // opened from are closed.
    bool shown = false;
    // Set once the step inside the outer window has been taken, so it is not taken twice when that
    // window becomes the modal one again.
    bool stepped = false;
    // Owns the pending timers. They are dropped when this function returns, at an early failure
    // too, so `look` is not called after the local variables it refers to are gone.
    QObject context;
    // Declared before it is given its value because the lambda queues itself again and so has to
    // refer to it by name.
    std::function<void()> look;
    // For "VerdictDialog/reject": the first look finds the card, queues a second and triggers the
    // reject item. The second finds the verdict dialog, checks it, rejects it and queues a third.
    // The third finds the card again, with `shown` now true, and closes it.
    look = [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<QDialog *>(modal);
        // No modal dialog is left, so the chain of looks ends here. If this is already so at the
        // first look, `shown` stays false and the row fails at the end.
        if (!dialog)
            return;
        // Compared with the name without its suffix, since that is what the dialog itself is
        // called.
        if (!shown && modal->objectName() == wanted) {
            shown = true;
            // A failed comparison returns from checkInWindow() only, so the dialog is still closed
            // below and the row ends instead of waiting in it.
            check(modal);
        } else if (!shown && !stepped && via != inner.end() && modal->objectName() == outer) {
            // Set before the step and not after it: the step blocks while the inner dialog is
            // open, and looks made meanwhile already need to know it was taken. If no inner dialog
            // opens, the next look closes the outer window.
            stepped = true;
            // Looks again inside the window the step opens; the step returns once it is closed.
            QTimer::singleShot(0, &context, look);
            // Returns after the inner dialog has been closed by a later look.
            via->second.second(modal);
            // Leaves the outer window open on purpose; the look queued above, or one that follows
            // from it, closes it.
            return;
        }
        // Reached by the checked dialog, by the outer one after it, and by any other dialog that
        // turns up, so an unexpected one is closed as well. One dialog goes per look, the
        // innermost first.
        dialog->reject();
        QTimer::singleShot(0, &context, look);
    };
    // Has to be queued before the opening call, which doesn't return while the dialog is open.
    QTimer::singleShot(0, &context, look);
    // The event whose reports and tasks the card and the project tasks window show.
    QVERIFY(f->dm.events->locateEvent(f->open));
    // Comes back when the looks have closed the dialogs, so `shown` is settled by the time it is
    // read.
    runGuarded(&f->main, opener->second);
    // Tells a window that didn't appear from a text that differs: without it, a row whose check
    // was not run would pass.
    QVERIFY2(shown, qPrintable(window + QStringLiteral(" did not open")));
}

void TextsTest::checkInWindow(QWidget *window, Kind kind, const QString &object, int column,
                              const QString &expected, Width widthKind, int width)
{
    // Handled before the lookup because such a row names no object: child() with an empty name
    // would return the first child that has no name.
    if (kind == Kind::Caption) {
        QCOMPARE(window->windowTitle(), expected);
        return;
    }
    // Visibility plays no part: a hidden control, or an item of a menu that is not open, is found
    // and compared like the rest.
    QObject *found = child(window, object);
    QVERIFY2(found, qPrintable(object));
    switch (kind) {
    case Kind::Text:
        QCOMPARE(ownText(found), expected);
        break;
    case Kind::BesideLabel: {
        QLabel *label = labelBeside(qobject_cast<QWidget *>(found));
        // A missing label is reported by the name of the control it should stand beside.
        QVERIFY2(label, qPrintable(object));
        QCOMPARE(label->text(), expected);
        break;
    }
    case Kind::Hint: {
        auto *w = qobject_cast<QWidget *>(found);
        // A control with both texts is compared by its tooltip; the status bar's text is then not
        // looked at.
        QCOMPARE(w->toolTip().isEmpty() ? w->statusTip() : w->toolTip(), expected);
        break;
    }
    case Kind::Placeholder: {
        auto *box = qobject_cast<QLineEdit *>(found);
        // Fails with the control's name if it is not a line edit, before the pointer is used.
        QVERIFY2(box, qPrintable(object));
        QCOMPARE(box->placeholderText(), expected);
        break;
    }
    case Kind::Accessible:
        QCOMPARE(qobject_cast<QWidget *>(found)->accessibleName(), expected);
        break;
    case Kind::Column: {
        // Taken as a plain table view, since the title and the shown width need no more than that.
        // DataGrid is asked for further down, for declared widths.
        auto *grid = qobject_cast<QTableView *>(found);
        QVERIFY(grid);
        // A column beyond the model's last one fails here; otherwise headerData() would be asked
        // about a section that doesn't exist.
        QVERIFY(column < grid->model()->columnCount());
        QCOMPARE(grid->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), expected);
        // The width in pixels as laid out in the open window. `column` is a logical index, for
        // headerData() and sectionSize() alike, so the order in which the columns are displayed
        // has no effect.
        if (widthKind == Width::Shown) {
            QCOMPARE(grid->horizontalHeader()->sectionSize(column), width);
        } else if (widthKind == Width::Declared) {
            // The declared width doesn't move with the window: the events grid's first column
            // counts as 277 here, however wide it has been stretched. With Width::None the title
            // alone is compared.
            auto *dataGrid = qobject_cast<DataGrid *>(grid);
            QVERIFY(dataGrid);
            QCOMPARE(dataGrid->columns().at(column).width, width);
        }
        break;
    }
    // Skin and message rows are dealt with in texts() and don't get this far. A kind added to the
    // enum without a case of its own ends here as a failure.
    default:
        QFAIL("not a window's text");
    }
}

// Four helpers prepare the ground and the switch picks one for each situation. A check that fails
// inside a helper's lambda ends that lambda alone, so the caller has to ask afterwards whether the
// test has failed.
void TextsTest::bringAbout(Situation situation)
{
    // A modal window, then what is done in it.
    const auto inModal = [this](const std::function<void()> &open, const std::function<void(QWidget *)> &act) {
        // Queued ahead of `open`, which blocks while its window is modal; the timer fires inside
        // that window's event loop. `act` is copied into the timer's lambda, so it doesn't depend
        // on the caller's object.
        QTimer::singleShot(0, &f->main, [act] {
            QWidget *modal = QApplication::activeModalWidget();
            QVERIFY(modal);
            act(modal);
            // Closes the window after the act, which is what lets `open` return. An act that
            // leaves unsaved changes behind would bring up a question here, answered No, and the
            // window would stay open.
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        });
        // Blocks until the timer's lambda has closed the window, so the lambdas passed in by the
        // helpers below may hold references to local variables.
        runGuarded(&f->main, open);
    };
    // The your-tasks window of the executor, with the task `task` clicked.
    const auto inTask = [&](qint64 task, const std::function<void(YourTasksWindow *)> &act) {
        inModal([this] { f->workerMain.openYourTasks(); },
                [&](QWidget *modal) {
                    auto *w = qobject_cast<YourTasksWindow *>(modal);
                    QVERIFY(w);
                    // The row is asked of the executor's data module once the window is open; a
                    // negative row means that the task is not in the list.
                    const int row = f->workerDm.myTasks->rowOf(task);
                    QVERIFY(row >= 0);
                    // A click, and not a call that sets the current row, so the window reacts as
                    // it does to a person.
                    test::clickRow(w->tasksGrid(), row);
                    act(w);
                });
    };
    // The card of `event`, with its report `report` current.
    const auto inCard = [&](qint64 event, qint64 report, QLatin1String item) {
        // The card shows the event that is current when it opens, so the event is located first.
        QVERIFY(f->dm.events->locateEvent(event));
        inModal([this] { f->main.openProjectCard(); },
                [&](QWidget *modal) {
                    auto *card = qobject_cast<ProjectCardWindow *>(modal);
                    QVERIFY(card);
                    // The report has to be made current before the menu item is triggered, since
                    // the item carries no report with it.
                    QVERIFY(card->reports()->locate(EventReportList::Key, report));
                    auto *action = qobject_cast<QAction *>(child(card, item));
                    // Triggering a disabled action does nothing. This makes that case fail by
                    // itself and not later as a missing message.
                    QVERIFY(action && action->isEnabled());
                    action->trigger();
                });
    };
    // The project tasks window of the open event with its task `task` current, and `item` of its
    // tasks' menu chosen; `inDialog` acts in the dialog the item opens.
    const auto inTasks = [&](qint64 task, QLatin1String item, const std::function<void()> &inDialog = {}) {
        QVERIFY(f->dm.events->locateEvent(f->open));
        inModal([this] { f->main.openProjectTasks(); },
                [&](QWidget *modal) {
                    auto *w = qobject_cast<ProjectTasksWindow *>(modal);
                    QVERIFY(w);
                    // Makes the task current in the window's own list; the remove and edit items
                    // act on it.
                    QVERIFY(w->assignments()->locate(AssignmentList::Key, task));
                    auto *action = qobject_cast<QAction *>(child(w, item));
                    QVERIFY(action && action->isEnabled());
                    // Needed where the item opens a dialog: trigger() then blocks, so what is done
                    // in the dialog has to be queued beforehand. Without `inDialog` the item is
                    // expected to raise just its message.
                    if (inDialog)
                        QTimer::singleShot(0, w, inDialog);
                    action->trigger();
                });
    };
    // Each try in a login window of its own, since "Войти" signs its connection in as the person.
    const auto signIn = [this](const QString &password) {
        // Declared before the login window that uses it, so it outlives that window; both are gone
        // when the lambda returns.
        DataModule dm;
        LoginWindow login(dm);
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        // The person is chosen by key, not by position in the list, so further people in the
        // fixture change nothing here.
        login.nameList()->setKey(f->boss);
        login.passwordBox()->setText(password);
        login.loginButton()->click();
        // Checked in both directions: the right password has to be accepted and the wrong one
        // refused, whatever message was shown.
        QCOMPARE(login.passwordAccepted(), password == Password);
    };

    switch (situation) {
    case Situation::RightPassword:
        signIn(Password);
        break;
    case Situation::WrongPassword:
        // "пароль" becomes "пароль " with a space at the end, close enough to catch a comparison
        // that ignores surrounding spaces.
        signIn(Password + QLatin1Char(' '));
        break;
    case Situation::DeleteEvent:
        // Deletion applies to the current event. It is asked about and answered No, so the open
        // event is still there for the situations that follow.
        QVERIFY(f->dm.events->locateEvent(f->open));
        runGuarded(&f->main, [this] { f->main.deleteEvent(); });
        break;
    case Situation::IncompleteEvent:
        // The window is opened and its add command run with nothing filled in, so the message has
        // to list the fields still empty at that point.
        inModal([this] { f->main.addEvent(); },
                [](QWidget *modal) { runGuarded(modal, [modal] { qobject_cast<AddEventWindow *>(modal)->addEvent(); }); });
        break;
    case Situation::DiscardEventChanges:
        // Asked, and answered No, once a field is changed; put back, the window closes without asking.
        inModal([this] { f->main.editEvent(); },
                [](QWidget *modal) {
                    auto *link = modal->findChild<QLineEdit *>(objectNames::editEvent::LinkBox);
                    // Kept to be put back afterwards, whatever link the event has; the test
                    // doesn't rely on its value.
                    const QString stored = link->text();
                    link->setText(stored + QLatin1Char('/'));
                    qobject_cast<QDialog *>(modal)->reject();
                    // Without this, the reject() that inModal() makes next would ask again, get No
                    // again and leave the window open, and the call that opened it would not
                    // return.
                    link->setText(stored);
                });
        break;
    case Situation::ClickAcceptedReport:
    case Situation::ClickNewReport:
    case Situation::ClickRejectedReport: {
        // The three situations differ in the task alone; the report's status, set in the fixture,
        // decides the message.
        const qint64 task = situation == Situation::ClickAcceptedReport ? f->accepted
                            : situation == Situation::ClickNewReport    ? f->unchecked
                                                                        : f->rejected;
        inTask(task, [](YourTasksWindow *w) {
            // Makes sure that row 0, clicked next, is the report meant and not one of several.
            QCOMPARE(w->reports()->recordCount(), 1);
            test::clickRow(w->reportsGrid(), 0);
        });
        break;
    }
    case Situation::AttachWithoutInput:
        // The description, the file and the type are left as the window opens them, on a task that
        // has no report yet.
        inTask(f->bare, [](YourTasksWindow *w) { runGuarded(w, [w] { w->attachReport(); }); });
        break;
    case Situation::JudgeDoneEvent:
        // The accept item has to be enabled even though the event is done; inCard() checks that,
        // and the refusal comes as a message.
        inCard(f->done, f->doneReport, objectNames::projectCard::AcceptItem);
        break;
    case Situation::DeleteUncheckedReport:
        inCard(f->open, f->uncheckedReport, objectNames::projectCard::DeleteItem);
        break;
    case Situation::DeleteRejectedReport:
        // The question is answered No, so the rejected report stays in the database.
        inCard(f->open, f->rejectedReport, objectNames::projectCard::DeleteItem);
        break;
    case Situation::RemoveTask:
        // A task without a report gets the question. The answer No keeps it for
        // DiscardTaskChanges, which opens the same task.
        inTasks(f->bare, objectNames::projectTasks::RemoveTask);
        break;
    case Situation::RemoveTaskWithAcceptedReport:
        // Questions are answered No in these rows, so the refusal has to appear without anyone
        // having agreed to the removal first.
        inTasks(f->accepted, objectNames::projectTasks::RemoveTask);
        break;
    case Situation::DiscardTaskChanges:
        // Asked, and answered No, once the text is changed; the dialog is then closed unasked.
        inTasks(f->bare, objectNames::projectTasks::EditTask, [] {
            auto *dialog = qobject_cast<TaskEditDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // Any difference from the stored text will do; one added character is enough to make
            // the dialog ask before it closes.
            dialog->textBox()->setText(dialog->textBox()->text() + QLatin1Char('!'));
            // Raises the question. The answer No keeps the dialog open, with the changed text
            // still in its box.
            dialog->reject();
            // Ends the dialog without going through reject() again, so trigger() in inTasks() can
            // return and the project tasks window can be closed after it.
            dialog->done(QDialog::Rejected);
        });
        break;
    case Situation::EraseFromBin:
    case Situation::BinEmptiedElsewhere: {
        // Erasing is asked (and answered No); restoring an event another copy restored is refused.
        const bool erase = situation == Situation::EraseFromBin;
        // Two different events, because the second situation really takes its event out of the
        // bin. The one used for erasing stays there, as that question is answered No.
        const qint64 event = erase ? f->binned : f->binnedToo;
        inModal([this] { f->main.showBin(); },
                [&](QWidget *modal) {
                    auto *bin = qobject_cast<BinWindow *>(modal);
                    QVERIFY(bin);
                    // The event has to be found in the window's list while it is still in the bin;
                    // it is restored only after this.
                    QVERIFY(bin->bin()->locate(BinList::Key, event));
                    // Restored straight in the database behind the open window, which plays the
                    // part of another copy of the program. The window's list still holds the
                    // event, so the restore item triggered next acts on a row that is out of date.
                    if (!erase)
                        events::restore(f->ws.db(), event, f->boss);
                    qobject_cast<QAction *>(child(bin, erase ? objectNames::bin::EraseItem : objectNames::bin::RestoreItem))
                        ->trigger();
                });
        break;
    }
    case Situation::StartupFailure:
        // Shows its message and gives back 1 as the exit code. The text passed in is the whole
        // message; the "Application Error" caption comes from fail() and is compared by the row.
        QCOMPARE(Program::fail(QStringLiteral("Нет базы данных.")), 1);
        break;
    case Situation::None:
        // A message row that was given no situation ends here.
        QFAIL("no situation");
    }
}

// Lists the rows without touching any window. The first word given to each helper is the row's
// tag, which Qt Test prints on failure and takes on the command line, so tags should differ from
// one another.
void TextsTest::texts_data()
{
    // Nine columns, and the `<<` chains in the helpers below fill them in this order. QFETCH in
    // texts() asks for them by these names, so a column added or renamed has to be changed in all
    // three places.
    QTest::addColumn<QString>("window");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("object");
    // A grid column's index for Kind::Column and a place in the skin list for Kind::Skin; the
    // other rows put 0 here.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<Width>("widthKind");
    QTest::addColumn<int>("width");
    QTest::addColumn<Situation>("situation");
    // Used by message rows only; the others leave it empty.
    QTest::addColumn<QString>("boxCaption");

    // For the kinds that compare a single text of a named object, whichever property it is; column
    // and width are filled in as unused.
    const auto text = [](const char *tag, QLatin1String window, Kind kind, QLatin1String object,
                         const QString &expected) {
        QTest::newRow(tag) << QString(window) << kind << QString(object) << 0 << expected << Width::None << 0
                           << Situation::None << QString();
    };
    const auto caption = [&](const char *tag, QLatin1String window, const QString &expected) {
        // The empty object name suits Kind::Caption alone, where no control is looked up.
        text(tag, window, Kind::Caption, QLatin1String(), expected);
    };
    // The width is compared as shown unless a row says otherwise. Rows for stretched or computed
    // columns pass Declared, or None when there is no fixed number to compare.
    const auto column = [](const char *tag, QLatin1String window, QLatin1String grid, int index, const QString &title,
                           int width, Width widthKind = Width::Shown) {
        QTest::newRow(tag) << QString(window) << Kind::Column << QString(grid) << index << title << widthKind << width
                           << Situation::None << QString();
    };
    const auto skin = [](const char *tag, int index, const QString &name) {
        QTest::newRow(tag) << QString() << Kind::Skin << QString() << index << name << Width::None << 0
                           << Situation::None << QString();
    };
    // The same name that initTestCase() gives the application, typed again here so that the
    // message boxes' caption is compared with a text and not with the setting itself.
    const QString lantira = QStringLiteral("Лантира");
    const auto message = [&](const char *tag, Situation situation, const QString &expected,
                             const QString &boxCaption = QString()) {
        // An empty caption stands for the application's name, which most of the messages carry;
        // the start-up failure names its own.
        QTest::newRow(tag) << QString() << Kind::Message << QString() << 0 << expected << Width::None << 0
                           << situation << (boxCaption.isEmpty() ? lantira : boxCaption);
    };

    // The login window.
    caption("login caption", objectNames::login::Window, QStringLiteral("...::: Лантира :::..."));
    text("login name label", objectNames::login::Window, Kind::Text, objectNames::login::NameLabel,
         QStringLiteral("Выберите свои ФИО"));
    text("login password label", objectNames::login::Window, Kind::Text, objectNames::login::PasswordLabel,
         QStringLiteral("Введите пароль"));
    text("login button", objectNames::login::Window, Kind::Text, objectNames::login::LoginButton,
         QStringLiteral("Войти"));
    text("leave button", objectNames::login::Window, Kind::Text, objectNames::login::LeaveButton,
         QStringLiteral("Выйти"));
    // The menu's title. The names inside it are compared by the skin rows that follow.
    text("skin menu", objectNames::login::Window, Kind::Text, QLatin1String("SkinMenu"),
         QStringLiteral("Доступные скины"));
    // The index is the place in the list as well as in the menu, so a change in the order of the
    // skins fails these rows even if the names stay the same.
    skin("skin 1", 0, QStringLiteral("Windows 10 (внутренний)"));
    skin("skin 2", 1, QStringLiteral("AlterMetro 2017 (внутренний)"));
    skin("skin 3", 2, QStringLiteral("Office2013 Blue (внутренний)"));
    skin("skin 4", 3, QStringLiteral("LongHorn (внутренний)"));

    // The main window.
    caption("main caption", objectNames::mainWindow::Window, QStringLiteral("Модуль \"Лантира\""));
    // The buttons on the main window are read in the supervisor's run; the executor's main window
    // serves to open the your-tasks window.
    text("add event button", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::AddEventButton,
         QStringLiteral("Добавить мероприятие"));
    // Deliberate: the described button is "Редактировать мероприятие", hidden and without a command;
    // shown as the edit command, it says what its menu items say.
    text("edit event button", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::EditEventButton,
         QStringLiteral("Изменить мероприятие"));
    text("delete event button", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::DeleteEventButton,
         QStringLiteral("Удалить мероприятие"));
    text("your tasks button", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::YourTasksButton,
         QStringLiteral("Исполнитель"));
    text("file menu", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::FileMenu,
         QStringLiteral("Файл"));
    // The "&" marks the letter underlined for the keyboard and is part of what text() returns, so
    // it has to be typed here. The directories menu has one as well, the other menus have none.
    text("exit item", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::ExitItem,
         QStringLiteral("&Выход"));
    text("event menu", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::EventMenu,
         QStringLiteral("Мероприятие"));
    text("directories menu", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::DirectoriesMenu,
         QStringLiteral("&Справочники"));
    text("sections item", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::SectionsItem,
         QStringLiteral("Разделы"));
    text("file types item", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::FileTypesItem,
         QStringLiteral("Тип файлов"));
    text("staff item", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::StaffItem,
         QStringLiteral("Сотрудники"));
    text("help menu", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::HelpMenu,
         QStringLiteral("Помощь"));
    text("about item", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::AboutItem,
         QStringLiteral("О программе"));
    text("card item", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::OpenCardItem,
         QStringLiteral("Посмотреть выполненные задачи по проекту"));
    text("tasks item", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::OpenTasksItem,
         QStringLiteral("Посмотреть/добавить задачи по проекту"));
    text("add tasks item", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::AddTasksItem,
         QStringLiteral("Добавить задачи по проекту"));
    // In the events grid's menu and in "Мероприятие": one command.
    text("edit event item", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::EditEventItem,
         QStringLiteral("Изменить мероприятие"));
    // The bin is reached by an item and by a button. They are two objects with a text each, so
    // both are compared; the same goes for the overview below.
    text("bin item", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::BinItem,
         QStringLiteral("Корзина"));
    text("bin button", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::BinButton,
         QStringLiteral("Корзина"));
    text("overview item", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::OverviewItem,
         QStringLiteral("Сводка по задачам"));
    text("overview button", objectNames::mainWindow::Window, Kind::Text, objectNames::mainWindow::OverviewButton,
         QStringLiteral("Сводка по задачам"));
    // Ends in the single character "…", not in three dots. The comparison tells them apart: the
    // buttons that pick a file are typed with three dots.
    text("reminder days item", objectNames::mainWindow::Window, Kind::Text, QLatin1String("ReminderDays"),
         QStringLiteral("Напоминать о сроках…"));
    // Added: the search over the events' names.
    text("event search placeholder", objectNames::mainWindow::Window, Kind::Placeholder,
         objectNames::mainWindow::EventSearch, QStringLiteral("Поиск по наименованию"));
    // A different wording from the placeholder: it also says what is searched, for those who can't
    // see the grid under the box.
    text("event search name", objectNames::mainWindow::Window, Kind::Accessible, objectNames::mainWindow::EventSearch,
         QStringLiteral("Поиск мероприятий по наименованию"));
    // The shortcut is part of the text, so a change of the key has to be made here too.
    text("event search hint", objectNames::mainWindow::Window, Kind::Hint, objectNames::mainWindow::EventSearch,
         QStringLiteral("Поиск по наименованию (Ctrl+F)"));
    // The first column's width follows the window's size; 277 is where it starts.
    column("events name", objectNames::mainWindow::Window, objectNames::mainWindow::EventsGrid, 0,
           QStringLiteral("Наименование"), 277, Width::Declared);
    // From this column on the widths are compared as the header shows them, so stretching the
    // first column has to leave them alone.
    column("events plan", objectNames::mainWindow::Window, objectNames::mainWindow::EventsGrid, 1,
           QStringLiteral("Дата исполнения по плану"), 190);
    column("events done", objectNames::mainWindow::Window, objectNames::mainWindow::EventsGrid, 2,
           QStringLiteral("Дата исполнения по факту"), 194);
    column("events supervisor", objectNames::mainWindow::Window, objectNames::mainWindow::EventsGrid, 3,
           QStringLiteral("Курирующий проректор"), 247);
    // The version number is part of the title, so it has to be changed here together with the
    // program's.
    text("about title", QLatin1String("AboutBox"), Kind::Text, QLatin1String("AboutTitle"),
         QStringLiteral("Модуль \"Лантира\" v.1.3"));

    // The sections directory.
    caption("sections caption", objectNames::sections::Window, QStringLiteral("...:: Справочник разделов ::..."));
    // The grid's one compared column; its 900 pixels are checked as shown, unlike the people
    // grids, whose filling column is compared as declared.
    column("sections name", objectNames::sections::Window, objectNames::sections::Grid, 0,
           QStringLiteral("Наименование"), 900);
    text("sections add button", objectNames::sections::Window, Kind::Text, objectNames::sections::AddButton,
         QStringLiteral("Добавить"));

    // The add-event window and its staging list.
    caption("add event caption", objectNames::addEvent::Window, QStringLiteral("...:: Добавление мероприятия ::..."));
    // The labels in this window have object names of their own, so they are compared directly and
    // not through the control beside them.
    text("add event section", objectNames::addEvent::Window, Kind::Text, objectNames::addEvent::SectionLabel,
         QStringLiteral("Направление"));
    text("add event name", objectNames::addEvent::Window, Kind::Text, objectNames::addEvent::NameLabel,
         QStringLiteral("Наименование"));
    text("add event plan", objectNames::addEvent::Window, Kind::Text, objectNames::addEvent::PlanLabel,
         QStringLiteral("Срок исполнения по плану"));
    // There is a space after the slash here and in the edit-event window, while the message about
    // missing fields names the same field without one. Each is compared as it is typed.
    text("add event order", objectNames::addEvent::Window, Kind::Text, objectNames::addEvent::OrderLabel,
         QStringLiteral("Скан приказа/ распоряжения"));
    text("add event link", objectNames::addEvent::Window, Kind::Text, objectNames::addEvent::LinkLabel,
         QStringLiteral("Ссылка на официальный сайт"));
    text("add event executors", objectNames::addEvent::Window, Kind::Text, objectNames::addEvent::ExecutorsLabel,
         QStringLiteral("Исполнитель(и)"));
    text("add event supervisor", objectNames::addEvent::Window, Kind::Text, objectNames::addEvent::SupervisorLabel,
         QStringLiteral("Курирующий проректор"));
    text("add event pick order", objectNames::addEvent::Window, Kind::Text, objectNames::addEvent::ChooseOrderButton,
         QStringLiteral("..."));
    // Stores the event, while the button of the same text in the staging list adds a line to that
    // list. The two are told apart by object name.
    text("add event store", objectNames::addEvent::Window, Kind::Text, objectNames::addEvent::AddButton,
         QStringLiteral("Добавить"));
    text("add event cancel", objectNames::addEvent::Window, Kind::Text, objectNames::addEvent::CancelButton,
         QStringLiteral("Отменить"));
    // The one visible column fills the people grid.
    column("add event people", objectNames::addEvent::Window, objectNames::addEvent::PeopleGrid, 0,
           QStringLiteral("ФИО"), 904, Width::Declared);
    // The staging list uses the same object names here and in the project tasks window; which of
    // the two is read depends on the window that inWindow() has opened.
    column("add event staged number", objectNames::addEvent::Window, objectNames::staging::Grid, 0,
           QStringLiteral("№ п/п"), 64);
    column("add event staged name", objectNames::addEvent::Window, objectNames::staging::Grid, 1, QStringLiteral("ФИО"),
           242);
    column("add event staged task", objectNames::addEvent::Window, objectNames::staging::Grid, 2,
           QStringLiteral("Задание"), 348);
    // The deadline column takes the rest of the grid, so its title is not cut off: its width is
    // the room left there, not the 122 pixels it starts with.
    column("add event staged deadline", objectNames::addEvent::Window, objectNames::staging::Grid, 3,
           QStringLiteral("Срок исполнения"), 0, Width::None);
    text("add event task label", objectNames::addEvent::Window, Kind::Text, objectNames::staging::TaskLabel,
         QStringLiteral("Введите задание"));
    text("add event deadline label", objectNames::addEvent::Window, Kind::Text, objectNames::staging::DeadlineLabel,
         QStringLiteral("Укажите срок исполнения"));
    text("add event stage", objectNames::addEvent::Window, Kind::Text, objectNames::staging::AddButton,
         QStringLiteral("Добавить"));
    // Belongs to the staging list's input panel; the window's own "Отменить" is compared above.
    text("add event close panel", objectNames::addEvent::Window, Kind::Text, objectNames::staging::CloseButton,
         QStringLiteral("Отменить"));

    // The edit-event window: the add-event window's fields, without the staging list.
    caption("edit event caption", objectNames::editEvent::Window, QStringLiteral("...:: Изменение мероприятия ::..."));
    text("edit event section", objectNames::editEvent::Window, Kind::Text, objectNames::editEvent::SectionLabel,
         QStringLiteral("Направление"));
    text("edit event name", objectNames::editEvent::Window, Kind::Text, objectNames::editEvent::NameLabel,
         QStringLiteral("Наименование"));
    text("edit event plan", objectNames::editEvent::Window, Kind::Text, objectNames::editEvent::PlanLabel,
         QStringLiteral("Срок исполнения по плану"));
    text("edit event order", objectNames::editEvent::Window, Kind::Text, objectNames::editEvent::OrderLabel,
         QStringLiteral("Скан приказа/ распоряжения"));
    text("edit event link", objectNames::editEvent::Window, Kind::Text, objectNames::editEvent::LinkLabel,
         QStringLiteral("Ссылка на официальный сайт"));
    text("edit event supervisor", objectNames::editEvent::Window, Kind::Text, objectNames::editEvent::SupervisorLabel,
         QStringLiteral("Курирующий проректор"));
    // Stands where the add-event window has its "..." button, and ends in the one-character
    // ellipsis.
    text("edit event replace order", objectNames::editEvent::Window, Kind::Text,
         objectNames::editEvent::ReplaceOrderButton, QStringLiteral("Заменить приказ…"));
    text("edit event save", objectNames::editEvent::Window, Kind::Text, objectNames::editEvent::SaveButton,
         QStringLiteral("Сохранить"));
    text("edit event cancel", objectNames::editEvent::Window, Kind::Text, objectNames::editEvent::CancelButton,
         QStringLiteral("Отменить"));

    // The project card.
    caption("card caption", objectNames::projectCard::Window, QStringLiteral("Карточка проекта"));
    // The heading and labels come from the event panel and are found by its names. The project
    // tasks window has the same panel with the same texts, so a change of wording there touches
    // both groups of rows.
    text("card heading", objectNames::projectCard::Window, Kind::Text, objectNames::eventPanel::Heading,
         QStringLiteral("Информация о мероприятии"));
    text("card name", objectNames::projectCard::Window, Kind::Text, objectNames::eventPanel::NameLabel,
         QStringLiteral("Наименование"));
    text("card plan", objectNames::projectCard::Window, Kind::Text, objectNames::eventPanel::PlanLabel,
         QStringLiteral("Дата окончания (по плану)"));
    text("card order", objectNames::projectCard::Window, Kind::Text, objectNames::eventPanel::OrderLabel,
         QStringLiteral("Приказ/распоряжение"));
    text("card link", objectNames::projectCard::Window, Kind::Text, objectNames::eventPanel::LinkLabel,
         QStringLiteral("Ссылка в Интернет"));
    text("card done", objectNames::projectCard::Window, Kind::Text, objectNames::eventPanel::DoneLabel,
         QStringLiteral("Дата окончания (по факту)"));
    text("card mark done", objectNames::projectCard::Window, Kind::Text, objectNames::projectCard::DoneButton,
         QStringLiteral("Мероприятие выполнено"));
    // The card's verdict items are actions in a menu, found by name without the menu being opened.
    // The same three names are triggered by the verdict dialogs' steps and by inCard().
    text("card accept", objectNames::projectCard::Window, Kind::Text, objectNames::projectCard::AcceptItem,
         QStringLiteral("Принято"));
    text("card reject", objectNames::projectCard::Window, Kind::Text, objectNames::projectCard::RejectItem,
         QStringLiteral("Отказано"));
    text("card delete", objectNames::projectCard::Window, Kind::Text, objectNames::projectCard::DeleteItem,
         QStringLiteral("Удалить"));
    text("card order hint", objectNames::projectCard::Window, Kind::Hint, objectNames::parts::OrderDownloadButton,
         QStringLiteral("Скачать документ"));
    // The grid's hint may be a tooltip or a status bar text; checkInWindow() accepts the second
    // when the first is empty.
    text("card grid hint", objectNames::projectCard::Window, Kind::Hint, objectNames::projectCard::ReportsGrid,
         QStringLiteral("Двойное нажате - скачивание документа"));
    // The nine columns are numbered as the grid's model has them, so a column put in between
    // shifts the indexes of those after it.
    column("card executor", objectNames::projectCard::Window, objectNames::projectCard::ReportsGrid, 0,
           QStringLiteral("ФИО исполнителя"), 165);
    column("card task", objectNames::projectCard::Window, objectNames::projectCard::ReportsGrid, 1,
           QStringLiteral("Задание"), 152);
    column("card deadline", objectNames::projectCard::Window, objectNames::projectCard::ReportsGrid, 2,
           QStringLiteral("Срок исполнения"), 123);
    column("card report", objectNames::projectCard::Window, objectNames::projectCard::ReportsGrid, 3,
           QStringLiteral("Отчет о выполнении"), 172);
    column("card report date", objectNames::projectCard::Window, objectNames::projectCard::ReportsGrid, 4,
           QStringLiteral("Дата исполнения"), 125);
    column("card report type", objectNames::projectCard::Window, objectNames::projectCard::ReportsGrid, 5,
           QStringLiteral("Тип отчета"), 183);
    column("card version", objectNames::projectCard::Window, objectNames::projectCard::ReportsGrid, 6,
           QStringLiteral("№ отчета"), 71);
    column("card state", objectNames::projectCard::Window, objectNames::projectCard::ReportsGrid, 7,
           QStringLiteral("Состояние"), 90);
    column("card comment", objectNames::projectCard::Window, objectNames::projectCard::ReportsGrid, 8,
           QStringLiteral("Комментарий"), 220);
    // Also the item that inWindow() triggers to open the history window, so without it the history
    // rows fail too.
    text("card history item", objectNames::projectCard::Window, Kind::Text, objectNames::projectCard::HistoryItem,
         QStringLiteral("История"));
    text("card history button", objectNames::projectCard::Window, Kind::Text, QLatin1String("HistoryButton"),
         QStringLiteral("История"));

    // The verdict's text, asked by "Отказано" and "Принято".
    const QLatin1String rejecting("VerdictDialog/reject");
    // The dialog is one and the same; the part after the slash chooses the card's item that opens
    // it, and with it the caption and prompt expected.
    const QLatin1String accepting("VerdictDialog/accept");
    caption("reject caption", rejecting, QStringLiteral("Причина отказа"));
    // Found through the note box, as the rows don't name the label itself.
    text("reject prompt", rejecting, Kind::BesideLabel, objectNames::verdict::NoteBox,
         QStringLiteral("Причина отказа (её увидит исполнитель):"));
    text("reject ok", rejecting, Kind::Text, objectNames::verdict::OkButton, QStringLiteral("ОК"));
    text("reject cancel", rejecting, Kind::Text, objectNames::verdict::CancelButton, QStringLiteral("Отмена"));
    // Put together from the fixture: the executor "Иванов И.И.", the task "Отклонённый" and report
    // 1, the first and only one of that task. It also shows which report the card has current when
    // it opens.
    text("reject subject", rejecting, Kind::Text, objectNames::verdict::Subject,
         QStringLiteral("Иванов И.И. — Отклонённый, отчет № 1"));
    caption("accept caption", accepting, QStringLiteral("Комментарий к принятому отчету"));
    // Accepting needs no comment and the prompt says so, whereas the rejection's prompt says who
    // will read the reason.
    text("accept prompt", accepting, Kind::BesideLabel, objectNames::verdict::NoteBox,
         QStringLiteral("Комментарий (необязательно):"));
    text("accept ok", accepting, Kind::Text, objectNames::verdict::OkButton, QStringLiteral("ОК"));
    text("accept cancel", accepting, Kind::Text, objectNames::verdict::CancelButton, QStringLiteral("Отмена"));

    // The event's history, opened from the card.
    caption("history caption", objectNames::history::Window, QStringLiteral("История мероприятия"));
    // Data from the fixture and not a fixed label: it is the name of the open event, which shows
    // that the history belongs to the event current in the card.
    text("history event", objectNames::history::Window, Kind::Text, objectNames::history::EventName,
         QStringLiteral("Конференция"));
    column("history moment", objectNames::history::Window, objectNames::history::Grid, 0, QStringLiteral("Дата и время"), 150);
    column("history person", objectNames::history::Window, objectNames::history::Grid, 1, QStringLiteral("Кто"), 170);
    column("history task", objectNames::history::Window, objectNames::history::Grid, 2, QStringLiteral("Задача"), 230);
    column("history version", objectNames::history::Window, objectNames::history::Grid, 3, QStringLiteral("№ отчета"), 70);
    column("history change", objectNames::history::Window, objectNames::history::Grid, 4, QStringLiteral("Изменение"), 190);
    column("history note", objectNames::history::Window, objectNames::history::Grid, 5,
           QStringLiteral("Причина или комментарий"), 320);
    // The saving and opening commands exist as buttons and as menu items, four objects in all, and
    // each text is compared.
    text("history save order", objectNames::history::Window, Kind::Text, objectNames::history::SaveOrderButton,
         QStringLiteral("Сохранить приказ…"));
    text("history open order", objectNames::history::Window, Kind::Text, objectNames::history::OpenOrderButton,
         QStringLiteral("Открыть приказ"));
    text("history save order item", objectNames::history::Window, Kind::Text, objectNames::history::SaveOrderItem,
         QStringLiteral("Сохранить приказ…"));
    text("history open order item", objectNames::history::Window, Kind::Text, objectNames::history::OpenOrderItem,
         QStringLiteral("Открыть приказ"));
    // Long on purpose of being exact: the hint says which rows have an earlier order, so it is
    // compared in full.
    text("history order hint", objectNames::history::Window, Kind::Hint, objectNames::history::SaveOrderButton,
         QStringLiteral("Прежний приказ, который заменили в выбранной строке (есть только у строк замены приказа)"));

    // The bin, opened from the main menu, with its two events.
    const QLatin1String bin = objectNames::bin::Window;
    caption("bin caption", bin, QStringLiteral("Корзина"));
    // The widths are compared as shown, with both of the fixture's removed events in the list.
    column("bin name", bin, objectNames::bin::Grid, 0, QStringLiteral("Мероприятие"), 280);
    column("bin section", bin, objectNames::bin::Grid, 1, QStringLiteral("Направление"), 160);
    column("bin plan", bin, objectNames::bin::Grid, 2, QStringLiteral("Срок исполнения по плану"), 130);
    column("bin deleted at", bin, objectNames::bin::Grid, 3, QStringLiteral("Удалено"), 130);
    column("bin deleted by", bin, objectNames::bin::Grid, 4, QStringLiteral("Кто удалил"), 160);
    column("bin tasks", bin, objectNames::bin::Grid, 5, QStringLiteral("Задач"), 60);
    column("bin reports", bin, objectNames::bin::Grid, 6, QStringLiteral("Отчетов"), 70);
    column("bin documents", bin, objectNames::bin::Grid, 7, QStringLiteral("Документы"), 100);
    text("bin restore", bin, Kind::Text, objectNames::bin::RestoreButton, QStringLiteral("Восстановить"));
    text("bin erase", bin, Kind::Text, objectNames::bin::EraseButton, QStringLiteral("Удалить навсегда"));
    // The hint gives the key beside the explanation, so a changed shortcut has to be changed in
    // this text too.
    text("bin restore hint", bin, Kind::Hint, objectNames::bin::RestoreButton,
         QStringLiteral("Вернуть мероприятие в список со всеми задачами и отчётами (Ctrl+R)"));
    text("bin erase hint", bin, Kind::Hint, objectNames::bin::EraseButton,
         QStringLiteral("Удалить мероприятие без возможности восстановления (Delete)"));
    text("bin restore item", bin, Kind::Text, objectNames::bin::RestoreItem, QStringLiteral("Восстановить"));
    text("bin erase item", bin, Kind::Text, objectNames::bin::EraseItem, QStringLiteral("Удалить навсегда"));
    // The first removed event's order has 2048 bytes and the second has none: 2048 / 1024 = 2,
    // shown with one decimal and a comma, "2,0 КБ". A document added to either event in the
    // fixture would change the number.
    text("bin documents size", bin, Kind::Text, objectNames::bin::DocumentsNote,
         QStringLiteral("Документы в корзине: 2,0 КБ"));
    // The 30 is compared as part of the sentence, so this row holds as long as the bin in the
    // fixture's workspace shows that number of days.
    text("bin kept for", bin, Kind::Text, objectNames::bin::KeptForNote,
         QStringLiteral("Мероприятия хранятся в корзине 30 дн., затем администратор удаляет их навсегда."));

    // The overview of every task, opened from the main menu.
    const QLatin1String overview = objectNames::taskOverview::Window;
    caption("overview caption", overview, QStringLiteral("Сводка по задачам"));
    // The filters' labels end in a colon, while the grid's titles with the same words don't.
    text("overview section", overview, Kind::BesideLabel, objectNames::taskOverview::Section, QStringLiteral("Направление:"));
    text("overview supervisor", overview, Kind::BesideLabel, objectNames::taskOverview::Supervisor,
         QStringLiteral("Руководитель:"));
    text("overview executor", overview, Kind::BesideLabel, objectNames::taskOverview::Executor, QStringLiteral("Исполнитель:"));
    text("overview state", overview, Kind::BesideLabel, objectNames::taskOverview::State, QStringLiteral("Состояние:"));
    // These texts start in lower case, unlike the buttons and titles around them, and are compared
    // so.
    text("overview overdue", overview, Kind::Text, objectNames::taskOverview::OverdueOnly, QStringLiteral("просрочено"));
    text("overview due within", overview, Kind::Text, objectNames::taskOverview::DueWithin, QStringLiteral("срок в ближайшие"));
    text("overview show done", overview, Kind::Text, objectNames::taskOverview::ShowDone,
         QStringLiteral("показывать выполненные мероприятия"));
    text("overview open event", overview, Kind::Text, objectNames::taskOverview::OpenEventItem,
         QStringLiteral("Открыть задачи мероприятия"));
    text("overview export", overview, Kind::Text, objectNames::taskOverview::ExportButton, QStringLiteral("Экспорт в CSV…"));
    text("overview print", overview, Kind::Text, objectNames::taskOverview::PrintButton, QStringLiteral("Печать…"));
    column("overview event", overview, objectNames::taskOverview::Grid, 0, QStringLiteral("Мероприятие"), 210);
    // The tags of some columns end in "column" because the filters above already use the shorter
    // ones.
    column("overview section column", overview, objectNames::taskOverview::Grid, 1, QStringLiteral("Направление"), 150);
    column("overview supervisor column", overview, objectNames::taskOverview::Grid, 2, QStringLiteral("Руководитель"), 185);
    column("overview executor column", overview, objectNames::taskOverview::Grid, 3, QStringLiteral("Исполнитель"), 185);
    column("overview task", overview, objectNames::taskOverview::Grid, 4, QStringLiteral("Задача"), 255);
    column("overview deadline", overview, objectNames::taskOverview::Grid, 5, QStringLiteral("Срок"), 85);
    column("overview state column", overview, objectNames::taskOverview::Grid, 6, QStringLiteral("Состояние"), 110);
    column("overview newest version", overview, objectNames::taskOverview::Grid, 7, QStringLiteral("Последняя версия"), 125);
    column("overview days", overview, objectNames::taskOverview::Grid, 8, QStringLiteral("Дней"), 55);
    // A second grid in the same window, with its own column numbers starting from 0 again.
    column("workload executor", overview, objectNames::taskOverview::WorkloadGrid, 0, QStringLiteral("Исполнитель"), 280);
    column("workload open", overview, objectNames::taskOverview::WorkloadGrid, 1, QStringLiteral("Открытых задач"), 160);
    column("workload overdue", overview, objectNames::taskOverview::WorkloadGrid, 2, QStringLiteral("Просрочено"), 140);
    column("workload awaiting", overview, objectNames::taskOverview::WorkloadGrid, 3, QStringLiteral("Ждут проверки"), 160);
    column("workload rejected", overview, objectNames::taskOverview::WorkloadGrid, 4,
           QStringLiteral("Отклонено, ждут новую версию"), 280);

    // The your-tasks window, as the executor opens it.
    caption("your tasks caption", objectNames::yourTasks::Window, QStringLiteral("Ваши задачи"));
    // Deliberate: a fifth column says whether the task's event is done (nothing can be attached
    // then), and the first two columns are narrower by its width (341 and 304 without it).
    column("your tasks event", objectNames::yourTasks::Window, objectNames::yourTasks::TasksGrid, 0,
           QStringLiteral("Наименование проекта"), 261);
    // 254 here and 261 in the column before it, against the 304 and 341 they would have without
    // the fifth column.
    column("your tasks task", objectNames::yourTasks::Window, objectNames::yourTasks::TasksGrid, 1,
           QStringLiteral("Задача"), 254);
    column("your tasks deadline", objectNames::yourTasks::Window, objectNames::yourTasks::TasksGrid, 2,
           QStringLiteral("Срок исполнения"), 152);
    column("your tasks plan", objectNames::yourTasks::Window, objectNames::yourTasks::TasksGrid, 3,
           QStringLiteral("Дата окончания проекта"), 224);
    // Its 130 pixels are what the first two columns give up: 341 - 261 = 80 and 304 - 254 = 50,
    // together 130. If one of the three widths is changed, the others have to follow for the sum
    // to hold.
    column("your tasks event done", objectNames::yourTasks::Window, objectNames::yourTasks::TasksGrid, 4,
           QStringLiteral("Мероприятие выполнено"), 130);
    text("your tasks event box", objectNames::yourTasks::Window, Kind::Text, objectNames::yourTasks::EventBox,
         QStringLiteral("Информация о мероприятии"));
    // The labels in this window are reached from the control they describe, so these rows also
    // check that the label stands beside the right control.
    text("your tasks name", objectNames::yourTasks::Window, Kind::BesideLabel, objectNames::yourTasks::EventName,
         QStringLiteral("Наименование"));
    text("your tasks task label", objectNames::yourTasks::Window, Kind::BesideLabel, objectNames::yourTasks::EventTask,
         QStringLiteral("Задача по мероприятию"));
    text("your tasks plan label", objectNames::yourTasks::Window, Kind::BesideLabel,
         objectNames::yourTasks::EventPlanDate, QStringLiteral("Дата окончания"));
    // The control named is the download button, so the label is found by its being the button's
    // buddy or by standing left of the button or of a widget that holds it.
    text("your tasks order", objectNames::yourTasks::Window, Kind::BesideLabel, objectNames::parts::OrderDownloadButton,
         QStringLiteral("Приказ/распоряжение"));
    text("your tasks order hint", objectNames::yourTasks::Window, Kind::Hint, objectNames::parts::OrderDownloadButton,
         QStringLiteral("Скачать документ"));
    // The title differs from the card's "Дата исполнения", so the two can't share one typed text.
    column("your reports date", objectNames::yourTasks::Window, objectNames::yourTasks::ReportsGrid, 0,
           QStringLiteral("Дата выполнения"), 152);
    column("your reports text", objectNames::yourTasks::Window, objectNames::yourTasks::ReportsGrid, 1,
           QStringLiteral("Описание работы"), 528);
    // The column says "Тип документа", while the box in the same window is labelled "Тип отчета";
    // both wordings are compared as they are.
    column("your reports type", objectNames::yourTasks::Window, objectNames::yourTasks::ReportsGrid, 2,
           QStringLiteral("Тип документа"), 350);
    text("your report text label", objectNames::yourTasks::Window, Kind::BesideLabel,
         objectNames::yourTasks::DescriptionBox, QStringLiteral("Описание"));
    text("your report file label", objectNames::yourTasks::Window, Kind::BesideLabel, objectNames::yourTasks::FileBox,
         QStringLiteral("Файл"));
    text("your report pick", objectNames::yourTasks::Window, Kind::Text, objectNames::yourTasks::PickFileButton,
         QStringLiteral("..."));
    text("your report type label", objectNames::yourTasks::Window, Kind::BesideLabel, objectNames::yourTasks::TypeBox,
         QStringLiteral("Тип отчета"));
    text("your report attach", objectNames::yourTasks::Window, Kind::Text, objectNames::yourTasks::AttachButton,
         QStringLiteral("Прикрепить отчет"));

    // The project tasks window and its staging list.
    caption("project tasks caption", objectNames::projectTasks::Window, QStringLiteral("Задачи по проекту"));
    // The panel's names and texts are those of the project card, compared again because this
    // window has a panel of its own.
    text("project tasks heading", objectNames::projectTasks::Window, Kind::Text, objectNames::eventPanel::Heading,
         QStringLiteral("Информация о мероприятии"));
    text("project tasks name", objectNames::projectTasks::Window, Kind::Text, objectNames::eventPanel::NameLabel,
         QStringLiteral("Наименование"));
    text("project tasks plan", objectNames::projectTasks::Window, Kind::Text, objectNames::eventPanel::PlanLabel,
         QStringLiteral("Дата окончания (по плану)"));
    text("project tasks order", objectNames::projectTasks::Window, Kind::Text, objectNames::eventPanel::OrderLabel,
         QStringLiteral("Приказ/распоряжение"));
    text("project tasks link", objectNames::projectTasks::Window, Kind::Text, objectNames::eventPanel::LinkLabel,
         QStringLiteral("Ссылка в Интернет"));
    text("project tasks done", objectNames::projectTasks::Window, Kind::Text, objectNames::eventPanel::DoneLabel,
         QStringLiteral("Дата окончания (по факту)"));
    text("project tasks order hint", objectNames::projectTasks::Window, Kind::Hint,
         objectNames::parts::OrderDownloadButton, QStringLiteral("Скачать документ"));
    // The same title as in the card's first column but wider, 299 against 165, since this grid has
    // three compared columns and the card's has nine.
    column("project tasks executor", objectNames::projectTasks::Window, objectNames::projectTasks::TasksGrid, 0,
           QStringLiteral("ФИО исполнителя"), 299);
    column("project tasks task", objectNames::projectTasks::Window, objectNames::projectTasks::TasksGrid, 1,
           QStringLiteral("Описание задачи"), 459);
    column("project tasks deadline", objectNames::projectTasks::Window, objectNames::projectTasks::TasksGrid, 2,
           QStringLiteral("Срок исполнения"), 148);
    text("project tasks adding", objectNames::projectTasks::Window, Kind::Text, objectNames::projectTasks::AddingBox,
         QStringLiteral("Добавление задачи"));
    // The one visible column fills the people grid.
    column("project tasks people", objectNames::projectTasks::Window, objectNames::projectTasks::PeopleGrid, 0,
           QStringLiteral("ФИО"), 300, Width::Declared);
    // The staging list's titles and widths are the same as in the add-event window: 64, 242 and
    // 348, with the last column left to take the rest.
    column("project tasks staged number", objectNames::projectTasks::Window, objectNames::staging::Grid, 0,
           QStringLiteral("№ п/п"), 64);
    column("project tasks staged name", objectNames::projectTasks::Window, objectNames::staging::Grid, 1,
           QStringLiteral("ФИО"), 242);
    column("project tasks staged task", objectNames::projectTasks::Window, objectNames::staging::Grid, 2,
           QStringLiteral("Задание"), 348);
    // With Width::None the 0 is not compared; it just fills the place of the width.
    column("project tasks staged deadline", objectNames::projectTasks::Window, objectNames::staging::Grid, 3,
           QStringLiteral("Срок исполнения"), 0, Width::None);
    // Stores the staged tasks, while "Добавить" in the staging list puts a task on the list; two
    // objects with one text, as in the add-event window.
    text("project tasks store", objectNames::projectTasks::Window, Kind::Text, objectNames::projectTasks::AddButton,
         QStringLiteral("Добавить"));
    text("project tasks task label", objectNames::projectTasks::Window, Kind::Text, objectNames::staging::TaskLabel,
         QStringLiteral("Введите задание"));
    text("project tasks deadline label", objectNames::projectTasks::Window, Kind::Text,
         objectNames::staging::DeadlineLabel, QStringLiteral("Укажите срок исполнения"));
    text("project tasks stage", objectNames::projectTasks::Window, Kind::Text, objectNames::staging::AddButton,
         QStringLiteral("Добавить"));
    text("project tasks close panel", objectNames::projectTasks::Window, Kind::Text, objectNames::staging::CloseButton,
         QStringLiteral("Отменить"));
    // Triggered as well by inWindow() to open the task dialog and by the DiscardTaskChanges
    // situation, so its object name matters beyond this row.
    text("project tasks edit item", objectNames::projectTasks::Window, Kind::Text, objectNames::projectTasks::EditTask,
         QStringLiteral("Изменить задачу"));
    text("project tasks remove item", objectNames::projectTasks::Window, Kind::Text,
         objectNames::projectTasks::RemoveTask, QStringLiteral("Удалить задачу"));

    // A task changed from the project tasks window.
    caption("task edit caption", objectNames::taskEdit::Window, QStringLiteral("Изменение задачи"));
    // The dialog is opened on the first task of the open event, but the label is the same for any
    // of them.
    text("task edit executor", objectNames::taskEdit::Window, Kind::BesideLabel, objectNames::taskEdit::ExecutorBox,
         QStringLiteral("Исполнитель"));
    text("task edit text", objectNames::taskEdit::Window, Kind::BesideLabel, objectNames::taskEdit::TextBox,
         QStringLiteral("Описание задачи"));
    text("task edit deadline", objectNames::taskEdit::Window, Kind::BesideLabel, objectNames::taskEdit::DeadlineBox,
         QStringLiteral("Срок исполнения"));
    text("task edit save", objectNames::taskEdit::Window, Kind::Text, objectNames::taskEdit::SaveButton,
         QStringLiteral("Сохранить"));
    text("task edit cancel", objectNames::taskEdit::Window, Kind::Text, objectNames::taskEdit::CancelButton,
         QStringLiteral("Отменить"));

    // Messages and questions, each where it arises.
    message("welcome", Situation::RightPassword, QStringLiteral("Добро пожаловать в систему!"));
    // The login window shows it for a password that is the right one but for a space at its end.
    message("wrong password", Situation::WrongPassword, QStringLiteral("Вы ввели неправильный пароль!"));
    // Answered No by the log, so the row compares the question without losing the event.
    message("delete event question", Situation::DeleteEvent, QStringLiteral("Вы уверены, что хотите удалить мероприятие?"));
    // Deliberate: the missing fields are named under the message.
    message("event incomplete", Situation::IncompleteEvent,
            QStringLiteral("Вы ввели не все данные по мероприятию!!!\nЗаполните: «Направление», «Наименование», "
                           "«Скан приказа/распоряжения», «Ссылка на официальный сайт»."));
    // Raised when the edit window is closed with a changed link. The wording differs from the one
    // for a changed task further down.
    message("discard event changes", Situation::DiscardEventChanges,
            QStringLiteral("Отменить изменения? Введённые данные будут потеряны."));
    // The three texts follow the status given to the reports in the fixture: 1 is accepted, 0 not
    // checked, 2 to be changed.
    message("report accepted", Situation::ClickAcceptedReport, QStringLiteral("Работа принята!"));
    message("report not checked", Situation::ClickNewReport, QStringLiteral("Работа не проверена!"));
    message("report rejected", Situation::ClickRejectedReport, QStringLiteral("Необходимо внести изменения!"));
    message("report incomplete", Situation::AttachWithoutInput, QStringLiteral("Введены не все данные!"));
    message("event done refusal", Situation::JudgeDoneEvent, QStringLiteral("Мероприятие завершено. Изменения запрещены."));
    message("report delete refusal", Situation::DeleteUncheckedReport,
            QStringLiteral("Нельзя удалять отчет в статусе не проверен или новый."));
    // The shorter question, which doesn't say what is deleted, belongs to the card's reports;
    // events and tasks have questions that name them.
    message("report delete question", Situation::DeleteRejectedReport, QStringLiteral("Вы уверены, что хотите удалить?"));
    message("task remove question", Situation::RemoveTask, QStringLiteral("Удалить задачу?"));
    // The text promises that nothing was changed, as the removal is refused as a whole.
    message("task remove refusal", Situation::RemoveTaskWithAcceptedReport,
            QStringLiteral("Отчёт по задаче уже принят: удалить задачу нельзя. Ничего не изменено."));
    message("discard task changes", Situation::DiscardTaskChanges,
            QStringLiteral("Отменить изменение задачи? Внесённые изменения будут потеряны."));
    message("erase from bin question", Situation::EraseFromBin,
            QStringLiteral("Удалить мероприятие навсегда? Восстановить его будет нельзя."));
    // The literals are joined by the compiler into one text, so the space at the end of the first
    // piece is needed between the two sentences.
    message("bin emptied elsewhere", Situation::BinEmptiedElsewhere,
            QStringLiteral("Мероприятия уже нет в корзине (возможно, его восстановил или удалил другой пользователь). "
                           "Список обновлен."));
    // The one row with a caption of its own: a start-up failure is shown under "Application Error"
    // and not under the application's name.
    message("start-up failure", Situation::StartupFailure, QStringLiteral("Нет базы данных."),
            QStringLiteral("Application Error"));
}

// Runs once per row and goes one of three ways: a skin, a message, or a text in a window. The skin
// and message rows name no window, so they have to be handled before inWindow() is called.
void TextsTest::texts()
{
    QFETCH(QString, window);
    QFETCH(Kind, kind);
    QFETCH(QString, object);
    QFETCH(int, column);
    QFETCH(QString, expected);
    QFETCH(Width, widthKind);
    QFETCH(int, width);
    QFETCH(Situation, situation);
    QFETCH(QString, boxCaption);

    // A skin's name is compared in two places, the program's list and the login window's menu, so
    // the two can't drift apart in wording or order.
    if (kind == Kind::Skin) {
        // value() gives an empty string for an index past the end, so a list that is too short
        // fails the comparison and doesn't stop the program.
        QCOMPARE(Skins::names().value(column), expected);
        auto *menu = qobject_cast<QMenu *>(child(&f->login, QLatin1String("SkinMenu")));
        QVERIFY(menu);
        QStringList items;
        // Separators are left out so that the positions in the menu match those in the list: an
        // item after one separator would otherwise be counted one too far.
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                items << a->text();
        QCOMPARE(items.value(column), expected);
        return;
    }
    if (kind == Kind::Message) {
        // Every question is answered No: the situation changes nothing the next rows rely on.
        MessageLog log(false);
        // The log has to exist before this call and stay until the texts are compared, as it both
        // answers the boxes and keeps what they showed.
        bringAbout(situation);
        // A check that failed in one of bringAbout()'s lambdas doesn't end this function by
        // itself. Without this stop, the row would go on to report a missing message as well and
        // hide the first cause.
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!log.shown.isEmpty(), "no message");
        // A situation may show more than one message, so the expected one is looked for among them
        // instead of being taken as the first.
        bool said = false;
        for (const Messages::Shown &m : log.shown) {
            if (m.text == expected) {
                said = true;
                // The caption is compared only for a box with the right text; a wrong caption ends
                // the row at once.
                QCOMPARE(m.caption, boxCaption);
            }
        }
        // On failure the texts that were shown are listed, separated by " | ", so that the
        // difference can be read from the report.
        QVERIFY2(said, qPrintable(log.allTexts().join(QLatin1String(" | "))));
        return;
    }
    // The lambda may refer to the local variables, since inWindow() returns after the check has
    // run and the window is closed.
    inWindow(window, [&](QWidget *w) { checkInWindow(w, kind, object, column, expected, widthKind, width); });
}

// Supplies main() with the application object that widgets need. The include after it brings in
// the generated code for Q_OBJECT, which a class defined in a source file and not in a header has
// to include itself.
QTEST_MAIN(TextsTest)
#include "tst_texts.moc"
