#pragma once
// The statements a report run sent to the database, with their times: for the "Most
// Recent SQL" window and the command line's --sql FILE (users debugging a report, and
// comparisons with the engine's own client).
//
// Each entry is the text as the database engine received it (after the translation to
// its dialect, so it can be run again by that engine's own client), the seconds from
// sending it until its result was read, and the rows it returned (-1: it failed). A run
// starts the log anew; statements may be added from any thread.
#include <QString>

#include <mutex>
#include <vector>

namespace vl {

struct SentStatement {
    QString sql;
    double seconds = 0;
    long rows = -1;
};

class StatementLog {
  public:
    void clear();
    void add(SentStatement statement);
    std::vector<SentStatement> statements() const;
    double totalSeconds() const;

    // A script the engine's own client runs as it is: per statement a comment line with
    // its number, time and rows, then the statement and ";", then an empty line; at the
    // end a comment with the total. Empty when nothing was sent.
    //   -- Statement 1 of 2: 0.0123 s, 37 rows
    //   SELECT ...;
    QString script() const;
    // Lines for the "Most Recent SQL" window: "Statement 1 of 2: 0.0123 s, 37 rows" and
    // the statement on the next line, one entry after the other.
    QString windowText() const;

  private:
    mutable std::mutex mutex_;
    std::vector<SentStatement> list_;
};

// "0.0123 s, 37 rows" ("1 row", "failed").
QString statementFigures(const SentStatement& s);

}  // namespace vl
