#include "schema.h"

#include "access.h"
#include "database.h"
#include "documents.h"
#include "error.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace lantira::schema {

namespace {

// Version 1 kept each document as one value in a table (id, bytes).
void splitDocuments(Database &db, const DocumentColumns &d, qint64 &done, qint64 total, const Progress &progress)
{
    const QString old = d.store + QStringLiteral("_whole");
    db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1_delete").arg(d.store));
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(d.store, old));
    for (const QString &statement : documentStoreStatements(d))
        db.exec(statement);
    QSqlQuery insert = db.prepare(QStringLiteral("INSERT INTO %1 (owner, part, bytes) VALUES (?, ?, ?)").arg(d.store));
    std::vector<qint64> owners;
    {
        QSqlQuery ids = db.exec(QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(old));
        while (ids.next())
            owners.push_back(ids.value(0).toLongLong());
        db.checkDone(ids);
    }
    for (const qint64 owner : owners) {
        int part = 0;
        db.streamValue(old, QStringLiteral("bytes"), owner, documents::ChunkSize, [&](const QByteArray &piece) {
            insert.bindValue(0, owner);
            insert.bindValue(1, part++);
            insert.bindValue(2, piece);
            db.run(insert);
            done += piece.size();
            if (progress && !progress(done, total))
                throw Cancelled();
        });
    }
    db.exec(QStringLiteral("DROP TABLE %1").arg(old));
}

} // namespace

QString upgradeCopyName(const QString &path, int fromVersion)
{
    const QString base = QStringLiteral("%1.v%2").arg(path).arg(fromVersion);
    QString name = base + QStringLiteral(".bak");
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral(".part")); ++n)
        name = QStringLiteral("%1-%2.bak").arg(base).arg(n);
    return name;
}

bool isUpgradeCopyName(const QString &databaseName, const QString &name)
{
    // The forms upgradeCopyName gives, and ".part" while the copy is written.
    const QRegularExpression copy(
        QStringLiteral("^%1\\.v\\d+(-\\d+)?\\.bak(\\.part)?$").arg(QRegularExpression::escape(databaseName)),
        QRegularExpression::CaseInsensitiveOption);
    return copy.match(name).hasMatch();
}

Upgraded upgrade(const QString &path, const std::function<bool(Stage, qint64, qint64)> &progress)
{
    Database db(path, Database::OpenMode::ForUpgrade);
    // The write lock is held from the copy to the last change: the copy is exactly what was
    // converted, and no copy of the program writes in between.
    Transaction tx(db);
    const int from = db.schemaVersion();
    if (from == currentVersion(db.engine()))
        return {};
    if (!db.isFile()) {
        // The people get their roles, with login off until the administrator sets their passwords.
        access::install(db);
        Upgraded done{true, QString(), {}};
        done.waitingForPassword = access::giveRoles(db);
        db.exec(QStringLiteral("UPDATE lantira_schema SET version = :p1"), {{QStringLiteral("p1"), ServerVersion}});
        tx.commit();
        return done;
    }
    // Only the split of documents rewrites what is stored; adding a table is undone by the
    // transaction alone, and a copy of a large file would cost its size again on the disk.
    const bool rewrites = from < 2;
    const QString copy = rewrites ? upgradeCopyName(path, from) : QString();
    if (rewrites)
        db.copyTo(copy, [&](qint64 done, qint64 total) { return !progress || progress(Stage::Copy, done, total); });

    try {
        qint64 total = 0;
        std::vector<DocumentColumns> stores;
        if (rewrites) {
            for (const Table &t : tables())
                if (t.documents)
                    stores.push_back(documentColumns(*t.documents));
            for (const DocumentColumns &d : stores)
                total += db.scalar(QStringLiteral("SELECT coalesce(sum(length(bytes)), 0) FROM %1").arg(d.store)).toLongLong();
        }
        qint64 done = 0;
        const Progress converting = [&](qint64 n, qint64 all) { return !progress || progress(Stage::Convert, n, all); };
        if (!converting(0, total))
            throw Cancelled();
        for (const DocumentColumns &d : stores)
            splitDocuments(db, d, done, total, converting);
        if (from < 3)
            db.exec(movedTableStatement());
        db.exec(QStringLiteral("PRAGMA user_version = %1").arg(Version));
        tx.commit();
    } catch (...) {
        // Nothing was changed, so the copy would only be a stale duplicate.
        if (!copy.isEmpty())
            QFile::remove(copy);
        throw;
    }
    return {true, copy, {}};
}

} // namespace lantira::schema
