#pragma once

#include "engineface.h"

namespace lantira {

namespace postgres {
class Watch;
}

// A database on a PostgreSQL server, named by a postgresql:// address; built on postgres.* (the
// connection, its waits, the dialect) and serverrights.* (the people's roles and rights).
class PostgresEngine final : public EngineFace
{
public:
    PostgresEngine(const QString &location, Database *db);
    ~PostgresEngine() override;

    // Whether `location` is an address this engine takes.
    static bool takes(const QString &location);
    static void setWaitNotice(ServerWaitNotice notice);

    QString label() const override;
    int currentSchemaVersion() const override;
    QString createDatabase(const QString &name) override;
    void dropDatabase(const QString &name) override;

    bool keepsPasswordHashes() const override { return false; }
    bool wholeInOneFile() const override { return false; }
    bool marksMoves() const override { return false; }
    Rights &rights() override;

    void open(Database::OpenMode mode, const QString &group) override;
    void close() override;
    int schemaVersion() override;
    Error failure(const QSqlError &error) const override;
    std::optional<QString> ruleRefusal(const QSqlError &error) const override;
    void beforeStatement() override;
    void talk(const std::function<void()> &call) override;
    QString dialect(const QString &statement) const override;
    bool readsAnswersWhole() const override { return true; }
    bool runsUnprepared(const QString &statement, const QVariantMap &params) const override;
    void afterStatement(const QString &statement) override;
    QVariant insertedKey(const QSqlQuery &query) override;
    void begin(Database::Access access) override;
    void beforeCommit() override;
    bool lost() const override { return m_lost; }
    bool transactionGone() const override;
    bool failureEndsTransaction() const override { return true; }
    qint64 changesByOthers() override;
    bool signInAs(const QString &role, const QString &password) override;
    void execBytes(const QString &statement, const QVariantList &values,
                   const std::function<void(QByteArrayView)> &row) override;
    void keysFollowRows(const QMap<QString, qint64> &given) override;
    QMap<QString, qint64> keysGiven() override;
    QStringList integrityProblems(bool quick) override;
    void copyTo(const QString &target, const std::function<bool(qint64, qint64)> &progress) override;
    void streamValue(const QString &table, const QString &column, qint64 rowId, qint64 piece,
                     const std::function<void(const QByteArray &)> &sink) override;
    [[noreturn]] void refuseMoved(const Database::Moved &moved) override;
    void markMoved(const QString &address) override;

    QString columnType(schema::Kind kind) const override;
    QStringList schemaPrelude() const override;
    QStringList partsFollowRow(const QString &store, const QString &table) const override;
    QStringList schemaStamp() const override;
    QStringList journalTriggers(const std::vector<schema::JournalTrigger> &triggers) const override;
    QString judgementPerson() const override;
    QString judgementNote() const override;
    QString currentTimeText() const override;
    QString dayText(const QString &expression) const override;
    void beginRecordedChange(qint64 person, const QString &note) override;
    void endRecordedChange() override;
    schema::Upgraded upgrade(Transaction &tx, int from,
                             const std::function<bool(schema::Stage, qint64, qint64)> &progress) override;
    QStringList refusingTrigger(const QString &name, const QString &table, const QString &column, const QString &value,
                                const QString &message) const override;
    QStringList droppingTrigger(const QString &name, const QString &table) const override;

private:
    QSqlDatabase &sql() const { return db().m_db; }
    void checkIdentity(Database::OpenMode mode);
    void startSession();
    // Before the connection is opened again (beforeStatement, signInAs).
    void closeConnection();

    // What keeps the waits bounded, whether a call is under way (a window's event may not start
    // another meanwhile), and whether the call waits for another copy's lock.
    std::unique_ptr<postgres::Watch> m_watch;
    // Who the connection signs in as, when not as its address says (signInAs).
    QString m_role;
    QString m_password;
    bool m_talking = false;
    bool m_waitsForLock = false;
    mutable bool m_lost = false;
    // Other connections' commits, counted since this connection listens; a new connection counts
    // once more, as changes may have been missed meanwhile.
    bool m_listening = false;
    qint64 m_changesByOthers = 0;
};

} // namespace lantira
