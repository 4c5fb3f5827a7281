#include "guard.h"

#include "data/database.h"
#include "data/error.h"
#include "messages.h"

#include <QApplication>
#include <QDebug>
#include <QTimer>

#include <new>

namespace lantira {

void showLockWaits(Database &db)
{
    db.setLockWaitNotice([] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Statements run inside a command: the first event after it ends the wait.
        QTimer::singleShot(0, qApp, [] { QApplication::restoreOverrideCursor(); });
    });
}

void runGuarded(QWidget *parent, const std::function<void()> &command)
{
    try {
        command();
    } catch (const Cancelled &) {
        // The user stopped it; everything it started has been undone.
    } catch (const Refused &e) {
        Messages::info(parent, e.message());
    } catch (const Error &e) {
        Messages::error(parent, e.message(), e.detail());
    } catch (const std::bad_alloc &) {
        Messages::error(parent, QStringLiteral("Не хватает памяти; действие не выполнено."));
    } catch (const std::exception &e) {
        // The library's words are English: they go to the details.
        Messages::error(parent, QStringLiteral("Непредвиденная ошибка; действие не выполнено."),
                        QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Messages::error(parent, QStringLiteral("Непредвиденная ошибка."));
    }
}

} // namespace lantira
