#pragma once
// The status display's host in tests: counts the times pending events would run and then
// does what `onEvents` says (nothing when it is empty).
#include <functional>

#include "app/status_display.h"

namespace vltest {

struct RecordingStatusHost : vl::StatusHost {
    void processEvents() override {
        ++events;
        if (onEvents) onEvents();
    }
    int events = 0;
    std::function<void()> onEvents;
};

}  // namespace vltest
