#include "link/endpointlink.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSignalBlocker>
#include <QTcpSocket>
#include <algorithm>
#include <deque>
#include <sys/socket.h>
#include <utility>

#include "endpoint/wiremessages.h"
#include "outside/operatorservice.h"
#include "outside/systeminfo.h"
#include "support/debuglog.h"

namespace {

QString S(const char* text) {
    return QString::fromLatin1(text);
}

void logLine(const QString& text, int indentAction) {
    DebugPrint(text, dbmNormal, indentAction);
}

bool usablePort(qint32 port) {
    return port > 0 && port <= 65535;
}

int g_socketsHeld = 0;
int g_deferredPasses = 0;     // DeferredEventPass objects alive
quint64 g_deferredSends = 0;  // sends that went out without their pass
bool g_noSocketShown = false; // the operator hears of links without a socket once a run
QElapsedTimer g_lastSendPass; // when the last send's own event pass started
int g_takePaces = 0;          // TakeSendPace objects alive

// A send's event pass runs whatever is pending, the window's repaint included, and with many
// links connecting at once each pass nests in the one before: every pass would paint what
// changed since the previous one, and each paint walks the whole picture. Inside the passes a
// repaint request goes through at most once per spacing; the others are held and posted again
// when the outermost pass ends or the spacing is up, so every change is painted, a little later.
class RefreshPacer : public QObject {
public:
    static RefreshPacer& instance() {
        static QPointer<RefreshPacer> pacer;
        if (!pacer)
            pacer = new RefreshPacer(QCoreApplication::instance());
        return *pacer;
    }

    bool inPass() const { return m_depth > 0; }

    void enterPass() {
        if (m_depth++ == 0)
            QCoreApplication::instance()->installEventFilter(this);
    }
    void leavePass() {
        if (--m_depth == 0) {
            QCoreApplication::instance()->removeEventFilter(this);
            release();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::UpdateRequest || !watched->isWidgetType())
            return false;
        if (dynamic_cast<const Released*>(event) || m_depth == 0 || !m_lastThrough.isValid() ||
            m_lastThrough.elapsed() >= EndpointLink::kRefreshSpacingMs) {
            m_lastThrough.start();
            return false;
        }
        // The toolkit asks again only once this request is served: it must come back.
        if (!m_held.contains(watched))
            m_held.append(watched);
        if (!m_releaseTimer.isActive())
            m_releaseTimer.start(
                int(qMax<qint64>(0, EndpointLink::kRefreshSpacingMs - m_lastThrough.elapsed())));
        return true;
    }

private:
    class Released : public QEvent {
    public:
        Released()
            : QEvent(QEvent::UpdateRequest) {}
    };

    explicit RefreshPacer(QObject* parent)
        : QObject(parent) {
        m_releaseTimer.setSingleShot(true);
        connect(&m_releaseTimer, &QTimer::timeout, this, &RefreshPacer::release);
    }

    void release() {
        m_releaseTimer.stop();
        const QList<QPointer<QObject>> held = std::exchange(m_held, {});
        for (const QPointer<QObject>& target : held)
            if (target)
                QCoreApplication::postEvent(target, new Released, Qt::LowEventPriority);
    }

    int m_depth = 0;
    QElapsedTimer m_lastThrough;
    QTimer m_releaseTimer;
    QList<QPointer<QObject>> m_held;
};

} // namespace

// A thousand links opened at once connect at once, and each Connect handler sends: its event pass
// takes the next link's Connect, whose send runs the next pass, and so on. The passes nest into one
// chain, each a poll over every socket, and no timer, input or paint comes through until it ends.
// So attempts start a batch per event-loop turn and never inside a send's pass; the others wait
// for the next turn. The batch is smaller the more sockets each pass has to poll.
class AttemptQueue : public QObject {
public:
    static AttemptQueue& instance() {
        static QPointer<AttemptQueue> queue;
        if (!queue)
            queue = new AttemptQueue(QCoreApplication::instance());
        return *queue;
    }

    // Whether the link's attempt may start now; if not, the queue starts it in a later turn.
    bool admit(EndpointLink* link) {
        if (!RefreshPacer::instance().inPass() && m_startedThisTurn < kStartedAtOnce) {
            ++m_startedThisTurn;
            postTurn();
            return true;
        }
        m_waiting.emplace_back(link);
        postTurn();
        return false;
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        m_turnPosted = false;
        if (RefreshPacer::instance().inPass()) {
            postTurn(); // delivered by the next pass, and taken at the first one outside any send
            return true;
        }
        if (m_startedThisTurn > 0) {
            // A batch went out since the last turn: its Connects come in the turn after this
            // one's poll, so this turn starts nothing, or its attempts would join that chain.
            m_startedThisTurn = 0;
            postTurn();
            return true;
        }
        QElapsedTimer spent;
        spent.start();
        QHash<QString, int> perStation;
        std::deque<QPointer<EndpointLink>> later; // past their station's share of this turn
        while (!m_waiting.empty() && m_startedThisTurn < EndpointLink::kAttemptBatch &&
               spent.elapsed() < EndpointLink::kAttemptTurnMs) {
            const QPointer<EndpointLink> link = m_waiting.front();
            m_waiting.pop_front();
            if (!link || !link->m_attemptWaiting)
                continue; // gone, closed or started otherwise meanwhile
            int& toStation = perStation[link->m_remoteHost + QLatin1Char(':') +
                                        QString::number(link->m_remotePort)];
            if (toStation >= EndpointLink::kAttemptsPerStation) {
                later.push_back(link);
                continue;
            }
            ++toStation;
            ++m_startedThisTurn;
            link->m_attemptWaiting = false;
            link->startAttempt();
        }
        // Those held back keep their place ahead of the rest.
        m_waiting.insert(m_waiting.begin(), later.begin(), later.end());
        if (!m_waiting.empty() || m_startedThisTurn > 0)
            postTurn(); // the next turn starts the next batch, or finds the queue empty
        return true;
    }

private:
    explicit AttemptQueue(QObject* parent)
        : QObject(parent) {}

    void postTurn() {
        if (m_turnPosted)
            return;
        m_turnPosted = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

    // Attempts started at once, outside a turn: a few links open without waiting, a group's many
    // wait for the turn after the drawing, whose paint then comes before their Connects.
    static constexpr int kStartedAtOnce = 8;

    std::deque<QPointer<EndpointLink>> m_waiting;
    int m_startedThisTurn = 0;
    bool m_turnPosted = false;
};

namespace {

// Windows Sockets numbers of a link that got no socket: too many open files, no buffer space.
constexpr qint32 kErrTooManyFiles = 10024; // WSAEMFILE
constexpr qint32 kErrNoBuffers = 10055;    // WSAENOBUFS

} // namespace

EndpointLink::EndpointLink(QObject* parent)
    : QObject(parent) {
    setObjectName(S("EndpointLink"));
    m_sckOutboundConn = new QTcpSocket(this);
    m_sckOutboundConn->setObjectName(S("sckOutboundConn"));
    connect(m_sckOutboundConn, &QTcpSocket::connected, this, &EndpointLink::onSocketConnected);
    connect(m_sckOutboundConn, &QTcpSocket::disconnected, this, &EndpointLink::onSocketDisconnected);
    connect(m_sckOutboundConn, &QTcpSocket::readyRead, this, &EndpointLink::onSocketDataArrival);
    connect(m_sckOutboundConn, &QTcpSocket::errorOccurred, this, &EndpointLink::onSocketError);

    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &EndpointLink::onConnectTimeout);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &EndpointLink::onReconnectDue);
}

EndpointLink::~EndpointLink() {
    // Termination: close without events. The socket is a child and outlives this body, so
    // cut it loose first: nothing it does while dying may reach this half-destroyed link.
    m_connectTimer.stop();
    m_reconnectTimer.stop();
    m_sckOutboundConn->disconnect(this);
    if (State() != 0)
        closeSocketQuietly();
    setHoldsSocket(false);
}

int EndpointLink::socketsHeld() {
    return g_socketsHeld;
}

void EndpointLink::resetNoSocketNoticeForTests() {
    g_noSocketShown = false;
}

void EndpointLink::setHoldsSocket(bool holds) {
    if (holds != m_holdsSocket)
        g_socketsHeld += holds ? 1 : -1;
    m_holdsSocket = holds;
}

bool EndpointLink::socketAvailable() const {
    const qint64 limit = SystemInfo::openFileLimit();
    return m_holdsSocket || limit < 0 || g_socketsHeld + kReservedDescriptors < limit;
}

void EndpointLink::setRemote(const QString& host, qint32 port) {
    // The loader keeps any port; one outside 1..65535 counts as missing rather than reaching
    // the socket cut to 16 bits.
    if (!host.isEmpty() && usablePort(port)) {
        m_remoteHost = host;
        m_remotePort = port;
    } else {
        m_remoteHost.clear();
        m_remotePort = 0;
    }
}

void EndpointLink::OpenConnection() {
    logLine(S("Start OpenConnection"), qnIndent);
    if (m_portOpen) {
        logLine(S("Exit OpenConnection: PortAlreadyOpen"), qnOutdent);
        return;
    }
    m_portOpen = true;
    QPointer<EndpointLink> self(this);
    ConnectToTCP();
    if (!self)
        return;
    logLine(S("RaiseEvent ConnectionOpened"), qnNone);
    emit ConnectionOpened();
    logLine(S("Finish OpenTCPPort"), qnOutdent);
}

void EndpointLink::CloseConnection() {
    logLine(S("Start CloseConnection"), qnIndent);
    m_portOpen = false;
    ++m_attempt;
    m_reconnectTimer.stop();
    DisconnectFromTCP();
    logLine(S("RaiseEvent ConnectionClosed"), qnNone);
    emit ConnectionClosed();
    logLine(S("Finish CloseConnection"), qnOutdent);
}

void EndpointLink::Terminate() {
    m_terminated = true;
    ++m_attempt; // a queued error of the last attempt is dropped
    m_connectTimer.stop();
    m_reconnectTimer.stop();
    if (State() != 0)
        closeSocketQuietly();
}

void EndpointLink::ConnectToTCP() {
    logLine(S("Start ConnectToTCP"), qnIndent);
    m_reconnectTimer.stop();
    if (State() != 0)
        DisconnectFromTCP();
    // Without a configured address the original control refuses the call itself, and that
    // error is ignored here: there is no attempt to report.
    if (!m_terminated && !m_remoteHost.isEmpty() && usablePort(m_remotePort)) {
        m_lastAttemptStart.start();
        ++m_attempt;
        if (!socketAvailable()) {
            queueSocketError(kErrTooManyFiles, S("Too many open files: the program may have ") +
                                                   QString::number(SystemInfo::openFileLimit()) +
                                                   S(" open at once, and no socket is left for this link"));
        } else {
            setHoldsSocket(true); // kept for the attempt while it waits for its turn
            if (AttemptQueue::instance().admit(this)) {
                QPointer<EndpointLink> self(this);
                startAttempt();
                if (!self)
                    return;
            } else {
                m_attemptWaiting = true;
            }
        }
    }
    logLine(S("Finish ConnectToTCP"), qnOutdent);
}

void EndpointLink::startAttempt() {
    QPointer<EndpointLink> self(this);
    m_inConnect = true;
    m_sckOutboundConn->connectToHost(m_remoteHost, static_cast<quint16>(m_remotePort));
    if (!self)
        return;
    m_inConnect = false;
    if (State() != 0 && State() != 7)
        m_connectTimer.start(m_connectTimeoutMs);
}

void EndpointLink::DisconnectFromTCP() {
    logLine(S("Start DisconnectFromTCP"), qnIndent);
    if (State() != 0)
        closeSocketQuietly();
    logLine(S("Finish DisconnectFromTCP"), qnOutdent);
}

void EndpointLink::closeSocketQuietly() {
    // A local close raises no Close event.
    m_attemptWaiting = false; // its place in the queue is passed over
    m_connectTimer.stop();
    m_linkUp = false;
    const QSignalBlocker blocker(m_sckOutboundConn);
    m_sckOutboundConn->abort();
    setHoldsSocket(false);
}

void EndpointLink::scheduleReconnect() {
    // The one place the reconnect timer is started. Never from inside the socket's own
    // handler, and never sooner than the spacing after the last attempt began.
    qint64 wait = 0;
    if (m_lastAttemptStart.isValid())
        wait = qMax<qint64>(0, kReconnectSpacingMs - m_lastAttemptStart.elapsed());
    m_reconnectTimer.start(static_cast<int>(wait));
}

void EndpointLink::onReconnectDue() {
    if (m_portOpen && State() == 0)
        ConnectToTCP();
}

void EndpointLink::writeToSocket(const QByteArray& bytes) {
    // While nothing waits in the socket's own buffer the bytes go to the system directly. The
    // socket's write and flush switch its write notifier on and off, and the event dispatcher
    // pays for each switch with a search over every socket: thousands of links, thousands of
    // sends per health tick. What the system does not take at once (or refuses) goes the
    // socket's way, which sends the rest later or reports the error as before.
    qint64 sent = 0;
    const qintptr descriptor = m_sckOutboundConn->socketDescriptor();
    if (descriptor >= 0 && m_sckOutboundConn->bytesToWrite() == 0 && !bytes.isEmpty()) {
        const ssize_t n = ::send(int(descriptor), bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent = n;
    }
    if (sent < bytes.size()) {
        m_sckOutboundConn->write(bytes.constData() + sent, bytes.size() - sent);
        m_sckOutboundConn->flush();
    }
}

bool EndpointLink::SendToTCP(const QString& message) {
    if (State() != 7)
        return false;
    writeToSocket(WireMessages::toWire(message));
    if (g_deferredPasses > 0) {
        ++g_deferredSends;
        return true; // the caller runs the pass once all its sends are out
    }
    const int spacing = g_takePaces > 0 ? kTakePassSpacingMs : kSendPassSpacingMs;
    if (g_lastSendPass.isValid() && g_lastSendPass.elapsed() < spacing)
        return true; // a pass ran a moment ago; the next send or the caller's return serves
    g_lastSendPass.start();
    // Other handlers run here, a redraw of the whole group included: nothing of this link may
    // be touched after the pass.
    RefreshPacer& pacer = RefreshPacer::instance();
    pacer.enterPass();
    QCoreApplication::processEvents();
    pacer.leavePass();
    return true;
}

EndpointLink::TakeSendPace::TakeSendPace() {
    ++g_takePaces;
    // The take's first command runs its pass, as every send did: what the click set going runs
    // then, the paced passes after it.
    g_lastSendPass.invalidate();
}

EndpointLink::TakeSendPace::~TakeSendPace() {
    --g_takePaces;
}

EndpointLink::DeferredEventPass::DeferredEventPass()
    : m_sendsBefore(g_deferredSends) {
    ++g_deferredPasses;
}

bool EndpointLink::DeferredEventPass::owed() const {
    return g_deferredSends != m_sendsBefore;
}

EndpointLink::DeferredEventPass::~DeferredEventPass() {
    --g_deferredPasses;
}

QString EndpointLink::remoteAddressIP() const {
    if (!ConnectedToRemote())
        return QString();
    return m_sckOutboundConn->peerAddress().toString();
}

QString EndpointLink::localAddress() const {
    return m_sckOutboundConn->localAddress().toString();
}

qint16 EndpointLink::State() const {
    if (m_attemptWaiting)
        return 6; // connecting, as far as anyone can tell
    switch (m_sckOutboundConn->state()) {
    case QAbstractSocket::UnconnectedState:
        return 0;
    case QAbstractSocket::BoundState:
        return 1;
    case QAbstractSocket::ListeningState:
        return 2;
    case QAbstractSocket::HostLookupState:
        return 4;
    case QAbstractSocket::ConnectingState:
        return 6;
    case QAbstractSocket::ConnectedState:
        return 7;
    case QAbstractSocket::ClosingState:
        return 8;
    }
    return 9;
}

qint32 EndpointLink::winsockErrorNumber(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError:
        return 10061; // WSAECONNREFUSED
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::ProxyConnectionClosedError:
        return 10054; // WSAECONNRESET
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyNotFoundError:
        return 11001; // WSAHOST_NOT_FOUND
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return 10060; // WSAETIMEDOUT
    case QAbstractSocket::NetworkError:
        return 10065; // WSAEHOSTUNREACH
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return 10013; // WSAEACCES
    case QAbstractSocket::SocketResourceError:
        return 10055; // WSAENOBUFS
    case QAbstractSocket::DatagramTooLargeError:
        return 10040; // WSAEMSGSIZE
    case QAbstractSocket::AddressInUseError:
        return 10048; // WSAEADDRINUSE
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049; // WSAEADDRNOTAVAIL
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045; // WSAEOPNOTSUPP
    case QAbstractSocket::ProxyProtocolError:
        return 10043; // WSAEPROTONOSUPPORT
    case QAbstractSocket::UnfinishedSocketOperationError:
        return 10036; // WSAEINPROGRESS
    case QAbstractSocket::TemporaryError:
        return 10035; // WSAEWOULDBLOCK
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return 10053; // WSAECONNABORTED
    case QAbstractSocket::OperationError:
    case QAbstractSocket::UnknownSocketError:
        break;
    }
    return 10022; // WSAEINVAL
}

bool EndpointLink::isRetryableError(qint32 number) {
    switch (number) {
    case 10053:
    case 10054:
    case 10060:
    case 10061:
    case 11001:
    case 11002:
    case 11004:
        return true;
    default:
        return false;
    }
}

void EndpointLink::onSocketConnected() {
    m_connectTimer.stop();
    m_linkUp = true;
    logLine(S("sckOutboundConn_Connect ") + m_sckOutboundConn->peerAddress().toString(), qnNone);
    emit socketConnected();
}

void EndpointLink::onSocketDataArrival() {
    // A reply that arrives with the peer's close is still read.
    emit dataArrival(QString::fromLatin1(m_sckOutboundConn->readAll()));
}

void EndpointLink::onSocketDisconnected() {
    // The peer closed the link (a local close is silenced).
    if (!m_linkUp)
        return;
    closeSocketQuietly();
    logLine(S("RaiseEvent ConnectionDisconnected"), qnNone);
    QPointer<EndpointLink> self(this);
    emit ConnectionDisconnected();
    if (!self)
        return;
    if (m_portOpen)
        scheduleReconnect();
}

void EndpointLink::onSocketError(QAbstractSocket::SocketError error) {
    // A peer close is the Close event (disconnected), not an error.
    if (error == QAbstractSocket::RemoteHostClosedError && m_linkUp)
        return;
    // An error reported inside the connect call (no socket, an address the system refuses at
    // once) comes out after it, like a late one: the caller may be drawing a group.
    if (m_inConnect) {
        queueSocketError(winsockErrorNumber(error), m_sckOutboundConn->errorString());
        return;
    }
    handleSocketError(winsockErrorNumber(error), m_sckOutboundConn->errorString());
}

void EndpointLink::queueSocketError(qint32 number, const QString& description) {
    const quint64 attempt = m_attempt;
    QMetaObject::invokeMethod(
        this,
        [this, attempt, number, description] {
            if (attempt == m_attempt) // not closed or tried again meanwhile
                handleSocketError(number, description);
        },
        Qt::QueuedConnection);
}

void EndpointLink::onConnectTimeout() {
    if (State() == 0 || State() == 7)
        return;
    handleSocketError(10060, S("Connection timed out"));
}

void EndpointLink::handleSocketError(qint32 number, const QString& description) {
    closeSocketQuietly();
    // The control's Scode is the automation form of the number; its source is the control.
    const qint32 scode = static_cast<qint32>(0x800A0000u | static_cast<quint32>(number & 0xFFFF));
    logLine(S("SCKOutboundConnError ") + QString::number(number) + QLatin1Char(',') + description +
                QLatin1Char(',') + QString::number(scode) + QLatin1Char(',') +
                m_sckOutboundConn->objectName(),
            qnNone);
    if (isRetryableError(number)) {
        if (m_portOpen)
            scheduleReconnect();
        return;
    }
    logLine(S("RaiseEvent ConnectionError ") + QString::number(number) + QLatin1Char(',') +
                S("Failed to connect to the remote port: ") + description,
            qnNone);
    const QString message = S("There was a problem connecting to the remote port (") + m_remoteHost +
                            QLatin1Char(':') + QString::number(m_remotePort) + S(")") + QLatin1Char('\n') +
                            S("The error was : ") + description + QLatin1Char('\n');
    QPointer<EndpointLink> self(this);
    emit ConnectionError(number, message);
    if (!self)
        return;
    if (number == kErrTooManyFiles || number == kErrNoBuffers) {
        // Hundreds of links may find no socket at once: one box tells the operator, the log
        // names every link.
        if (g_noSocketShown)
            return;
        g_noSocketShown = true;
        operatorService().messageBox(message +
                                         S("Other links without a socket are not reported again; "
                                           "see the debug log.") +
                                         QLatin1Char('\n'),
                                     MsgIcon::Information);
        return;
    }
    operatorService().messageBox(message, MsgIcon::Information);
}
