#pragma once

#include "app/program.h"
#include "ui/mainwindow.h"

#include <QTest>

#include <functional>

namespace lantira::test {

// Shows the main window as the program does once a person has logged in: the layout of the
// person's role first, then on screen. Whether the window system exposed it.
[[nodiscard]] inline bool showAfterLogin(MainWindow &window, bool supervisor)
{
    window.applyLayout(supervisor);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// Runs the whole program on the working folder's res.dat: `atLogin` answers the login window;
// once the main window is shown, `atMainWindow` looks at the program, then the main window
// closes, which ends the run. Returns the program's exit code.
inline int runUntilMainWindowShown(Program &program, std::function<void(LoginWindow &)> atLogin,
                                   std::function<void(Program &)> atMainWindow)
{
    program.setOnLoginShown(std::move(atLogin));
    program.setOnMainWindowShown([atMainWindow = std::move(atMainWindow)](Program &p) {
        atMainWindow(p);
        p.mainWindow()->close();
    });
    return program.run();
}

} // namespace lantira::test
