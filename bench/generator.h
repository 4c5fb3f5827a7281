#pragma once

#include <QString>

namespace lantira::bench {

// What a generated database holds.
struct Scale
{
    int events = 2000;
    int tasksPerEvent = 3;
    int reportsPerTask = 2;
    int documentBytes = 256; // each report carries a small document of this size
    qint64 documentTotal = 0; // when set: the reports' documents together hold about this many bytes
};

// Creates a new database at `path` filled with `scale.events` events, three tasks per event
// and two reports per task, all in one transaction. Refuses an existing file.
void generate(const QString &path, const Scale &scale);

} // namespace lantira::bench
