// The bin: an event deleted in the main window waits there with everything under it, to be put
// back whole or erased for good by its supervisor.
#include "data/csv.h"
#include "data/database.h"
#include "data/datamodule.h"
#include "data/dates.h"
#include "data/documents.h"
#include "data/events.h"
#include "data/lists.h"
#include "data/reportstatus.h"
#include "support/messagelog.h"
#include "support/people.h"
#include "support/startup.h"
#include "support/workspace.h"
#include "ui/binwindow.h"
#include "ui/datagrid.h"
#include "ui/liverefresh.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace lantira;
using test::MessageLog;

namespace {

// Byte i is (i * step) % 256. The steps used here, 7, 13 and 3, are odd, so a run passes through
// all 256 values before it repeats: with step 7, byte 36 is 252 and byte 37 is 259 % 256 = 3. A
// document cut short, shifted or stopped at a NUL would therefore not compare equal.
QByteArray patterned(int size, int step)
{
    // The array starts uninitialized, so the loop has to write every position from 0 to size - 1.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * step) % 256);
    return bytes;
}

// Every byte value, NUL first.
const QByteArray OrderBytes = patterned(3000, 7);
// Each document has its own step and size, so a comparison also fails if the bytes of one report
// come back under another.
const QByteArray FirstReportBytes = patterned(1536, 13);
const QByteArray SecondReportBytes = patterned(512, 3);

// One event with its order, two tasks and three reports (one without a document's bytes), and a
// second event that stays in the list.
struct Binned : test::SupervisorAndExecutor
{
    // The members are initialized in the order they are declared, and later ones use the ids of
    // earlier ones: the event before its tasks, the tasks and the type before the reports. Moving
    // a line up past one it depends on would pass an id not yet set.
    qint64 type = ws.addDocType(QStringLiteral("Протокол"));
    qint64 event = ws.addEvent(section, QStringLiteral("Конференция"), boss, QStringLiteral("2026-03-01 00:00:00"),
                               QVariant(), QStringLiteral("https://example.org/"), OrderBytes, QStringLiteral("приказ.pdf"));
    qint64 task1 = ws.addTask(event, me, QStringLiteral("Подготовить программу"));
    qint64 task2 = ws.addTask(event, boss, QStringLiteral("Пригласить гостей"));
    qint64 report1 = ws.addReport(task1, me, int(ReportStatus::Rejected), 1, FirstReportBytes, QStringLiteral("программа.odt"), type);
    qint64 report2 = ws.addReport(task1, me, int(ReportStatus::New), 2, SecondReportBytes, QStringLiteral("программа-2.odt"), type);
    // This report has no bytes. It still counts among the three reports a bin row shows, but adds
    // nothing to the size of the documents.
    qint64 report3 = ws.addReport(task2, boss, int(ReportStatus::New), 1, QByteArray(), QStringLiteral("пусто.txt"), type);
    qint64 kept = ws.addEvent(section, QStringLiteral("Выставка"), boss, QStringLiteral("2026-04-01 00:00:00"));

    // What the bin shows of `event` (3000 + 1536 + 512 bytes of documents), moved there at `moment`.
    QStringList row(const QString &moment) const
    {
        // The size is 3000 + 1536 + 512 = 5048 bytes, and 5048 / 1024 = 4.93, shown as 4,9. The
        // counts are the two tasks and the three reports, the empty one included. Changing a task,
        // a report or a pattern's size above means changing this row.
        return {QStringLiteral("Конференция"), QStringLiteral("Наука"), QStringLiteral("01.03.2026"), moment,
                QStringLiteral("Петров П.П."), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4,9 КБ")};
    }
    // When the bin took `e`, as the window shows it.
    QString binnedAt(qint64 e)
    {
        const QString stored = ws.db()
                                   .scalar(QStringLiteral("SELECT dat FROM lantira_bin WHERE id_proekti=:e"),
                                           {{QStringLiteral("e"), e}})
                                   .toString();
        // The moment is read from the database instead of the clock, so a test that runs across a
        // change of minute still compares equal. A stored text that does not parse gives an empty
        // string here.
        return QDateTime::fromString(stored, dates::StorageFormat).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    }
    // The stored rows of `event`: the event, its tasks, their reports.
    QStringList rows()
    {
        const QVariantMap e{{QStringLiteral("e"), event}};
        // Always three strings, and an empty one means that no such row is stored. The ids are
        // sorted, so the result can be compared directly with storedRows().
        return {ws.joined(QStringLiteral("SELECT id FROM proekti WHERE id=:e"), e),
                ws.joined(QStringLiteral("SELECT id FROM ispolniteli WHERE id_proekti=:e ORDER BY id"), e),
                ws.joined(QStringLiteral("SELECT id FROM otcet WHERE id_ispoln IN (SELECT id FROM ispolniteli WHERE "
                                         "id_proekti=:e) ORDER BY id"),
                          e)};
    }
    QStringList storedRows() const
    {
        // Built from the ids remembered at creation, in the shape rows() returns. With event 1,
        // tasks 1 and 2 and reports 1 to 3 it is "1", "1,2" and "1,2,3".
        return {QString::number(event), QStringLiteral("%1,%2").arg(task1).arg(task2),
                QStringLiteral("%1,%2,%3").arg(report1).arg(report2).arg(report3)};
    }
    // How many parts of the event's documents are stored.
    qint64 documentParts()
    {
        // The owners are the remembered ids, not ones looked up through the event, so parts left
        // behind are still counted once the rows of the event, its tasks and its reports are gone.
        // Both queries get the whole map, though each names only some of its values.
        const QVariantMap p{{QStringLiteral("e"), event},
                            {QStringLiteral("r1"), report1},
                            {QStringLiteral("r2"), report2},
                            {QStringLiteral("r3"), report3}};
        return ws.db()
                   .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE owner=:e")
                               .arg(documentColumns(DocumentSlot::EventOrder).store),
                           p)
                   .toLongLong() +
               ws.db()
                   .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE owner IN (:r1, :r2, :r3)")
                               .arg(documentColumns(DocumentSlot::ReportFile).store),
                           p)
                   .toLongLong();
    }
};

// A person's main window with its bin window, as the program makes them.
struct Desk
{
    // The order of these members matters: the main window is built from the data module and the
    // session, so both are declared before it and destroyed after it.
    Session session;
    DataModule dm;
    MainWindow main{dm, session};
    // Nothing in this struct deletes the window; it is handed the main window as its parent, which
    // deletes its children when it is destroyed.
    BinWindow *bin = new BinWindow(dm, session, &main);

    explicit Desk(const Session &person)
        : session(person)
    {
        SecondaryWindows windows;
        windows.binWindow = bin;
        main.setWindows(windows);
    }

    // Opens the bin from the main menu, runs `act` in it while it is shown, then closes it.
    void inBin(const std::function<void(BinWindow &)> &act)
    {
        // Triggering the menu item does not return while the bin is shown modally, so the work is
        // queued first and runs from the bin's own event loop. Rejecting the window ends that loop
        // and lets the trigger return. This flag then proves that the bin really opened and `act`
        // ran.
        bool shown = false;
        QTimer::singleShot(0, &main, [&] {
            auto *window = qobject_cast<BinWindow *>(QApplication::activeModalWidget());
            if (window) {
                shown = true;
                // A failed check inside `act` returns from `act` alone, so the window is still
                // rejected below and the test does not hang.
                act(*window);
                window->reject();
            }
        });
        QAction *item = main.findChild<QAction *>(objectNames::mainWindow::BinItem);
        QVERIFY(item && item->isVisible() && item->isEnabled());
        item->trigger();
        QVERIFY(shown);
    }
};

QPushButton *button(BinWindow &w, QLatin1String name)
{
    return w.findChild<QPushButton *>(name);
}

QString documentsNote(BinWindow &w)
{
    return w.findChild<QLabel *>(objectNames::bin::DocumentsNote)->text();
}

// Whether restoring and erasing are on: the buttons, then the menu items.
QList<bool> commands(BinWindow &w)
{
    // Four separate states, so a button and its menu item that disagree show up in the comparison
    // with AllOn or AllOff.
    return {button(w, objectNames::bin::RestoreButton)->isEnabled(), button(w, objectNames::bin::EraseButton)->isEnabled(),
            w.findChild<QAction *>(objectNames::bin::RestoreItem)->isEnabled(),
            w.findChild<QAction *>(objectNames::bin::EraseItem)->isEnabled()};
}
const QList<bool> AllOn{true, true, true, true};
const QList<bool> AllOff{false, false, false, false};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// one it is named after. Every test builds a Binned of its own, so none depends on what another
// left in the database.
class BinTest final : public QObject
{
    Q_OBJECT

private slots:
    void deletedEventWaitsInTheBin();
    void restorePutsEverythingBack();
    void eraseAsksFirst_data();
    void eraseAsksFirst();
    void listsOnlyThePersonsOwnEvents();
    void refusedWhenAnotherCopyTookItOut_data();
    void refusedWhenAnotherCopyTookItOut();
    void keysChangeNothingUnasked();
};

void BinTest::deletedEventWaitsInTheBin()
{
    Binned b;
    Desk p(b.bossSession);
    QVERIFY(test::showAfterLogin(p.main, true));
    // The delete button acts on the current event, so that must be the one with the documents and
    // not the one that is to stay.
    QVERIFY(p.dm.events->locateEvent(b.event));
    {
        // The main window asks as before, then the event leaves its list.
        MessageLog log(true);
        QTest::mouseClick(p.main.findChild<QPushButton *>(objectNames::mainWindow::DeleteEventButton), Qt::LeftButton);
        QCOMPARE(log.allTexts(), QStringList{MainWindow::DeleteEventQuestion});
    }
    QCOMPARE(p.dm.events->rowOf(b.event), -1);
    QVERIFY(p.dm.events->rowOf(b.kept) >= 0);
    // Nothing of it is gone yet.
    QCOMPARE(b.rows(), b.storedRows());
    QCOMPARE(b.ws.readDocument(DocumentSlot::EventOrder, b.event), OrderBytes);

    QStringList titles;
    QList<QStringList> rows;
    QString documents;
    QString keptFor;
    // The values are copied out while the window is open and compared after it closes, when
    // inBin() has confirmed that it was shown.
    p.inBin([&](BinWindow &w) {
        titles = w.grid()->shownTitles();
        rows = w.grid()->shownRows();
        documents = documentsNote(w);
        keptFor = w.findChild<QLabel *>(objectNames::bin::KeptForNote)->text();
        QCOMPARE(commands(w), AllOn);
    });
    QCOMPARE(titles, (QStringList{QStringLiteral("Мероприятие"), QStringLiteral("Направление"),
                                  QStringLiteral("Срок исполнения по плану"), QStringLiteral("Удалено"),
                                  QStringLiteral("Кто удалил"), QStringLiteral("Задач"), QStringLiteral("Отчетов"),
                                  QStringLiteral("Документы")}));
    const QString moment = b.binnedAt(b.event);
    // Checked first because an unreadable moment would be empty, and an empty expected cell could
    // match an empty shown one.
    QVERIFY(QDateTime::fromString(moment, QStringLiteral("dd.MM.yyyy HH:mm")).isValid());
    QCOMPARE(rows, QList<QStringList>{b.row(moment)});
    QCOMPARE(documents, QStringLiteral("Документы в корзине: 4,9 КБ"));
    QCOMPARE(keptFor, BinWindow::KeptForNote.arg(events::DefaultBinDays));

    // The period is the database's.
    events::setBinDays(b.ws.db(), 7);
    p.inBin([&](BinWindow &w) { keptFor = w.findChild<QLabel *>(objectNames::bin::KeptForNote)->text(); });
    QCOMPARE(keptFor, QStringLiteral("Мероприятия хранятся в корзине 7 дн., затем администратор удаляет их навсегда."));
}

void BinTest::restorePutsEverythingBack()
{
    Binned b;
    // Removed through the data layer before the main window exists, so its list starts without the
    // event and can regain it only through the restore below.
    events::remove(b.ws.db(), b.event, b.boss);
    Desk p(b.bossSession);
    QVERIFY(test::showAfterLogin(p.main, true));
    QCOMPARE(p.dm.events->rowOf(b.event), -1);
    MessageLog log;
    int left = -1;
    QString documents;
    QList<bool> on;
    p.inBin([&](BinWindow &w) {
        QCOMPARE(w.bin()->recordCount(), 1);
        QTest::mouseClick(button(w, objectNames::bin::RestoreButton), Qt::LeftButton);
        left = w.bin()->recordCount();
        documents = documentsNote(w);
        on = commands(w);
        // Back in the main window's list while the bin is still open.
        QVERIFY(p.dm.events->rowOf(b.event) >= 0);
    });
    QCOMPARE(log.allTexts(), QStringList());
    QCOMPARE(left, 0);
    QCOMPARE(documents, QStringLiteral("Корзина пуста."));
    QCOMPARE(on, AllOff);
    // Both events are listed again, the restored one and the one that never left.
    QCOMPARE(p.dm.events->recordCount(), 2);
    const int row = p.dm.events->rowOf(b.event);
    QCOMPARE(p.main.eventsGrid()->model()->index(row, 0).data().toString(), QStringLiteral("Конференция"));
    QCOMPARE(b.rows(), b.storedRows());
    QCOMPARE(b.ws.readDocument(DocumentSlot::EventOrder, b.event), OrderBytes);
    QCOMPARE(b.ws.readDocument(DocumentSlot::ReportFile, b.report1), FirstReportBytes);
    QCOMPARE(b.ws.readDocument(DocumentSlot::ReportFile, b.report2), SecondReportBytes);
    QCOMPARE(b.ws.readDocument(DocumentSlot::ReportFile, b.report3), QByteArray());
    QVERIFY(!events::isInBin(b.ws.db(), b.event));
    // And it can be changed again: its supervisor deletes it once more.
    QVERIFY(p.dm.events->locateEvent(b.event));
    // An enabled button shows that the restored event is no longer held as deleted. The deletion
    // itself is not carried out here.
    QVERIFY(p.main.findChild<QPushButton *>(objectNames::mainWindow::DeleteEventButton)->isEnabled());
}

void BinTest::eraseAsksFirst_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("answer");
    // The refusal is tried with the key alone; the button and the menu item are tried with
    // consent, which covers each way of reaching the command.
    QTest::newRow("Delete, no") << "key" << false;
    QTest::newRow("Delete, yes") << "key" << true;
    QTest::newRow("button, yes") << "button" << true;
    QTest::newRow("menu item, yes") << "menu" << true;
}

void BinTest::eraseAsksFirst()
{
    QFETCH(QString, way);
    QFETCH(bool, answer);
    Binned b;
    // This event goes into the bin too, so that a row remains after the erasure and the test can
    // tell erasing one event from emptying the bin.
    events::remove(b.ws.db(), b.kept, b.boss);
    events::remove(b.ws.db(), b.event, b.boss);
    DataModule dm;
    // There is no main window in this test, so the event list is opened here; the last check below
    // looks the erased event up in it.
    dm.openEvents();
    BinWindow w(dm, b.bossSession);
    w.openBin();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(w.bin()->locate(BinList::Key, b.event));
    // The log gives this answer to the question, so one test body serves both the refusal and the
    // consent.
    MessageLog log(answer);
    if (way == QLatin1String("key")) {
        // The key is sent to the grid, which needs the focus in an active window; hence also the
        // wait for activation above.
        w.grid()->setFocus();
        QTest::keyClick(w.grid(), Qt::Key_Delete);
    } else if (way == QLatin1String("button")) {
        QTest::mouseClick(button(w, objectNames::bin::EraseButton), Qt::LeftButton);
    } else {
        w.findChild<QAction *>(objectNames::bin::EraseItem)->trigger();
    }
    // Exactly one message in every case: the question comes once, and nothing more is said after
    // either answer.
    QCOMPARE(log.shown.size(), 1);
    QCOMPARE(log.shown[0].kind, Messages::Kind::Question);
    QCOMPARE(log.shown[0].text, QStringLiteral("Удалить мероприятие навсегда? Восстановить его будет нельзя."));
    QCOMPARE(log.shown[0].informative,
             QStringLiteral("«Конференция»\nВместе с ним навсегда будут удалены задачи (2), отчёты (3) и документы (4,9 КБ)."));
    // After a refusal the same row is still current and both the rows and the order's bytes are as
    // they were, so the question comes before anything is changed.
    if (!answer) {
        QCOMPARE(w.bin()->recordCount(), 2);
        QCOMPARE(w.bin()->key().toLongLong(), b.event);
        QCOMPARE(b.rows(), b.storedRows());
        QCOMPARE(b.ws.readDocument(DocumentSlot::EventOrder, b.event), OrderBytes);
        QVERIFY(events::isInBin(b.ws.db(), b.event));
        return;
    }
    // Only that row leaves the bin; the other event is current and its size alone is counted.
    QCOMPARE(w.bin()->recordCount(), 1);
    QCOMPARE(w.bin()->key().toLongLong(), b.kept);
    // The event left has no documents, so the size falls from 4,9 to 0,0. This is not the note of
    // an empty bin, which has its own text.
    QCOMPARE(documentsNote(w), QStringLiteral("Документы в корзине: 0,0 КБ"));
    QCOMPARE(b.rows(), (QStringList{QString(), QString(), QString()}));
    // The rows alone would not show this: the parts of the documents are kept in stores of their
    // own and have to go as well.
    QCOMPARE(b.documentParts(), 0);
    QVERIFY(!events::isInBin(b.ws.db(), b.event));
    QVERIFY(events::isInBin(b.ws.db(), b.kept));
    QCOMPARE(dm.events->rowOf(b.event), -1);
}

void BinTest::listsOnlyThePersonsOwnEvents()
{
    Binned b;
    const qint64 colleague = b.ws.addUser(QStringLiteral("Сидоров С.С."), 1);
    const qint64 theirs = b.ws.addEvent(b.section, QStringLiteral("Семинар"), colleague);
    // Latest deleted first: the bin's own order.
    events::remove(b.ws.db(), b.kept, b.boss);
    // The colleague's event is deleted between the two others, so if it were listed it would stand
    // in the middle of the rows compared below.
    events::remove(b.ws.db(), theirs, colleague);
    events::remove(b.ws.db(), b.event, b.boss);

    Desk p(b.bossSession);
    QVERIFY(test::showAfterLogin(p.main, true));
    QVERIFY(p.main.findChild<QPushButton *>(objectNames::mainWindow::BinButton)->isVisible());
    QList<QStringList> rows;
    QString documents;
    QByteArray exported;
    const QString csvFile = b.ws.filePath(QStringLiteral("корзина.csv"));
    p.inBin([&](BinWindow &w) {
        rows = w.grid()->shownRows();
        documents = documentsNote(w);
        // Exported as shown.
        QTimer::singleShot(0, &w, [&] {
            // The file dialog is modal inside the already modal bin, so it too is answered from a
            // timer queued before the export is triggered. QFileDialog's accept() is protected, so
            // it is called through QDialog, where it is public; being virtual, it still runs the
            // file dialog's own version.
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->selectFile(csvFile);
            static_cast<QDialog *>(dialog)->accept();
        });
        w.findChild<QAction *>(QStringLiteral("ExportCsv"))->trigger();
        // The trigger returns after the dialog is accepted, so the file can be read at once. It
        // must hold the same titles and rows as the grid, in the same order.
        exported = test::Workspace::readFile(csvFile);
        QCOMPARE(exported, csv::encode(w.grid()->shownTitles(), rows));
    });
    QCOMPARE(rows,
             (QList<QStringList>{b.row(b.binnedAt(b.event)),
                                 {QStringLiteral("Выставка"), QStringLiteral("Наука"), QStringLiteral("01.04.2026"),
                                  b.binnedAt(b.kept), QStringLiteral("Петров П.П."), QStringLiteral("0"), QStringLiteral("0"),
                                  QStringLiteral("0,0 КБ")}}));
    QCOMPARE(documents, QStringLiteral("Документы в корзине: 4,9 КБ"));
    QVERIFY(!exported.isEmpty());

    // The colleague's bin holds theirs alone.
    Desk colleagues(Session{colleague, true});
    QVERIFY(test::showAfterLogin(colleagues.main, true));
    colleagues.inBin([&](BinWindow &w) { rows = w.grid()->shownRows(); });
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().first(), QStringLiteral("Семинар"));

    // An executor deletes nothing and has no bin.
    Desk executor(Session{b.me, false});
    QVERIFY(test::showAfterLogin(executor.main, false));
    // For an executor the menu item and the button exist but are hidden, so they are found first
    // and then checked for visibility.
    QVERIFY(!executor.main.findChild<QAction *>(objectNames::mainWindow::BinItem)->isVisible());
    QVERIFY(!executor.main.findChild<QPushButton *>(objectNames::mainWindow::BinButton)->isVisible());
}

void BinTest::refusedWhenAnotherCopyTookItOut_data()
{
    QTest::addColumn<QString>("byOther");
    QTest::addColumn<QString>("command");
    // The four rows pair both things the other copy can do with both commands given here, because
    // the answer has to be the same in each case.
    QTest::newRow("restored there, restore here") << "restore" << "restore";
    QTest::newRow("restored there, erase here") << "restore" << "erase";
    QTest::newRow("erased there, restore here") << "erase" << "restore";
    QTest::newRow("erased there, erase here") << "erase" << "erase";
}

void BinTest::refusedWhenAnotherCopyTookItOut()
{
    QFETCH(QString, byOther);
    QFETCH(QString, command);
    Binned b;
    events::remove(b.ws.db(), b.event, b.boss);
    Desk p(b.bossSession);
    QVERIFY(test::showAfterLogin(p.main, true));
    // Another copy of the program, on a connection of its own.
    Database other(b.ws.databasePath());
    MessageLog log(true);
    int left = -1;
    p.inBin([&](BinWindow &w) {
        // The bin has already read its list when the other connection takes the event out, so the
        // command below is given on a row that is no longer true.
        QVERIFY(w.bin()->locate(BinList::Key, b.event));
        if (byOther == QLatin1String("restore"))
            events::restore(other, b.event, b.boss);
        else
            events::erase(other, b.event, b.boss);
        w.findChild<QAction *>(command == QLatin1String("restore") ? objectNames::bin::RestoreItem
                                                                   : objectNames::bin::EraseItem)
            ->trigger();
        left = w.bin()->recordCount();
    });
    // Said, with nothing asked first, and the bin shows what is stored now.
    QCOMPARE(log.allTexts(), QStringList{events::NotInBin});
    QCOMPARE(log.shown[0].kind, Messages::Kind::Information);
    QCOMPARE(left, 0);
    // The main window lists it again only when the other copy restored it.
    QCOMPARE(p.dm.events->rowOf(b.event) >= 0, byOther == QLatin1String("restore"));
    // The stored row tells the two cases apart: it is there after a restore by the other copy and
    // gone after an erasure, whichever command was refused here.
    QCOMPARE(b.rows().first().isEmpty(), byOther == QLatin1String("erase"));
}

void BinTest::keysChangeNothingUnasked()
{
    Binned b;
    events::remove(b.ws.db(), b.kept, b.boss);
    events::remove(b.ws.db(), b.event, b.boss);
    DataModule dm;
    dm.openEvents();
    BinWindow w(dm, b.bossSession);
    w.openBin();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(w.bin()->locate(BinList::Key, b.event));
    MessageLog log(true);
    QStringList dialogs;
    QTimer poll;
    // Any modal dialog other than the bin itself is noted by name and rejected. Without this, a
    // dialog opened by a key would wait for an answer and block the test.
    QObject::connect(&poll, &QTimer::timeout, &poll, [&dialogs, &w] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QDialog *>(modal); dialog && dialog != &w) {
            dialogs << dialog->objectName();
            dialog->reject();
        }
    });
    poll.start(0);

    // Enter on a row does nothing at all.
    w.grid()->setFocus();
    // Return and the keypad's Enter are different keys in Qt, and in a dialog either may press a
    // default button. Neither may restore or erase here, nor close the window.
    QTest::keyClick(w.grid(), Qt::Key_Return);
    QTest::keyClick(w.grid(), Qt::Key_Enter);
    // Lets the timer run once more, so a dialog that opened without blocking is noticed as well.
    QCoreApplication::processEvents();
    QCOMPARE(dialogs, QStringList());
    QCOMPARE(log.allTexts(), QStringList());
    QCOMPARE(w.bin()->recordCount(), 2);
    QVERIFY(w.isVisible());

    // Ctrl+R restores the current event.
    QTest::keyClick(w.grid(), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(w.bin()->recordCount(), 1);
    QVERIFY(!events::isInBin(b.ws.db(), b.event));
    QCOMPARE(dm.events->rowOf(b.event) >= 0, true);
    poll.stop();
    QCOMPARE(log.allTexts(), QStringList());

    // F5 reads what another copy put in the bin meanwhile, and so does the watch on other copies.
    Database other(b.ws.databasePath());
    // Created before the other connection writes, so its check below has a change to find.
    ChangeWatcher watcher(dm.db());
    events::remove(other, b.event, b.boss);
    // One event was left in the bin; the key brings in the one just removed elsewhere, which makes
    // two, and the size counts its documents again.
    QTest::keyClick(w.grid(), Qt::Key_F5);
    QCOMPARE(w.bin()->recordCount(), 2);
    QCOMPARE(documentsNote(w), QStringLiteral("Документы в корзине: 4,9 КБ"));
    events::restore(other, b.kept, b.boss);
    // No key is pressed this time: the check alone makes the open window drop the event restored
    // elsewhere, from two rows to one.
    QVERIFY(watcher.check());
    QCOMPARE(w.bin()->recordCount(), 1);
    QCOMPARE(w.bin()->key().toLongLong(), b.event);

    // With nothing left, nothing is offered.
    QTest::mouseClick(button(w, objectNames::bin::RestoreButton), Qt::LeftButton);
    QCOMPARE(w.bin()->recordCount(), 0);
    QCOMPARE(commands(w), AllOff);
    QCOMPARE(documentsNote(w), BinWindow::EmptyNote);
    // The log is set to answer yes, so a question asked on an empty bin would be recorded; the key
    // has to do nothing at all.
    QTest::keyClick(w.grid(), Qt::Key_Delete);
    QCOMPARE(log.allTexts(), QStringList());

    QTest::keyClick(w.grid(), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

// Supplies main() with an application object, which the windows need. The class is declared in
// this source file, so the generated moc file has to be included after it.
QTEST_MAIN(BinTest)
#include "tst_bin.moc"
