// The simulated stations over real sockets on 127.0.0.1.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "simclient.h"
#include "stationsim.h"

using namespace StationSim;
using SimTest::Client;
using SimTest::waitFor;

namespace {

// Mode 2 is the line protocol these tests speak. The port is left unset, so each test must read
// the real one from port() after addStation.
StationConfig textStation(const QString& name = QStringLiteral("Text")) {
    StationConfig config;
    config.name = name;
    config.mode = 2;
    return config;
}

// Modes 11 and 12 both use the XML elements. The fixed uid lets a test write out a whole status
// reply as a literal, because the uid is part of it.
StationConfig xmlStation(int mode = 11, const QString& name = QStringLiteral("Split")) {
    StationConfig config;
    config.name = name;
    config.mode = mode;
    config.uid = QStringLiteral("U-1");
    return config;
}

// Sends request and waits for exactly expected.size() bytes.
QByteArray ask(Client& client, const QByteArray& request, qsizetype expected) {
    // The count is taken before sending, so mid(before) cuts off whatever earlier exchanges left
    // behind. If a reply to an earlier message is still on its way, it lands in this result and
    // the caller's comparison fails.
    const qint64 before = client.total();
    client.send(request);
    // A non-fatal check is needed here because the ASSERT macros only work in functions returning
    // void. On a timeout the bytes that did arrive are still returned, so the caller's comparison
    // shows them.
    EXPECT_TRUE(client.waitForBytes(before + expected)) << request.constData();
    return client.all().mid(before);
}

// Sent first by some tests, as a client introducing itself. The stations give it no reply and keep
// it as lastGreeting() without the CR LF, hence the chopped(2) in the comparisons.
const QByteArray kGreeting = QByteArrayLiteral("+Connected AppName=\"konvel\" Version=\"3.6.2\"\r\n");

} // namespace

// Every case builds its own simulator and link, so a source set by one case cannot show up in the
// next. The replies are compared as whole byte strings, line ends included.
TEST(TextStation, RepliesToStatusRequestsByteForByte) {
    struct Case {
        const char* what;
        int kind;
        QString source;
        int port;
        int slaves;
        QByteArray request;
        QByteArray reply;
    };
    const Case cases[] = {
        {"no source", 0, QString(), 0, 0, "get sys nm\r\n", "SET SYS NM,0\r\n"},
        {"a kind without an address is no source", 2, QString(), 0, 0, "?\r\n", "SET SYS NM,0\r\n"},
        {"OnderaNet35 source", 2, QStringLiteral("10.1.1.7"), 0, 0, "get sys nm\r\n",
         "SET SYS NM,2,10.1.1.7\r\n"},
        {"master source with port and slaves", 3, QStringLiteral("10.1.1.9"), 5000, 4, "?\r\n",
         "SET SYS NM,3,10.1.1.9:5000\r\nSET SPLITS COUNTALL,0,4\r\n"},
        {"a lone LF ends the request", 1, QStringLiteral("10.1.1.2"), 0, 0, "get sys nm\n",
         "SET SYS NM,1,10.1.1.2\r\n"},
        {"a lone CR ends the request", 0, QString(), 0, 0, "?\r", "SET SYS NM,0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StationSimulator sim;
        StationConfig config = textStation();
        config.sourceKind = c.kind;
        config.sourceAddress = c.source;
        config.sourcePort = c.port;
        config.slaves = c.slaves;
        SimStation* station = sim.addStation(config);
        ASSERT_NE(station, nullptr);
        Client client;
        ASSERT_TRUE(client.open(station->port()));
        // No reply is awaited here. If the station did answer the greeting, the extra bytes would
        // come ahead of the report and break the comparison below.
        client.send(kGreeting);
        EXPECT_EQ(ask(client, c.request, c.reply.size()), c.reply);
        // This needs no wait of its own: the reply has arrived, so the station must have read the
        // request. receivedBytes() keeps the raw stream with its line ends, unlike lastGreeting().
        EXPECT_EQ(station->receivedBytes(), kGreeting + c.request);
        EXPECT_EQ(station->lastGreeting(), kGreeting.chopped(2));
    }
}

// All steps share one link and one station, and each builds on the source the step before has set,
// so their order matters.
TEST(TextStation, ConnectCommandChangesTheReportedSource) {
    StationSimulator sim;
    SimStation* station = sim.addStation(textStation());
    ASSERT_NE(station, nullptr);
    Client client;
    ASSERT_TRUE(client.open(station->port()));

    const QByteArray master = "SET SYS NM,3,127.0.0.5:4100\r\n";
    // A CFG command is answered with the same report a status request gives, which is why the
    // later "?" expects identical bytes.
    EXPECT_EQ(ask(client, "CFG SYS NM,3,127.0.0.5:4100\r\n", master.size()), master);
    EXPECT_EQ(station->sourceAddress(), QStringLiteral("127.0.0.5"));
    EXPECT_EQ(station->sourcePort(), 4100);
    EXPECT_EQ(ask(client, "?\r\n", master.size()), master);

    // Kinds 1 and 2 carry no port; the report gives back the bytes that were set.
    const QByteArray eight = "SET SYS NM,1,caf\xe9\r\n";
    // The byte e9 on its own is not valid UTF-8. Reading the address as UTF-8 and writing it back
    // would change both the bytes and their number, so the station has to keep an encoding that
    // returns the same single byte.
    EXPECT_EQ(ask(client, "CFG SYS NM,1,caf\xe9\r\n", eight.size()), eight);
    const QByteArray net = "SET SYS NM,2,10.1.1.7\r\n";
    EXPECT_EQ(ask(client, "CFG SYS NM,2,10.1.1.7\r\n", net.size()), net);
    // The 4100 from the first command must not survive into a source that has no port.
    EXPECT_EQ(station->sourcePort(), 0);

    // A command without a source changes nothing; kind 0 clears the source.
    EXPECT_EQ(ask(client, "CFG SYS NM,2\r\n", net.size()), net);
    const QByteArray none = "SET SYS NM,0\r\n";
    EXPECT_EQ(ask(client, "CFG SYS NM,0\r\n", none.size()), none);
    EXPECT_FALSE(station->hasSource());
}

// Covers how arrivals are cut into lines: several lines in one arrival, and one line spread over
// two.
TEST(TextStation, JoinsSplitArrivalsAndIgnoresOtherLines) {
    StationSimulator sim;
    SimStation* station = sim.addStation(textStation());
    ASSERT_NE(station, nullptr);
    Client client;
    ASSERT_TRUE(client.open(station->port()));

    // Unknown lines, comments and empty lines get no reply; a request split over two
    // arrivals gets one once its line ends.
    client.send("hello there\r\n+a comment\r\n\r\nget s");
    // Waiting until the first half has been read forces two separate arrivals. Without it TCP may
    // join the two sends, and the test would pass without trying the split.
    ASSERT_TRUE(waitFor([&] { return station->receivedBytes().endsWith("get s"); }));
    client.send("ys nm\r\n");
    const QByteArray report = "SET SYS NM,0\r\n";
    ASSERT_TRUE(client.waitForBytes(report.size()));
    // Replies come in order, so this last request works as a marker. A late reply to one of the
    // ignored lines would sit ahead of its report and spoil the comparison with exactly two
    // reports.
    client.send("?\r\n");
    ASSERT_TRUE(client.waitForBytes(2 * report.size()));
    EXPECT_EQ(client.all(), report + report);
    // Lines that get no reply are still recorded, the split request appears once and whole, and
    // the empty line is left out.
    const QList<QByteArray> expected = {"hello there", "+a comment", "get sys nm", "?"};
    EXPECT_EQ(station->messages(), expected);
}

// The element name is accepted as control and as Control. The expected replies are literals, which
// pins the attribute order and the escaping.
TEST(XmlStation, AnswersBothStatusSpellingsAndConnect) {
    StationSimulator sim;
    StationConfig config = xmlStation(12);
    config.slaves = 3;
    // The quotes check escaping: they must come back as &quot; or they would end the attribute
    // early.
    config.status = QStringLiteral("Live \"A\"");
    SimStation* station = sim.addStation(config);
    ASSERT_NE(station, nullptr);
    Client client;
    ASSERT_TRUE(client.open(station->port()));

    // Without a source the host attribute is missing altogether, while port stays as 0. After
    // CONNECT, host appears between status and port.
    const QByteArray noSource =
        "<status slaves=\"3\" status=\"Live &quot;A&quot;\" port=\"0\" uid=\"U-1\" />";
    // The greeting is a text line, not an element. The XML station has to take it off the stream
    // before it can recognise the first element after it.
    client.send(kGreeting);
    EXPECT_EQ(ask(client, "<control cmd=\"STATUS?\" />", noSource.size()), noSource);
    EXPECT_EQ(ask(client, "<Control cmd=\"STATUS?\" />", noSource.size()), noSource);
    EXPECT_EQ(station->lastGreeting(), kGreeting.chopped(2));

    const QByteArray connected =
        "<status slaves=\"3\" status=\"Live &quot;A&quot;\" host=\"127.0.0.9\" port=\"4100\" uid=\"U-1\" />";
    // The id holds what could upset the parsing: two kinds of entity, a bare > inside the quotes
    // that must not end the element, and a lone e9 byte that is not UTF-8.
    EXPECT_EQ(ask(client,
                  "<Control cmd=\"CONNECT\" port=\"4100\" host=\"127.0.0.9\" "
                  "id=\"host~user&amp;co~caf\xe9~127.0.0.1 &quot;x&quot; a>b\" />",
                  connected.size()),
              connected);
    EXPECT_EQ(station->sourceAddress(), QStringLiteral("127.0.0.9"));
    EXPECT_EQ(station->sourcePort(), 4100);
    // Entities are decoded and the single byte e9 becomes the letter é, its Latin-1 meaning.
    EXPECT_EQ(station->lastConnectId(), QString::fromUtf8("host~user&co~caf\u00e9~127.0.0.1 \"x\" a>b"));
    EXPECT_EQ(ask(client, "<Control cmd=\"STATUS?\" />", connected.size()), connected);
}

TEST(XmlStation, TakesElementsHoweverTheyArrive) {
    StationSimulator sim;
    SimStation* station = sim.addStation(xmlStation());
    ASSERT_NE(station, nullptr);
    Client client;
    ASSERT_TRUE(client.open(station->port()));
    // The expected reply is taken from the station itself, since this test is about where elements
    // begin and end and not about what the reply says.
    const QByteArray status = station->statusReply();

    // Two elements in one arrival: two replies; a third element split mid-attribute waits.
    client.send("<control cmd=\"STATUS?\" /><Control cmd=\"STATUS?\" /><Control cmd=\"STA");
    ASSERT_TRUE(client.waitForBytes(2 * status.size()));
    // The two replies alone do not prove that the unfinished third element was read, so the test
    // waits for its bytes before it checks that only two messages were counted.
    ASSERT_TRUE(waitFor([&] { return station->receivedBytes().endsWith("STA"); }));
    EXPECT_EQ(station->messages().size(), 2);
    client.send("TUS?\" />");
    ASSERT_TRUE(client.waitForBytes(3 * status.size()));
    EXPECT_EQ(client.all(), status + status + status);
    // Unknown elements and commands are ignored.
    client.send("<hello /><Control cmd=\"REBOOT\" /><control cmd=\"STATUS?\"/>");
    ASSERT_TRUE(client.waitForBytes(4 * status.size()));
    // The known request came last, so its reply follows any reply to the unknown ones. A total of
    // exactly four replies shows that those got none.
    EXPECT_EQ(client.total(), 4 * status.size());
}

TEST(StationFaults, SplitRepliesArriveInFragments) {
    // The report is 23 bytes long. Size 1 gives 23 fragments, and size 7 gives 7, 7, 7 and 2, so
    // the second round also covers a short last fragment.
    for (int size : {1, 7}) {
        SCOPED_TRACE(size);
        StationSimulator sim;
        StationConfig config = textStation();
        config.sourceKind = 2;
        config.sourceAddress = QStringLiteral("10.1.1.7");
        config.faults.splitBytes = size;
        // The pause gives the client time to read each fragment before the next is sent. Without
        // it several could be joined into one arrival and the comparison of arrivals would fail.
        config.faults.fragmentDelayMs = 30;
        SimStation* station = sim.addStation(config);
        ASSERT_NE(station, nullptr);
        Client client;
        ASSERT_TRUE(client.open(station->port()));
        const QByteArray report = "SET SYS NM,2,10.1.1.7\r\n";
        EXPECT_EQ(ask(client, "?\r\n", report.size()), report);
        // Each fragment arrives on its own, in order.
        QList<QByteArray> fragments;
        // Cuts the report the way the station should. mid() stops at the end of the data, which
        // yields the shorter last piece.
        for (qsizetype at = 0; at < report.size(); at += size)
            fragments.append(report.mid(at, size));
        EXPECT_EQ(client.arrivals(), fragments);
    }
}

// The fault is switched on a running station and later switched off while the same link stays
// open, so setFaults has to act on existing connections too.
TEST(StationFaults, SilentStationRecordsButNeverAnswersUntilSwitchedBack) {
    StationSimulator sim;
    SimStation* station = sim.addStation(xmlStation());
    ASSERT_NE(station, nullptr);
    Faults faults;
    faults.silent = true;
    station->setFaults(faults);
    Client client;
    ASSERT_TRUE(client.open(station->port()));

    client.send("<Control cmd=\"CONNECT\" port=\"1\" host=\"127.0.0.2\" id=\"x\" />");
    // No reply will come, so the recorded message is the only sign that the request has been read.
    // Checking hasSource() any earlier would prove nothing.
    ASSERT_TRUE(waitFor([&] { return station->messages().size() == 1; }));
    EXPECT_FALSE(station->hasSource()); // a hung station takes nothing either
    station->setFaults(Faults());
    const QByteArray status = station->statusReply();
    // Replies keep their order, so the first byte back answers this request, not the silent one.
    EXPECT_EQ(ask(client, "<Control cmd=\"STATUS?\" />", status.size()), status);
    EXPECT_EQ(client.all(), status);
}

TEST(StationFaults, RefusedConnectsUntilTheFaultIsCleared) {
    StationSimulator sim;
    StationConfig config = textStation();
    config.faults.refuse = true;
    SimStation* station = sim.addStation(config);
    ASSERT_NE(station, nullptr);
    // A refusing station still has a port number although it does not listen, so a client has a
    // definite address to be refused at.
    ASSERT_NE(station->port(), 0);
    EXPECT_FALSE(station->isListening());
    {
        Client client;
        EXPECT_FALSE(client.open(station->port()));
        // Tells a real refusal from a timeout, as open() returns false for both.
        EXPECT_EQ(client.socket().error(), QAbstractSocket::ConnectionRefusedError);
    }
    ASSERT_TRUE(station->setFaults(Faults()));
    Client client;
    ASSERT_TRUE(client.open(station->port()));
    // The client can be connected before the station has accepted the link, because the system
    // completes the handshake by itself. The fault must be set only once the station counts the
    // connection, or there would be no link to drop.
    ASSERT_TRUE(waitFor([&] { return station->connectionCount() == 1; }));
    // Refusing while a link is open drops it too.
    Faults refuse;
    refuse.refuse = true;
    station->setFaults(refuse);
    EXPECT_TRUE(client.waitForClosed());
    EXPECT_EQ(station->connectionCount(), 0);
}

TEST(StationFaults, ClosesAfterATimeOrAfterMessages) {
    StationSimulator sim;
    StationConfig timed = textStation(QStringLiteral("Timed"));
    timed.faults.closeAfterMs = 100;
    SimStation* first = sim.addStation(timed);
    StationConfig counted = textStation(QStringLiteral("Counted"));
    counted.faults.closeAfterMessages = 2;
    SimStation* second = sim.addStation(counted);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    Client a;
    ASSERT_TRUE(a.open(first->port()));
    // The spy has to exist before the close happens, or the signal is missed.
    QSignalSpy gone(first, &SimStation::disconnected);
    EXPECT_TRUE(a.waitForClosed());
    // The signal may already have fired while waitForClosed ran the event loop. wait() only reacts
    // to a further one, so the count is looked at first.
    EXPECT_TRUE(gone.count() == 1 || gone.wait(SimTest::kWaitMs));

    Client b;
    ASSERT_TRUE(b.open(second->port()));
    // All three requests go out in one write, so the third may already be in the station's hands
    // when the limit of two is reached. It must be dropped even then.
    b.send("get sys nm\r\n?\r\nget sys nm\r\n");
    EXPECT_TRUE(b.waitForClosed());
    // Both handled messages were answered before the close; the third was not.
    EXPECT_EQ(b.all(), QByteArray("SET SYS NM,0\r\nSET SYS NM,0\r\n"));
}

TEST(StationFaults, GarbageOnConnectOrInsteadOfReplies) {
    StationSimulator sim;
    StationConfig onConnect = xmlStation(11, QStringLiteral("Noisy"));
    onConnect.faults.garbageOnConnect = true;
    StationConfig instead = textStation(QStringLiteral("Broken"));
    instead.faults.garbageReplies = true;
    SimStation* noisy = sim.addStation(onConnect);
    SimStation* broken = sim.addStation(instead);
    ASSERT_NE(noisy, nullptr);
    ASSERT_NE(broken, nullptr);
    // The same bytes are expected on the wire from both stations, so garbageBytes() has to return
    // the same content on every call.
    const QByteArray garbage = garbageBytes();
    EXPECT_TRUE(garbage.contains('\0'));
    EXPECT_TRUE(garbage.contains('\xff'));
    // With no line end and no "/>" in it, the garbage never completes a message in either
    // protocol. A reader is left with it in its buffer when the real reply comes.
    EXPECT_FALSE(garbage.contains('\r') || garbage.contains('\n') || garbage.contains("/>"));

    Client a;
    ASSERT_TRUE(a.open(noisy->port()));
    // The garbage has to be in before ask() takes its count; otherwise it would be mistaken for
    // the start of the status reply.
    ASSERT_TRUE(a.waitForBytes(garbage.size()));
    const QByteArray status = noisy->statusReply();
    EXPECT_EQ(ask(a, "<control cmd=\"STATUS?\" />", status.size()), status);
    EXPECT_EQ(a.all(), garbage + status);

    Client b;
    ASSERT_TRUE(b.open(broken->port()));
    // Here the garbage takes the place of the reply, while for the other station it comes once on
    // connecting and normal replies follow.
    EXPECT_EQ(ask(b, "get sys nm\r\n", garbage.size()), garbage);
}

TEST(StationFaults, FloodIsBoundedAndFollowedByTheReply) {
    StationSimulator sim;
    StationConfig config = textStation();
    // The odd 17 bytes make the size 3145745, which is no multiple of a round block size, so a
    // sender working in blocks must cut the last one exactly.
    config.faults.floodBytes = 3 * 1024 * 1024 + 17;
    SimStation* station = sim.addStation(config);
    ASSERT_NE(station, nullptr);
    Client client;
    ASSERT_TRUE(client.open(station->port()));
    client.send("?\r\n");
    const QByteArray report = "SET SYS NM,0\r\n";
    // The flood and the 14 bytes of the report are awaited together. The deadline is 20 seconds
    // instead of the usual 5 because several megabytes pass through the event loop.
    ASSERT_TRUE(client.waitForBytes(config.faults.floodBytes + report.size(), 20000));
    const QByteArray all = client.all();
    EXPECT_EQ(all.size(), config.faults.floodBytes + report.size());
    // The flood has no line end, so to a reader of lines the flood and the report after it form
    // one huge line.
    EXPECT_FALSE(all.left(config.faults.floodBytes).contains('\n'));
    EXPECT_FALSE(all.left(config.faults.floodBytes).contains('\r'));
    EXPECT_TRUE(all.endsWith(report));
}

TEST(StationFaults, ResetCutsTheFirstReplyInHalf) {
    StationSimulator sim;
    StationConfig config = textStation();
    config.sourceKind = 2;
    config.sourceAddress = QStringLiteral("10.1.1.7");
    config.faults.resetMidLine = true;
    SimStation* station = sim.addStation(config);
    ASSERT_NE(station, nullptr);
    Client client;
    ASSERT_TRUE(client.open(station->port()));
    client.send("get sys nm\r\n");
    EXPECT_TRUE(client.waitForClosed());
    const QByteArray report = "SET SYS NM,2,10.1.1.7\r\n";
    // Half of 23 rounds down to 11, so the client is left with "SET SYS NM," and never sees a line
    // end.
    EXPECT_EQ(client.all(), report.left(report.size() / 2));
    EXPECT_EQ(client.socket().error(), QAbstractSocket::RemoteHostClosedError);
}

TEST(StationFaults, DropConnectionsEndsEveryLink) {
    StationSimulator sim;
    SimStation* station = sim.addStation(textStation());
    ASSERT_NE(station, nullptr);
    Client a;
    Client b;
    ASSERT_TRUE(a.open(station->port()));
    ASSERT_TRUE(b.open(station->port()));
    // Both links must have been accepted by the station first; one still waiting would not be
    // among those dropped.
    ASSERT_TRUE(waitFor([&] { return station->connectionCount() == 2; }));
    station->dropConnections();
    EXPECT_TRUE(a.waitForClosed());
    EXPECT_TRUE(b.waitForClosed());
    EXPECT_EQ(station->connectionCount(), 0);
    // The total counts every link ever accepted and does not fall when links end, unlike
    // connectionCount().
    EXPECT_EQ(station->totalConnections(), 2);
    // The station still listens.
    Client c;
    EXPECT_TRUE(c.open(station->port()));
}

TEST(StationStart, RefusesWhatItCannotServe) {
    struct Case {
        const char* what;
        QString address;
        int mode;
        bool allowOthers;
        const char* errorPart;
    };
    const Case cases[] = {
        {"a documentation address", QStringLiteral("192.0.2.1"), 2, false, "not a loopback address"},
        {"any address", QStringLiteral("0.0.0.0"), 11, false, "not a loopback address"},
        {"not an IP address", QStringLiteral("studio-1"), 2, false, "is not an IP address"},
        {"an address not on this machine, allowed", QStringLiteral("192.0.2.1"), 2, true, "cannot listen"},
        {"a mode without a link", QStringLiteral("127.0.0.1"), 1, false, "has no link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StationSimulator sim;
        sim.setAllowNonLoopback(c.allowOthers);
        StationConfig config = textStation();
        config.address = c.address;
        config.mode = c.mode;
        QString error;
        EXPECT_EQ(sim.addStation(config, &error), nullptr);
        EXPECT_TRUE(error.contains(QLatin1String(c.errorPart))) << error.toStdString();
        // A station that could not start must not stay in the list.
        EXPECT_TRUE(sim.stations().isEmpty());
    }
}

TEST(StationStart, ListensOnAnyLoopbackAddressAndReportsAPortInUse) {
    StationSimulator sim;
    StationConfig config = textStation();
    config.address = QStringLiteral("127.0.0.1");
    SimStation* first = sim.addStation(config);
    ASSERT_NE(first, nullptr);
    // Asks for the very port the first station is listening on, so the second one must fail to
    // listen.
    config.port = first->port();
    QString error;
    EXPECT_EQ(sim.addStation(config, &error), nullptr);
    EXPECT_TRUE(error.contains(QLatin1String("cannot listen"))) << error.toStdString();

    // A name is accepted here, while "studio-1" in the test above is not. Port 0 asks for a free
    // port again, clearing the one taken above.
    config.address = QStringLiteral("localhost");
    config.port = 0;
    SimStation* named = sim.addStation(config, &error);
    ASSERT_NE(named, nullptr) << error.toStdString();
    Client client;
    EXPECT_TRUE(client.open(named->port()));
    // The config names no uid, so the simulator has to hand out a different one to each station.
    EXPECT_NE(first->uid(), named->uid());
}

TEST(GroupFile, ServesEveryLinkableEndpointOnce) {
    QTemporaryDir dir;
    QList<quint16> ports;
    const QString path = SimTest::writeGroupFixture(dir, ports);
    ASSERT_FALSE(path.isEmpty());
    StationSimulator sim;
    QString error;
    ASSERT_TRUE(sim.loadGroupFile(path, &error)) << error.toStdString();

    struct Expected {
        const char* name;
        int mode;
        int portIndex;
    };
    // Not served: the nested source (not a tile), the Ondera35 console and the display (no
    // link), the source with port 0, and the second endpoint at an address:port already served.
    const Expected expected[] = {
        {"Text Source", 2, 0}, {"Split Master", 11, 1}, {"Master Dest", 11, 2},
        {"Text Dest", 2, 3},   {"Slave Dest", 12, 4},
    };
    // Stations are compared by position, so the simulator must keep them in the order of the
    // table.
    const QList<SimStation*> stations = sim.stations();
    ASSERT_EQ(stations.size(), std::size(expected));
    QStringList uids;
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(stations.at(i)->name(), QLatin1String(expected[i].name));
        EXPECT_EQ(stations.at(i)->mode(), expected[i].mode);
        EXPECT_EQ(stations.at(i)->port(), ports.at(expected[i].portIndex));
        EXPECT_FALSE(stations.at(i)->hasSource());
        uids.append(stations.at(i)->uid());
    }
    // Removing duplicates leaves the count unchanged only if all the uids differ.
    uids.removeDuplicates();
    EXPECT_EQ(uids.size(), stations.size());

    Client text;
    ASSERT_TRUE(text.open(ports.at(3)));
    EXPECT_EQ(ask(text, "get sys nm\r\n", 14), QByteArray("SET SYS NM,0\r\n"));
    Client xml;
    ASSERT_TRUE(xml.open(ports.at(4)));
    // A station read from the file starts with no slaves, the status OK and no source. Its uid is
    // generated, so it has to be asked for.
    const QByteArray status =
        "<status slaves=\"0\" status=\"OK\" port=\"0\" uid=\"" + stations.at(4)->uid().toUtf8() + "\" />";
    EXPECT_EQ(ask(xml, "<control cmd=\"STATUS?\" />", status.size()), status);
}

TEST(GroupFile, ReportsAFileItCannotRead) {
    QTemporaryDir dir;
    StationSimulator sim;
    QString error;
    EXPECT_FALSE(sim.loadGroupFile(dir.filePath(QStringLiteral("missing.xml")), &error));
    EXPECT_TRUE(error.contains(QLatin1String("missing.xml"))) << error.toStdString();
    EXPECT_TRUE(sim.stations().isEmpty());
}

TEST(FaultSpec, ReadsEveryFaultAndRejectsNonsense) {
    struct Case {
        const char* spec;
        bool ok;
        std::function<bool(const Faults&)> check;
    };
    // Sizes count in 1024s, so 100K is 102400, and times are given in seconds, so 1.5 becomes 1500
    // ms. A fault that needs a value is rejected without one, and a plain switch is rejected with
    // one. Rejected specs have no check function.
    const Case cases[] = {
        {"silent", true, [](const Faults& f) { return f.silent; }},
        {"refuse", true, [](const Faults& f) { return f.refuse; }},
        {"split:1", true, [](const Faults& f) { return f.splitBytes == 1; }},
        {"garbage", true, [](const Faults& f) { return f.garbageOnConnect && !f.garbageReplies; }},
        {"garbage-replies", true, [](const Faults& f) { return f.garbageReplies; }},
        {"flood:10M", true, [](const Faults& f) { return f.floodBytes == 10 * 1024 * 1024; }},
        {"flood:500", true, [](const Faults& f) { return f.floodBytes == 500; }},
        {"chatter:100K", true, [](const Faults& f) { return f.chatterPerSecond == 100 * 1024; }},
        {"chatter:0", false, nullptr},
        {"chatter:20M", false, nullptr},
        {"close-after:1.5", true, [](const Faults& f) { return f.closeAfterMs == 1500; }},
        {"close-after-messages:3", true, [](const Faults& f) { return f.closeAfterMessages == 3; }},
        {"reset", true, [](const Faults& f) { return f.resetMidLine; }},
        {"quiet-after-command", true, [](const Faults& f) { return f.quietAfterCommand; }},
        {"flip-back:1.5", true, [](const Faults& f) { return f.flipBackMs == 1500; }},
        {"late:2", true, [](const Faults& f) { return f.lateMs == 2000 && f.flipBackMs == 0; }},
        {"late", false, nullptr},
        {"flip-back:0", false, nullptr},
        {"quiet-after-command:1", false, nullptr},
        {"none", true, [](const Faults& f) { return f == Faults(); }},
        {"split:0", false, nullptr},
        {"split", false, nullptr},
        {"silent:2", false, nullptr},
        {"flood:-4", false, nullptr},
        {"flood:lots", false, nullptr},
        {"close-after:0", false, nullptr},
        {"explode", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        Faults faults;
        // The flags are set beforehand so that "none" has something to clear. Starting from
        // default faults, a spec that did nothing would pass as well.
        if (QLatin1String(c.spec) == u"none")
            faults.silent = faults.refuse = true;
        QString error;
        EXPECT_EQ(applyFaultSpec(QLatin1String(c.spec), faults, &error), c.ok);
        // Calling an empty std::function throws, so check is used only for the specs that should
        // be accepted.
        if (c.ok)
            EXPECT_TRUE(c.check(faults));
        else
            EXPECT_TRUE(error.contains(QLatin1String(c.spec))) << error.toStdString();
    }
}

// A copy with the ports the stations got: a nested station below one whose port text changes
// length, an "add" address, one port number at two addresses (two stations), letter case, white
// space and a byte that is not UTF-8 all come through; only the digits of the served ports change.
TEST(GroupFile, WritesACopyWithTheServedPorts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The comment holds a port element that must not be touched, and the header declares
    // ISO-8859-1 to match the e9 bytes. The display's 47003 and the empty port element belong to
    // no served station, so they have to stay as they are.
    const QByteArray original =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!-- caf\xe9 <port>1</port> -->\n"
        "<GROUP name=\"G\"><Sources>\n"
        "<source name=\"S\" mode=\"OnderaNet35\"><address>127.0.0.2</address><PORT> 47001 </PORT></source>\n"
        "</Sources><Destinations><destination name=\"Top\" mode=\"RCSSplitMaster\">\n"
        "  <add>127.0.0.1</add><port> 47001 </port>\n"
        "  <destination name=\"Kid \xe9\" mode=\"OnderaNet35\"><port>47002</port><address>127.0.0.1</address>"
        "</destination>\n"
        "  <destination name=\"Shown\"><address>127.0.0.1</address><port>47003</port></destination>\n"
        "  <destination name=\"Empty\" "
        "mode=\"OnderaNet35\"><address>127.0.0.1</address><port/></destination>\n"
        "</destination></Destinations></GROUP>\n";
    const QString path = dir.filePath(QStringLiteral("g.xml"));
    {
        // The inner scope closes the file, which writes out its buffered bytes before the
        // simulator opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(original);
    }
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));

    StationSim::StationSimulator sim;
    // The stations listen on free ports instead of those in the file, so the copy has something to
    // change.
    sim.setPorts(StationSim::StationSimulator::Ports::Free);
    QString error;
    ASSERT_TRUE(sim.loadGroupFile(path, &error)) << error.toStdString();
    ASSERT_EQ(sim.stations().size(), 3) << "S, Top and the kid; the display is not served";
    // Looks a station up by the address and port written in the file and returns the port it
    // really got. If there is none, the text "none" ends up in the expected copy and shows in the
    // failed comparison.
    const auto portOf = [&](const char* address, int filePort) {
        const StationSim::SimStation* s = sim.stationNamedAt(QLatin1String(address), filePort);
        return s ? QByteArray::number(s->port()) : QByteArray("none");
    };
    ASSERT_TRUE(sim.writeGroupFile(path, out, &error)) << error.toStdString();
    QFile copy(out + QStringLiteral("/g.xml"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    QByteArray expected = original;
    // The spaces around 47001 go together with the old number. The two elements with this number
    // differ in letter case, so each replace call hits only its own.
    expected.replace("<PORT> 47001 </PORT>", "<PORT>" + portOf("127.0.0.2", 47001) + "</PORT>");
    expected.replace("<port> 47001 </port>", "<port>" + portOf("127.0.0.1", 47001) + "</port>");
    expected.replace("<port>47002</port>", "<port>" + portOf("127.0.0.1", 47002) + "</port>");
    // Both stations have 47001 in the file and differ only in address. Equal results would mean
    // that the lookup ignored the address.
    EXPECT_NE(portOf("127.0.0.2", 47001), portOf("127.0.0.1", 47001));
    EXPECT_EQ(copy.readAll(), expected);

    // A file that is not well-formed is not copied.
    {
        // Replaces the file after it was loaded. The copy must fail on what the file holds now,
        // although the simulator still has its stations from the good version.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<GROUP><Sources>");
    }
    EXPECT_FALSE(sim.writeGroupFile(path, dir.filePath(QStringLiteral("other")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("g.xml"))) << error.toStdString();
}
