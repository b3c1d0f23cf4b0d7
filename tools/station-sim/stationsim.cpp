// One simulated station: a TCP server, its links, both dialects and the faults.
#include "stationsim.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <memory>

#if defined(Q_OS_WIN)
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace StationSim {

namespace {
constexpr qsizetype kMaxPending = 1 << 20; // unfinished message kept at most (a peer's flood)
// Limits only flood and chatter; replies and raw bytes are written whatever the socket already
// holds.
constexpr qint64 kHighWater = 256 * 1024;  // bytes waiting in the socket before we pause
constexpr qint64 kFloodChunk = 64 * 1024;
constexpr int kResetDelayMs = 50; // lets the half line reach the peer before the reset
constexpr int kChatterTickMs = 10;

// A close that sends a reset instead of an orderly shutdown.
void setLingerZero(QTcpSocket* socket) {
    // The descriptor is -1 once the socket is closed, and then there is nothing to set.
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return;
    // Linger switched on with a zero timeout makes the close drop unsent data and send a reset.
    // Whatever the peer should still see must therefore have left before abort() is called.
    linger value{};
    value.l_onoff = 1;
    value.l_linger = 0;
#if defined(Q_OS_WIN)
    ::setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&value),
                 sizeof value);
#else
    ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_LINGER, &value, sizeof value);
#endif
}
} // namespace

// One accepted link: its receive buffer and its queue of outgoing bytes.
class SimConnection : public QObject {
public:
    // One entry of the outgoing queue: either literal bytes or a count of flood bytes, so a huge
    // flood needs no huge buffer. Entries are built by brace lists that rely on the field order,
    // as in {bytes, 0, true} for a fragment.
    struct Segment {
        QByteArray bytes;
        qint64 fill = 0;    // > 0: that many flood bytes, made as they are written
        bool paced = false; // a fragment: a pause follows it
        bool resetAfter = false;
    };

    SimConnection(SimStation* station, QTcpSocket* socket)
        : station(station)
        , socket(socket) {
        // Takes the socket over from the server that accepted it, so deleting the connection
        // deletes the socket too.
        socket->setParent(this);
        paceTimer.setSingleShot(true);
        QObject::connect(&paceTimer, &QTimer::timeout, this, [this] { pump(); });
        closeTimer.setSingleShot(true);
        QObject::connect(&closeTimer, &QTimer::timeout, this, [this] { closeNow(); });
        chatterTimer.setInterval(kChatterTickMs);
        QObject::connect(&chatterTimer, &QTimer::timeout, this, [this] { chatter(); });
        // Each time the socket hands bytes to the system, the queue gets another chance to move; a
        // flood paused at the high-water mark resumes this way.
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
    }

    void queueBytes(const QByteArray& bytes, bool split, int splitBytes) {
        if (!split || splitBytes <= 0) {
            queue.push_back({bytes});
        } else {
            // Ten bytes with splitBytes 4 become fragments of 4, 4 and 2. The last one is paced as
            // well, so a pause also separates it from whatever is queued next.
            for (qsizetype at = 0; at < bytes.size(); at += splitBytes)
                queue.push_back({bytes.mid(at, splitBytes), 0, true});
        }
        pump();
    }

    // Sends queued segments in order until the queue is empty, a pause is running, a flood has
    // filled the socket buffer or a reset is pending. It is called from timers, bytesWritten and
    // new queue entries, and can be entered again from its own flush(), so extra calls must do no
    // harm.
    void pump() {
        while (!queue.empty() && !resetting && socket->state() == QAbstractSocket::ConnectedState) {
            if (paceTimer.isActive())
                return;
            // A reference, because a flood segment stays at the front and its remaining count is
            // lowered in place over several calls.
            Segment& segment = queue.front();
            if (segment.fill > 0) {
                if (socket->bytesToWrite() >= kHighWater)
                    return; // bytesWritten calls us again
                // If nothing drains meanwhile, an empty socket buffer takes four chunks of 64 KiB,
                // and the next pass stops at the 256 KiB mark. A final chunk may be smaller.
                const qint64 size = std::min(segment.fill, kFloodChunk);
                write(QByteArray(size, 'A'));
                segment.fill -= size;
                if (segment.fill == 0)
                    queue.pop_front();
                continue;
            }
            // Copied and popped before the write, so a nested call starts at the next segment and
            // cannot send this one twice.
            const Segment current = segment;
            queue.pop_front();
            // State first: flush() reports bytesWritten at once, which calls us again.
            if (current.resetAfter) {
                resetting = true;
                // The connection is the timer's context object, so the reset is dropped if the
                // connection is deleted within the delay.
                QTimer::singleShot(kResetDelayMs, this, [this] {
                    setLingerZero(socket);
                    socket->abort();
                });
            } else if (current.paced) {
                // The delay is read for each fragment, so a changed fragmentDelayMs applies from
                // the next one on.
                paceTimer.start(station->faults().fragmentDelayMs);
            }
            write(current.bytes);
            if (current.resetAfter || current.paced) {
                // Hands the bytes to the system now; left in Qt's buffer, they could be merged
                // with the next fragment.
                socket->flush();
                return;
            }
        }
        // Reached with an empty queue, also on calls that had nothing to send.
        // disconnectFromHost() still delivers what the socket has buffered, so the last reply is
        // not cut off.
        if (queue.empty() && closeWhenDrained && socket->state() == QAbstractSocket::ConnectedState)
            socket->disconnectFromHost();
    }

    // The way out for replies, floods and chatter alike, which keeps the sent transcript complete.
    // Bytes are recorded when handed to the socket, not when the peer gets them.
    void write(const QByteArray& bytes) {
        socket->write(bytes);
        station->m_sent += bytes;
        emit station->sent(bytes);
    }

    // One tick's share of the empty messages, from a clock so a late tick catches up; none while
    // the peer is behind.
    void chatter() {
        const int rate = station->faults().chatterPerSecond;
        if (rate <= 0 || resetting || socket->state() != QAbstractSocket::ConnectedState)
            return;
        // Messages owed since the link started: at a rate of 250, 35 ms give 8. elapsed() is
        // 64-bit, so the product does not overflow an int.
        const qint64 due = chatterClock.elapsed() * rate / 1000;
        // At most a tenth of a second's worth goes out per tick, but at least one may: the cap is
        // 100 at a rate of 1000, and 1 at a rate of 5.
        const qint64 count = std::min<qint64>(due - chatterSent, std::max(1, rate / 10));
        // Stores what was due, not what was sent, so messages held back by the cap or a full
        // buffer are dropped rather than piling up into a later burst.
        chatterSent = due;
        if (count <= 0 || socket->bytesToWrite() >= kHighWater)
            return;
        const QByteArray one = station->dialect() == Dialect::Text ? QByteArray("\r\n") : QByteArray("/>");
        // Written past the queue, so chatter waits neither for a fragment pause nor for a flood to
        // finish.
        write(one.repeated(count));
    }

    void closeNow() {
        // Segments not yet written are discarded; bytes already in the socket's buffer still go
        // out before the orderly close.
        queue.clear();
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->disconnectFromHost();
    }

    SimStation* station;
    QTcpSocket* socket;
    QByteArray inbox;
    std::deque<Segment> queue;
    QTimer paceTimer;
    QTimer closeTimer;
    QTimer chatterTimer;
    QElapsedTimer chatterClock;
    qint64 chatterSent = 0;
    // Messages taken on this link, greetings and unanswered ones included; compared with
    // closeAfterMessages.
    int handled = 0;
    // Set by the first reply, so that resetMidLine can hit only that one.
    bool replied = false;
    // Set once the half reply is on its way; from then on the queue, chatter and message handling
    // stand still until the abort.
    bool resetting = false;
    bool closeWhenDrained = false;
    // The station has let go of this link. The object lives on until deleteLater() runs, so
    // handlers still on the stack check this after emitting a signal.
    bool gone = false;
};

SimStation::SimStation(const StationConfig& config, QObject* parent)
    : QObject(parent)
    , m_config(config) {}

SimStation::~SimStation() {
    releasePort();
    // The links go first, without telling a half-destroyed station about it.
    for (SimConnection* connection : m_connections) {
        // Cuts the socket's signals first; otherwise abort() would run connectionGone(), which
        // erases from the vector this loop is walking.
        connection->socket->disconnect();
        connection->gone = true;
        connection->socket->abort();
        // Connections have no Qt parent, so they are deleted here, at the end of each pass, and
        // the socket goes with its connection.
        std::unique_ptr<SimConnection> owned(connection);
    }
    m_connections.clear();
}

bool SimStation::listen(bool allowNonLoopback) {
    QString text = m_config.address.trimmed();
    if (text.compare(u"localhost", Qt::CaseInsensitive) == 0)
        text = QStringLiteral("127.0.0.1");
    QHostAddress address;
    // Only numeric addresses parse here and no name is looked up, which is why "localhost" is
    // replaced beforehand.
    if (!address.setAddress(text)) {
        m_error = QStringLiteral("%1: \"%2\" is not an IP address").arg(m_config.name, m_config.address);
        return false;
    }
    // Tests the parsed address rather than the text, so any spelling of a loopback address passes.
    if (!allowNonLoopback && !address.isLoopback()) {
        m_error = QStringLiteral("%1: refusing to listen on %2, which is not a loopback address "
                                 "(--allow-non-loopback allows it)")
                      .arg(m_config.name, m_config.address);
        return false;
    }
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::newConnection, this, &SimStation::onNewConnection);
    if (!m_server->listen(address, m_config.port)) {
        m_error = QStringLiteral("%1: cannot listen on %2:%3: %4")
                      .arg(m_config.name, m_config.address)
                      .arg(m_config.port)
                      .arg(m_server->errorString());
        m_server.reset();
        return false;
    }
    m_port = m_server->serverPort();
    // Port 0 is replaced by the number the system chose, so the configuration names the real port
    // from here on.
    m_config.port = m_port;
    m_address = address;
    if (m_config.faults.refuse) {
        m_server->close(); // the port is known now; connects are refused until the fault is cleared
        holdPort();
    }
    return true;
}

void SimStation::holdPort() {
    // While refusing, the port stays bound but not listening: connects are refused, and no other
    // server on this machine (another test running at the same time) is given the number meanwhile.
    // A bind that fails leaves the port merely closed.
#if !defined(Q_OS_WIN)
    releasePort();
    bool ipv4 = false;
    // Only IPv4 addresses are held. For an IPv6 one the flag stays false and the port is simply
    // left closed.
    const quint32 bindTo = m_address.toIPv4Address(&ipv4);
    if (!ipv4 || m_port == 0)
        return;
    // Close-on-exec keeps a child process from inheriting the descriptor and with it the port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(m_port);
    at.sin_addr.s_addr = htonl(bindTo);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        ::close(fd);
        return;
    }
    m_portHolder = fd;
#endif
}

void SimStation::releasePort() {
#if !defined(Q_OS_WIN)
    if (m_portHolder >= 0)
        ::close(m_portHolder);
    // -1 means nothing is held, so a second call does nothing.
    m_portHolder = -1;
#endif
}

bool SimStation::isListening() const {
    return m_server && m_server->isListening();
}

bool SimStation::setFaults(const Faults& faults) {
    const bool wasRefusing = m_config.faults.refuse;
    m_config.faults = faults;
    if (!faults.quietAfterCommand)
        m_quiet = false;
    if (!m_server)
        return false;
    if (faults.refuse && !wasRefusing) {
        m_server->close();
        dropConnections();
        holdPort();
    } else if (!faults.refuse && !m_server->isListening()) {
        releasePort();
        if (!m_server->listen(m_address, m_port)) {
            m_error = QStringLiteral("%1: cannot listen again on %2:%3: %4")
                          .arg(m_config.name, m_config.address)
                          .arg(m_port)
                          .arg(m_server->errorString());
            return false;
        }
    }
    return true;
}

bool SimStation::hasSource() const {
    if (m_config.sourceAddress.isEmpty())
        return false;
    // A text station also needs a nonzero kind. With an address set and kind 0, it reports no
    // source while an XML station still names the host.
    return dialect() != Dialect::Text || m_config.sourceKind != 0;
}

void SimStation::setSource(int kind, const QString& address, int port) {
    m_config.sourceKind = kind;
    m_config.sourceAddress = address;
    m_config.sourcePort = port;
}

void SimStation::setSlaves(int slaves) {
    m_config.slaves = slaves;
}
void SimStation::setStatus(const QString& status) {
    m_config.status = status;
}

QByteArray SimStation::textReport() const {
    if (!hasSource())
        return QByteArrayLiteral("SET SYS NM,0\r\n");
    QString source = m_config.sourceAddress;
    if (m_config.sourcePort > 0)
        source += QLatin1Char(':') + QString::number(m_config.sourcePort);
    // Kind 3, source "abc" and port 8000 give "SET SYS NM,3,abc:8000"; port 0 leaves out ":8000".
    // The source is filled in last, so a "%1" inside it is not taken for a placeholder.
    return QStringLiteral("SET SYS NM,%1,%2\r\n").arg(m_config.sourceKind).arg(source).toLatin1();
}

QByteArray SimStation::xmlStatus() const {
    // Built in pieces, each with its free text filled in last, so a "%" sequence in the status or
    // host is not replaced by a later arg().
    QString text = QStringLiteral("<status slaves=\"%1\" status=\"%2\"")
                       .arg(m_config.slaves)
                       .arg(xmlEscape(m_config.status));
    if (hasSource())
        text += QStringLiteral(" host=\"%1\"").arg(xmlEscape(m_config.sourceAddress));
    text +=
        QStringLiteral(" port=\"%1\" uid=\"%2\" />").arg(m_config.sourcePort).arg(xmlEscape(m_config.uid));
    return text.toLatin1();
}

QByteArray SimStation::statusReply() const {
    if (dialect() == Dialect::Xml)
        return xmlStatus();
    // Both lines travel as one buffer, so a split or reset fault cuts across the whole reply, not
    // line by line.
    QByteArray reply = textReport();
    if (m_config.slaves > 0)
        reply += QStringLiteral("SET SPLITS COUNTALL,0,%1\r\n").arg(m_config.slaves).toLatin1();
    return reply;
}

// The greeting, the last connect id and the connection total are kept.
void SimStation::clearTranscript() {
    m_received.clear();
    m_sent.clear();
    m_messages.clear();
}

int SimStation::connectionCount() const {
    return static_cast<int>(m_connections.size());
}

void SimStation::dropConnections() {
    // A copy, because abort() can emit disconnected() at once and connectionGone() then erases
    // from m_connections. The pointers stay valid, since deletion is deferred.
    const std::vector<SimConnection*> open = m_connections;
    for (SimConnection* connection : open)
        connection->socket->abort(); // disconnected() removes it
}

void SimStation::sendRaw(const QByteArray& bytes, int splitBytes) {
    // Goes behind whatever a link has queued already. The fragment size comes from the caller, but
    // the pause is still fragmentDelayMs.
    for (SimConnection* connection : m_connections)
        connection->queueBytes(bytes, splitBytes > 0, splitBytes);
}

void SimStation::onNewConnection() {
    // One newConnection signal may stand for several waiting links, so all are taken.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (m_config.faults.refuse) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* connection = new SimConnection(this, socket); // deleted in connectionGone
        m_connections.push_back(connection);
        ++m_totalConnections;
        // Turns off the delay that gathers small writes, which would otherwise join fragments into
        // one packet.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

        // The station is the receiver of this and the next connection, so connectionGone() can
        // remove both with a single disconnect(this).
        connect(socket, &QTcpSocket::disconnected, this, [this, connection] { connectionGone(connection); });
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] {
            const QByteArray bytes = connection->socket->readAll();
            if (bytes.isEmpty())
                return;
            m_received += bytes;
            emit received(bytes);
            // A slot on received() may have dropped the link.
            if (connection->gone)
                return;
            connection->inbox += bytes;
            QList<QByteArray> found;
            if (dialect() == Dialect::Xml) {
                found = takeXmlMessages(connection->inbox);
            } else {
                // Takes the finished lines and keeps the rest: "get sys nm\r\n?\rCF" yields "get
                // sys nm" and "?", and "CF" waits for more bytes.
                QByteArray& inbox = connection->inbox;
                qsizetype start = 0;
                for (qsizetype i = 0; i < inbox.size(); ++i) {
                    const char c = inbox.at(i);
                    if (c != '\r' && c != '\n')
                        continue;
                    // Empty lines are not messages: they are neither recorded nor counted. This
                    // also absorbs the LF of a CR LF pair that arrives in two reads.
                    if (i > start)
                        found.append(inbox.mid(start, i - start));
                    if (c == '\r' && i + 1 < inbox.size() && inbox.at(i + 1) == '\n')
                        ++i;
                    start = i + 1;
                }
                inbox.remove(0, start);
            }
            // Checked after complete messages are taken out, so only an unfinished one counts.
            // Past 1 MiB it is discarded and the link stays open.
            if (connection->inbox.size() > kMaxPending)
                connection->inbox.clear();
            for (const QByteArray& message : found) {
                // Handling one message can drop or reset the link; the remaining ones from this
                // read are then ignored.
                if (connection->gone || connection->resetting)
                    break;
                handleMessage(connection, message);
            }
        });

        const Faults& faults = m_config.faults;
        if (faults.closeAfterMs > 0)
            connection->closeTimer.start(faults.closeAfterMs);
        // Emitted after the handlers are in place and before anything is sent. As faults is a
        // reference, changes a slot makes here apply to the checks below.
        emit connected();
        if (faults.garbageOnConnect)
            connection->queueBytes(garbageBytes(), faults.splitBytes > 0, faults.splitBytes);
        if (faults.floodBytes > 0) {
            // Queued after any garbage; replies made meanwhile wait behind the flood.
            connection->queue.push_back({QByteArray(), faults.floodBytes});
            connection->pump();
        }
        if (faults.chatterPerSecond > 0) {
            connection->chatterClock.start();
            connection->chatterTimer.start();
        }
    }
}

void SimStation::connectionGone(SimConnection* connection) {
    if (connection->gone)
        return;
    connection->gone = true;
    connection->socket->disconnect(this);
    connection->paceTimer.stop();
    connection->closeTimer.stop();
    // Removed before disconnected() is emitted, so slots already see the lower connection count.
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), connection),
                        m_connections.end());
    // Deferred, because this can run inside a signal of the connection's own socket.
    connection->deleteLater();
    emit disconnected();
}

void SimStation::handleMessage(SimConnection* connection, const QByteArray& message) {
    m_messages.append(message);
    emit messageReceived(message);
    if (connection->gone)
        return;
    if (message.startsWith('+')) {
        if (message.startsWith("+Connected"))
            m_greeting = message;
    } else if (!m_config.faults.silent) {
        const Faults& faults = m_config.faults;
        if (faults.lateMs > 0 && isConnectCommand(message)) {
            const QPointer<SimConnection> later(connection);
            QTimer::singleShot(faults.lateMs, this, [this, later, message] {
                const bool alive = later && !later->gone;
                handleRequest(alive ? later.data() : nullptr, message, alive);
            });
        } else {
            handleRequest(connection, message);
        }
    }
    ++connection->handled;
    const int limit = m_config.faults.closeAfterMessages;
    if (limit > 0 && connection->handled >= limit && !connection->gone) {
        connection->closeWhenDrained = true;
        connection->pump();
    }
}

bool SimStation::isConnectCommand(const QByteArray& message) const {
    const QByteArray upper = message.trimmed().toUpper();
    if (dialect() == Dialect::Xml)
        return upper.startsWith("<CONTROL") && upper.contains("CMD=\"CONNECT\"");
    return upper.startsWith("CFG ");
}

void SimStation::handleRequest(SimConnection* connection, const QByteArray& message, bool replies) {
    const Faults& faults = m_config.faults;
    const bool command = isConnectCommand(message);
    if (m_quiet && faults.quietAfterCommand && !command) {
        if (replies)
            reply(connection, QByteArrayLiteral("+OK\r\n"));
        return;
    }
    const int kind = m_config.sourceKind;
    const QString address = m_config.sourceAddress;
    const int port = m_config.sourcePort;
    m_holdReplies = !replies || (command && faults.quietAfterCommand);
    if (dialect() == Dialect::Xml)
        handleXmlElement(connection, message);
    else
        handleTextLine(connection, message);
    m_holdReplies = false;
    if (!command)
        return;
    if (faults.quietAfterCommand)
        m_quiet = true;
    if (faults.flipBackMs > 0) {
        QTimer::singleShot(faults.flipBackMs, this, [this, kind, address, port] {
            setSource(kind, address, port);
            sendRaw(dialect() == Dialect::Xml ? xmlStatus() : textReport());
        });
    }
}

void SimStation::handleTextLine(SimConnection* connection, const QByteArray& line) {
    const QString text = QString::fromLatin1(line).trimmed();
    if (text.compare(u"get sys nm", Qt::CaseInsensitive) == 0 || text == u"?") {
        reply(connection, statusReply());
        return;
    }
    // CFG SYS NM,K,S
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 3 || words.at(0).compare(u"CFG", Qt::CaseInsensitive) != 0 ||
        words.at(1).compare(u"SYS", Qt::CaseInsensitive) != 0)
        return;
    // Rejoined and split at commas, so blanks around them do no harm: "CFG SYS NM, 3, abc" gives
    // the fields "NM", "3" and "abc" once trimmed.
    const QStringList fields = words.mid(2).join(QLatin1Char(' ')).split(QLatin1Char(','));
    if (fields.at(0).trimmed().compare(u"NM", Qt::CaseInsensitive) != 0)
        return;
    bool ok = false;
    // value() gives an empty string for a missing field, which fails to convert, so the source
    // stays as it was.
    const int kind = fields.value(1).trimmed().toInt(&ok);
    if (ok && kind == 0) {
        setSource(0, QString(), 0);
    } else if (ok && fields.size() > 2 && !fields.at(2).trimmed().isEmpty()) {
        QString address;
        int port = 0;
        splitSourceText(fields.at(2).trimmed(), address, port);
        setSource(kind, address, port);
    }
    // A command we cannot read changes nothing; the report says what stands.
    reply(connection, textReport());
}

void SimStation::handleXmlElement(SimConnection* connection, const QByteArray& element) {
    QString name;
    QHash<QString, QString> attributes;
    if (!parseXmlElement(element, name, attributes) || name.compare(u"control", Qt::CaseInsensitive) != 0)
        return;
    const QString cmd = attributes.value(QStringLiteral("cmd"));
    if (cmd.compare(u"STATUS?", Qt::CaseInsensitive) == 0) {
        reply(connection, xmlStatus());
    } else if (cmd.compare(u"CONNECT", Qt::CaseInsensitive) == 0) {
        const QString host = attributes.value(QStringLiteral("host")).trimmed();
        const int port = attributes.value(QStringLiteral("port")).trimmed().toInt();
        // Without a host the source is cleared and a given port is ignored. Otherwise the kind
        // becomes 3, which the XML status does not show.
        setSource(host.isEmpty() ? 0 : 3, host, host.isEmpty() ? 0 : port);
        m_connectId = attributes.value(QStringLiteral("id"));
        reply(connection, xmlStatus());
    }
}

void SimStation::reply(SimConnection* connection, const QByteArray& bytes) {
    if (m_holdReplies)
        return;
    const Faults& faults = m_config.faults;
    const QByteArray out = faults.garbageReplies ? garbageBytes() : bytes;
    if (faults.resetMidLine && !connection->replied) {
        connection->replied = true;
        const qsizetype half = std::max<qsizetype>(1, out.size() / 2);
        SimConnection::Segment segment{out.left(half)};
        segment.resetAfter = true;
        connection->queue.push_back(segment);
        connection->pump();
        return;
    }
    connection->replied = true;
    connection->queueBytes(out, faults.splitBytes > 0, faults.splitBytes);
}

} // namespace StationSim
