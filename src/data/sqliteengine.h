#pragma once

#include "engineface.h"

#include <QElapsedTimer>

struct sqlite3;

namespace lantira {

// The embedded engine: a database file of this program, opened by SQLite, on this machine.
class SqliteEngine final : public EngineFace
{
public:
    SqliteEngine(const QString &path, Database *db);
    ~SqliteEngine() override;

    // The connection's page cache, in KiB. A list walks an index and looks its rows up in the
    // table's order of keys, not the file's: with too few pages cached each lookup reads a page
    // again. 8 MiB holds what the lists at 200000 events look up (a larger cache measured no
    // faster there) and stays small beside a document's parts passing through.
    static constexpr int CacheKiB = 8192;

    // Throws with a readable message when `path` is not an openable database of this program.
    static void checkFile(const QString &path);
    // See Database::isDatabaseFile and Database::companionFiles.
    static bool isDatabaseFile(const QString &path);
    static QStringList companionFiles(const QString &path);

    QString label() const override;
    int currentSchemaVersion() const override;
    QString createDatabase(const QString &name) override;
    void dropDatabase(const QString &name) override;

    bool keepsPasswordHashes() const override { return true; }
    bool wholeInOneFile() const override { return true; }
    bool marksMoves() const override { return m_markable; }
    Rights &rights() override;

    void open(Database::OpenMode mode, const QString &group) override;
    int schemaVersion() override;
    Error failure(const QSqlError &error) const override;
    bool readsAnswersWhole() const override { return false; }
    QVariant insertedKey(const QSqlQuery &query) override;
    void begin(Database::Access access) override;
    qint64 changesByOthers() override;
    bool signInAs(const QString &role, const QString &password) override;
    std::optional<RowStore> readRows(const QString &statement, const QVariantMap &params) override;
    void execBytes(const QString &statement, const QVariantList &values,
                   const std::function<void(QByteArrayView)> &row) override;
    void keysFollowRows(const QMap<QString, qint64> &given) override;
    QMap<QString, qint64> keysGiven() override;
    QStringList integrityProblems(bool quick) override;
    void copyTo(const QString &target, const std::function<bool(qint64, qint64)> &progress) override;
    void streamValue(const QString &table, const QString &column, qint64 rowId, qint64 piece,
                     const std::function<void(const QByteArray &)> &sink) override;
    std::optional<Database::Moved> moved() override;
    [[noreturn]] void refuseMoved(const Database::Moved &moved) override;
    void markMoved(const QString &address) override;

    QString columnType(schema::Kind kind) const override;
    QStringList schemaPrelude() const override { return {}; }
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
    sqlite3 *handle() const;
    // The failure that SQLite reports with `code` (extended or not), told in Russian, with its
    // own words as the detail.
    Error failure(int code) const;
    void checkIdentity(Database::OpenMode mode);
    void ensureWritable();
    // Throws the failure to open or first read the file, told by its real cause.
    [[noreturn]] void failToOpen(const QSqlError &error);
    void configure(Database::OpenMode mode);
    void registerFunctions();
    static int onBusy(void *self, int attempt);

    // The file has the table that marks a move (a file of an older schema has not).
    bool m_markable = false;
    QElapsedTimer m_lockWait;
};

} // namespace lantira
