#pragma once

#include "references.h"

#include <QStringList>

#include <memory>

namespace lantira {
class Database;
}

namespace lantira::admin {

// %1: the file's name.
inline const QString DamagedVerdict
    = QStringLiteral("Файл базы данных «%1» повреждён. Восстановите его из резервной копии.");
inline const QString DamagedWriteRefusal
    = QStringLiteral("Файл базы данных «%1» повреждён: он не прошёл проверку целостности. lantira-admin "
                     "в повреждённый файл не пишет; ничего не записано. Подробный отчёт: lantira-admin check.");
inline const QString UnfinishedCheckVerdict
    = QStringLiteral("Проверка файла «%1» не завершена: не все ссылки удалось подсчитать.");

struct Integrity
{
    // What the check says: exactly "ok" for a sound file.
    QStringList problems;
    // Why the check itself could not run; empty when it ran.
    QString failure;

    bool sound() const { return failure.isEmpty() && problems == QStringList{QStringLiteral("ok")}; }
};

// PRAGMA integrity_check: every page and index compared; never throws for a damaged file.
Integrity checkIntegrity(Database &db);

// Opens `path` for a write by this tool: a file that PRAGMA quick_check finds damaged is refused
// before anything is asked or written.
std::unique_ptr<Database> openForWriting(const QString &path);

} // namespace lantira::admin
