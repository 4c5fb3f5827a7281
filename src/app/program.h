#pragma once

#include "data/location.h"
#include "data/session.h"

#include <QString>

#include <functional>
#include <memory>

namespace lantira {

class ChangeWatcher;
class DataModule;
class Error;
class LoginWindow;
class MainWindow;
struct SecondaryWindows;

// What the program says on stderr when the user cancels its start (connecting to the server).
inline const QString StartCancelled = QStringLiteral("Запуск программы отменён.");

// The start-up sequence: data module, login, every window, the layout, the message loop.
class Program final
{
public:
    // An empty path: the database the working folder and the environment name (see
    // databaseLocation), read when the program runs, so that a broken settings file is told.
    explicit Program(QString databasePath = QString());
    ~Program();
    Q_DISABLE_COPY_MOVE(Program)

    // Makes the locale categories Qt reads for the system locale Russian (numbers, dates, sizes
    // and messages in its own dialogs), unless the environment names a Russian locale already.
    // Called before the application object exists.
    static void preferRussianLocale();

    // Runs the whole sequence; returns the exit code (0, or 1 on a start-up failure).
    int run();

    // Called once the main window is shown, before the message loop (tests drive the run from here).
    void setOnMainWindowShown(std::function<void(Program &)> hook) { m_onShown = std::move(hook); }
    // Called once the login window is shown modally (tests answer it from here).
    void setOnLoginShown(std::function<void(LoginWindow &)> hook) { m_onLogin = std::move(hook); }

    DataModule *dataModule() const { return m_dm.get(); }
    LoginWindow *loginWindow() const { return m_login.get(); }
    MainWindow *mainWindow() const { return m_main.get(); }
    const SecondaryWindows &windows() const;
    // The person logged in; empty until the password is accepted.
    const Session &session() const { return m_session; }

    // Tells a start-up failure on stderr and in a box; returns the exit code 1.
    static int fail(const QString &message, const QString &detail = QString());

private:
    int failOnDatabase(const Error &error);
    void upgradeDatabase();

    QString m_path;
    Session m_session;
    std::unique_ptr<DataModule> m_dm;
    std::unique_ptr<LoginWindow> m_login;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<ChangeWatcher> m_watcher;
    std::unique_ptr<SecondaryWindows> m_windows;
    std::function<void(Program &)> m_onShown;
    std::function<void(LoginWindow &)> m_onLogin;
};

} // namespace lantira
