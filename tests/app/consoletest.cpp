#include <gtest/gtest.h>

#include <QTextBlock>

#include "app/debugconsole.h"
#include "app/frmmain.h"
#include "shellworld.h"
#include "testwait.h"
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
    // Lines are added in batches, once the window runs.
    ASSERT_TRUE(TestWait::waitUntil([&] { return window.debugConsole->blockCount() > 1; }));
    const QString shown = window.debugConsole->toPlainText();
    EXPECT_TRUE(
        shown.contains(QStringLiteral(" Command line forcing Profile '") + profile + QLatin1Char('\'')));
    // The console shows the file's lines, without the line endings.
    const QString firstFileLine = world.logText().section(QStringLiteral("\r\n"), 0, 0);
    EXPECT_EQ(shown.section(QLatin1Char('\n'), 0, 0), firstFileLine);

    // A long line is shown cut, with what was cut off counted; the file keeps it whole.
    const QString wide = QStringLiteral("wide ") + QString(10000, QLatin1Char('w'));
    DebugPrint(wide);
    EXPECT_TRUE(world.logText().contains(wide + QStringLiteral("\r\n")));
    ASSERT_TRUE(TestWait::waitUntil([&] { return window.consoleFeed->pendingLines() == 0; }));
    const QString fileLine = world.logText().section(QStringLiteral("\r\n"), -2, -2);
    ASSERT_TRUE(fileLine.endsWith(wide));
    EXPECT_EQ(
        window.debugConsole->document()->lastBlock().text(),
        fileLine.left(DebugConsoleFeed::kLineLimit) +
            QStringLiteral("\u2026 (+%1 characters)").arg(fileLine.size() - DebugConsoleFeed::kLineLimit));

    // The console keeps the last lines only.
    for (int i = 1; i <= DebugConsoleFeed::kMaxLines + 500; ++i)
        DebugPrint(QStringLiteral("line %1").arg(i));
    ASSERT_TRUE(TestWait::waitUntil([&] { return window.consoleFeed->pendingLines() == 0; }));
    EXPECT_EQ(window.debugConsole->blockCount(), DebugConsoleFeed::kMaxLines);
    EXPECT_TRUE(window.debugConsole->document()->lastBlock().text().endsWith(
        QStringLiteral(" line %1").arg(DebugConsoleFeed::kMaxLines + 500)));
    window.Form_Unload();

    // After unloading nothing more reaches the console.
    const int blocks = window.debugConsole->blockCount();
    DebugPrint(QStringLiteral("after unload"));
    EXPECT_EQ(window.debugConsole->blockCount(), blocks);
}
