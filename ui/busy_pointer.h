#pragma once
// The hourglass over the program while a long step runs.
//
// Required wherever a step shows it: the composition passes the session's (the window's
// wait cursor; nothing in the command line, which has no pointer). Whoever keeps the
// reference does not own it; the session that owns it outlives them.

namespace vl {

class BusyPointer {
  public:
    virtual ~BusyPointer() = default;
    // true: the hourglass; false: the normal pointer again. Every true is followed by a
    // false, on every way out of the step.
    virtual void setBusy(bool busy) = 0;
};

// The hourglass for the length of a scope, the normal pointer again on every way out.
class BusyScope {
  public:
    explicit BusyScope(BusyPointer& pointer) : pointer_(pointer) { pointer_.setBusy(true); }
    ~BusyScope() {
        try {
            pointer_.setBusy(false);
        } catch (...) {
        }
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    BusyPointer& pointer_;
};

// The pointer where nothing shows one: the logic's own tests.
class NoBusyPointer final : public BusyPointer {
  public:
    void setBusy(bool) override {}
};

}  // namespace vl
