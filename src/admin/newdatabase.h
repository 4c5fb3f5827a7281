#pragma once

#include <QString>

#include <functional>

namespace lantira {
class Database;
}

namespace lantira::admin {

// Creates the database `path` (refusing an existing file): the schema and whatever `fill` writes,
// all in one transaction. It is built under a temporary name beside `path` and takes its name only
// when complete, so a failure leaves no file behind and a reader never sees half a database.
void buildNewDatabase(const QString &path, const std::function<void(Database &)> &fill = {});

} // namespace lantira::admin
