#pragma once
// A restart report with nothing in it: every clear step does nothing and an open finds
// an empty report. Tests of the window's side of clearandhide derive from it and record
// the steps they look at.
#include "reports/restart.h"

namespace vltest {

struct IdleRestartReport : vl::reports::RestartReport {
    void resetCounts() override {}
    void clearFamilyModel() override {}
    void clearSetupArea() override {}
    void positionSpreadToZero() override {}
    vl::reports::ReportHeader getReportToSpread(const QString&) override { return {}; }
    void applyHeader(const vl::reports::ReportHeader&) override {}
    void readfamily() override {}
    std::vector<vl::reports::DimensionInfo> dimensions() override { return {}; }
    QString defaultGroupName(const QString&) override { return {}; }
    QString reportBaseGroup(int) override { return {}; }
    void writeBaseGroupCells(int, const QString&, const QString&,
                             const std::optional<QString>&) override {}
    void fixUpColumns() override {}
    bool singleDimensionDisplay() override { return false; }
};

}  // namespace vltest
