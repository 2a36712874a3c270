#pragma once
// The SQLite backend: database files opened through Qt's QSQLITE driver, statements run
// with the sqlite3 API on the driver's own handle (declared column types, interrupt,
// and row reading without per-row copies).
#include <QString>

#include <memory>

#include "engine/internal.h"

namespace vl::engine::detail {

// Opens an existing SQLite database file. A missing path is FileNotFound; an empty file,
// a folder or a file that is not an SQLite database is NotADatabase; a file that cannot
// be opened is FileAccess. Nothing is ever created.
std::unique_ptr<Database> openSqliteDatabase(const QString& path, bool exclusive, bool readOnly,
                                             SinkPtr sink);

}  // namespace vl::engine::detail
