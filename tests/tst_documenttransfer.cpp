// Moving documents between files and the database: bytes unchanged, safe names, no partial files.

#include "data/datamodule.h"
#include "data/documents.h"
#include "data/events.h"
#include "data/files.h"
#include "data/location.h"
#include "support/environment.h"
#include "support/filesystem.h"
#include "support/locks.h"
#include "support/messagelog.h"
#include "support/workspace.h"
#include "ui/documenttransfer.h"
#include "ui/guard.h"
#include "ui/messages.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <optional>
#include <vector>

#include <unistd.h>

using namespace lantira;
using test::MessageLog;

namespace {

// The i / 251 term breaks the repeat after 256 bytes that i * 131 alone would have: byte 0 is 0
// but byte 256 is 1. Swapped, repeated or lost chunks therefore change the contents.
QByteArray pattern(qint64 size)
{
    // The loop writes each byte, so nothing uninitialized remains; size 0 gives an empty array.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// One section, one supervisor: enough for an event row.
struct Fixture
{
    // Members are initialized in the order declared, and the section and the user are added
    // through the workspace, so `ws` has to stay first.
    test::Workspace ws;
    qint64 section = ws.addSection(QStringLiteral("Раздел"));
    qint64 boss = ws.addUser(QStringLiteral("Борисов Б. Б."), 1);

    // Writes the row directly, without the file-loading path, so a test can give it a name that
    // path would not produce: one with folders in it, or null.
    qint64 eventWith(const QByteArray &order, const QVariant &name)
    {
        return ws.addEvent(section, QStringLiteral("Мероприятие"), boss, QStringLiteral("2026-03-01 00:00:00"),
                           QVariant(), QStringLiteral("https://example.org/"), order, name);
    }
};

// Names the list, the document slot and the columns holding the key and the file name. No event is
// given: saving takes the list's current row, so a test with several events calls locateEvent
// first.
DocumentSource eventOrder(DataModule &dm)
{
    return {dm.events, DocumentSlot::EventOrder, EventList::Key, EventList::OrderFile};
}

// Stores `path` as a new event's order, as the add-event window does.
qint64 storeOrder(DataModule &dm, qint64 section, qint64 boss, const QString &path)
{
    // The path is only read inside events::add, which also drives the progress dialog. Tests that
    // expect this to fail or to be cancelled call it within runGuarded.
    const events::NewEvent event{.section = section,
                                 .name = QStringLiteral("С документом"),
                                 .plan = QStringLiteral("01.03.2026"),
                                 .url = QStringLiteral("https://example.org/"),
                                 .supervisor = boss,
                                 .orderFile = path};
    return events::add(dm.db(), event, {}, loadProgress(nullptr, path));
}

// Reads the document straight from the database, so a fault in loading can be told from a fault in
// saving.
QByteArray storedBytes(test::Workspace &ws, qint64 event)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    documents::read(ws.db(), DocumentSlot::EventOrder, event, buffer);
    return buffer.data();
}

// What the save dialog offered, and how it was answered.
struct DialogSeen
{
    // Stays false if no file dialog was open when the timer fired, which is how a test proves that
    // none was offered.
    bool shown = false;
    QString initialName;
    QStringList nameFilters;
    // The filter in its "Документ|*.pdf" form, taken from a property of the dialog; `nameFilters`
    // holds Qt's own form.
    QString documentFilter;
};

// Call this before the function that opens the dialog, since that call blocks. The zero timer
// fires inside the dialog's own event loop. It answers one dialog, and `seen` must outlive it
// because it is held by reference; an empty `target` means Cancel.
void answerSaveDialog(DialogSeen &seen, const QString &target)
{
    QTimer::singleShot(0, [&seen, target] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen.shown = true;
        // The offered name has to be read before selectFile overwrites it. "fileNameEdit" is the
        // object name of the name field in Qt's own file dialog.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            seen.initialName = name->text();
        seen.nameFilters = dialog->nameFilters();
        seen.documentFilter = dialog->property("documentFilter").toString();
        if (target.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(target);
            // QFileDialog::accept is protected, so it is invoked by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
}

// Presses "Отмена" on the transfer's progress dialog as soon as it appears.
void cancelProgressWhenShown(QTimer &poll)
{
    // The transfer blocks its caller, so the cancel has to come from its event processing. A timer
    // of 0 ms fires whenever events are handled and looks until a visible progress dialog is
    // there. `poll` must live until the transfer ends.
    QObject::connect(&poll, &QTimer::timeout, &poll, [&poll] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *progress = qobject_cast<QProgressDialog *>(w); progress && progress->isVisible()) {
                progress->cancel();
                // Stopping here keeps the timer from cancelling a second time.
                poll.stop();
                return;
            }
    });
    poll.start(0);
}

// The files in a folder, leaving out the database, its journal files and the settings naming a
// database on a server.
QStringList filesIn(const QString &folder)
{
    // Hidden files are not listed by these flags; tests that must rule them out use
    // entriesBesidesDatabase.
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    // The prefix also drops names such as "res.dat.pdf", so this helper cannot vouch for documents
    // named like that.
    files.removeIf([](const QString &name) { return name.startsWith(QLatin1String("res.dat")) || name == SettingsFileName; });
    return files;
}

} // namespace

// A function ending in `_data` fills the table for the test of the same name, which runs once per
// row. The tests build their own Fixture inside the body, so a row starts without the files and
// events of the row before.
class DocumentTransferTest final : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsEveryByte_data();
    void roundTripKeepsEveryByte();
    void storedNameIsTheTextAfterTheLastSeparator_data();
    void storedNameIsTheTextAfterTheLastSeparator();
    void saveAsOffersTheStoredNameAndOneFilter_data();
    void saveAsOffersTheStoredNameAndOneFilter();
    void cancellingTheSaveDialogWritesNothing();
    void saveWithoutARowWritesNothing();
    void existingFileIsReplacedOnlyAfterYes_data();
    void existingFileIsReplacedOnlyAfterYes();
    void hostileStoredNameStaysInTheWorkingFolder_data();
    void hostileStoredNameStaysInTheWorkingFolder();
    void missingStoredNameWritesNothing();
    void missingSourceStoresNothing();
    void unwritableTargetWritesNothing();
    void cancelledLoadStoresNothing();
    void cancelledSaveLeavesNoFile();
    void databaseFilesAreNeverDocuments_data();
    void databaseFilesAreNeverDocuments();
    void programFileNamesAreRefusedInTheWorkingFolder_data();
    void programFileNamesAreRefusedInTheWorkingFolder();
    void workingFolderSaveNeverFollowsALink_data();
    void workingFolderSaveNeverFollowsALink();
    void fullDiskIsToldInRussian_data();
    void fullDiskIsToldInRussian();
    void errorBoxKeepsTheEnginesWordsInItsDetails_data();
    void errorBoxKeepsTheEnginesWordsInItsDetails();
};

void DocumentTransferTest::roundTripKeepsEveryByte_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("zero bytes") << qint64(0);
    QTest::newRow("one byte") << qint64(1);
    // Three full chunks and a last one of 17 bytes, so the end of the document does not fall on a
    // chunk boundary.
    QTest::newRow("several chunks") << qint64(3 * documents::ChunkSize + 17);
}

void DocumentTransferTest::roundTripKeepsEveryByte()
{
    QFETCH(qint64, size);
    Fixture f;
    const QByteArray bytes = pattern(size);
    // The source lies in a subfolder. In the working folder itself it would already occupy the
    // name that the last step saves under, and the program would ask before replacing it.
    QDir(f.ws.path()).mkdir(QStringLiteral("in"));
    const QString source = f.ws.writeFile(QStringLiteral("in/приказ.pdf"), bytes);
    DataModule dm;
    // The argument is the answer the log gives to questions, here No. An unexpected question would
    // therefore stop the save and also appear in `shown`.
    MessageLog log(false);

    const qint64 event = storeOrder(dm, f.section, f.boss, source);
    QCOMPARE(storedBytes(f.ws, event), bytes);
    QCOMPARE(documents::size(f.ws.db(), DocumentSlot::EventOrder, event), size);
    // The lists were read before the event existed, so they are queried again, and the new event
    // is made the current row for the two saves below.
    dm.events->requery();
    QVERIFY(dm.events->locateEvent(event));
    QCOMPARE(dm.events->field(EventList::OrderFile).toString(), QStringLiteral("приказ.pdf"));

    QDir(f.ws.path()).mkdir(QStringLiteral("out"));
    const QString chosen = f.ws.filePath(QStringLiteral("out/копия.pdf"));
    QFileDialog dialog;
    DialogSeen seen;
    answerSaveDialog(seen, chosen);
    saveDocumentAs(nullptr, dm.db(), eventOrder(dm), dialog);
    QVERIFY(seen.shown);
    // With zero bytes there are no contents to compare, so the file's existence is checked on its
    // own.
    QVERIFY(QFileInfo::exists(chosen));
    QCOMPARE(test::Workspace::readFile(chosen), bytes);

    // The second way out asks for no place: it writes under the stored name, "приказ.pdf", in the
    // working folder.
    saveDocumentToWorkingFolder(nullptr, dm.db(), eventOrder(dm));
    QCOMPARE(test::Workspace::readFile(f.ws.filePath(QStringLiteral("приказ.pdf"))), bytes);
    QVERIFY(log.shown.isEmpty());
}

// Both the backslash and the colon end a folder part. "D:\Scans\order.pdf" is cut after its second
// backslash and "C:order.pdf" after the colon, while the dots in "report.final.docx" cut nothing.
void DocumentTransferTest::storedNameIsTheTextAfterTheLastSeparator_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("stored");
    // Backslashes and colons are ordinary characters in a file name here, so such paths exist on disk.
    QTest::newRow("drive and folders") << "D:\\Scans\\order.pdf"
                                       << "order.pdf";
    QTest::newRow("drive only") << "C:order.pdf"
                                << "order.pdf";
    QTest::newRow("plain") << "report.final.docx"
                           << "report.final.docx";
}

void DocumentTransferTest::storedNameIsTheTextAfterTheLastSeparator()
{
    QFETCH(QString, fileName);
    QFETCH(QString, stored);
    Fixture f;
    // The whole text, backslashes included, becomes one file name on disk, so the cut must come
    // from the program and not from the file system.
    const QString source = f.ws.writeFile(fileName, "scan");
    DataModule dm;
    const qint64 event = storeOrder(dm, f.section, f.boss, source);
    // The column is read by plain SQL, so the comparison sees what was stored and not what a list
    // makes of it.
    QCOMPARE(
        f.ws.db()
            .scalar(QStringLiteral("SELECT prikaz_file FROM proekti WHERE id=:id"), {{QStringLiteral("id"), event}})
            .toString(),
        stored);
}

// The filter follows the extension of the stored name. Without an extension, or without a name,
// the pattern ends at the dot: "*.".
void DocumentTransferTest::saveAsOffersTheStoredNameAndOneFilter_data()
{
    QTest::addColumn<QVariant>("storedName");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("filter");
    QTest::newRow("with extension") << QVariant(QStringLiteral("report.pdf")) << "report.pdf"
                                    << "Документ|*.pdf";
    QTest::newRow("without extension") << QVariant(QStringLiteral("README")) << "README"
                                       << "Документ|*.";
    QTest::newRow("no value") << QVariant() << ""
                              << "Документ|*.";
}

void DocumentTransferTest::saveAsOffersTheStoredNameAndOneFilter()
{
    QFETCH(QVariant, storedName);
    QFETCH(QString, initial);
    QFETCH(QString, filter);
    Fixture f;
    const qint64 event = f.eventWith("x", storedName);
    const qint64 other = f.eventWith("y", QStringLiteral("другой.docx"));
    DataModule dm;
    // One dialog serves the whole test, as what is checked is whether an earlier use leaves a name
    // or a filter in it.
    QFileDialog dialog;
    // The dialog offered another document first: nothing of it stays behind.
    {
        QVERIFY(dm.events->locateEvent(other));
        DialogSeen seen;
        // An empty target cancels, so "другой.docx" has been offered but nothing saved when the
        // next document's turn comes.
        answerSaveDialog(seen, QString());
        saveDocumentAs(nullptr, dm.db(), eventOrder(dm), dialog);
        QCOMPARE(seen.initialName, QStringLiteral("другой.docx"));
    }
    QVERIFY(dm.events->locateEvent(event));
    // Twice with the same dialog: the filters never pile up.
    for (int i = 0; i < 2; ++i) {
        DialogSeen seen;
        answerSaveDialog(seen, QString());
        saveDocumentAs(nullptr, dm.db(), eventOrder(dm), dialog);
        QVERIFY(seen.shown);
        QCOMPARE(seen.initialName, initial);
        QCOMPARE(seen.documentFilter, filter);
        // One filter after the second pass shows that the list is replaced and not appended to.
        QCOMPARE(seen.nameFilters.size(), 1);
        QVERIFY(seen.nameFilters.constFirst().startsWith(QStringLiteral("Документ (*.")));
    }
}

void DocumentTransferTest::cancellingTheSaveDialogWritesNothing()
{
    Fixture f;
    f.eventWith("order bytes", QStringLiteral("order.pdf"));
    DataModule dm;
    MessageLog log(false);
    QFileDialog dialog;
    DialogSeen seen;
    answerSaveDialog(seen, QString());
    saveDocumentAs(nullptr, dm.db(), eventOrder(dm), dialog);
    QVERIFY(seen.shown);
    // Cancelling leaves the working folder without a new file, and the check below makes sure no
    // message appears either.
    QCOMPARE(filesIn(f.ws.path()), QStringList());
    QVERIFY(log.shown.isEmpty());
}

void DocumentTransferTest::saveWithoutARowWritesNothing()
{
    Fixture f;
    DataModule dm;
    // No event was added, so the list has no current row to save from.
    QCOMPARE(dm.events->recordCount(), 0);
    MessageLog log(false);
    QFileDialog dialog;
    DialogSeen seen;
    // If a dialog did open, this would answer it, so the test would fail and not hang.
    answerSaveDialog(seen, f.ws.filePath(QStringLiteral("empty.pdf")));
    saveDocumentAs(nullptr, dm.db(), eventOrder(dm), dialog);
    saveDocumentToWorkingFolder(nullptr, dm.db(), eventOrder(dm));
    // No dialog ran an event loop, so the zero timer is still waiting. Handling events here fires
    // it while `seen` is alive; finding no dialog, it leaves `shown` false.
    QCoreApplication::processEvents();
    QVERIFY(!seen.shown);
    // One message for each of the two calls.
    QCOMPARE(log.texts(Messages::Kind::Information).size(), 2);
    QCOMPARE(filesIn(f.ws.path()), QStringList());
}

void DocumentTransferTest::existingFileIsReplacedOnlyAfterYes_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("No keeps the file") << false << QByteArray("old contents");
    QTest::newRow("Yes replaces it") << true << QByteArray("new order");
}

void DocumentTransferTest::existingFileIsReplacedOnlyAfterYes()
{
    QFETCH(bool, yes);
    QFETCH(QByteArray, after);
    Fixture f;
    f.eventWith("new order", QStringLiteral("order.pdf"));
    // Puts a file under the very name the document is stored with, in the folder the save writes
    // to.
    const QString existing = f.ws.writeFile(QStringLiteral("order.pdf"), "old contents");
    DataModule dm;
    // The log plays the user and answers the question with this row's value.
    MessageLog log(yes);
    runGuarded(nullptr, [&] { saveDocumentToWorkingFolder(nullptr, dm.db(), eventOrder(dm)); });
    // One entry in both rows: after No there is no further message, and after Yes no second
    // question.
    QCOMPARE(log.shown.size(), 1);
    QCOMPARE(log.shown[0].kind, Messages::Kind::Question);
    QVERIFY(log.shown[0].text.contains(QStringLiteral("order.pdf")));
    QCOMPARE(test::Workspace::readFile(existing), after);
}

// The stored name comes from the database and may hold anything. In each row only the part after
// the last separator may be used, whichever kind of separator it is.
void DocumentTransferTest::hostileStoredNameStaysInTheWorkingFolder_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("written");
    QTest::newRow("parent folders") << "../../escape.pdf"
                                    << "escape.pdf";
    QTest::newRow("absolute path") << "/tmp/escape.pdf"
                                   << "escape.pdf";
    QTest::newRow("backslashes") << "..\\..\\escape.pdf"
                                 << "escape.pdf";
    QTest::newRow("drive letter") << "C:escape.pdf"
                                  << "escape.pdf";
}

void DocumentTransferTest::hostileStoredNameStaysInTheWorkingFolder()
{
    QFETCH(QString, storedName);
    QFETCH(QString, written);
    // The working folder sits two levels down, so "../.." would land inside the outer folder.
    QTemporaryDir outer;
    QVERIFY(outer.isValid());
    // From a/b the name "../../escape.pdf" would lead to escape.pdf directly in the outer folder,
    // the place checked at the end.
    QDir(outer.path()).mkpath(QStringLiteral("a/b"));
    Fixture f;
    f.eventWith("payload", storedName);
    DataModule dm;
    const QString work = outer.filePath(QStringLiteral("a/b"));
    const QString previous = QDir::currentPath();
    // The folder changes only after the workspace and the lists are set up, so that only the save
    // sees it.
    QDir::setCurrent(work);
    MessageLog log(false);
    runGuarded(nullptr, [&] { saveDocumentToWorkingFolder(nullptr, dm.db(), eventOrder(dm)); });
    // The current folder belongs to the whole process. It is put back before the checks because a
    // failed check returns at once and would leave later tests in a folder that is about to be
    // deleted.
    QDir::setCurrent(previous);
    QVERIFY(log.shown.isEmpty());
    QCOMPARE(test::Workspace::readFile(QDir(work).filePath(written)), QByteArray("payload"));
    QVERIFY(!QFileInfo::exists(outer.filePath(written)));
    // Exactly one file, under the bare name: nothing else was written beside it.
    QCOMPARE(filesIn(work), QStringList{written});
}

void DocumentTransferTest::missingStoredNameWritesNothing()
{
    Fixture f;
    // The document has bytes but a null name. The program must say so and not make up a name to
    // write under.
    f.eventWith("payload", QVariant());
    DataModule dm;
    MessageLog log(false);
    runGuarded(nullptr, [&] { saveDocumentToWorkingFolder(nullptr, dm.db(), eventOrder(dm)); });
    QCOMPARE(log.shown.size(), 1);
    QVERIFY(log.shown[0].text.contains(QStringLiteral("нет имени файла")));
    QCOMPARE(filesIn(f.ws.path()), QStringList());
}

void DocumentTransferTest::missingSourceStoresNothing()
{
    Fixture f;
    DataModule dm;
    MessageLog log(false);
    const QString missing = f.ws.filePath(QStringLiteral("исчез.pdf"));
    runGuarded(nullptr, [&] { storeOrder(dm, f.section, f.boss, missing); });
    // The failure reaches the log through runGuarded as a single error naming the file.
    QCOMPARE(log.texts(Messages::Kind::Error).size(), 1);
    QVERIFY(log.texts(Messages::Kind::Error).constFirst().contains(QStringLiteral("исчез.pdf")));
    // The count covers the event itself: if its document cannot be read, the row is not kept
    // either.
    QCOMPARE(f.ws.db().scalar(QStringLiteral("SELECT count(*) FROM proekti")).toInt(), 0);

    // Picked, then deleted before the event is added: still nothing stored.
    const QString vanishing = f.ws.writeFile(QStringLiteral("скоро.pdf"), "bytes");
    QFile::remove(vanishing);
    runGuarded(nullptr, [&] { storeOrder(dm, f.section, f.boss, vanishing); });
    // The log still holds the first error, so the second failure brings the count to two, and the
    // last entry is the one to look at.
    QCOMPARE(log.texts(Messages::Kind::Error).size(), 2);
    QVERIFY(log.texts(Messages::Kind::Error).constLast().contains(QStringLiteral("скоро.pdf")));
    QCOMPARE(f.ws.db().scalar(QStringLiteral("SELECT count(*) FROM proekti")).toInt(), 0);
}

void DocumentTransferTest::unwritableTargetWritesNothing()
{
    Fixture f;
    f.eventWith("payload", QStringLiteral("order.pdf"));
    DataModule dm;
    MessageLog log(false);
    // The folder in this path does not exist, so the file cannot be created although a name was
    // chosen.
    const QString target = f.ws.filePath(QStringLiteral("нет-папки/order.pdf"));
    QFileDialog dialog;
    DialogSeen seen;
    answerSaveDialog(seen, target);
    runGuarded(nullptr, [&] { saveDocumentAs(nullptr, dm.db(), eventOrder(dm), dialog); });
    QVERIFY(seen.shown);
    QCOMPARE(log.texts(Messages::Kind::Error).size(), 1);
    QVERIFY(log.texts(Messages::Kind::Error).constFirst().contains(QStringLiteral("order.pdf")));
    QVERIFY(!QFileInfo::exists(target));
}

void DocumentTransferTest::cancelledLoadStoresNothing()
{
    Fixture f;
    // Twelve chunks, so that the transfer is still under way when the cancel arrives.
    const QString source = f.ws.writeFile(QStringLiteral("большой.pdf"), pattern(12 * documents::ChunkSize));
    DataModule dm;
    MessageLog log(false);
    QTimer poll;
    // Polling has to start before the transfer, which does not return until it is finished or
    // cancelled.
    cancelProgressWhenShown(poll);
    runGuarded(nullptr, [&] { storeOrder(dm, f.section, f.boss, source); });
    // Cancelling is the user's own decision and is not reported as an error. As after a failure,
    // no event row remains.
    QVERIFY(log.shown.isEmpty());
    QCOMPARE(f.ws.db().scalar(QStringLiteral("SELECT count(*) FROM proekti")).toInt(), 0);
}

void DocumentTransferTest::cancelledSaveLeavesNoFile()
{
    Fixture f;
    f.eventWith(pattern(12 * documents::ChunkSize), QStringLiteral("большой.pdf"));
    DataModule dm;
    MessageLog log(false);
    QTimer poll;
    cancelProgressWhenShown(poll);
    runGuarded(nullptr, [&] { saveDocumentToWorkingFolder(nullptr, dm.db(), eventOrder(dm)); });
    QVERIFY(log.shown.isEmpty());
    // The chunks written before the cancel must not be left under the document's name.
    QCOMPARE(filesIn(f.ws.path()), QStringList());
}

void DocumentTransferTest::databaseFilesAreNeverDocuments_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("file");
    // Empty means the file is used under its own name; otherwise the path goes through a new link
    // of this kind.
    QTest::addColumn<QString>("link");
    // Replacing them destroys the data; even reading them closes a descriptor, which drops the
    // locks SQLite holds on them in this process.
    QTest::newRow("save as the database") << "save as"
                                          << "res.dat" << "";
    QTest::newRow("save as its write-ahead log") << "save as"
                                                 << "res.dat-wal" << "";
    QTest::newRow("save as its shared memory") << "save as"
                                               << "res.dat-shm" << "";
    // The log answers Yes to questions, so a refusal that relied on the user saying No would not
    // hold here.
    QTest::newRow("stored name of the database, answered Yes") << "working folder"
                                                               << "res.dat" << "";
    QTest::newRow("stored name with folders") << "working folder"
                                              << "../x/res.dat-wal" << "";
    QTest::newRow("attach the database") << "attach"
                                         << "res.dat" << "";
    QTest::newRow("attach its write-ahead log") << "attach"
                                                << "res.dat-wal" << "";
    QTest::newRow("attach a symbolic link to the database") << "attach"
                                                            << "res.dat"
                                                            << "symbolic";
    // A hard link has a name of its own and no target to resolve, so comparing paths cannot
    // recognize it; the file itself has to be compared.
    QTest::newRow("attach a hard link to the database") << "attach"
                                                        << "res.dat"
                                                        << "hard";
}

void DocumentTransferTest::databaseFilesAreNeverDocuments()
{
    if (test::Workspace::onServer())
        QSKIP("the database is no file in the working folder");
    QFETCH(QString, operation);
    QFETCH(QString, file);
    QFETCH(QString, link);
    Fixture f;
    // The event gives the two save operations a current row. For "attach" it is simply the one row
    // that must still be alone afterwards.
    f.eventWith("payload", file);
    DataModule dm;
    QString path = f.ws.filePath(documents::bareName(file));
    const QFileInfo before(path);
    // A precondition: the log and shared-memory files exist only while the database is in use, and
    // without them the row would test nothing.
    QVERIFY(before.exists());
    if (!link.isEmpty()) {
        const QString other = f.ws.filePath(QStringLiteral("скан.pdf"));
        // QFile::link makes symbolic links only, so the hard link comes from the system call,
        // which takes paths in the file system's encoding.
        QVERIFY(link == QLatin1String("hard") ? ::link(QFile::encodeName(path).constData(),
                                                       QFile::encodeName(other).constData()) == 0
                                              : QFile::link(path, other));
        path = other;
    }
    // The lock is checked before the operation as well; otherwise the same check at the end could
    // not show that the operation had kept it.
    QVERIFY(test::lockedForOtherCopies(f.ws.databasePath()));
    MessageLog log(true);
    // A failed QVERIFY in here leaves only the lambda. The checks after runGuarded still run, and
    // the test counts as failed.
    runGuarded(nullptr, [&] {
        if (operation == QLatin1String("save as")) {
            QFileDialog dialog;
            DialogSeen seen;
            answerSaveDialog(seen, path);
            saveDocumentAs(nullptr, dm.db(), eventOrder(dm), dialog);
            QVERIFY(seen.shown);
        } else if (operation == QLatin1String("working folder")) {
            saveDocumentToWorkingFolder(nullptr, dm.db(), eventOrder(dm));
        } else {
            storeOrder(dm, f.section, f.boss, path);
        }
    });
    // The refusal has to come before any question about replacing the file.
    QCOMPARE(log.texts(Messages::Kind::Question), QStringList());
    const QStringList errors = log.texts(Messages::Kind::Error);
    QCOMPARE(errors.size(), 1);
    // The error names the file as it was chosen, so for a link it shows the link's name and not
    // the database's.
    QVERIFY2(errors.first().contains(QFileInfo(path).fileName()), qPrintable(errors.first()));
    // QFileInfo caches what it has read, so the state afterwards is taken with a new object.
    const QFileInfo after(before.filePath());
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after.lastModified(), before.lastModified());
    // Only the fixture's event is there: attaching a database file added none.
    QCOMPARE(f.ws.db().scalar(QStringLiteral("SELECT count(*) FROM proekti")).toInt(), 1);
    QVERIFY(test::lockedForOtherCopies(f.ws.databasePath()));
}

// The rows cover names reserved beside the open database's own files. Capitals do not get round
// the check, and folders are cut off first, so "C:\Users\lantira.ini" counts as "lantira.ini".
void DocumentTransferTest::programFileNamesAreRefusedInTheWorkingFolder_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("kind");     // what the refusal says stands under that name; empty: saved
    QTest::addColumn<QString>("location"); // LANTIRA_DATABASE meanwhile; empty: as the workspace has it
    const QString settings = QStringLiteral("файл настроек программы");
    const QString database = QStringLiteral("файл базы данных");
    const QString companion = QStringLiteral("служебный файл базы данных");
    const QString backup = QStringLiteral("копия базы данных, сохранённая перед обновлением");
    QTest::newRow("settings") << "lantira.ini" << settings << "";
    QTest::newRow("settings in capitals") << "LANTIRA.INI" << settings << "";
    QTest::newRow("settings behind folders") << "C:\\Users\\lantira.ini" << settings << "";
    QTest::newRow("upgrade copy") << "res.dat.v1.bak" << backup << "";
    QTest::newRow("second upgrade copy") << "res.dat.v1-2.bak" << backup << "";
    QTest::newRow("upgrade copy being written") << "RES.DAT.v1.bak.part" << backup << "";
    QTest::newRow("database named by the location") << "archive.db" << database << "/srv/lantira/archive.db";
    QTest::newRow("its rollback journal") << "archive.db-journal" << companion << "/srv/lantira/archive.db";
    QTest::newRow("its upgrade copy") << "archive.db.v1.bak" << backup << "/srv/lantira/archive.db";
    // Pointing the location elsewhere does not free the usual name: "res.dat" and its companions
    // stay reserved next to those of archive.db.
    QTest::newRow("the usual database while the location names another") << "res.dat" << database
                                                                          << "/srv/lantira/archive.db";
    QTest::newRow("its write-ahead log") << "res.dat-wal" << companion << "/srv/lantira/archive.db";
    // Names that only look alike are documents like any other.
    QTest::newRow("settings of another program") << "lantira.ini.txt" << "" << "";
    QTest::newRow("a report about the database") << "res.dat.pdf" << "" << "";
    // The part after ".v" must be a number, as in "v1" or "v1-2", so "vx" makes this an ordinary
    // name.
    QTest::newRow("not an upgrade copy") << "res.dat.vx.bak" << "" << "";
    // A location on a server names no local file, so its last part reserves nothing in the working
    // folder.
    QTest::newRow("the database's name on a server") << "archive.db" << ""
                                                     << "postgresql://localhost/archive.db";
}

// Under such a name the document would replace the program's own file: lantira.ini naming another
// server, or the database. Saving it elsewhere with "Сохранить как" stays the user's choice.
void DocumentTransferTest::programFileNamesAreRefusedInTheWorkingFolder()
{
    QFETCH(QString, storedName);
    QFETCH(QString, kind);
    QFETCH(QString, location);
    Fixture f;
    f.eventWith("payload", storedName);
    DataModule dm;
    const QString name = documents::bareName(storedName);
    const QString target = f.ws.filePath(name);
    // Where res.dat is the open database, its rows end here, because a different refusal with
    // other words applies to it.
    if (Database::isDatabaseFile(target))
        QSKIP("the open database's own file is refused as such (databaseFilesAreNeverDocuments)");
    // The workspace may already hold a file of this name, such as the settings naming a server.
    // Its presence and its bytes are noted so that the refusal can be shown to change neither.
    const bool existed = QFileInfo::exists(target);
    const QByteArray before = existed ? test::Workspace::readFile(target) : QByteArray();
    MessageLog log(true);
    QString saved;
    {
        // The variable is set only for rows that give a location and only for this block. The
        // database is already open by then, so the change affects the check of names and not where
        // the data is.
        std::optional<test::EnvironmentValue> moved;
        if (!location.isEmpty())
            moved.emplace("LANTIRA_DATABASE", location.toUtf8());
        runGuarded(nullptr, [&] { saved = saveDocumentToWorkingFolder(nullptr, dm.db(), eventOrder(dm)); });
    }
    if (kind.isEmpty()) {
        // For a name that merely looks alike, the document is saved without a message.
        QCOMPARE(log.allTexts(), QStringList());
        QCOMPARE(test::Workspace::readFile(target), QByteArray("payload"));
        return;
    }
    // Comparing the whole list shows that the refusal is the only message and that no question
    // came with it.
    QCOMPARE(log.allTexts(), QStringList{ProgramFileNameRefusal.arg(name, kind, OpenDocumentCaption)});
    // A refused save returns an empty path.
    QCOMPARE(saved, QString());
    QCOMPARE(QFileInfo::exists(target), existed);
    if (existed)
        QCOMPARE(test::Workspace::readFile(target), before);

    // The user's own choice of place and name is not refused.
    const QString elsewhere = f.ws.filePath(QStringLiteral("копия/") + name);
    QVERIFY(QDir().mkpath(QFileInfo(elsewhere).path()));
    QFileDialog dialog;
    DialogSeen seen;
    answerSaveDialog(seen, elsewhere);
    // The refusal is cleared away so that the next check sees only messages from "save as".
    log.shown.clear();
    runGuarded(nullptr, [&] { saveDocumentAs(nullptr, dm.db(), eventOrder(dm), dialog); });
    QVERIFY(seen.shown);
    QCOMPARE(log.allTexts(), QStringList());
    QCOMPARE(test::Workspace::readFile(elsewhere), QByteArray("payload"));
}

// The same obstacle is met in two ways: the working-folder save chooses the name by itself and
// must refuse it, while "save as" follows the link.
void DocumentTransferTest::workingFolderSaveNeverFollowsALink_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("underTheName"); // what stands under the stored name in the working folder
    QTest::addColumn<bool>("throughTheLink");  // whether the document is written where the link leads
    QTest::newRow("working folder, link leading nowhere") << "working folder" << "link nowhere" << false;
    QTest::newRow("working folder, link to a file outside") << "working folder" << "link outside" << false;
    QTest::newRow("working folder, link to a file inside") << "working folder" << "link inside" << false;
    QTest::newRow("working folder, FIFO") << "working folder" << "fifo" << false;
    // A link the user picks in the save dialog is the user's own choice.
    QTest::newRow("save as, link leading nowhere") << "save as" << "link nowhere" << true;
    QTest::newRow("save as, link to a file outside") << "save as" << "link outside" << true;
}

void DocumentTransferTest::workingFolderSaveNeverFollowsALink()
{
    QFETCH(QString, operation);
    QFETCH(QString, underTheName);
    QFETCH(bool, throughTheLink);
    QTemporaryDir outside;
    Fixture f;
    f.eventWith("payload", QStringLiteral("order.pdf"));
    const QString name = f.ws.filePath(QStringLiteral("order.pdf"));
    // For "link nowhere" this path is left without a file. For the FIFO it is not used at all.
    const QString target = underTheName == QLatin1String("link inside") ? f.ws.filePath(QStringLiteral("other.pdf"))
                                                                         : outside.filePath(QStringLiteral("victim.pdf"));
    const QByteArray own = "the target's own bytes";
    // The FIFO records whether anything opened it. Opening one for writing can block until a
    // reader comes, so the program has to find out what it is without opening it.
    std::optional<test::WatchedFifo> fifo;
    if (underTheName == QLatin1String("fifo")) {
        fifo.emplace(name);
        QVERIFY(fifo->created());
    } else {
        if (underTheName != QLatin1String("link nowhere")) {
            QFile existing(target);
            QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write(own) == own.size());
        }
        // The target comes first and the link second, so order.pdf in the working folder points to
        // `target`.
        QVERIFY(QFile::link(target, name));
    }
    // Taken after the target was set up, so "link outside" already counts victim.pdf and anything
    // further is the program's doing.
    const QStringList outsideBefore = test::entriesBesidesDatabase(outside.path());
    DataModule dm;
    MessageLog log(true);
    runGuarded(nullptr, [&] {
        if (operation == QLatin1String("save as")) {
            QFileDialog dialog;
            DialogSeen seen;
            answerSaveDialog(seen, name);
            saveDocumentAs(nullptr, dm.db(), eventOrder(dm), dialog);
            QVERIFY(seen.shown);
        } else {
            saveDocumentToWorkingFolder(nullptr, dm.db(), eventOrder(dm));
        }
    });
    if (fifo) {
        // Still present and still no regular file: the FIFO was neither written to nor replaced.
        QVERIFY(!fifo->wasOpened());
        QVERIFY(QFileInfo(name).exists() && !QFileInfo(name).isFile());
    } else {
        // The link itself stays as it was.
        QVERIFY(QFileInfo(name).isSymLink());
        QCOMPARE(QFileInfo(name).symLinkTarget(), target);
    }
    // Through the picked link the document lands in the target, which is created if the link led
    // nowhere.
    if (throughTheLink) {
        QCOMPARE(log.allTexts(), QStringList());
        QCOMPARE(test::Workspace::readFile(target), QByteArray("payload"));
        return;
    }
    // The refusal comes without asking, although the log would have said Yes.
    QCOMPARE(log.texts(Messages::Kind::Question), QStringList());
    const QStringList errors = log.texts(Messages::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("order.pdf")), qPrintable(errors.first()));
    // The message has to give the actual reason, which differs between a FIFO and a link.
    QVERIFY2(errors.first().contains(fifo ? files::NotRegularFile : files::SymbolicLink), qPrintable(errors.first()));
    // A dangling link must not cause its target to be created, and an existing target keeps its
    // bytes.
    if (underTheName == QLatin1String("link nowhere"))
        QVERIFY(!QFileInfo::exists(target));
    else if (!fifo)
        QCOMPARE(test::Workspace::readFile(target), own);
    // Nothing was left behind on either side, not even a hidden temporary file.
    QCOMPARE(test::entriesBesidesDatabase(outside.path()), outsideBefore);
    // The link or FIFO itself is the entry "order.pdf"; the target joins it only where it lies
    // inside the working folder.
    QStringList inside{QStringLiteral("order.pdf")};
    if (underTheName == QLatin1String("link inside"))
        inside << QStringLiteral("other.pdf");
    QCOMPARE(test::entriesBesidesDatabase(f.ws.path()), inside);
}

void DocumentTransferTest::fullDiskIsToldInRussian_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("working folder") << "working folder";
    QTest::newRow("save as") << "save as";
}

void DocumentTransferTest::fullDiskIsToldInRussian()
{
    QFETCH(QString, operation);
    // The two-chunk document must be larger than this disk. If ChunkSize ever fell to 128 KiB or
    // less, the document might fit and the test would no longer meet a full disk.
    test::SmallDisk disk(256 * 1024);
    // Mounting depends on the rights and the system the test runs under, so a failure to mount
    // skips the test.
    if (!disk.mounted())
        QSKIP("a small disk cannot be mounted here");
    Fixture f;
    f.eventWith(pattern(2 * documents::ChunkSize), QStringLiteral("order.pdf"));
    DataModule dm;
    MessageLog log(true);
    const QString previous = QDir::currentPath();
    runGuarded(nullptr, [&] {
        if (operation == QLatin1String("save as")) {
            QFileDialog dialog;
            DialogSeen seen;
            answerSaveDialog(seen, QDir(disk.path()).filePath(QStringLiteral("order.pdf")));
            saveDocumentAs(nullptr, dm.db(), eventOrder(dm), dialog);
            QVERIFY(seen.shown);
        } else {
            // The working-folder save writes to the current folder, so the small disk becomes that
            // folder. It is put back right after runGuarded, before a check can end the test.
            QDir::setCurrent(disk.path());
            saveDocumentToWorkingFolder(nullptr, dm.db(), eventOrder(dm));
        }
    });
    QDir::setCurrent(previous);
    QCOMPARE(log.shown.size(), 1);
    const Messages::Shown &shown = log.shown.first();
    QCOMPARE(shown.kind, Messages::Kind::Error);
    // The cause in Russian belongs in the text the user reads; the errno number goes into the
    // details.
    QVERIFY2(shown.text.contains(files::cause(ENOSPC)), qPrintable(shown.text));
    // The disk's path and the file name are allowed as Latin words, since they are names and not
    // part of the message's wording.
    QVERIFY2(test::englishWords(shown.text, {disk.path(), QStringLiteral("order.pdf")}).isEmpty(), qPrintable(shown.text));
    QVERIFY2(shown.detail.contains(QStringLiteral("errno %1").arg(ENOSPC)), qPrintable(shown.detail));
    // A document that did not fit leaves no part of itself.
    QCOMPARE(test::entriesBesidesDatabase(disk.path()), QStringList());
}

void DocumentTransferTest::errorBoxKeepsTheEnginesWordsInItsDetails_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("engineSays");
    // The engine's wording depends on which database the tests run against.
    QTest::newRow("database engine") << "engine"
                                     << (test::Workspace::onServer() ? "read-only transaction"
                                                                     : "attempt to write a readonly database");
    // The text comes from the GNU C++ library, whose exception for vector::at names its range
    // check.
    QTest::newRow("standard library") << "library" << "range_check";
}

void DocumentTransferTest::errorBoxKeepsTheEnginesWordsInItsDetails()
{
    QFETCH(QString, failing);
    QFETCH(QString, engineSays);
    Fixture f;
    const QString source = f.ws.writeFile(QStringLiteral("order.pdf"), "payload");
    DataModule dm;
    // From here on the connection refuses writes, so adding an event fails inside the engine and
    // with its own message. It is set only after the fixture has added its rows.
    dm.db().exec(f.ws.onServer() ? QStringLiteral("SET default_transaction_read_only = on")
                                 : QStringLiteral("PRAGMA query_only = ON"));
    QString text;
    QString detailed;
    // There is no MessageLog in this test, so a real message box opens and blocks. The timer fires
    // in its event loop, copies both texts and closes it; without accept() the test would wait for
    // a user.
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            text = box->text();
            detailed = box->detailedText();
            box->accept();
        }
    });
    runGuarded(nullptr, [&] {
        // The two branches fail in different layers: one in the database, the other with the
        // std::out_of_range that at(1) throws on an empty vector.
        if (failing == QLatin1String("engine"))
            storeOrder(dm, f.section, f.boss, source);
        else
            (void)std::vector<int>().at(1);
    });
    // An empty text means that no box was seen, in which case the check for English words would
    // pass without proving anything.
    QVERIFY(!text.isEmpty());
    // The database's own name may be in Latin letters.
    QVERIFY2(test::englishWords(text, {QFileInfo(f.ws.databasePath()).fileName()}).isEmpty(), qPrintable(text));
    // The English wording is kept for whoever looks into the fault, but only in the details and
    // not in the main text.
    QVERIFY2(detailed.contains(engineSays), qPrintable(detailed));
}

// The dialogs and message boxes are widgets, so this test needs a full QApplication.
QTEST_MAIN(DocumentTransferTest)
#include "tst_documenttransfer.moc"
