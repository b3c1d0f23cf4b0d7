// 200 stations at once, half of them refusing or misbehaving: the window keeps answering events,
// clicks on a source still select it, health ticks reach every good station.
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include "faultworld.h"

using namespace Faults;
using StationSim::SimStation;

namespace {

constexpr int kSources = 20;
constexpr int kParents = 9;
constexpr int kPerParent = 20;

// The bad stations take turns at these.
const StationSim::Faults kBadKinds[] = {
    {.refuse = true},       {.silent = true}, {.closeAfterMs = 700}, {.garbageReplies = true},
    {.resetMidLine = true}, {.refuse = true}, {.splitBytes = 3},     {.floodBytes = 256 * 1024},
};

// Posts a zero-timer every 50 ms and keeps the longest wait before one ran.
class LatencyProbe {
public:
    // The first zero-timer goes out at once: on a fast machine the whole scenario may take less
    // than one interval.
    LatencyProbe() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { post(); });
        m_timer.start();
        post();
    }
    // The longest wait, counting a zero-timer still waiting now.
    qint64 longestMs() const { return m_pending ? qMax(m_longestMs, m_posted.elapsed()) : m_longestMs; }
    int fired() const { return m_fired; }

private:
    void post() {
        if (m_pending)
            return;
        m_pending = true;
        m_posted.start();
        QTimer::singleShot(0, &m_timer, [this] {
            m_pending = false;
            m_longestMs = qMax(m_longestMs, m_posted.elapsed());
            ++m_fired;
        });
    }

    QTimer m_timer;
    QElapsedTimer m_posted;
    bool m_pending = false;
    qint64 m_longestMs = 0;
    int m_fired = 0;
};

} // namespace

TEST(Crowd, TwoHundredStationsHalfOfThemBadLeaveTheWindowResponsive) {
    World w;
    GroupText group;
    std::vector<SimStation*> good;
    int made = 0;
    auto add = [&](bool isGood, int mode, const StationSim::Faults& bad) {
        ++made;
        const QString address = QStringLiteral("127.0.%1.%2").arg(1 + made / 200).arg(1 + made % 200);
        SimStation* s =
            w.add(QStringLiteral("St%1").arg(made), address, mode, isGood ? StationSim::Faults{} : bad);
        if (s && isGood)
            good.push_back(s);
        return s;
    };

    std::vector<SimStation*> sources;
    for (int i = 1; i <= kSources; ++i) {
        SimStation* s = add(i % 2 == 1, i % 4 == 1 ? 2 : 11, {.refuse = true});
        ASSERT_TRUE(s);
        sources.push_back(s);
        group.source(QStringLiteral("Src%1").arg(i), s);
    }
    SimStation* firstSource = sources.front();
    for (int p = 0; p < kParents; ++p) {
        group.destinationParent(QStringLiteral("Rack%1").arg(p), [&] {
            for (int k = 0; k < kPerParent; ++k) {
                const bool isGood = k % 2 == 0;
                SimStation* s = add(isGood, k % 4 < 2 ? 2 : 12, kBadKinds[(k / 2) % std::size(kBadKinds)]);
                ASSERT_TRUE(s);
                s->setSource(s->dialect() == StationSim::Dialect::Text ? 2 : 3, firstSource->address(),
                             firstSource->port());
                group.destination(s->name(), s);
            }
        });
    }
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(w.sim.stations().size(), size_t(kSources + kParents * kPerParent));
    ASSERT_EQ(good.size(), size_t(100));

    // Start-up loads and draws the group in one go, before the window runs; what must stay
    // responsive is the running window, so the probe starts once it is up.
    w.start(group);
    ASSERT_FALSE(HasFatalFailure());
    LatencyProbe probe;
    ASSERT_EQ(w.view()->highestSourceIndex(), kSources);
    ASSERT_EQ(w.view()->highestDestinationIndex(), 2 + kParents * (1 + kPerParent));

    // The tiles of the good stations.
    std::vector<uEndPoint*> goodTiles;
    auto collect = [&](uEndPoint* tile) {
        if (!tile || !tile->Endpoint() || tile->Endpoint()->EndpointMode() == modeDisplay)
            return;
        SimStation* s = w.sim.stationAt(tile->Endpoint()->IPAddress(), quint16(tile->Endpoint()->IPPort()));
        ASSERT_TRUE(s) << tile->Endpoint()->endpointName().toStdString();
        if (s->faults() == StationSim::Faults{})
            goodTiles.push_back(tile);
    };
    for (int i = 1; i <= w.view()->highestSourceIndex(); ++i)
        collect(w.src(i));
    for (int n = 2; n <= w.view()->highestDestinationIndex(); ++n)
        collect(w.dst(n));
    ASSERT_EQ(goodTiles.size(), size_t(100));

    auto allGoodAnswering = [&] {
        for (uEndPoint* t : goodTiles)
            if (!World::answering(t))
                return false;
        return true;
    };
    ASSERT_TRUE(waitUntil(allGoodAnswering, 20000)) << "not every good station answered";

    // Clicks select the source, and the good destinations that take it follow.
    click(w.src(1));
    EXPECT_TRUE(w.srcRecord(1)->Selected());
    click(w.src(3));
    EXPECT_TRUE(w.srcRecord(3)->Selected());
    EXPECT_FALSE(w.srcRecord(1)->Selected());
    click(w.src(1));
    EXPECT_TRUE(waitUntil([&] {
        for (uEndPoint* t : goodTiles)
            if (t->Endpoint()->EndpointType() == endpointDestination && !t->Endpoint()->Selected())
                return false;
        return true;
    })) << "the destinations taking source 1 were not shown as taking it";

    // Three ticks; each reaches every good station, which keeps answering.
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        for (SimStation* s : good)
            s->clearTranscript();
        w.tick();
        EXPECT_TRUE(waitUntil([&] {
            for (SimStation* s : good)
                if (s->messages().isEmpty())
                    return false;
            return true;
        })) << "a probe did not reach every good station";
        EXPECT_TRUE(waitUntil(allGoodAnswering));
    }
    for (int i = 2; i <= kSources; i += 2)
        EXPECT_EQ(w.src(i)->lblSource()->text(), QStringLiteral("Not Connected")) << "source " << i;

    // Through all of this, posted events ran without long waits. The bound is on the longest
    // wait, not on how often the probe ran: a faster panel ends the scenario sooner.
    EXPECT_GT(probe.fired(), 0);
#ifndef KONVEL_SANITIZED
    // Sanitizer builds stall now and then for reasons of their own; latency is checked without.
    EXPECT_LT(probe.longestMs(), 2000) << "a zero-timer waited " << probe.longestMs() << " ms";
#endif
}
