#pragma once
// Which rows of a report statement the grid can still show, decided on the run's worker
// while the snapshot fills (engine::SnapshotFilter), so that a result larger than the
// grid costs only the look at each passed-over row's key, not its fields and memory.
//
// The run keeps the same rows it keeps when it reads everything: every row whose key
// equals the key of a row already shown (it merges into that row, wherever it comes in
// the result), and of the others the `room` first in the program's key order (ties in
// the database's order). The database's ORDER BY is not relied on (its collation, its
// place for Nulls and SQLite's mixed types may order keys otherwise than the program), so
// every row is still looked at: a row is passed over only when `room` rows that come
// before it in key order have been seen already. Rows kept and later outranked stay kept;
// the merge cuts them as it cuts any row past the grid's capacity.
//
// The filter sees every row of the result, so the run knows how many rows the database
// had. It decides nothing (keeps every row) when a row-header field has no declared type
// (its key kind is not known before the rows) or when a shown row has no kept key.
#include <QVariant>

#include <queue>
#include <vector>

#include "engine/engine.h"
#include "query/result_keys.h"

namespace vl::query {

// The Data Type a row-header column takes from its result field's type code.
int adoptedHeaderType(int dataType, int resultType);

class ShownRowsFilter final : public engine::SnapshotFilter {
  public:
    // `dataTypes`: the row-header columns' Data Types before the statement; `shown`: the
    // kept keys of the result rows shown; `room`: how many new rows the grid can take.
    ShownRowsFilter(std::vector<int> dataTypes, std::vector<std::vector<KeyValue>> shown, int room);

    int keyFields() const override { return int(dataTypes_.size()); }
    bool start(const std::vector<int>& types) override;
    bool keep(const std::vector<QVariant>& key) override;

    // Whether it chose the rows of the last statement it was given.
    bool decided() const { return decided_; }
    // Rows of the result (every row the database returned) and rows passed over.
    long seen() const { return seen_; }
    long passed() const { return passed_; }

  private:
    struct Candidate {
        std::vector<KeyValue> key;
        long index;
    };
    struct Later {
        bool operator()(const Candidate& a, const Candidate& b) const;
    };

    std::vector<int> dataTypes_;
    std::vector<std::vector<KeyValue>> shown_;  // sorted
    int room_;
    std::vector<KeyKind> kinds_;
    bool decided_ = false;
    long seen_ = 0;
    long passed_ = 0;
    // The `room` first new rows so far; the last of them on top.
    std::priority_queue<Candidate, std::vector<Candidate>, Later> first_;
};

}  // namespace vl::query
