#include "newdatabase.h"

#include "data/access.h"

#include "data/database.h"
#include "data/engineface.h"
#include "data/error.h"
#include "data/passwords.h"
#include "data/files.h"
#include "data/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

#include <sodium.h>

#include <memory>

#include <sys/stat.h>

namespace lantira::admin {

namespace {

// The files of a database under construction: the file itself and what SQLite keeps beside it.
const QStringList &partSuffixes()
{
    static const QStringList suffixes
        = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
    return suffixes;
}

QString lockName(const QString &part)
{
    return part + QStringLiteral(".lock");
}

void removeDatabaseFiles(const QString &path)
{
    for (const QString &suffix : partSuffixes())
        QFile::remove(path + suffix);
}

QString temporaryName(const QString &path)
{
    passwords::ensureSodium();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate
            = QStringLiteral("%1.part-%2").arg(path).arg(randombytes_random(), 8, 16, QLatin1Char('0'));
        bool taken = QFileInfo::exists(lockName(candidate));
        for (const QString &suffix : partSuffixes())
            taken = taken || QFileInfo::exists(candidate + suffix);
        if (!taken)
            return candidate;
    }
    throw Error(QStringLiteral("Не удалось подобрать временное имя рядом с «%1».").arg(path));
}

// Held from before the first temporary file appears until the last one is gone; the system drops
// it when the process dies, however it dies.
void lockParts(QLockFile &lock, const QString &part)
{
    lock.setStaleLockTime(0);
    if (lock.tryLock(0))
        return;
    const QString folder = QDir::toNativeSeparators(QFileInfo(part).absolutePath());
    if (lock.error() == QLockFile::PermissionError)
        throw Error(QStringLiteral("В папку «%1» нельзя записывать: база данных не создана.").arg(folder));
    throw Error(QStringLiteral("Не удалось создать файл блокировки «%1» в папке «%2»: база данных не создана.")
                    .arg(QFileInfo(lockName(part)).fileName(), folder));
}

// The tables and what `fill` writes, in one transaction; rows written with their keys given
// leave the key generators above them.
void createAndFill(Database &db, const std::function<void(Database &)> &fill)
{
    Transaction tx(db);
    schema::create(db);
    if (fill)
        fill(db);
    db.keysFollowRows();
    // People written as rows (an import) get their server roles, with login off until `user passwd`.
    access::giveRoles(db);
    tx.commit();
}

} // namespace

void buildNewDatabase(const QString &path, const std::function<void(Database &)> &fill, const QString &group)
{
    if (!EngineFace::forLocation(path)->wholeInOneFile()) {
        // On a server the tables go into the empty database named, all in one transaction.
        Database db(path, Database::OpenMode::CreateNew);
        createAndFill(db, fill);
        return;
    }
    if (QFileInfo::exists(path))
        throw Error(databaseTexts::FileExists.arg(path));
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        throw Error(QStringLiteral("Папка «%1» не существует.").arg(QDir::toNativeSeparators(info.absolutePath())));
    const QString part = temporaryName(path);
    QLockFile lock(lockName(part));
    lockParts(lock, part);
    try {
        {
            Database db(part, Database::OpenMode::CreateNew, group);
            createAndFill(db, fill);
        }
        // Closing the last connection folds the write-ahead log into the file itself.
        if (QFileInfo::exists(part + QStringLiteral("-wal")))
            throw Error(QStringLiteral("База данных «%1» не закрылась полностью.").arg(part));
        if (!QFile::rename(part, path))
            throw Error(
                QStringLiteral("Готовую базу данных нельзя назвать «%1»%2.")
                    .arg(path, QFileInfo::exists(path) ? QStringLiteral(": такой файл уже появился") : QString()));
    } catch (...) {
        removeDatabaseFiles(part);
        throw;
    }
}

QStringList waitingForPasswordLines(const QString &database, const QStringList &people)
{
    if (people.isEmpty())
        return {};
    QStringList lines{WaitingForPassword.arg(database)};
    for (const QString &person : people)
        lines << QStringLiteral("  ") + person;
    return lines;
}

QString sharedFolderAdvice(const QString &path, const QString &group)
{
    const QString folder = QFileInfo(path).absolutePath();
    struct stat st = {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return {};
    const mode_t needed = S_IRWXG | S_ISGID;
    if (st.st_gid == gid_t(files::groupId(group)) && (st.st_mode & needed) == needed)
        return {};
    // SQLite makes the log and shared memory of the database with its mode but with the group of
    // whoever opens it first; only a folder's set-group-ID bit gives them the folder's group.
    return QStringLiteral("Чтобы с базой данных одновременно работали все участники группы «%1», её папке «%2» нужны "
                          "та же группа, права группы на чтение и запись и бит setgid (тогда служебные файлы базы "
                          "тоже получают эту группу): chgrp %1 '%2' && chmod g+rwxs '%2'")
        .arg(group, QDir::toNativeSeparators(folder));
}

QStringList removeStaleParts(const QString &path)
{
    if (!EngineFace::forLocation(path)->wholeInOneFile())
        return {};
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    const QRegularExpression ours(QStringLiteral("^%1\\.part-[0-9a-f]{8}\\.lock$")
                                      .arg(QRegularExpression::escape(target.fileName())));
    QStringList removed;
    const QStringList locks = folder.entryList({target.fileName() + QStringLiteral(".part-*.lock")},
                                               QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : locks) {
        if (!ours.match(name).hasMatch())
            continue;
        QLockFile lock(folder.filePath(name));
        lock.setStaleLockTime(0);
        qint64 pid = 0;
        QString host;
        QString application;
        if (!lock.getLockInfo(&pid, &host, &application) || application != QCoreApplication::applicationName())
            continue;
        // Taken only when the process that wrote it is gone; a living one keeps its files.
        if (!lock.tryLock(0))
            continue;
        const QString part = folder.filePath(name.chopped(int(qstrlen(".lock"))));
        for (const QString &suffix : partSuffixes()) {
            if (QFile::remove(part + suffix))
                removed.append(QFileInfo(part + suffix).fileName());
        }
        lock.unlock();
        removed.append(name);
    }
    return removed;
}

QString documentsLine(qint64 documents, qint64 bytes)
{
    return QStringLiteral("Документов: %1, всего %2.").arg(documents).arg(files::sizeText(bytes));
}

} // namespace lantira::admin
