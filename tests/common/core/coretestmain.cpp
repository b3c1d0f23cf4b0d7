// Test main for the folders that run without widgets: temporary XDG folders like every test
// process, and a QCoreApplication only, so nothing here can create a widget.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "general/qngeneral.h"
#include "outside/appservices.h"

int main(int argc, char** argv) {
    QTemporaryDir world;
    const QString root = world.path();
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, (root + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    qputenv("XDG_CONFIG_DIRS", (root + QLatin1String("/etc-xdg")).toUtf8());
    qputenv("XDG_DATA_DIRS", (root + QLatin1String("/usr-share")).toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    AppServices::instance().AttachApplication(&app);
    ConnectDebugLog(); // as start-up does, for tests that log without running it
    return RUN_ALL_TESTS();
}
