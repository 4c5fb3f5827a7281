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

// Connects `signal` of `sender` to `command`, run through runGuarded.
template<typename Sender, typename Signal, typename Command>
QMetaObject::Connection connectCommand(Sender *sender, Signal signal, QWidget *context, Command command)
{
    return QObject::connect(sender, signal, context, [context, command](auto &&...args) {
        runGuarded(context, [&] {
            if constexpr (std::is_invocable_v<Command, decltype(args)...>)
                command(args...);
            else
                command();
        });
    });
}

} // namespace lantira
