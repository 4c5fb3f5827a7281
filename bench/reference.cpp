#include "reference.h"

#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/sqliteengine.h"

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace lantira::bench {

double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

namespace {

// One list's statement as the shell runs it, with its parameters set.
QString statementScript(const DataSet &list)
{
    static const QRegularExpression format(QStringLiteral("FORMAT\\(([^,]+),'dd\\.MM\\.yyyy'\\)"));
    static const QRegularExpression param(QStringLiteral(":(p\\d+)"));
    QString script;
    QString statement = list.statement();
    statement.replace(QStringLiteral(" COLLATE RU"), QString());
    statement.replace(format, QStringLiteral("strftime('%d.%m.%Y', \\1)"));
    for (auto it = param.globalMatch(statement); it.hasNext();) {
        const QString name = it.next().captured(1);
        script += QStringLiteral(".parameter set :%1 %2\n").arg(name, list.boundValues().value(name).toString());
    }
    return script + statement + QStringLiteral(";\n");
}

} // namespace

QString shellScript(const DataModule &dm)
{
    QString script = QStringLiteral(".output /dev/null\n");
    const std::initializer_list<const DataSet *> lists{dm.people, dm.sections, dm.supervisors,
                                                       dm.events, dm.myTasks, dm.documentTypes};
    for (const DataSet *list : lists) {
        if (list->isOpen())
            script += statementScript(*list);
    }
    return script;
}

QString shellScript(const DataSet &list)
{
    return QStringLiteral(".output /dev/null\n") + statementScript(list);
}

double shell(const QString &path, const QString &script)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), path});
    // The same page cache as the program's connection.
    p.write(QStringLiteral("PRAGMA cache_size=-%1;\n").arg(SqliteEngine::CacheKiB).toUtf8() + script.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    return seconds(t);
}

} // namespace lantira::bench
