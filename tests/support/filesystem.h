#pragma once

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace lantira::test {

// A FIFO that notices whoever opens it and lets them go: a thread keeps opening its writing end
// without waiting, and once a reader is there writes a byte and closes it. A reader that would
// wait forever is released, so a test of "never opened" fails instead of hanging.
class WatchedFifo final
{
public:
    explicit WatchedFifo(const QString &path);
    ~WatchedFifo();
    Q_DISABLE_COPY_MOVE(WatchedFifo)

    bool created() const { return m_created; }
    bool wasOpened() const { return m_opened; }

private:
    QString m_path;
    bool m_created = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
    std::thread m_thread;
};

// While it lives, permission bits bind this thread even when it runs as root: the capabilities
// that override them are lowered, and raised again at the end. Without root nothing changes.
class PermissionBitsBind final
{
public:
    PermissionBitsBind();
    ~PermissionBitsBind();
    Q_DISABLE_COPY_MOVE(PermissionBitsBind)

    // False where the capabilities could not be lowered (the test then cannot show the case).
    bool active() const { return m_active; }

private:
    bool m_active = false;
    bool m_lowered = false;
};

// A small disk of its own: a tmpfs of `bytes` mounted on a temporary folder while it lives.
class SmallDisk final
{
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    Q_DISABLE_COPY_MOVE(SmallDisk)

    // False where this process may not mount (the test then cannot show the case).
    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// Every entry of a folder, hidden ones included, but the database and its companions.
QStringList entriesBesidesDatabase(const QString &folder);

} // namespace lantira::test

namespace lantira::test {

// Creates an empty database of this program at `path` with `people` rows in users, and closes it:
// no connection holds it, its write-ahead log is folded in, so its bytes can be changed directly.
void createClosedDatabase(const QString &path, int people = 0);

// Overwrites every page of a closed database but the first (its header and schema stay
// readable, every table becomes unreadable).
void garblePagesAfterFirst(const QString &path);

// Latin words of `text` once the names a Russian message may quote are taken out (res.dat and its
// companions, the admin commands, and `quoted`: paths, table names): the engine's English that
// reached a message.
QStringList englishWords(const QString &text, const QStringList &quoted = {});

} // namespace lantira::test
