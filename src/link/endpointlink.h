#pragma once
// EndpointLink: the outbound TCP connection of one tile to its station, without widgets. It owns
// the socket, whether the link is wanted open, the paced reconnect, the connect timeout and the
// mapping of socket errors to Windows Sockets numbers, sends and receives text, and raises the
// link's events. What is said over it (greeting, polling, routing) is the tile's business.

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

class EndpointLink : public QObject {
    Q_OBJECT

public:
    explicit EndpointLink(QObject* parent = nullptr);
    ~EndpointLink() override; // closes without events

    // Where Connect goes. A host that is empty or a port outside 1..65535 leaves the link
    // unconfigured: opening it then starts no attempt.
    void setRemote(const QString& host, qint32 port);
    QString RemoteHost() const { return m_remoteHost; }
    qint32 RemotePort() const { return m_remotePort; }

    // Wants the link open and starts the first attempt; a second call only logs.
    void OpenConnection();
    // Wants the link closed and closes it (no Close event for a local close).
    void CloseConnection();

    // Termination ahead of the destructor, for an owner whose destruction is deferred: closes
    // at once without events, and no attempt, reconnect or late error follows. Its socket would
    // otherwise stay open, and be polled by every event pass, until the deferred delete.
    void Terminate();

    // Sends the text unchanged (one byte per character) while connected, then lets pending
    // events run once. Anything may happen in that pass, this link's end included. A send that
    // follows within kSendPassSpacingMs of the start of another send's pass skips its own: a
    // take of thousands of destinations, or thousands of links connecting, would otherwise run
    // a pass (a poll over every socket) per send. Events still run inside sends, at that pace.
    bool SendToTCP(const QString& message);
    static constexpr int kSendPassSpacingMs = 10;

    // Repaints asked for inside a send's event pass are paced: the first goes through, later
    // ones are held until the outermost pass ends or this long after the last one went through.
    static constexpr int kRefreshSpacingMs = 100;

    // Connect attempts start in batches, one per event-loop turn and never inside a send's pass,
    // so the Connect handlers of a thousand links do not nest into one long chain of passes. The
    // first 8 asked for in a turn start at once, then a batch a turn: up to kAttemptBatch, or
    // what kAttemptTurnMs allows, and no more than kAttemptsPerStation to one station (near a
    // listener's usual backlog); the others wait and count as connecting (State 6) meanwhile.
    // Each turn polls every socket: the batch does not shrink as the group grows (that made a
    // large group's link-up grow with its square), and a large one takes few turns.
    static constexpr int kAttemptBatch = 512;
    static constexpr int kAttemptTurnMs = 20;
    static constexpr int kAttemptsPerStation = 64;

    // While one lives, sends run their pass at most every kTakePassSpacingMs: a take's commands
    // go out in one run, and the replies they bring are read once every command is out (or
    // between passes, on a take long enough to need them).
    class TakeSendPace {
    public:
        TakeSendPace();
        ~TakeSendPace();
        TakeSendPace(const TakeSendPace&) = delete;
        TakeSendPace& operator=(const TakeSendPace&) = delete;
    };
    static constexpr int kTakePassSpacingMs = 50;

    // While one lives, SendToTCP sends without its event pass, and whoever made it runs one
    // pass when all its sends are out (the health tick: one pass per tick, not per probe).
    class DeferredEventPass {
    public:
        DeferredEventPass();
        ~DeferredEventPass();
        DeferredEventPass(const DeferredEventPass&) = delete;
        DeferredEventPass& operator=(const DeferredEventPass&) = delete;
        // Whether a send went out without its pass since this was made.
        bool owed() const;

    private:
        quint64 m_sendsBefore;
    };

    bool ConnectedToRemote() const { return State() == 7; }
    QString remoteAddressIP() const;
    // The local address of the connection (empty while there is none).
    QString localAddress() const;
    bool PortOpen() const { return m_portOpen; }

    // Socket state in the numbering of the original socket control: 0 closed, 7 connected,
    // anything else in progress (4 resolving, 6 connecting, 8 closing, 1 bound, 2 listening).
    qint16 State() const;

    QTcpSocket* sckOutboundConn() const { return m_sckOutboundConn; }

    // Qt's socket errors as Windows Sockets error numbers.
    static qint32 winsockErrorNumber(QAbstractSocket::SocketError error);
    // Errors after which the link is tried again silently.
    static bool isRetryableError(qint32 number);

    // A connect attempt still in progress after this long is reported as 10060.
    static constexpr int kDefaultConnectTimeoutMs = 20000;
    void setConnectTimeout(int milliseconds) { m_connectTimeoutMs = milliseconds; }
    int connectTimeout() const { return m_connectTimeoutMs; }
    // Reconnects start no sooner than this after the previous attempt started, so a station
    // that refuses at once is not hammered in a tight loop.
    static constexpr int kReconnectSpacingMs = 2000;

    // Open files kept free of link sockets for the rest of the program (log, pictures, the
    // toolkit's own): a link that would cut into them gets no socket and fails as 10024.
    static constexpr int kReservedDescriptors = 64;
    // Sockets the links of this process hold now.
    static int socketsHeld();
    // Tests: the next link without a socket is shown to the operator again.
    static void resetNoSocketNoticeForTests();

signals:
    void ConnectionOpened();
    void ConnectionDisconnected(); // the peer closed; a new attempt follows while wanted open
    void ConnectionClosed();
    // An error that is not retried: the number and the operator's message, which is shown
    // after the signal unless a handler ends the link.
    void ConnectionError(qint32 ErrorCode, QString ErrorDescription);
    // The socket's Connect and DataArrival events, for the protocol on top.
    void socketConnected();
    void dataArrival(const QString& text);

private:
    void writeToSocket(const QByteArray& bytes);
    friend class AttemptQueue;
    void ConnectToTCP();
    void startAttempt(); // the socket's connect call
    void DisconnectFromTCP();
    void closeSocketQuietly();
    void scheduleReconnect();
    void onReconnectDue();

    void onSocketConnected();
    void onSocketDisconnected();
    void onSocketDataArrival();
    void onSocketError(QAbstractSocket::SocketError error);
    void onConnectTimeout();
    void handleSocketError(qint32 number, const QString& description);
    void queueSocketError(qint32 number, const QString& description);
    bool socketAvailable() const;
    void setHoldsSocket(bool holds);

    bool m_portOpen = false;
    bool m_linkUp = false; // the socket reported a connection that has not been closed since
    QString m_remoteHost;
    qint32 m_remotePort = 0;
    int m_connectTimeoutMs = kDefaultConnectTimeoutMs;

    QTcpSocket* m_sckOutboundConn = nullptr;
    QTimer m_connectTimer;   // an attempt that hangs
    QTimer m_reconnectTimer; // the paced reconnect
    QElapsedTimer m_lastAttemptStart;
    quint64 m_attempt = 0;    // counts attempts and closes, so a queued error finds its own
    bool m_inConnect = false; // inside the socket's connect call
    bool m_holdsSocket = false;
    bool m_terminated = false;
    bool m_attemptWaiting = false; // an attempt asked for, waiting for its turn
};
