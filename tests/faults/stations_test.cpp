// The running panel against stations that misbehave on the wire: refusing, resetting in the
// middle of a reply, falling silent, dropping the link, answering byte by byte, flooding, and
// sending binary garbage. The good stations beside them must not be disturbed.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "contrast.h"
#include "faultworld.h"
#include "outside/widgets/renderer.h"

using namespace Faults;
using StationSim::SimStation;

namespace {

const QString kSourceName = QStringLiteral("Good Source");
constexpr int kSourceTile = 1;
constexpr int kFaultyTile = 3;
constexpr int kGoodDestTile = 4;

// True when a label can be shown as it is: short, printable.
bool saneLabel(const QString& text) {
    if (text.size() > 40)
        return false;
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            return false;
    return true;
}

QString modeTrace(int mode) {
    return QStringLiteral("mode %1").arg(mode);
}

// Source 1 "Good Source"; destinations 2 "Network", 3 the station under test, 4 "Good Dest".
// Both good destinations and the station under test report Good Source as their source.
class FaultyStation : public ::testing::Test {
protected:
    SimStation* addFaulty(int mode, const StationSim::Faults& faults = {}) {
        faulty = w.add(QStringLiteral("Faulty"), QStringLiteral("127.0.0.2"), mode, faults);
        if (faulty)
            takeGoodSource(faulty);
        return faulty;
    }

    void takeGoodSource(SimStation* station) const {
        station->setSource(station->dialect() == StationSim::Dialect::Text ? 2 : 3,
                           QStringLiteral("127.0.0.1"), goodSource->port());
    }

    // Closes the panel shown, if any, so the next start() opens a fresh one.
    void closePanel() {
        if (!w.window)
            return;
        w.window->Form_Unload();
        w.window.reset();
        flushDeletes();
    }

    // Starts the panel; waits for the good stations to answer.
    void start() {
        ASSERT_TRUE(faulty);
        GroupText group;
        group.source(kSourceName, goodSource);
        group.destination(QStringLiteral("Faulty"), faulty);
        group.destination(QStringLiteral("Good Dest"), goodDest);
        w.start(group);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitUntil([&] { return goodAnswering(); })) << "the good stations did not answer";
    }

    bool goodAnswering() const {
        return World::answering(w.src(kSourceTile)) && World::answering(w.dst(kGoodDestTile)) &&
               w.dstRecord(kGoodDestTile)->labelText() == kSourceName;
    }

    cEndpoint* faultyRecord() const { return w.dstRecord(kFaultyTile); }
    uEndPoint* faultyTile() const { return w.dst(kFaultyTile); }
    // The station under test answers with its source, and its tile shows it.
    bool faultyShowsSource() const {
        return World::answering(faultyTile()) && faultyRecord()->labelText() == kSourceName &&
               faultyTile()->lblSource()->text() == kSourceName &&
               faultyRecord()->SourcePort() == goodSource->port();
    }

    void SetUp() override {
        goodSource = w.add(QStringLiteral("Good Source"), QStringLiteral("127.0.0.1"), 2);
        goodDest = w.add(QStringLiteral("Good Dest"), QStringLiteral("127.0.0.3"), 12);
        ASSERT_TRUE(goodSource && goodDest);
        goodSource->setSlaves(2);
        takeGoodSource(goodDest);
    }

    World w;
    SimStation* goodSource = nullptr;
    SimStation* goodDest = nullptr;
    SimStation* faulty = nullptr;
};

} // namespace

TEST_F(FaultyStation, ARefusingStationStaysNotConnectedUntilItListensAgain) {
    ASSERT_TRUE(addFaulty(2, {.refuse = true}));
    start();
    ASSERT_FALSE(HasFatalFailure());
    settle(300);
    EXPECT_NE(faultyTile()->State(), 7);
    EXPECT_LT(faultyRecord()->connstatus(), 1);
    EXPECT_EQ(faultyTile()->lblSource()->text(), QStringLiteral("Not Connected"));
    EXPECT_EQ(faultyTile()->GraphicsRenderer(), w.window->mclsGreyRenderer);
    EXPECT_EQ(w.srcRecord(kSourceTile)->labelText(), QStringLiteral("Connected (2)"));

    // Ticks over a tile without a link change nothing and send nothing.
    w.tick();
    w.tick();
    EXPECT_LT(faultyRecord()->connstatus(), 1);

    ASSERT_TRUE(faulty->setFaults({}));
    EXPECT_TRUE(waitUntil([&] { return faultyShowsSource(); }, 6000))
        << "label " << faultyTile()->lblSource()->text().toStdString();
    EXPECT_EQ(faulty->totalConnections(), 1);
}

TEST_F(FaultyStation, AReplyCutByAResetIsNotGluedToTheFirstReplyOfTheNextLink) {
    for (const int mode : {2, 12}) {
        SCOPED_TRACE(modeTrace(mode).toStdString());
        closePanel(); // a fresh panel for each dialect
        ASSERT_TRUE(addFaulty(mode, {.resetMidLine = true}));
        start();
        ASSERT_FALSE(HasFatalFailure());
        // The first link gets half a reply and is reset.
        ASSERT_TRUE(
            waitUntil([&] { return faulty->totalConnections() == 1 && faulty->connectionCount() == 0; }));
        ASSERT_TRUE(waitUntil([&] { return faultyTile()->State() != 7; }));
        EXPECT_NE(faultyRecord()->labelText(), kSourceName);

        // The next link answers whole: what the record shows must be that reply alone.
        ASSERT_TRUE(faulty->setFaults({}));
        ASSERT_TRUE(waitUntil(
            [&] { return faulty->totalConnections() == 2 && World::answering(faultyTile()); }, 6000));
        settle(200);
        EXPECT_EQ(faultyRecord()->SourceName(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(faultyRecord()->SourcePort(), goodSource->port());
        EXPECT_EQ(faultyTile()->lblSource()->text(), kSourceName);
        EXPECT_TRUE(faultyRecord()->ReceiveBuffer().isEmpty())
            << StationSim::escapeBytes(faultyRecord()->ReceiveBuffer().toLatin1()).toStdString();
    }
}

TEST_F(FaultyStation, AStationThatFallsSilentShowsNoResponseAtTheSecondTickAndRecovers) {
    ASSERT_TRUE(addFaulty(2));
    start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return faultyShowsSource(); }));

    ASSERT_TRUE(faulty->setFaults({.silent = true}));
    w.tick();
    EXPECT_EQ(faultyRecord()->connstatus(), 1) << "the data before the first tick still counts";
    ASSERT_TRUE(waitUntil(
        [&] { return w.srcRecord(kSourceTile)->isHealthy() && w.dstRecord(kGoodDestTile)->isHealthy(); }));
    settle(200);

    w.tick();
    EXPECT_EQ(faultyRecord()->connstatus(), 2);
    // The tile turns red and says so on its second line, legibly.
    EXPECT_EQ(faultyRecord()->labelText(), QStringLiteral("No Response"));
    EXPECT_EQ(faultyTile()->lblSource()->text(), QStringLiteral("No Response"));
    EXPECT_EQ(faultyTile()->GraphicsRenderer(), w.window->mclsRedRenderer);
    EXPECT_GE(Contrast::ratio(faultyTile()->lblSource()->colour(),
                              w.window->mclsRedRenderer->PanelColour()),
              Contrast::kBodyText);
    EXPECT_EQ(w.srcRecord(kSourceTile)->connstatus(), 1);
    EXPECT_EQ(w.dstRecord(kGoodDestTile)->connstatus(), 1);
    EXPECT_EQ(w.dst(kGoodDestTile)->lblSource()->text(), kSourceName);

    // It speaks again: the next probe's answer brings it back.
    ASSERT_TRUE(faulty->setFaults({}));
    w.tick();
    EXPECT_TRUE(waitUntil([&] { return faultyShowsSource(); }));
    EXPECT_NE(faultyTile()->GraphicsRenderer(), w.window->mclsRedRenderer);
}

TEST_F(FaultyStation, AStationThatClosesTheLinkIsReconnectedAndAskedAgain) {
    for (const int mode : {2, 11}) {
        SCOPED_TRACE(modeTrace(mode).toStdString());
        closePanel();
        ASSERT_TRUE(addFaulty(mode, {.closeAfterMs = 500}));
        start();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitUntil([&] { return faultyShowsSource(); }));
        ASSERT_TRUE(
            waitUntil([&] { return faulty->totalConnections() == 1 && faulty->connectionCount() == 0; }));
        // Stop closing from the next link on: it must come back and be asked again.
        ASSERT_TRUE(faulty->setFaults({}));
        faulty->clearTranscript();
        ASSERT_TRUE(waitUntil(
            [&] { return faulty->totalConnections() == 2 && faulty->messages().size() >= 2; }, 6000));
        const QList<QByteArray> m = faulty->messages();
        EXPECT_TRUE(m[0].startsWith("+Connected")) << m[0].toStdString();
        EXPECT_EQ(m[1], mode == 2 ? QByteArray("get sys nm") : QByteArray(R"(<control cmd="STATUS?" />)"));
        EXPECT_TRUE(waitUntil([&] { return faultyShowsSource(); }));
        // Only one link came back: the reconnect was not repeated.
        settle(300);
        EXPECT_EQ(faulty->totalConnections(), 2);
        EXPECT_EQ(faulty->connectionCount(), 1);
    }
}

TEST_F(FaultyStation, RepliesArrivingByteByByteAreParsedAsWhole) {
    // Per mode a whole and a split station with the same state; the records must agree.
    struct Pair {
        int mode;
        SimStation* whole;
        SimStation* split;
    };
    std::vector<Pair> pairs;
    GroupText group;
    group.source(kSourceName, goodSource);
    int address = 10;
    for (const int mode : {2, 11, 12}) {
        Pair p{mode, nullptr, nullptr};
        for (SimStation** s : {&p.whole, &p.split}) {
            *s = w.add(QStringLiteral("S%1").arg(address), QStringLiteral("127.0.0.%1").arg(address), mode,
                       s == &p.split ? StationSim::Faults{.splitBytes = 1} : StationSim::Faults{});
            ASSERT_TRUE(*s);
            takeGoodSource(*s);
            (*s)->setSlaves(7);
            (*s)->setStatus(QStringLiteral("Running OK"));
            group.destination((*s)->name(), *s);
            ++address;
        }
        pairs.push_back(p);
    }
    w.start(group);
    ASSERT_FALSE(HasFatalFailure());
    // Tiles 3, 4 (text), 5, 6 (master), 7, 8 (slave): whole first.
    std::vector<std::unique_ptr<QSignalSpy>> arrivals;
    for (size_t i = 0; i < pairs.size(); ++i)
        arrivals.push_back(std::make_unique<QSignalSpy>(w.dst(4 + 2 * int(i)), &uEndPoint::DataRecieved));

    for (size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(modeTrace(pairs[i].mode).toStdString());
        cEndpoint* whole = w.dstRecord(3 + 2 * int(i));
        cEndpoint* split = w.dstRecord(4 + 2 * int(i));
        const qsizetype replySize = pairs[i].split->statusReply().size();
        ASSERT_TRUE(waitUntil(
            [&] { return split->labelText() == kSourceName && whole->labelText() == kSourceName; }));
        ASSERT_TRUE(waitUntil([&] { return pairs[i].split->sentBytes().size() >= replySize; }, 4000));
        settle(100);
        EXPECT_GE(arrivals[i]->size(), replySize / 2) << "the reply did not come in pieces";
        EXPECT_EQ(split->SourceName(), whole->SourceName());
        EXPECT_EQ(split->SourcePort(), whole->SourcePort());
        EXPECT_EQ(split->SlaveCount(), whole->SlaveCount());
        EXPECT_EQ(split->StatusText(), whole->StatusText());
        EXPECT_EQ(split->connstatus(), 1);
        EXPECT_EQ(split->ReceiveBuffer(), QString());
        if (pairs[i].mode != 2) {
            EXPECT_EQ(split->SlaveCount(), 7);
            EXPECT_EQ(split->StatusText(), QStringLiteral("Running OK"));
            EXPECT_EQ(split->StationUid(), pairs[i].split->uid());
        }
    }
}

TEST_F(FaultyStation, AFloodWithoutALineBreakStaysBoundedAndTheTileKeepsWorking) {
    constexpr qint64 kFlood = 10LL * 1024 * 1024;
    for (const int mode : {2, 12}) {
        SCOPED_TRACE(modeTrace(mode).toStdString());
        closePanel();
        ASSERT_TRUE(addFaulty(mode, {.floodBytes = kFlood}));
        faulty->setSource(1, QStringLiteral("10.9.9.9"), 0); // changed after the flood
        const qint64 before = residentBytes();
        start();
        ASSERT_FALSE(HasFatalFailure());

        qsizetype largestBuffer = 0;
        QObject watch;
        QObject::connect(faultyTile(), &uEndPoint::DataRecieved, &watch, [&] {
            largestBuffer = qMax(largestBuffer, faultyRecord()->ReceiveBuffer().size());
        });
        ASSERT_TRUE(waitUntil([&] { return faulty->sentBytes().size() >= kFlood; }, 20000))
            << faulty->sentBytes().size() << " bytes sent";

        // A proper reply after the flood is read; it comes behind every flood byte.
        takeGoodSource(faulty);
        w.tick();
        EXPECT_TRUE(waitUntil([&] { return faultyShowsSource(); }, 20000))
            << "label " << faultyTile()->lblSource()->text().toStdString();
        const qint64 growth = residentBytes() - before;
        EXPECT_LE(largestBuffer, cEndpoint::kMaxPendingText);
        EXPECT_LE(faultyRecord()->ReceiveBuffer().size(), cEndpoint::kMaxPendingText);
        EXPECT_LT(growth, 100LL * 1024 * 1024) << "resident memory grew by " << growth / 1024 << " KiB";
        EXPECT_EQ(faultyTile()->State(), 7);
        EXPECT_TRUE(goodAnswering());
    }
}

TEST_F(FaultyStation, BinaryGarbageIsIgnoredAndTheLabelStaysSane) {
    struct Case {
        int mode;
        StationSim::Faults faults;
    };
    const Case cases[] = {{2, {.garbageOnConnect = true}},
                          {12, {.garbageOnConnect = true}},
                          {2, {.garbageReplies = true}},
                          {11, {.garbageReplies = true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE((modeTrace(c.mode) + (c.faults.garbageOnConnect ? QStringLiteral(" on connect")
                                                                     : QStringLiteral(" as replies")))
                         .toStdString());
        closePanel();
        ASSERT_TRUE(addFaulty(c.mode, c.faults));
        start();
        ASSERT_FALSE(HasFatalFailure());
        const qsizetype garbage = StationSim::garbageBytes().size();
        ASSERT_TRUE(waitUntil([&] { return faulty->sentBytes().size() >= garbage; }));
        settle(300);
        EXPECT_EQ(faultyTile()->State(), 7);
        EXPECT_TRUE(saneLabel(faultyTile()->lblSource()->text()))
            << StationSim::escapeBytes(faultyTile()->lblSource()->text().toLatin1()).toStdString();
        EXPECT_TRUE(saneLabel(faultyRecord()->labelText()));

        // Once the station talks properly, a probe or two bring its state through.
        ASSERT_TRUE(faulty->setFaults({}));
        for (int tick = 0; tick < 3 && !faultyShowsSource(); ++tick) {
            w.tick();
            waitUntil([&] { return faultyShowsSource(); }, 1500);
        }
        EXPECT_TRUE(faultyShowsSource()) << "label " << faultyTile()->lblSource()->text().toStdString();
        EXPECT_TRUE(goodAnswering());
    }
}
