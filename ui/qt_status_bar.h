#pragma once
// The status bar of a window: a QStatusBar holding the "Prompt", "Variable" and
// "Family" panels and a date and a time panel that a one-second timer keeps current.
#include <QLabel>
#include <QPointer>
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

    QStatusBar* bar() const { return bar_; }

  private:
    QLabel* label(const QString& key) const;

    QPointer<QStatusBar> bar_;
    QPointer<QLabel> prompt_, variable_, family_, date_, time_;
    QPointer<QTimer> clock_;
};

}  // namespace vl
