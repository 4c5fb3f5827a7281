#pragma once

#include "data/notices.h"

#include <QDate>
#include <QObject>
#include <QVector>

class QTimer;

namespace lantira {

class Database;
class Notifier;

// Tells the person logged in what others did for them: at login one summary of what happened
// while they were away, then each new task, verdict or arrived report as a desktop notice. Their
// mark is stored after telling, so neither this copy, another copy of theirs nor their next login
// tells anything twice. Reminders of deadlines come the same ways, each once per task and kind.
class NoticeCenter final : public QObject
{
    Q_OBJECT

public:
    NoticeCenter(Database &db, qint64 person, Notifier &notifier, QObject *parent = nullptr);

    // Reads what happened since the stored mark and returns its summary, empty when there is
    // nothing; at the person's very first login it only stores the mark. A failure is logged and
    // leaves the summary empty.
    QString start();
    // Tells, one desktop notice each, what happened since the last telling (from start() on).
    // A failure to read is logged and the next check tries again.
    void check();

    // How many notices about the person's own tasks (new tasks and verdicts) they have not yet
    // looked at in their tasks window.
    int unseenTasks() const { return m_unseenTasks; }
    void clearUnseenTasks();

    // Whether a notice leads to the person's tasks window rather than to the event's card.
    static bool aboutOwnTask(const notices::Notice &notice);

    // Gives, one desktop notice each (the first few, then one that counts the rest), the reminders
    // of deadlines not given yet, as of `today`. Also run by a timer from start() on, so that a
    // deadline passing while the program runs is told.
    void checkReminders(const QDate &today = QDate::currentDate());
    // How many days before a deadline its executor is reminded: the person's setting, kept with
    // the program's other settings.
    static int reminderDays();
    static void setReminderDays(int days);
    static constexpr int MaxReminderDays = 60;
    // The desktop notice that counts reminders not shown one by one (%1: how many).
    static inline const QString MoreReminders = QStringLiteral("Ещё напоминаний о сроках: %1");

signals:
    void unseenTasksChanged(int count);
    // The user clicked the desktop notice of `notice`.
    void opened(const notices::Notice &notice);

private:
    // Stores the mark; a database that takes no writes (read-only) is logged and lived with.
    void storeMark();
    // The reminders due now, stored as given; empty (logged) when they cannot be read.
    QVector<notices::Notice> takeReminders(const QDate &today);

    Database &m_db;
    qint64 m_person = 0;
    Notifier &m_notifier;
    bool m_started = false;
    notices::Mark m_mark;
    // What was shown on the desktop, by its id there.
    QVector<notices::Notice> m_shown;
    int m_unseenTasks = 0;
    QTimer *m_reminderTimer = nullptr;
};

} // namespace lantira
