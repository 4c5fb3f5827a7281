// The edit-event window: opened from the main window on the current event, filled with what is
// stored; each changed field and a replaced order stored in one write, the list's row read again;
// refusals shown with what was typed kept; and the questions before typed changes are dropped.
#include "data/datamodule.h"
#include "data/documents.h"
#include "data/events.h"
#include "data/schema.h"
#include "support/input.h"
#include "support/messagelog.h"
#include "support/people.h"
#include "support/startup.h"
#include "support/workspace.h"
#include "ui/datagrid.h"
#include "ui/datebox.h"
#include "ui/editeventwindow.h"
#include "ui/guard.h"
#include "ui/lookupcombobox.h"
#include "ui/lookuplistbox.h"
#include "ui/mainwindow.h"
#include "ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace lantira;
using test::MessageLog;

namespace {

// The bytes stored with the event from the start. They differ from the replacing bytes, so a
// comparison tells at once which of the two orders the database holds.
const QByteArray OldOrder("%PDF-1.4 old order");
// The length is given because the bytes contain a zero: without it the array would end there after
// 9 bytes. With it all 22 are taken, 12 up to and including \xff and 10 of " new order", so
// storing and reading back has to carry binary data whole.
const QByteArray NewOrder("%PDF-1.4\n\x00\x01\xff new order", 22);
// Used both as the stored user name and as the text looked up in the supervisor box and put into
// the refusal message, so all three must agree.
const QString Colleague = QStringLiteral("Григорьев Г.Г.");

// The supervisor, two executors and the section "Наука" (test::ThreePeople); a second section and
// a second supervisor; the supervisor's open event with its order, a done one, and the colleague's.
struct Fixture : test::ThreePeople
{
    // The members below are initialised in the order they are declared, and the later ones use the
    // earlier: `theirs` needs `colleague`, and the events need `section` and `boss` of the base.
    // Moving a line up past what it uses would pass an id that is not set yet.
    qint64 sport = ws.addSection(QStringLiteral("Спорт"));
    qint64 colleague = ws.addUser(Colleague, 1);
    // The only event here with a link and an order. The empty QVariant stands where the done event
    // has its date, which leaves this one open.
    qint64 event =
        ws.addEvent(section, QStringLiteral("Конференция"), boss, QStringLiteral("2026-03-01 00:00:00"), QVariant(),
                    QStringLiteral("https://example.org/conf"), OldOrder, QStringLiteral("order.pdf"));
    // The date in the last argument makes this event done, so editing it is refused with
    // events::DoneRefusal.
    qint64 done = ws.addEvent(section, QStringLiteral("Субботник"), boss, QStringLiteral("2026-02-01 00:00:00"),
                              QStringLiteral("05.02.2026"));
    qint64 theirs = ws.addEvent(section, QStringLiteral("Семинар"), colleague, QStringLiteral("2026-01-01 00:00:00"));

    // Reads the database anew at each call. A test that needs the values from before a change has
    // to keep them in a variable first.
    events::EventFields stored() { return events::fields(ws.db(), event); }
    // The journal's row of the order's replacement, which keeps the order it replaced.
    QVariant replacementRow()
    {
        // The tests tell a replaced order from an untouched one by whether this value is valid:
        // with no such row in the journal it is expected to be invalid.
        return ws.db().scalar(
            QStringLiteral("SELECT id FROM lantira_journal WHERE id_proekti=:e AND action=:a"),
            {{QStringLiteral("e"), event}, {QStringLiteral("a"), int(schema::JournalAction::OrderReplaced)}});
    }
};

// The fields as text, to compare at a glance.
QStringList described(const events::EventFields &e)
{
    // The keys are turned to text, so two ids compare equal whatever number type their QVariant
    // holds. Only the order's file name is in the list, not its bytes; tests that care about the
    // contents compare them separately through readDocument.
    return {e.section.toString(), e.name, e.plan, e.url, e.supervisor.toString(), e.orderFile};
}

// Picks `path` in the file dialog that the next command opens, or cancels it when `path` is empty;
// `seen` tells whether one opened.
void answerFileDialog(QObject *context, const QString &path, bool &seen)
{
    // Call this before the click that opens the dialog: the click does not return while the dialog
    // runs, and the timer fires inside the dialog's own event loop. The path is copied into the
    // lambda, but `seen` is held by reference and must live until the timer has fired.
    QTimer::singleShot(0, context, [path, &seen] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // With no file dialog on top nothing is answered and `seen` stays false, which the
        // caller's QVERIFY(seen) then reports.
        if (!dialog)
            return;
        seen = true;
        QCOMPARE(dialog->nameFilters(), (QStringList{QStringLiteral("PDF (*.pdf)"), QStringLiteral("JPG (*.jpg)")}));
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        // QFileDialog declares accept() protected while QDialog has it public. The call is
        // virtual, so the file dialog's own version still runs through the cast.
        static_cast<QDialog *>(dialog)->accept();
    });
}

// The main window in the supervisor's layout with the edit window, as the program makes them, the
// event current in the list.
struct Windows
{
    // The data module is declared first because both windows are built on it and must be destroyed
    // before it. The edit window comes last: it goes before its parent `main`, which therefore
    // does not delete it a second time.
    explicit Windows(Fixture &f)
        : main(dm, f.bossSession)
        , edit(dm, f.bossSession, &main)
    {
        SecondaryWindows windows;
        windows.editEventWindow = &edit;
        // Gives the main window the edit window to open, so its command and the tests work on the
        // same object.
        main.setWindows(windows);
        main.applyLayout(true);
        // Makes the event current once the layout is applied. Tests that go through showAfterLogin
        // locate it again afterwards and check the result.
        dm.events->locateEvent(f.event);
    }

    DataModule dm;
    MainWindow main;
    EditEventWindow edit;
};

// The edit window shown on the event, with its controls by name.
struct Form : Windows
{
    // The base is built first, so `edit` exists when `w` is bound to it. The window is opened with
    // show() and not as a modal dialog, so the constructor returns and the test drives the
    // controls directly, with no timer.
    explicit Form(Fixture &f)
        : Windows(f)
        , w(edit)
    {
        w.openForEvent(f.event);
        w.show();
    }
    // Gives null when no child has both this name and this type, so a renamed control or one of
    // another class makes the test using it fail.
    template <typename T> T *get(QLatin1String name) { return w.findChild<T *>(name); }
    LookupComboBox *section() { return get<LookupComboBox>(objectNames::editEvent::SectionBox); }
    QPlainTextEdit *name() { return get<QPlainTextEdit>(objectNames::editEvent::NameBox); }
    DateBox *plan() { return get<DateBox>(objectNames::editEvent::PlanDate); }
    QLineEdit *file() { return get<QLineEdit>(objectNames::editEvent::OrderFileBox); }
    QLineEdit *link() { return get<QLineEdit>(objectNames::editEvent::LinkBox); }
    LookupComboBox *supervisor() { return get<LookupComboBox>(objectNames::editEvent::SupervisorBox); }
    QPushButton *button(QLatin1String name) { return get<QPushButton>(name); }
    // Everything is selected first, so the typed text replaces the stored one instead of being
    // added to it. The text goes in as typing, not through a setter, which matters to the test of
    // the boxes' widths.
    void type(QPlainTextEdit *box, const QString &text)
    {
        box->selectAll();
        test::typeText(box, text);
    }
    void type(QLineEdit *box, const QString &text)
    {
        box->selectAll();
        test::typeText(box, text);
    }
    // A name that is not in the list gives index -1, which leaves the box with nothing chosen.
    void choose(LookupComboBox *box, const QString &name) { box->setCurrentIndex(box->findText(name)); }
    // Goes through the button as a user would. By the time it returns the window has either closed
    // or shown its refusal in the message log.
    void save() { QTest::mouseClick(button(objectNames::editEvent::SaveButton), Qt::LeftButton); }

    EditEventWindow &w;
};

} // namespace

// Each test builds its own Fixture and then the windows over it, so no stored change passes from
// one to the next. A MessageLog, mostly created just before the action under test, collects the
// messages and gives the answer to questions, so a test can compare the exact list of texts.
// Functions ending in _data supply the rows for the test of the same name, which runs once for
// each row.
class EditEventTest : public QObject
{
    Q_OBJECT

private slots:
    // The window reads the event as stored when it opens, not as the list shows it.
    void opensFilledWithTheStoredValues()
    {
        Fixture f;
        Windows run(f);
        QVERIFY(test::showAfterLogin(run.main, true));
        QVERIFY(run.dm.events->locateEvent(f.event));
        // Written straight to the table after the list was read: the list still holds the link
        // ending in "conf" while the database holds "since". Finding "since" in the box below
        // shows that the window did its own reading.
        f.ws.db().exec(QStringLiteral("UPDATE proekti SET url='https://example.org/since' WHERE id=:id"),
                       {{QStringLiteral("id"), f.event}});
        MessageLog log;
        bool shown = false;
        // Armed before the click that opens the window, because the click returns only when the
        // modal window closes. A failed check in here leaves only the lambda, not the test, so
        // `shown` is verified separately after the click.
        QTimer::singleShot(0, &run.edit, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            QCOMPARE(modal, &run.edit);
            shown = true;
            const auto get = [&](QLatin1String name) { return modal->findChild<QWidget *>(name); };
            QCOMPARE(modal->windowTitle(), QStringLiteral("...:: Изменение мероприятия ::..."));
            // The key is the stored id behind the chosen line, so this compares the section itself
            // and not just its displayed name.
            QCOMPARE(qobject_cast<LookupComboBox *>(get(objectNames::editEvent::SectionBox))->key().toLongLong(),
                     f.section);
            QCOMPARE(qobject_cast<QPlainTextEdit *>(get(objectNames::editEvent::NameBox))->toPlainText(),
                     QStringLiteral("Конференция"));
            // Stored as "2026-03-01 00:00:00", shown day first and without the time.
            QCOMPARE(qobject_cast<DateBox *>(get(objectNames::editEvent::PlanDate))->text(),
                     QStringLiteral("01.03.2026"));
            auto *file = qobject_cast<QLineEdit *>(get(objectNames::editEvent::OrderFileBox));
            QCOMPARE(file->text(), QStringLiteral("order.pdf"));
            // The file name cannot be typed over; a new order comes in through the button beside
            // it.
            QVERIFY(file->isReadOnly());
            QCOMPARE(qobject_cast<QLineEdit *>(get(objectNames::editEvent::LinkBox))->text(),
                     QStringLiteral("https://example.org/since"));
            QCOMPARE(qobject_cast<LookupComboBox *>(get(objectNames::editEvent::SupervisorBox))->key().toLongLong(),
                     f.boss);
            QCOMPARE(qobject_cast<QPushButton *>(get(objectNames::editEvent::ReplaceOrderButton))->text(),
                     QStringLiteral("Заменить приказ…"));
            QVERIFY(qobject_cast<QPushButton *>(get(objectNames::editEvent::SaveButton))->isDefault());
            // Its tasks are changed elsewhere: no staging list here.
            QVERIFY(!get(QLatin1String("sDBGrid1")));
            // shown() holds the values the window read on opening. Later changes are judged
            // against them, so they must equal the stored ones here and hasChanges() must start
            // false.
            QCOMPARE(described(run.edit.shown()), described(f.stored()));
            QVERIFY(!run.edit.hasChanges());
            // Nothing changed: it closes without a question.
            QTest::mouseClick(qobject_cast<QPushButton *>(get(objectNames::editEvent::CancelButton)), Qt::LeftButton);
        });
        // Blocks until the lambda above has pressed the cancel button.
        QTest::mouseClick(run.main.findChild<QPushButton *>(objectNames::mainWindow::EditEventButton), Qt::LeftButton);
        QVERIFY(shown);
        QVERIFY(!run.edit.isVisible());
        QCOMPARE(log.allTexts(), QStringList());
    }

    void tabOrderFollowsTheFieldsTopToBottom()
    {
        Fixture f;
        Form form(f);
        // A focus widget is reported only within the active window, so without this the walk below
        // would have nothing to follow.
        QApplication::setActiveWindow(&form.w);
        form.section()->setFocus();
        // The walk starts on the section box, which stands last in the list: nine presses of Tab
        // have to bring the focus back to it, which proves that the ring is closed and has no
        // extra stop. The name box takes several lines of text, so it too must pass Tab on and not
        // insert it.
        const QStringList expected{
            QString(objectNames::editEvent::NameBox),      QString(objectNames::editEvent::PlanDate),
            QString(objectNames::editEvent::OrderFileBox), QString(objectNames::editEvent::ReplaceOrderButton),
            QString(objectNames::editEvent::LinkBox),      QString(objectNames::editEvent::SupervisorBox),
            QString(objectNames::editEvent::SaveButton),   QString(objectNames::editEvent::CancelButton),
            QString(objectNames::editEvent::SectionBox)};
        QStringList visited;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            // The date box takes focus in its text part.
            if (focused && focused->objectName().isEmpty() && focused->parentWidget())
                focused = focused->parentWidget();
            // A lost focus is recorded as an empty name and shows up in the comparison below at
            // the step where it happened.
            visited << (focused ? focused->objectName() : QString());
        }
        QCOMPARE(visited, expected);
    }

    // One field at a time, or the order replaced, through the window's controls: that change is
    // stored and nothing else, the window closes, and only the event's row of the list is read again.
    void eachChangeAloneIsStored_data()
    {
        // The word picks the branch of the test that makes the change. The empty one of the last
        // row matches no branch, so there the save is pressed on an untouched window, which has to
        // close all the same.
        QTest::addColumn<QString>("change");
        QTest::newRow("section") << QStringLiteral("section");
        QTest::newRow("name") << QStringLiteral("name");
        QTest::newRow("planned date") << QStringLiteral("plan");
        QTest::newRow("link") << QStringLiteral("link");
        QTest::newRow("supervisor") << QStringLiteral("supervisor");
        QTest::newRow("order replaced") << QStringLiteral("order");
        QTest::newRow("nothing") << QString();
    }
    void eachChangeAloneIsStored()
    {
        QFETCH(QString, change);
        Fixture f;
        const QString newOrder = f.ws.writeFile(QStringLiteral("новый.pdf"), NewOrder);
        // Opened before the direct UPDATE below, so the list has already read the old name of the
        // done event.
        Form form(f);
        // Changed behind the list: a row the edit does not read again keeps what the list read.
        f.ws.db().exec(QStringLiteral("UPDATE proekti SET name='Переименовано' WHERE id=:id"),
                       {{QStringLiteral("id"), f.done}});
        // Starts as a copy of what is stored, and each branch alters one field in it. Comparing
        // the whole set afterwards therefore also shows that the other fields were left alone.
        events::EventFields expected = f.stored();
        MessageLog log;
        if (change == QStringLiteral("section")) {
            form.choose(form.section(), QStringLiteral("Спорт"));
            expected.section = f.sport;
        } else if (change == QStringLiteral("name")) {
            form.type(form.name(), QStringLiteral("Форум молодых учёных"));
            expected.name = QStringLiteral("Форум молодых учёных");
        } else if (change == QStringLiteral("plan")) {
            form.plan()->lineEdit()->setFocus();
            // Puts the cursor at the start without selecting anything. The eight digits then
            // overwrite the date from left to right and the points are stepped over: 15032027
            // becomes 15.03.2027.
            form.plan()->lineEdit()->home(false);
            QTest::keyClicks(form.plan()->lineEdit(), QStringLiteral("15032027"));
            QCOMPARE(form.plan()->text(), QStringLiteral("15.03.2027"));
            expected.plan = QStringLiteral("15.03.2027");
        } else if (change == QStringLiteral("link")) {
            form.type(form.link(), QStringLiteral("https://example.org/new"));
            expected.url = QStringLiteral("https://example.org/new");
        } else if (change == QStringLiteral("supervisor")) {
            form.choose(form.supervisor(), Colleague);
            expected.supervisor = f.colleague;
        } else if (change == QStringLiteral("order")) {
            bool seen = false;
            // The dialog's answer is prepared before the click, since the click waits for the
            // dialog.
            answerFileDialog(&form.w, newOrder, seen);
            QTest::mouseClick(form.button(objectNames::editEvent::ReplaceOrderButton), Qt::LeftButton);
            QVERIFY(seen);
            // Until it is saved the box shows the full path of the chosen file. What is stored,
            // and expected in the next line, is the bare file name.
            QCOMPARE(form.file()->text(), newOrder);
            expected.orderFile = QStringLiteral("новый.pdf");
        }
        // Checked before saving, while the window still compares its controls with what it read.
        QCOMPARE(form.w.hasChanges(), !change.isEmpty());
        form.save();

        QCOMPARE(log.allTexts(), QStringList());
        QVERIFY(!form.w.isVisible());
        QCOMPARE(described(f.stored()), described(expected));
        const bool replaced = change == QStringLiteral("order");
        // The bytes are compared as well as the file name, so a name stored without its contents,
        // or contents cut at the zero byte, would be noticed.
        QCOMPARE(f.ws.readDocument(DocumentSlot::EventOrder, f.event), replaced ? NewOrder : OldOrder);
        // The replaced order stays readable in the journal's row of its replacement.
        const QVariant row = f.replacementRow();
        QCOMPARE(row.isValid(), replaced);
        if (replaced)
            QCOMPARE(f.ws.readDocument(DocumentSlot::ReplacedOrder, row.toLongLong()), OldOrder);

        EventList &events = *form.dm.events;
        // Reading the row again must not move the list off the event that was edited.
        QCOMPARE(events.key().toLongLong(), f.event);
        QCOMPARE(events.field(EventList::Section).toLongLong(), expected.section.toLongLong());
        QCOMPARE(events.field(EventList::Name).toString(), expected.name);
        QCOMPARE(events.field(EventList::PlannedDate).toString(), expected.plan);
        QCOMPARE(events.link(), expected.url);
        QCOMPARE(events.supervisor().toLongLong(), expected.supervisor.toLongLong());
        QCOMPARE(events.field(EventList::OrderFile).toString(), expected.orderFile);
        QCOMPARE(events.value(events.rowOf(f.done), EventList::Name).toString(), QStringLiteral("Субботник"));
        // Handed to the colleague, the event is theirs to change from now on.
        QCOMPARE(form.main.editRefusal(),
                 change == QStringLiteral("supervisor") ? events::SupervisedByAnother.arg(Colleague) : QString());
    }

    // What cannot be stored is refused with its reason; the window stays with what was typed.
    void refusedInputsKeepTheWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("message");
        // Valid values, reused so that each row below spoils just one field. The message then
        // names that field alone, and a refusal cannot come from another.
        const QString name = QStringLiteral("Форум");
        const QString date = QStringLiteral("15.03.2027");
        const QString link = QStringLiteral("https://example.org/typed");
        QTest::newRow("blank name") << QString() << date << link
                                    << events::incompleteMessage({QStringLiteral("Наименование")});
        QTest::newRow("name of blanks") << QStringLiteral(" \n\t") << date << link
                                        << events::incompleteMessage({QStringLiteral("Наименование")});
        QTest::newRow("date box emptied")
            << name << QString() << link << events::incompleteMessage({QStringLiteral("Срок исполнения по плану")});
        // Full in form but no day of the calendar: it gets the same message as an empty date box.
        QTest::newRow("31.02.2027") << name << QStringLiteral("31.02.2027") << link
                                    << events::incompleteMessage({QStringLiteral("Срок исполнения по плану")});
        QTest::newRow("no link") << name << date << QString()
                                 << events::incompleteMessage({QStringLiteral("Ссылка на официальный сайт")});
    }
    void refusedInputsKeepTheWindow()
    {
        QFETCH(QString, name);
        QFETCH(QString, date);
        QFETCH(QString, link);
        QFETCH(QString, message);
        Fixture f;
        const events::EventFields before = f.stored();
        Form form(f);
        form.name()->setPlainText(name);
        form.plan()->setText(date);
        form.link()->setText(link);
        // Read back from the box, because what it displays after setText need not equal the string
        // given, as with an empty or impossible date. The later check is that the refusal changes
        // nothing in it.
        const QString shownDate = form.plan()->text();
        MessageLog log;
        form.save();

        QCOMPARE(log.allTexts(), QStringList{message});
        QVERIFY(form.w.isVisible());
        QCOMPARE(described(f.stored()), described(before));
        QCOMPARE(form.name()->toPlainText(), name);
        QCOMPARE(form.plan()->text(), shownDate);
        QCOMPARE(form.link()->text(), link);
        // The values the window compares against are still those it read: a refused save must not
        // take the typed ones for stored.
        QCOMPARE(described(form.w.shown()), described(before));
    }

    // Another copy changed the event since the window read it: the window stores nothing over it,
    // says so and keeps what was typed; the list shows what is stored now, and the window opened
    // again shows it too.
    void anotherCopysChangeMeanwhileIsRefused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("a field edited") << QStringLiteral("edit") << events::ChangedMeanwhile;
        QTest::newRow("the order replaced") << QStringLiteral("order") << events::ChangedMeanwhile;
        QTest::newRow("marked done") << QStringLiteral("done") << events::DoneRefusal;
        QTest::newRow("deleted") << QStringLiteral("delete") << events::Gone;
    }
    void anotherCopysChangeMeanwhileIsRefused()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        Fixture f;
        Form form(f);
        // Typed before the other change is made, so the window holds both a change of its own and
        // values that are about to become outdated.
        form.type(form.name(), QStringLiteral("Форум"));
        // Another copy of the program, on a connection of its own.
        const events::EventFields before = f.stored();
        // What the database should hold once the other change is made. The later comparisons use
        // it to show that the window's own save added nothing.
        events::EventFields theirs = before;
        if (change == QStringLiteral("edit")) {
            theirs.url = QStringLiteral("https://example.org/theirs");
            QVERIFY(events::edit(f.ws.db(), f.event, before, theirs, f.boss));
        } else if (change == QStringLiteral("order")) {
            theirs.orderFile = QStringLiteral("их.pdf");
            // The same fields are passed as old and new, so the file is the only change. The name
            // set in `theirs` above serves the comparison and is not passed in.
            QVERIFY(events::edit(f.ws.db(), f.event, before, before, f.boss,
                                 f.ws.writeFile(QStringLiteral("их.pdf"), NewOrder)));
        } else if (change == QStringLiteral("done")) {
            QVERIFY(events::markDone(f.ws.db(), f.event, f.boss));
        } else {
            events::remove(f.ws.db(), f.event, f.boss);
        }
        const QString storedName = QStringLiteral("Конференция");
        // Created after the other change, so it holds only what the window's save says.
        MessageLog log;
        form.save();

        QCOMPARE(log.allTexts(), QStringList{message});
        EventList &events = *form.dm.events;
        if (change == QStringLiteral("delete")) {
            // Nothing is left to edit: the window closes, the list lets the event go.
            QVERIFY(!form.w.isVisible());
            // The event leaves the list, yet its row is still found in the table below with its
            // old name: removal keeps the record, and the typed name was not written into it.
            QCOMPARE(events.rowOf(f.event), -1);
            QCOMPARE(
                f.ws.db()
                    .scalar(QStringLiteral("SELECT name FROM proekti WHERE id=:id"), {{QStringLiteral("id"), f.event}})
                    .toString(),
                storedName);
            return;
        }
        QVERIFY(form.w.isVisible());
        QCOMPARE(form.name()->toPlainText(), QStringLiteral("Форум"));
        QCOMPARE(described(f.stored()), described(theirs));
        QCOMPARE(f.ws.readDocument(DocumentSlot::EventOrder, f.event),
                 change == QStringLiteral("order") ? NewOrder : OldOrder);
        // The refusal also refreshed the list: the event is still there and the next lines find
        // the other copy's values in it.
        QVERIFY(events.locateEvent(f.event));
        QCOMPARE(events.link(), theirs.url);
        QCOMPARE(events.field(EventList::OrderFile).toString(), theirs.orderFile);
        QCOMPARE(form.main.editRefusal(), change == QStringLiteral("done") ? events::DoneRefusal : QString());
        // Pressed again, it is refused again: the window never stores over what it has not shown.
        log.shown.clear();
        form.save();
        QCOMPARE(log.allTexts(), QStringList{message});
        QCOMPARE(described(f.stored()), described(theirs));
        // A done event is not opened for editing again, so the steps below do not apply to it.
        if (change == QStringLiteral("done"))
            return;

        // Opened again, it shows what is stored now, and the change made there is stored.
        log.answer = true;
        QTest::mouseClick(form.button(objectNames::editEvent::CancelButton), Qt::LeftButton);
        QVERIFY(!form.w.isVisible());
        // Opening reads the event again, which is what lifts the refusal: the window's values are
        // now those of the other copy, and the next save compares equal.
        form.w.openForEvent(f.event);
        form.w.show();
        QCOMPARE(form.name()->toPlainText(), storedName);
        QCOMPARE(form.link()->text(), theirs.url);
        QCOMPARE(form.file()->text(), theirs.orderFile);
        form.type(form.name(), QStringLiteral("Форум"));
        log.shown.clear();
        form.save();
        QCOMPARE(log.texts(Messages::Kind::Information), QStringList());
        QVERIFY(!form.w.isVisible());
        // Both changes end up stored: the link or the order file of the other copy, and the name
        // typed here after reopening.
        theirs.name = QStringLiteral("Форум");
        QCOMPARE(described(f.stored()), described(theirs));
    }

    // While nothing is typed, a re-reading (F5, or another copy's commit) shows what is stored now;
    // a typed change is never replaced, and an event deleted meanwhile closes the window.
    void reReadingFollowsTheStoredEventWhileUntouched_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("untouched") << false << false;
        QTest::newRow("a name typed") << true << false;
        QTest::newRow("untouched, deleted meanwhile") << false << true;
    }
    void reReadingFollowsTheStoredEventWhileUntouched()
    {
        QFETCH(bool, typed);
        QFETCH(bool, deleted);
        Fixture f;
        Form form(f);
        QApplication::setActiveWindow(&form.w);
        if (typed)
            form.type(form.name(), QStringLiteral("Форум"));
        const events::EventFields before = f.stored();
        events::EventFields theirs = before;
        // The other copy changes the link while the typed case changes the name. The two fields
        // differ on purpose, to show whether a re-reading touches the fields nobody typed in.
        theirs.url = QStringLiteral("https://example.org/theirs");
        if (deleted)
            events::remove(f.ws.db(), f.event, f.boss);
        else
            QVERIFY(events::edit(f.ws.db(), f.event, before, theirs, f.boss));
        MessageLog log;
        form.link()->setFocus();
        // Pressed inside a field of the edit window, so it is this window that has to answer the
        // key.
        QTest::keyClick(form.link(), Qt::Key_F5);

        if (deleted) {
            QCOMPARE(log.allTexts(), QStringList{events::Gone});
            QVERIFY(!form.w.isVisible());
            return;
        }
        QCOMPARE(log.allTexts(), QStringList());
        QVERIFY(form.w.isVisible());
        // With a name typed, the link stays old as well: one typed change holds back the whole
        // window, not only its own field.
        QCOMPARE(form.link()->text(), typed ? before.url : theirs.url);
        // The values compared against stay old together with the controls. Were they renewed
        // alone, the next save would pass as up to date and write the old link over the new one.
        QCOMPARE(described(form.w.shown()), described(typed ? before : theirs));
        QCOMPARE(form.name()->toPlainText(), typed ? QStringLiteral("Форум") : before.name);
    }

    // Escape, "Отменить" and the close box: with nothing changed the window closes at once; with a
    // change it asks, "Нет" keeps the window and what was typed, "Да" closes it storing nothing.
    void closingWithChangesAsksFirst_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("change");
        // Three ways of closing with four states each make twelve rows. The names are plain char
        // strings because addRow formats with %s, and fromUtf8 turns them back into text for the
        // test.
        for (const char *how : {"Escape", "Отменить", "close box"}) {
            QTest::addRow("%s, nothing changed", how) << QString::fromUtf8(how) << QString();
            QTest::addRow("%s, the name changed", how) << QString::fromUtf8(how) << QStringLiteral("name");
            QTest::addRow("%s, the supervisor changed", how) << QString::fromUtf8(how) << QStringLiteral("supervisor");
            QTest::addRow("%s, a new order chosen", how) << QString::fromUtf8(how) << QStringLiteral("order");
        }
    }
    void closingWithChangesAsksFirst()
    {
        QFETCH(QString, how);
        QFETCH(QString, change);
        Fixture f;
        const events::EventFields before = f.stored();
        Form form(f);
        QApplication::setActiveWindow(&form.w);
        if (change == QStringLiteral("name")) {
            form.type(form.name(), QStringLiteral("Форум"));
        } else if (change == QStringLiteral("supervisor")) {
            form.choose(form.supervisor(), Colleague);
        } else if (change == QStringLiteral("order")) {
            bool seen = false;
            answerFileDialog(&form.w, f.ws.writeFile(QStringLiteral("новый.pdf"), NewOrder), seen);
            QTest::mouseClick(form.button(objectNames::editEvent::ReplaceOrderButton), Qt::LeftButton);
            QVERIFY(seen);
        }
        // Kept as a lambda because it runs twice in the same way, first with the question refused
        // and then with it accepted.
        const auto close = [&] {
            if (how == QStringLiteral("Escape")) {
                // Escape is pressed inside the text box, so it has to get from there to the
                // window.
                form.name()->setFocus();
                QTest::keyClick(form.name(), Qt::Key_Escape);
            } else if (how == QStringLiteral("Отменить")) {
                QTest::mouseClick(form.button(objectNames::editEvent::CancelButton), Qt::LeftButton);
            } else {
                form.w.close();
            }
        };
        // Questions are answered "Нет" until `answer` is set to true further down.
        MessageLog log(false);
        close();
        if (change.isEmpty()) {
            QCOMPARE(log.allTexts(), QStringList());
            QVERIFY(!form.w.isVisible());
            return;
        }
        QCOMPARE(log.allTexts(), QStringList{EditEventWindow::DiscardQuestion});
        QVERIFY(form.w.isVisible());
        QVERIFY(form.w.hasChanges());
        if (change == QStringLiteral("name"))
            QCOMPARE(form.name()->toPlainText(), QStringLiteral("Форум"));

        log.answer = true;
        close();
        // The log was not cleared, so two entries mean the first question and its repetition:
        // refusing once does not silence it.
        QCOMPARE(log.allTexts().size(), 2);
        QVERIFY(!form.w.isVisible());
        QCOMPARE(described(f.stored()), described(before));
        // A chosen order is not written when it is picked, only on saving, so dropping the changes
        // leaves the old bytes.
        QCOMPARE(f.ws.readDocument(DocumentSlot::EventOrder, f.event), OldOrder);
    }

    // Enter in a field, or on the focused "Сохранить", stores; on the focused "Отменить" it cancels.
    void enterKey_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("stored");
        QTest::newRow("link box") << QString(objectNames::editEvent::LinkBox) << true;
        QTest::newRow("plan date box") << QString(objectNames::editEvent::PlanDate) << true;
        QTest::newRow("focused Сохранить") << QString(objectNames::editEvent::SaveButton) << true;
        QTest::newRow("focused Отменить") << QString(objectNames::editEvent::CancelButton) << false;
    }
    void enterKey()
    {
        QFETCH(QString, where);
        QFETCH(bool, stored);
        Fixture f;
        Form form(f);
        QApplication::setActiveWindow(&form.w);
        // A change is needed to tell the outcomes apart: storing leaves the link ending in "new",
        // cancelling the one ending in "conf". It also makes the cancel button ask its question.
        form.link()->setText(QStringLiteral("https://example.org/new"));
        QWidget *target = form.w.findChild<QWidget *>(where);
        QVERIFY(target);
        // The date box keeps its text in an inner line edit; that is where the focus and the key
        // have to go.
        if (auto *date = qobject_cast<DateBox *>(target))
            target = date->lineEdit();
        target->setFocus();
        // The answer is left at its default, which agrees to the question: in the cancel row the
        // window closes after asking.
        MessageLog log;
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(log.allTexts(), stored ? QStringList() : QStringList{EditEventWindow::DiscardQuestion});
        QVERIFY(!form.w.isVisible());
        QCOMPARE(f.stored().url,
                 stored ? QStringLiteral("https://example.org/new") : QStringLiteral("https://example.org/conf"));
    }

    // The boxes with a width take no character past their column's.
    void typingStopsAtTheColumnsWidth_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("width");
        // The widths are counted in characters, as the test below checks with letters that take
        // two bytes each in UTF-8.
        QTest::newRow("name") << QString(objectNames::editEvent::NameBox) << 50;
        QTest::newRow("link") << QString(objectNames::editEvent::LinkBox) << 250;
    }
    void typingStopsAtTheColumnsWidth()
    {
        QFETCH(QString, box);
        QFETCH(int, width);
        Fixture f;
        Form form(f);
        QWidget *target = form.w.findChild<QWidget *>(box);
        QVERIFY(target);
        target->setFocus();
        // One letter more than fits: for the name 51 are typed and the first 50 must remain. A
        // limit counted in UTF-8 bytes would stop already at 25.
        const QString typed(width + 1, QChar(u'я'));
        // The two kinds of box share no common way to read their text, so each has its own branch.
        if (auto *memo = qobject_cast<QPlainTextEdit *>(target)) {
            form.type(memo, typed);
            QCOMPARE(memo->toPlainText(), typed.left(width));
        } else {
            auto *line = qobject_cast<QLineEdit *>(target);
            form.type(line, typed);
            QCOMPARE(line->text(), typed.left(width));
        }
    }

    // A done event and another supervisor's are not edited here: the command is off and says why,
    // and reached all the same it says so before anything opens.
    void refusedOnADoneOrAnotherSupervisorsEvent_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a done event") << QStringLiteral("done") << events::DoneRefusal;
        QTest::newRow("another supervisor's event")
            << QStringLiteral("theirs") << events::SupervisedByAnother.arg(Colleague);
    }
    void refusedOnADoneOrAnotherSupervisorsEvent()
    {
        QFETCH(QString, which);
        QFETCH(QString, reason);
        Fixture f;
        // The window is built but not opened, unlike in Form: the end of the test checks that no
        // event was ever loaded into it.
        Windows run(f);
        MainWindow &w = run.main;
        QVERIFY(test::showAfterLogin(w, true));
        QApplication::setActiveWindow(&w);
        auto *button = w.findChild<QPushButton *>(objectNames::mainWindow::EditEventButton);
        auto *item = w.findChild<QAction *>(objectNames::mainWindow::EditEventItem);
        // The button and the menu item must agree. While editing is allowed the button shows its
        // usual hint and the item its own text; otherwise both show the reason in place of it.
        const auto editable = [&](bool yes) {
            QVERIFY(button->isVisible());
            QCOMPARE(button->isEnabled(), yes);
            QCOMPARE(item->isEnabled(), yes);
            QCOMPARE(button->toolTip(), yes ? MainWindow::EditEventHint : reason);
            QCOMPARE(item->toolTip(), yes ? item->text() : reason);
        };
        // Starts from an event that may be edited, so the next step shows the command being
        // switched off by the move to another row and not being off from the start.
        QVERIFY(run.dm.events->locateEvent(f.event));
        editable(true);

        QVERIFY(run.dm.events->locateEvent(which == QStringLiteral("done") ? f.done : f.theirs));
        editable(false);
        MessageLog log;
        w.eventsGrid()->setFocus();
        // Both ways in are tried while the command is off. Neither may open anything or show a
        // message, as the reason is already in the tooltip.
        QTest::keyClick(w.eventsGrid(), Qt::Key_E, Qt::ControlModifier);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(log.allTexts(), QStringList());
        // Calls the command directly, past the disabled controls. It has to check again by itself,
        // and its refusal comes out as a single message.
        runGuarded(&w, [&] { w.editEvent(); });
        QCOMPARE(log.allTexts(), QStringList{reason});
        // An id here would mean the window had been given the event before the refusal.
        QVERIFY(run.edit.eventId().isNull());
        QVERIFY(!run.edit.isVisible());

        // The executor's layout offers it nowhere.
        DataModule dm;
        // The session is still the supervisor's and the layout flag is what differs. A data module
        // of its own keeps this window apart from the list used above.
        MainWindow executor(dm, f.bossSession);
        executor.applyLayout(false);
        QVERIFY(!executor.findChild<QPushButton *>(objectNames::mainWindow::EditEventButton)->isEnabled());
        QVERIFY(!executor.findChild<QAction *>(objectNames::mainWindow::EditEventItem)->isEnabled());
    }

    // Ctrl+E opens the window on the current event wherever the focus is in the main window; the
    // command is in the grid's menu and in the main menu's "Мероприятие", after "Файл", its key beside it.
    void ctrlEOpensTheWindowOnTheCurrentEvent_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("events grid") << QString(objectNames::mainWindow::EventsGrid);
        QTest::newRow("sections list") << QString(objectNames::mainWindow::SectionsList);
        QTest::newRow("toolbar button") << QString(objectNames::mainWindow::AddEventButton);
    }
    void ctrlEOpensTheWindowOnTheCurrentEvent()
    {
        QFETCH(QString, focus);
        Fixture f;
        Windows run(f);
        MainWindow &w = run.main;
        QVERIFY(test::showAfterLogin(w, true));
        QApplication::setActiveWindow(&w);
        // Activation may need a few turns of the event loop, and a shortcut works only in the
        // active window, so the test waits for it before pressing the key.
        QTRY_COMPARE(QApplication::activeWindow(), &w);
        QVERIFY(run.dm.events->locateEvent(f.event));
        auto *target = w.findChild<QWidget *>(focus);
        QVERIFY(target);
        target->setFocus();
        QString shownName;
        // Armed before the key press, which returns only after the modal window is closed. If
        // another window or none is on top, the name stays empty and the comparison after the key
        // press fails.
        QTimer::singleShot(0, &run.edit, [&] {
            if (QApplication::activeModalWidget() != &run.edit)
                return;
            shownName = run.edit.findChild<QPlainTextEdit *>(objectNames::editEvent::NameBox)->toPlainText();
            // Nothing was changed, so this closes without a question and the log stays empty.
            run.edit.reject();
        });
        MessageLog log;
        QTest::keyClick(target, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(shownName, QStringLiteral("Конференция"));
        QCOMPARE(log.allTexts(), QStringList());

        auto *item = w.findChild<QAction *>(objectNames::mainWindow::EditEventItem);
        QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
        // The same action object sits in both menus, so its shortcut, enabled state and tooltip
        // are the same in each.
        QVERIFY(w.eventsMenu()->actions().contains(item));
        auto *menu = w.findChild<QMenu *>(objectNames::mainWindow::EventMenu);
        QVERIFY(menu);
        QVERIFY(menu->actions().contains(item));
        const QList<QAction *> top = w.menuBar()->actions();
        // Compares positions in the menu bar: the event menu must come directly after the file
        // menu, with nothing in between.
        QCOMPARE(top.indexOf(menu->menuAction()),
                 top.indexOf(w.findChild<QMenu *>(objectNames::mainWindow::FileMenu)->menuAction()) + 1);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(EditEventTest)
#include "tst_editevent.moc"
