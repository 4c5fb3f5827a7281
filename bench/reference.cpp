/*
 * Measures how long the database engine's own shell takes over the lists' statements, as a
 * yardstick for the program's timings. shellScript turns one list, or the open lists of a
 * DataModule, into shell input with the output discarded; shell pipes that input into psql or
 * sqlite3 and returns the elapsed seconds. The location decides the syntax of the script and the
 * process started, so both calls must get the same path.
 */
#include "reference.h"

#include "data/datamodule.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/postgres.h"
#include "data/sqliteengine.h"

#include <QProcess>
#include <QSet>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace lantira::bench {

double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

// Takes its own copy because it sorts it. An even count gives the mean of the two middle values:
// 4, 1, 3, 2 gives 2.5. There must be at least one value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

namespace {

bool onServer(const QString &path) { return Database::isServerLocation(path); }

// One list's statement as the shell runs it, with its parameters set.
QString statementScript(const DataSet &list, bool server)
{
    // Turns FORMAT(dat,'dd.MM.yyyy') into strftime('%d.%m.%Y', dat). The first argument may hold
    // no comma, or the call is left as it is.
    static const QRegularExpression format(QStringLiteral("FORMAT\\(([^,]+),'dd\\.MM\\.yyyy'\\)"));
    static const QRegularExpression param(QStringLiteral(":(p\\d+)"));
    QString script;
    QString statement = list.statement();
    if (server) {
        statement = postgres::dialect(statement);
    } else {
        statement.replace(QStringLiteral(" COLLATE RU"), QString());
        statement.replace(format, QStringLiteral("strftime('%d.%m.%Y', \\1)"));
    }
    // A parameter may occur several times in a statement but is set once.
    QSet<QString> set;
    for (auto it = param.globalMatch(statement); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (set.contains(name))
            continue;
        set.insert(name);
        const QVariant value = list.boundValues().value(name);
        // Keys only: psql puts a variable's text in place, as the sqlite3 shell binds its parameter.
        script += server ? QStringLiteral("\\set %1 %2\n").arg(name, value.isNull() ? QStringLiteral("NULL") : value.toString())
                         : QStringLiteral(".parameter set :%1 %2\n").arg(name, value.toString());
    }
    return script + statement + QStringLiteral(";\n");
}

QString discarded(bool server) { return server ? QStringLiteral("\\o /dev/null\n") : QStringLiteral(".output /dev/null\n"); }

} // namespace

QString shellScript(const DataModule &dm, const QString &path)
{
    const bool server = onServer(path);
    QString script = discarded(server);
    const std::initializer_list<const DataSet *> lists{dm.people, dm.sections, dm.supervisors,
                                                       dm.events, dm.myTasks, dm.documentTypes};
    // Lists that are not open are left out; the directive that discards output stands once, before
    // them all.
    for (const DataSet *list : lists) {
        if (list->isOpen())
            script += statementScript(*list, server);
    }
    return script;
}

QString shellScript(const DataSet &list, const QString &path)
{
    return discarded(onServer(path)) + statementScript(list, onServer(path));
}

QString shellName(const QString &path) { return onServer(path) ? QStringLiteral("psql") : QStringLiteral("sqlite3 shell"); }

double shell(const QString &path, const QString &script)
{
    // Started before the process, so its launch counts too.
    QElapsedTimer t;
    t.start();
    QProcess p;
    if (onServer(path)) {
        // Unaligned rows: aligning them would have psql hold the whole answer and measure every value.
        p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                                         QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), path});
        p.write(script.toUtf8());
    } else {
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), path});
        // The same page cache as the program's connection.
        p.write(QStringLiteral("PRAGMA cache_size=-%1;\n").arg(SqliteEngine::CacheKiB).toUtf8() + script.toUtf8());
    }
    // The shell reads its input to the end; without this it would go on waiting for more, and the
    // wait below has no time limit.
    p.closeWriteChannel();
    // ON_ERROR_STOP is what makes psql report a failed statement in its exit code. A failure ends
    // the benchmark, since the time of a broken run means nothing.
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(shellName(path)), p.readAllStandardError().constData());
        std::exit(1);
    }
    return seconds(t);
}

} // namespace lantira::bench
