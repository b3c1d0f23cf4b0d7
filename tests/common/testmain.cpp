// Test main: every test process starts its own world, with temporary XDG folders and the
// offscreen platform, and a QApplication so widgets can be created.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "general/qngeneral.h"
#include "outside/appservices.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir world;
    const QString root = world.path();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                             "XDG_RUNTIME_DIR"})
        qputenv(name, (root + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    qputenv("XDG_CONFIG_DIRS", (root + QLatin1String("/etc-xdg")).toUtf8());
    qputenv("XDG_DATA_DIRS", (root + QLatin1String("/usr-share")).toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    AppServices::instance().AttachApplication(&app);
    ConnectDebugLog(); // as start-up does, for tests that log without running it
    return RUN_ALL_TESTS();
}
