#pragma once
// The main window's status bar: the keyed panels "Prompt", "Variable" and "Family", then
// a date panel and a time panel that follow the system clock.
#include <QHash>
#include <QStatusBar>
#include <QString>

class QLabel;
class QTimer;

namespace vl::window {

class StatusPanels : public QStatusBar {
public:
    static inline const QString kPrompt = QStringLiteral("Prompt");
    static inline const QString kVariable = QStringLiteral("Variable");
    static inline const QString kFamily = QStringLiteral("Family");
    static inline const QString kDate = QStringLiteral("Date");
    static inline const QString kTime = QStringLiteral("Time");

    explicit StatusPanels(QWidget* parent = nullptr);

    // Sets or reads a panel's text by key; unknown keys are ignored (read as empty).
    void setPanelText(const QString& key, const QString& text);
    QString panelText(const QString& key) const;
    // Re-reads the clock into the date and time panels.
    void updateClock();

private:
    QHash<QString, QLabel*> panels_;
    QTimer* clock_;
};

}  // namespace vl::window
