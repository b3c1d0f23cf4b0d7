// Test main: every test process starts its own world, with temporary XDG folders and the
// offscreen platform, and a QApplication so widgets can be created.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/testprocess.h"
#include "outside/systeminfo.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir world;
    TestProcess::enterWorld(world);
    ::testing::InitGoogleTest(&argc, argv);
    // The event loop the program runs on.
    SystemInfo::PlainEventLoop plainLoop;
    QApplication app(argc, argv);
    plainLoop.release();
    TestProcess::attach(app);
    return RUN_ALL_TESTS();
}
