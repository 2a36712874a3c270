#pragma once
// A calculation pass's host and hourglass for tests of the pass without a warehouse: the
// headings' flags and the pointer's states are recorded, the run started when the pass
// asks, the group totals are what `groupTotals` answers (not known when it is empty), and
// no field has an order of its own.
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "app/utility.h"
#include "calc/calc_report.h"
#include "ui/busy_pointer.h"

namespace vltest {

struct RecordingCalcHost : vl::calc::CalcHost {
    explicit RecordingCalcHost(vl::TaskTimer& t) : timer(t) {}
    void buildColLabels(bool flag) override { headingFlags.push_back(flag); }
    double runStart() override { return timer.now(); }
    std::optional<double> groupTotal(int companion, int first, int last, int headers) override {
        if (!groupTotals) return std::nullopt;
        return groupTotals(companion, first, last, headers);
    }
    std::optional<std::map<QString, double>> rowHeaderOrder(const QString&,
                                                            const QString&) override {
        return std::nullopt;
    }

    vl::TaskTimer& timer;
    std::vector<bool> headingFlags;
    std::function<std::optional<double>(int companion, int first, int last, int headers)>
        groupTotals;
};

struct RecordingBusyPointer : vl::BusyPointer {
    void setBusy(bool busy) override { states.push_back(busy); }
    std::vector<bool> states;
};

}  // namespace vltest
