// Start-up and login: the sequence, its failures and exit codes, the password check and the layouts.
#include "app/program.h"
#include "data/access.h"
#include "data/datamodule.h"
#include "data/files.h"
#include "data/location.h"
#include "data/passwords.h"
#include "support/accessibility.h"
#include "support/admintool.h"
#include "support/environment.h"
#include "support/filesystem.h"
#include "support/input.h"
#include "support/locks.h"
#include "support/messagelog.h"
#include "support/skin.h"
#include "support/startup.h"
#include "support/workspace.h"
#include "ui/addeventwindow.h"
#include "ui/loginwindow.h"
#include "ui/lookupcombobox.h"
#include "ui/mainwindow.h"
#include "ui/messages.h"
#include "ui/skins.h"
#include "ui/yourtaskswindow.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QSqlQuery>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <optional>

using namespace lantira;

using test::typeText;

namespace {

// Drives the program's start and login from outside and checks what the user would meet: exit
// code, messages, window layout and session. Tests of the whole sequence arrange a database or
// settings file, hand runProgram a callback that acts on the login window, and compare the Outcome
// it returns, because the Program itself is destroyed before any comparison is made. Other tests
// build only a DataModule and a window on it, to check name lists, keys and the password box. A
// workspace or temporary folder made inside each test keeps the runs apart.
struct Outcome
{
    // Matches neither 0 nor 1, the two codes the tests expect, so an unset value cannot pass for a
    // result.
    int exitCode = -1;
    QList<Messages::Shown> messages;
    // Set only in the main-window callback, as are the layout, event, task and lock fields. When
    // the main window never appears they keep their defaults, so a test has to look at mainShown
    // before it reads anything into them.
    bool mainShown = false;
    bool supervisorLayout = false;
    bool workAreaVisible = false;
    bool addEnabled = false;
    QVariant tasksParam;
    bool eventsOpen = false;
    // Tells "never looked" (-1) from "looked and found none" (0), which is what an executor's run
    // reports.
    int eventRows = -1;
    bool databaseStillLocked = false;
    // Read after the run and not in the main-window callback, so it also has a meaning when the
    // login was refused or left.
    bool windowsCreated = false;
    bool loginAccepted = false;
    Session session;
    QVariant currentTask;
    QString taskNote;
};

// Runs the whole program against the workspace's res.dat, logging in as `who` with `typed`.
Outcome runProgram(const std::function<void(LoginWindow &)> &atLogin)
{
    Outcome out;
    // Records each message and answers it with true, so no run depends on somebody pressing a
    // button. It has to be in place before the Program is built, or an early start-up error would
    // be missed.
    Messages::setResponder([&](const Messages::Shown &m) {
        out.messages << m;
        return true;
    });
    Program program;
    // Returns the exit code once the program has ended. The second callback runs while the program
    // is alive with its main window up, the only time at which the layout and the open data sets
    // can be read.
    out.exitCode = test::runUntilMainWindowShown(program, atLogin, [&](Program &p) {
        out.mainShown = true;
        out.supervisorLayout = p.mainWindow()->isSupervisorLayout();
        out.workAreaVisible = p.mainWindow()->findChild<QWidget *>(objectNames::mainWindow::WorkArea)->isVisible();
        out.addEnabled = p.mainWindow()->findChild<QPushButton *>(objectNames::mainWindow::AddEventButton)->isEnabled();
        // The person the tasks list is read for. For an executor it has to be the one who logged
        // in.
        out.tasksParam = p.dataModule()->myTasks->person();
        out.eventsOpen = p.dataModule()->events->isOpen();
        out.eventRows = p.dataModule()->events->recordCount();
        out.currentTask = p.dataModule()->myTasks->key();
        out.taskNote = p.windows().yourTasksWindow->findChild<QLabel *>(QStringLiteral("TaskNote"))->text();
        // Every window exists now, file dialogs included; give their folder listings time to run.
        QTest::qWait(1200);
        out.databaseStillLocked = test::lockedForOtherCopies(QStringLiteral("res.dat"));
    });
    // The run is over, but the Program object still exists in this scope, so its windows and
    // session can still be examined.
    const SecondaryWindows &windows = program.windows();
    out.windowsCreated = windows.addEventWindow && windows.sectionsWindow && windows.projectCardWindow && windows.yourTasksWindow && windows.projectTasksWindow;
    // The pointer is tested first because runs that fail before there is a login window come
    // through here too.
    out.loginAccepted = program.loginWindow() && program.loginWindow()->passwordAccepted();
    out.session = program.session();
    // The responder refers to the local outcome, so it must be gone before this function returns;
    // a later message would otherwise write into a dead object.
    Messages::clearResponder();
    return out;
}

// `afterChoice` runs once the name is chosen, before the password is typed.
std::function<void(LoginWindow &)> loginAs(const QVariant &key, const QString &typed,
                                           const std::function<void()> &afterChoice = {})
{
    // Captures by value: the callback runs long after this function's parameters have ceased to
    // exist.
    return [key, typed, afterChoice](LoginWindow &w) {
        // A null key leaves the list without a choice, which is how the "no name chosen" case is
        // made.
        if (!key.isNull())
            w.nameList()->setKey(key);
        // An empty std::function throws when called, so the default argument has to be tested for.
        if (afterChoice)
            afterChoice();
        // Typed only after the optional change, so a row altered by afterChoice is already
        // different when the button is pressed.
        typeText(w.passwordBox(), typed);
        QTest::mouseClick(w.loginButton(), Qt::LeftButton);
    };
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. The pairs are matched by name alone, so renaming one half
// quietly cuts it off from the other.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void startupFailuresEndWithCodeOne_data();
    void startupFailuresEndWithCodeOne();
    void aMovedFileIsToldAtStartUp();
    void brokenSettingsFileIsRefusedAtStart_data();
    void brokenSettingsFileIsRefusedAtStart();
    void settingsFileNamesTheDatabase_data();
    void settingsFileNamesTheDatabase();
    void unusableDatabaseIsToldByItsCause_data();
    void unusableDatabaseIsToldByItsCause();
    void passwordCheck_data();
    void aWorkstationWorksAsThePersonWhoSignedIn_data();
    void aWorkstationWorksAsThePersonWhoSignedIn();
    void passwordCheck();
    void executorStartsOnTheirOwnFirstTask();
    void leavingEndsQuietly();
    void loginListShowsOnlyActivePeopleInNameOrder();
    void nameListKeyboard();
    void nameListOpensAndEscapeKeepsTheChoice_data();
    void nameListOpensAndEscapeKeepsTheChoice();
    void peopleListsOfferOnlyNames_data();
    void peopleListsOfferOnlyNames();
    void noWindowHoldsPasswordHashes();
    void passwordBoxShowsStars_data();
    void passwordBoxShowsStars();
};

// Rows work in one of two ways. With an empty damage the workspace's database is replaced by
// content, or by nothing if present is false. With a statement in damage the database stays and is
// altered by it; content is then ignored, but present must be true, because the test ends by
// comparing it with whether the file exists. loginFirst tells whether the login window appears
// before the failure.
void StartupTest::startupFailuresEndWithCodeOne_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("loginFirst");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing") << QByteArray() << false << QString() << false << QStringLiteral("не найден");
    // The 46-byte line repeated 40 times makes 1840 bytes, more than the 100 bytes of an SQLite
    // header, so the file is not merely too short to be examined.
    QTest::newRow("garbage") << QByteArray("this is not a database at all, just some text\n").repeated(40) << true
                             << QString() << false << QStringLiteral("не является базой данных");
    QByteArray jet(4096, '\0');
    // The signature is 15 characters long and replaces 15 bytes, so the block keeps its 4096 bytes
    // with the text at offsets 4 to 18. The message has to lead to the import command instead of
    // calling the file garbage.
    jet.replace(4, 15, "Standard Jet DB");
    QTest::newRow("old Jet file") << jet << true << QString() << false << QStringLiteral("lantira-admin import-jet");
    // A database of this program, changed so that it no longer serves.
    const QString newerVersion = test::Workspace::onServer() ? QStringLiteral("UPDATE lantira_schema SET version = 99")
                                                             : QStringLiteral("PRAGMA user_version = 99");
    // The message must repeat the version it found, hence the search for "99".
    QTest::newRow("unknown schema version") << QByteArray() << true << newerVersion << false << QStringLiteral("99");
    // This table is read before the login window, so loginFirst is false. The message is searched
    // for DBfileO and not for the name of the dropped table.
    QTest::newRow("failing query at load") << QByteArray() << true << QStringLiteral("DROP TABLE s_file_opis")
                                           << false << QStringLiteral("DBfileO");
    // The reports table is read first by the windows created after the login window.
    QTest::newRow("failing query of a window") << QByteArray() << true << QStringLiteral("DROP TABLE otcet") << true
                                               << QStringLiteral("otcet");
}

void StartupTest::startupFailuresEndWithCodeOne()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, present);
    QFETCH(QString, damage);
    QFETCH(bool, loginFirst);
    QFETCH(QString, says);
    if (damage.isEmpty() && test::Workspace::onServer())
        QSKIP("a server database is never a file in the working folder");
    test::Workspace ws;
    // The message names the database: the file, or the database on the server.
    const QString named = ws.onServer() ? QUrl(ws.databasePath()).path().mid(1) : QStringLiteral("res.dat");
    // Either the live database is altered through the workspace's own connection, or the file is
    // swapped for other bytes.
    if (!damage.isEmpty()) {
        // On a server the rights on other tables refer to a table and go with it.
        ws.db().exec(ws.onServer() && damage.startsWith(QLatin1String("DROP TABLE")) ? damage + QStringLiteral(" CASCADE") : damage);
    } else {
        // The workspace comes with a working database. It is removed first, so the "missing" row
        // finds nothing and the others find only their own bytes.
        QFile::remove(ws.databasePath());
        if (present)
            ws.writeFile(QStringLiteral("res.dat"), content);
    }
    bool loginShown = false;
    // Leaving the login window does not stop the remaining windows from being created. That is
    // where the otcet row fails, so it ends with code 1 although the user had merely left.
    const Outcome out = runProgram([&](LoginWindow &w) {
        loginShown = true;
        w.reject();
    });
    QCOMPARE(out.exitCode, 1);
    QCOMPARE(loginShown, loginFirst);
    QVERIFY(!out.mainShown);
    // Exactly one message: a failure must not set off a second one from code that runs after it.
    QCOMPARE(out.messages.size(), 1);
    QCOMPARE(out.messages.first().kind, Messages::Kind::StartupError);
    QCOMPARE(out.messages.first().caption, QStringLiteral("Application Error"));
    QVERIFY2(out.messages.first().text.contains(says), qPrintable(out.messages.first().text));
    QVERIFY2(out.messages.first().text.contains(named), qPrintable(out.messages.first().text));
    // The program never creates the file it did not find.
    if (!ws.onServer())
        QCOMPARE(QFile::exists(ws.databasePath()), present);
}

void StartupTest::aMovedFileIsToldAtStartUp()
{
    if (test::Workspace::onServer())
        QSKIP("only a file is ever moved to a server");
    test::Workspace ws;
    ws.addUser(QStringLiteral("Иванов Иван"), 1);
    const QString address = QStringLiteral("postgresql://lantira@db.example.org/lantira");
    {
        // The block ends the transaction before the program opens the same file, so the run meets
        // a committed mark and no transaction still in progress.
        Transaction tx(ws.db());
        ws.db().markMoved(address);
        tx.commit();
    }
    bool loginShown = false;
    // Start-up is expected to fail before this is called. If the login window does appear,
    // rejecting it lets the run end, so the test fails on loginShown and does not wait for input.
    const Outcome out = runProgram([&](LoginWindow &w) {
        loginShown = true;
        w.reject();
    });
    // Before the login: nobody starts a day's work on a file nothing can be written to.
    QCOMPARE(out.exitCode, 1);
    QVERIFY(!loginShown);
    QCOMPARE(out.messages.size(), 1);
    QCOMPARE(out.messages.first().kind, Messages::Kind::StartupError);
    const QString text = out.messages.first().text;
    // Taken together, the parts are what the reader has to enter: the settings file, its section
    // and the complete url line with the address given to markMoved. The name of the old file
    // tells which database is meant.
    for (const QString &part : {QStringLiteral("res.dat"), QStringLiteral("lantira.ini"), QStringLiteral("[database]"),
                                QStringLiteral("url=") + address})
        QVERIFY2(text.contains(part), qPrintable(text));
}

void StartupTest::brokenSettingsFileIsRefusedAtStart_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("line"); // 0: the file as a whole
    QTest::addColumn<QString>("says");
    QTest::newRow("uri for url") << QByteArray("[database]\nuri=postgresql://lantira@server/lantira\n") << 2
                                 << QStringLiteral("неизвестный ключ «uri»");
    // Section names are compared with regard to letter case: [Database] is unknown, not another
    // spelling of [database].
    QTest::newRow("section in capitals") << QByteArray("; workstation\n[Database]\nurl=res.dat\n") << 2
                                         << QStringLiteral("неизвестный раздел «[Database]»");
    QTest::newRow("no section") << QByteArray("url=postgresql://lantira@server/lantira\n") << 1
                                << QStringLiteral("вне раздела [database]");
    QTest::newRow("another kind of server") << QByteArray("[database]\n\nurl=mysql://lantira@server/lantira\n") << 3
                                            << QStringLiteral("«mysql://lantira@server/lantira» не поддерживается");
    // A key with nothing after "=" is an error on its own line, different from a section without
    // any url, which is reported for the file as a whole.
    QTest::newRow("empty address") << QByteArray("[database]\nurl=\n") << 2 << QStringLiteral("не указан");
    // The repetition is what gets reported, so the line is 3 and not 2. Neither value silently
    // wins, even though the first one names a usable file.
    QTest::newRow("url twice") << QByteArray("[database]\nurl=res.dat\nurl=other.dat\n") << 3
                               << QStringLiteral("повторён");
    QTest::newRow("not a setting") << QByteArray("[database]\npostgresql://lantira@server/lantira\n") << 2
                                   << QStringLiteral("не понята");
    QTest::newRow("names no database") << QByteArray("[database]\n") << 0 << QStringLiteral("не называет базу данных");
    // The test writes the file whatever the array holds, so a null array here means an existing
    // file of zero bytes, not an absent one.
    QTest::newRow("empty file") << QByteArray() << 0 << QStringLiteral("не называет базу данных");
}

void StartupTest::brokenSettingsFileIsRefusedAtStart()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, line);
    QFETCH(QString, says);
    // Beside a working database, which a misread settings file would have quietly stood for.
    test::Workspace ws;
    ws.writeFile(SettingsFileName, settings);
    bool loginShown = false;
    const Outcome out = runProgram([&](LoginWindow &w) {
        loginShown = true;
        w.reject();
    });
    QCOMPARE(out.exitCode, 1);
    QVERIFY(!loginShown);
    QCOMPARE(out.messages.size(), 1);
    const QString text = out.messages.first().text;
    QCOMPARE(out.messages.first().kind, Messages::Kind::StartupError);
    QVERIFY2(text.contains(says), qPrintable(text));
    // The full path is wanted, because the same file name may exist in several folders and the
    // user has to open the one that was read.
    QVERIFY2(text.contains(QDir(ws.path()).absoluteFilePath(SettingsFileName)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("строка %1").arg(line)) == (line > 0), qPrintable(text));
    // What is expected is said; no empty database is suggested instead.
    QVERIFY2(text.contains(QStringLiteral("[database]")) && text.contains(QStringLiteral("postgresql://")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("lantira-admin init")), qPrintable(text));

    // The admin tool reads the same file and refuses it the same way, unless told the database.
    const test::AdminRun admin = test::runAdmin(ws.path(), {QStringLiteral("section"), QStringLiteral("list")});
    QCOMPARE(admin.exitCode, 1);
    QVERIFY2(admin.err.contains(says), qPrintable(admin.err));
    // The broken settings file is still in the folder, so exit code 0 shows that an explicit
    // --database keeps it from getting in the way.
    const test::AdminRun told = test::runAdmin(ws.path(), {QStringLiteral("--database"), ws.databasePath(), QStringLiteral("section"), QStringLiteral("list")});
    QVERIFY2(told.exitCode == 0, qPrintable(told.err));
}

// Null and empty differ here: a null settings array means that no file is written, a null variable
// that it is unset. An empty location marks a row in which databaseLocation has to throw.
void StartupTest::settingsFileNamesTheDatabase_data()
{
    QTest::addColumn<QByteArray>("settings"); // null: no settings file
    QTest::addColumn<QByteArray>("variable"); // LANTIRA_DATABASE; null: unset
    QTest::addColumn<QString>("location");    // empty: refused
    // The address contains a second "=" in its sslmode parameter, so a line has to be split at the
    // first "=" only, or the tail of the address would be lost.
    const QByteArray server = "postgresql://lantira@server:5433/lantira?sslmode=verify-full";
    QTest::newRow("no settings file") << QByteArray() << QByteArray() << QStringLiteral("res.dat");
    QTest::newRow("server address") << "[database]\nurl=" + server + "\n" << QByteArray() << QString::fromLatin1(server);
    // Mixes both comment signs, an empty line, LF and CRLF endings, and blanks around key and
    // value. None of these may end up in the location, least of all the carriage return after the
    // address.
    QTest::newRow("comments, blanks and spaces")
        << "# workstation 3\n\n[database]\r\n; the department's server\n  url = " + server + "  \r\n" << QByteArray()
        << QString::fromLatin1(server);
    // The bytes in the file are UTF-8, so a reader that took them for another encoding would
    // return a different path.
    QTest::newRow("a file path") << QByteArray("[database]\nurl=/srv/Лантира/res.dat\n") << QByteArray()
                                 << QStringLiteral("/srv/Лантира/res.dat");
    // Both sources are valid and disagree, which shows that the file is not consulted for the
    // result once the variable is set.
    QTest::newRow("the variable comes first") << QByteArray("[database]\nurl=res.dat\n") << server << QString::fromLatin1(server);
    QTest::newRow("the variable with another kind of server")
        << QByteArray() << QByteArray("mysql://lantira@server/lantira") << QString();
}

void StartupTest::settingsFileNamesTheDatabase()
{
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, variable);
    QFETCH(QString, location);
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // Declared after the temporary folder and therefore run before its removal, so the process has
    // left the folder by the time it is deleted. The guard also works when a failing check returns
    // early.
    const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });
    // Tests for null and not for empty, in keeping with the meaning of the settings column.
    if (!settings.isNull()) {
        QFile file(SettingsFileName);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(settings) == settings.size());
    }
    const test::EnvironmentValue database("LANTIRA_DATABASE", variable);
    try {
        // For a row with an empty location the call should not return at all: whatever address
        // came back would differ from the empty string and fail here.
        QCOMPARE(databaseLocation(), location);
    } catch (const Error &e) {
        // An error is right only for a row that expects one. It must then name both the variable
        // and its value, since no settings file is there to be corrected.
        QVERIFY2(location.isEmpty(), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("LANTIRA_DATABASE")) && e.message().contains(QString::fromUtf8(variable)),
                 qPrintable(e.message()));
    }
    // A settings file QSettings wrote is read as it was meant.
    if (!settings.isNull() && !location.isEmpty() && variable.isNull()) {
        // The hand-written file goes first, so QSettings starts from nothing and does not merge
        // its key into the old text.
        QFile::remove(SettingsFileName);
        {
            // The inner block matters: QSettings writes its changes to disk at the latest in its
            // destructor, and the file has to be complete before databaseLocation reads it.
            QSettings written(SettingsFileName, QSettings::IniFormat);
            written.setValue(QStringLiteral("database/url"), location);
        }
        // QSettings puts a value containing "=" in quotes, as happens to the server address
        // because of its sslmode parameter. The same location comes back only if the quotes are
        // removed again.
        QCOMPARE(databaseLocation(), location);
    }
}

// The arrange word selects the state the test builds; says lists phrases which must all occur in
// the message. The phrases come largely from the program's own constants, so rewording a text
// there does not break a row, but giving a cause the wrong text does.
void StartupTest::unusableDatabaseIsToldByItsCause_data()
{
    QTest::addColumn<QString>("arrange");
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<bool>("detailed"); // the engine's or the system's own words follow in the details
    QTest::newRow("FIFO") << "fifo" << QStringList{files::NotRegularFile, QStringLiteral("канал")} << false;
    QTest::newRow("folder") << "folder" << QStringList{files::NotRegularFile, QStringLiteral("папка")} << false;
    // The database itself is sound here. It is the companion's name that must appear, or the user
    // would look for the fault in the wrong place.
    QTest::newRow("write-ahead log is a folder")
        << "wal folder" << QStringList{files::NotRegularFile, QStringLiteral("res.dat-wal")} << false;
    QTest::newRow("cut short") << "truncated"
                               << QStringList{databaseTexts::Damaged, databaseTexts::CheckCommand} << true;
    QTest::newRow("header damaged") << "header"
                                    << QStringList{databaseTexts::Damaged, databaseTexts::CheckCommand} << true;
    QTest::newRow("tables damaged") << "pages"
                                    << QStringList{databaseTexts::Damaged, databaseTexts::CheckCommand} << true;
    QTest::newRow("read-only file") << "read-only file" << QStringList{databaseTexts::ReadOnly} << true;
    // The file may still be written, but SQLite also has to create companion files beside it,
    // which a read-only folder prevents. The cause is therefore told with another text than for a
    // read-only file.
    QTest::newRow("read-only folder") << "read-only folder" << QStringList{databaseTexts::NotWritable} << true;
}

void StartupTest::unusableDatabaseIsToldByItsCause()
{
    QFETCH(QString, arrange);
    QFETCH(QStringList, says);
    QFETCH(bool, detailed);
    // A working folder whose res.dat no connection holds, so that its bytes may be changed.
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("res.dat"));
    // Optional, so the pipe exists only for its own row while its record of being opened lasts
    // until the checks at the end.
    std::optional<test::WatchedFifo> fifo;
    if (arrange == QLatin1String("fifo")) {
        fifo.emplace(database);
        QVERIFY(fifo->created());
    } else if (arrange == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(database));
    } else {
        test::createClosedDatabase(database, 200);
    }
    QFile file(database);
    // Applies at most one kind of damage. The header row begins writing at offset 16, right after
    // SQLite's identifying string, so the file still looks like a database and has to be reported
    // as damaged, not as something else. Resizing works on the name alone and needs no open file.
    if (arrange == QLatin1String("wal folder"))
        QVERIFY(QDir().mkdir(database + QStringLiteral("-wal")));
    else if (arrange == QLatin1String("truncated"))
        QVERIFY(file.resize(file.size() / 2));
    else if (arrange == QLatin1String("header"))
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(16) && file.write("\x01\x03\xff\xff") == 4);
    else if (arrange == QLatin1String("pages"))
        test::garblePagesAfterFirst(database);
    // Brings the altered header bytes to disk before the program reads them. On rows that never
    // opened the file it does nothing.
    file.close();
    // Permission bits bind even a test run as root.
    std::optional<test::PermissionBitsBind> bound;
    // Rows without a permission case get the folder here. That does no harm, since they only reach
    // the later call which gives the owner full rights.
    const QString lockedPath = arrange == QLatin1String("read-only file") ? database : dir.path();
    if (arrange.startsWith(QLatin1String("read-only"))) {
        bound.emplace();
        if (!bound->active())
            QSKIP("permission bits cannot be made to bind here");
        // Only the write bits are taken away. The execute bits stay because a folder without them
        // cannot be entered, which would be a different failure from the one wanted.
        QVERIFY(QFile::setPermissions(lockedPath, QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    }
    // Hidden and System are needed for a complete listing: without System, QDir leaves out special
    // files such as the FIFO, and without Hidden, names beginning with a dot.
    const auto entries = [&] {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    // Taken after the damage and the permissions are in place, so the later comparison shows only
    // what the program itself added or removed.
    const QStringList before = entries();
    const QString previous = QDir::currentPath();
    // From here until the folder is restored no check may be placed: a failing one returns at once
    // and would leave the process in a folder about to be deleted.
    QDir::setCurrent(dir.path());
    bool loginShown = false;
    const Outcome out = runProgram([&](LoginWindow &w) {
        loginShown = true;
        w.reject();
    });
    QDir::setCurrent(previous);
    bound.reset();
    // Write access comes back before the first comparison, because a failing comparison returns
    // and QTemporaryDir could not empty a read-only folder.
    QFile::setPermissions(lockedPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(out.exitCode, 1);
    QVERIFY(!loginShown);
    QCOMPARE(out.messages.size(), 1);
    const Messages::Shown &shown = out.messages.first();
    QCOMPARE(shown.kind, Messages::Kind::StartupError);
    for (const QString &phrase : says)
        QVERIFY2(shown.text.contains(phrase), qPrintable(shown.text));
    QVERIFY2(shown.text.contains(QStringLiteral("res.dat")), qPrintable(shown.text));
    // The message itself has to be free of English words apart from the folder's path and DBUsers.
    // Wording from the engine or the system belongs in the detail, which is compared next.
    QVERIFY2(test::englishWords(shown.text, {dir.path(), QStringLiteral("DBUsers")}).isEmpty(), qPrintable(shown.text));
    // Works both ways: a row without an underlying error must show no detail, not just lack a
    // useful one.
    QCOMPARE(!shown.detail.isEmpty(), detailed);
    // Opening a FIFO for reading can block until somebody writes to it, so the program has to
    // recognise it without opening it. The right message alone would not prove that.
    if (fifo)
        QVERIFY(!fifo->wasOpened());
    // Refused as it was found: no companion file is left behind.
    QCOMPARE(entries(), before);
}

void StartupTest::executorStartsOnTheirOwnFirstTask()
{
    // The tasks list is read for a default person before the login: that person's task is not
    // one the executor lost.
    test::Workspace ws;
    const qint64 boss = ws.addUser(QStringLiteral("Руководитель"), 1, 1, QStringLiteral("к"));
    const qint64 first = ws.addUser(QStringLiteral("Первый"), 0, 1, QStringLiteral("к"));
    const qint64 me = ws.addUser(QStringLiteral("Вторая"), 0, 1, QStringLiteral("к"));
    const qint64 event = ws.addEvent(ws.addSection(QStringLiteral("Наука")), QStringLiteral("Конференция"), boss);
    // Gives the list a row of another person, which it may stand on before the login. With no such
    // task the test could pass without a current row ever being replaced.
    ws.addTask(event, first, QStringLiteral("Чужая задача"));
    const qint64 mine = ws.addTask(event, me, QStringLiteral("Своя задача"));
    const Outcome out = runProgram(loginAs(me, QStringLiteral("к")));
    QCOMPARE(out.exitCode, 0);
    QVERIFY(out.mainShown);
    QCOMPARE(out.currentTask.toLongLong(), mine);
    // The note has to stay empty: moving from the default person's tasks to the executor's own is
    // not to be reported as a task that disappeared.
    QVERIFY2(out.taskNote.isEmpty(), qPrintable(out.taskNote));
}

void StartupTest::passwordCheck_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("pror");
    QTest::addColumn<bool>("chooseName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("supervisor");
    // Another copy changes the chosen person's row while the login window is open (:p1 is the
    // person's key, :p2 the hash of "Новый 2").
    QTest::addColumn<QString>("change");
    // A typed null, stored as no value at all. It is kept apart from QVariant(""), a password that
    // exists and is empty; both cases have their rows.
    const QVariant none(QMetaType::fromType<QString>());
    // An empty statement means that the row is left alone while the login window is open.
    const QString same;
    QTest::newRow("right password, supervisor") << QVariant("Секрет 1") << QVariant(1) << true << "Секрет 1" << true << true << same;
    QTest::newRow("right password, executor") << QVariant("Секрет 1") << QVariant(0) << true << "Секрет 1" << true << false << same;
    // Only the value 1 makes a supervisor. A 2, like a missing value in the next row, gives the
    // executor's layout and does not prevent the login.
    QTest::newRow("pror 2 is an executor") << QVariant("x") << QVariant(2) << true << "x" << true << false << same;
    QTest::newRow("pror without value is an executor") << QVariant("x") << QVariant(QMetaType::fromType<int>()) << true << "x" << true << false << same;
    QTest::newRow("other letter case") << QVariant("Секрет 1") << QVariant(1) << true << "секрет 1" << false << false << same;
    // What is typed is not trimmed: one extra blank makes it a different password.
    QTest::newRow("trailing blank") << QVariant("Секрет 1") << QVariant(1) << true << "Секрет 1 " << false << false << same;
    QTest::newRow("empty pass, empty box") << QVariant("") << QVariant(1) << true << "" << true << true << same;
    QTest::newRow("no pass, empty box") << none << QVariant(1) << true << "" << true << true << same;
    QTest::newRow("no pass, something typed") << none << QVariant(1) << true << "a" << false << false << same;
    // The stored password and the box are both empty, so only the missing name can be the reason
    // for refusing.
    QTest::newRow("no name chosen") << QVariant("") << QVariant(1) << false << "" << false << false << same;
    // The password is read when "Войти" is pressed, not when the list was filled.
    QTest::newRow("password changed since: the new one") << QVariant("Секрет 1") << QVariant(1) << true << "Новый 2"
                                                        << true << true << "UPDATE users SET pass=:p2 WHERE id=:p1";
    QTest::newRow("password changed since: the old one") << QVariant("Секрет 1") << QVariant(1) << true << "Секрет 1"
                                                        << false << false << "UPDATE users SET pass=:p2 WHERE id=:p1";
    // The person had no password and the box is empty, which the "no pass, empty box" row accepts.
    // It must be refused here, so a row that is gone may not be mistaken for a row without a
    // password.
    QTest::newRow("person deleted since, empty box") << none << QVariant(1) << true << "" << false << false
                                                     << "DELETE FROM users WHERE id=:p1";
    // The password is still right; the changed mon value alone must be enough to refuse, although
    // the name was in the list when it was filled.
    QTest::newRow("may no longer log in") << QVariant("Секрет 1") << QVariant(1) << true << "Секрет 1" << false << false
                                          << "UPDATE users SET mon=0 WHERE id=:p1";
}

void StartupTest::passwordCheck()
{
    QFETCH(QVariant, stored);
    QFETCH(QVariant, pror);
    QFETCH(bool, chooseName);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(bool, supervisor);
    QFETCH(QString, change);
    test::Workspace ws;
    const qint64 other = ws.addUser(QStringLiteral("Другой"), 1, 1, QStringLiteral("другой"));
    const qint64 me = ws.addUser(QStringLiteral("Иванова"), pror, 1, stored);
    // The event goes to the other supervisor, so the single row expected further down also shows
    // that a supervisor's list is not limited to their own events.
    ws.addEvent(ws.addSection(QStringLiteral("Наука")), QStringLiteral("Конференция"), other);
    // Handed to loginAs as afterChoice, so it acts between choosing the name and typing the
    // password, through the workspace's connection and not the program's.
    const auto changeRow = [&] {
        if (change.isEmpty())
            return;
        QVariantMap params{{QStringLiteral("p1"), me}};
        // The parameter is supplied only if the statement names it: the DELETE and the mon
        // statement take the key alone.
        if (change.contains(QStringLiteral(":p2")))
            params.insert(QStringLiteral("p2"), passwords::hash(QStringLiteral("Новый 2")));
        ws.db().exec(change, params);
        // On a server the role carries the password and the login, as the admin tool keeps them.
        if (change.contains(QStringLiteral("pass=")))
            access::passwordChanged(ws.db(), me, QStringLiteral("Новый 2"));
        if (change.contains(QStringLiteral("mon=0")))
            access::loginChanged(ws.db(), me, false);
    };
    // A server never lets anybody in without a password.
    if (test::Workspace::onServer() && typed.isEmpty())
        accepted = supervisor = false;
    const Outcome out = runProgram(loginAs(chooseName ? QVariant(me) : QVariant(), typed, changeRow));
    // A refused login is an ordinary end of the program, so the code is 0 here too; 1 is kept for
    // failures at start-up.
    QCOMPARE(out.exitCode, 0);
    QCOMPARE(out.messages.size(), 1);
    QCOMPARE(out.messages.first().kind, Messages::Kind::Information);
    // Each outcome has one fixed text, so the refusal does not tell an unknown name, a removed
    // person or a withdrawn login from a wrong password.
    QCOMPARE(out.messages.first().text, accepted ? WelcomeText : WrongPasswordText);
    QCOMPARE(out.loginAccepted, accepted);
    QCOMPARE(out.mainShown, accepted);
    // Every window is built whatever the outcome of the login.
    QVERIFY(out.windowsCreated);
    if (!accepted) {
        // Nobody is logged in: nothing acts in anyone's name.
        QCOMPARE(out.session.userId, 0);
        // The checks below read fields that are filled only when the main window appears, so they
        // say nothing about a refused login.
        return;
    }
    QCOMPARE(out.session.userId, me);
    QCOMPARE(out.session.supervisor, supervisor);
    // Only a database file is locked by its connections.
    if (!test::Workspace::onServer())
        QVERIFY(out.databaseStillLocked);
    QCOMPARE(out.supervisorLayout, supervisor);
    QCOMPARE(out.workAreaVisible, supervisor);
    QCOMPARE(out.addEnabled, supervisor);
    // Only the supervisor's layout shows the events list; an executor's session never reads it.
    QCOMPARE(out.eventsOpen, supervisor);
    // Exactly one event was added above. For an executor the closed data set reports 0, which
    // differs from the -1 of a run that never looked.
    QCOMPARE(out.eventRows, supervisor ? 1 : 0);
    if (!supervisor)
        QCOMPARE(out.tasksParam.toLongLong(), me);
}

void StartupTest::aWorkstationWorksAsThePersonWhoSignedIn_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right password") << QStringLiteral("Пароль исполнителя 1") << true;
    // Differs from the right password only in the case of its first letter.
    QTest::newRow("wrong password") << QStringLiteral("пароль исполнителя 1") << false;
}

// A workstation holds only the directory role's password: it lists the names, and "Войти" makes
// the program work as the person's own role, which reads only what the person may.
void StartupTest::aWorkstationWorksAsThePersonWhoSignedIn()
{
    if (!test::Workspace::onServer())
        QSKIP("A database file has no roles.");
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    test::Workspace ws;
    const qint64 boss = ws.addUser(QStringLiteral("Руководитель"), 1, 1, QStringLiteral("Пароль руководителя"));
    const qint64 me = ws.addUser(QStringLiteral("Исполнитель"), 0, 1, QStringLiteral("Пароль исполнителя 1"));
    const qint64 other = ws.addUser(QStringLiteral("Коллега"), 0, 1, QStringLiteral("Пароль коллеги"));
    const qint64 event = ws.addEvent(ws.addSection(QStringLiteral("Наука")), QStringLiteral("Конференция"), boss);
    const qint64 mine = ws.addTask(event, me, QStringLiteral("Доклад"));
    // The colleague's task is what gives the final comparison its force: without it, a role
    // allowed to read the whole table would return the same single row.
    ws.addTask(event, other, QStringLiteral("Чужой доклад"));
    access::setDirectoryPassword(ws.db(), QStringLiteral("пароль рабочих мест"));
    // The workstation's files: lantira.ini naming the directory role, a password file with its line only.
    const QString location = access::directoryLocation(ws.db());
    // The QSettings object is a temporary, so it is destroyed and the file written by the end of
    // this statement, before the program starts.
    QSettings(ws.filePath(SettingsFileName), QSettings::IniFormat).setValue(QStringLiteral("database/url"), location);
    const QUrl url(location);
    // libpq expects host:port:database:user:password on each line. The path of the address starts
    // with a slash, which mid(1) takes off to leave the bare database name.
    const QString passFile = ws.writeFile(QStringLiteral("pgpass"), QStringLiteral("%1:%2:%3:%4:пароль рабочих мест\n")
                                                                        .arg(url.host())
                                                                        .arg(url.port())
                                                                        .arg(url.path().mid(1), url.userName())
                                                                        .toUtf8());
    // On Unix, libpq ignores a password file that group or others may access, and the directory
    // role could then not connect.
    QFile::setPermissions(passFile, QFile::ReadOwner | QFile::WriteOwner);
    const test::EnvironmentValue pgpass("PGPASSFILE", passFile.toUtf8());
    // A null value unsets the variable. libpq prefers PGPASSWORD to the password file, so a value
    // left over from the test environment would hide what the file supplies.
    const test::EnvironmentValue password("PGPASSWORD", QByteArray());
    Messages::setResponder([](const Messages::Shown &) { return true; });
    QString signedInAs;
    QStringList tasks;
    // Run directly and not through runProgram, because the queries below have to go through the
    // program's own connection while its main window is up.
    Program program;
    const int code = test::runUntilMainWindowShown(program, loginAs(me, typed), [&](Program &p) {
        signedInAs = p.dataModule()->db().scalar(QStringLiteral("SELECT current_user")).toString();
        // Deliberately has no condition on the person: the rows that come back show what the role
        // may read, not what the query asked for.
        QSqlQuery q = p.dataModule()->db().exec(QStringLiteral("SELECT id FROM ispolniteli ORDER BY id"));
        while (q.next())
            tasks << q.value(0).toString();
    });
    Messages::clearResponder();
    QCOMPARE(code, 0);
    QCOMPARE(program.loginWindow()->passwordAccepted(), accepted);
    if (!accepted)
        return;
    // In PostgreSQL current_user is the role whose rights apply, so this tells the person's own
    // role from the directory role that listed the names.
    QCOMPARE(signedInAs, ws.joined(QStringLiteral("SELECT role FROM lantira_people WHERE person = %1").arg(me)));
    QCOMPARE(tasks, QStringList{QString::number(mine)});
}

void StartupTest::leavingEndsQuietly()
{
    test::Workspace ws;
    const qint64 me = ws.addUser(QStringLiteral("Иванова"), 1, 1, QStringLiteral("p"));
    // Covers both ways out, the button and closing the window. The right password is already in
    // the box each time, so leaving must not count as a login.
    for (bool useButton : {true, false}) {
        const Outcome out = runProgram([&](LoginWindow &w) {
            w.nameList()->setKey(me);
            typeText(w.passwordBox(), QStringLiteral("p"));
            if (useButton)
                QTest::mouseClick(w.leaveButton(), Qt::LeftButton);
            else
                w.close();
        });
        QCOMPARE(out.exitCode, 0);
        QVERIFY(out.messages.isEmpty());
        QVERIFY(!out.mainShown);
        QVERIFY(out.windowsCreated);
        QVERIFY(!out.loginAccepted);
        QCOMPARE(out.session.userId, 0);
    }
}

void StartupTest::loginListShowsOnlyActivePeopleInNameOrder()
{
    test::Workspace ws;
    // People are added against the alphabet, "яковлев" before "Алексеева", so a list in order of
    // entry would fail. The lower-case name also shows that names are offered as they were stored.
    ws.addUser(QStringLiteral("яковлев"), 0, 1);
    ws.addUser(QStringLiteral("Борисов"), 1, 0); // a supervisor who may not log in
    ws.addUser(QStringLiteral("Алексеева"), 0, 1);
    // The third value is 2, which does not admit a person either: only 1 puts a name into the
    // list.
    ws.addUser(QStringLiteral("Ёлкин"), 0, 2);
    DataModule dm;
    LoginWindow w(dm);
    QStringList names;
    for (int i = 0; i < w.nameList()->count(); ++i)
        names << w.nameList()->itemText(i);
    QCOMPARE(names, QStringList({QStringLiteral("Алексеева"), QStringLiteral("яковлев")}));
    // Nothing is chosen in advance, so nobody starts out with another person's name selected.
    QCOMPARE(w.nameList()->currentIndex(), -1);
    QVERIFY(w.chosenKey().isNull());
}

void StartupTest::nameListKeyboard()
{
    test::Workspace ws;
    const qint64 a = ws.addUser(QStringLiteral("Алексеева"), 0, 1);
    const qint64 s1 = ws.addUser(QStringLiteral("Сидоров"), 0, 1);
    const qint64 s2 = ws.addUser(QStringLiteral("Смирнова"), 0, 1);
    DataModule dm;
    LoginWindow w(dm);
    w.show();
    LookupComboBox *list = w.nameList();
    list->setFocus();
    // With nothing chosen yet, the first Down takes the first name, not the second.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(w.chosenKey().toLongLong(), a);
    // Two lower-case letters find a capitalised name: "с" fits both Сидоров and Смирнова, and "м"
    // decides for the second.
    typeText(list, QStringLiteral("см"));
    QCOMPARE(w.chosenKey().toLongLong(), s2);
    // The letters accumulate: "с" alone would stop at Сидоров.
    QTest::keyClick(list, Qt::Key_Backspace);
    typeText(list, QStringLiteral("с"));
    QCOMPARE(w.chosenKey().toLongLong(), s1);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(w.chosenKey().toLongLong(), s2);
    // Choosing a name makes it the current row of the people list.
    QCOMPARE(dm.people->key().toLongLong(), s2);
}

void StartupTest::nameListOpensAndEscapeKeepsTheChoice_data()
{
    QTest::addColumn<int>("openKey");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier);
    QTest::newRow("Alt+Up") << int(Qt::Key_Up) << int(Qt::AltModifier);
}

void StartupTest::nameListOpensAndEscapeKeepsTheChoice()
{
    QFETCH(int, openKey);
    QFETCH(int, modifiers);
    test::Workspace ws;
    ws.addUser(QStringLiteral("Алексеева"), 0, 1);
    const qint64 b = ws.addUser(QStringLiteral("Борисова"), 0, 1);
    const qint64 c = ws.addUser(QStringLiteral("Васильев"), 0, 1);
    ws.addUser(QStringLiteral("Григорьев"), 0, 1);
    DataModule dm;
    LoginWindow w(dm);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    LookupComboBox *list = w.nameList();
    list->setKey(b);
    list->setFocus();
    // A failing QTRY_VERIFY returns only from this lambda, not from the test, which then goes on
    // to the next line with the list still closed.
    const auto open = [&] {
        QTest::keyClick(list, Qt::Key(openKey), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(list->view()->isVisible());
    };
    // Moving through the open list and leaving it with Escape keeps the earlier choice.
    open();
    // Two steps down from Борисова lead to Григорьев, so a list that adopted the highlighted row
    // would be caught by the comparisons below.
    QTest::keyClick(list->view(), Qt::Key_Down);
    QTest::keyClick(list->view(), Qt::Key_Down);
    QTest::keyClick(list->view(), Qt::Key_Escape);
    QTRY_VERIFY(!list->view()->isVisible());
    QCOMPARE(w.chosenKey().toLongLong(), b);
    QCOMPARE(dm.people->key().toLongLong(), b);
    // Escape may close only the list. If the key also reached the dialog, the login window would
    // be gone.
    QVERIFY(w.isVisible());
    // Enter on a name chooses it.
    open();
    // One step leads to Васильев only if the list opens again at Борисова, the choice that Escape
    // kept. Starting from any other row would give a different name.
    QTest::keyClick(list->view(), Qt::Key_Down);
    QTest::keyClick(list->view(), Qt::Key_Return);
    QTRY_VERIFY(!list->view()->isVisible());
    QCOMPARE(w.chosenKey().toLongLong(), c);
    QCOMPARE(dm.people->key().toLongLong(), c);
    // Enter is used up by the list: it must neither press a button of the login window nor close
    // it.
    QVERIFY(w.isVisible());
}

// Both lists come from the same three people. The login list goes by the permission to log in,
// which leaves out Васильев; the supervisor box goes by the role, which leaves out Алексеева but
// keeps Васильев although he may not log in.
void StartupTest::peopleListsOfferOnlyNames_data()
{
    QTest::addColumn<bool>("supervisorBox");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("login name list") << false << QStringList{QStringLiteral("Алексеева"), QStringLiteral("Борисов")};
    QTest::newRow("supervisor box of a new event")
        << true << QStringList{QStringLiteral("Борисов"), QStringLiteral("Васильев")};
}

// A screen reader reads every column of a list's items; a list of names offers names only,
// never a person's key, flags or password hash.
void StartupTest::peopleListsOfferOnlyNames()
{
    QFETCH(bool, supervisorBox);
    QFETCH(QStringList, names);
    test::Workspace ws;
    ws.addUser(QStringLiteral("Борисов"), 1, 1, QStringLiteral("Секрет 1"));
    ws.addUser(QStringLiteral("Алексеева"), 0, 1, QStringLiteral("Секрет 2"));
    ws.addUser(QStringLiteral("Васильев"), 1, 0, QStringLiteral("Секрет 3"));
    DataModule dm;
    LoginWindow login(dm);
    AddEventWindow addEvent(dm);
    QWidget *list = supervisorBox ? addEvent.findChild<QWidget *>(objectNames::addEvent::SupervisorBox)
                                  : static_cast<QWidget *>(login.nameList());
    QVERIFY(list);
    // The box belongs to one of two windows, and only that one is shown, whichever the row
    // selected.
    QWidget *window = list->window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The drop-down list carries the box's own name; its items are the names.
    QStringList texts = test::accessibleTexts(list);
    texts.removeAll(list->accessibleName());
    QCOMPARE(texts, names);
}

// No copy of the program keeps other people's password hashes in memory: no list of any
// window holds one, once the main window is up.
void StartupTest::noWindowHoldsPasswordHashes()
{
    test::Workspace ws;
    const qint64 me = ws.addUser(QStringLiteral("Борисов"), 1, 1, QStringLiteral("Секрет 1"));
    ws.addUser(QStringLiteral("Алексеева"), 0, 1, QStringLiteral("Секрет 2"));
    ws.addUser(QStringLiteral("Васильев"), 1, 0, QStringLiteral("Секрет 3"));
    const qint64 section = ws.addSection(QStringLiteral("Наука"));
    ws.addTask(ws.addEvent(section, QStringLiteral("Конференция"), me), me, QStringLiteral("Доклад"));
    test::MessageLog log;
    QStringList held;
    bool shown = false;
    Program program;
    const auto lookAtEveryList = [&](Program &p) {
        shown = true;
        // The secondary windows belong to the main window.
        for (QObject *owner : {static_cast<QObject *>(p.dataModule()), static_cast<QObject *>(p.loginWindow()),
                               static_cast<QObject *>(p.mainWindow())}) {
            // Searches the whole tree of children, not just the direct ones, so models held deep
            // inside a window are found as well.
            for (const QAbstractItemModel *model : owner->findChildren<QAbstractItemModel *>()) {
                const QString where = model->objectName().isEmpty() ? QString::fromLatin1(model->metaObject()->className())
                                                                    : model->objectName();
                // Looks for the column by its heading, which also finds a pass column in a model
                // that has no rows or no values at the moment.
                for (int column = 0; column < model->columnCount(); ++column)
                    if (model->headerData(column, Qt::Horizontal).toString().compare(QStringLiteral("pass"), Qt::CaseInsensitive) == 0)
                        held << where + QStringLiteral(": pass");
                // Checks both the displayed text and the raw value, since a model may hide a hash
                // from view and still hold it. The hashes are recognised by the "$argon2" they
                // start with.
                for (int row = 0; row < model->rowCount(); ++row)
                    for (int column = 0; column < model->columnCount(); ++column)
                        for (const int role : {int(Qt::DisplayRole), DataSet::ValueRole})
                            if (model->index(row, column).data(role).toString().startsWith(QStringLiteral("$argon2")))
                                held << QStringLiteral("%1: row %2, column %3").arg(where).arg(row).arg(column);
            }
        }
    };
    QCOMPARE(test::runUntilMainWindowShown(program, loginAs(me, QStringLiteral("Секрет 1")), lookAtEveryList), 0);
    // Guards against an empty success: had the main window never come up, nothing would have been
    // searched and the list of finds would be empty as well.
    QVERIFY(shown);
    QCOMPARE(log.allTexts(), QStringList{WelcomeText});
    QVERIFY2(held.isEmpty(), qPrintable(held.join(QStringLiteral("; "))));
}

void StartupTest::passwordBoxShowsStars_data()
{
    QTest::addColumn<QString>("skin");
    for (const QString &skin : Skins::names())
        QTest::newRow(qPrintable(skin)) << skin;
}

// Under the skin the window opens with, and under every skin chosen afterwards, the box draws
// "*" for each typed character: exactly what a plain box holding the stars draws.
void StartupTest::passwordBoxShowsStars()
{
    QFETCH(QString, skin);
    // Applied before the window is built, so the first check covers a box created under this skin;
    // the loop at the end covers boxes that are switched to a skin later.
    const test::SkinApplied skinned(skin);
    test::Workspace ws;
    ws.addUser(QStringLiteral("Алексеева"), 0, 1, QStringLiteral("Секрет 1"));
    DataModule dm;
    LoginWindow w(dm);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QLineEdit *box = w.passwordBox();
    typeText(box, QStringLiteral("Ключ"));
    // The box has to keep the real characters. Only the display may turn into stars, or the
    // password check would receive "****".
    QCOMPARE(box->text(), QStringLiteral("Ключ"));
    const QString stars = QStringLiteral("****");
    // Declared after the window and so destroyed before it, which lets it be a child of the window
    // without being deleted twice. It takes the geometry of the box so that the two pictures have
    // the same size.
    QLineEdit twin(&w);
    twin.setGeometry(box->geometry());
    twin.show();
    // Compares pictures because displayText alone does not show what the skin paints. The picture
    // of the empty twin comes first: it catches a box that draws nothing, while the last
    // comparison catches one that draws something other than the stars. A failing check leaves
    // only this lambda.
    const auto check = [&](const QString &when) {
        QCOMPARE(box->displayText(), stars);
        twin.clear();
        const QImage empty = twin.grab().toImage();
        twin.setText(stars);
        const QImage drawn = box->grab().toImage();
        QVERIFY2(drawn != empty, qPrintable(when + QStringLiteral(": nothing drawn")));
        QVERIFY2(drawn == twin.grab().toImage(), qPrintable(when + QStringLiteral(": not drawn as stars")));
    };
    check(skin);
    for (const QString &next : Skins::names()) {
        Skins::apply(next);
        // Lets the events caused by the change of skin be handled before the pictures are taken,
        // so that the box and its twin are compared in their final state.
        QCoreApplication::processEvents();
        check(next);
    }
}

// Supplies main() with the application object that the windows need. Including the moc output
// below it is necessary because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
