/*
 * Builds the file system conditions that tests need and inspects what is left behind. The FIFO,
 * the lowered capabilities and the small disk are each set up in a constructor and undone in the
 * destructor, with a flag recording whether the setup worked, so that only what was done is
 * undone. The free functions create a database, damage it on disk, and filter folder listings and
 * message texts.
 */
#include "filesystem.h"

#include "data/database.h"
#include "data/location.h"
#include "data/schema.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lantira::test {

WatchedFifo::WatchedFifo(const QString &path) : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    m_created = ::mkfifo(name.constData(), 0666) == 0;
    if (!m_created)
        return;
    // The thread takes its own copy of the name, because the constructor's local is gone while the
    // loop still runs.
    m_thread = std::thread([this, name] {
        while (!m_stop) {
            // Without a reader this fails at once (ENXIO); with one it succeeds without waiting.
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                // Set before the byte is written, so a reader released by that byte already finds
                // wasOpened() true.
                m_opened = true;
                [[maybe_unused]] const ssize_t n = ::write(fd, "x", 1);
                ::close(fd);
            }
            ::usleep(20 * 1000);
        }
    });
}

WatchedFifo::~WatchedFifo()
{
    // The flag must be set before the join, or the loop would never end; without a created FIFO
    // there is no thread to join.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

namespace {

constexpr quint32 Overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool setOverrides(bool on)
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // Only permitted capabilities can be made effective; lowering leaves the permitted set alone,
    // which is what lets the destructor raise them again.
    if (on)
        data[0].effective |= Overrides & data[0].permitted;
    else
        data[0].effective &= ~Overrides;
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

PermissionBitsBind::PermissionBitsBind()
{
    if (::geteuid() != 0) {
        m_active = true;
        return;
    }
    m_lowered = setOverrides(false);
    m_active = m_lowered;
}

PermissionBitsBind::~PermissionBitsBind()
{
    if (m_lowered)
        setOverrides(true);
}

SmallDisk::SmallDisk(qint64 bytes)
{
    if (!m_dir.isValid())
        return;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData())
        == 0;
}

SmallDisk::~SmallDisk()
{
    // Runs before m_dir is destroyed and removes the folder; MNT_DETACH detaches the mount even
    // while files on it are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

QStringList entriesBesidesDatabase(const QString &folder)
{
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.removeIf([](const QString &name) { return name.startsWith(QLatin1String("res.dat")) || name == SettingsFileName; });
    entries.sort();
    return entries;
}

void createClosedDatabase(const QString &path, int people)
{
    Database db(path, Database::OpenMode::CreateNew);
    schema::create(db);
    for (int i = 0; i < people; ++i)
        db.exec(QStringLiteral("INSERT INTO users (fio, mon, pror) VALUES (:f, 1, 0)"),
                {{QStringLiteral("f"), QStringLiteral("Человек %1").arg(i)}});
}

void garblePagesAfterFirst(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw Error(QStringLiteral("cannot open %1").arg(path));
    const QByteArray header = file.read(100);
    // The page size is big-endian in bytes 16 and 17: 0x10 0x00 gives 4096, while the stored value
    // 1 means 65536, which two bytes cannot hold.
    const int pageSize = (quint8(header.at(16)) << 8 | quint8(header.at(17))) == 1 ? 65536
                                                                                  : (quint8(header.at(16)) << 8 | quint8(header.at(17)));
    const qint64 size = file.size();
    file.seek(pageSize);
    file.write(QByteArray(size - pageSize, char(0xA5)));
}

QStringList englishWords(const QString &text, const QStringList &quoted)
{
    static const QStringList names = {QStringLiteral("res.dat-wal"),     QStringLiteral("res.dat-shm"),
                                      QStringLiteral("res.dat-journal"), QStringLiteral("res.dat"),
                                      QStringLiteral("lantira-admin"),
                                      QStringLiteral("check"), QStringLiteral("import-jet"), QStringLiteral("FIFO")};
    QString rest = text;
    // Longer names go first: removing "res.dat" before "res.dat-wal" would leave "-wal", and "wal"
    // would count as a word.
    for (const QString &q : quoted + names)
        rest.remove(q);
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    QStringList found;
    for (auto it = word.globalMatch(rest); it.hasNext();)
        found << it.next().captured();
    return found;
}

} // namespace lantira::test
