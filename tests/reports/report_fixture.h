#pragma once
// The parts a report test needs: the program's state objects, a scripted interaction and
// an error handler whose logs land in a scratch folder.
#include <gtest/gtest.h>

#include <QFile>

#include "app/error_handler.h"
#include "grid/grid_model.h"
#include "tests/support/test_env.h"
#include "ui/scripted_interaction.h"

namespace vl::reports::test {

class ReportFixture : public ::testing::Test {
  protected:
    ReportFixture() : eh(app, settings, install, errors, ui) {
        dir = vltest::freshDir(
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        app.applicationFolder = dir + "/app";
        settings.localQueryPath = dir;
    }

    static QByteArray readBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeBytes(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QString lastMessage() const {
        const auto m = ui.messages();
        return m.empty() ? QString() : m.back();
    }

    QString dir;
    AppState app;
    Settings settings;
    InstallationSettings install;
    ErrorState errors;
    ScriptedInteraction ui;
    ErrorHandler eh;
};

}  // namespace vl::reports::test
