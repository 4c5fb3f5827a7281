/*
 * Compares the database with the person's stored mark and turns the difference into a login
 * summary or desktop notices. start() has to read that mark first: until it has, check() and
 * checkReminders() return at once. News comes from newsFor() and moves m_mark on; reminders come
 * through takeReminders(), which records them as given. What either puts on the desktop is
 * appended to m_shown, whose indexes serve as notice ids, so a click finds its notice again.
 * Database errors are logged here and not passed on.
 */
#include "noticecenter.h"

#include "data/database.h"
#include "data/error.h"
#include "notifier.h"
#include "usersettings.h"

#include <QTimer>
#include <QtGlobal>

#include <algorithm>

namespace lantira {

namespace {

void logFailure(const char *what, const Error &e)
{
    qWarning("%s: %s %s", what, qUtf8Printable(e.message()), qUtf8Printable(e.detail()));
}

const QString ReminderDaysKey = QStringLiteral("reminders/days");
// A deadline passes at midnight, not at another copy's commit: looked at this often.
constexpr int ReminderCheckMs = 10 * 60 * 1000;
// Desktop notices of reminders shown one by one at a time; the rest are counted in one more.
constexpr int RemindersShown = 5;

} // namespace

NoticeCenter::NoticeCenter(Database &db, qint64 person, Notifier &notifier, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_person(person)
    , m_notifier(notifier)
{
    // An id is an index into m_shown. That list only grows, so an id stays valid while this object
    // lives; an id outside it is ignored.
    connect(&m_notifier, &Notifier::clicked, this, [this](int id) {
        if (id >= 0 && id < m_shown.size())
            emit opened(m_shown.at(id));
    });
}

bool NoticeCenter::aboutOwnTask(const notices::Notice &notice)
{
    return notice.kind != notices::Kind::ReportArrived && notice.kind != notices::Kind::SupervisedOverdue;
}

int NoticeCenter::reminderDays()
{
    bool ok = false;
    // A missing or non-numeric value leaves ok false and gives the default, and so does one out of
    // range: a stored 75 is not cut to 60 here, while setReminderDays(75) stores 60.
    const int days = userSettings().value(ReminderDaysKey).toInt(&ok);
    return ok && days >= 0 && days <= MaxReminderDays ? days : notices::DefaultReminderDays;
}

void NoticeCenter::setReminderDays(int days)
{
    userSettings().setValue(ReminderDaysKey, std::clamp(days, 0, MaxReminderDays));
}

QVector<notices::Notice> NoticeCenter::takeReminders(const QDate &today)
{
    try {
        const QVector<notices::Notice> due = notices::remindersFor(m_db, m_person, reminderDays(), today);
        // Recorded before the caller shows them: if this throws, the list is dropped and none is
        // told.
        notices::storeReminded(m_db, m_person, due);
        return due;
    } catch (const Error &e) {
        logFailure("Не удалось прочитать напоминания о сроках", e);
        return {};
    }
}

void NoticeCenter::checkReminders(const QDate &today)
{
    if (!m_started)
        return;
    const QVector<notices::Notice> due = takeReminders(today);
    for (qsizetype i = 0; i < due.size(); ++i) {
        // With 8 due, indexes 0 to 4 are shown singly and index 5 gives one notice counting 8 - 5
        // = 3, whose click opens the sixth reminder. Exactly 5 need no counting notice.
        if (i == RemindersShown) {
            m_notifier.show(notices::title(due.at(i)), MoreReminders.arg(due.size() - RemindersShown), int(m_shown.size()));
            m_shown.append(due.at(i));
            break;
        }
        // The id is the index the reminder is about to get, so the size is read before the append.
        m_notifier.show(notices::title(due.at(i)), notices::text(due.at(i)), int(m_shown.size()));
        m_shown.append(due.at(i));
    }
}

QString NoticeCenter::start()
{
    try {
        bool found = false;
        const notices::Mark stored = notices::storedMark(m_db, m_person, &found);
        m_started = true;
        if (!m_reminderTimer) {
            m_reminderTimer = new QTimer(this);
            m_reminderTimer->setInterval(ReminderCheckMs);
            connect(m_reminderTimer, &QTimer::timeout, this, [this] { checkReminders(); });
            m_reminderTimer->start();
        }
        QVector<notices::Notice> news;
        if (!found) {
            // The first login: what happened before the person used the program is not news, nor
            // are the deadlines as they stand (the tasks window marks those past).
            m_mark = notices::currentMark(m_db);
            storeMark();
            // The returned list is not needed: the call records the present deadlines as given, so
            // the timer does not tell them later.
            takeReminders(QDate::currentDate());
            return {};
        } else {
            const notices::News since = notices::newsFor(m_db, m_person, stored);
            m_mark = since.mark;
            if (!(m_mark == stored))
                storeMark();
            news = since.notices;
        }
        // Deadlines are no news of others: told at every login until given.
        const QVector<notices::Notice> reminders = takeReminders(QDate::currentDate());
        return news.isEmpty() && reminders.isEmpty() ? QString() : notices::summary(news, reminders);
    } catch (const Error &e) {
        logFailure("Не удалось прочитать, что произошло без вас", e);
        return {};
    }
}

void NoticeCenter::check()
{
    if (!m_started)
        return;
    notices::News news;
    try {
        // Another copy of the person's may have told some already.
        const notices::Mark stored = notices::storedMark(m_db, m_person);
        // The later of each part wins: tasks 10 and journal 7 here against 8 and 9 stored give 10
        // and 9. A stored mark that lags behind after a failed storeMark() therefore repeats
        // nothing.
        const notices::Mark from{std::max(m_mark.tasks, stored.tasks), std::max(m_mark.journal, stored.journal),
                                 std::max(m_mark.reports, stored.reports)};
        news = notices::newsFor(m_db, m_person, from);
    } catch (const Error &e) {
        logFailure("Не удалось проверить новые уведомления", e);
        return;
    }
    m_mark = news.mark;
    // Without notices the mark moves on in memory only, so a quiet check writes nothing.
    if (news.notices.isEmpty())
        return;
    storeMark();
    int ownTasks = 0;
    for (const notices::Notice &notice : news.notices) {
        m_notifier.show(notices::title(notice), notices::text(notice), int(m_shown.size()));
        m_shown.append(notice);
        if (aboutOwnTask(notice))
            ++ownTasks;
    }
    if (ownTasks > 0) {
        // Adds up over checks until clearUnseenTasks(); the signal carries the total, not the
        // increase.
        m_unseenTasks += ownTasks;
        emit unseenTasksChanged(m_unseenTasks);
    }
}

void NoticeCenter::clearUnseenTasks()
{
    if (m_unseenTasks == 0)
        return;
    m_unseenTasks = 0;
    emit unseenTasksChanged(0);
}

void NoticeCenter::storeMark()
{
    try {
        notices::storeMark(m_db, m_person, m_mark);
    } catch (const Error &e) {
        logFailure("Не удалось сохранить отметку уведомлений", e);
    }
}

} // namespace lantira
