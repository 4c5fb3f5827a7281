/*
 * Sends notices to the desktop's notification service over D-Bus without blocking. The constructor
 * subscribes to the service's signals and asks for its capabilities; until that reply arrives,
 * show() queues notices, and afterwards it sends them directly. Each successful send records the
 * service's number against the caller's id, which is how a later click is traced back to
 * clicked(). Closing a notice drops that record.
 */
#include "notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

namespace lantira {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
// The action a click on the notice itself invokes.
const QString DefaultAction = QStringLiteral("default");

// Service is passed twice because the bus name and the interface name are the same.
QDBusMessage call(const QString &method)
{
    return QDBusMessage::createMethodCall(Service, Path, Service, method);
}

} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent)
    : Notifier(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    m_connected = true;
    bus.connect(Service, Path, Service, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(Service, Path, Service, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
    // Asked without waiting: a bus without the service answers with an error, which leaves it plain.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isValid())
            m_markup = reply.value().contains(QStringLiteral("body-markup"));
        // Set on an error reply too, so the queue is always released; m_markup must be settled
        // before the loop because send() reads it.
        m_ready = true;
        for (const Pending &notice : std::as_const(m_pending))
            send(notice);
        m_pending.clear();
        watcher->deleteLater();
    });
}

void DesktopNotifier::show(const QString &title, const QString &text, int id)
{
    if (!m_connected)
        return;
    if (m_ready)
        send({title, text, id});
    else
        m_pending.append({title, text, id});
}

void DesktopNotifier::send(const Pending &notice)
{
    // The desktop entry lets the desktop group the notices under the program and find its icon.
    QVariantMap hints;
    if (const QString entry = QGuiApplication::desktopFileName(); !entry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), entry);
    QDBusMessage notify = call(QStringLiteral("Notify"));
    // The 0 asks for a new notice instead of replacing one, the action list pairs a key with its
    // caption, and -1 leaves the display time to the service.
    notify << ApplicationName << uint(0) << QStringLiteral("lantira") << notice.title
           << (m_markup ? notice.text.toHtmlEscaped() : notice.text) << QStringList{DefaultAction, OpenAction} << hints
           << -1;
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify), this);
    // The id is copied because `notice` may be a temporary from show() or a queue entry, gone
    // before the reply arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, id = notice.id] {
        const QDBusPendingReply<uint> reply = *watcher;
        // A failed send leaves no entry, so no click can be reported for it.
        if (reply.isValid())
            m_ids.insert(reply.value(), id);
        watcher->deleteLater();
    });
}

void DesktopNotifier::actionInvoked(uint notification, const QString &action)
{
    // Every program's notices come through here; only ours are known.
    const auto it = m_ids.constFind(notification);
    if (it != m_ids.cend() && action == DefaultAction)
        emit clicked(it.value());
}

void DesktopNotifier::notificationClosed(uint notification, uint)
{
    // Keeps the map to open notices; numbers that are not in it are ignored.
    m_ids.remove(notification);
}

} // namespace lantira
