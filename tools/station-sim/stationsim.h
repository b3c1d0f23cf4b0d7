#pragma once
// The station simulator: TCP servers that play the stations the panel links to.
//
// A text station (mode 2) reads lines ending in CR LF (a lone CR or LF also ends a line):
//   "+..."                 a comment; "+Connected ..." is kept as the greeting, no reply
//   "get sys nm", "?"      reply: the connection report, then the slave count when slaves > 0
//   "CFG SYS NM,K,S"       takes kind K and source S ("address" or "address:port"), reports it
//   anything else          ignored
// The connection report is "SET SYS NM,0" without a source, otherwise "SET SYS NM,K,S"; the
// slave count is "SET SPLITS COUNTALL,x,N". Every reply line ends in CR LF.
//
// An XML station (modes 11 and 12) reads single elements with no line ending (a greeting line
// starting with "+" before them is accepted):
//   <control cmd="STATUS?" />, <Control cmd="STATUS?" />    reply: a status element
//   <Control cmd="CONNECT" port="P" host="H" id="I" />      takes source H:P, keeps I, replies
// The status element is <status slaves="N" status="T" host="H" port="P" uid="U" /> with no host
// attribute when there is no source, and nothing after "/>".
//
// Text on the wire is 8-bit (Latin-1) both ways, as the panel reads and writes it, so bytes that
// a station takes in (a source address, an id) come back exactly as they were sent.
//
// Stations listen on loopback addresses only unless the simulator allows others. Every byte a
// station receives is kept (receivedBytes) and announced (received), so tests compare exact bytes.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace StationSim {

enum class Dialect { None, Text, Xml };

// The dialect a mode speaks: 2 text, 11 and 12 XML, anything else none.
Dialect dialectForMode(int mode);
QString dialectName(Dialect dialect); // "text", "xml", "none"
QString modeName(int mode);           // "OnderaNet35", "RAZSplitMaster", ... or the number
// Reads a mode given as its number or its name (any letter case); -1 when unknown.
int parseMode(const QString& text);

// Misbehaviour of a station. Several can be combined; all can be changed while it runs. Those
// that act when a link starts (close-after time, garbage on connect, flood) apply to links
// accepted after the change; the others act at once.
struct Faults {
    bool refuse = false;           // not listening: connects are refused
    bool silent = false;           // accepts and records, never replies nor takes a source
    int closeAfterMs = 0;          // > 0: closes each connection this long after it was accepted
    int closeAfterMessages = 0;    // > 0: closes a link after this many messages (greeting included)
    int splitBytes = 0;            // > 0: every reply goes out in fragments of this many bytes
    int fragmentDelayMs = 15;      // pause between fragments, so they arrive separately
    bool garbageOnConnect = false; // sends garbageBytes() as soon as a connection is accepted
    bool garbageReplies = false;   // sends garbageBytes() instead of every reply
    qint64 floodBytes = 0;         // > 0: on connect, this many bytes without any line break
    int chatterPerSecond = 0;      // > 0: from connect on, this many empty messages a second
                                   // ("\r\n" in the text dialect, "/>" in the XML one)
    bool resetMidLine = false;     // sends the first half of the first reply, then resets the link
    // A station on a bad day, around connect commands:
    bool quietAfterCommand = false; // takes a command without a word, then reports nothing:
                                    // every request and probe only gets "+OK"
    int flipBackMs = 0;             // > 0: reports the new source, then this long after a command
                                    // goes back to the source it had and reports that unasked
    int lateMs = 0;                 // > 0: takes and answers a command this long after it came

    bool operator==(const Faults&) const = default;
};

// Reads one fault: "silent", "refuse", "split:N", "garbage", "garbage-replies", "flood:BYTES",
// "chatter:RATE" (suffix K or M allowed)
// (suffix K, M or G allowed), "close-after:SECONDS" (fraction allowed), "close-after-messages:N",
// "reset", "quiet-after-command", "flip-back:SECONDS", "late:SECONDS" (fractions allowed), "none"
// (clears every fault). Adds it to faults; false with a message when not understood.
bool applyFaultSpec(const QString& spec, Faults& faults, QString* error);

// The fixed binary bytes a garbage fault sends: all byte values but CR, LF, '/' and '>', so
// they neither end a line nor an element.
QByteArray garbageBytes();

// Printable form of received bytes for logs: \r \n \t \\ \" and \xHH for other non-printables.
QString escapeBytes(const QByteArray& bytes);

struct StationConfig {
    QString name;
    QString address = QStringLiteral("127.0.0.1"); // "localhost" is taken as 127.0.0.1
    quint16 port = 0;                              // 0: chosen by the system, see SimStation::port()
    int mode = 2;                                  // 2, 11 or 12
    int sourceKind = 0;                            // text dialect: 0 none, 1, 2, 3
    QString sourceAddress;                         // empty: no source
    int sourcePort = 0;                            // 0: none (text: no ":port" in the report)
    int slaves = 0;
    QString status = QStringLiteral("OK"); // XML status attribute
    QString uid;                           // empty: the simulator gives one
    Faults faults;
};

class SimConnection;

class SimStation : public QObject {
    Q_OBJECT
public:
    ~SimStation() override;

    const StationConfig& config() const { return m_config; }
    QString name() const { return m_config.name; }
    int mode() const { return m_config.mode; }
    Dialect dialect() const { return dialectForMode(m_config.mode); }
    QString address() const { return m_config.address; }
    // The port the station listens on (the one chosen by the system for port 0).
    quint16 port() const { return m_port; }
    // True while accepting connections (false with the refuse fault or after a listen error).
    bool isListening() const;
    QString errorString() const { return m_error; }

    // Live state, as the station reports it.
    int sourceKind() const { return m_config.sourceKind; }
    QString sourceAddress() const { return m_config.sourceAddress; }
    int sourcePort() const { return m_config.sourcePort; }
    bool hasSource() const;
    int slaves() const { return m_config.slaves; }
    QString status() const { return m_config.status; }
    QString uid() const { return m_config.uid; }
    void setSource(int kind, const QString& address, int port);
    void setSlaves(int slaves);
    void setStatus(const QString& status);

    // The exact bytes of one status reply as it stands now (before any fault is applied).
    QByteArray statusReply() const;

    const Faults& faults() const { return m_config.faults; }
    // Takes effect at once: refuse stops listening and drops the links; clearing it listens again
    // on the same port. Returns false (see errorString) when listening again failed.
    bool setFaults(const Faults& faults);

    // Every byte received since start (or since clearTranscript), over all connections, in order.
    QByteArray receivedBytes() const { return m_received; }
    // Every byte written to the links, replies and faults included.
    QByteArray sentBytes() const { return m_sent; }
    // Complete messages received (lines without their ending, or elements), in order.
    QList<QByteArray> messages() const { return m_messages; }
    void clearTranscript();
    // The last "+Connected ..." greeting line and the id of the last CONNECT command.
    QByteArray lastGreeting() const { return m_greeting; }
    QString lastConnectId() const { return m_connectId; }

    int connectionCount() const;
    int totalConnections() const { return m_totalConnections; }
    // Aborts every open connection at once.
    void dropConnections();
    // Writes bytes as they are to every open connection (not subject to the faults); with
    // splitBytes > 0 in fragments of that many bytes, paced like a split reply.
    void sendRaw(const QByteArray& bytes, int splitBytes = 0);

signals:
    void received(const QByteArray& bytes);
    void messageReceived(const QByteArray& message);
    void connected();
    void disconnected();
    void sent(const QByteArray& bytes);

private:
    friend class StationSimulator;
    friend class SimConnection;
    SimStation(const StationConfig& config, QObject* parent);
    bool listen(bool allowNonLoopback);
    void onNewConnection();
    void handleMessage(SimConnection* connection, const QByteArray& message);
    void handleTextLine(SimConnection* connection, const QByteArray& line);
    void handleXmlElement(SimConnection* connection, const QByteArray& element);
    // Without replies when the link it came on is gone: a command is still taken.
    void handleRequest(SimConnection* connection, const QByteArray& message, bool replies = true);
    bool isConnectCommand(const QByteArray& message) const;
    void reply(SimConnection* connection, const QByteArray& bytes);
    void connectionGone(SimConnection* connection);
    QByteArray textReport() const;
    QByteArray xmlStatus() const;

    StationConfig m_config;
    std::unique_ptr<QTcpServer> m_server;
    quint16 m_port = 0;
    QHostAddress m_address; // where it listens, as resolved from the configured text
    int m_portHolder = -1; // a bound socket that keeps the port while refusing
    void holdPort();
    void releasePort();
    QString m_error;
    QByteArray m_received;
    QByteArray m_sent;
    QList<QByteArray> m_messages;
    QByteArray m_greeting;
    QString m_connectId;
    int m_totalConnections = 0;
    bool m_quiet = false;        // quiet-after-command: a command has come, only "+OK" from now on
    bool m_holdReplies = false;  // while taking a command quietly
    std::vector<SimConnection*> m_connections; // owned as Qt children
};

class StationSimulator : public QObject {
    Q_OBJECT
public:
    explicit StationSimulator(QObject* parent = nullptr);
    ~StationSimulator() override;

    // Off by default: only 127.0.0.0/8 and ::1 may be listened on.
    void setAllowNonLoopback(bool allow) { m_allowNonLoopback = allow; }
    bool allowNonLoopback() const { return m_allowNonLoopback; }

    // Starts a station. nullptr with a message when the mode has no dialect, the address is not
    // an allowed IP address, or listening failed (port in use).
    SimStation* addStation(const StationConfig& config, QString* error = nullptr);

    // Serves every linkable endpoint (modes 2, 11, 12 with an address and a port 1..65535) of a
    // group file: the direct children of the sources and the whole destination tree. An
    // address:port met a second time is served once. Stations that could start keep running;
    // false with one line per problem when the file could not be read or a station failed.
    bool loadGroupFile(const QString& path, QString* error);

    QList<SimStation*> stations() const;
    SimStation* station(const QString& name) const; // first with that name
    SimStation* stationAt(const QString& address, quint16 port) const;

    // Where the stations of group files listen: at the files' own ports (the default), at ports
    // the system finds free, or at base, base + 1, ... in the order the stations are met. Set
    // before loading; writeGroupFile then writes a file with the ports given.
    enum class Ports { AsWritten, Free, FromBase };
    void setPorts(Ports ports, quint16 base = 0);
    // The station serving the address and port a group file names (after setPorts: another port).
    SimStation* stationNamedAt(const QString& address, int filePort) const;
    // Writes a copy of a loaded group file into folder, under its own file name, with every
    // station's port replaced by the one it listens on; everything else stays byte for byte. The
    // copy replaces the file there whole or not at all. False with a message when the file
    // cannot be read, parsed or written.
    bool writeGroupFile(const QString& path, const QString& folder, QString* error) const;

signals:
    void stationAdded(SimStation* station);

private:
    QString nextUid();

    bool m_allowNonLoopback = false;
    int m_uidCounter = 0;
    std::vector<std::unique_ptr<SimStation>> m_stations;
    Ports m_ports = Ports::AsWritten;
    int m_nextPort = 0;                       // with Ports::FromBase
    QHash<QString, SimStation*> m_byFilePort; // "address:port" as a group file names it
};

// Splits "address" or "address:port" as a text station reports its source: one ":" followed
// by digits is a port, anything else is all address.
void splitSourceText(const QString& text, QString& address, int& port);

// Complete messages at the front of an XML station's buffer (taken out of it): elements, and
// lines starting with "+" (greetings). Stray text between them is dropped.
QList<QByteArray> takeXmlMessages(QByteArray& buffer);
// Element name and attributes (names lower-cased, values unescaped) of one element.
bool parseXmlElement(const QByteArray& element, QString& name, QHash<QString, QString>& attributes);
QString xmlEscape(const QString& text);

} // namespace StationSim
