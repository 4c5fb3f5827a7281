#include "locks.h"

#include <QFile>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lantira::test {

namespace {

// Whether another process would have to wait to write-lock `length` bytes of `file` from `start`.
bool lockedFromOutside(const QByteArray &file, off_t start, off_t length)
{
    // A lock held by this process is invisible to F_GETLK from this process: ask from a child.
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(file.constData(), O_RDONLY);
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = start;
        probe.l_len = length;
        const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        _exit(held ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool lockedForOtherCopies(const QString &databasePath)
{
    // The shared lock on res.dat itself (SQLite's shared byte range at 1 GiB + 2): without it a
    // copy that closes takes itself for the last user, folds the log into the file and deletes it.
    const bool file = lockedFromOutside(QFile::encodeName(databasePath), 0x40000002, 510);
    const bool memory = lockedFromOutside(QFile::encodeName(databasePath + QStringLiteral("-shm")), 128, 1);
    return file && memory;
}

} // namespace lantira::test
