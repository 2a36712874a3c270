// Entry of every test program: isolates the settings store in a scratch folder and
// creates the Qt application object (offscreen unless a platform is chosen).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>

#include "tests/support/test_env.h"

#if VELMORA_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString config = vltest::freshDir("config");
    qputenv("XDG_CONFIG_HOME", QDir::toNativeSeparators(config).toLocal8Bit());
    qputenv("XDG_DATA_HOME", QDir::toNativeSeparators(vltest::freshDir("data")).toLocal8Bit());
#if VELMORA_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    QCoreApplication::setOrganizationName("Velmora");
    QCoreApplication::setApplicationName("Velmora");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
