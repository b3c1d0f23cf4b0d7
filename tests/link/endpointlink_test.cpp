// The link on its own, without widgets, against real stations on 127.0.0.1: sending and
// receiving, the paced reconnect, the connect timeout, the error mapping and what each failure
// raises, logs and shows.
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "endpoint/endpoint.h"
#include "link/endpointlink.h"
#include "logcapture.h"
#include "outside/appservices.h"
#include "scriptedoperator.h"
#include "stationsim.h"
#include "testwait.h"

using StationSim::SimStation;
using StationSim::StationConfig;
using TestWait::waitUntil;

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");

// Counts the connect attempts a link's socket starts.
struct AttemptCounter {
    // The lambda holds this counter's address, so a counter must not be copied or moved after
    // construction. In the tests it dies before its link, which works because the lambda touches
    // it on ConnectingState alone and a closing socket does not enter that state.
    explicit AttemptCounter(EndpointLink& link) {
        QObject::connect(link.sckOutboundConn(), &QAbstractSocket::stateChanged, link.sckOutboundConn(),
                         [this](QAbstractSocket::SocketState state) {
                             // Qt reports HostLookupState before ConnectingState even for a
                             // numeric address, so counting just one of the two gives one count
                             // per attempt.
                             if (state == QAbstractSocket::ConnectingState)
                                 ++attempts;
                         });
    }
    int attempts = 0;
};

// A listener whose backlog is full: the kernel drops further connection requests, so a
// connect to it hangs.
class HangingListener {
public:
    // Nothing ever accepts from this listener, so each completed connection stays in its queue.
    // Once the queue is full, later connection requests get no answer at all, neither success nor
    // refusal, which is what drives a link into its own timeout.
    HangingListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The braces zero the structure, so sin_port is 0 and bind picks a free port; getsockname
        // below reads back which one.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 0);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Fill the queue.
        for (int i = 0; i < 4; ++i) {
            auto filler = std::make_unique<QTcpSocket>();
            filler->connectToHost(QHostAddress::LocalHost, port);
            // The result is ignored because some of these connects are meant to hang. The bound
            // keeps the constructor to about 800 ms at worst, four times 200 ms.
            filler->waitForConnected(200);
            // The sockets are kept for the listener's life: destroying one would close its
            // connection, and the queue is meant to stay occupied.
            m_fillers.push_back(std::move(filler));
        }
    }
    ~HangingListener() { ::close(m_fd); }
    // Tells whether the full backlog has the wanted effect on this system, since kernels differ
    // here. True means a further connect was still without a connection after 300 ms; the probe
    // gives up its attempt when it goes out of scope.
    bool hangs() {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        return !probe.waitForConnected(300);
    }
    quint16 port = 0;

private:
    int m_fd = -1;
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
};

} // namespace

// Fixture for the tests that need a station. The usual course is addStation, linkTo, spies,
// OpenConnection and then a wait, because socket signals arrive only while an event loop runs.
// GoogleTest builds a new fixture for each test, so stations and operator messages do not carry
// over and message counts start from nothing.
class Link : public ::testing::Test {
protected:
    // The services are one instance for the whole process, so unlike the members below they would
    // keep what an earlier test left in them.
    void SetUp() override { AppServices::instance().resetForTests(); }

    // Stations are named by their order, station1, station2 and so on, which keeps names distinct
    // when a test adds several. They stay with the simulator; tests use the pointer but do not
    // delete it.
    SimStation* addStation(int mode, StationSim::Faults faults = {}) {
        StationConfig config;
        config.name = QStringLiteral("station%1").arg(m_sim.stations().size() + 1);
        config.mode = mode;
        config.faults = faults;
        QString error;
        SimStation* station = m_sim.addStation(config, &error);
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. A failed add is
        // reported with the simulator's reason and the caller gets null.
        EXPECT_NE(station, nullptr) << error.toStdString();
        return station;
    }

    // Sets the address and nothing more. The link stays closed until OpenConnection, which leaves
    // the caller time to attach spies and counters first.
    std::unique_ptr<EndpointLink> linkTo(SimStation* station) {
        auto link = std::make_unique<EndpointLink>();
        link->setRemote(kLoopback, station->port());
        return link;
    }

    ScriptedOperator m_operator;
    StationSim::StationSimulator m_sim;
};

TEST_F(Link, SendsAndReceivesBytesAsLatin1) {
    SimStation* station = addStation(2, {.silent = true});
    auto link = linkTo(station);
    QSignalSpy connected(link.get(), &EndpointLink::socketConnected);
    // If the link kept this text for later, its bytes would come ahead of the next send and the
    // exact comparison of the received bytes below would fail.
    EXPECT_FALSE(link->SendToTCP(QStringLiteral("early\r\n"))); // not connected: nothing goes out
    EXPECT_EQ(link->remoteAddressIP(), QString());
    link->OpenConnection();
    ASSERT_TRUE(connected.wait(3000));
    EXPECT_TRUE(link->ConnectedToRemote());
    // State() gives 7 for a connected link. Further down, 6 stands for a link that is connecting
    // or waiting for its turn, and 0 for one that is closed or has failed.
    EXPECT_EQ(link->State(), 7);
    EXPECT_EQ(link->remoteAddressIP(), kLoopback);
    EXPECT_EQ(link->localAddress(), kLoopback);

    EXPECT_TRUE(link->SendToTCP(QStringLiteral("m\u00fcnchen\r\n")));
    // Nine bytes is one per character: seven letters, then CR and LF. In UTF-8 the u-umlaut would
    // take two bytes and make it ten.
    ASSERT_TRUE(waitUntil([&] { return station->receivedBytes().size() >= 9; }));
    // The hex escape ends at the n because n is no hex digit. A letter from a to f in that place
    // would be read as part of the escape.
    EXPECT_EQ(station->receivedBytes(), QByteArray("m\xfcnchen\r\n"));

    QSignalSpy data(link.get(), &EndpointLink::dataArrival);
    station->sendRaw(QByteArray("SET SYS NM,2,\xe9t\xe9\r\n"));
    ASSERT_TRUE(data.wait(3000));
    EXPECT_EQ(data.first().first().toString(), QStringLiteral("SET SYS NM,2,\u00e9t\u00e9\r\n"));
}

// A host or port that cannot be used clears both, so a good host with port 0 also reads back as an
// empty host. OpenConnection then still raises ConnectionOpened and records the wish to be open,
// but no socket attempt follows and State() stays 0.
TEST_F(Link, UnconfiguredLinkStartsNoAttempt) {
    SimStation* station = addStation(2);
    struct Case {
        QString host;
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
        EndpointLink link;
        AttemptCounter counter(link);
        link.setRemote(c.host, c.port);
        EXPECT_EQ(link.RemoteHost(), QString());
        EXPECT_EQ(link.RemotePort(), 0);
        QSignalSpy opened(&link, &EndpointLink::ConnectionOpened);
        link.OpenConnection();
        EXPECT_TRUE(link.PortOpen()); // wanted open all the same
        EXPECT_EQ(opened.size(), 1);
        QSignalSpy accepted(station, &SimStation::connected);
        // The wait is needed before the counter is read: it runs the event loop, so an attempt put
        // off to a later turn would have started by then.
        EXPECT_FALSE(accepted.wait(500));
        EXPECT_EQ(counter.attempts, 0);
        EXPECT_EQ(link.State(), 0);
    }
    EXPECT_EQ(station->totalConnections(), 0);
}

TEST_F(Link, RefusingStationIsRetriedSilentlyAndPaced) {
    SimStation* station = addStation(2, {.refuse = true});
    auto link = linkTo(station);
    AttemptCounter counter(*link);
    QSignalSpy errors(link.get(), &EndpointLink::ConnectionError);
    link->OpenConnection();

    // Refusals on loopback come back at once; without pacing this would be thousands.
    QSignalSpy never(link.get(), &EndpointLink::socketConnected);
    // In these five seconds at least two attempts prove that the link retries and at most four
    // prove that it spaces them out. The wait itself is expected to run its full length.
    EXPECT_FALSE(never.wait(5000));
    EXPECT_GE(counter.attempts, 2);
    EXPECT_LE(counter.attempts, 4);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(m_operator.messages.isEmpty());
    EXPECT_TRUE(link->PortOpen());

    // Once the station listens again, the next attempt gets through.
    ASSERT_TRUE(station->setFaults({}));
    // The same spy, now expected to fire. The test does not call OpenConnection again, so the
    // connection has to come from the link's own retry.
    EXPECT_TRUE(never.wait(5000));
    EXPECT_TRUE(m_operator.messages.isEmpty());
}

TEST_F(Link, PeerCloseRaisesDisconnectedAndReconnects) {
    LogCapture log;
    SimStation* station = addStation(12, {.silent = true});
    auto link = linkTo(station);
    QSignalSpy connected(link.get(), &EndpointLink::socketConnected);
    QSignalSpy disconnected(link.get(), &EndpointLink::ConnectionDisconnected);
    QSignalSpy errors(link.get(), &EndpointLink::ConnectionError);
    link->OpenConnection();
    ASSERT_TRUE(connected.wait(3000));
    station->dropConnections();
    // The second socketConnected can only come from the reconnect, so this wait also covers the
    // pause before it.
    ASSERT_TRUE(waitUntil([&] { return connected.size() >= 2; }, 5000));
    // A close by the peer is reported through ConnectionDisconnected and not as an error, so a
    // station that drops its connections causes no message to the operator while the link
    // recovers.
    EXPECT_EQ(disconnected.size(), 1);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(m_operator.messages.isEmpty());
    EXPECT_EQ(station->totalConnections(), 2);
    EXPECT_TRUE(log.messages().contains(QStringLiteral("RaiseEvent ConnectionDisconnected")));
}

// Covers the errors that are not retried. One failure must give one event, one operator message
// and two log lines, and it leaves the link in a state that just calling OpenConnection does not
// end.
TEST_F(Link, OtherErrorsRaiseOneEventAndOneMessageAndStopTheLink) {
    LogCapture log;
    SimStation* station = addStation(2, {.silent = true});
    auto link = linkTo(station);
    link->OpenConnection();
    ASSERT_TRUE(waitUntil([&] { return link->ConnectedToRemote(); }));
    QSignalSpy errors(link.get(), &EndpointLink::ConnectionError);

    // The socket reports a network failure, as it would for an unreachable host.
    QTcpSocket* socket = link->sckOutboundConn();
    // Emitted by hand, so the socket is in fact still connected and its errorString() was not set
    // by this error. That is why the expected texts below are built from errorString() and not
    // written out.
    emit socket->errorOccurred(QAbstractSocket::NetworkError);

    // Checked with no wait in between: outside a connect call the link handles the error within
    // the emit. An error raised during the connect call is put off instead, as
    // ErrorReportedInsideTheConnectCallComesAfterIt shows.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().at(0).toInt(), 10065);
    const QString message = QStringLiteral("There was a problem connecting to the remote port (127.0.0.1:") +
                            QString::number(station->port()) + QStringLiteral(")\nThe error was : ") +
                            socket->errorString() + QLatin1Char('\n');
    EXPECT_EQ(errors.first().at(1).toString(), message);
    ASSERT_EQ(m_operator.messages.size(), 1);
    EXPECT_EQ(m_operator.messages.first().text, message);
    EXPECT_EQ(m_operator.messages.first().icon, MsgIcon::Information);
    EXPECT_EQ(link->State(), 0);
    const QStringList lines = log.messages();
    const QString error = QStringLiteral("10065,") + socket->errorString();
    // The third field is the error number in the low 16 bits under 0x800A, written as a signed
    // 32-bit value. For 10065 that is 0x800A2751, logged as -2146818223.
    EXPECT_TRUE(lines.contains(QStringLiteral("SCKOutboundConnError ") + error + QStringLiteral(",") +
                               QString::number(static_cast<qint32>(0x800A0000u | 10065u)) +
                               QStringLiteral(",sckOutboundConn")));
    // The logged event text is shorter than the one the signal carries: the signal has the full
    // operator message with address and port, the log has this phrase and the socket's error text.
    EXPECT_TRUE(lines.contains(QStringLiteral("RaiseEvent ConnectionError 10065,Failed to connect to the "
                                              "remote port: ") +
                               socket->errorString()));

    // No retry, and OpenConnection cannot leave the failed state.
    link->OpenConnection();
    QSignalSpy reconnects(station, &SimStation::connected);
    EXPECT_FALSE(reconnects.wait(3000));
    // The one connection is the one made at the start, so neither the failure nor the second
    // OpenConnection reached the station again.
    EXPECT_EQ(station->totalConnections(), 1);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(m_operator.messages.size(), 1);
}

// A handler of ConnectionError may delete the link that is raising it. After the signal the link
// therefore has to find out whether it still exists before it shows the message or touches a
// member.
TEST_F(Link, LinkEndedByTheErrorHandlerShowsNoMessage) {
    SimStation* station = addStation(2, {.silent = true});
    // release() hands the link to the test, because the handler deletes it and a unique_ptr would
    // delete it a second time. The QPointer turns null on deletion, which is what the test checks.
    QPointer<EndpointLink> link = linkTo(station).release();
    link->OpenConnection();
    ASSERT_TRUE(waitUntil([&] { return link->ConnectedToRemote(); }));
    QObject::connect(link.data(), &EndpointLink::ConnectionError, [&] { delete link.data(); });
    emit link->sckOutboundConn()->errorOccurred(QAbstractSocket::NetworkError);
    EXPECT_TRUE(link.isNull());
    EXPECT_TRUE(m_operator.messages.isEmpty());
}

// Plain TEST with a suite name of its own, since these are static functions that need no station
// and GoogleTest does not allow TEST and TEST_F in one suite. The last column decides whether a
// failure leads to a silent retry or stops the link with a message.
TEST(LinkErrors, SocketErrorsMapToWindowsSocketsNumbers) {
    struct Case {
        QAbstractSocket::SocketError error;
        qint32 number;
        bool retried;
    } cases[] = {
        {QAbstractSocket::ConnectionRefusedError, 10061, true},
        {QAbstractSocket::HostNotFoundError, 11001, true},
        {QAbstractSocket::SocketTimeoutError, 10060, true},
        {QAbstractSocket::RemoteHostClosedError, 10054, true},
        {QAbstractSocket::NetworkError, 10065, false},
        {QAbstractSocket::SocketAccessError, 10013, false},
        {QAbstractSocket::SocketResourceError, 10055, false},
        {QAbstractSocket::AddressInUseError, 10048, false},
        {QAbstractSocket::SocketAddressNotAvailableError, 10049, false},
        {QAbstractSocket::UnsupportedSocketOperationError, 10045, false},
        {QAbstractSocket::UnknownSocketError, 10022, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EndpointLink::winsockErrorNumber(c.error), c.number) << c.error;
        EXPECT_EQ(EndpointLink::isRetryableError(c.number), c.retried) << c.number;
    }
    // Retrying is decided by the number, not by the Qt error. 10053, 11002 and 11004 are not
    // produced by the table above but still count as retryable.
    for (const qint32 number : {10053, 10054, 10060, 10061, 11001, 11002, 11004})
        EXPECT_TRUE(EndpointLink::isRetryableError(number)) << number;
}

TEST_F(Link, HangingConnectIsReportedAsTimeoutAndRetried) {
    HangingListener listener;
    if (!listener.hangs())
        GTEST_SKIP() << "this system completes connects beyond the backlog";
    LogCapture log;
    EndpointLink link;
    link.setRemote(kLoopback, listener.port);
    // Short enough for two attempts and the pause between them to fit into the five seconds
    // allowed below.
    link.setConnectTimeout(300);
    AttemptCounter counter(link);
    QSignalSpy errors(&link, &EndpointLink::ConnectionError);
    link.OpenConnection();
    // A second attempt means the first was given up by the link itself, since the listener gives
    // no answer that could have ended it.
    ASSERT_TRUE(waitUntil([&] { return counter.attempts >= 2; }, 5000));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(m_operator.messages.isEmpty());
    bool timedOut = false;
    for (const QString& line : log.messages())
        timedOut |= line.startsWith(QStringLiteral("SCKOutboundConnError 10060,Connection timed out,"));
    EXPECT_TRUE(timedOut);
}

TEST_F(Link, CloseConnectionStopsTheLinkForGood) {
    LogCapture log;
    SimStation* station = addStation(11, {.silent = true});
    auto link = linkTo(station);
    link->OpenConnection();
    ASSERT_TRUE(waitUntil([&] { return link->ConnectedToRemote(); }));
    QSignalSpy closed(link.get(), &EndpointLink::ConnectionClosed);
    QSignalSpy disconnected(link.get(), &EndpointLink::ConnectionDisconnected);
    link->CloseConnection();
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(link->PortOpen());
    EXPECT_EQ(link->State(), 0);
    // Created after the close, so it sees later connections only. The wait is there to give a
    // leftover retry time to show itself.
    QSignalSpy reconnects(station, &SimStation::connected);
    EXPECT_FALSE(reconnects.wait(2500));
    EXPECT_TRUE(disconnected.isEmpty()); // a local close is no peer close
    // Everything from the close to the end of the log is compared, the wait included, so a line
    // logged afterwards fails the test too. lines() keeps the indentation that shows nesting, four
    // spaces a level here.
    const QStringList tail = log.lines().mid(log.lines().indexOf(QStringLiteral("Start CloseConnection")));
    const QStringList expected = {
        QStringLiteral("Start CloseConnection"),        QStringLiteral("    Start DisconnectFromTCP"),
        QStringLiteral("    Finish DisconnectFromTCP"), QStringLiteral("    RaiseEvent ConnectionClosed"),
        QStringLiteral("Finish CloseConnection"),
    };
    EXPECT_EQ(tail, expected);
    // Open again: a fresh attempt.
    link->OpenConnection();
    // A link closed by CloseConnection can be opened again, unlike one stopped by an error that is
    // not retried.
    EXPECT_TRUE(waitUntil([&] { return link->ConnectedToRemote(); }));
}

// Termination ahead of a deferred delete: the link closes at once, raises nothing, logs nothing,
// and no attempt follows, whatever state it was in: connected, waiting for its paced reconnect
// after a peer close, or with an error of its last attempt still queued.
TEST_F(Link, TerminateClosesAtOnceAndNothingFollows) {
    enum class Before { Connected, ReconnectPending, ErrorQueued };
    for (const Before before : {Before::Connected, Before::ReconnectPending, Before::ErrorQueued}) {
        SCOPED_TRACE(int(before));
        SimStation* station = addStation(2, {.silent = true});
        auto link = linkTo(station);
        QSignalSpy connected(link.get(), &EndpointLink::socketConnected);
        // Raises the failure from within the connect call, the case in which the link queues the
        // error. It is then still undelivered when Terminate is called.
        if (before == Before::ErrorQueued)
            QObject::connect(link->sckOutboundConn(), &QAbstractSocket::stateChanged, link.get(),
                             [socket = link->sckOutboundConn()](QAbstractSocket::SocketState state) {
                                 if (state == QAbstractSocket::ConnectingState)
                                     emit socket->errorOccurred(QAbstractSocket::NetworkError);
                             });
        link->OpenConnection();
        // The ErrorQueued case must not wait here: running the event loop would deliver the error
        // before Terminate gets the chance to cancel it.
        if (before != Before::ErrorQueued) {
            ASSERT_TRUE(connected.wait(3000));
        }
        if (before == Before::ReconnectPending) {
            QSignalSpy disconnected(link.get(), &EndpointLink::ConnectionDisconnected);
            station->dropConnections();
            // From here the reconnect is scheduled but held back by the spacing, so Terminate
            // meets it pending.
            ASSERT_TRUE(disconnected.wait(3000));
        }
        // The counter, the spies and the log capture start only now, so what they hold comes from
        // Terminate or after it and not from the setup.
        AttemptCounter counter(*link);
        QSignalSpy disconnected(link.get(), &EndpointLink::ConnectionDisconnected);
        QSignalSpy closed(link.get(), &EndpointLink::ConnectionClosed);
        QSignalSpy errors(link.get(), &EndpointLink::ConnectionError);
        LogCapture log;

        link->Terminate();
        EXPECT_EQ(link->State(), 0);
        EXPECT_TRUE(waitUntil([&] { return station->connectionCount() == 0; }));
        // Longer than the reconnect spacing: a pending reconnect would have started by now.
        TestWait::settle(EndpointLink::kReconnectSpacingMs + 500);
        EXPECT_EQ(counter.attempts, 0);
        EXPECT_EQ(station->connectionCount(), 0);
        EXPECT_TRUE(disconnected.isEmpty());
        EXPECT_TRUE(closed.isEmpty());
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_TRUE(m_operator.messages.isEmpty());
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
    }
}

// Attempts start in batches, a turn of the event loop each: of many links opened at once some
// wait for their turn. They count as connecting meanwhile; each one connects in the end unless it
// was closed, ended or destroyed before its turn, and then it never does.
TEST_F(Link, ManyLinksOpenedAtOnceAllConnectUnlessEndedFirst) {
    constexpr int kLinks = 240; // several batches
    SimStation* station = addStation(2, {.silent = true});
    std::vector<std::unique_ptr<EndpointLink>> links;
    std::vector<std::unique_ptr<QSignalSpy>> connected;
    for (int i = 0; i < kLinks; ++i) {
        links.push_back(linkTo(station));
        connected.push_back(std::make_unique<QSignalSpy>(links.back().get(), &EndpointLink::socketConnected));
    }
    for (const auto& link : links)
        link->OpenConnection();
    for (const auto& link : links) {
        // No event loop has run since the links were opened, so even one whose socket has not
        // started must already report 6. Callers cannot tell waiting for a turn from connecting.
        EXPECT_EQ(link->State(), 6);
        EXPECT_TRUE(link->PortOpen());
        EXPECT_FALSE(link->ConnectedToRemote());
    }
    // The last ones opened wait longest; end some of them before their turn, one way each.
    enum class End { Close, Terminate, Destroy };
    const End ends[] = {End::Close, End::Terminate, End::Destroy};
    int ended = 0;
    // The last 30 links, 210 to 239, take the three endings in turn, ten each, which leaves 210 to
    // connect. There must be no event loop run before this point, or their turn could come first.
    for (int i = kLinks - 30; i < kLinks; ++i, ++ended) {
        switch (ends[ended % 3]) {
        case End::Close:
            links[size_t(i)]->CloseConnection();
            break;
        case End::Terminate:
            links[size_t(i)]->Terminate();
            break;
        case End::Destroy:
            // The spy goes together with its link. The null link pointer left behind is what the
            // last loop uses to skip the destroyed ones.
            connected[size_t(i)].reset();
            links[size_t(i)].reset();
            break;
        }
    }
    const int kept = kLinks - ended;
    // Waits for at least the expected number; the exact comparison follows after a settling time,
    // so that a connection made by an ended link is caught even when it comes late.
    ASSERT_TRUE(waitUntil([&] { return station->connectionCount() >= kept; }, 15000))
        << station->connectionCount() << " of " << kept;
    for (int i = 0; i < kept; ++i)
        EXPECT_TRUE(links[size_t(i)]->ConnectedToRemote()) << i;
    TestWait::settle(500);
    EXPECT_EQ(station->connectionCount(), kept);
    // The total also counts connections that were opened and dropped again, which the current
    // count alone would miss.
    EXPECT_EQ(station->totalConnections(), kept);
    for (int i = kept; i < kLinks; ++i) {
        if (links[size_t(i)]) {
            EXPECT_EQ(links[size_t(i)]->State(), 0) << i;
            EXPECT_TRUE(connected[size_t(i)]->isEmpty()) << i;
        }
    }
}

// A link opened inside a send's event pass (a group drawn there opens its links) gets its
// attempt after the pass, and connects.
TEST_F(Link, LinkOpenedInsideASendConnectsAfterIt) {
    SimStation* station = addStation(2, {.silent = true});
    auto sender = linkTo(station);
    sender->OpenConnection();
    ASSERT_TRUE(waitUntil([&] { return sender->ConnectedToRemote(); }));
    auto opened = linkTo(station);
    QSignalSpy connected(opened.get(), &EndpointLink::socketConnected);
    bool ran = false;
    // Queued on purpose: the call is not run here but by the event pass inside SendToTCP, which
    // puts OpenConnection in the middle of a send.
    QMetaObject::invokeMethod(
        sender.get(),
        [&] {
            opened->OpenConnection();
            ran = true;
        },
        Qt::QueuedConnection);
    EXPECT_TRUE(sender->SendToTCP(QStringLiteral("?\r\n")));
    // No wait stands between the send and this check, so it proves that the lambda ran inside
    // SendToTCP. Without that the test would say nothing about nested opening.
    ASSERT_TRUE(ran);
    // The send has returned and the link is still connecting; the event loop of the wait below
    // brings it through.
    EXPECT_EQ(opened->State(), 6);
    EXPECT_TRUE(connected.wait(3000));
    EXPECT_TRUE(opened->ConnectedToRemote());
}

// Lowers this process's soft limit on open files for the life of the guard.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        // Starts from the saved values so that the hard limit stays as it was. An unprivileged
        // process can raise its soft limit again only up to the hard one, and the destructor
        // depends on that.
        rlimit lowered = m_saved;
        lowered.rlim_cur = soft;
        ok = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool ok = false;

private:
    rlimit m_saved{};
};

TEST_F(Link, ErrorReportedInsideTheConnectCallComesAfterIt) {
    LogCapture log;
    SimStation* station = addStation(2, {.silent = true});
    auto link = linkTo(station);
    // The socket reports a failure at once, inside its connect call, as it does for an address
    // the system refuses without trying.
    QObject::connect(link->sckOutboundConn(), &QAbstractSocket::stateChanged, link.get(),
                     [socket = link->sckOutboundConn()](QAbstractSocket::SocketState state) {
                         if (state == QAbstractSocket::ConnectingState)
                             emit socket->errorOccurred(QAbstractSocket::NetworkError);
                     });
    QSignalSpy errors(link.get(), &EndpointLink::ConnectionError);
    QSignalSpy opened(link.get(), &EndpointLink::ConnectionOpened);
    link->OpenConnection();
    // On return the caller has seen ConnectionOpened but no error yet, so events arrive in the
    // order opened, then failed, even when the system refuses at once.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(m_operator.messages.isEmpty());
    EXPECT_FALSE(log.messages().join(u'\n').contains(u"SCKOutboundConnError"));

    ASSERT_TRUE(errors.wait(3000));
    EXPECT_EQ(errors.first().at(0).toInt(), 10065);
    ASSERT_EQ(m_operator.messages.size(), 1);
    EXPECT_TRUE(m_operator.messages.first().text.startsWith(
        QStringLiteral("There was a problem connecting to the remote port (127.0.0.1:")));
    EXPECT_EQ(link->State(), 0);
    // The log has the attempt whole before the error.
    const QStringList lines = log.messages();
    const qsizetype finished = lines.indexOf(QStringLiteral("Finish OpenTCPPort"));
    // Searched by prefix because the rest of the line varies with the socket's error text. Both
    // positions are -1 when nothing is found, so finished is checked by itself: a missing Finish
    // line would otherwise pass as earlier than the error.
    qsizetype error = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QStringLiteral("SCKOutboundConnError 10065,")))
            error = i;
    EXPECT_GE(finished, 0);
    EXPECT_GT(error, finished);
}

TEST_F(Link, QueuedErrorOfAClosedLinkIsDropped) {
    SimStation* station = addStation(2, {.silent = true});
    auto link = linkTo(station);
    QObject::connect(link->sckOutboundConn(), &QAbstractSocket::stateChanged, link.get(),
                     [socket = link->sckOutboundConn()](QAbstractSocket::SocketState state) {
                         if (state == QAbstractSocket::ConnectingState)
                             emit socket->errorOccurred(QAbstractSocket::NetworkError);
                     });
    QSignalSpy errors(link.get(), &EndpointLink::ConnectionError);
    link->OpenConnection();
    // Called straight after the open, with no event loop run between, so the error is still in the
    // queue. Closing has to invalidate it, or the operator would get a message about a link
    // already closed.
    link->CloseConnection();
    QSignalSpy never(link.get(), &EndpointLink::ConnectionError);
    // The wait gives the queued error its chance to be delivered. The spy made before the open
    // then confirms that nothing was raised at any point.
    EXPECT_FALSE(never.wait(500));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(m_operator.messages.isEmpty());
}

TEST_F(Link, NoSocketLeftFailsTheLinkWithOneMessageARun) {
    LogCapture log;
    // The operator is told of missing sockets once a run, across all links, so an earlier test in
    // this process could have used up that one message.
    EndpointLink::resetNoSocketNoticeForTests();
    SimStation* station = addStation(2, {.silent = true});
    auto first = linkTo(station);
    first->OpenConnection();
    ASSERT_TRUE(waitUntil([&] { return first->ConnectedToRemote(); }));

    // Room for the sockets held now and no more.
    const int held = EndpointLink::socketsHeld();
    // Leaves exactly the links' present sockets plus the reserve, so one more link does not fit.
    // The guard is declared before the starved links and is therefore undone after they are gone.
    OpenFileLimit limit(rlim_t(held + EndpointLink::kReservedDescriptors));
    ASSERT_TRUE(limit.ok);
    std::vector<std::unique_ptr<EndpointLink>> starved;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (int i = 0; i < 3; ++i) {
        starved.push_back(linkTo(station));
        spies.push_back(std::make_unique<QSignalSpy>(starved.back().get(), &EndpointLink::ConnectionError));
        starved.back()->OpenConnection();
        EXPECT_EQ(starved.back()->State(), 0);
        EXPECT_TRUE(spies.back()->isEmpty()); // reported after the call, not inside it
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(spies.begin(), spies.end(), [](const auto& spy) { return spy->size() == 1; });
    }));
    for (const auto& spy : spies)
        EXPECT_EQ(spy->first().at(0).toInt(), 10024);
    // Three links failed and each raised its own event, yet the operator sees one message; the
    // others are found in the log alone.
    ASSERT_EQ(m_operator.messages.size(), 1);
    EXPECT_TRUE(m_operator.messages.first().text.contains(u"Too many open files"));
    EXPECT_TRUE(m_operator.messages.first().text.endsWith(
        QStringLiteral("Other links without a socket are not reported again; see the debug log.\n")));
    int logged = 0;
    for (const QString& line : log.messages())
        logged +=
            line.startsWith(QStringLiteral("SCKOutboundConnError 10024,Too many open files: the program "
                                           "may have ")) &&
            line.contains(QString::number(held + EndpointLink::kReservedDescriptors));
    EXPECT_EQ(logged, 3);
    // A link that was refused a socket must not be counted as holding one, or every failure would
    // shrink the room for later links.
    EXPECT_EQ(EndpointLink::socketsHeld(), held);

    // The link that has its socket keeps working; the failed ones stay closed.
    EXPECT_TRUE(first->SendToTCP(QStringLiteral("?\r\n")));
    EXPECT_TRUE(waitUntil([&] { return station->receivedBytes().endsWith("?\r\n"); }));
    for (const auto& link : starved)
        EXPECT_EQ(link->State(), 0);
}

// The bound of 65536 characters is inclusive and leaves out a line's break: a reply of exactly
// that length is kept, one of 70000 is dropped whole. Dropping must not take the following reply
// with it, so each row sends a short one afterwards that has to get through.
TEST_F(Link, OverLongReplyIsDroppedHoweverTheStationSplitsIt) {
    // What the link receives goes to the record's parser, as the tile hands it over.
    struct Row {
        int mode;
        int length;     // the line without its break, the XML message with its "/>"
        int splitBytes; // 0: written at once
        bool kept;
    } rows[] = {
        // clang-format off
        {2, 65536, 0, true},  {2, 65536, 2000, true},  {2, 70000, 0, false},  {2, 70000, 2000, false},
        {2, 70000, 65000, false},
        {12, 65536, 0, true}, {12, 65536, 2000, true}, {12, 70000, 0, false}, {12, 70000, 2000, false},
        {12, 70000, 65000, false},
        // Many times the bound: still one reply, dropped once.
        {2, 300000, 8000, false}, {12, 300000, 8000, false},
        // clang-format on
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("mode %1, length %2, split %3")
                         .arg(row.mode)
                         .arg(row.length)
                         .arg(row.splitBytes)
                         .toStdString());
        LogCapture log;
        SimStation* station = addStation(row.mode, {.silent = true});
        auto link = linkTo(station);
        cEndpoint record;
        record.setIPAddress(kLoopback);
        record.setEndpointMode(row.mode);
        QStringList seen;
        int arrivals = 0;
        QObject::connect(link.get(), &EndpointLink::dataArrival, &record, [&](const QString& text) {
            ++arrivals;
            record.processReturnConnectionString(text);
        });
        // Both signals write to one list, so the comparison at the end also demands exactly one
        // notice for each reply kept.
        QObject::connect(&record, &cEndpoint::UpdateConnectedState, [&] { seen << record.SourceName(); });
        QObject::connect(&record, &cEndpoint::UpdateDisplay, [&] { seen << record.SourceName(); });
        link->OpenConnection();
        // The station's side is awaited too, because it can send only on a connection it has
        // already accepted.
        ASSERT_TRUE(waitUntil([&] { return link->ConnectedToRemote() && station->connectionCount() == 1; }));

        QByteArray reply;
        QByteArray after;
        if (row.mode == 2) {
            const QByteArray head = "SET SYS NM,2,long:1";
            // The spaces pad the line to the wanted length without its break: the head has 19
            // characters, so 65536 takes 65517 spaces.
            reply = head + QByteArray(row.length - head.size(), ' ') + "\r\n";
            after = "SET SYS NM,2,after:2\r\n";
        } else {
            const QByteArray head = "<a host=\"long\" slaves=\"4\"";
            // Here the closing characters count towards the length: 25 for the head and 3 for the
            // end leave 65508 spaces at 65536.
            reply = head + QByteArray(row.length - head.size() - 3, ' ') + " />";
            after = "<a host=\"after\" slaves=\"1\" />";
        }
        station->sendRaw(reply, row.splitBytes);
        station->sendRaw(after);
        // The short reply is sent last, so once its name appears the long one has been dealt with,
        // and the list and the log can be compared.
        ASSERT_TRUE(waitUntil([&] { return seen.contains(QStringLiteral("after")); }, 10000));
        if (row.splitBytes > 0) {
            // If the pieces had been joined on the way, the split rows would test nothing beyond
            // the unsplit ones.
            EXPECT_GE(arrivals, 2); // the reply did come in pieces
        }
        EXPECT_EQ(seen, row.kept ? QStringList({QStringLiteral("long"), QStringLiteral("after")})
                                 : QStringList({QStringLiteral("after")}));
        const QString dropped = QStringLiteral("ReceiveBuffer of 127.0.0.1: dropped a ") +
                                (row.mode == 2 ? QStringLiteral("line") : QStringLiteral("message")) +
                                QStringLiteral(" longer than 65536 characters");
        // One log line per dropped reply, however many pieces it took. The 300000 character rows
        // arrive from about 38 writes, and a parser that started over after each overflow would
        // log several times.
        EXPECT_EQ(log.messages().count(dropped), row.kept ? 0 : 1);
    }
}
