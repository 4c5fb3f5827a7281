#include "newdatabase.h"

#include "data/database.h"
#include "data/error.h"
#include "data/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <memory>

namespace lantira::admin {

namespace {

void removeDatabaseFiles(const QString &path)
{
    for (const QString &suffix :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        QFile::remove(path + suffix);
}

QString temporaryName(const QString &path)
{
    if (sodium_init() < 0)
        throw Error(QStringLiteral("Не удалось инициализировать библиотеку libsodium."));
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate
            = QStringLiteral("%1.part-%2").arg(path).arg(randombytes_random(), 8, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(candidate) && !QFileInfo::exists(candidate + QStringLiteral("-wal")))
            return candidate;
    }
    throw Error(QStringLiteral("Не удалось подобрать временное имя рядом с «%1».").arg(path));
}

} // namespace

void buildNewDatabase(const QString &path, const std::function<void(Database &)> &fill)
{
    if (QFileInfo::exists(path))
        throw Error(QStringLiteral("Файл «%1» уже существует; он не будет заменён.").arg(path));
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        throw Error(QStringLiteral("Папка «%1» не существует.").arg(QDir::toNativeSeparators(info.absolutePath())));
    const QString part = temporaryName(path);
    try {
        {
            Database db(part, Database::OpenMode::CreateNew);
            Transaction tx(db);
            schema::create(db);
            if (fill)
                fill(db);
            tx.commit();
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

} // namespace lantira::admin
