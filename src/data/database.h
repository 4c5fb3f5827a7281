#pragma once

#include "error.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

struct sqlite3;

namespace lantira {

// Phrases of the messages about the database file, which tests look for too.
namespace databaseTexts {
inline const QString Damaged = QStringLiteral("повреждён");
inline const QString CheckCommand = QStringLiteral("lantira-admin check");
inline const QString ReadOnly = QStringLiteral("доступен только для чтения");
inline const QString NotWritable = QStringLiteral("нельзя записывать");
inline const QString Full = QStringLiteral("не хватает места");
} // namespace databaseTexts

// One open connection to a Лантира database file.
class Database final
{
public:
    enum class OpenMode { ExistingOnly, CreateNew };

    // Opens `path`. ExistingOnly never creates a file and checks that it is a database of
    // this program with a schema version this build knows, that can be written; CreateNew refuses
    // an existing file. Anything but a regular file at `path` or at the names of its companion
    // files is refused before it is opened.
    explicit Database(const QString &path, OpenMode mode = OpenMode::ExistingOnly);
    ~Database();
    Q_DISABLE_COPY_MOVE(Database)

    QSqlDatabase &sql() { return m_db; }
    sqlite3 *handle() const;
    QString path() const { return m_path; }
    QString connectionName() const { return m_connectionName; }

    // Runs one statement with values bound by name (":p1" -> "p1"); throws Error on failure.
    QSqlQuery exec(const QString &statement, const QVariantMap &params = {});
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &statement, const QVariantMap &params = {});

    // Nested writing transactions: the outermost one runs BEGIN IMMEDIATE and COMMIT.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_depth > 0; }

    // A number that changes when another connection (another copy of the program) has committed
    // a change; this connection's own writes leave it as it is. Compare it with its last value.
    qint64 changesByOthers();

    // How long a statement waits for another copy's lock before it fails.
    static constexpr int LockWaitMs = 15000;
    // Called once each time a statement starts to wait for another copy's lock (so the window can
    // show that it waits); never called when the lock is free.
    void setLockWaitNotice(std::function<void()> notice) { m_lockWaitNotice = std::move(notice); }

    // Throws with a readable message when `path` is not an openable database of this program.
    static void checkFile(const QString &path);

    // The failure that the engine reports with `code` (an SQLite result code, extended or not),
    // told in Russian, with the engine's own words as its detail.
    Error failure(int code) const;

    // Whether `path` names the file of a database this process has open, or one of its companions
    // (-wal, -shm, -journal), under any name or link; a file not yet there counts by its name.
    // Such a file is never opened beside the connection (closing the descriptor would drop the
    // locks SQLite holds on it for this whole process) nor replaced.
    static bool isDatabaseFile(const QString &path);

private:
    void checkIdentity();
    void ensureWritable();
    // Throws the failure to open or first read the file, told by its real cause.
    [[noreturn]] void failToOpen(const QSqlError &error);
    Error failure(const QSqlError &error) const;
    void configure();
    void registerFunctions();

    QString m_path;
    QString m_connectionName;
    QSqlDatabase m_db;
    int m_depth = 0;
    bool m_rollbackOnly = false;
    std::function<void()> m_lockWaitNotice;
    QElapsedTimer m_lockWait;
    static int onBusy(void *self, int attempt);
};

// All of it stored or none: rolls back unless commit() was called.
class Transaction final
{
public:
    explicit Transaction(Database &db) : m_db(db) { m_db.begin(); }
    ~Transaction()
    {
        if (!m_done) {
            try {
                m_db.rollback();
            } catch (...) {
            }
        }
    }
    void commit()
    {
        m_db.commit();
        m_done = true;
    }
    Q_DISABLE_COPY_MOVE(Transaction)

private:
    Database &m_db;
    bool m_done = false;
};

} // namespace lantira
