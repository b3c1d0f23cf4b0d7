// Test main for the folders that run without widgets: temporary XDG folders like every test
// process, and a QCoreApplication only, so nothing here can create a widget.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "testprocess.h"
#include "outside/systeminfo.h"

int main(int argc, char** argv) {
    QTemporaryDir world;
    TestProcess::enterWorld(world);
    ::testing::InitGoogleTest(&argc, argv);
    // The event loop the program runs on.
    SystemInfo::PlainEventLoop plainLoop;
    QCoreApplication app(argc, argv);
    plainLoop.release();
    TestProcess::attach(app);
    return RUN_ALL_TESTS();
}
