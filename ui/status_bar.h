#pragma once
// A status bar with keyed panels ("Prompt", "Variable", "Family") followed by a date and
// a time panel kept by the clock. The main window and the dimension browser each own one
// (ui/qt_status_bar.h); RecordingStatusBar keeps what was written, for tests.
#include <QString>

#include <map>
#include <vector>

namespace vl {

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

    int refreshes() const { return refreshes_; }
    int dateTimeKept() const { return dateTimeKept_; }
    const std::vector<std::pair<QString, QString>>& writes() const { return writes_; }

  private:
    std::map<QString, QString> panels_;
    std::vector<std::pair<QString, QString>> writes_;
    int refreshes_ = 0;
    int dateTimeKept_ = 0;
};

}  // namespace vl
