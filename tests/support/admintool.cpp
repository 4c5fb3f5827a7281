#include "admintool.h"

#include <QCryptographicHash>
#include <QFile>

#include <QDir>
#include <QProcess>

namespace lantira::test {

QString adminToolPath()
{
    return qEnvironmentVariable("LANTIRA_BUILD_DIR") + QStringLiteral("/lantira-admin");
}

AdminRun runAdmin(const QString &folder, const QStringList &arguments, const QByteArray &input)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(adminToolPath(), arguments);
    // A tool that never started must not pass for one that ended well.
    if (!p.waitForStarted())
        return {};
    p.write(input);
    p.closeWriteChannel();
    // Converting a large old database takes minutes on a busy machine; one still running after
    // that is stopped and counts as failed, as does a crash.
    const bool ended = p.waitForFinished(300000);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    const bool normal = ended && p.exitStatus() == QProcess::NormalExit;
    return {normal ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

} // namespace lantira::test
