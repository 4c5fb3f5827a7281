// "Открыть документ": a read-only copy in the program's private folder, opened with the
// desktop's viewer, from each window that offers documents; the folder goes when asked to.
#include "data/datamodule.h"
#include "data/session.h"
#include "support/messagelog.h"
#include "support/people.h"
#include "support/workspace.h"
#include "ui/documenttransfer.h"
#include "ui/projectcardwindow.h"
#include "ui/projecttaskswindow.h"
#include "ui/windowparts.h"
#include "ui/yourtaskswindow.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

using namespace lantira;
using test::MessageLog;

namespace {

// Stands for the desktop's viewer: records what it is asked to open.
class Viewer final : public QObject
{
    Q_OBJECT

public:
    // Qt keeps URL handlers for the whole process and calls the method by its name, so the string
    // must match the invokable open() below. While a Viewer lives, a file address given to
    // QDesktopServices lands in `opened` instead of starting a program.
    Viewer() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // The registration must not outlive the object it points to, since the next test function
    // makes a Viewer of its own.
    ~Viewer() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    Q_INVOKABLE void open(const QUrl &url) { opened << url; }
    QList<QUrl> opened;
};

// The length is given because the text holds a zero byte, at which a plain C string would end. It
// counts UTF-8 bytes: 9 for "%PDF-1.4 ", 12 for the six Cyrillic letters and 3 for the trailing
// bytes make 24.
const QByteArray OrderBytes("%PDF-1.4 приказ\0\x01\x02", 24);
const QByteArray ReportBytes = QByteArrayLiteral("отчёт по задаче");

// The members initialise in the order written, after the base: the task needs the event's id, and
// the report needs the task's and the type's. Keep that order when adding rows.
struct Documents : test::SupervisorAndExecutor
{
    qint64 type = ws.addDocType(QStringLiteral("Протокол"));
    // The stored name is a full Windows path, while the tests expect the copy to be called just
    // "Приказ №5.pdf", so the folders must be cut off at backslashes even where these are ordinary
    // file name characters.
    qint64 event = ws.addEvent(section, QStringLiteral("Конференция"), boss, QStringLiteral("2026-03-01 00:00:00"),
                               QVariant(), QStringLiteral("https://example.org/"), OrderBytes,
                               QStringLiteral("C:\\Документы\\Приказ №5.pdf"));
    qint64 task = ws.addTask(event, me, QStringLiteral("Подготовить программу"));
    qint64 report = ws.addReport(task, me, QVariant(), 1, ReportBytes, QStringLiteral("отчёт.odt"), type);
};

// Gives the permission bits without the file type. A path that cannot be examined gives 0, which
// matches neither 0700 nor 0400, so a missing copy fails the comparison.
mode_t modeOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Where the command is, in which window.
enum class Place { CardOrder, CardReport, TasksOrder, YourOrder, YourReport };

// Builds a fresh data module and window for each call and destroys both on return, so what the
// callers check afterwards has outlived its window. A failed check in here leaves just this
// function or its lambda; the caller goes on.
void runCommand(Documents &d, Place place)
{
    DataModule dm;
    dm.openEvents();
    QVERIFY(dm.events->locateEvent(d.event));
    const auto click = [](QWidget &window) {
        auto *button = window.findChild<QPushButton *>(QStringLiteral("OpenOrderButton"));
        QVERIFY(button && button->isVisible());
        // Joining the two tips accepts the hint in either of them and fails if it is in both or in
        // neither.
        QCOMPARE(button->toolTip() + button->statusTip(), OrderOpenHint);
        QTest::mouseClick(button, Qt::LeftButton);
    };
    // Fires the action directly, without opening the menu. A disabled action would ignore
    // trigger(), which the callers would notice as nothing opened.
    const auto trigger = [](QWidget &window) {
        auto *action = window.findChild<QAction *>(QStringLiteral("OpenReport"));
        QVERIFY(action);
        QCOMPARE(action->text(), OpenDocumentCaption);
        action->trigger();
    };
    if (place == Place::CardOrder || place == Place::CardReport) {
        ProjectCardWindow card(dm, d.bossSession);
        card.openForEvent(d.event, QString());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        if (place == Place::CardOrder) {
            click(card);
        } else {
            QVERIFY(card.reports()->locate(EventReportList::Key, d.report));
            trigger(card);
        }
    } else if (place == Place::TasksOrder) {
        ProjectTasksWindow tasks(dm, d.bossSession);
        tasks.openForEvent(d.event, QString());
        tasks.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tasks));
        click(tasks);
    } else {
        Session session{d.me, false};
        dm.myTasks->setPerson(d.me);
        dm.myTasks->open();
        YourTasksWindow yours(dm, session);
        yours.show();
        QVERIFY(QTest::qWaitForWindowExposed(&yours));
        place == Place::YourOrder ? click(yours) : trigger(yours);
    }
}

} // namespace

// Lets the enum travel through the test's data columns. The macro has to stand at global scope,
// hence after the unnamed namespace closes.
Q_DECLARE_METATYPE(Place)

class OpenDocumentTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot after every test function and data row, so no row finds the copies of
    // the one before.
    void cleanup() { removeOpenedCopies(); }
    void opensAReadOnlyPrivateCopy_data();
    void opensAReadOnlyPrivateCopy();
    void copiesGoWithTheFolder();
    void rowWithoutDocumentOpensNothing();
    void cancelledTransferOpensNothing();
};

void OpenDocumentTest::opensAReadOnlyPrivateCopy_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("project card, order button") << Place::CardOrder << QStringLiteral("Приказ №5.pdf") << OrderBytes;
    QTest::newRow("project card, report menu") << Place::CardReport << QStringLiteral("отчёт.odt") << ReportBytes;
    QTest::newRow("project tasks, order button") << Place::TasksOrder << QStringLiteral("Приказ №5.pdf") << OrderBytes;
    QTest::newRow("your tasks, order button") << Place::YourOrder << QStringLiteral("Приказ №5.pdf") << OrderBytes;
    QTest::newRow("your tasks, report menu") << Place::YourReport << QStringLiteral("отчёт.odt") << ReportBytes;
}

void OpenDocumentTest::opensAReadOnlyPrivateCopy()
{
    QFETCH(Place, place);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    Documents d;
    Viewer viewer;
    MessageLog log;
    runCommand(d, place);
    QCOMPARE(log.allTexts(), QStringList());
    QCOMPARE(viewer.opened.size(), 1);
    const QString copy = viewer.opened.first().toLocalFile();
    QCOMPARE(QFileInfo(copy).fileName(), name);
    // The added slash demands a file inside the folder; a sibling whose name merely starts the
    // same way would not pass.
    QVERIFY2(copy.startsWith(openedCopiesFolder() + QLatin1Char('/')), qPrintable(copy));
    QCOMPARE(test::Workspace::readFile(copy), bytes);
    // Only the person running the program can read the copies; the copy itself is read-only.
    QCOMPARE(modeOf(openedCopiesFolder()), mode_t(0700));
    QCOMPARE(modeOf(copy), mode_t(0400));
    // Nothing was saved into the working folder.
    QVERIFY(!QFileInfo::exists(d.ws.filePath(name)));
}

void OpenDocumentTest::copiesGoWithTheFolder()
{
    Documents d;
    Viewer viewer;
    MessageLog log;
    runCommand(d, Place::CardOrder);
    // Opening the same document again replaces its copy; another document sits beside it.
    runCommand(d, Place::CardOrder);
    runCommand(d, Place::CardReport);
    QCOMPARE(viewer.opened.size(), 3);
    QCOMPARE(viewer.opened.at(0), viewer.opened.at(1));
    // The path is taken before the removal, so the check below concerns the very folder that held
    // the copies.
    const QString folder = openedCopiesFolder();
    removeOpenedCopies();
    QVERIFY(!QFileInfo::exists(folder));
    for (const QUrl &url : std::as_const(viewer.opened))
        QVERIFY(!QFileInfo::exists(url.toLocalFile()));
    // The next opening makes a new private folder.
    runCommand(d, Place::YourOrder);
    QVERIFY(QFileInfo(openedCopiesFolder()).isDir());
    QCOMPARE(test::Workspace::readFile(viewer.opened.last().toLocalFile()), OrderBytes);
}

void OpenDocumentTest::rowWithoutDocumentOpensNothing()
{
    Documents d;
    // Removes the document's bytes but leaves the report's own row, so the card still lists the
    // report and its command can be triggered.
    d.ws.db().exec(QStringLiteral("DELETE FROM otcet_file1"));
    Viewer viewer;
    MessageLog log;
    runCommand(d, Place::CardReport);
    QCOMPARE(log.texts(Messages::Kind::Information).size(), 1);
    QVERIFY(viewer.opened.isEmpty());
}

void OpenDocumentTest::cancelledTransferOpensNothing()
{
    Documents d;
    // Large enough for the progress dialog.
    QByteArray big(9 * 1024 * 1024, 'x');
    const qint64 event = d.ws.addEvent(d.section, QStringLiteral("Большой приказ"), d.boss,
                                       QStringLiteral("2026-03-01 00:00:00"), QVariant(),
                                       QStringLiteral("https://example.org/"), big, QStringLiteral("большой.pdf"));
    // runCommand opens whatever d.event names, so this points it at the event with the 9 MiB
    // order.
    d.event = event;
    Viewer viewer;
    QString label;
    QTimer poll;
    // The transfer runs inside runCommand, which returns too late to cancel anything. A timer of
    // zero interval fires whenever events are processed, also during the transfer, and stops
    // itself after the first visible progress dialog.
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *progress = qobject_cast<QProgressDialog *>(w); progress && progress->isVisible()) {
                // The label is copied before cancel(), while the dialog is sure to be there.
                label = progress->labelText();
                progress->cancel();
                poll.stop();
                return;
            }
    });
    poll.start(0);
    MessageLog log;
    runCommand(d, Place::CardOrder);
    QCOMPARE(label, QStringLiteral("Открытие документа «большой.pdf»…"));
    QVERIFY(viewer.opened.isEmpty());
    QCOMPARE(QDir(openedCopiesFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
             QStringList());
    // Copies may sit one level down, so the subfolders are searched too: an empty one may stay, a
    // partly written file may not.
    QDir place(openedCopiesFolder());
    for (const QString &sub : place.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QCOMPARE(QDir(place.filePath(sub)).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_MAIN(OpenDocumentTest)
#include "tst_opendocument.moc"
