// The tile over its link against real stations on 127.0.0.1: what each station receives, the
// tile's events and log lines, which tiles own a link, the tile surviving a redraw that runs
// inside one of its sends, and windows repainted after changes made inside sends. The link's own
// rules are tested without widgets in tests/link.
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include "endpoint/wiremessages.h"
#include "link/endpointlink.h"
#include "logcapture.h"
#include "outside/systeminfo.h"
#include "outside/widgets/panel3.h"
#include "scriptedoperator.h"
#include "showntext.h"
#include "stationsim.h"
#include "tile/endpointtile.h"
#include "tilefixture.h"

using StationSim::SimStation;
using StationSim::StationConfig;

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");

// A port nobody listens on: the system hands it out, and it is closed again at once.
quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

QByteArray statusRequestFor(int mode) {
    return WireMessages::toWire(mode == 2 ? WireMessages::textStatusRequest()
                                          : WireMessages::xmlStatusRequest());
}

QByteArray probeFor(int mode) {
    return WireMessages::toWire(mode == 2 ? WireMessages::textHealthProbe() : WireMessages::xmlHealthProbe());
}

} // namespace

class TileLink : public ::testing::Test {
protected:
    void SetUp() override { AppServices::instance().resetForTests(); }

    SimStation* addStation(int mode, StationSim::Faults faults = {}) {
        StationConfig config;
        config.name = QStringLiteral("station%1").arg(m_sim.stations().size() + 1);
        config.mode = mode;
        config.faults = faults;
        QString error;
        SimStation* station = m_sim.addStation(config, &error);
        EXPECT_NE(station, nullptr) << error.toStdString();
        return station;
    }

    // A tile bound to a record for the station, answering ConnectionConnected as the main
    // window does.
    std::unique_ptr<uEndPoint> tileFor(cEndpoint* record) {
        auto tile = std::make_unique<uEndPoint>();
        uEndPoint* raw = tile.get();
        QObject::connect(raw, &uEndPoint::ConnectionConnected, raw, [raw] { raw->CheckEndpointStatus(); });
        tile->setEndpoint(record);
        return tile;
    }

    std::unique_ptr<cEndpoint> recordFor(SimStation* station, int mode) {
        return makeRecord(station->name(), mode, kLoopback, station->port());
    }

    TestTileHost m_host{QStringLiteral("TileProfile")};
    ScriptedOperator m_operator;
    StationSim::StationSimulator m_sim;
};

TEST_F(TileLink, EachDialectIsGreetedAskedAndProbed) {
    for (const int mode : {2, 11, 12}) {
        SCOPED_TRACE(mode);
        SimStation* station = addStation(mode);
        auto record = recordFor(station, mode);
        auto tile = tileFor(record.get());
        QSignalSpy data(tile.get(), &uEndPoint::DataRecieved);

        const QByteArray expected = WireMessages::toWire(WireMessages::greeting()) + statusRequestFor(mode);
        ASSERT_TRUE(waitUntil([&] { return station->receivedBytes().size() >= expected.size(); }));
        EXPECT_EQ(station->receivedBytes(), expected);
        EXPECT_EQ(station->lastGreeting(),
                  QByteArray("+Connected AppName=\"") + AppServices::instance().appName().toLatin1() +
                      "\" Version=\"" + AppServices::instance().versionText().toLatin1() + "\"");

        // The reply reaches the record and the tile's second line.
        ASSERT_TRUE(waitUntil([&] { return !data.isEmpty(); }));
        EXPECT_EQ(record->connstatus(), 1);
        EXPECT_TRUE(record->isHealthy());
        EXPECT_EQ(tile->lblSource()->text(), record->labelText());

        station->clearTranscript();
        tile->HealthCheck();
        ASSERT_TRUE(waitUntil([&] { return station->receivedBytes().size() >= probeFor(mode).size(); }));
        EXPECT_EQ(station->receivedBytes(), probeFor(mode));
    }
}

TEST_F(TileLink, DataArrivalTakesTheTextAsLatin1AndRefreshesTheLabel) {
    SimStation* station = addStation(2, {.silent = true});
    auto record = recordFor(station, 2);
    record->setConnstatus(2);
    auto tile = tileFor(record.get());
    ASSERT_TRUE(waitUntil([&] { return tile->ConnectedToRemote() && station->connectionCount() == 1; }));
    QSignalSpy data(tile.get(), &uEndPoint::DataRecieved);
    station->sendRaw(QByteArray("SET SYS NM,2,m\xfc"
                                "nchen:5000\r\n"));
    ASSERT_TRUE(data.wait(3000));
    EXPECT_EQ(data.first().first().toString(), QStringLiteral("SET SYS NM,2,m\u00fcnchen:5000\r\n"));
    EXPECT_EQ(record->SourceName(), QStringLiteral("m\u00fcnchen"));
    EXPECT_EQ(record->connstatus(), 1);
    EXPECT_EQ(tile->lblSource()->text(), QStringLiteral("m\u00fcnchen"));
}

TEST_F(TileLink, OpeningAndConnectingLogTheirSteps) {
    LogCapture log;
    SimStation* station = addStation(2, {.silent = true});
    auto record = recordFor(station, 2);
    auto tile = std::make_unique<uEndPoint>();
    QSignalSpy opened(tile.get(), &uEndPoint::ConnectionOpened);
    QSignalSpy connected(tile.get(), &uEndPoint::ConnectionConnected);
    tile->setEndpoint(record.get());
    EXPECT_EQ(opened.size(), 1);
    ASSERT_TRUE(connected.wait(3000));
    EXPECT_EQ(record->connstatus(), 3);
    EXPECT_EQ(tile->remoteAddressIP(), kLoopback);

    tile->OpenConnection(); // a second call is harmless
    EXPECT_EQ(opened.size(), 1);

    const QStringList expected = {
        QStringLiteral("Start OpenConnection"),
        QStringLiteral("    Start ConnectToTCP"),
        QStringLiteral("    Finish ConnectToTCP"),
        QStringLiteral("    RaiseEvent ConnectionOpened"),
        QStringLiteral("Finish OpenTCPPort"),
        QStringLiteral("sckOutboundConn_Connect 127.0.0.1"),
        QStringLiteral("RaiseEvent ConnectionConnected"),
        QStringLiteral("Start OpenConnection"),
        QStringLiteral("Exit OpenConnection: PortAlreadyOpen"),
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST_F(TileLink, NotConnectedMeansNothingIsSent) {
    auto record = makeRecord(QStringLiteral("down"), 2, kLoopback, closedPort());
    uEndPoint tile;
    tile.setEndpoint(record.get());
    EXPECT_FALSE(tile.ConnectedToRemote());
    EXPECT_EQ(tile.remoteAddressIP(), QString());
    EXPECT_FALSE(tile.SendToTCP(QStringLiteral("?\r\n")));
    EXPECT_FALSE(tile.connectToNewAddress(QStringLiteral("10.1.1.1"), 1, 0));
}

TEST_F(TileLink, RoutingCommandsFollowTheTable) {
    const QString source = QStringLiteral("10.9.8.7");
    const QString identity = SystemInfo::instance().FirstIdentityText() + QLatin1Char('~') +
                             SystemInfo::instance().SecondIdentityText(QString(), true) + QLatin1Char('~') +
                             SystemInfo::instance().FirstIdentityText() + QStringLiteral("~127.0.0.1");
    auto xml = [&](const char* port, const QString& host = QStringLiteral("10.9.8.7")) {
        return WireMessages::toWire(QStringLiteral("<Control cmd=\"CONNECT\" port=\"") + QLatin1String(port) +
                                    QStringLiteral("\" host=\"") + host + QStringLiteral("\" id=\"") +
                                    WireMessages::escapeXmlAttribute(identity) + QStringLiteral("\" />"));
    };
    const QByteArray refused = "refused";
    struct Cell {
        int destination;
        int sourceMode;
        QString name;
        qint32 port;
        QByteArray bytes; // what the destination receives; "refused" for the availability refusal
    } cells[] = {
        {2, 0, source, 5000, ""},
        {2, 1, source, 5000, "CFG SYS NM,1,10.9.8.7\r\n"},
        {2, 2, source, 5000, "CFG SYS NM,2,10.9.8.7\r\n"},
        {2, 11, source, 5000, "CFG SYS NM,3,10.9.8.7:5000\r\n"},
        {2, 12, source, 5000, ""},
        {11, 0, source, 5000, xml("5000")},
        {11, 1, source, 5000, xml("5000")},
        {11, 2, source, 5000, refused},
        {11, 11, source, 0, xml("3999")},
        {11, 12, source, 5000, ""},
        {12, 0, source, 0, xml("3999")},
        {12, 1, source, 5000, xml("5000")},
        {12, 2, source, 5000, refused},
        {12, 11, source, 0, xml("3999")},
        {12, 12, source, 5000, ""},
        // A station is never told to take itself; the comparison is exact.
        {2, 1, kLoopback, 5000, ""},
        {12, 11, kLoopback, 5000, ""},
        {2, 1, QStringLiteral("127.0.0.01"), 5000, "CFG SYS NM,1,127.0.0.01\r\n"},
        // No source, and an address that would smuggle a second line.
        {2, 1, QString(), 5000, ""},
        {11, 1, QString(), 5000, ""},
        {2, 2, QStringLiteral("10.9.8.7\r\nCFG SYS NM,0"), 5000, ""},
        {11, 1, QStringLiteral("a\"b"), 7, xml("7", QStringLiteral("a&quot;b"))},
    };

    std::map<int, std::pair<std::unique_ptr<cEndpoint>, std::unique_ptr<uEndPoint>>> destinations;
    std::map<int, SimStation*> stations;
    for (const int mode : {2, 11, 12}) {
        SimStation* station = addStation(mode);
        auto record = recordFor(station, mode);
        record->setEndpointName(QStringLiteral("Dest%1").arg(mode));
        auto tile = tileFor(record.get());
        ASSERT_TRUE(waitUntil([&] { return station->receivedBytes().endsWith(statusRequestFor(mode)); }));
        stations[mode] = station;
        destinations[mode] = {std::move(record), std::move(tile)};
    }

    for (const Cell& c : cells) {
        SCOPED_TRACE(QStringLiteral("destination %1, source %2 %3")
                         .arg(c.destination)
                         .arg(c.sourceMode)
                         .arg(c.name)
                         .toStdString());
        SimStation* station = stations[c.destination];
        cEndpoint* record = destinations[c.destination].first.get();
        uEndPoint* tile = destinations[c.destination].second.get();
        station->clearTranscript();
        m_operator.messages.clear();
        record->setSelected(true);

        if (!tile->checkConnectionAvailability(c.name, c.sourceMode)) {
            EXPECT_EQ(c.bytes, refused);
            ASSERT_EQ(m_operator.messages.size(), 1);
            EXPECT_EQ(m_operator.messages.first().text,
                      QStringLiteral("You can't connect RAZ Split Slave (Dest%1) "
                                     "to Ondera Network (10.9.8.7)")
                          .arg(c.destination));
            EXPECT_FALSE(record->Selected());
        } else {
            EXPECT_NE(c.bytes, refused);
            EXPECT_TRUE(m_operator.messages.isEmpty());
            tile->connectToNewAddress(c.name, c.sourceMode, c.port);
        }
        // A probe marks the end: whatever the command sent arrives before it.
        tile->HealthCheck();
        const QByteArray expected = (c.bytes == refused ? QByteArray() : c.bytes) + probeFor(c.destination);
        ASSERT_TRUE(waitUntil([&] { return station->receivedBytes().size() >= expected.size(); }));
        EXPECT_EQ(station->receivedBytes(), expected);
    }
    for (const auto& [mode, station] : stations)
        EXPECT_EQ(station->totalConnections(), 1) << mode;
}

// Refusals gathered while a take asks its destinations: one message for all of them, the first
// ten and the count of the rest; every one in the debug log. Without a gathering each tile shows
// its own.
TEST_F(TileLink, GatheredRefusalsAreOneMessageAndEachIsLogged) {
    const auto refusal = [](int i) {
        return QStringLiteral("You can't connect RAZ Split Slave (Dest%1) to Ondera Network (10.9.8.7)")
            .arg(i);
    };
    struct Case {
        int refusing;
        QString more; // the last line, when there are more than ten
    };
    for (const Case& c : {Case{1, {}}, Case{10, {}}, Case{11, QStringLiteral("\u2026and 1 more")},
                          Case{667, QStringLiteral("\u2026and 657 more")}}) {
        SCOPED_TRACE(c.refusing);
        LogCapture log;
        m_operator.messages.clear();
        std::vector<std::unique_ptr<cEndpoint>> records;
        std::vector<std::unique_ptr<uEndPoint>> tiles;
        for (int i = 1; i <= c.refusing + 1; ++i) {
            // The last one takes the source: a destination in the text dialect is never refused.
            records.push_back(
                makeRecord(QStringLiteral("Dest%1").arg(i), i <= c.refusing ? 11 + i % 2 : 2, QString(), 0));
            tiles.push_back(std::make_unique<uEndPoint>());
            tiles.back()->setEndpoint(records.back().get());
        }
        m_operator.messages.clear();
        int refused = 0;
        {
            RefusalGathering gathering;
            for (const auto& tile : tiles)
                refused += tile->checkConnectionAvailability(QStringLiteral("10.9.8.7"), 2) ? 0 : 1;
            EXPECT_TRUE(m_operator.messages.isEmpty()); // nothing shown while asking
        }
        EXPECT_EQ(refused, c.refusing);
        QStringList expected;
        for (int i = 1; i <= std::min(c.refusing, 10); ++i)
            expected << refusal(i);
        if (!c.more.isEmpty())
            expected << c.more;
        ASSERT_EQ(m_operator.messages.size(), 1);
        EXPECT_EQ(m_operator.messages.first().text, expected.join(QLatin1Char('\n')));
        EXPECT_EQ(log.messages().filter(QStringLiteral("Take Control refused: You can't connect")).size(),
                  c.refusing);
        EXPECT_TRUE(log.messages().contains(QStringLiteral("Take Control refused: ") + refusal(c.refusing)));
    }
    // Asked alone, a refusal is its own message at once.
    auto record = makeRecord(QStringLiteral("Dest1"), 12, QString(), 0);
    uEndPoint tile;
    tile.setEndpoint(record.get());
    m_operator.messages.clear();
    EXPECT_FALSE(tile.checkConnectionAvailability(QStringLiteral("10.9.8.7"), 2));
    ASSERT_EQ(m_operator.messages.size(), 1);
    EXPECT_EQ(m_operator.messages.first().text, refusal(1));
}

TEST_F(TileLink, PeerCloseReconnectsAndAsksAgain) {
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "close");
        SimStation* station = addStation(12, {.closeAfterMessages = reset ? 0 : 2});
        auto record = recordFor(station, 12);
        auto tile = tileFor(record.get());
        QSignalSpy disconnected(tile.get(), &uEndPoint::ConnectionDisconnected);
        QSignalSpy errors(tile.get(), &uEndPoint::ConnectionError);
        const QByteArray once = WireMessages::toWire(WireMessages::greeting()) + statusRequestFor(12);
        ASSERT_TRUE(waitUntil([&] { return station->receivedBytes().size() >= once.size(); }));
        if (reset)
            station->dropConnections();

        ASSERT_TRUE(waitUntil([&] { return station->receivedBytes().size() >= 2 * once.size(); }, 5000));
        EXPECT_EQ(station->receivedBytes().left(2 * once.size()), once + once);
        EXPECT_GE(disconnected.size(), 1);
        EXPECT_GE(station->totalConnections(), 2);
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_TRUE(m_operator.messages.isEmpty());
        station->setFaults({.silent = true});
    }
}

TEST_F(TileLink, AddressOrPortMissingGivesNoticeAndNoAttempt) {
    SimStation* station = addStation(2);
    struct Case {
        QString address;
        qint32 port;
    } cases[] = {
        {QString(), station->port()},
        {kLoopback, 0},
        {kLoopback, -5},
        // Cut to 16 bits this would be the station's own port.
        {kLoopback, 65536 + station->port()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        AppServices::instance().resetForTests();
        auto record = makeRecord(QStringLiteral("Lonely"), 2, c.address, c.port);
        uEndPoint tile;
        tile.setEndpoint(record.get());
        EXPECT_EQ(tile.State(), 0); // an attempt would be in progress at once
        EXPECT_EQ(
            AppServices::instance().notices(),
            QStringList{QStringLiteral("Lonely: Connection not attempted due to insufficient information")});
        EXPECT_TRUE(tile.toolTip().isEmpty());
        tile.OpenConnection();
        EXPECT_TRUE(tile.PortOpen());
        EXPECT_EQ(tile.State(), 0);
        QSignalSpy accepted(station, &SimStation::connected);
        EXPECT_FALSE(accepted.wait(500));
    }
    EXPECT_EQ(station->totalConnections(), 0);
}

TEST_F(TileLink, TooltipAndLinkByMode) {
    SimStation* station = addStation(2, {.silent = true});
    struct Case {
        int mode;
        QString suffix; // "-" for no tooltip
        bool links;
    } cases[] = {
        {0, QStringLiteral("-"), false},
        {1, QStringLiteral(" (Ondera)"), false},
        {2, QStringLiteral(" (OndNet)"), true},
        {11, QStringLiteral(" (RAZ-Master)"), true},
        {12, QStringLiteral(" (RAZ-Slave)"), true},
        {5, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        LogCapture log;
        const int before = station->totalConnections();
        auto record = makeRecord(QStringLiteral("T"), c.mode, kLoopback, station->port());
        uEndPoint tile;
        tile.setEndpoint(record.get());
        // Only a display tile goes without a link and its socket.
        EXPECT_EQ(tile.link() != nullptr, c.mode != 0);
        EXPECT_EQ(tile.sckOutboundConn() != nullptr, c.mode != 0);
        const QString tip = c.suffix == QStringLiteral("-") ? QString()
                                                            : QStringLiteral("Remote Address: 127.0.0.1:") +
                                                                  QString::number(station->port()) + c.suffix;
        EXPECT_EQ(shownToolTip(&tile), tip);
        EXPECT_EQ(tile.PortOpen(), c.links);
        if (c.links) {
            EXPECT_TRUE(waitUntil([&] { return tile.ConnectedToRemote(); }));
        } else {
            tile.OpenConnection();
            QSignalSpy accepted(station, &SimStation::connected);
            EXPECT_FALSE(accepted.wait(300));
            EXPECT_EQ(station->totalConnections(), before);
            EXPECT_TRUE(log.lines().isEmpty());
        }
    }
}

TEST_F(TileLink, RedrawInsideASendLeavesNothingDangling) {
    // A station that answers at once keeps data pending while the tiles send.
    std::vector<SimStation*> stations;
    std::vector<std::unique_ptr<cEndpoint>> records;
    std::vector<QPointer<uEndPoint>> tiles;
    int redraws = 0;
    auto redraw = [&] {
        // What DrawGroup does with the old tiles.
        ++redraws;
        for (const QPointer<uEndPoint>& tile : tiles)
            if (tile)
                tile->deleteLater();
    };
    for (int i = 0; i < 3; ++i) {
        const int mode = i == 0 ? 2 : 12;
        stations.push_back(addStation(mode));
        records.push_back(recordFor(stations.back(), mode));
        auto* tile = new uEndPoint;
        QObject::connect(tile, &uEndPoint::ConnectionConnected, tile,
                         [tile] { tile->CheckEndpointStatus(); });
        // The first reply on any link redraws the group, while the other tiles are inside sends.
        QObject::connect(tile, &uEndPoint::DataRecieved, tile, [&] {
            if (redraws == 0)
                redraw();
        });
        tiles.emplace_back(tile);
    }
    // The sends that the redraw lands in: greetings, status requests and probes on every tile.
    // A connect completes later, in the event loop, so the socket can be watched once bound.
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        uEndPoint* tile = tiles[i];
        tile->setEndpoint(records[i].get());
        QObject::connect(tile->sckOutboundConn(), &QAbstractSocket::stateChanged, tile,
                         [tile](QAbstractSocket::SocketState state) {
                             if (state == QAbstractSocket::ConnectedState)
                                 QTimer::singleShot(0, tile, [tile] { tile->HealthCheck(); });
                         });
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(tiles.begin(), tiles.end(),
                           [](const QPointer<uEndPoint>& t) { return t.isNull(); });
    }));
    EXPECT_EQ(redraws, 1);
    // The records outlive their tiles, and a new set of tiles works on them.
    for (std::size_t i = 0; i < records.size(); ++i) {
        uEndPoint again;
        again.setEndpoint(records[i].get());
        EXPECT_TRUE(waitUntil([&] { return again.ConnectedToRemote(); }));
    }
}

TEST_F(TileLink, TileDestroyedInTheFirstSendAfterConnecting) {
    // The window itself going away inside the pass destroys its tiles at once, not later. The
    // greeting goes out without a pass of its own; the status request that follows it runs one.
    SimStation* station = addStation(2);
    auto record = recordFor(station, 2);
    auto window = std::make_unique<QWidget>();
    QPointer<uEndPoint> tile = new uEndPoint(window.get());
    bool connectedRaised = false;
    bool returned = false;
    QObject::connect(tile.data(), &uEndPoint::ConnectionConnected, [&] {
        connectedRaised = true;
        tile->CheckEndpointStatus(); // as the main window answers
        returned = true;
    });
    // Just before the Connect handler runs, queue the window's end: it lands in the first pass.
    tile->setEndpoint(record.get());
    QObject::connect(tile->sckOutboundConn(), &QAbstractSocket::stateChanged, tile.data(),
                     [&](QAbstractSocket::SocketState state) {
                         if (state == QAbstractSocket::ConnectedState)
                             QTimer::singleShot(0, [&] { window.reset(); });
                     });
    ASSERT_TRUE(waitUntil([&] { return tile.isNull(); }));
    EXPECT_TRUE(connectedRaised);
    EXPECT_TRUE(returned);
    EXPECT_EQ(record->connstatus(), 3);
    const QByteArray expected = WireMessages::toWire(WireMessages::greeting()) + statusRequestFor(2);
    EXPECT_TRUE(waitUntil([&] { return station->receivedBytes() == expected; }))
        << station->receivedBytes().toStdString();
}

namespace {

// A window that paints the value it holds and remembers the value of its last paint.
class PaintProbe : public QWidget {
public:
    PaintProbe() { resize(60, 40); }
    int value = 0;
    int painted = -1;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor::fromHsv((value * 47) % 360, 255, 255));
        painted = value;
    }
};

} // namespace

// Repaints asked for inside a send's event pass may wait, but none is lost: a window changed
// between nested sends shows its last state once they are done.
TEST_F(TileLink, RepaintsAskedForInsideSendsAreAllPainted) {
    SimStation* station = addStation(2, {.silent = true});
    EndpointLink link;
    link.setRemote(kLoopback, station->port());
    link.OpenConnection();
    ASSERT_TRUE(waitUntil([&] { return link.ConnectedToRemote(); }));
    PaintProbe probe;
    probe.show();
    ASSERT_TRUE(waitUntil([&] { return probe.painted == 0; }));

    bool ran = false;
    QMetaObject::invokeMethod(
        &probe,
        [&] {
            for (int v = 1; v <= 5; ++v) {
                probe.value = v;
                probe.update();
                link.SendToTCP(QStringLiteral("nested\r\n"));
            }
            ran = true;
        },
        Qt::QueuedConnection);
    EXPECT_TRUE(link.SendToTCP(QStringLiteral("outer\r\n")));
    ASSERT_TRUE(ran); // the changes were made inside the outer send's pass
    EXPECT_TRUE(waitUntil([&] { return probe.painted == 5; })) << probe.painted;
}

// A pass that runs long (a message box inside a send has its own loop there) still paints what
// changes in it, before it ends.
TEST_F(TileLink, WindowChangedInsideALongSendPassIsPaintedWithinIt) {
    SimStation* station = addStation(2, {.silent = true});
    EndpointLink link;
    link.setRemote(kLoopback, station->port());
    link.OpenConnection();
    ASSERT_TRUE(waitUntil([&] { return link.ConnectedToRemote(); }));
    PaintProbe probe;
    probe.show();
    ASSERT_TRUE(waitUntil([&] { return probe.painted == 0; }));

    int paintedInside = -1;
    QMetaObject::invokeMethod(
        &probe,
        [&] {
            // Two changes in quick succession: the second comes right after a paint.
            for (int v = 1; v <= 2; ++v) {
                probe.value = v;
                probe.update();
                waitUntil([&] { return probe.painted == v; }, 3000);
            }
            paintedInside = probe.painted;
        },
        Qt::QueuedConnection);
    EXPECT_TRUE(link.SendToTCP(QStringLiteral("outer\r\n")));
    EXPECT_EQ(paintedInside, 2);
}
