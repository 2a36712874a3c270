#pragma once
// A status bar with keyed panels ("Prompt", "Variable", "Family") followed by a date and
// a time panel kept by the clock. The main window and the dimension browser each own one
// (ui/qt_status_bar.h); the command line has a StatusSink; RecordingStatusBar keeps what
// was written, for tests.
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vl {

// What a long operation (a report run, a printout) shows beside the panels: one line of
// progress, a busy indicator and a Cancel button.
struct ActivityProgress {
    bool shown = false;  // false: the whole strip is hidden
    QString text;
    bool busy = false;
    bool cancellable = false;
};

namespace panel {
inline const QString kPrompt = QStringLiteral("Prompt");
inline const QString kVariable = QStringLiteral("Variable");
inline const QString kFamily = QStringLiteral("Family");
}  // namespace panel

class StatusBar {
  public:
    virtual ~StatusBar() = default;
    // Writes the text of a keyed panel. An unknown key is ignored.
    virtual void setPanelText(const QString& key, const QString& text) = 0;
    virtual QString panelText(const QString& key) const = 0;
    // Keeps the date and time panels showing the current date and time.
    virtual void keepDateTimePanels() = 0;
    // Repaints the bar now.
    virtual void refresh() = 0;
    // The progress strip of a long operation (a bar without one ignores it).
    virtual void showActivity(const ActivityProgress& progress) { (void)progress; }
    // What the strip's Cancel button does; empty: nothing.
    virtual void setCancelAction(std::function<void()> action) { (void)action; }
};

// A status bar that shows nothing: the command line's. It keeps each panel's last text,
// so what reads the panels back reads what a window would show.
class StatusSink : public StatusBar {
  public:
    void setPanelText(const QString& key, const QString& text) override { panels_[key] = text; }
    QString panelText(const QString& key) const override {
        auto it = panels_.find(key);
        return it == panels_.end() ? QString() : it->second;
    }
    void keepDateTimePanels() override {}
    void refresh() override {}

  private:
    std::map<QString, QString> panels_;
};

// Records every write and repaint.
class RecordingStatusBar : public StatusBar {
  public:
    void setPanelText(const QString& key, const QString& text) override {
        panels_[key] = text;
        writes_.push_back({key, text});
    }
    QString panelText(const QString& key) const override {
        auto it = panels_.find(key);
        return it == panels_.end() ? QString() : it->second;
    }
    void keepDateTimePanels() override { ++dateTimeKept_; }
    void refresh() override { ++refreshes_; }
    void showActivity(const ActivityProgress& progress) override {
        activity_ = progress;
        activities_.push_back(progress);
    }
    void setCancelAction(std::function<void()> action) override { cancel_ = std::move(action); }

    // The strip as last shown, every strip shown, and a click on its Cancel button (false
    // when no Cancel action is set).
    const ActivityProgress& activity() const { return activity_; }
    const std::vector<ActivityProgress>& activities() const { return activities_; }
    bool clickCancel() {
        if (!cancel_) return false;
        cancel_();
        return true;
    }

    int refreshes() const { return refreshes_; }
    int dateTimeKept() const { return dateTimeKept_; }
    const std::vector<std::pair<QString, QString>>& writes() const { return writes_; }

  private:
    std::map<QString, QString> panels_;
    std::vector<std::pair<QString, QString>> writes_;
    ActivityProgress activity_;
    std::vector<ActivityProgress> activities_;
    std::function<void()> cancel_;
    int refreshes_ = 0;
    int dateTimeKept_ = 0;
};

}  // namespace vl
