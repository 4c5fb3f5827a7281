// The whole road by keyboard: Tab order in every window, no trap in multi-line texts, focus on a
// control after every file dialog and command, Escape asking before typed fields go, window-wide
// shortcuts and the skin menu from the keys; and every focusable control named for screen readers.
#include "data/datamodule.h"
#include "data/events.h"
#include "data/reportstatus.h"
#include "support/messagelog.h"
#include "support/people.h"
#include "support/startup.h"
#include "support/workspace.h"
#include "ui/addeventwindow.h"
#include "ui/binwindow.h"
#include "ui/datagrid.h"
#include "ui/datebox.h"
#include "ui/editeventwindow.h"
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
#include "ui/yourtaskswindow.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace lantira;
using test::MessageLog;

namespace {

// A supervisor's event with a task whose report was rejected, so the executor's report panel is
// open; a second event lies in the bin.
struct Fixture : test::SupervisorAndExecutor
{
    // The initializers run in declaration order after the base has made the workspace and its
    // people, so event must stand before task and task before report: each takes the id of the one
    // above it.
    qint64 type = ws.addDocType(QStringLiteral("Акт"));
    qint64 event = ws.addEvent(section, QStringLiteral("Олимпиада"), boss);
    qint64 task = ws.addTask(event, me, QStringLiteral("Собрать жюри"), QStringLiteral("01.01.2099"));
    qint64 report = ws.addReport(task, me, int(ReportStatus::Rejected));
    Session executorSession{me, false};
    QString document = ws.writeFile(QStringLiteral("report.pdf"), QByteArray("%PDF-1.4 отчет"));
    // Declared last, so it is built once the rows above are in the database and destroyed before
    // the workspace it belongs with.
    DataModule dm;

    // Runs after the members are set. The second event is added and removed before openEvents(),
    // so the events are read with it already in the bin, and locateEvent() then picks the live
    // event.
    Fixture()
    {
        const qint64 binned = ws.addEvent(section, QStringLiteral("Старое"), boss);
        events::remove(ws.db(), binned, boss);
        dm.openEvents();
        dm.events->locateEvent(event);
    }

    // The window as its command shows it, with its data read.
    std::unique_ptr<QWidget> open(const QString &window)
    {
        // The names here are the ones the data rows use. Tests declare the fixture before the
        // returned window, so the window is destroyed while dm still exists; keep that order.
        if (window == QLatin1String("login"))
            return std::make_unique<LoginWindow>(dm);
        if (window == QLatin1String("main")) {
            auto w = std::make_unique<MainWindow>(dm, bossSession);
            // Called directly here; the tests that build a MainWindow of their own show it through
            // test::showAfterLogin() instead.
            w->applyLayout(true);
            return w;
        }
        if (window == QLatin1String("add event")) {
            auto w = std::make_unique<AddEventWindow>(dm);
            w->prepare(section, boss);
            return w;
        }
        if (window == QLatin1String("edit event")) {
            auto w = std::make_unique<EditEventWindow>(dm, bossSession);
            w->openForEvent(event);
            return w;
        }
        if (window == QLatin1String("project card")) {
            auto w = std::make_unique<ProjectCardWindow>(dm, bossSession);
            w->openForEvent(event, QString());
            return w;
        }
        if (window == QLatin1String("project tasks")) {
            auto w = std::make_unique<ProjectTasksWindow>(dm, bossSession);
            w->openForEvent(event, QString());
            return w;
        }
        if (window == QLatin1String("task edit"))
            return std::make_unique<TaskEditDialog>(dm, bossSession, TaskEditDialog::Task{task, event, QString()});
        if (window == QLatin1String("verdict"))
            return std::make_unique<VerdictDialog>(ReportStatus::Rejected, QStringLiteral("Иванов И.И. — задача"));
        if (window == QLatin1String("sections"))
            return std::make_unique<SectionsWindow>(dm);
        if (window == QLatin1String("bin")) {
            auto w = std::make_unique<BinWindow>(dm, bossSession);
            w->openBin();
            return w;
        }
        if (window == QLatin1String("overview")) {
            auto w = std::make_unique<TaskOverviewWindow>(dm, bossSession);
            w->openOverview();
            return w;
        }
        if (window == QLatin1String("history")) {
            auto w = std::make_unique<HistoryWindow>(dm.db());
            w->openForEvent(event, QStringLiteral("Олимпиада"));
            return w;
        }
        if (window == QLatin1String("your tasks")) {
            // Closed before the person changes and opened again afterwards, so the window is built
            // over the executor's tasks, not over whatever was read before.
            dm.myTasks->close();
            dm.myTasks->setPerson(me);
            dm.myTasks->open();
            return std::make_unique<YourTasksWindow>(dm, executorSession);
        }
        // An unknown name gives null, which showActive() would dereference: a name used in a data
        // row needs its branch above.
        return nullptr;
    }
};

// The rows of everyFocusableControlIsNamed(), spelled as open() expects them. A window added to
// open() is checked for names once it is listed here as well; its Tab order needs a row of its own
// in tabFollowsTheWindow_data().
const QStringList AllWindows{QStringLiteral("login"),        QStringLiteral("main"),
                             QStringLiteral("add event"),    QStringLiteral("edit event"),
                             QStringLiteral("project card"), QStringLiteral("project tasks"),
                             QStringLiteral("task edit"),    QStringLiteral("verdict"),
                             QStringLiteral("sections"),     QStringLiteral("bin"),
                             QStringLiteral("overview"),     QStringLiteral("history"),
                             QStringLiteral("your tasks")};

// Focus and key delivery depend on the active window, so the window is activated explicitly and
// the helper waits until that has taken effect. A failed check normally ends just this helper,
// with the failure recorded, and the calling test carries on.
void showActive(QWidget *w)
{
    w->show();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_COMPARE(QApplication::activeWindow(), w);
}

// A focused control by the name tests know it by: the inner box of a date box or a spin box
// counts as the box.
QString nameOf(QWidget *w)
{
    // Climbs from the focused widget to the nearest ancestor that has a name. With no focus at all
    // the loop is skipped and the result is empty, so lost focus shows up as an empty name in a
    // comparison.
    for (; w; w = w->parentWidget())
        if (!w->objectName().isEmpty())
            return w->objectName();
    return QString();
}

// Searches the whole tree below the window. The result is null both when the name is absent and
// when the object is not a T.
template <typename T = QWidget> T *find(QWidget *window, const QString &name)
{
    return window->findChild<T *>(name);
}

// Runs `inside` once `dialog` (a file dialog the window opens) is shown.
void whenFileDialogShows(QObject *context, std::function<void(QFileDialog *)> inside)
{
    // Must be called before the action that opens the dialog: that action blocks in the dialog's
    // own event loop, and it is this loop that fires the timer. Callers may therefore capture
    // their locals by reference, as the action returns after the callback has finished.
    QTimer::singleShot(0, context, [inside = std::move(inside)] {
        // The timer may fire before the dialog has become the modal widget, so this waits instead
        // of checking once.
        QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QApplication::setActiveWindow(dialog);
        // A failed check inside must not leave the dialog waiting.
        const std::unique_ptr<QFileDialog, void (*)(QFileDialog *)> closer(dialog, [](QFileDialog *d) {
            // The deleter deletes nothing; it runs when the callback's scope ends and rejects a
            // dialog that is still open. One already accepted or escaped inside is hidden by then
            // and keeps its result.
            if (d->isVisible())
                d->reject();
        });
        inside(dialog);
    });
}

// Where the window system sends a key: to an open pop-up list, otherwise to the focus.
QWidget *keyTarget()
{
    // An open pop-up takes the keyboard ahead of the focused widget. Null when there is neither,
    // which typeKeys() covers with its box.
    return QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
}

// Keys typed one by one where the window system sends them, so an open completion list sees them.
void typeKeys(QWidget *box, const QString &text)
{
    // The target is looked up again for each character, because the first ones may open a
    // completion list that must receive the rest. toLatin1() turns a character outside Latin-1
    // into zero, so the text has to stay within that range.
    for (const QChar c : text) {
        QWidget *at = keyTarget();
        QTest::keyClick(at ? at : box, c.toLatin1());
    }
}

// A completer's list is a top-level item view, while the file dialog's own list is a child of the
// dialog and so is not counted. Any other visible top-level item view would be.
bool completionShows()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QAbstractItemView *>(w))
            return true;
    return false;
}

} // namespace

// Drives real windows with key events and checks where focus lands, what is asked and what stays
// typed. A test typically builds its own Fixture, opens a window by name, activates it with
// showActive() and sends keys to the focused widget. Modal dialogs block the call that opens them,
// so what happens inside them is scheduled beforehand, by whenFileDialogShows() or a zero timer.
// The _data slots supply the rows for the tests of the same name.
class KeyboardTest : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before each row. It drops the activation left by the previous one, so no
    // test starts with a closed window or dialog still counted as active.
    void init() { QApplication::setActiveWindow(nullptr); }

    void tabFollowsTheWindow_data();
    void tabFollowsTheWindow();
    void fileDialogLeavesFocusAfterTheField_data();
    void fileDialogLeavesFocusAfterTheField();
    void escapeAsksWhenAnythingIsTyped_data();
    void escapeAsksWhenAnythingIsTyped();
    void escapeOnAReportAsksWhenItsDescriptionIsTyped();
    void attachReturnsToTheTasksAndConfirms();
    void ctrlTWorksFromTheToolbar();
    void skinMenuOpensFromTheKeyboard_data();
    void skinMenuOpensFromTheKeyboard();
    void mainMenuChoosesSkins();
    void calendarTakesTheFocus();
    void everyFocusableControlIsNamed_data();
    void everyFocusableControlIsNamed();
};

// Each row is one full round of a window, so a control added, removed or moved in the Tab order
// means changing its row. Controls that are disabled or hidden in the fixture's state are passed
// over by Tab and do not belong here.
void KeyboardTest::tabFollowsTheWindow_data()
{
    QTest::addColumn<QString>("window");
    // The first name is focused; Tab visits the others in turn and then the first again.
    QTest::addColumn<QStringList>("order");
    QTest::newRow("login") << "login"
                           << QStringList{"SkinMenuButton", "sDBLookupComboBox1", "sEdit1", "sBitBtn1", "sBitBtn2"};
    QTest::newRow("main") << "main"
                          << QStringList{"sBitBtn1", "sBitBtn3", "sBitBtn2", "BinButton", "OverviewButton",
                                         "sBitBtn8", "sDBLookupListBox1", "EventSearch", "sDBGrid1"};
    QTest::newRow("add event") << "add event"
                               << QStringList{"sDBLookupComboBox1", "sMemo1", "sDateEdit1", "sEdit1", "sBitBtn1",
                                              "sEdit2", "sDBLookupComboBox2", "sDBGrid1", "sBitBtn4",
                                              "StringGrid1", "sBitBtn2", "sBitBtn3"};
    QTest::newRow("edit event") << "edit event"
                                << QStringList{"sDBLookupComboBox1", "sMemo1", "sDateEdit1", "sEdit1",
                                               "ReplaceOrderButton", "sEdit2", "sDBLookupComboBox2", "SaveButton",
                                               "CancelButton"};
    QTest::newRow("project card") << "project card"
                                  << QStringList{"sBitBtn4", "OpenOrderButton", "sWebLabel1", "sBitBtn1",
                                                 "AcceptButton", "RejectButton", "HistoryButton", "sDBGrid1"};
    QTest::newRow("project tasks") << "project tasks"
                                   << QStringList{"sBitBtn4", "OpenOrderButton", "sWebLabel1", "sDBGrid1",
                                                  "sDBGrid2", "sBitBtn1", "StringGrid1"};
    QTest::newRow("task edit") << "task edit"
                               << QStringList{"TaskExecutor", "TaskText", "TaskDeadline", "TaskSave", "TaskCancel"};
    QTest::newRow("verdict") << "verdict" << QStringList{"VerdictNote", "VerdictOk", "VerdictCancel"};
    QTest::newRow("bin") << "bin" << QStringList{"RestoreButton", "EraseButton", "BinGrid"};
    // qt_tabwidget_tabbar is the name Qt itself gives the tab bar inside a QTabWidget.
    QTest::newRow("overview") << "overview"
                              << QStringList{"OverviewSection", "OverviewSupervisor", "OverviewExecutor",
                                             "OverviewState", "OverviewOverdue", "OverviewDueWithin",
                                             "OverviewDueDays", "OverviewShowDone", "OverviewSearch",
                                             "qt_tabwidget_tabbar", "OverviewGrid", "OverviewExportButton",
                                             "OverviewPrintButton"};
    // A round of one: Tab from the grid comes back to the grid. The buttons for replaced orders
    // are not in it, as the fixture replaces no order.
    QTest::newRow("history") << "history" << QStringList{"HistoryGrid"};
    // The description box lets Tab go on to the file's button and the type.
    QTest::newRow("your tasks") << "your tasks"
                                << QStringList{"sDBGrid2", "sBitBtn4", "OpenOrderButton", "sDBGrid1", "sMemo1",
                                               "sBitBtn7", "sDBLookupComboBox1", "sBitBtn6"};
}

// Presses Tab once per name and records where the focus is after each press, so visited ends one
// longer than order. For the verdict window three presses give VerdictNote, VerdictOk,
// VerdictCancel and VerdictNote again.
void KeyboardTest::tabFollowsTheWindow()
{
    QFETCH(QString, window);
    QFETCH(QStringList, order);
    Fixture f;
    std::unique_ptr<QWidget> w = f.open(window);
    showActive(w.get());
    QWidget *first = find(w.get(), order.constFirst());
    QVERIFY(first);
    first->setFocus(Qt::TabFocusReason);
    // The focus may settle on an inner widget of the named control, so the record starts from the
    // widget that really has it, passed through nameOf().
    QTRY_VERIFY(QApplication::focusWidget());
    QStringList visited{nameOf(QApplication::focusWidget())};
    for (qsizetype i = 0; i < order.size(); ++i) {
        // Kept from before the key press: the text is checked in the box that was left, not in the
        // one that Tab reached.
        QWidget *at = QApplication::focusWidget();
        // Something typed in a multi-line text stays as typed when Tab leaves it.
        if (auto *text = qobject_cast<QPlainTextEdit *>(at))
            text->setPlainText(QStringLiteral("текст"));
        QTest::keyClick(at, Qt::Key_Tab);
        // A box that took Tab as a character would now hold more than the word put in, even if the
        // focus had moved as well.
        if (auto *text = qobject_cast<QPlainTextEdit *>(at))
            QCOMPARE(text->toPlainText(), QStringLiteral("текст"));
        visited << nameOf(QApplication::focusWidget());
    }
    // QCOMPARE reports just the first difference between two lists; the whole path is printed to
    // show where the order went astray.
    if (visited != order + QStringList{order.constFirst()})
        qWarning() << visited;
    QCOMPARE(visited, order + QStringList{order.constFirst()});
}

void KeyboardTest::fileDialogLeavesFocusAfterTheField_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("box");
    // How the dialog is closed: "typed" (a path typed, Enter while the completion list shows),
    // "double click" (on the file in the list), "escape" (nothing chosen).
    QTest::addColumn<QString>("closing");
    // Three ways of closing in two windows make six rows. The control expected to have the focus
    // afterwards is the same for the three, so Escape moves on from the button just as a choice
    // does.
    for (const QString &closing : {QStringLiteral("typed"), QStringLiteral("double click"), QStringLiteral("escape")}) {
        QTest::addRow("add event, %s", qPrintable(closing)) << "add event" << "sBitBtn1" << "sEdit2" << "sEdit1" << closing;
        QTest::addRow("your tasks, %s", qPrintable(closing))
            << "your tasks" << "sBitBtn7" << "sDBLookupComboBox1" << "sEdit1" << closing;
    }
}

// Opens the file dialog with Space on the window's button, closes it in the row's way, then checks
// three things: no completion list is left over, the focus is on the control after the button, and
// the box holds the chosen path or, after Escape, nothing.
void KeyboardTest::fileDialogLeavesFocusAfterTheField()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, next);
    QFETCH(QString, box);
    QFETCH(QString, closing);
    Fixture f;
    const QString chosen = f.ws.writeFile(QStringLiteral("order.pdf"), QByteArray("%PDF-1.4 приказ"));
    std::unique_ptr<QWidget> w = f.open(window);
    showActive(w.get());
    auto *pick = find<QPushButton>(w.get(), button);
    pick->setFocus(Qt::TabFocusReason);
    // Set inside the callback and checked after the dialog has closed. It stays false if the
    // callback stops at a failed check.
    bool escapedTheList = false;
    whenFileDialogShows(this, [&](QFileDialog *dialog) {
        // fileNameEdit and listView are the names of the parts of Qt's own file dialog; a native
        // dialog of the platform has no such children, so the test needs Qt's.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        if (closing == QLatin1String("escape")) {
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
            return;
        }
        if (closing == QLatin1String("double click")) {
            auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
            auto *files = qobject_cast<QFileSystemModel *>(list->model());
            QVERIFY(files);
            // The folder is read in the background, and a file not yet laid out in the list has no
            // valid rectangle to click. This also needs the dialog to be showing the workspace's
            // folder, where the file was written.
            QTRY_VERIFY(files->index(chosen).isValid() && list->visualRect(files->index(chosen)).isValid());
            const QPoint at = list->visualRect(files->index(chosen)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            return;
        }
        // The completion list: Escape closes it and leaves the dialog open. It completes from
        // the folder's listing, so the names are typed once it is read.
        auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
        auto *files = qobject_cast<QFileSystemModel *>(list->model());
        QVERIFY(files);
        QTRY_VERIFY(files->index(chosen).isValid());
        name->setFocus();
        // Part of the name is enough to bring up the list; the rest is typed after Escape, so the
        // two pieces make order.pdf.
        typeKeys(name, QStringLiteral("ord"));
        QTRY_VERIFY(completionShows());
        QTest::keyClick(keyTarget(), Qt::Key_Escape);
        // Both halves matter: the list must have gone and the dialog must still be there. An
        // Escape that closed the dialog too would leave this false.
        escapedTheList = !completionShows() && dialog->isVisible();
        // Typing on after Escape has to bring the list back, so that the Enter below is pressed
        // while it shows and must still accept the dialog.
        typeKeys(name, QStringLiteral("er.pdf"));
        QTRY_VERIFY(completionShows());
        QTest::keyClick(keyTarget(), Qt::Key_Return);
    });
    // Returns once the dialog has closed, with the callback above already run inside it.
    QTest::keyClick(pick, Qt::Key_Space);
    // The tested window may itself be modal, so it is accepted as the active modal widget;
    // anything else means that the dialog is still open.
    QTRY_VERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == w.get());
    if (closing == QLatin1String("typed"))
        QVERIFY(escapedTheList);
    QVERIFY(!completionShows());
    QTRY_COMPARE(nameOf(QApplication::focusWidget()), next);
    // The box may show the path with the platform's separators, while chosen uses forward slashes;
    // both are brought to the same form.
    const QString shown = QDir::fromNativeSeparators(find<QLineEdit>(w.get(), box)->text());
    QCOMPARE(shown, closing == QLatin1String("escape") ? QString() : chosen);
}

// Goes through the three outcomes in one window: No keeps it, Yes closes it, and an empty
// description closes it without a question. Each MessageLog has a scope of its own, so an answer
// and its recorded questions do not run into the next step.
void KeyboardTest::escapeOnAReportAsksWhenItsDescriptionIsTyped()
{
    Fixture f;
    std::unique_ptr<QWidget> w = f.open(QStringLiteral("your tasks"));
    auto *window = static_cast<YourTasksWindow *>(w.get());
    showActive(window);
    // The box can be used because the fixture's report was rejected, which leaves the report panel
    // open.
    auto *memo = find<QPlainTextEdit>(window, objectNames::yourTasks::DescriptionBox);
    memo->setFocus();
    memo->setPlainText(QStringLiteral("Отчёт о выполнении"));
    {
        // "Нет": the window stays with the description.
        MessageLog no(false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(no.texts(Messages::Kind::Question), QStringList{Messages::DiscardInputQuestion});
        QVERIFY(window->isVisible());
        QCOMPARE(memo->toPlainText(), QStringLiteral("Отчёт о выполнении"));
    }
    {
        MessageLog yes(true);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(yes.texts(Messages::Kind::Question), QStringList{Messages::DiscardInputQuestion});
        QVERIFY(!window->isVisible());
    }
    // Nothing typed: it closes at once.
    memo->clear();
    // Closing merely hid the window, so the same one is shown again with its description emptied.
    showActive(window);
    // Yes would let the window close even if it did ask, so the missing question is what this step
    // proves; the hidden window alone would not.
    MessageLog none(true);
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(none.texts(Messages::Kind::Question).isEmpty());
    QVERIFY(!window->isVisible());
}

void KeyboardTest::escapeAsksWhenAnythingIsTyped_data()
{
    QTest::addColumn<QString>("typed"); // which field holds text: none, name, link, task
    QTest::addColumn<QString>("question"); // asked before the window closes; none when it closes at once
    QTest::newRow("nothing typed") << "none" << QString();
    QTest::newRow("name typed") << "name" << EventFieldsForm::DiscardQuestion;
    QTest::newRow("link typed") << "link" << EventFieldsForm::DiscardQuestion;
    // A staged task has a question of its own, apart from the one for the event's fields.
    QTest::newRow("task staged") << "task" << StagingList::DiscardQuestion;
}

// Fills at most one kind of input, then presses Escape twice, answering No and then Yes. An empty
// question in the row means the first Escape already closes the window.
void KeyboardTest::escapeAsksWhenAnythingIsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, question);
    Fixture f;
    std::unique_ptr<QWidget> w = f.open(QStringLiteral("add event"));
    auto *window = static_cast<AddEventWindow *>(w.get());
    showActive(window);
    auto *name = find<QPlainTextEdit>(window, objectNames::addEvent::NameBox);
    auto *link = find<QLineEdit>(window, objectNames::addEvent::LinkBox);
    name->setFocus();
    if (typed == QLatin1String("name"))
        name->setPlainText(QStringLiteral("Конференция"));
    if (typed == QLatin1String("link"))
        link->setText(QStringLiteral("https://example.org/"));
    if (typed == QLatin1String("task")) {
        // A task is staged as a person would do it: panel opened for the people grid, text and
        // deadline filled in, added, and the panel closed. The focus then goes back to the name,
        // so Escape is pressed from the same box in each row and not inside the panel.
        window->staging()->peopleGrid()->setFocus();
        window->staging()->openPanel();
        window->staging()->taskEdit()->setText(QStringLiteral("Собрать жюри"));
        window->staging()->deadlineBox()->setText(QStringLiteral("01.01.2099"));
        window->staging()->addButton()->click();
        window->staging()->closeButton()->click();
        name->setFocus();
    }
    {
        // "Нет": the window stays with everything typed.
        MessageLog no(false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(no.texts(Messages::Kind::Question), question.isEmpty() ? QStringList() : QStringList{question});
        // The window remains exactly when a question was asked, since the answer was No.
        QCOMPARE(window->isVisible(), !question.isEmpty());
    }
    // With nothing typed the window has closed already, and there is no second answer to try.
    if (question.isEmpty())
        return;
    // Checks both that No kept a typed name and that in the other rows the name box was empty, so
    // the question there came from the link or the staged task.
    QCOMPARE(name->toPlainText().isEmpty(), typed != QLatin1String("name"));
    MessageLog yes(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(yes.texts(Messages::Kind::Question), QStringList{question});
    QVERIFY(!window->isVisible());
}

// Fills in a report by description, file and type, attaches it with F2 from inside the multi-line
// description, and checks that the report is stored, the focus is back on the tasks and the status
// bar confirms it to the eye and to a screen reader.
void KeyboardTest::attachReturnsToTheTasksAndConfirms()
{
    Fixture f;
    std::unique_ptr<QWidget> w = f.open(QStringLiteral("your tasks"));
    auto *window = static_cast<YourTasksWindow *>(w.get());
    showActive(window);
    auto *memo = find<QPlainTextEdit>(window, objectNames::yourTasks::DescriptionBox);
    QVERIFY(memo->isEnabled());
    memo->setPlainText(QStringLiteral("Подписанный вариант"));
    // The path typed into the dialog's name box and Enter, as a person with no pointer chooses;
    // selectFile() would leave the focused box as it is.
    whenFileDialogShows(this, [&](QFileDialog *dialog) {
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(QDir::toNativeSeparators(f.document));
        QTest::keyClick(name, Qt::Key_Return);
    });
    // click() returns after the dialog has closed, so the file is in place before the type is
    // chosen.
    find<QPushButton>(window, objectNames::yourTasks::PickFileButton)->click();
    find<LookupComboBox>(window, objectNames::yourTasks::TypeBox)->setKey(f.type);
    // The window system gives the window back its activation, which offscreen is done here.
    QApplication::setActiveWindow(window);
    // F2 has to work from within the text box, so the focus is put there and not on the button.
    memo->setFocus();
    QTRY_VERIFY(memo->hasFocus());
    QVERIFY(find<QPushButton>(window, objectNames::yourTasks::AttachButton)->isEnabled());
    QCOMPARE(QDir::fromNativeSeparators(find<QLineEdit>(window, objectNames::yourTasks::FileBox)->text()), f.document);
    MessageLog log;
    QTest::keyClick(memo, Qt::Key_F2);
    // The button's key presses it visibly: the click follows a moment later.
    QTRY_COMPARE(f.ws.joined(QStringLiteral("SELECT count(*) FROM otcet")), QStringLiteral("2"));
    // The count above is two because the fixture's rejected report stays and the new one joins it.
    // No message may appear along the way: the confirmation goes to the status bar alone.
    QCOMPARE(log.allTexts(), QStringList());
    QCOMPARE(nameOf(QApplication::focusWidget()), QString(objectNames::yourTasks::TasksGrid));
    QStatusBar *bar = window->statusBar();
    QCOMPARE(bar->currentMessage(), YourTasksWindow::AttachedNotice);
    // What a screen reader reads from the bar, which has no focus.
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(bar);
    QCOMPARE(read->text(QAccessible::Description), YourTasksWindow::AttachedNotice);
    // Another message takes the notice's place. The description must empty with it, or a screen
    // reader would go on reading a confirmation that is no longer shown.
    bar->showMessage(QStringLiteral("Подсказка"));
    QCOMPARE(read->text(QAccessible::Description), QString());
}

void KeyboardTest::ctrlTWorksFromTheToolbar()
{
    Fixture f;
    MainWindow w(f.dm, f.bossSession);
    // Declared after its parent, so it is destroyed first and leaves the parent's children. In the
    // opposite order the main window would try to delete an object on the stack.
    ProjectTasksWindow tasks(f.dm, f.bossSession, &w);
    SecondaryWindows windows;
    windows.projectTasksWindow = &tasks;
    w.setWindows(windows);
    QVERIFY(test::showAfterLogin(w, true));
    QApplication::setActiveWindow(&w);
    // The tasks window opens for an event, so one is made current before the shortcut is pressed.
    QVERIFY(f.dm.events->locateEvent(f.event));
    auto *add = find<QPushButton>(&w, objectNames::mainWindow::AddEventButton);
    // Focus on a toolbar button, away from the events grid, is the point of the test: the shortcut
    // must belong to the whole window.
    add->setFocus();
    QTRY_VERIFY(add->hasFocus());
    bool opened = false;
    // Runs inside the modal loop started by Ctrl+T. It notes whether the modal window is the right
    // one and then rejects the tasks window, without which keyClick() would not return.
    QTimer::singleShot(0, this, [&] {
        opened = QApplication::activeModalWidget() == &tasks;
        tasks.reject();
    });
    QTest::keyClick(add, Qt::Key_T, Qt::ControlModifier);
    QVERIFY(opened);
}

void KeyboardTest::skinMenuOpensFromTheKeyboard_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    // QTest matches a column by its exact type, so the rows wrap a single modifier in
    // Qt::KeyboardModifiers. The key is stored as an int and turned back into Qt::Key when it is
    // pressed.
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Shift+F10 in the name list") << "sDBLookupComboBox1" << int(Qt::Key_F10)
                                                << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Shift+F10 in the password") << "sEdit1" << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("menu key in the password") << "sEdit1" << int(Qt::Key_Menu) << Qt::KeyboardModifiers();
    QTest::newRow("menu key on a button") << "sBitBtn2" << int(Qt::Key_Menu) << Qt::KeyboardModifiers();
}

void KeyboardTest::skinMenuOpensFromTheKeyboard()
{
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    Fixture f;
    LoginWindow w(f.dm);
    showActive(&w);
    // StrongFocus takes the focus by Tab as well as by click, so the menu's button can also be
    // reached without a pointer.
    QCOMPARE(w.skinButton()->focusPolicy(), Qt::StrongFocus);
    QWidget *at = find(&w, focused);
    at->setFocus();
    QTRY_VERIFY(at->hasFocus());
    QTest::keyClick(at, Qt::Key(key), modifiers);
    // The menu must be open once keyClick() has returned, so it has to be shown without blocking;
    // a menu run in its own loop would hold the test here. It must also be the button's own menu,
    // not the standard context menu of a text field.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu, w.skinButton()->menu());
    // It starts on the skin in use, and Escape gives the keys back to the box.
    QVERIFY(menu->activeAction());
    QCOMPARE(menu->activeAction()->text(), Skins::current());
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
}

void KeyboardTest::mainMenuChoosesSkins()
{
    Fixture f;
    MainWindow w(f.dm, f.bossSession);
    QVERIFY(test::showAfterLogin(w, true));
    QMenu *skins = nullptr;
    // Looks for the skin menu as a submenu one level below the menu bar's menus, by its object
    // name, so neither its caption nor its place among them matters.
    for (QAction *top : w.menuBar()->actions())
        if (top->menu())
            for (QAction *item : top->menu()->actions())
                if (item->menu() && item->menu()->objectName() == QLatin1String("SkinMenu"))
                    skins = item->menu();
    QVERIFY(skins);
    // The chosen skin is shared by the whole process, so it is remembered here and put back at the
    // end for the tests that follow.
    const QString before = Skins::current();
    QAction *other = nullptr;
    for (QAction *a : skins->actions())
        if (a->text() != before)
            other = a;
    // Needs at least two skins; with a single one there would be nothing to switch to.
    QVERIFY(other);
    other->trigger();
    QCOMPARE(Skins::current(), other->text());
    Skins::choose(before);
}

void KeyboardTest::calendarTakesTheFocus()
{
    Fixture f;
    std::unique_ptr<QWidget> w = f.open(QStringLiteral("add event"));
    showActive(w.get());
    auto *box = find<DateBox>(w.get(), objectNames::addEvent::PlanDate);
    // A fixed date makes the result of the keys certain: from 10 March one press of Right gives 11
    // March, inside the same month.
    box->setDate(QDate(2026, 3, 10));
    box->lineEdit()->setFocus();
    QTest::keyClick(box->lineEdit(), Qt::Key_F4);
    // F4 must move the focus into the calendar, not merely show it; the widget holding the focus
    // is then some part inside the calendar, which is why ancestry is checked.
    QWidget *days = QApplication::focusWidget();
    QVERIFY(days);
    QVERIFY(box->calendar()->isAncestorOf(days));
    QVERIFY(!days->accessibleName().isEmpty());
    // The calendar opens in a window of its own, which a screen reader announces separately and
    // which therefore needs a name too.
    QVERIFY(!box->calendar()->window()->accessibleName().isEmpty());
    // Operable from the keys it has: the next day, then Enter takes it.
    QTest::keyClick(days, Qt::Key_Right);
    QTest::keyClick(days, Qt::Key_Return);
    QCOMPARE(box->date(), QDate(2026, 3, 11));
    // Once a day is taken, the focus must return to the date's text, so that Tab carries on from
    // there.
    QTRY_COMPARE(QApplication::focusWidget(), box->lineEdit());
}

void KeyboardTest::everyFocusableControlIsNamed_data()
{
    QTest::addColumn<QString>("window");
    for (const QString &window : AllWindows)
        QTest::newRow(qPrintable(window)) << window;
}

// Walks the window's accessibility tree and gathers the controls that Tab can reach but that have
// no name. They are collected first and reported together, so one run shows them all.
void KeyboardTest::everyFocusableControlIsNamed()
{
    QFETCH(QString, window);
    Fixture f;
    std::unique_ptr<QWidget> w = f.open(window);
    showActive(w.get());
    QStringList unnamed;
    // A lambda cannot call itself by name, so it receives itself as the first argument.
    const auto walk = [&](const auto &self, QAccessibleInterface *part) -> void {
        for (int i = 0; i < part->childCount(); ++i) {
            QAccessibleInterface *child = part->child(i);
            if (!child)
                continue;
            auto *control = qobject_cast<QWidget *>(child->object());
            // Cells and items speak with their text; the controls are what Tab reaches.
            if (!control)
                continue;
            // Tests the Tab bit, which StrongFocus and WheelFocus include and ClickFocus does not.
            // A name made of spaces counts as missing.
            if ((control->focusPolicy() & Qt::TabFocus) && child->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << QStringLiteral("%1 %2").arg(QString::fromLatin1(control->metaObject()->className()),
                                                       nameOf(control));
            // Goes down through containers as well, whether or not they take the focus, since the
            // controls lie inside them.
            self(self, child);
        }
    };
    walk(walk, QAccessible::queryAccessibleInterface(w.get()));
    // Drop-down lists are read when they open, outside the window's tree.
    for (QComboBox *box : w->findChildren<QComboBox *>())
        if (box->window() == w.get() && box->view()->accessibleName().isEmpty())
            unnamed << QStringLiteral("list of ") + nameOf(box);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

// Makes the application object that widgets need and runs the slots. The moc output is included
// below because the class with Q_OBJECT is declared in this source file, not in a header.
QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
