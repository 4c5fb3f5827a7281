#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lantira::test {

// What one run of lantira-admin ended with; exitCode is -1 when it did not start, crashed or hung.
struct AdminRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The built lantira-admin, beside the program in the build folder.
QString adminToolPath();

// Runs the real tool in `folder` with `input` on its standard input, and waits for it to end.
AdminRun runAdmin(const QString &folder, const QStringList &arguments, const QByteArray &input = {});

// The names of the files in `folder`, hidden ones included, sorted by name.
QStringList folderEntries(const QString &folder);

// A file's SHA-256, to tell whether a command left it byte for byte as it was; empty when unreadable.
QByteArray digest(const QString &path);

} // namespace lantira::test
