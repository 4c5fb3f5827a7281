#include "locks.h"

#include <QFile>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lantira::test {

bool lockedForOtherCopies(const QString &databasePath)
{
    const QByteArray file = QFile::encodeName(databasePath + QStringLiteral("-shm"));
    // A lock held by this process is invisible to F_GETLK from this process: ask from a child.
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(file.constData(), O_RDONLY);
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 128;
        probe.l_len = 1;
        const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        _exit(held ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace lantira::test
