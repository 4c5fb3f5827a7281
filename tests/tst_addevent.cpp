// The add-event window: its checks, the one-transaction write of an event with its
// assignments, and what it keeps or clears.
#include "data/datamodule.h"
#include "data/dates.h"
#include "data/documents.h"
#include "data/events.h"
#include "support/input.h"
#include "support/locks.h"
#include "support/messagelog.h"
#include "support/people.h"
#include "support/workspace.h"
#include "ui/addeventwindow.h"
#include "ui/datagrid.h"
#include "ui/datebox.h"
#include "ui/lookupcombobox.h"
#include "ui/messages.h"
#include "ui/staginglist.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>


using namespace lantira;
using test::MessageLog;

namespace {

// The refusal of missing inputs, naming them under it by their captions.
QString missing(const QStringList &fields)
{
    // The text is built by the program's own function, so the expectations below settle which
    // captions are named and not how the sentence is worded. Where several are missing they are
    // passed in the order Name, Plan, Order, Link.
    return events::incompleteMessage(fields);
}
const QString Name = QStringLiteral("Наименование");
const QString Plan = QStringLiteral("Срок исполнения по плану");
const QString Order = QStringLiteral("Скан приказа/распоряжения");
const QString Link = QStringLiteral("Ссылка на официальный сайт");
// The length is given because the data holds a zero byte: without it the constructor would stop
// after the nine bytes of the first line. The 0xff byte is not valid UTF-8, so a conversion to
// text anywhere on the way would change the document and show in a comparison.
const QByteArray OrderBytes("%PDF-1.4\n\x00\x01\xff приказ", 20);

// The three people of the section and an order document on disk.
struct Fixture : test::ThreePeople
{
    // Runs after the base is built, so `ws` already exists. It holds the full path, which is what
    // goes into the file box.
    QString order = ws.writeFile(QStringLiteral("order.pdf"), OrderBytes);

    // Counts over the workspace's own connection, not the window's, so the figure is what was
    // really stored. The table name is pasted into the statement, so pass a plain literal.
    qint64 count(const QString &table)
    {
        return ws.db().scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
    }
};

// The window as the main window shows it, with its controls by name.
struct Form
{
    // The fixture has to exist before the form: its workspace makes the temporary folder the
    // working directory, and that is where the program looks for its database.
    explicit Form(Fixture &f)
        : w(dm)
    {
        w.prepare(f.section, int(f.boss));
        w.show();
    }
    // Returns null when no child of type T bears the name, and the callers use the result
    // unchecked, so T has to match the control's real class.
    template <typename T> T *get(QLatin1String name) { return w.findChild<T *>(name); }
    QPlainTextEdit *name() { return get<QPlainTextEdit>(objectNames::addEvent::NameBox); }
    QLineEdit *file() { return get<QLineEdit>(objectNames::addEvent::OrderFileBox); }
    QLineEdit *link() { return get<QLineEdit>(objectNames::addEvent::LinkBox); }
    DateBox *plan() { return get<DateBox>(objectNames::addEvent::PlanDate); }
    StagingList *staging() { return w.staging(); }
    // Sets the boxes directly, without keystrokes. An empty `date` matters too: it wipes today's
    // date, which prepare put in the plan box.
    void fill(const QString &n, const QString &path, const QString &url, const QString &date)
    {
        name()->setPlainText(n);
        file()->setText(path);
        link()->setText(url);
        plan()->setText(date);
    }
    // Stages one assignment through the controls: picks the person's row, opens the panel, fills
    // in task and deadline, presses the add button. Row 0 is `f.first` and row 1 `f.second`. The
    // callers use deadlines in 2099 so that they lie ahead on whatever day the tests run.
    void stage(int personRow, const QString &task, const QDate &deadline)
    {
        test::clickRow(staging()->peopleGrid(), personRow);
        QTest::mouseClick(get<QPushButton>(objectNames::addEvent::OpenPanelButton), Qt::LeftButton);
        staging()->taskEdit()->setText(task);
        staging()->deadlineBox()->setDate(deadline);
        QTest::mouseClick(staging()->addButton(), Qt::LeftButton);
    }
    void add() { QTest::mouseClick(get<QPushButton>(objectNames::addEvent::AddButton), Qt::LeftButton); }

    // Declared before the window because members are built in this order and destroyed in reverse:
    // the window takes a reference to the data module and must not outlive it.
    DataModule dm;
    AddEventWindow w;
};

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row. The tests build a Fixture of their own, so they
// start from a fresh database and do not depend on each other's order.
class AddEventTest : public QObject
{
    Q_OBJECT

private slots:
    void openerPresets_data()
    {
        QTest::addColumn<bool>("withSection");
        QTest::newRow("section chosen in the main window") << true;
        QTest::newRow("no section chosen") << false;
    }
    // Builds the window by hand because Form passes a section each time, and here one row needs it
    // opened without any.
    void openerPresets()
    {
        QFETCH(bool, withSection);
        Fixture f;
        DataModule dm;
        AddEventWindow w(dm);
        w.prepare(withSection ? QVariant(f.section) : QVariant(), int(f.boss));
        // Compared as QVariant and not as a number, so that "no section" is an invalid value and
        // cannot be mistaken for a key of 0.
        QCOMPARE(w.findChild<LookupComboBox *>(objectNames::addEvent::SectionBox)->key(),
                 withSection ? QVariant(f.section) : QVariant());
        QCOMPARE(w.findChild<LookupComboBox *>(objectNames::addEvent::SupervisorBox)->key().toLongLong(), f.boss);
        QCOMPARE(w.findChild<DateBox *>(objectNames::addEvent::PlanDate)->text(), dates::todayText());
        // The count runs one ahead of the staged rows: 1 with nothing staged, 2 after one
        // assignment, 4 after three. The later tests rely on the same offset.
        QCOMPARE(w.staging()->stagedTaskCount(), 1);
        // The button is enabled even with no section chosen; what is missing is reported only when
        // it is pressed, as aSectionIsRequired shows.
        QVERIFY(w.findChild<QPushButton *>(objectNames::addEvent::AddButton)->isEnabled());
    }

    // Starts on the section box and presses Tab once per expected stop. The twelfth and last stop
    // is the section box again, so the test also proves that the chain closes into a ring.
    void tabOrder()
    {
        Fixture f;
        Form form(f);
        // Without an active window, QApplication::focusWidget() would give null and there would be
        // nothing to send the Tab key to.
        QApplication::setActiveWindow(&form.w);
        form.get<QWidget>(objectNames::addEvent::SectionBox)->setFocus();
        const QStringList expected{QString(objectNames::addEvent::NameBox),
                                   QString(objectNames::addEvent::PlanDate),
                                   QString(objectNames::addEvent::OrderFileBox),
                                   QString(objectNames::addEvent::ChooseOrderButton),
                                   QString(objectNames::addEvent::LinkBox),
                                   QString(objectNames::addEvent::SupervisorBox),
                                   QString(objectNames::addEvent::PeopleGrid),
                                   QString(objectNames::addEvent::OpenPanelButton),
                                   QString(objectNames::staging::Grid),
                                   QString(objectNames::addEvent::AddButton),
                                   QString(objectNames::addEvent::CancelButton),
                                   QString(objectNames::addEvent::SectionBox)};
        QStringList visited;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // The key goes to whatever holds the focus at that moment, so each press continues
            // from where the previous one landed.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            // The date box takes focus in its text part.
            if (focused && focused->objectName().isEmpty() && focused->parentWidget())
                focused = focused->parentWidget();
            // A lost focus is recorded as an empty name, which then shows up as a difference in
            // the list.
            visited << (focused ? focused->objectName() : QString());
        }
        QCOMPARE(visited, expected);
    }

    // name, order file name (created when given), link, plan date text; the message, or none when written.
    void checksBeforeWriting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("message");
        const QString name = QStringLiteral("Конференция");
        const QString file = QStringLiteral("order.pdf");
        const QString link = QStringLiteral("https://example.org/");
        const QString date = QStringLiteral("15.03.2026");
        // The section is not among the missing fields, although the row is called empty, because
        // Form prepares the window with one.
        QTest::newRow("everything empty") << QString() << QString() << QString() << QString()
                                          << missing({Name, Plan, Order, Link});
        QTest::newRow("no name") << QString() << file << link << date << missing({Name});
        QTest::newRow("no order file") << name << QString() << link << date << missing({Order});
        QTest::newRow("no link") << name << file << QString() << date << missing({Link});
        QTest::newRow("no link, date box emptied") << name << file << QString() << QString() << missing({Plan, Link});
        QTest::newRow("date box emptied") << name << file << link << QString() << missing({Plan});
        QTest::newRow("partial date") << name << file << link << QStringLiteral("15.03.20") << missing({Plan});
        // Well formed, but there is no such day, so it counts as no date, just like the half-typed
        // one above.
        QTest::newRow("31.02.2020") << name << file << link << QStringLiteral("31.02.2020") << missing({Plan});
        // 147 letters and the 4 of ".pdf" make 151, one more than the limit. The file does exist
        // on disk, so its name is the only thing wrong.
        QTest::newRow("file name of 151 characters")
            << name << QString(147, QChar(u'f')) + QStringLiteral(".pdf") << link << date
            << QStringLiteral(
                   "Поле «Имя файла приказа/распоряжения» может содержать не более 150 символов, а введено 151. "
                   "Сократите его; ничего не записано.");
        // Blanks alone are no value.
        QTest::newRow("name of spaces and line breaks") << QStringLiteral(" \n ") << file << link << date
                                                        << missing({Name});
        QTest::newRow("name of tabs") << QStringLiteral("\t\t") << file << link << date << missing({Name});
        QTest::newRow("link of a tab and no-break spaces")
            << name << file << QStringLiteral("\t\u00a0\u00a0") << date << missing({Link});
        QTest::newRow("name with blanks around words")
            << QStringLiteral("\tФорум\n") << file << link << date << QString();
        // Each value sits exactly on its limit: 49 letters and a line break make 50 for the name,
        // 146 + 4 make 150 for the file name, and the 20 characters of the address with 230 more
        // make 250 for the link.
        QTest::newRow("widest values fit")
            << QString(49, QChar(u'я')) + QStringLiteral("\n") << QString(146, QChar(u'f')) + QStringLiteral(".pdf")
            << QStringLiteral("https://example.org/") + QString(230, QChar(u'a')) << date << QString();
    }
    // One press of the add button, then one of two outcomes. An empty `message` means the event
    // and its assignment are stored and the window closes; otherwise just that message appears,
    // nothing is stored and the inputs stay as they were.
    void checksBeforeWriting()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QFETCH(QString, link);
        QFETCH(QString, date);
        QFETCH(QString, message);
        Fixture f;
        // An empty name leaves the file box empty; any other name becomes a real file, so that a
        // missing file is never the cause of a refusal here.
        const QString path = fileName.isEmpty() ? QString() : f.ws.writeFile(fileName, OrderBytes);
        Form form(f);
        MessageLog log;
        form.stage(0, QStringLiteral("Задание"), QDate(2099, 2, 1));
        form.fill(name, path, link, date);
        // Read back from the box before the press, because what must survive is the text the box
        // shows for `date`, which for partial or impossible dates need not be the text assigned.
        const QString shownDate = form.plan()->text();
        form.add();

        // Checked first, so that an unexpected failure is reported with its own text and not as a
        // wrong row count.
        QCOMPARE(log.texts(Messages::Kind::Error), QStringList());
        if (message.isEmpty()) {
            QCOMPARE(log.textsExcept(Messages::Kind::Error), QStringList());
            QCOMPARE(f.count(QStringLiteral("proekti")), 1);
            QCOMPARE(f.count(QStringLiteral("ispolniteli")), 1);
            // Compared with the untrimmed input: blanks around the words are stored as entered,
            // although blanks alone count as no name.
            QCOMPARE(f.ws.db().scalar(QStringLiteral("SELECT name FROM proekti")).toString(), name);
            QVERIFY(!form.w.isVisible());
            return;
        }
        QCOMPARE(log.textsExcept(Messages::Kind::Error), QStringList{message});
        QCOMPARE(f.count(QStringLiteral("proekti")), 0);
        QCOMPARE(f.count(QStringLiteral("ispolniteli")), 0);
        QVERIFY(form.w.isVisible());
        QCOMPARE(form.name()->toPlainText(), name);
        QCOMPARE(form.file()->text(), path);
        QCOMPARE(form.link()->text(), link);
        QCOMPARE(form.plan()->text(), shownDate);
        // The one assignment staged above plus the constant one: the refusal has not dropped it.
        QCOMPARE(form.staging()->stagedTaskCount(), 2);
    }

    // The boxes with a width take no character past it, typed or pasted; of an insertion only
    // what fits is kept, and the text around it stays. Widths count characters, not UTF-16 units.
    void typingStopsAtTheColumnsWidth_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("after");
        const QString ya(50, QChar(u'я'));
        QTest::newRow("name typed past 50")
            << QString(objectNames::addEvent::NameBox) << QString() << 0 << QString(51, QChar(u'я')) << false << ya;
        // 47 characters leave room for 3, so of "БВГДЕ" only "БВГ" goes in after the second
        // letter: 2 + 3 + 45 = 50. The tail is kept, not pushed out.
        QTest::newRow("name pasted in the middle")
            << QString(objectNames::addEvent::NameBox) << QString(47, QChar(u'а')) << 2 << QStringLiteral("БВГДЕ")
            << true << QStringLiteral("ааБВГ") + QString(45, QChar(u'а'));
        // 48 characters, a line break and "б" make 50; the second break and "в" no longer fit.
        QTest::newRow("line breaks count")
            << QString(objectNames::addEvent::NameBox) << QString(48, QChar(u'а')) << 48 << QStringLiteral("\nб\nв")
            << true << QString(48, QChar(u'а')) + QStringLiteral("\nб");
        QTest::newRow("link typed past 250") << QString(objectNames::addEvent::LinkBox) << QString() << 0
                                             << QString(251, QChar(u'a')) << false << QString(250, QChar(u'a'));
        QTest::newRow("link pasted at its start")
            << QString(objectNames::addEvent::LinkBox) << QString(249, QChar(u'a')) << 0 << QStringLiteral("https://")
            << true << QStringLiteral("h") + QString(249, QChar(u'a'));
        // Each of these characters takes two UTF-16 units. Two of them bring the text to 250
        // characters but 252 units, so a limit measured by QString::size() would fail this row.
        QTest::newRow("characters beyond the basic plane")
            << QString(objectNames::addEvent::LinkBox) << QString(248, QChar(u'a')) << 248 << QStringLiteral("😀😀😀")
            << true << QString(248, QChar(u'a')) + QStringLiteral("😀😀");
        QTest::newRow("task typed past 150") << QString(objectNames::staging::TaskBox) << QString() << 0
                                             << QString(152, QChar(u'ж')) << false << QString(150, QChar(u'ж'));
    }
    void typingStopsAtTheColumnsWidth()
    {
        QFETCH(QString, box);
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, typed);
        QFETCH(bool, pasted);
        QFETCH(QString, after);
        Fixture f;
        Form form(f);
        // The task box belongs to the staging panel, which has to be open before the box can take
        // focus and typing. The rows for the other boxes are not affected.
        form.w.staging()->openPanel();
        QWidget *target = form.w.findChild<QWidget *>(box);
        QVERIFY(target);
        target->setFocus();
        if (auto *memo = qobject_cast<QPlainTextEdit *>(target)) {
            memo->setPlainText(before);
            QTextCursor c = memo->textCursor();
            // Set after setPlainText, which resets the cursor. QLineEdit::setText below moves it
            // as well, so the order is the same there.
            c.setPosition(cursor);
            memo->setTextCursor(c);
            // insertPlainText, like QLineEdit::insert below, hands over the whole text in one step
            // at the cursor, as a paste does, without touching the system clipboard.
            if (pasted)
                memo->insertPlainText(typed);
            else
                test::typeText(memo, typed);
            QCOMPARE(memo->toPlainText(), after);
        } else {
            auto *line = qobject_cast<QLineEdit *>(target);
            QVERIFY(line);
            line->setText(before);
            line->setCursorPosition(cursor);
            if (pasted)
                line->insert(typed);
            else
                test::typeText(line, typed);
            QCOMPARE(line->text(), after);
        }
    }

    // Opened while no section is picked in the main window: the event needs one before it is stored,
    // or it would vanish from the list under every section filter.
    void aSectionIsRequired()
    {
        Fixture f;
        DataModule dm;
        AddEventWindow w(dm);
        // No section is given, while the plan date keeps the value preset by prepare, so once the
        // three boxes below are filled the section is the only thing missing. No assignment is
        // staged either: an event may be stored without any.
        w.prepare(QVariant(), int(f.boss));
        w.show();
        MessageLog log;
        auto *section = w.findChild<LookupComboBox *>(objectNames::addEvent::SectionBox);
        w.findChild<QPlainTextEdit *>(objectNames::addEvent::NameBox)->setPlainText(QStringLiteral("Форум"));
        w.findChild<QLineEdit *>(objectNames::addEvent::OrderFileBox)->setText(f.order);
        w.findChild<QLineEdit *>(objectNames::addEvent::LinkBox)->setText(QStringLiteral("https://example.org/"));
        auto *add = w.findChild<QPushButton *>(objectNames::addEvent::AddButton);

        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(log.textsExcept(Messages::Kind::Error), QStringList{missing({QStringLiteral("Направление")})});
        QCOMPARE(f.count(QStringLiteral("proekti")), 0);
        QVERIFY(w.isVisible());
        QCOMPARE(w.findChild<QPlainTextEdit *>(objectNames::addEvent::NameBox)->toPlainText(), QStringLiteral("Форум"));

        section->setCurrentIndex(section->findText(QStringLiteral("Наука")));
        QTest::mouseClick(add, Qt::LeftButton);
        // The log still holds the message of the first press, so an unchanged list of one means
        // that the second press said nothing.
        QCOMPARE(log.textsExcept(Messages::Kind::Error), QStringList{missing({QStringLiteral("Направление")})});
        QCOMPARE(log.texts(Messages::Kind::Error), QStringList());
        QCOMPARE(f.ws.db().scalar(QStringLiteral("SELECT id_tip FROM proekti")).toLongLong(), f.section);
        QVERIFY(!w.isVisible());
    }

    // Follows one event from the controls to the database: fills and stages, presses the button,
    // then reads back the event, its document and its assignments with plain SQL, and at last
    // looks at the emptied window and its list.
    void writesTheEventWithItsAssignments()
    {
        Fixture f;
        Form form(f);
        MessageLog log;
        const QString name = QStringLiteral("Конференция\nмолодых учёных");
        // The date is left empty here so that it can be typed below, as a person would.
        form.fill(name, f.order, QStringLiteral("https://example.org/conf"), QString());
        form.plan()->lineEdit()->setFocus();
        form.plan()->lineEdit()->home(false);
        // Only the eight digits are typed, from the start of the box; the box supplies the dots,
        // giving 15.03.2026.
        QTest::keyClicks(form.plan()->lineEdit(), QStringLiteral("15032026"));
        QCOMPARE(form.plan()->text(), QStringLiteral("15.03.2026"));
        form.stage(0, QStringLiteral("Программа"), QDate(2099, 1, 31));
        form.stage(1, QStringLiteral("Зал"), QDate(2099, 2, 1));
        form.add();

        QCOMPARE(log.textsExcept(Messages::Kind::Error) + log.texts(Messages::Kind::Error), QStringList());
        // The value(n) calls below go by position, so a column added here belongs at the end.
        QSqlQuery e = f.ws.db().exec(QStringLiteral(
            "SELECT id, id_tip, name, dat_isp_plan, url, id_prorektor, dat, prikaz_file, dat_isp_fact FROM proekti"));
        QVERIFY(e.next());
        const qint64 id = e.value(0).toLongLong();
        QCOMPARE(e.value(1).toLongLong(), f.section);
        QCOMPARE(e.value(2).toString(), name);
        // The plan date is stored as a date and time at midnight, unlike the assignments'
        // deadlines further down, which are stored as text.
        QCOMPARE(e.value(3).toDateTime(), QDateTime(QDate(2026, 3, 15), QTime(0, 0)));
        QCOMPARE(e.value(4).toString(), QStringLiteral("https://example.org/conf"));
        QCOMPARE(e.value(5).toLongLong(), f.boss);
        QCOMPARE(e.value(6).toString(), dates::todayText());
        // Only the file's name is stored, not the path shown in the box.
        QCOMPARE(e.value(7).toString(), QStringLiteral("order.pdf"));
        // A new event has no date of completion yet.
        QVERIFY(e.value(8).isNull());
        QVERIFY(!e.next());
        QBuffer stored;
        // documents::read writes into the device it is given, so the buffer has to be open for
        // writing first.
        stored.open(QIODevice::WriteOnly);
        documents::read(f.ws.db(), DocumentSlot::EventOrder, id, stored);
        QCOMPARE(stored.data(), OrderBytes);

        // Sorted by key, so the rows come in the order they were written, which must be the order
        // they were staged.
        QSqlQuery t =
            f.ws.db().exec(QStringLiteral("SELECT id_proekti, id_users, opis, dat FROM ispolniteli ORDER BY id"));
        QList<QVariantList> tasks;
        while (t.next())
            tasks.append(
                {t.value(0).toLongLong(), t.value(1).toLongLong(), t.value(2).toString(), t.value(3).toString()});
        QCOMPARE(tasks, (QList<QVariantList>{{id, f.first, QStringLiteral("Программа"), QStringLiteral("31.01.2099")},
                                             {id, f.second, QStringLiteral("Зал"), QStringLiteral("01.02.2099")}}));

        // The window is only hidden and `form` still owns it, so its controls can be read to see
        // that they were cleared for the next event.
        QVERIFY(!form.w.isVisible());
        QCOMPARE(form.name()->toPlainText(), QString());
        QCOMPARE(form.file()->text(), QString());
        QCOMPARE(form.link()->text(), QString());
        QCOMPARE(form.staging()->stagedTaskCount(), 1);
        QCOMPARE(form.staging()->grid()->rowCount(), 0);
        // Looked up in the window's own list, not in the database: the stored event must already
        // be there without a reload by the test.
        QVERIFY(form.dm.events->locateEvent(id));
        QCOMPARE(form.dm.events->field(EventList::Name).toString(), name);
    }

    // Only the new row is read: the list keeps its sort, its filter and its current row, and the
    // new event takes its place by the sort.
    void newEventJoinsTheListInPlace()
    {
        Fixture f;
        // A second section gives the filter something to hide: "Кросс" must stay out of the list
        // after the new event joins it.
        const qint64 sport = f.ws.addSection(QStringLiteral("Спорт"));
        f.ws.addEvent(f.section, QStringLiteral("Анкета"), f.boss);
        f.ws.addEvent(sport, QStringLiteral("Кросс"), f.boss);
        f.ws.addEvent(f.section, QStringLiteral("Яхта"), f.boss);
        Form form(f);
        EventList &events = *form.dm.events;
        events.sortBy(EventList::Name, Qt::AscendingOrder);
        events.showSection(f.section);
        // The current row is the last one by name, so the new event has to be inserted above it.
        QVERIFY(events.locate(EventList::Name, QStringLiteral("Яхта")));
        MessageLog log;
        form.fill(QStringLiteral("Форум"), f.order, QStringLiteral("https://example.org/"), QStringLiteral("15.03.2026"));
        form.stage(0, QStringLiteral("Программа"), QDate(2099, 1, 31));
        form.add();

        QCOMPARE(log.textsExcept(Messages::Kind::Error) + log.texts(Messages::Kind::Error), QStringList());
        // Four events are stored, but the list below shows three, as the one in the other section
        // is filtered out.
        QCOMPARE(f.count(QStringLiteral("proekti")), 4);
        QStringList names;
        for (int i = 0; i < events.recordCount(); ++i)
            names << events.value(i, EventList::Name).toString();
        // "Форум" sorts between the other two; a row simply appended would come last.
        QCOMPARE(names, (QStringList{"Анкета", "Форум", "Яхта"}));
        QCOMPARE(events.sortColumn(), int(EventList::Name));
        QCOMPARE(events.sortOrder(), Qt::AscendingOrder);
        QVERIFY(events.isFiltered());
        // "Яхта" has moved from index 1 to index 2, so the current row has to follow the record
        // and not its number.
        QCOMPARE(events.field(EventList::Name).toString(), QStringLiteral("Яхта"));
    }

    void failureStoresNothing_data()
    {
        QTest::addColumn<bool>("refuseSecondTask");
        QTest::addColumn<bool>("removeOrderFile");
        QTest::newRow("the second assignment is refused by the database") << true << false;
        QTest::newRow("the order file is gone when adding") << false << true;
    }
    // Both failures strike once the window's own checks have passed. The event and its assignments
    // must then be absent together, and the inputs must be kept so that the same press can be
    // repeated.
    void failureStoresNothing()
    {
        QFETCH(bool, refuseSecondTask);
        QFETCH(bool, removeOrderFile);
        Fixture f;
        // The refusal matches the text of the second of three assignments, so it comes in the
        // middle of the write, and what was written before it has to be rolled back.
        if (refuseSecondTask)
            f.ws.refuseTasks(QStringLiteral("Сбой"), QStringLiteral("задание отклонено"));
        Form form(f);
        MessageLog log;
        form.fill(QStringLiteral("Конференция"), f.order, QStringLiteral("https://example.org/"),
                  QStringLiteral("15.03.2026"));
        form.stage(0, QStringLiteral("Первое"), QDate(2099, 1, 31));
        form.stage(1, QStringLiteral("Сбой"), QDate(2099, 1, 31));
        form.stage(2, QStringLiteral("Третье"), QDate(2099, 1, 31));
        // Removed only after the path is in the box, so the inputs look complete and the failure
        // comes from reading the file.
        if (removeOrderFile)
            QVERIFY(QFile::remove(f.order));
        form.add();

        QCOMPARE(log.texts(Messages::Kind::Error).size(), 1);
        // The message has to carry the cause: the database's own text in one case, the name of the
        // file in the other.
        QVERIFY(log.texts(Messages::Kind::Error).first().contains(refuseSecondTask ? QStringLiteral("задание отклонено")
                                                             : QStringLiteral("order.pdf")));
        QCOMPARE(f.count(QStringLiteral("proekti")), 0);
        QCOMPARE(f.count(QStringLiteral("ispolniteli")), 0);
        QVERIFY(form.w.isVisible());
        QCOMPARE(form.name()->toPlainText(), QStringLiteral("Конференция"));
        QCOMPARE(form.file()->text(), f.order);
        QCOMPARE(form.staging()->stagedTaskCount(), 4);
        QCOMPARE(form.staging()->grid()->rowCount(), 3);

        // Mended, the same press stores everything once.
        if (refuseSecondTask)
            f.ws.acceptTasks();
        else
            f.ws.writeFile(QStringLiteral("order.pdf"), OrderBytes);
        form.add();
        // Still the one error of the first attempt: the second press added none.
        QCOMPARE(log.texts(Messages::Kind::Error).size(), 1);
        QCOMPARE(f.count(QStringLiteral("proekti")), 1);
        // Three and not more: the first attempt left no assignment behind to be doubled.
        QCOMPARE(f.count(QStringLiteral("ispolniteli")), 3);
    }

    // Enter on the event's own controls, with its inputs complete: a field or "Добавить" stores
    // the event, the focused "Отменить" asks, as something is typed, and closes the window
    // without storing. (Enter in the task panel and the lists is tested with the staging list.)
    void enterKey_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("stored");
        QTest::newRow("web link box") << QString(objectNames::addEvent::LinkBox) << true;
        QTest::newRow("plan date box") << QString(objectNames::addEvent::PlanDate) << true;
        QTest::newRow("focused Добавить") << QString(objectNames::addEvent::AddButton) << true;
        QTest::newRow("focused Отменить") << QString(objectNames::addEvent::CancelButton) << false;
    }
    void enterKey()
    {
        QFETCH(QString, where);
        QFETCH(bool, stored);
        Fixture f;
        Form form(f);
        MessageLog log;
        QApplication::setActiveWindow(&form.w);
        form.fill(QStringLiteral("Конференция"), f.order, QStringLiteral("https://example.org/"),
                  QStringLiteral("15.03.2026"));
        QWidget *target = form.w.findChild<QWidget *>(where);
        QVERIFY(target);
        // The date box takes its keys in the inner line edit, so focus and Enter go there.
        if (auto *date = qobject_cast<DateBox *>(target))
            target = date->lineEdit();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        // Nothing is staged here, so the question is the one about the event's fields;
        // discardForgetsTheInputs stages an assignment and gets the staging list's question
        // instead.
        QCOMPARE(log.allTexts(), stored ? QStringList() : QStringList{EventFieldsForm::DiscardQuestion});
        QCOMPARE(f.count(QStringLiteral("proekti")), stored ? 1 : 0);
        QVERIFY(!form.w.isVisible());
    }

    void discardForgetsTheInputs()
    {
        Fixture f;
        Form form(f);
        MessageLog log;
        form.fill(QStringLiteral("Конференция"), f.order, QStringLiteral("https://example.org/"),
                  QStringLiteral("15.03.2026"));
        form.stage(0, QStringLiteral("Программа"), QDate(2099, 1, 31));
        QTest::mouseClick(form.get<QPushButton>(objectNames::addEvent::CancelButton), Qt::LeftButton);
        // Both the fields and the staging list hold something, yet there is a single question.
        QCOMPARE(log.texts(Messages::Kind::Question), QStringList{StagingList::DiscardQuestion});
        QVERIFY(!form.w.isVisible());
        QCOMPARE(f.count(QStringLiteral("proekti")), 0);
        QCOMPARE(form.name()->toPlainText(), QString());
        QCOMPARE(form.file()->text(), QString());
        QCOMPARE(form.link()->text(), QString());
        QCOMPARE(form.staging()->grid()->rowCount(), 0);
    }

    // "...": a confirmed file shows its full path; a cancelled dialog keeps what was there.
    void chooseOrderFile_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void chooseOrderFile()
    {
        QFETCH(bool, confirm);
        Fixture f;
        const QString scan = f.ws.writeFile(QStringLiteral("scan.jpg"), QByteArray("jpg"));
        Form form(f);
        // The box starts with a path, so the cancelled case has something to keep and the
        // confirmed one something to replace.
        form.file()->setText(f.order);
        bool seen = false;
        // Queued before the click, because the click does not return until the dialog is closed;
        // the callback runs inside the dialog's own event loop.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            seen = true;
            QCOMPARE(dialog->nameFilters(),
                     (QStringList{QStringLiteral("PDF (*.pdf)"), QStringLiteral("JPG (*.jpg)")}));
            if (!confirm) {
                dialog->reject();
                return;
            }
            dialog->selectFile(scan);
            // QFileDialog makes accept() protected while QDialog has it public. The call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog *>(dialog)->accept();
        });
        QTest::mouseClick(form.get<QPushButton>(objectNames::addEvent::ChooseOrderButton), Qt::LeftButton);
        // A failed check inside the callback leaves only the callback, so this flag shows that the
        // dialog was really found.
        QVERIFY(seen);
        QCOMPARE(form.file()->text(), confirm ? scan : f.order);
    }

    // The dialog lists the working folder, res.dat included, without opening the files.
    void orderDialogKeepsTheDatabaseLocked()
    {
        if (test::Workspace::onServer())
            QSKIP("only a database file is locked by its connections");
        Fixture f;
        Form form(f);
        // Establishes that the lock is held before the dialog opens; without this the last check
        // would prove little.
        QVERIFY(test::lockedForOtherCopies(f.ws.databasePath()));
        QTimer::singleShot(0, this, [] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(qobject_cast<QFileDialog *>(dialog));
            // Keeps the event loop running for a second and a half, so the dialog has time to list
            // the folder and look at its files.
            QTest::qWait(1500);
            static_cast<QDialog *>(dialog)->reject();
        });
        QTest::mouseClick(form.get<QPushButton>(objectNames::addEvent::ChooseOrderButton), Qt::LeftButton);
        // With POSIX record locks, closing any descriptor of a file drops the locks the process
        // holds on it. A dialog that opened res.dat, even just to read it, could thus release the
        // lock of the program's own connection.
        QVERIFY(test::lockedForOtherCopies(f.ws.databasePath()));
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(AddEventTest)
#include "tst_addevent.moc"
