/*
 * Turns sizes and system errors into Russian words, tells regular files from everything else, and
 * opens or replaces them. Failures leave as Error, with a sentence from cause() and the system's
 * text from detail() where an errno is known. A save runs through NewVersion: create() checks the
 * target and opens a temporary beside it, writes fill that, and commit() syncs, closes and renames
 * it, in this order. Until the rename the target keeps its bytes, and cancel(), which the
 * destructor also calls, removes the temporary.
 */
#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lantira::files {

namespace {

QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

QString kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return QStringLiteral("папка");
    if (S_ISFIFO(mode))
        return QStringLiteral("именованный канал (FIFO)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("устройство");
    if (S_ISSOCK(mode))
        return QStringLiteral("сокет");
    if (S_ISLNK(mode))
        return SymbolicLink;
    return QStringLiteral("особый файл");
}

Error notRegular(const QString &path, const QString &kind)
{
    return Error(QStringLiteral("«%1» %2: это %3.").arg(shown(path), NotRegularFile, kind));
}

} // namespace

QString sizeText(qint64 bytes)
{
    static const char *const units[] = {"КБ", "МБ", "ГБ"};
    bytes = std::max<qint64>(bytes, 0);
    qint64 unit = 1024;
    int u = 0;
    // Tenths of the unit, rounded half up in whole numbers; the next unit once this one would show 1024,0.
    auto tenths = [&] { return (bytes * 10 + unit / 2) / unit; };
    // Compares the rounded value, so that a size is never shown as 1024,0 while a larger unit is
    // left: 1048575 bytes round to 10240 tenths and move on to "1,0 МБ", while 1048524 bytes give
    // 10239 and stay "1023,9 КБ".
    while (u + 1 < int(std::size(units)) && tenths() >= 10240) {
        unit *= 1024;
        ++u;
    }
    // One byte rounds to 0 tenths and is raised to 1, "0,1 КБ"; a negative size was set to zero
    // above and reads "0,0 КБ".
    const qint64 t = bytes > 0 ? std::max<qint64>(tenths(), 1) : 0;
    return QStringLiteral("%1,%2 %3").arg(t / 10).arg(t % 10).arg(QString::fromUtf8(units[u]));
}

QString cause(int systemError)
{
    switch (systemError) {
    case ENOENT:
        return QStringLiteral("файл или папка не найдены");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав доступа");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case ENOSPC:
        return QStringLiteral("на диске нет свободного места");
    case EDQUOT:
        return QStringLiteral("исчерпана дисковая квота");
    case EFBIG:
        return QStringLiteral("файл слишком велик для этого диска");
    case EISDIR:
        return QStringLiteral("это папка, а не файл");
    case ENOTDIR:
        return QStringLiteral("часть пути не является папкой");
    case ELOOP:
        return QStringLiteral("на этом месте символическая ссылка (или ссылки в пути замкнуты в круг)");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя файла");
    case EEXIST:
        return QStringLiteral("такой файл уже есть");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("файл занят");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода (возможно, неисправен диск)");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case ENOMEM:
        return QStringLiteral("не хватает памяти");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("устройство недоступно");
    case EXDEV:
        return QStringLiteral("файлы находятся на разных дисках");
    case EAGAIN:
        return QStringLiteral("файл временно недоступен");
    case EINVAL:
        return QStringLiteral("недопустимое имя файла или действие");
    default:
        return QStringLiteral("системная ошибка %1").arg(systemError);
    }
}

QString detail(int systemError)
{
    return QStringLiteral("%1 (errno %2)").arg(QString::fromLocal8Bit(std::strerror(systemError))).arg(systemError);
}

unsigned groupId(const QString &name)
{
    std::vector<char> buffer(16384);
    struct group entry = {};
    struct group *found = nullptr;
    // getgrnam_r returns its error instead of setting errno, and an unknown group is no error: it
    // returns 0 with `found` null. The entry's strings lie in `buffer`, so only the number may
    // leave this function.
    const int e = ::getgrnam_r(QFile::encodeName(name).constData(), &entry, buffer.data(), buffer.size(), &found);
    if (e != 0)
        throw Error(QStringLiteral("Группу «%1» не удалось найти: %2.").arg(name, cause(e)), detail(e));
    if (!found)
        throw Error(QStringLiteral("Группы «%1» в системе нет. Её создаёт администратор компьютера (groupadd), "
                                   "а участников добавляет в неё командой usermod -aG.")
                        .arg(name));
    return unsigned(found->gr_gid);
}

QString specialKind(const QString &path, bool followLinks)
{
    struct stat st = {};
    const QByteArray name = QFile::encodeName(path);
    // A failed stat also gives an empty kind, whatever the cause, so an empty answer does not
    // prove the path usable; openRegularForReading reports the cause when its open fails.
    if ((followLinks ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
        return QString();
    return kindOf(st.st_mode);
}

std::unique_ptr<QFile> openRegularForReading(const QString &path)
{
    // Told apart before opening, and again on the descriptor in case it changed meanwhile; the
    // open itself does not wait on a FIFO.
    if (const QString kind = specialKind(path); !kind.isEmpty())
        throw notRegular(path, kind);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Kept at once, since building the message may change errno.
        const int e = errno;
        throw Error(QStringLiteral("Файл «%1» нельзя открыть для чтения: %2.").arg(shown(path), cause(e)), detail(e));
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw notRegular(path, kindOf(st.st_mode));
    }
    // Once open() succeeds with AutoCloseHandle, the QFile owns the descriptor and closes it when
    // destroyed; until then each way out closes it here.
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Error(QStringLiteral("Файл «%1» нельзя открыть для чтения.").arg(shown(path)), file->errorString());
    }
    return file;
}

void ensureReplaceable(const QString &path, Links links)
{
    struct stat st = {};
    const QByteArray name = QFile::encodeName(path);
    // lstat looks at the link itself, stat at what it leads to. A missing file is fine, and with
    // Links::Follow that includes a link leading nowhere, which create() then resolves. Other
    // failures, such as a circle of links (ELOOP), refuse the save.
    if ((links == Links::Refuse ? ::lstat(name.constData(), &st) : ::stat(name.constData(), &st)) != 0) {
        const int e = errno;
        if (e == ENOENT)
            return;
        throw Error(QStringLiteral("Файл «%1» нельзя записать: %2.").arg(shown(path), cause(e)), detail(e));
    }
    if (S_ISLNK(st.st_mode)) {
        const QString target = QFileInfo(path).symLinkTarget();
        throw Error(QStringLiteral("«%1» — %2%3; запись по ней изменила бы другой файл. Удалите или переименуйте "
                                   "ссылку.")
                        .arg(shown(path), SymbolicLink,
                             target.isEmpty() ? QString() : QStringLiteral(" на «%1»").arg(shown(target))));
    }
    if (!S_ISREG(st.st_mode))
        throw notRegular(path, kindOf(st.st_mode));
}

NewVersion::NewVersion(const QString &path, Links links) : m_path(path), m_target(path), m_links(links) {}

NewVersion::~NewVersion() { cancel(); }

void NewVersion::create()
{
    ensureReplaceable(m_path, m_links);
    if (m_links == Links::Follow) {
        // Replaced where the links lead, even when they lead nowhere yet.
        QFileInfo info(m_path);
        int depth = 128;
        while (--depth > 0 && info.isSymLink())
            info.setFile(info.symLinkTarget());
        if (depth > 0)
            m_target = info.filePath();
    }
    const QByteArray target = QFile::encodeName(m_target);
    struct stat existing = {};
    const bool replacing = ::stat(target.constData(), &existing) == 0;
    // The temporary must share the target's folder, because rename works only within one file
    // system and fails with EXDEV otherwise.
    const QString folder = QFileInfo(m_target).absolutePath();
    for (int attempt = 0; m_fd < 0; ++attempt) {
        m_temporary = QStringLiteral("%1/.lantira-%2.part")
                          .arg(folder)
                          .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        // O_EXCL never follows a link: the bytes land in a new file in this folder or nowhere.
        m_fd = ::open(QFile::encodeName(m_temporary).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
        if (m_fd < 0 && (errno != EEXIST || attempt > 16)) {
            const int e = errno;
            // With EEXIST the name belongs to someone else's file, so it is forgotten before
            // cancel() could delete it.
            m_temporary.clear();
            throw Error(QStringLiteral("Файл «%1» нельзя создать: %2.").arg(shown(m_path), cause(e)), detail(e));
        }
    }
    // The new file takes over the old one's permission bits, which the rename would otherwise
    // lose: a 0600 file stays 0600 instead of becoming 0644 under a umask of 022.
    if (replacing)
        ::fchmod(m_fd, existing.st_mode & 07777);
    // The descriptor is open already; this sets the mode without which QIODevice::write() refuses
    // before it reaches writeData().
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 NewVersion::writeData(const char *data, qint64 length)
{
    // One call may take fewer bytes than asked: if 4096 of 10000 go through, the next turn offers
    // the remaining 5904. A call that takes nothing counts as EIO, so the loop cannot spin. After
    // -1 the temporary may hold part of the data, and commit() does not check for that: the caller
    // must not commit after a failed write.
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::write(m_fd, data + done, size_t(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int e = n < 0 ? errno : EIO;
            m_failureDetail = detail(e);
            setErrorString(QStringLiteral("Файл «%1» не записан: %2.").arg(shown(m_path), cause(e)));
            return -1;
        }
        done += n;
    }
    return done;
}

void NewVersion::commit()
{
    if (m_fd < 0)
        throw Error(QStringLiteral("Файл «%1» не создан.").arg(shown(m_path)));
    // A full disk may show only when the bytes reach it.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        fail(errno);
    // The member is cleared before close, because a descriptor must not be closed twice even when
    // close reports an error: its number may by then belong to another file, and fail() runs
    // cancel(), which closes whatever m_fd holds.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        fail(errno);
    // rename replaces the name itself: a link put there meanwhile is replaced, never followed.
    if (::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) != 0)
        fail(errno);
    m_temporary.clear();
    QIODevice::close();
}

void NewVersion::cancel()
{
    // Each step checks its own state, so this may run before create(), after a failed commit() or
    // repeatedly; after a successful commit() nothing is left to do.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(QFile::encodeName(m_temporary).constData());
        m_temporary.clear();
    }
    if (isOpen())
        QIODevice::close();
}

void NewVersion::fail(int systemError)
{
    // Cleans up before throwing; the error number came in by value, so the calls in cancel()
    // cannot change it.
    cancel();
    throw Error(QStringLiteral("Файл «%1» не записан: %2.").arg(shown(m_path), cause(systemError)),
                detail(systemError));
}

} // namespace lantira::files
