#pragma once

#include <QObject>
#include <QWidget>

#include <functional>
#include <type_traits>

namespace lantira {

class Database;

// Runs a command; a failure stops it there, shows the error box and lets the program go on.
// No exception crosses Qt's event dispatch.
void runGuarded(QWidget *parent, const std::function<void()> &command);

// While a command waits for another copy's lock on `db`, the wait cursor shows; it goes when the
// command is over and the program takes events again.
void showLockWaits(Database &db);

// While a server keeps the program waiting, its windows stay drawn; after a few seconds a small
// window says "Сервер не отвечает…" (or, while connecting, "Подключение к серверу …") with a
// button that stops waiting. Set once, before the first connection.
void showServerWaits();
// The object names of that window and of its button, for tests.
inline constexpr const char *ServerWaitWindowName = "ServerWaitWindow";
inline constexpr const char *StopWaitingButtonName = "StopWaitingButton";

// Calls `command` without the signal's arguments. Taking them makes the call depend on them, so it
// is compiled only where it is used: a plain `command()` in connectCommand is ill-formed for every
// command that takes arguments, which GCC lets pass and clang refuses.
template<typename Command, typename... Arguments>
void callWithoutArguments(const Command &command, Arguments &&...)
{
    command();
}

// Connects `signal` of `sender` to `command`, run through runGuarded.
template<typename Sender, typename Signal, typename Command>
QMetaObject::Connection connectCommand(Sender *sender, Signal signal, QWidget *context, Command command)
{
    return QObject::connect(sender, signal, context, [context, command](auto &&...args) {
        runGuarded(context, [&] {
            if constexpr (std::is_invocable_v<Command, decltype(args)...>)
                command(args...);
            else
                callWithoutArguments(command, args...);
        });
    });
}

} // namespace lantira
