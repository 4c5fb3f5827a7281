#pragma once

#include "error.h"
#include "rowstore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace lantira {

// Phrases of the messages about the database file, which tests look for too.
namespace databaseTexts {
inline const QString Damaged = QStringLiteral("повреждён");
inline const QString CheckCommand = QStringLiteral("lantira-admin check");
inline const QString ReadOnly = QStringLiteral("доступен только для чтения");
inline const QString NotWritable = QStringLiteral("нельзя записывать");
inline const QString Full = QStringLiteral("не хватает места");
inline const QString UpgradeCommand = QStringLiteral("lantira-admin upgrade");
// Follows the message about a missing database file: how to get one.
inline const QString HowToCreate = QStringLiteral(
    "Создайте базу в этой папке командой «lantira-admin init» (пустая база) или «lantira-admin demo» "
    "(демонстрационная), запустите программу в папке с базой («lantira --workdir ПАПКА») либо укажите адрес "
    "базы на сервере PostgreSQL в файле lantira.ini этой папки ([database] url=postgresql://…).");
// A file copied to a server refuses every write and the start-up: %1 the file, %2 the server's
// address as lantira.ini takes it, %3 when it moved.
inline const QString MovedToServer = QStringLiteral(
    "База данных «%1» перенесена на сервер PostgreSQL %3 и в этом файле больше не изменяется, чтобы работа не "
    "осталась в нём незамеченной; ничего не записано. Работайте с базой данных на сервере: в файле lantira.ini "
    "рабочей папки укажите в разделе [database] строку url=%2");
// A file that a command would create is there already; %1 the file.
inline const QString FileExists = QStringLiteral("Файл «%1» уже существует; он не будет заменён.");
// %1: the text up to its NUL character (shown as \0), shortened.
inline const QString NulCharacter = QStringLiteral(
    "В тексте «%1» есть нулевой символ (\\0, код 0): база данных такой текст не хранит. Уберите этот символ; "
    "ничего не записано.");
// The first words of what the user reads while the program waits for a server that does not
// answer, and of the failure when it gives up.
inline const QString ServerNotAnswering = QStringLiteral("Сервер не отвечает…");
inline const QString ConnectingToServer = QStringLiteral("Подключение к серверу");
} // namespace databaseTexts

// A wait for the server under way, for a window to show.
struct ServerWait
{
    enum class Kind { Connecting, Answer };
    Kind kind = Kind::Answer;
    QString host;   // "server:5432"
    QString server; // «база» на сервере server:5432
    qint64 waitedMs = 0;
    // Waited long enough that the user is told and may stop waiting.
    bool tell = false;
    // The wait is over (the last call for it).
    bool finished = false;
};
// Called again and again (every few hundredths of a second) on the thread that waits while the
// server takes its time, and once more when the wait is over; returns false when the user stops
// waiting. Without one the program waits without telling anybody, up to the same bounds.
using ServerWaitNotice = std::function<bool(const ServerWait &)>;

// Phrases of the messages about signing in to a server, which tests look for too.
namespace serverTexts {
inline const QString WrongPassword = QStringLiteral("неверный пароль");
inline const QString NoPasswordFile = QStringLiteral("нет файла паролей");
inline const QString NoPasswordLine = QStringLiteral("нет строки для этого сервера");
inline const QString PasswordFileOpen = QStringLiteral("доступен не только владельцу");
inline const QString ChmodCommand = QStringLiteral("chmod 600");
} // namespace serverTexts

class EngineFace;

// One open connection to a Лантира database: a file, or a database on a PostgreSQL server named
// by a postgresql:// address.
class Database final
{
public:
    // ForUpgrade is ExistingOnly that also takes a schema older than this build's (see schema::upgrade).
    // ExistingOrBlank is ExistingOnly that also takes a server database without any table yet
    // (blank() tells), for a command that fills a database whole.
    enum class OpenMode { ExistingOnly, CreateNew, ForUpgrade, ExistingOrBlank };

    // Opens `path`. ExistingOnly never creates a file and checks that it is a database of
    // this program with a schema version this build knows, that can be written; CreateNew refuses
    // an existing file. Anything but a regular file at `path` or at the names of its companion
    // files is refused before it is opened.
    // A file it creates (CreateNew) is for its owner only (mode 0600), or with `group` for the owner
    // and that group (0660); SQLite gives its companion files the same mode.
    explicit Database(const QString &path, OpenMode mode = OpenMode::ExistingOnly, const QString &group = QString());
    ~Database();
    Q_DISABLE_COPY_MOVE(Database)

    QSqlDatabase &sql() { return m_db; }
    // What the engine behind this connection can do (engineface.h); chosen once, when it opened.
    EngineFace &engine() const { return *m_engine; }
    // Opened with ExistingOrBlank on a server database that has no table yet: no schema at all.
    bool blank() const { return m_blank; }
    // The key of the row the query has just inserted into a table with an `id` key.
    QVariant insertedKey(const QSqlQuery &query);
    QString path() const { return m_path; }
    QString connectionName() const { return m_connectionName; }
    int schemaVersion();

    // Runs one statement with values bound by name (":p1" -> "p1"); throws Error on failure.
    QSqlQuery exec(const QString &statement, const QVariantMap &params = {});
    // Every row of a SELECT with values bound by name, as a list holds them; throws Error on failure.
    RowStore readRows(const QString &statement, const QVariantMap &params = {});
    // A statement to run many times with positional values (bindValue(0, …)) through run().
    QSqlQuery prepare(const QString &statement);
    void run(QSqlQuery &query);
    // Throws when a query stepped through with next() stopped on an error rather than at its end.
    void checkDone(const QSqlQuery &query) const;
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &statement, const QVariantMap &params = {});

    // Nested transactions: the outermost one runs BEGIN IMMEDIATE (writing) or BEGIN (reading: one
    // consistent view, other copies' writes wait for nothing) and COMMIT. A writing one is refused
    // at its start on a file that has been moved to a server.
    enum class Access { Writing, Reading };
    void begin(Access access = Access::Writing);
    void commit();
    void rollback();
    bool inTransaction() const { return m_depth > 0; }

    // A file copied to a server by `lantira-admin copy`: the server's address and when.
    struct Moved
    {
        QString address;
        QDateTime at;
    };
    // Where this file has moved; nothing for a file in use, and always nothing for a server database.
    std::optional<Moved> moved();
    // Throws Refused (databaseTexts::MovedToServer) when this file has moved.
    void ensureNotMoved();
    // Marks this file as moved to the server database `address`, inside the open writing
    // transaction: once it commits, every copy of the program is refused its next write here.
    void markMoved(const QString &address);

    // Writes a consistent copy of the whole database to the new file `target` (page by page,
    // reporting bytes), inside whatever transaction is open. The copy appears under its name only
    // when complete; it is for the owner only, or for the group too when this file is writable for
    // its group.
    void copyTo(const QString &target, const std::function<bool(qint64, qint64)> &progress = {});

    // Hands the value of `column` in row `rowId` of `table` to `sink` in pieces of at most `piece`
    // bytes without ever holding it whole; a NULL value gives no pieces.
    void streamValue(const QString &table, const QString &column, qint64 rowId, qint64 piece,
                     const std::function<void(const QByteArray &)> &sink);

    // Runs a statement with positional values ("?") through the engine's fastest path for large
    // values: a QByteArray is bound as bytes, never converted or escaped on the way. `row`, when
    // given, receives the first column of each result row in turn, none of them kept.
    void execBytes(const QString &statement, const QVariantList &values,
                   const std::function<void(QByteArrayView)> &row = {});

    // After rows were written with their keys given (an import, a copy), new rows get keys above
    // them. The embedded engine does so by itself.
    // `given` holds keys another database gave out (keysGiven), deleted rows' included: new keys
    // go above those too, so a moved database never gives a key twice.
    void keysFollowRows(const QMap<QString, qint64> &given = {});
    // The highest key each table with a generated key has given out, by the table's declared name.
    QMap<QString, qint64> keysGiven();

    // What the engine finds wrong with the stored data; empty when sound. Quick skips the slower
    // checks where the engine has them.
    QStringList integrityProblems(bool quick);

    // A number that changes when another connection (another copy of the program) has committed
    // a change; this connection's own writes leave it as it is. Compare it with its last value.
    qint64 changesByOthers();

    // Connects again, to the same server database, as `role` with `password` (kept in memory only,
    // for reconnecting), outside any transaction. False when the server does not let them in; the
    // connection then stays as it was.
    bool signInAs(const QString &role, const QString &password);

    // How long a statement waits for another copy's lock before it fails.
    static constexpr int LockWaitMs = 15000;
    // Called once each time a statement starts to wait for another copy's lock (so the window can
    // show that it waits); never called when the lock is free.
    void setLockWaitNotice(std::function<void()> notice) { m_lockWaitNotice = std::move(notice); }

    // How every connection to a server tells the user that it waits (see ServerWait); set once,
    // before the first connection.
    static void setServerWaitNotice(ServerWaitNotice notice);

    // Whether `location` names a server database rather than a file.
    static bool isServerLocation(const QString &location);

    // Whether `path` names the file of a database this process has open, or one of its companions
    // (-wal, -shm, -journal), under any name or link; a file not yet there counts by its name.
    // Such a file is never opened beside the connection (closing the descriptor would drop the
    // locks SQLite holds on it for this whole process) nor replaced.
    static bool isDatabaseFile(const QString &path);
    // The files SQLite keeps beside the database file `path`, named after it (-wal, -shm, -journal).
    static QStringList companionFiles(const QString &path);

private:
    QSqlQuery execQuery(const QString &statement, const QVariantMap &params, bool forwardOnly);
    friend class SqliteEngine;
    friend class PostgresEngine;

    // What a failed statement throws; a transaction that the engine ends at a failure ends at once.
    Error failed(const QSqlError &error);
    void abandonTransaction();
    void ensureNotAbandoned() const;
    void noticeWriteOutsideTransaction(const QString &statement);

    QString m_path;
    QString m_connectionName;
    std::unique_ptr<EngineFace> m_engine;
    bool m_blank = false;
    // A transaction whose statement failed where the engine then ends it: rolled back already.
    bool m_abandoned = false;
    QSqlDatabase m_db;
    int m_depth = 0;
    bool m_rollbackOnly = false;
    bool m_writing = false;
    std::function<void()> m_lockWaitNotice;
};

// All of it stored or none: rolls back unless commit() was called.
class Transaction final
{
public:
    static constexpr Database::Access Reading = Database::Access::Reading;
    explicit Transaction(Database &db, Database::Access access = Database::Access::Writing) : m_db(db)
    {
        m_db.begin(access);
    }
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
