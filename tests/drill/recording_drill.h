#pragma once
// The window and the report side of the drill commands for tests: what the commands ask
// is recorded; the answers and the steps a test needs (the chooser's choice, the opening
// of the target, the blank report) are set per test. Unset steps do nothing, an unset
// chooser is cancelled and an unset opening fails.
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

#include "drill/drill_analysis.h"
#include "drill/drill_host.h"

namespace vltest {

struct RecordingDrill final : vl::drill::DrillReport, vl::drill::DrillWindow {
    // The report side.
    vl::Answer saveChangedReport() override { return saveAnswer; }
    std::optional<QString> chooseReport(const QString& caption) override {
        return choose ? choose(caption) : std::nullopt;
    }
    bool openDrillTarget() override { return open && open(); }
    void runReport() override {
        if (run) run();
    }
    void showChooser(const QString& mode) override {
        chooserModes << mode;
        if (onChooser) onChooser(mode);
    }
    void openBlankReport() override {
        if (blankReport) blankReport();
    }
    void setCounts(int columns, int attributes) override {
        if (counts) counts(columns, attributes);
    }
    void setOriginCounts(int columns, int attributes) override {
        originCounts = {columns, attributes};
    }
    void cancelDrillAcross() override { ++acrossCancels; }

    // The window.
    void applyCommandState(const QString& state) override { states << state; }
    void status(const QString& prompt, const QString& variable) override {
        prompts << prompt;
        statusTexts << prompt + "|" + variable;
    }
    void showFamily(const QString& family) override { families << family; }
    void refresh() override { ++refreshes; }
    std::unique_ptr<vl::drill::ChooseForm> makeChooseForm(vl::drill::ChooseList& list) override {
        return std::make_unique<vl::drill::ChooseForm>(list);
    }
    void expandReport() override { ++expands; }
    void clearExpandedDimension() override { ++dimensionClears; }
    bool legendShown() const override { return legends; }
    void setLegend(int slot, const QString& text) override {
        legendTexts[slot] = text;
        legendOrder << QString::number(slot) + ":" + text;
    }
    void fillInGroupPanel() override { ++groupPanels; }
    void buildColLabels() override { ++colLabels; }

    // Answers and steps.
    vl::Answer saveAnswer = vl::Answer::No;
    std::function<std::optional<QString>(const QString& caption)> choose;
    std::function<bool()> open;
    std::function<void()> run;
    std::function<void(const QString& mode)> onChooser;
    std::function<void()> blankReport;
    std::function<void(int columns, int attributes)> counts;
    bool legends = false;

    // What was asked.
    QStringList chooserModes, states, prompts, statusTexts, families, legendOrder;
    std::map<int, QString> legendTexts;
    std::pair<int, int> originCounts{-1, -1};
    int acrossCancels = 0, refreshes = 0, expands = 0, dimensionClears = 0, groupPanels = 0,
        colLabels = 0;
};

}  // namespace vltest
