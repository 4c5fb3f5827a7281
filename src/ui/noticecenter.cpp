/*
 * Turns database changes into notices for one person, using a mark of how far they have been told.
 * start() must run first: it reads the stored mark and returns a summary, and check() does nothing
 * until that read has succeeded. Each check() then moves the mark on, shows what is new and
 * updates the unseen count. Database errors are logged here and not passed to the caller.
 */
#include "noticecenter.h"

#include "data/database.h"
#include "data/error.h"
#include "notifier.h"

#include <QtGlobal>

#include <algorithm>

namespace lantira {

namespace {

void logFailure(const char *what, const Error &e)
{
    qWarning("%s: %s %s", what, qUtf8Printable(e.message()), qUtf8Printable(e.detail()));
}

} // namespace

NoticeCenter::NoticeCenter(Database &db, qint64 person, Notifier &notifier, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_person(person)
    , m_notifier(notifier)
{
    // An id is an index into m_shown, which only grows, so older notices stay clickable.
    connect(&m_notifier, &Notifier::clicked, this, [this](int id) {
        if (id >= 0 && id < m_shown.size())
            emit opened(m_shown.at(id));
    });
}

bool NoticeCenter::aboutOwnTask(const notices::Notice &notice)
{
    return notice.kind != notices::Kind::ReportArrived;
}

QString NoticeCenter::start()
{
    try {
        bool found = false;
        const notices::Mark stored = notices::storedMark(m_db, m_person, &found);
        m_started = true;
        if (!found) {
            // The first login: what happened before the person used the program is not news.
            m_mark = notices::currentMark(m_db);
            storeMark();
            return {};
        }
        const notices::News news = notices::newsFor(m_db, m_person, stored);
        m_mark = news.mark;
        if (!(m_mark == stored))
            storeMark();
        return news.notices.isEmpty() ? QString() : notices::summary(news.notices);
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
        // The larger value wins for each counter separately: own tasks 10 and journal 7 against
        // stored 12 and 5 give 12 and 7.
        const notices::Mark from{std::max(m_mark.tasks, stored.tasks), std::max(m_mark.journal, stored.journal),
                                 std::max(m_mark.reports, stored.reports)};
        news = notices::newsFor(m_db, m_person, from);
    } catch (const Error &e) {
        logFailure("Не удалось проверить новые уведомления", e);
        return;
    }
    m_mark = news.mark;
    if (news.notices.isEmpty())
        return;
    // Stored before showing; if the write fails, m_mark in memory still stops this copy from
    // repeating them.
    storeMark();
    int ownTasks = 0;
    for (const notices::Notice &notice : news.notices) {
        // The size before the append is the index this notice gets: with three shown, its id is 3.
        m_notifier.show(notices::title(notice), notices::text(notice), int(m_shown.size()));
        m_shown.append(notice);
        if (aboutOwnTask(notice))
            ++ownTasks;
    }
    if (ownTasks > 0) {
        // One signal per check carries the running total: 2 unseen plus 3 new emits 5.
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
