#pragma once
// Helpers every test program shares: a private scratch folder per test program,
// so settings, logs and database files of one run never touch another's.
#include <QString>

namespace vltest {

// The scratch folder of this test program (created on first use, removed at exit).
QString scratchDir();

// A fresh, empty sub-folder of the scratch folder named after `name`.
QString freshDir(const QString& name);

}  // namespace vltest
