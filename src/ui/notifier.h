#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

namespace lantira {

// Shows short notices outside the program's windows and says which one the user clicked.
class Notifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Shows a notice; `id` comes back with clicked() when the user clicks it.
    virtual void show(const QString &title, const QString &text, int id) = 0;

signals:
    void clicked(int id);
};

// The desktop's notifications (org.freedesktop.Notifications on the session bus). Without a
// session bus or a service answering there, a notice is simply not shown.
class DesktopNotifier final : public Notifier
{
    Q_OBJECT

public:
    explicit DesktopNotifier(QObject *parent = nullptr);

    void show(const QString &title, const QString &text, int id) override;

    // The name the notices go out under.
    static inline const QString ApplicationName = QStringLiteral("Лантира");
    // The caption of a notice's action that opens what it is about.
    static inline const QString OpenAction = QStringLiteral("Открыть");

private Q_SLOTS:
    void actionInvoked(uint notification, const QString &action);
    void notificationClosed(uint notification, uint reason);

private:
    struct Pending
    {
        QString title;
        QString text;
        int id = 0;
    };
    void send(const Pending &notice);

    bool m_connected = false;
    // Notices wait for the service's capabilities, which decide how their text goes out.
    bool m_ready = false;
    QList<Pending> m_pending;
    // The service takes simple markup in the text; then the text's own < and & are escaped.
    bool m_markup = false;
    // The service's numbers of the notices shown, to ours.
    QHash<uint, int> m_ids;
};

} // namespace lantira
