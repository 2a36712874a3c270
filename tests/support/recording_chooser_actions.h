#pragma once
// The chooser's buttons, recorded: each press as "button:tag" in the order pressed, every
// one answering `closes` (whether the chooser should close). For tests of the chooser's
// own logic, without the procedures that own the buttons.
#include <QString>
#include <QStringList>

#include "reports/chooser.h"

namespace vltest {

struct RecordingChooserActions final : vl::reports::ChooserActions {
    bool newReport(const QString& tag) override { return press("new", tag); }
    bool openReport(const QString& tag) override { return press("open", tag); }
    bool deleteReport(const QString& tag) override { return press("delete", tag); }
    bool drillAcross(const QString& tag) override { return press("drill", tag); }
    bool press(const char* button, const QString& tag) {
        pressed << QString("%1:%2").arg(button, tag);
        return closes;
    }

    QStringList pressed;
    bool closes = true;
};

}  // namespace vltest
