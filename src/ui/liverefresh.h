#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QTimer;
class QWidget;

namespace lantira {

class Database;
class DataSet;

// What a window re-reads when the user presses F5 and when another copy changed the database:
// its open lists, each keeping its sort, filter and current row. Lives as a child of the window.
class ListRefresher final : public QObject
{
    Q_OBJECT

public:
    // Whether the window holds input the user has not stored yet.
    using UnsavedInput = std::function<bool()>;

    // Installs the refresher on `window`. With `f5Shortcut` F5 anywhere in the window re-reads;
    // a window that offers the command in a menu gives the key to its menu item instead.
    static ListRefresher *install(QWidget *window, const QList<DataSet *> &lists, UnsavedInput unsaved = {},
                                  bool f5Shortcut = true);
    // The refresher installed on `window`, or nullptr.
    static ListRefresher *of(const QWidget *window);

    QList<DataSet *> lists() const;
    bool hasUnsavedInput() const { return m_unsaved && m_unsaved(); }
    // Re-reads the open lists at once (F5); a failure is the caller's to show.
    void refreshNow();

signals:
    // After the lists were re-read, by F5 or because another copy changed the database.
    void refreshed();

private:
    ListRefresher(QWidget *window, const QList<DataSet *> &lists, UnsavedInput unsaved);

    QList<QPointer<DataSet>> m_lists;
    UnsavedInput m_unsaved;
};

// Notices what other copies of the program store and re-reads the lists of the shown windows,
// but never while the user is busy: a message box, file dialog, progress dialog or menu is open,
// a mouse button is held, a write is under way, or a shown window holds unsaved input. A change
// noticed then is re-read at the first check after.
class ChangeWatcher final : public QObject
{
    Q_OBJECT

public:
    static constexpr int IntervalMs = 2000;
    // While the server does not answer, the interval doubles up to this.
    static constexpr int SlowestIntervalMs = 32000;

    // Starts checking every IntervalMs; a change made before this counts from the first check.
    explicit ChangeWatcher(Database &db, QObject *parent = nullptr);

    // One check now; returns whether the lists were re-read.
    bool check();
    // Whether the user is in the middle of something a re-reading must not disturb.
    bool userBusy() const;

signals:
    // After a check found other copies' changes and the shown lists were re-read.
    void changedByOthers();

private:
    Database &m_db;
    QTimer *m_timer = nullptr;
    qint64 m_seen = 0;
};

} // namespace lantira
