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
// The same of a database on a server; %1: its address.
inline const QString UnreadableServerVerdict
    = QStringLiteral("База данных %1 прочитана не целиком: не все её таблицы читаются. Восстановите её из резервной "
                     "копии (pg_restore).");
inline const QString UnfinishedServerCheckVerdict
    = QStringLiteral("Проверка базы данных %1 не завершена: не все ссылки удалось подсчитать.");

// The last line `check` prints: a file is checked page by page, a server database by reading it.
inline const QString SoundFileSummary = QStringLiteral("Итог: файл в порядке.");
inline const QString DamagedFileSummary = QStringLiteral("Итог: файл повреждён.");
inline const QString SoundServerSummary = QStringLiteral("Итог: база данных в порядке.");
inline const QString UnreadableServerSummary = QStringLiteral("Итог: база данных прочитана не целиком.");
inline const QString UnfinishedSummary = QStringLiteral("Итог: проверка не завершена.");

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
