#include "guard.h"

#include "data/database.h"
#include "data/error.h"
#include "messages.h"

#include "controlsfont.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <new>

namespace lantira {

namespace {

// The small window of a long wait for the server; its button (and Escape, and closing it) stops
// waiting.
class ServerWaitWindow final : public QDialog
{
public:
    explicit ServerWaitWindow(ServerWait::Kind kind)
    {
        setObjectName(QLatin1String(ServerWaitWindowName));
        setWindowTitle(Messages::title());
        setWindowModality(Qt::ApplicationModal);
        auto *layout = new QVBoxLayout(this);
        m_headline = new QLabel(this);
        QFont bold = m_headline->font();
        bold.setBold(true);
        m_headline->setFont(bold);
        m_text = new QLabel(this);
        m_text->setWordWrap(true);
        m_text->setMinimumWidth(360);
        m_button = new QPushButton(kind == ServerWait::Kind::Connecting ? QStringLiteral("Отмена") : QStringLiteral("Прекратить ожидание"), this);
        m_button->setObjectName(QLatin1String(StopWaitingButtonName));
        m_button->setAutoDefault(false);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(m_button);
        layout->addWidget(m_headline);
        layout->addWidget(m_text);
        layout->addLayout(buttons);
        setControlsFont(this, 13);
        m_headline->setFont(bold);
        connect(m_button, &QPushButton::clicked, this, [this] { stop(); });
    }

    void show(const ServerWait &wait)
    {
        const qint64 seconds = wait.waitedMs / 1000;
        if (wait.kind == ServerWait::Kind::Connecting) {
            m_headline->setText(QStringLiteral("%1 %2…").arg(databaseTexts::ConnectingToServer, wait.host));
            m_text->setText(QStringLiteral("База данных %1. Ожидание: %2 с.").arg(wait.server).arg(seconds));
        } else {
            m_headline->setText(databaseTexts::ServerNotAnswering);
            m_text->setText(QStringLiteral("База данных %1 не отвечает уже %2 с. Можно подождать ещё или прекратить "
                                           "ожидание: тогда команда не будет выполнена, а следующая команда "
                                           "подключится к серверу заново.")
                                .arg(wait.server)
                                .arg(seconds));
        }
        if (!isVisible()) {
            QDialog::show();
            m_button->setFocus();
        }
    }
    bool stopped() const { return m_stopped; }
    void reject() override { stop(); }

private:
    void stop()
    {
        m_stopped = true;
        m_button->setEnabled(false);
    }

    QLabel *m_headline = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_button = nullptr;
    bool m_stopped = false;
};

} // namespace

void showServerWaits()
{
    Database::setServerWaitNotice([](const ServerWait &wait) {
        static QPointer<ServerWaitWindow> window;
        if (wait.finished) {
            delete window;
            return true;
        }
        if (!wait.tell) {
            // Drawn, but nothing the user does reaches a window yet, and no timer starts another
            // call: both wait until the answer, as they would have before.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
            return true;
        }
        if (!window)
            window = new ServerWaitWindow(wait.kind);
        window->show(wait);
        // The window is modal: what the user does reaches only it.
        QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
        return !window->stopped();
    });
}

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
