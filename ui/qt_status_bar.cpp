/*
 * Builds the panels and the progress strip inside a window's QStatusBar, then writes to them on
 * request. The widgets and the timer are children of the bar and are held through QPointer, so
 * they read as null once the window has destroyed them, and the methods test for that before use.
 * Text for the keyed panels goes through label(), while the date and time are written by showClock
 * alone.
 */
#include "ui/qt_status_bar.h"

#include <QDateTime>
#include <QLocale>

namespace vl {

QtStatusBar::QtStatusBar(QStatusBar* bar) : bar_(bar) {
    auto make = [&](const QString& name, int stretch) {
        auto* l = new QLabel(bar);
        l->setObjectName(name);
        bar->addPermanentWidget(l, stretch);
        return l;
    };
    // The progress strip comes first, left of the panels, and is hidden until used.
    activityText_ = new QLabel(bar);
    activityText_->setObjectName(QStringLiteral("ActivityText"));
    bar->addPermanentWidget(activityText_, 0);
    activityBusy_ = new QProgressBar(bar);
    activityBusy_->setObjectName(QStringLiteral("ActivityBusy"));
    activityBusy_->setRange(0, 0);  // no known end: the moving busy indicator
    activityBusy_->setTextVisible(false);
    activityBusy_->setMaximumWidth(120);
    bar->addPermanentWidget(activityBusy_, 0);
    activityCancel_ = new QPushButton(QStringLiteral("Cancel"), bar);
    activityCancel_->setObjectName(QStringLiteral("ActivityCancel"));
    bar->addPermanentWidget(activityCancel_, 0);
    // cancel_ is read at the click, so the action may be set or replaced later. The connection
    // ends with `bar`, not with this object, which must therefore live as long as clicks and timer
    // ticks can arrive.
    QObject::connect(activityCancel_, &QPushButton::clicked, bar, [this] {
        if (cancel_) cancel_();
    });
    activityText_->hide();
    activityBusy_->hide();
    activityCancel_->hide();
    // The stretch factors share spare width 3:3:2 among the keyed panels; date and time, with 0,
    // get none of it.
    prompt_ = make(panel::kPrompt, 3);
    variable_ = make(panel::kVariable, 3);
    family_ = make(panel::kFamily, 2);
    date_ = make(QStringLiteral("Date"), 0);
    time_ = make(QStringLiteral("Time"), 0);
    clock_ = new QTimer(bar);
    clock_->setInterval(1000);
    QObject::connect(clock_, &QTimer::timeout, bar, [this] { showClock(); });
    clock_->start();
    // Fills both panels at once instead of leaving them blank until the first tick.
    showClock();
}

// Date and time have no key here, so writing to them is ignored and reading them gives an empty
// string.
QLabel* QtStatusBar::label(const QString& key) const {
    if (key == panel::kPrompt) return prompt_;
    if (key == panel::kVariable) return variable_;
    if (key == panel::kFamily) return family_;
    return nullptr;
}

void QtStatusBar::setPanelText(const QString& key, const QString& text) {
    if (QLabel* l = label(key)) l->setText(text);
}

QString QtStatusBar::panelText(const QString& key) const {
    QLabel* l = label(key);
    return l ? l->text() : QString();
}

void QtStatusBar::keepDateTimePanels() {
    // The timer keeps the panels current. Reading the clock here, in its time zone, cost
    // more than the rest of a status update, and a run updates the bar for every row.
    if (clock_ && !clock_->isActive()) {
        clock_->start();
        showClock();
    }
}

void QtStatusBar::showClock() {
    // One reading serves both panels, so they cannot disagree around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale loc;
    if (date_) date_->setText(loc.toString(now.date(), QLocale::ShortFormat));
    if (time_) time_->setText(loc.toString(now.time(), QLocale::ShortFormat));
}

void QtStatusBar::refresh() {
    // repaint() draws before it returns, where update() would wait for the event loop.
    if (bar_) bar_->repaint();
}

void QtStatusBar::showActivity(const ActivityProgress& p) {
    if (!activityText_ || !activityBusy_ || !activityCancel_) return;
    activityText_->setText(p.text);
    // An empty line is hidden even while the strip is shown: with busy set and no text, the
    // indicator appears without the label.
    activityText_->setVisible(p.shown && !p.text.isEmpty());
    activityBusy_->setVisible(p.shown && p.busy);
    activityCancel_->setVisible(p.shown && p.cancellable);
}

void QtStatusBar::setCancelAction(std::function<void()> action) { cancel_ = std::move(action); }

}  // namespace vl
