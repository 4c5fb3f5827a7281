#include "memory.h"

#include <QFile>

namespace lantira::test {

qint64 peakKiB()
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory resident in its quarantine: the peak would be its own.
    return -1;
#endif
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace lantira::test
