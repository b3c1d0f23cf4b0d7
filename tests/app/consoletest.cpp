#include <gtest/gtest.h>

#include "app/frmmain.h"
#include "shellworld.h"
#include "testworld.h"

TEST(DebugConsole, ShowsTheLinesTheLogWrites) {
    ShellWorld world;
    const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Console"));
    TestWorld::installGroupFile(profile, QStringLiteral("groups/fixtures/alpha.xml"));
    AppServices::instance().setRawCommandLine(QStringLiteral("/DEBUG=NORMAL /Profile=") + profile);
    AppServices::instance().setDebugPath(world.logFolder.path() + QLatin1Char('/'));

    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    ASSERT_TRUE(window.debugConsole->isVisible());
    const QString shown = window.debugConsole->toPlainText();
    EXPECT_TRUE(
        shown.contains(QStringLiteral(" Command line forcing Profile '") + profile + QLatin1Char('\'')));
    // The console shows the file's lines, without the line endings.
    const QString firstFileLine = world.logText().section(QStringLiteral("\r\n"), 0, 0);
    EXPECT_EQ(shown.section(QLatin1Char('\n'), 0, 0), firstFileLine);
    window.Form_Unload();

    // After unloading nothing more reaches the console.
    const int blocks = window.debugConsole->blockCount();
    DebugPrint(QStringLiteral("after unload"));
    EXPECT_EQ(window.debugConsole->blockCount(), blocks);
}
