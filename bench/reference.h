#pragma once

#include <QElapsedTimer>
#include <QString>

#include <vector>

namespace lantira {
class DataModule;
class DataSet;
}

// What the benchmarks share: their figures, and the sqlite3 shell they measure the lists against.
namespace lantira::bench {

double seconds(const QElapsedTimer &t);
double median(std::vector<double> v);

// The statements of the lists `dm` has open now, as the engine's own shell runs them on the
// database at `path`: psql gets them as the program sends them to the server; the sqlite3 shell
// has neither the Russian collation nor FORMAT, so it sorts by the plain collation and formats
// dates with strftime, which costs the engine about the same.
QString shellScript(const DataModule &dm, const QString &path);
// The same for one list: its statement with its parameters set, output discarded.
QString shellScript(const DataSet &list, const QString &path);
// Runs `script` in the engine's shell on the database at `path` (the sqlite3 shell with the
// program's page cache, or psql), process start included; seconds.
double shell(const QString &path, const QString &script);
// What the figures call that shell.
QString shellName(const QString &path);

} // namespace lantira::bench
