#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace lantira {
class Database;
}

namespace lantira::admin {

// Heads the people ("ID ФИО", one a line) that rows written into a database left without a way in;
// %1: the database.
inline const QString WaitingForPassword = QStringLiteral(
    "Не могут войти, пока администратор не задаст им пароль командой «lantira-admin --database %1 user passwd НОМЕР»:");
// The heading and the people under it, as the reports show them; nothing when nobody waits.
QStringList waitingForPasswordLines(const QString &database, const QStringList &people);
// The last line of what a copy or an import moved: how many documents and their size.
QString documentsLine(qint64 documents, qint64 bytes);

// %1: the files removed, by name.
inline const QString StalePartsRemoved
    = QStringLiteral("Удалены остатки прерванного создания базы данных: %1.");

// Creates the database `path` (refusing an existing file): the schema and whatever `fill` writes,
// all in one transaction. It is built under a temporary name beside `path` and takes its name only
// when complete, so a failure leaves no file behind and a reader never sees half a database.
// While it is built, a lock file beside it tells other runs that the temporary files are in use.
// A file is for its owner only, or with `group` for the owner and that system group.
void buildNewDatabase(const QString &path, const std::function<void(Database &)> &fill = {},
                      const QString &group = QString());

// What the folder of the file `path` still needs so that every member of `group` can work with
// the database at once (they create its log and shared memory there, which must get the group
// too); empty when it has it.
QString sharedFolderAdvice(const QString &path, const QString &group);

// Removes the temporary files that a build of `path` killed before its end left behind: only
// those named as this tool names them, whose lock this tool wrote and no living process holds.
// Returns the names of the files removed.
QStringList removeStaleParts(const QString &path);

} // namespace lantira::admin
