#pragma once

#include "access.h"
#include "database.h"
#include "documents.h"
#include "rowstore.h"
#include "schema.h"

#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lantira {

// Who may sign in and what they may do, as one engine keeps it (see access.h, which callers use).
// A file keeps its people in `users` alone: a password hash each, checked by the program; a
// server database gives every person a role of their own and enforces their rights itself.
class Rights
{
public:
    virtual ~Rights() = default;
    virtual void install(Database &db) = 0;
    virtual QStringList giveRoles(Database &db) = 0;
    virtual void personAdded(Database &db, qint64 person, bool supervisor, bool canLogIn, const QString &password) = 0;
    virtual void passwordChanged(Database &db, qint64 person, const QString &password) = 0;
    virtual void loginChanged(Database &db, qint64 person, bool allowed) = 0;
    virtual void kindChanged(Database &db, qint64 person, bool supervisor) = 0;
    virtual QString directoryRole(Database &db) = 0;
    virtual QString directoryLocation(Database &db) = 0;
    virtual void setDirectoryPassword(Database &db, const QString &password) = 0;
    virtual bool signIn(Database &db, qint64 person, const QString &password) = 0;
    // Every person's server role and whether it may sign in, by key; empty where people have none.
    virtual QMap<qint64, access::ServerLogin> serverLogins(Database &db) = 0;
    virtual bool readsEverything(Database &db) = 0;
};

// Everything in which the engines differ, behind one face: where a database is and how it is
// named, opening and checking it, the statements' dialect, the schema's pieces, writing
// transactions and their lock, other copies' commits, document parts, keys, failures in Russian,
// the people's rights. One implementation per engine (sqliteengine.*, postgresengine.*), chosen
// once by the location (forLocation); no other file asks which engine it has, only what it can.
class EngineFace
{
public:
    virtual ~EngineFace() = default;

    // The engine for `location`; `db` is the connection it serves, or none for questions about
    // the place alone (its label, its schema version, databases beside it).
    static std::unique_ptr<EngineFace> forLocation(const QString &location, Database *db = nullptr);
    // Whether `location` names a database on a server rather than a file.
    static bool isServerLocation(const QString &location);
    static void setServerWaitNotice(ServerWaitNotice notice);

    // The place.
    // How messages name the database (never with a password).
    virtual QString label() const = 0;
    // The schema version this build works with here.
    virtual int currentSchemaVersion() const = 0;
    // A new, empty database beside this one, named `name`: its location. Dropped whole again by
    // dropDatabase. For setting up and for tests; refused where the engine keeps none beside.
    virtual QString createDatabase(const QString &name) = 0;
    virtual void dropDatabase(const QString &name) = 0;

    // What the engine can do, for the callers that behave differently by it.
    // `users.pass` holds the people's password hashes, checked by the program; otherwise the
    // engine checks passwords itself and keeps no hash.
    virtual bool keepsPasswordHashes() const = 0;
    // The database is one file on this machine: a new one is built in a temporary file and renamed
    // into place, its pages can be damaged, and the admin tool speaks of it as a file.
    virtual bool wholeInOneFile() const = 0;
    // The database can carry the mark of a move to a server (see Database::markMoved).
    virtual bool marksMoves() const = 0;
    virtual Rights &rights() = 0;

    // The connection (called by Database only).
    virtual void open(Database::OpenMode mode, const QString &group) = 0;
    // Before the connection is closed for good.
    virtual void close() {}
    virtual int schemaVersion() = 0;
    virtual Error failure(const QSqlError &error) const = 0;
    // A rule the database keeps refused the statement: its words, as a refusal.
    virtual std::optional<QString> ruleRefusal(const QSqlError &) const { return std::nullopt; }
    // Before a statement is sent: a lost connection is opened again.
    virtual void beforeStatement() {}
    // Runs `call`, which talks to the engine (bounded and shown where waits can be long).
    virtual void talk(const std::function<void()> &call) { call(); }
    virtual QString dialect(const QString &statement) const { return statement; }
    // Answers are read whole by exec, so that stepping through them never waits.
    virtual bool readsAnswersWhole() const = 0;
    // A statement that the engine's driver cannot prepare goes as it is.
    virtual bool runsUnprepared(const QString &, const QVariantMap &) const { return false; }
    // After a statement ran outside any transaction.
    virtual void afterStatement(const QString &) {}
    virtual QVariant insertedKey(const QSqlQuery &query) = 0;
    // The whole answer of a SELECT (already in this engine's dialect) read by the engine itself,
    // without the driver's copy of every value; none where the driver's rows are read instead.
    virtual std::optional<RowStore> readRows(const QString &, const QVariantMap &) { return std::nullopt; }
    // The outermost transaction's start; a writing one waits for other writers.
    virtual void begin(Database::Access access) = 0;
    // Just before the outermost writing transaction commits.
    virtual void beforeCommit() {}
    // The connection is gone (a failure said so); the transaction went with it.
    virtual bool lost() const { return false; }
    // The transaction is gone already (connection lost or cut): no ROLLBACK is sent.
    virtual bool transactionGone() const { return false; }
    // A failed statement ends its transaction at once (the engine ignores the rest of it).
    virtual bool failureEndsTransaction() const { return false; }
    virtual qint64 changesByOthers() = 0;
    virtual bool signInAs(const QString &role, const QString &password) = 0;
    virtual void execBytes(const QString &statement, const QVariantList &values,
                           const std::function<void(QByteArrayView)> &row) = 0;
    virtual void keysFollowRows(const QMap<QString, qint64> &given) = 0;
    virtual QMap<QString, qint64> keysGiven() = 0;
    virtual QStringList integrityProblems(bool quick) = 0;
    virtual void copyTo(const QString &target, const std::function<bool(qint64, qint64)> &progress) = 0;
    virtual void streamValue(const QString &table, const QString &column, qint64 rowId, qint64 piece,
                             const std::function<void(const QByteArray &)> &sink) = 0;
    virtual std::optional<Database::Moved> moved() { return std::nullopt; }
    [[noreturn]] virtual void refuseMoved(const Database::Moved &moved) = 0;
    virtual void markMoved(const QString &address) = 0;

    // The schema's pieces.
    virtual QString columnType(schema::Kind kind) const = 0;
    // Made before the tables.
    virtual QStringList schemaPrelude() const = 0;
    // Removes a document's parts with its row.
    virtual QStringList partsFollowRow(const QString &store, const QString &table) const = 0;
    // Made after the tables: what identifies the database and its version.
    virtual QStringList schemaStamp() const = 0;
    // The journal of judgements: its triggers as this engine writes them, with their helpers.
    virtual QStringList journalTriggers(const std::vector<schema::JournalTrigger> &triggers) const = 0;
    // Who judges, what they wrote and when, as the triggers' expressions (see beginRecordedChange).
    virtual QString judgementPerson() const = 0;
    virtual QString judgementNote() const = 0;
    virtual QString currentTimeText() const = 0;
    // A stored date-time as the windows show it (dd.MM.yyyy), without a function of the program's own.
    virtual QString dayText(const QString &expression) const = 0;
    // Marks the writes that follow in the open transaction as `person`'s judgement with `note`
    // (empty: none), until endRecordedChange; the journal's triggers read it.
    virtual void beginRecordedChange(qint64 person, const QString &note) = 0;
    virtual void endRecordedChange() = 0;

    // Brings the open database, in its writing transaction `tx`, from the schema version `from`
    // up to the current one, and commits.
    virtual schema::Upgraded upgrade(Transaction &tx, int from,
                                     const std::function<bool(schema::Stage, qint64, qint64)> &progress) = 0;
    // A trigger `name` by which the database refuses, with `message`, a new row of `table` whose
    // `column` holds `value`; and its removal. For tests that make a write fail half-way; the texts
    // are quoted into the statement (a trigger's body takes no bound values).
    virtual QStringList refusingTrigger(const QString &name, const QString &table, const QString &column,
                                        const QString &value, const QString &message) const = 0;
    virtual QStringList droppingTrigger(const QString &name, const QString &table) const = 0;

protected:
    // Every table with a generated key, by its declared name.
    static QStringList keyedTables();
    // `text` as an SQL text literal.
    static QString quotedText(QString text);
    explicit EngineFace(const QString &location, Database *db)
        : m_location(location)
        , m_owner(db)
    {}
    Database &db() const { return *m_owner; }
    QString m_location;

private:
    Database *m_owner;
};

} // namespace lantira
