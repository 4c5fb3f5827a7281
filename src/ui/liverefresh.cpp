#include "liverefresh.h"

#include "data/database.h"
#include "data/dataset.h"
#include "data/error.h"
#include "guard.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace lantira {

ListRefresher::ListRefresher(QWidget *window, const QList<DataSet *> &lists, UnsavedInput unsaved)
    : QObject(window)
    , m_unsaved(std::move(unsaved))
{
    setObjectName(QStringLiteral("ListRefresher"));
    for (DataSet *list : lists)
        m_lists << list;
}

ListRefresher *ListRefresher::install(QWidget *window, const QList<DataSet *> &lists, UnsavedInput unsaved,
                                      bool f5Shortcut)
{
    auto *refresher = new ListRefresher(window, lists, std::move(unsaved));
    if (f5Shortcut) {
        auto *key = new QShortcut(QKeySequence(Qt::Key_F5), window);
        key->setContext(Qt::WindowShortcut);
        QObject::connect(key, &QShortcut::activated, window,
                         [window, refresher] { runGuarded(window, [refresher] { refresher->refreshNow(); }); });
    }
    return refresher;
}

ListRefresher *ListRefresher::of(const QWidget *window)
{
    return window ? window->findChild<ListRefresher *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QList<DataSet *> ListRefresher::lists() const
{
    QList<DataSet *> out;
    for (const QPointer<DataSet> &list : m_lists)
        if (list)
            out << list.data();
    return out;
}

void ListRefresher::refreshNow()
{
    // A list not opened yet has nothing to keep; it is read when the window opens it.
    for (DataSet *list : lists())
        if (list->isOpen())
            list->refresh();
    emit refreshed();
}

ChangeWatcher::ChangeWatcher(Database &db, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_timer(new QTimer(this))
{
    m_seen = m_db.changesByOthers();
    m_timer->setInterval(IntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { check(); });
    m_timer->start();
}

bool ChangeWatcher::userBusy() const
{
    if (m_db.inTransaction() || QApplication::activePopupWidget() || QApplication::mouseButtons() != Qt::NoButton)
        return true;
    // A command waiting for an answer shows a box or dialog of its own; a window of the program
    // opened from the main window is not a command in progress.
    if (!ListRefresher::of(QApplication::activeModalWidget()) && QApplication::activeModalWidget())
        return true;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            if (const ListRefresher *refresher = ListRefresher::of(window); refresher && refresher->hasUnsavedInput())
                return true;
    return false;
}

bool ChangeWatcher::check()
{
    if (userBusy())
        return false;
    try {
        const qint64 now = m_db.changesByOthers();
        m_timer->setInterval(IntervalMs);
        if (now == m_seen)
            return false;
        QList<ListRefresher *> refreshers;
        QList<DataSet *> lists;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            ListRefresher *refresher = ListRefresher::of(window);
            if (!window->isVisible() || !refresher)
                continue;
            refreshers << refresher;
            // A list two windows show is read once.
            for (DataSet *list : refresher->lists())
                if (list->isOpen() && !lists.contains(list))
                    lists << list;
        }
        m_timer->setInterval(IntervalMs);
        for (DataSet *list : lists)
            list->refresh();
        m_seen = now;
        for (ListRefresher *refresher : refreshers)
            emit refresher->refreshed();
        emit changedByOthers();
        return true;
    } catch (const Error &e) {
        // A list that cannot be read now (another copy holds the file) stays as it was; the change
        // stays unseen and the next check tries again, without a box every two seconds. A server
        // that does not answer (each try shows its wait) is asked less and less often.
        if (dynamic_cast<const Cancelled *>(&e) || e.message().startsWith(databaseTexts::ServerNotAnswering))
            m_timer->setInterval(std::min(m_timer->interval() * 2, SlowestIntervalMs));
        return false;
    }
}

} // namespace lantira
