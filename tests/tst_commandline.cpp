// The program's command line: help and version without a window, the working folder it uses,
// and what a first start in an empty personal folder says.
#include "app/commandline.h"
#include "app/program.h"
#include "data/database.h"
#include "data/error.h"
#include "support/admintool.h"
#include "support/environment.h"
#include "support/messagelog.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace lantira;
namespace cl = lantira::commandline;

// Qt Test keeps every data cell as a QVariant, so the enum needs a meta type before addColumn and
// QFETCH can carry it. The macro has to stay at global scope.
Q_DECLARE_METATYPE(cl::Options::Action)

namespace {

// The path comes from the environment: with LANTIRA_BUILD_DIR unset it becomes /lantira, so
// whoever runs the tests has to set it.
QString programPath()
{
    return qEnvironmentVariable("LANTIRA_BUILD_DIR") + QStringLiteral("/lantira");
}

// Keeps the process's current folder and environment variable as they were.
class Restore final
{
public:
    // Records the folder at construction, so an instance has to exist before the test changes the
    // folder or the variable.
    explicit Restore(const char *variable) : m_variable(variable), m_dir(QDir::currentPath()) { }
    // Runs on every way out of a test, including the early return of a failed QCOMPARE, so one
    // failure does not move the tests after it.
    ~Restore() { QDir::setCurrent(m_dir); }
    Q_DISABLE_COPY_MOVE(Restore)

private:
    test::EnvironmentValue m_variable;
    // An absolute path, so the way back works from whichever folder the test has entered.
    QString m_dir;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data fills the table for
// its namesake, which then runs once per row. Renaming one of a pair without the other cuts that
// link. Only the text requests run the built program; the other tests call the code inside this
// process and so need Restore wherever they change the folder or environment.
class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void textRequestsNeedNoWindowSystem_data();
    void textRequestsNeedNoWindowSystem();
    void workdirBecomesTheWorkingFolder();
    void unusableWorkdirIsRefused_data();
    void unusableWorkdirIsRefused();
    void withoutOptionsTheStartingFolderStays();
    void homeFolderIsCreatedOnFirstStart_data();
    void homeFolderIsCreatedOnFirstStart();
    void emptyFolderTellsHowToGetADatabase();
};

// In rows with a refusal the action, workdir and home cells are placeholders: parse() is expected
// to throw, and then only the message is compared.
void CommandLineTest::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<cl::Options::Action>("action");
    QTest::addColumn<QString>("workdir");
    QTest::addColumn<bool>("home");
    QTest::addColumn<QString>("refusal"); // empty: accepted
    using A = cl::Options::Action;
    QTest::newRow("nothing") << QStringList{} << A::Run << QString() << false << QString();
    QTest::newRow("help") << QStringList{"--help"} << A::Help << QString() << false << QString();
    QTest::newRow("short help") << QStringList{"-h"} << A::Help << QString() << false << QString();
    QTest::newRow("version") << QStringList{"--version"} << A::Version << QString() << false << QString();
    // Here --help comes second, so a parser that kept the first request it met would fail.
    QTest::newRow("help wins over version") << QStringList{"--version", "--help"} << A::Help << QString() << false
                                            << QString();
    // Parsing alone does not need the folder to exist. The space and the Cyrillic letters have to
    // come through unchanged as one argument.
    QTest::newRow("workdir") << QStringList{"--workdir", "/tmp/Отдел кадров"} << A::Run
                             << QStringLiteral("/tmp/Отдел кадров") << false << QString();
    QTest::newRow("workdir=") << QStringList{"--workdir=папка"} << A::Run << QStringLiteral("папка") << false
                              << QString();
    QTest::newRow("home") << QStringList{"--home"} << A::Run << QString() << true << QString();
    // A missing value and an empty one are different mistakes with different messages: here
    // nothing follows --workdir, in the next row the value after the equals sign is empty.
    QTest::newRow("workdir without a folder") << QStringList{"--workdir"} << A::Run << QString() << false
                                              << QStringLiteral("После --workdir нужно имя папки.");
    QTest::newRow("empty workdir") << QStringList{"--workdir="} << A::Run << QString() << false
                                   << QStringLiteral("Имя рабочей папки не может быть пустым.");
    QTest::newRow("both folders") << QStringList{"--home", "--workdir", "d"} << A::Run << QString() << false
                                  << QStringLiteral("Параметры --workdir и --home нельзя указывать вместе.");
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << A::Run << QString() << false
                                    << QStringLiteral("Неизвестный параметр «--frobnicate».");
    // There are no positional arguments, so a bare file name gets the same message as an unknown
    // option.
    QTest::newRow("stray word") << QStringList{"res.dat"} << A::Run << QString() << false
                                << QStringLiteral("Неизвестный параметр «res.dat».");
}

void CommandLineTest::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(cl::Options::Action, action);
    QFETCH(QString, workdir);
    QFETCH(bool, home);
    QFETCH(QString, refusal);
    try {
        const cl::Options o = cl::parse(arguments);
        // Reached only when parse() did not throw, so a row that expects a refusal has to fail
        // here.
        QVERIFY2(refusal.isEmpty(), "accepted a command line that should be refused");
        QCOMPARE(o.action, action);
        QCOMPARE(o.workdir, workdir);
        QCOMPARE(o.home, home);
    } catch (const cl::UsageError &e) {
        // Covers both directions: a refusal must have the exact text, and a row that should be
        // accepted has an empty refusal, which no real message equals.
        QCOMPARE(e.message, refusal);
    }
}

void CommandLineTest::textRequestsNeedNoWindowSystem_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("help") << QStringList{"--help"} << 0 << cl::usage() << QString();
    QTest::newRow("version") << QStringList{"--version"} << 0 << cl::version() << QString();
    // The missing folder does no harm because the version is printed without entering it: exit
    // code 0 and nothing on the error channel.
    QTest::newRow("version with a folder") << QStringList{"--workdir", "/nonexistent", "--version"} << 0
                                           << cl::version() << QString();
    // A mistake anywhere in the line outweighs --help: exit code 2, nothing on standard output,
    // and the message and the hint on the error channel, each on its own line.
    QTest::newRow("wrong call") << QStringList{"--help", "--bogus"} << 2 << QString()
                                << QStringLiteral("lantira: Неизвестный параметр «--bogus».\n") + cl::HelpHint +
                                       QLatin1Char('\n');
}

void CommandLineTest::textRequestsNeedNoWindowSystem()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A window system that cannot be reached: connecting to it would end the program with an error.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set explicitly, because a platform inherited from the test's own environment, such as
    // offscreen, would let the program start without a display and hide an attempt to connect.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9999"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess p;
    p.setProcessEnvironment(env);
    // Started in an empty folder, so a file made under a relative name shows up in the last check.
    p.setWorkingDirectory(folder.path());
    p.start(programPath(), arguments);
    // Also false when the program could not be started at all, for example because of a wrong
    // build folder.
    QVERIFY(p.waitForFinished(30000));
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // The whole text has to match, so even a stray library warning fails the row.
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), err);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), out);
    QCOMPARE(p.exitCode(), exitCode);
    // No database was opened or made.
    QCOMPARE(test::folderEntries(folder.path()), QStringList());
}

void CommandLineTest::workdirBecomesTheWorkingFolder()
{
    Restore keep("LANTIRA_HOME");
    QTemporaryDir folder;
    const QString dir = folder.filePath(QStringLiteral("Рабочая папка"));
    QVERIFY(QDir().mkpath(dir));
    cl::enterWorkingFolder(cl::parse({QStringLiteral("--workdir"), dir}));
    // The system reports the current folder with symbolic links resolved, and the temporary folder
    // may be reached through one, so the expected path is resolved too.
    QCOMPARE(QDir::currentPath(), QDir(dir).canonicalPath());
}

void CommandLineTest::unusableWorkdirIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isFile");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing") << QStringLiteral("нет такой") << false << QStringLiteral("не найдена");
    QTest::newRow("a file") << QStringLiteral("res.dat") << true << QStringLiteral("не папка");
}

void CommandLineTest::unusableWorkdirIsRefused()
{
    QFETCH(QString, name);
    QFETCH(bool, isFile);
    QFETCH(QString, says);
    Restore keep("LANTIRA_HOME");
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    // An empty file is enough, since only its kind matters. It is closed at the end of this block,
    // before the folder is tried.
    if (isFile) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString before = QDir::currentPath();
    try {
        cl::enterWorkingFolder(cl::parse({QStringLiteral("--workdir"), path}));
        QFAIL("an unusable working folder was accepted");
    } catch (const Error &e) {
        // The message has to give the reason, and the next check wants the full path that was
        // refused.
        QVERIFY2(e.message().contains(says), qPrintable(e.message()));
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
    // A refusal must leave the process where it was.
    QCOMPARE(QDir::currentPath(), before);
    QCOMPARE(QFileInfo(path).isFile(), isFile);
}

void CommandLineTest::withoutOptionsTheStartingFolderStays()
{
    Restore keep("LANTIRA_HOME");
    QTemporaryDir folder;
    const QString home = folder.filePath(QStringLiteral("home"));
    // Names a folder that does not exist yet. Without --home it must be neither entered nor
    // created, which the last two checks show.
    qputenv("LANTIRA_HOME", QFile::encodeName(home));
    QVERIFY(QDir::setCurrent(folder.path()));
    cl::enterWorkingFolder(cl::parse({}));
    QCOMPARE(QDir::currentPath(), QDir(folder.path()).canonicalPath());
    QVERIFY(!QFileInfo::exists(home));
}

void CommandLineTest::homeFolderIsCreatedOnFirstStart_data()
{
    QTest::addColumn<QString>("variable"); // LANTIRA_HOME, relative to the temporary folder; empty: unset
    QTest::addColumn<QString>("expected"); // relative to the temporary folder
    // Neither of the two levels exists beforehand, so the whole path has to be made, not just its
    // last folder.
    QTest::newRow("LANTIRA_HOME") << QStringLiteral("данные/Лантира отдела") << QStringLiteral("данные/Лантира отдела");
    QTest::newRow("default") << QString() << QStringLiteral("Лантира");
}

void CommandLineTest::homeFolderIsCreatedOnFirstStart()
{
    QFETCH(QString, variable);
    QFETCH(QString, expected);
    // Each guard covers one variable. Both are made before any change, so both hold the same
    // starting folder.
    Restore keepHome("HOME");
    Restore keepVariable("LANTIRA_HOME");
    QTemporaryDir folder;
    // The temporary folder plays the person's home folder.
    qputenv("HOME", QFile::encodeName(folder.path()));
    if (variable.isEmpty())
        qunsetenv("LANTIRA_HOME");
    else
        qputenv("LANTIRA_HOME", QFile::encodeName(folder.filePath(variable)));
    const QString target = folder.filePath(expected);
    // Asked before the folder exists. The answer is the path as built from the variables, so it is
    // compared as it stands, while the current folder below needs the resolved form.
    QCOMPARE(cl::homeFolder(), target);
    // The first round has to create the folder, the second finds it there; both must end inside
    // it.
    for (int start = 0; start < 2; ++start) {
        cl::enterWorkingFolder(cl::parse({QStringLiteral("--home")}));
        QCOMPARE(QDir::currentPath(), QDir(target).canonicalPath());
    }
}

void CommandLineTest::emptyFolderTellsHowToGetADatabase()
{
    Restore keep("LANTIRA_HOME");
    QTemporaryDir folder;
    qputenv("LANTIRA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("Лантира"))));
    cl::enterWorkingFolder(cl::parse({QStringLiteral("--home")}));
    test::MessageLog log;
    Program program;
    // With no database run() has to come back with 1 instead of staying in the event loop.
    QCOMPARE(program.run(), 1);
    const QStringList shown = log.texts(Messages::Kind::StartupError);
    // Exactly one message is expected, and first() below needs the list not to be empty.
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains(databaseTexts::HowToCreate), qPrintable(shown.first()));
    // The current folder is by now the personal folder entered above, so the message has to tell
    // the person where the database is expected.
    QVERIFY2(shown.first().contains(QDir::currentPath()), qPrintable(shown.first()));
    // The program never makes the database itself.
    QCOMPARE(test::folderEntries(QDir::currentPath()), QStringList());
}

QTEST_MAIN(CommandLineTest)
#include "tst_commandline.moc"
