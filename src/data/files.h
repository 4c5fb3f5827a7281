#pragma once

#include "error.h"

#include <QIODevice>
#include <QString>

#include <memory>

class QFile;

namespace lantira::files {

// Phrases of the messages about files, which tests look for too.
inline const QString NotRegularFile = QStringLiteral("не является обычным файлом");
inline const QString SymbolicLink = QStringLiteral("символическая ссылка");

// A size as a person reads it: kilobytes, megabytes or gigabytes (of 1024) with one decimal,
// "0,5 КБ", "953,7 МБ", "1,2 ГБ". A size that is not nothing never reads as "0,0 КБ".
QString sizeText(qint64 bytes);

// The cause of a failed system call in Russian, to follow a colon: "на диске нет свободного места".
QString cause(int systemError);
// The system's own words for the details of a message: "No space left on device (errno 28)".
QString detail(int systemError);

// What stands at `path` when it is not a regular file ("папка", "именованный канал (FIFO)", ...);
// empty for a regular file and for nothing at all. Told by stat (lstat when `followLinks` is
// false), never by opening: opening a FIFO waits for a writer, and a descriptor of the database
// opened beside SQLite drops SQLite's locks when it is closed.
QString specialKind(const QString &path, bool followLinks = true);

// The id of the system group `name`; throws Error naming it when the system has no such group.
unsigned groupId(const QString &name);

// Opens a regular file for reading without ever waiting on a FIFO or a device; throws Error naming
// `path` when it cannot be opened or is not a regular file.
std::unique_ptr<QFile> openRegularForReading(const QString &path);

// How a save treats a symbolic link at the target's name.
enum class Links {
    Follow, // the file the link leads to is replaced: the user chose the place in a save dialog
    Refuse, // nothing is written: the program chose the name itself
};

// Throws Error when the target of a save cannot take a new version: something other than a
// regular file stands there (with Links::Refuse, a symbolic link counts, even one leading nowhere).
void ensureReplaceable(const QString &path, Links links);

// A file written whole or not at all. The bytes go to a new file beside the target, created
// exclusively (so never through a link), which takes the target's name on commit(); until then
// the target is untouched, and a version never committed is removed. Writes fail with a Russian
// errorString() naming the cause.
class NewVersion final : public QIODevice
{
public:
    NewVersion(const QString &path, Links links);
    ~NewVersion() override;
    Q_DISABLE_COPY_MOVE(NewVersion)

    // Creates the new file; throws Error when it cannot.
    void create();
    // Makes the written bytes the target; throws Error (and keeps the target as it was) when it cannot.
    void commit();
    // Removes what was written.
    void cancel();

    // The system's words for the last failed write, for the details of a message.
    QString failureDetail() const { return m_failureDetail; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override;

private:
    [[noreturn]] void fail(int systemError);

    QString m_path;   // as given
    QString m_target; // what is replaced: m_path, or where its links lead
    Links m_links;
    QString m_temporary;
    int m_fd = -1;
    QString m_failureDetail;
};

} // namespace lantira::files
