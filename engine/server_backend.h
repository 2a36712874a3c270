#pragma once
// The server backends: PostgreSQL through Qt's QPSQL driver and ODBC data sources through
// Qt's QODBC driver (unixODBC). Both read rows with forward-only queries; a snapshot is
// materialised by the shared result set.
#include <QString>

#include <memory>

#include "engine/internal.h"

namespace vl::engine::detail {

// `params`: libpq keyword=value pairs (see engine.h). Any failure to connect, a wrong
// password included, is ConnectFailed (3151). `exclusive` has no meaning on a server.
std::unique_ptr<Database> openPostgresDatabase(const QString& source, const QString& params,
                                               bool exclusive, bool readOnly, SinkPtr sink);

// `odbcText`: a DSN name or an ODBC connection string (see engine.h). Any failure to
// connect is ConnectFailed (3151).
std::unique_ptr<Database> openOdbcDatabase(const QString& source, const QString& odbcText,
                                           bool exclusive, bool readOnly, SinkPtr sink);

// Splits libpq keyword=value text; values may be single-quoted with \' and \\ escapes.
// Returns false on a malformed text.
bool parsePgParams(const QString& text, std::vector<std::pair<QString, QString>>& out);
// Splits an ODBC connection string into key=value pairs ({}-wrapped values unwrapped).
std::vector<std::pair<QString, QString>> parseOdbcText(const QString& text);

}  // namespace vl::engine::detail
