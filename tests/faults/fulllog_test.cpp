// The debug log's disk full while 300 stations talk at /DEBUG=MAX: the log gives the file up and
// tries again at most every 10 s (never once per line), keeps one kernel watch for the run, tells
// the operator once, and the window opens a menu at once.
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <gtest/gtest.h>

#include "faultworld.h"
#include "smalltmpfs.h"

using namespace Faults;
using StationSim::SimStation;

namespace {

constexpr int kStations = 300;

struct FullCase {
    const char* what;
    bool writesFail; // no free-space pause: every write meets the full disk
};

void PrintTo(const FullCase& c, std::ostream* os) {
    *os << c.what;
}

class FullLogTest : public ::testing::TestWithParam<FullCase> {};

// From posting the menu's opening to the window showing it, on the clock.
qint64 menuOpensAfterMs(QMenu* menu) {
    QElapsedTimer posted;
    qint64 shownAfter = -1;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&] { shownAfter = posted.elapsed(); });
    posted.start();
    QTimer::singleShot(0, menu, [menu] { menu->popup(QPoint(10, 10)); });
    waitUntil([&] { return shownAfter >= 0 && menu->isVisible(); }, 60000);
    menu->hide();
    QObject::disconnect(menu, &QMenu::aboutToShow, menu, nullptr);
    return shownAfter;
}

} // namespace

TEST_P(FullLogTest, ThreeHundredStationsOnAFullLogDiskLeaveTheWindowAnswering) {
    const FullCase& c = GetParam();
    SmallTmpfs disk(1 << 20);
    if (!disk.usable())
        GTEST_SKIP() << disk.reason();
    ASSERT_TRUE(disk.fill());
    World w;
    AppServices::instance().setDebugLevel(10); // as /DEBUG=MAX
    AppServices::instance().setDebugPath(disk.path() + QLatin1Char('/'));
    if (c.writesFail)
        setDebugFreeSpaceThresholdsForTests(0, 0);

    GroupText group;
    std::vector<SimStation*> stations;
    for (int i = 0; i < kStations; ++i) {
        SimStation* s = w.add(QStringLiteral("St%1").arg(i),
                              QStringLiteral("127.0.%1.%2").arg(2 + i / 200).arg(1 + i % 200), 2);
        ASSERT_TRUE(s);
        stations.push_back(s);
        group.destination(s->name(), s);
    }
    const DebugLogCounters before = debugLogCounters();
    QElapsedTimer running;
    running.start();
    w.start(group);
    ASSERT_FALSE(HasFatalFailure());
    std::vector<uEndPoint*> tiles;
    for (int n = 3; n <= w.view()->highestDestinationIndex(); ++n)
        tiles.push_back(w.dst(n));
    ASSERT_EQ(tiles.size(), size_t(kStations));
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(tiles.begin(), tiles.end(), [](uEndPoint* t) { return World::answering(t); });
        },
        60000))
        << "not every station answered";

    QMenu* menu =
        w.window->menuBar()->actions().value(0) ? w.window->menuBar()->actions().value(0)->menu() : nullptr;
    ASSERT_TRUE(menu);
    // Ticks for a little over the retry time, so the log tries the file again at least once.
    qint64 slowestMenuMs = 0;
    for (int tick = 0; running.elapsed() < kRetryMs + 2000; ++tick) {
        SCOPED_TRACE(tick);
        for (SimStation* s : stations)
            s->clearTranscript();
        w.tick(); // 300 probes, 300 replies, each logged
        slowestMenuMs = qMax(slowestMenuMs, menuOpensAfterMs(menu));
        EXPECT_TRUE(waitUntil(
            [&] {
                return std::all_of(stations.begin(), stations.end(),
                                   [](SimStation* s) { return !s->messages().isEmpty(); });
            },
            30000))
            << "a probe did not reach every station";
        settle(100);
    }

    const DebugLogCounters after = debugLogCounters();
    const qint64 seconds = running.elapsed() / 1000;
    RecordProperty("slowest_menu_ms", int(slowestMenuMs));
    RecordProperty("lines_lost", int(after.lostLines - before.lostLines));
    std::printf("%s: %lld lines lost, %d opens in %lld s, slowest menu %lld ms\n", c.what,
                static_cast<long long>(after.lostLines - before.lostLines),
                after.openAttempts - before.openAttempts, static_cast<long long>(seconds),
                static_cast<long long>(slowestMenuMs));

    EXPECT_GT(after.lostLines - before.lostLines, 1000) << "the flood's lines were written somewhere";
    // One open, then at most one more every 10 s; one kernel watch for the whole run.
    EXPECT_LE(after.openAttempts - before.openAttempts, 1 + seconds / 10 + 1);
    if (c.writesFail) {
        EXPECT_GE(after.openAttempts - before.openAttempts, 2) << "tried again after 10 s";
    }
    EXPECT_LE(after.watchSetups, 1);
    int told = 0;
    for (const RecordedMessage& m : w.op.messages)
        told += m.text.startsWith(QStringLiteral("The debug log ")) ? 1 : 0;
    EXPECT_EQ(told, 1) << w.op.messageTexts().join(QLatin1Char('\n')).toStdString();
    // Before, each line reopened the file and rebuilt the watch: the window stood still for
    // minutes. The bound is far above what an answering window needs, so a loaded machine does
    // not reach it.
    EXPECT_GE(slowestMenuMs, 0) << "the menu did not open";
#ifndef KONVEL_SANITIZED
    EXPECT_LT(slowestMenuMs, 2000);
#endif
}

INSTANTIATE_TEST_SUITE_P(Disk, FullLogTest,
                         ::testing::Values(FullCase{"writes fail", true}, FullCase{"paused for room", false}),
                         [](const auto& info) {
                             return info.param.writesFail ? "WritesFail" : "PausedForRoom";
                         });
