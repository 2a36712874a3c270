/*
 * Chooses, row by row, which rows of a result are kept. start() fixes a key kind for each header
 * field and must have returned true before keep() is called; keep() builds the row's key, looks it
 * up among the shown keys and otherwise tries it against a heap of the first new keys.
 */
#include "query/shown_rows.h"

#include <algorithm>

namespace vl::query {

namespace {

int compareKeys(const std::vector<KeyValue>& a, const std::vector<KeyValue>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (const int c = compareStrict(a[i], b[i])) return c;
    return 0;
}

bool keyLess(const std::vector<KeyValue>& a, const std::vector<KeyValue>& b) {
    return compareKeys(a, b) < 0;
}

}  // namespace

int adoptedHeaderType(int dataType, int resultType) {
    if (resultType == dataType) return dataType;
    if (resultType == engine::kDate) return engine::kDate;
    if (resultType == engine::kNumber || resultType == engine::kDouble) return engine::kNumber;
    return dataType;
}

// Orders as less-than, so the queue has the latest key on top, the first to give way.
bool ShownRowsFilter::Later::operator()(const Candidate& a, const Candidate& b) const {
    const int c = compareKeys(a.key, b.key);
    return c != 0 ? c < 0 : a.index < b.index;
}

ShownRowsFilter::ShownRowsFilter(std::vector<int> dataTypes,
                                 std::vector<std::vector<KeyValue>> shown, int room)
    : dataTypes_(std::move(dataTypes)), shown_(std::move(shown)), room_(std::max(room, 0)) {
    // The binary search in keep() needs this same order.
    std::sort(shown_.begin(), shown_.end(), keyLess);
}

bool ShownRowsFilter::start(const std::vector<int>& types) {
    // Asked again when the statement is sent again (a reconnection): a fresh count.
    decided_ = false;
    seen_ = passed_ = 0;
    first_ = {};
    kinds_.clear();
    for (size_t i = 0; i < dataTypes_.size(); ++i) {
        if (i >= types.size() || types[i] < 0) return false;
        kinds_.push_back(keyKindFor(adoptedHeaderType(dataTypes_[i], types[i]), types[i]));
    }
    decided_ = true;
    return true;
}

bool ShownRowsFilter::keep(const std::vector<QVariant>& values) {
    ++seen_;
    std::vector<KeyValue> key;
    key.reserve(kinds_.size());
    for (size_t i = 0; i < kinds_.size(); ++i) key.push_back(resultKey(values[i], kinds_[i]));
    if (!shown_.empty() && std::binary_search(shown_.begin(), shown_.end(), key, keyLess))
        return true;
    Candidate c{std::move(key), seen_};
    if (int(first_.size()) < room_) {
        first_.push(std::move(c));
        return true;
    }
    // With room 2 and keys 5 and 3 held, 4 replaces 5 while 6 is passed over, as is a second 5.
    // The test of room_ keeps top() from being called on an empty queue.
    if (room_ > 0 && Later{}(c, first_.top())) {
        first_.pop();
        first_.push(std::move(c));
        return true;
    }
    ++passed_;
    return false;
}

}  // namespace vl::query
