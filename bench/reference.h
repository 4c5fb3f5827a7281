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

// The statements of the lists `dm` has open now, as the sqlite3 shell runs them: the shell has
// neither the Russian collation nor FORMAT, so it sorts by the plain collation and formats dates
// with strftime, which costs the engine about the same.
QString shellScript(const DataModule &dm);
// The same for one list: its statement with its parameters set, output discarded.
QString shellScript(const DataSet &list);
// Runs `script` in the sqlite3 shell on the database at `path`, process start included; seconds.
double shell(const QString &path, const QString &script);

} // namespace lantira::bench
