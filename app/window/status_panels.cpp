/*
 * Builds a row of labels from a small table and keeps them in a hash by key, through which texts
 * are later set and read. A one-second timer drives updateClock, which needs the date and time
 * labels the constructor has put in the hash.
 */
#include "app/window/status_panels.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QTimer>

namespace vl::window {

StatusPanels::StatusPanels(QWidget* parent) : QStatusBar(parent), clock_(new QTimer(this)) {
    setObjectName("StatusBar1");
    setSizeGripEnabled(false);
    const struct {
        QString key;
        int stretch;
        bool permanent;
    } layout[] = {{kPrompt, 3, false}, {kVariable, 2, false}, {kFamily, 1, false},
                  {kDate, 0, true},    {kTime, 0, true}};
    for (const auto& p : layout) {
        auto* label = new QLabel(this);
        label->setObjectName(p.key);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMinimumWidth(60);
        // Permanent widgets sit at the right and are not hidden by the status bar's temporary
        // messages.
        if (p.permanent) {
            addPermanentWidget(label, p.stretch);
        } else {
            addWidget(label, p.stretch);
        }
        panels_.insert(p.key, label);
    }
    connect(clock_, &QTimer::timeout, this, &StatusPanels::updateClock);
    clock_->start(1000);
    // Fills both panels at once; the timer's first tick comes a second later.
    updateClock();
}

void StatusPanels::setPanelText(const QString& key, const QString& text) {
    // value() gives a null pointer for an unknown key and adds no entry.
    if (QLabel* l = panels_.value(key)) l->setText(text);
}

QString StatusPanels::panelText(const QString& key) const {
    const QLabel* l = panels_.value(key);
    return l ? l->text() : QString();
}

void StatusPanels::updateClock() {
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    panels_.value(kDate)->setText(locale.toString(now.date(), QLocale::ShortFormat));
    panels_.value(kTime)->setText(locale.toString(now.time(), QLocale::ShortFormat));
}

}  // namespace vl::window
