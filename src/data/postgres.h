#pragma once

#include "database.h"
#include "error.h"

#include <QMap>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <thread>

class QSqlDatabase;

// What only PostgreSQL needs; used by PostgresEngine (postgresengine.h), the server's face of Database.
namespace lantira::postgres {

// "postgresql://user@host:port/dbname?sslmode=require" or "postgres://…".
bool isServerLocation(const QString &location);

// Where a server database is. The password never comes from here: libpq reads ~/.pgpass or
// PGPASSWORD itself.
struct ServerAddress
{
    QString host;
    int port = 5432;
    QString user;
    QString database;
    QStringList options; // libpq keywords passed through: "sslmode=require", …
    // Set only in memory, for a person who signed in with it; never part of a location.
    QString password;

    // «dbname» на сервере host:port — for messages; never holds a password.
    QString label() const;
};

// Throws Error for an address the program cannot use (a password in it included).
ServerAddress parse(const QString &location);

// How long the program waits for the server, in milliseconds.
struct WaitBounds
{
    // A statement unanswered this long: the user is told and may stop waiting, and a probe on a
    // second connection asks the server whether it still works on the statement.
    int noticeMs = 3000;
    // A connection not made this long: the "Подключение к серверу" window.
    int connectNoticeMs = 1000;
    // A connection not made this long fails.
    int connectMs = 10000;
    // A statement unanswered this long fails even while the server seems to work on it.
    int limitMs = 60000;
    // How long a probe waits for its own connection and answer.
    int probeMs = 5000;
    // After the cancel request of a cut statement: the wait before the socket is shut.
    int graceMs = 1000;
};
// The defaults, or what LANTIRA_SERVER_WAITS says ("notice,limit,connect" in seconds), so that
// tests need not wait a minute.
WaitBounds waitBounds();

// Keeps every wait on one server connection bounded. Qt's driver blocks in libpq without a
// timeout, so a watchdog thread looks at the connection's socket: when a statement goes
// unanswered, it asks the server on a second connection whether it is still at work on it, and
// when not (or past the limit, or when the user stops waiting) it sends a cancel request and then
// shuts the socket, so that the blocked call returns. With a ServerWaitNotice set, calls run on a
// worker thread while the waiting thread tells the user (its window stays drawn).
class Watch final
{
public:
    enum class Wait { Answer, Lock, Connecting };

    explicit Watch(const ServerAddress &address);
    ~Watch();
    Q_DISABLE_COPY_MOVE(Watch)

    // Opens `db` (set up by connect()); with a notice, first reaches the server without blocking,
    // so the user can cancel (Cancelled). Throws the translated failure.
    void open(QSqlDatabase &db);
    // Before the connection is closed.
    void detach();
    // Runs `call`, which talks to the server. Returns false when the user stopped waiting.
    bool run(const std::function<void()> &call, Wait wait);
    // Whether the connection was cut since it was opened, because the server did not answer.
    bool cut() const;
    // The failure of a command whose wait was cut.
    Error cutFailure() const;

    static void setNotice(ServerWaitNotice notice);

    // What the watch's threads share; it outlives the watch while a cancel request is under way.
    struct Shared;

private:
    void reach();
    std::shared_ptr<Shared> m_shared;
    ServerAddress m_address;
    WaitBounds m_bounds;
    std::thread m_watchdog;
    std::thread m_worker;
};

// Opens `db` (a QPSQL connection) at `address`, through `watch` when given; throws the
// translated failure.
void connect(QSqlDatabase &db, const ServerAddress &address, Watch *watch = nullptr);

// One translation of the server's and the driver's failures into what a user can act on.
// `lost` tells that the connection itself is gone, whatever the failed statement reported.
Error translate(const ServerAddress &address, const QSqlError &error, bool lost = false);
bool isConnectionLost(const QSqlError &error);
// Whether a failure to connect is the server refusing the user's name and password (a wrong
// password, or a role whose login is off).
bool isSignInRefusal(const Error &error);
// Whether a failed statement was refused by one of the rules the server keeps (serverrights.h);
// its message is then the program's own words for the refusal.
bool isRuleRefusal(const QSqlError &error);
QString ruleMessage(const QSqlError &error);
// Whether libpq holds `db`'s connection as broken (the server ended it, the network failed).
bool isBroken(const QSqlDatabase &db);

// The program's statements as PostgreSQL reads them: the Russian order and FORMAT have their own
// names there.
QString dialect(const QString &statement);

// Column types and the pieces of the schema that differ on this engine.
QString keyColumnType();
QString integerType();
QString dateTimeType();
QString binaryType();
// Made before the tables: the Russian order, FORMAT and the table that identifies the database.
QStringList preludeStatements();
// Removes a document's parts with its row.
QStringList deleteTrigger(const QString &store, const QString &table);
// Stamps the database with the application and the schema version.
QString identityStatement(int application, int version);
QString versionStatement(int version);

// The statements that put an advisory lock around a writing transaction: writers take turns,
// as on the embedded engine, so every check made inside a write still holds at its commit.
QString writeLockStatement(int application);
// Takes that lock only when it is free; one boolean, whether it did.
QString tryWriteLockStatement(int application);

// Other connections learn of a committed write through a notification on one channel: a writing
// transaction sends it just before its commit, and the server delivers it only if the commit
// succeeds.
QString listenStatement();
QString notifyStatement();

// Where a judging transaction tells the journal's triggers its note and whom the owner acts for
// (transaction-local settings).
inline const QString JudgementNoteSetting = QStringLiteral("lantira.note");
inline const QString JudgingPersonSetting = QStringLiteral("lantira.person");
// Takes the notifications that reached `db`'s connection and counts those sent by other
// connections. False when the connection is gone.
bool takeNotifications(QSqlDatabase &db, qint64 &fromOthers);

// Runs `statement` (placeholders $1, $2, …) on `db`'s connection through libpq: a QByteArray value
// goes as binary, any other as text, and the first column of each result row is handed to `row`
// as binary, one row at a time. Bytes are neither escaped nor converted on the way, as the driver
// would. Returns the failure, or an invalid QSqlError.
// Every step that waits for the server goes through `talk` (the rows are handed over on the
// calling thread).
QSqlError execBinary(QSqlDatabase &db, const QString &statement, const QVariantList &values,
                     const std::function<void(QByteArrayView)> &row = {},
                     const std::function<void(const std::function<void()> &)> &talk = {});

// After rows were copied in with their keys, the key generators continue above them and above
// the keys `given` elsewhere (a table's name in lower case → the highest key it gave out).
QStringList resetKeyStatements(const QStringList &tables, const QMap<QString, qint64> &given = {});
// The name of a table's key generator (the table bound as :t), and the highest key it gave out.
QString sequenceStatement();
QString givenKeyStatement(const QString &sequence);

// Creates or drops a whole database on the server of `maintenance` (an address of a database the
// user may connect to, such as "postgres"); for setting up and for tests.
void createDatabase(const QString &maintenance, const QString &name);
void dropDatabase(const QString &maintenance, const QString &name);
// `location` with its database name replaced by `name`.
QString withDatabase(const QString &location, const QString &name);
// `location` with its user name replaced by `user`.
QString withUser(const QString &location, const QString &user);

} // namespace lantira::postgres
