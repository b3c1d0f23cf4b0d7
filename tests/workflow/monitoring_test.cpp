// The health-check tick and the status request on every connection, against simulated stations
// over loopback. The tick is driven directly; the timer itself is only inspected.
#include <gtest/gtest.h>

#include <QTimer>

#include "workflowworld.h"

using namespace Workflow;

namespace {

const QByteArray kTextProbe = QByteArrayLiteral("?\r\n");
const QByteArray kXmlProbe = QByteArrayLiteral(R"(<Control cmd="STATUS?" />)");

class MonitoringTest : public ::testing::Test {
protected:
    void SetUp() override {
        w.startStations();
        ASSERT_FALSE(HasFatalFailure());
    }
    World w;
};

} // namespace

TEST(HealthTimerTest, RunsEveryTenSecondsFromTheStart) {
    World w;
    const QTimer& timer = w.monitor->healthCheckTimer();
    EXPECT_TRUE(timer.isActive());
    EXPECT_FALSE(timer.isSingleShot());
    EXPECT_EQ(timer.interval(), 10000);
    // A tick with no group drawn has nothing to visit.
    w.monitor->tick();
    EXPECT_TRUE(timer.isActive());
}

TEST_F(MonitoringTest, ASilentStationTurnsToNoResponseAtTheSecondTick) {
    StationSim::Faults silent;
    silent.silent = true;
    ASSERT_TRUE(w.textDest->setFaults(silent));
    w.clearTranscripts();

    // The first tick still sees the data that came before; every station is probed.
    w.monitor->tick();
    EXPECT_EQ(w.dst(TextDest)->connstatus(), 1);
    for (auto* s : w.stations())
        EXPECT_EQ(s->receivedBytes().toStdString(),
                  (s->dialect() == StationSim::Dialect::Text ? kTextProbe : kXmlProbe).toStdString())
            << s->name().toStdString();

    // The answering stations reply to the probe within the interval.
    ASSERT_TRUE(waitUntil([&] {
        for (int i : {TextSource, MasterSource})
            if (!w.src(i)->isHealthy())
                return false;
        for (int n : {SlaveDest, MasterDest, Backstage})
            if (!w.dst(n)->isHealthy())
                return false;
        return true;
    }));
    settle(200);
    EXPECT_FALSE(w.dst(TextDest)->isHealthy());

    w.monitor->tick();
    EXPECT_EQ(w.dst(TextDest)->connstatus(), 2);
    EXPECT_EQ(w.dst(TextDest)->labelText(), QStringLiteral("No Response"));
    EXPECT_EQ(w.tile(false, TextDest)->GraphicsRenderer(), w.tileHost.red);
    for (int i : {TextSource, MasterSource})
        EXPECT_EQ(w.src(i)->connstatus(), 1) << "source " << i;
    for (int n : {SlaveDest, MasterDest, Backstage})
        EXPECT_EQ(w.dst(n)->connstatus(), 1) << "destination " << n;
}

TEST_F(MonitoringTest, TicksVisitSourcesThenDestinationsInNumberOrder) {
    // Every record is made to change state at its visit, so each visit shows as an event.
    std::vector<std::pair<bool, int>> visits;
    QObject hooks;
    auto watch = [&](bool isSource, int index) {
        cEndpoint* r = w.record(isSource, index);
        r->setConnstatus(3);
        r->setIsHealthy(true);
        QObject::connect(r, &cEndpoint::UpdateConnectedState, &hooks, [&visits, isSource, index] {
            const std::pair<bool, int> v{isSource, index};
            if (std::find(visits.begin(), visits.end(), v) == visits.end())
                visits.push_back(v);
        });
    };
    // Watched from the highest number down, so the order seen is the tick's own.
    for (int n = w.view->highestDestinationIndex(); n >= 2; --n)
        watch(false, n);
    for (int i = w.view->highestSourceIndex(); i >= 1; --i)
        watch(true, i);

    w.monitor->tick();

    // Hidden (Backstage) and display endpoints (Network, Screen) are visited like all others.
    const std::vector<std::pair<bool, int>> expected{{true, 1},  {true, 2},  {false, 2}, {false, 3},
                                                     {false, 4}, {false, 5}, {false, 6}, {false, 7}};
    EXPECT_EQ(visits, expected);
    for (int n = 2; n <= w.view->highestDestinationIndex(); ++n)
        EXPECT_EQ(w.dst(n)->connstatus(), 1) << n;
}

TEST_F(MonitoringTest, EveryConnectionIsFollowedByAStatusRequest) {
    struct Case {
        StationSim::SimStation* station;
        QByteArray request;
    };
    const std::vector<Case> cases{{w.textDest, QByteArrayLiteral("get sys nm\r\n")},
                                  {w.slaveDest, QByteArrayLiteral(R"(<control cmd="STATUS?" />)")},
                                  {w.textSource, QByteArrayLiteral("get sys nm\r\n")},
                                  {w.masterSource, QByteArrayLiteral(R"(<control cmd="STATUS?" />)")}};
    auto greetingThenRequest = [](const Case& c) {
        const QByteArray bytes = c.station->receivedBytes();
        const QList<QByteArray> m = c.station->messages();
        return m.size() == 2 && m[0].startsWith("+Connected") && bytes == m[0] + "\r\n" + c.request;
    };
    for (const Case& c : cases)
        EXPECT_TRUE(greetingThenRequest(c))
            << c.station->name().toStdString() << ": "
            << StationSim::escapeBytes(c.station->receivedBytes()).toStdString();

    // A link that drops comes back and is asked again at once.
    for (const Case& c : cases) {
        c.station->clearTranscript();
        c.station->dropConnections();
    }
    for (const Case& c : cases)
        EXPECT_TRUE(waitUntil([&] { return greetingThenRequest(c); }, 10000))
            << c.station->name().toStdString() << ": "
            << StationSim::escapeBytes(c.station->receivedBytes()).toStdString();
}

TEST_F(MonitoringTest, ATickSendsEveryProbeBeforeItsOneEventPass) {
    // Posted now, run in the tick's one event pass: had it run inside the first probe's send, the
    // redrawn tiles (not connected yet) would have been visited in place of the others.
    ASSERT_TRUE(waitUntil([&] { return w.allAnswering(); }));
    w.clearTranscripts();
    int redraws = 0;
    QObject hook;
    QTimer::singleShot(0, &hook, [&] {
        ++redraws;
        w.view->DrawGroup(1);
    });
    w.monitor->tick();
    EXPECT_EQ(redraws, 1);
    flushDeletes();
    for (auto* s : w.stations()) {
        const QByteArray probe = s->dialect() == StationSim::Dialect::Text ? kTextProbe : kXmlProbe;
        EXPECT_TRUE(waitUntil([&] { return s->receivedBytes().startsWith(probe); }))
            << s->name().toStdString() << ": " << s->receivedBytes().toStdString();
    }
    EXPECT_TRUE(waitUntil([&] { return w.allAnswering(); }));
}

TEST_F(MonitoringTest, ARedrawInsideAProbeLeavesNoDanglingTile) {
    // Posted now, run inside the tick's event pass.
    bool redrawnInsideTick = false;
    bool ticking = false;
    QObject hook;
    QTimer::singleShot(0, &hook, [&] {
        redrawnInsideTick = ticking;
        w.view->DrawGroup(1);
    });
    ticking = true;
    w.monitor->tick();
    ticking = false;
    EXPECT_TRUE(redrawnInsideTick);
    flushDeletes();
    ASSERT_EQ(w.view->highestDestinationIndex(), 7);
    EXPECT_TRUE(waitUntil([&] { return w.allAnswering(); }));
    w.monitor->tick(); // the new tiles take ticks as usual
}
