#pragma once
// The status bar of a window: a QStatusBar holding the "Prompt", "Variable" and
// "Family" panels and a date and a time panel that a one-second timer keeps current
// (keepDateTimePanels only makes sure the timer runs: it never reads the clock itself),
// and, while a long operation shows it, a progress strip (a line of text, a busy
// indicator and a Cancel button, object names "ActivityText", "ActivityBusy",
// "ActivityCancel").
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "ui/status_bar.h"

namespace vl {

class QtStatusBar : public StatusBar {
  public:
    // Adds the panels to `bar` (which stays owned by its window).
    explicit QtStatusBar(QStatusBar* bar);

    void setPanelText(const QString& key, const QString& text) override;
    QString panelText(const QString& key) const override;
    void keepDateTimePanels() override;
    void refresh() override;
    void showActivity(const ActivityProgress& progress) override;
    void setCancelAction(std::function<void()> action) override;

    QStatusBar* bar() const { return bar_; }

  private:
    QLabel* label(const QString& key) const;
    void showClock();

    QPointer<QStatusBar> bar_;
    QPointer<QLabel> prompt_, variable_, family_, date_, time_;
    QPointer<QTimer> clock_;
    QPointer<QLabel> activityText_;
    QPointer<QProgressBar> activityBusy_;
    QPointer<QPushButton> activityCancel_;
    std::function<void()> cancel_;
};

}  // namespace vl
