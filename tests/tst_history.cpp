// The history window: an event's verdicts, deletions and completion in the order they happened,
// shown, sorted, exported and printed like the other lists, following what other copies write; the
// orders replaced, kept by their rows, saved and opened from there.
#include "data/csv.h"
#include "data/datamodule.h"
#include "data/events.h"
#include "data/lists.h"
#include "data/reports.h"
#include "data/reportstatus.h"
#include "support/input.h"
#include "support/messagelog.h"
#include "support/people.h"
#include "support/verdicts.h"
#include "support/workspace.h"
#include "ui/datagrid.h"
#include "ui/historywindow.h"
#include "ui/liverefresh.h"
#include "ui/projectcardwindow.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <map>

using namespace lantira;
using test::MessageLog;

namespace {

// One event whose report was rejected, replaced by a second version that was accepted, and which
// was then marked done; each step of the journal moved to a moment of its own.
struct Judged : test::SupervisorAndExecutor
{
    qint64 type = ws.addDocType(QStringLiteral("Протокол"));
    // The workspace, section and people come from the base, which is complete before these fields
    // are set. The fields then follow in the order declared, so the event has to stand above the
    // task that refers to it.
    qint64 event = ws.addEvent(section, QStringLiteral("Конференция"), boss);
    qint64 task = ws.addTask(event, me, QStringLiteral("Подготовить программу"));
    // Not this event's: its verdicts are not listed.
    qint64 other = ws.addEvent(section, QStringLiteral("Выставка"), boss);

    // The moments given to the journal's rows in the order they were written: out of order, one
    // the day before across a year's end, one at midnight; the last for a row written later.
    const QStringList stored{QStringLiteral("2026-01-05 10:00:00"), QStringLiteral("2025-12-31 23:59:59"),
                             QStringLiteral("2026-01-06 00:00:00"), QStringLiteral("2026-01-05 09:00:00")};

    Judged()
    {
        // The order of these calls is the order of the journal's rows: rejection, acceptance,
        // completion. Written and every rowsAt list below count on it.
        const qint64 first = ws.addReport(task, me, int(ReportStatus::New), 1);
        // The reason holds a semicolon and a line break, so the CSV export has to carry both
        // through inside one field.
        reports::setStatus(ws.db(), first, ReportStatus::Rejected, boss, QStringLiteral("Нет подписи;\nи печати"));
        const qint64 second = ws.addReport(task, me, int(ReportStatus::New), 2);
        reports::setStatus(ws.db(), second, ReportStatus::Accepted, boss, QString());
        events::markDone(ws.db(), event, boss);
        // A verdict on the other event. It must not appear in the window, and the id_proekti
        // condition below also keeps it from using up one of the stored moments.
        const qint64 elsewhere = ws.addReport(ws.addTask(other, me, QStringLiteral("Стенд")), me, int(ReportStatus::New));
        reports::setStatus(ws.db(), elsewhere, ReportStatus::Accepted, boss, QStringLiteral("Чужое"));
        // Ordered by id, the rejection gets stored[0], the acceptance stored[1] and the completion
        // stored[2]. The fourth moment is left for the deletion in
        // followsOtherCopiesAndF5AndClosesOnEscape.
        QSqlQuery rows = ws.db().exec(QStringLiteral("SELECT id FROM lantira_journal WHERE id_proekti=:e ORDER BY id"),
                                      {{QStringLiteral("e"), event}});
        for (int i = 0; rows.next(); ++i)
            ws.db().exec(QStringLiteral("UPDATE lantira_journal SET dat=:d WHERE id=:i"),
                         {{QStringLiteral("d"), stored.at(i)}, {QStringLiteral("i"), rows.value(0)}});
    }
};

// The position here is the grid's column number, as used by clickTitle: 0 is the time and 4 the
// change.
const QStringList Titles{QStringLiteral("Дата и время"), QStringLiteral("Кто"), QStringLiteral("Задача"),
                         QStringLiteral("№ отчета"), QStringLiteral("Изменение"), QStringLiteral("Причина или комментарий")};
// The journal's rows as written.
const QList<QStringList> Written{
    {QStringLiteral("05.01.2026 10:00:00"), QStringLiteral("Петров П.П."), QStringLiteral("Подготовить программу"),
     QStringLiteral("1"), QStringLiteral("Новый → Отклонён"), QStringLiteral("Нет подписи;\nи печати")},
    {QStringLiteral("31.12.2025 23:59:59"), QStringLiteral("Петров П.П."), QStringLiteral("Подготовить программу"),
     QStringLiteral("2"), QStringLiteral("Новый → Принят"), QString()},
    {QStringLiteral("06.01.2026 00:00:00"), QStringLiteral("Петров П.П."), QString(), QString(),
     QStringLiteral("Мероприятие выполнено"), QString()},
    {QStringLiteral("05.01.2026 09:00:00"), QStringLiteral("Петров П.П."), QStringLiteral("Подготовить программу"),
     QStringLiteral("1"), QStringLiteral("Отчет удален"), QString()},
};

// Names the expected rows by their index in Written: rowsAt({2, 0, 1}) is completion, rejection,
// acceptance. Index 3, the deletion, applies once that row has been written.
QList<QStringList> rowsAt(const QList<int> &order)
{
    QList<QStringList> rows;
    for (int i : order)
        rows << Written.at(i);
    return rows;
}

// Stands for the desktop's viewer: records what it is asked to open.
class Viewer final : public QObject
{
    Q_OBJECT

public:
    Viewer() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~Viewer() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    Q_INVOKABLE void open(const QUrl &url) { opened << url; }
    QList<QUrl> opened;
};

void clickTitle(DataGrid *grid, int column)
{
    QHeaderView *header = grid->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2));
}

} // namespace

class HistoryTest : public QObject
{
    Q_OBJECT

private slots:
    void listsTheEventsJournalAndSortsByTime();
    void exportsAndPrintsAsShown();
    void followsOtherCopiesAndF5AndClosesOnEscape();
    void opensFromTheCardsMenu();
    void replacedOrdersAreSavedAndOpened();
};

void HistoryTest::listsTheEventsJournalAndSortsByTime()
{
    // Judged comes first so that the journal is filled before the window reads it. It writes
    // through the workspace's database object, while the window uses the data module's.
    Judged j;
    DataModule dm;
    HistoryWindow window(dm.db());
    window.openForEvent(j.event, QStringLiteral("Конференция"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.objectName(), QStringLiteral("HistoryWindow"));
    QCOMPARE(window.grid()->shownTitles(), Titles);
    // Before any click the rows stand as written, although their times are out of order.
    QCOMPARE(window.grid()->shownRows(), rowsAt({0, 1, 2}));

    // By time, not by the shown text: the year's end comes before January.
    clickTitle(window.grid(), 0);
    // The first click sorts descending: 6 January, 5 January, 31 December. Sorted as text,
    // 31.12.2025 would come first.
    QCOMPARE(window.grid()->shownRows(), rowsAt({2, 0, 1}));
    clickTitle(window.grid(), 0);
    QCOMPARE(window.grid()->shownRows(), rowsAt({1, 0, 2}));
    // Another column sorts as well.
    clickTitle(window.grid(), 4);
    // The time was sorted ascending, so this click sorts descending, and "Принят" comes after
    // "Отклонён" and "Мероприятие".
    QCOMPARE(window.grid()->shownRows().first().at(4), QStringLiteral("Новый → Принят"));
}

void HistoryTest::exportsAndPrintsAsShown()
{
    Judged j;
    DataModule dm;
    HistoryWindow window(dm.db());
    window.openForEvent(j.event, QStringLiteral("Конференция"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The rows now stand as 2, 0, 1, which differs from the written order, so the file shows
    // whether the export follows the screen.
    clickTitle(window.grid(), 0);
    MessageLog log;

    const QString csvFile = j.ws.filePath(QStringLiteral("история.csv"));
    QString offered;
    // The action opens a modal dialog and does not return until it closes. The timer is therefore
    // set first and fires inside the dialog's own event loop; set after trigger(), it would never
    // get its turn.
    QTimer::singleShot(0, &window, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // A failed check here returns from the lambda alone, not from the test.
        QVERIFY(dialog);
        // The suggested name is read before selectFile replaces it.
        offered = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        dialog->selectFile(csvFile);
        // QFileDialog declares accept() protected while QDialog has it public. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept();
    });
    window.findChild<QAction *>(QStringLiteral("ExportCsv"))->trigger();
    QCOMPARE(offered, QStringLiteral("История мероприятия.csv"));
    QCOMPARE(test::Workspace::readFile(csvFile), csv::encode(Titles, rowsAt({2, 0, 1})));

    const QString pdf = j.ws.filePath(QStringLiteral("история.pdf"));
    QTimer::singleShot(0, &window, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Printing to a PDF file needs no real printer, and the result can be read back.
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        // Not every platform's print dialog has this field, hence the null check. Where it exists
        // it has to name the same file, since it may override the printer's setting on accept.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("filename")))
            name->setText(pdf);
        dialog->accept();
    });
    window.findChild<QAction *>(QStringLiteral("PrintList"))->trigger();
    // The signature shows that a PDF was written; its contents are not examined.
    QVERIFY(test::Workspace::readFile(pdf).startsWith("%PDF-"));
    // Neither the export nor the printing may have brought up a message.
    QCOMPARE(log.allTexts(), QStringList());
}

void HistoryTest::followsOtherCopiesAndF5AndClosesOnEscape()
{
    Judged j;
    DataModule dm;
    HistoryWindow window(dm.db());
    window.openForEvent(j.event, QStringLiteral("Конференция"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Created before the other copy writes, so that the writes below count as changes since then.
    ChangeWatcher watcher(dm.db());

    // Another copy deletes the rejected version: the deletion is listed by itself.
    const QVariant first = j.ws.db().scalar(QStringLiteral("SELECT min(id) FROM otcet"));
    // The rejected version was the first report added, so it has the smallest id.
    reports::remove(j.ws.db(), first, j.boss);
    j.ws.db().exec(QStringLiteral("UPDATE lantira_journal SET dat=:d WHERE id=(SELECT max(id) FROM lantira_journal)"),
                   {{QStringLiteral("d"), j.stored.at(3)}});
    // Nothing else asks the window to reload, so the fourth row has to arrive through this check.
    // Its time, 09:00 on 5 January, is earlier than the first row's, yet it stands last because
    // the unsorted list keeps the order of writing.
    QVERIFY(watcher.check());
    QCOMPARE(window.grid()->shownRows(), rowsAt({0, 1, 2, 3}));

    // F5 reads what was written meanwhile.
    j.ws.db().exec(QStringLiteral("UPDATE lantira_journal SET note='поправлено' WHERE id=(SELECT max(id) FROM lantira_journal)"));
    // The watcher is not asked again, so F5 alone can bring in the new note. The window must be
    // active and the grid focused for the key to arrive as it does from a user.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.grid()->setFocus();
    QTest::keyClick(window.grid(), Qt::Key_F5);
    QCOMPARE(window.grid()->shownRows().last().last(), QStringLiteral("поправлено"));

    // Sent to the grid and not to the window: Escape has to work from where the focus normally is.
    QTest::keyClick(window.grid(), Qt::Key_Escape);
    QVERIFY(!window.isVisible());
}

void HistoryTest::opensFromTheCardsMenu()
{
    Judged j;
    DataModule dm;
    QVERIFY(dm.events->locateEvent(j.event));
    ProjectCardWindow card(dm, j.bossSession);
    card.openForEvent(j.event, QString());
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QAction *item = card.findChild<QAction *>(objectNames::projectCard::HistoryItem);
    QVERIFY(item && item->isEnabled());
    QString heading;
    QList<QStringList> rows;
    // The history opens as a modal window inside trigger(). Its heading and rows are copied out
    // while it is open and compared after it has gone; reject() ends its loop and lets trigger()
    // return.
    QTimer::singleShot(0, &card, [&] {
        auto *history = qobject_cast<HistoryWindow *>(QApplication::activeModalWidget());
        QVERIFY(history);
        heading = history->findChild<QLabel *>(objectNames::history::EventName)->text();
        rows = history->grid()->shownRows();
        history->reject();
    });
    item->trigger();
    QCOMPARE(heading, QStringLiteral("Конференция"));
    // The same rows as when the window is opened directly, without the other event's verdict.
    QCOMPARE(rows, rowsAt({0, 1, 2}));
}

// Each replacement's row keeps the order it replaced, byte for byte, to save or open; no other row
// offers one.
void HistoryTest::replacedOrdersAreSavedAndOpened()
{
    test::SupervisorAndExecutor s;
    const QByteArray first = QByteArray("%PDF-1.4 первый") + QByteArray("\0\x01\xff", 3);
    const QByteArray second("%PDF-1.4 второй");
    const qint64 event = s.ws.addEvent(s.section, QStringLiteral("Конференция"), s.boss, QStringLiteral("2026-03-01 00:00:00"),
                                       QVariant(), QStringLiteral("https://example.org/"), first,
                                       QStringLiteral("приказ №1.pdf"));
    // The new orders come from elsewhere: the save dialog, in the working folder, offers names not there.
    QVERIFY(QDir(s.ws.path()).mkdir(QStringLiteral("новые")));
    // The first replacement renames the event too: a row of its own, without a document.
    events::EventFields shown = events::fields(s.ws.db(), event);
    events::EventFields renamed = shown;
    renamed.name = QStringLiteral("Конференция 2026");
    QVERIFY(events::edit(s.ws.db(), event, shown, renamed, s.boss, s.ws.writeFile(QStringLiteral("новые/приказ №2.pdf"), second)));
    shown = events::fields(s.ws.db(), event);
    QVERIFY(events::edit(s.ws.db(), event, shown, shown, s.boss,
                         s.ws.writeFile(QStringLiteral("новые/приказ №3.odt"), QByteArrayLiteral("третий"))));

    DataModule dm;
    HistoryWindow window(dm.db());
    window.openForEvent(event, QStringLiteral("Конференция 2026"));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *save = window.findChild<QPushButton *>(objectNames::history::SaveOrderButton);
    auto *open = window.findChild<QPushButton *>(objectNames::history::OpenOrderButton);
    auto *saveItem = window.findChild<QAction *>(objectNames::history::SaveOrderItem);
    auto *openItem = window.findChild<QAction *>(objectNames::history::OpenOrderItem);
    QVERIFY(save && open && saveItem && openItem);
    QCOMPARE(save->text(), QStringLiteral("Сохранить приказ…"));
    QCOMPARE(open->text(), QStringLiteral("Открыть приказ"));

    // By the change each row shows: the order it keeps, under its stored name.
    const QString order = QStringLiteral("Скан приказа/распоряжения: ");
    const std::map<QString, std::pair<QString, QByteArray>> kept{
        {order + QStringLiteral("приказ №1.pdf → приказ №2.pdf"), {QStringLiteral("приказ №1.pdf"), first}},
        {order + QStringLiteral("приказ №2.pdf → приказ №3.odt"), {QStringLiteral("приказ №2.pdf"), second}},
        {QStringLiteral("Наименование: Конференция → Конференция 2026"), {}},
    };
    const QList<QStringList> rows = window.grid()->shownRows();
    QCOMPARE(rows.size(), 3);
    MessageLog log;
    Viewer viewer;
    int saved = 0;
    for (int row = 0; row < rows.size(); ++row) {
        const QString change = rows.at(row).at(4);
        const auto expected = kept.find(change);
        QVERIFY2(expected != kept.end(), qPrintable(change));
        const auto &[name, bytes] = expected->second;
        test::clickRow(window.grid(), row);
        QCOMPARE(window.journal()->currentRow(), row);
        const bool offered = !name.isEmpty();
        for (QObject *command : QList<QObject *>{save, open, saveItem, openItem})
            QCOMPARE(command->property("enabled").toBool(), offered);
        if (!offered)
            continue;

        const QString target = s.ws.filePath(QStringLiteral("сохранённый-%1.pdf").arg(row));
        QString offeredName;
        // The key needs the window active again: the offscreen platform leaves the closed dialog active.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTimer::singleShot(0, &window, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            offeredName = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            dialog->selectFile(target);
            static_cast<QDialog *>(dialog)->accept();
        });
        // By the button once, by its key the other time.
        if (saved++ == 0)
            QTest::mouseClick(save, Qt::LeftButton);
        else
            QTest::keyClick(window.grid(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(offeredName, name);
        QCOMPARE(test::Workspace::readFile(target), bytes);

        viewer.opened.clear();
        openItem->trigger();
        QCOMPARE(viewer.opened.size(), 1);
        QCOMPARE(viewer.opened.first().fileName(), name);
        QCOMPARE(test::Workspace::readFile(viewer.opened.first().toLocalFile()), bytes);
    }
    QCOMPARE(saved, 2);
    QCOMPARE(log.allTexts(), QStringList());
    // The event's own order is the newest, untouched by the saving.
    QCOMPARE(s.ws.readDocument(DocumentSlot::EventOrder, event), QByteArrayLiteral("третий"));
}

QTEST_MAIN(HistoryTest)
#include "tst_history.moc"
