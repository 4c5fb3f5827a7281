#pragma once

namespace lantira {

// The engine behind a connection: the embedded file, or a PostgreSQL server.
enum class Engine { SQLite, PostgreSQL };

} // namespace lantira
