#include "program.h"

#include "data/access.h"

#include "data/datamodule.h"
#include "data/people.h"
#include "data/schema.h"
#include "ui/addeventwindow.h"
#include "ui/binwindow.h"
#include "ui/documenttransfer.h"
#include "ui/editeventwindow.h"
#include "ui/guard.h"
#include "ui/liverefresh.h"
#include "ui/loginwindow.h"
#include "ui/mainwindow.h"
#include "ui/messages.h"
#include "ui/notifier.h"
#include "ui/projectcardwindow.h"
#include "ui/projecttaskswindow.h"
#include "ui/sectionswindow.h"
#include "ui/taskoverviewwindow.h"
#include "ui/yourtaskswindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <clocale>
#include <cstdio>

#include <locale.h>

namespace lantira {

Program::Program(QString databasePath) : m_path(std::move(databasePath)), m_windows(std::make_unique<SecondaryWindows>()) {}

Program::~Program()
{
    // Windows first: they hold views of the data module's lists.
    if (m_windows) {
        delete m_windows->addEventWindow;
        delete m_windows->sectionsWindow;
        delete m_windows->projectCardWindow;
        delete m_windows->yourTasksWindow;
        delete m_windows->projectTasksWindow;
        delete m_windows->editEventWindow;
        delete m_windows->binWindow;
        delete m_windows->taskOverviewWindow;
        *m_windows = {};
    }
    m_watcher.reset();
    m_main.reset();
    m_login.reset();
    m_dm.reset();
}

void Program::preferRussianLocale()
{
    // A locale the system has not generated would make the C library drop every category to
    // plain ASCII, window titles included.
    if (locale_t russian = newlocale(LC_ALL_MASK, "ru_RU.UTF-8", locale_t(nullptr))) {
        freelocale(russian);
    } else {
        return;
    }
    // LC_ALL would override every category: what it says stays for the characters only.
    const QByteArray all = qgetenv("LC_ALL");
    if (all.startsWith("ru_"))
        return;
    if (!all.isEmpty()) {
        qputenv("LC_CTYPE", all);
        qunsetenv("LC_ALL");
    }
    for (const char *category : {"LC_NUMERIC", "LC_TIME", "LC_MONETARY", "LC_MEASUREMENT", "LC_MESSAGES"})
        if (!qgetenv(category).startsWith("ru_"))
            qputenv(category, "ru_RU.UTF-8");
}

const SecondaryWindows &Program::windows() const { return *m_windows; }

int Program::failOnDatabase(const Error &error)
{
    // At start-up the user has to know which file is at fault.
    const QString name = QFileInfo(m_path).fileName();
    if (error.message().contains(name))
        return fail(error.message(), error.detail());
    return fail(QStringLiteral("База данных «%1»: %2").arg(name, error.message()), error.detail());
}

int Program::fail(const QString &message, const QString &detail)
{
    std::fputs(qUtf8Printable(message + QLatin1Char('\n')), stderr);
    if (!detail.isEmpty())
        std::fputs(qUtf8Printable(detail + QLatin1Char('\n')), stderr);
    Messages::startupError(message, detail);
    return 1;
}

void Program::upgradeDatabase()
{
    // A database of an earlier version is brought up to date in place; the copy kept beside it
    // is what the earlier version can still open.
    const QString name = QFileInfo(m_path).fileName();
    const Progress copying = transferProgress(nullptr, QStringLiteral("Обновление базы данных «%1»: сохранение копии…").arg(name));
    const Progress converting = transferProgress(nullptr, QStringLiteral("Обновление базы данных «%1»: перенос документов…").arg(name));
    const schema::Upgraded upgraded = schema::upgrade(m_path, [&](schema::Stage stage, qint64 done, qint64 total) {
        return (stage == schema::Stage::Copy ? copying : converting)(done, total);
    });
    if (upgraded.changed)
        std::fputs(qUtf8Printable(QStringLiteral("База данных «%1» обновлена до версии схемы %2%3.\n")
                                      .arg(name)
                                      .arg(schema::Version)
                                      .arg(upgraded.copy.isEmpty() ? QString()
                                                                   : QStringLiteral("; прежняя версия сохранена в «%1»").arg(upgraded.copy))),
                   stderr);
}

int Program::run()
{
    m_session = {};
    // From the first connection on, a server that keeps the program waiting is told.
    showServerWaits();
    try {
        if (m_path.isEmpty())
            m_path = databaseLocation();
    } catch (const Error &e) {
        return fail(e.message(), e.detail());
    }
    try {
        try {
            m_dm = std::make_unique<DataModule>(m_path, nullptr, DataModule::EventsList::OnDemand);
        } catch (const OutdatedSchema &) {
            upgradeDatabase();
            m_dm = std::make_unique<DataModule>(m_path, nullptr, DataModule::EventsList::OnDemand);
        }
    } catch (const Cancelled &) {
        // The user gave up waiting for the server (or the upgrade): nothing to tell in a box.
        std::fputs(qUtf8Printable(StartCancelled + QLatin1Char('\n')), stderr);
        return 1;
    } catch (const Error &e) {
        return failOnDatabase(e);
    }

    showLockWaits(m_dm->db());
    m_login = std::make_unique<LoginWindow>(*m_dm);
    if (m_onLogin)
        QTimer::singleShot(0, m_login.get(), [this] { m_onLogin(*m_login); });
    m_login->exec();
    m_login->hide();
    // Nobody signed in on a server's login role: the windows would have nothing they may read.
    try {
        if (!m_login->passwordAccepted() && !access::readsEverything(m_dm->db()))
            return 0;
    } catch (const Error &e) {
        return failOnDatabase(e);
    }

    try {
        // The windows get the session now and read it when they act, after it is filled below.
        m_main = std::make_unique<MainWindow>(*m_dm, m_session);
        // Parented to the main window: closed with it, centred on it, sharing its icon.
        m_windows->addEventWindow = new AddEventWindow(*m_dm, m_main.get());
        m_windows->sectionsWindow = new SectionsWindow(*m_dm, m_main.get());
        m_windows->projectCardWindow = new ProjectCardWindow(*m_dm, m_session, m_main.get());
        m_windows->yourTasksWindow = new YourTasksWindow(*m_dm, m_session, m_main.get());
        m_windows->projectTasksWindow = new ProjectTasksWindow(*m_dm, m_session, m_main.get());
        m_windows->editEventWindow = new EditEventWindow(*m_dm, m_session, m_main.get());
        m_windows->binWindow = new BinWindow(*m_dm, m_session, m_main.get());
        m_windows->taskOverviewWindow = new TaskOverviewWindow(*m_dm, m_session, m_main.get());
        m_main->setWindows(*m_windows);
    } catch (const Error &e) {
        return failOnDatabase(e);
    }

    if (!m_login->passwordAccepted())
        return 0;

    try {
        m_session.userId = m_login->chosenKey().toLongLong();
        m_session.supervisor = people::isSupervisor(m_dm->db(), m_session.userId);
        if (!m_session.supervisor) {
            m_dm->myTasks->close();
            m_dm->myTasks->setPerson(m_session.userId);
            m_dm->myTasks->open();
        }
        m_main->applyLayout(m_session.supervisor);
    } catch (const Error &e) {
        return failOnDatabase(e);
    }

    m_main->show();
    // Other copies' changes appear in the shown windows by themselves.
    m_watcher = std::make_unique<ChangeWatcher>(m_dm->db());
    // What others did for the person: at once what happened while they were away, then as it comes.
    m_main->startNotices(*m_watcher, new DesktopNotifier);
    if (m_onShown)
        QTimer::singleShot(0, m_main.get(), [this] { m_onShown(*this); });
    QApplication::exec();
    return 0;
}

} // namespace lantira
