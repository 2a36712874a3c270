#pragma once
// Scopes over the grid's two bulk switches, restored on every way out (returns and
// exceptions alike). The switches do not nest, so only the outermost owner turns
// repainting back on, and recalculation goes back to what it was, not to "on".
#include "grid/grid_model.h"

namespace vl::grid {

// Repainting suspended for the scope unless a caller already suspended it.
class RepaintOff {
  public:
    explicit RepaintOff(GridModel& m, bool active = true) : m_(m) {
        if (active && !m_.repaintSuspended()) {
            m_.suspendRepaint();
            owned_ = true;
        }
    }
    ~RepaintOff() { resume(); }
    // Ends the suspension early (a no-op when this scope did not suspend).
    void resume() {
        if (owned_) m_.resumeRepaint();
        owned_ = false;
    }
    RepaintOff(const RepaintOff&) = delete;
    RepaintOff& operator=(const RepaintOff&) = delete;

  private:
    GridModel& m_;
    bool owned_ = false;
};

// Puts the automatic-recalculation switch back as it was when the scope began.
class RecalcRestore {
  public:
    explicit RecalcRestore(GridModel& m) : m_(m), was_(m.autoRecalc()) {}
    ~RecalcRestore() {
        try {
            m_.setAutoRecalc(was_);
        } catch (...) {
            // A formula fault is a value of its cell; nothing is lost here.
        }
    }
    RecalcRestore(const RecalcRestore&) = delete;
    RecalcRestore& operator=(const RecalcRestore&) = delete;

  private:
    GridModel& m_;
    bool was_;
};

// Automatic recalculation off for the scope (bulk writes), then back as it was.
class RecalcOff : public RecalcRestore {
  public:
    explicit RecalcOff(GridModel& m) : RecalcRestore(m) { m.setAutoRecalc(false); }
};

}  // namespace vl::grid
