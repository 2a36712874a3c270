#pragma once
// The command line's family commands over a started session (no window):
//
//   velmora --add-family NAME --db-type TYPE --connect TEXT --fact TABLE [...]
//     connects to the warehouse (a SQLite file, or a server with the batch login of its
//     type), reads its catalogue, prints what it found and writes the family's rows into
//     the metadata database. Exit 0 written; 1 nothing written (each problem on the
//     standard error, with the option that decides it, or no connection).
//   velmora --check-family NAME
//     prints one line per finding with the metadata row and column to change; exit 0
//     only when the family is sound, 1 otherwise.
#include <QTextStream>

#include "shell/startup.h"

namespace vl::reports {

// Before the settings step of --add-family: creates an empty metadata database and a
// workgroup file with the installation's account where the settings name files that do
// not exist.
void prepareOwnMetadata(window::Session& session);

int runAddFamily(const window::StartupOptions& options, window::Session& session, QTextStream& out,
                 QTextStream& err);
int runCheckFamily(const window::StartupOptions& options, window::Session& session,
                   QTextStream& out, QTextStream& err);

}  // namespace vl::reports
