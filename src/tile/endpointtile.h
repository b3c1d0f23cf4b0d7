#pragma once
// uEndPoint: the tile that shows one endpoint record and owns the TCP link to its station.
// It greets the station, asks for its status, probes it, sends routing commands, and shows
// the record's name, label text, logo and state colours.

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "outside/widgets/twips.h"

class cEndpoint;
class QTcpSocket;
class Renderer;
class uPanel3;

class uEndPoint : public Twips<QWidget> {
    Q_OBJECT
    Q_PROPERTY(QString remoteAddress READ remoteAddress WRITE setRemoteAddress NOTIFY remoteAddressChanged)

public:
    explicit uEndPoint(QWidget* parent = nullptr);
    ~uEndPoint() override;

    // Geometry in twips; the parts are laid out at once, shown or hidden.
    using Twips<QWidget>::Move;
    void Move(double left, double top, double width, double height);
    void setWidth(double width) { Move(Left(), Top(), width, Height()); }
    void setHeight(double height) { Move(Left(), Top(), Width(), height); }

    // --- link ---
    cEndpoint* Endpoint() const;
    // Binds the record: configures the socket, opens the link for linkable modes, sets the
    // tooltip and redraws. A record without address or with a port outside 1..65535 gets a notice.
    void setEndpoint(cEndpoint* endpoint);
    void OpenConnection();
    void CloseConnection();
    // Sends the text unchanged (one byte per character) while connected, then lets pending
    // events run once. The tile may be gone when this returns: hold it in a QPointer.
    bool SendToTCP(const QString& message);
    bool ConnectedToRemote() const;
    QString remoteAddressIP() const;
    QString remoteAddress() const;
    void setRemoteAddress(const QString& address);

    // Socket state in the numbering of the original socket control: 0 closed, 7 connected,
    // anything else in progress (4 resolving, 6 connecting, 8 closing, 1 bound, 2 listening).
    qint16 State() const;
    bool PortOpen() const { return m_portOpen; }
    QString RemoteHost() const { return m_remoteHost; }
    qint32 RemotePort() const { return m_remotePort; }

    // --- polling and routing ---
    bool CheckEndpointStatus();
    void HealthCheck();
    bool checkConnectionAvailability(const QString& connectionName, qint32 connectionType);
    bool connectToNewAddress(const QString& connectionName, qint32 connectionType, qint32 connectionPort);

    // --- display ---
    void UpdateDisplay();
    void UpdateConnectedState();
    std::shared_ptr<Renderer> GraphicsRenderer() const;
    void setGraphicsRenderer(const std::shared_ptr<Renderer>& renderer); // empty is ignored

    // Parts of the tile.
    uPanel3* pnlMain() const { return m_pnlMain; }
    Twips<QLabel>* lblName() const { return m_lblName; }
    Twips<QLabel>* lblSource() const { return m_lblSource; }
    Twips<QLabel>* imgLogo() const { return m_imgLogo; }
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

signals:
    void ConnectionOpened();
    void ConnectionConnected();
    void ConnectionDisconnected();
    void ConnectionClosed();
    void DataRecieved(QString Buffer);
    void ConnectionError(qint32 ErrorCode, QString ErrorDescription);
    void Click();
    // Button 1 left, 2 right, 4 middle; Shift 1 shift, 2 control, 4 alt; X and Y in twips.
    void MouseDown(short& Button, short& Shift, float& X, float& Y);
    void MouseUp(short& Button, short& Shift, float& X, float& Y);
    void remoteAddressChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectToTCP();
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

    void layoutParts();
    void onPartClick();
    void emitMouse(bool down, QMouseEvent* event, double leftTwips, double topTwips);

    QPointer<cEndpoint> mclsEndpoint;
    bool m_portOpen = false;
    bool m_linkUp = false; // the socket reported a connection that has not been closed since
    QString m_remoteHost;
    qint32 m_remotePort = 0;
    QString m_remoteAddress;
    int m_connectTimeoutMs = kDefaultConnectTimeoutMs;

    QTcpSocket* m_sckOutboundConn = nullptr;
    QTimer m_connectTimer;   // an attempt that hangs
    QTimer m_reconnectTimer; // the paced reconnect
    QElapsedTimer m_lastAttemptStart;

    uPanel3* m_pnlMain = nullptr;
    Twips<QLabel>* m_lblName = nullptr;
    Twips<QLabel>* m_lblSource = nullptr;
    Twips<QLabel>* m_imgLogo = nullptr;
    QObject* m_pressedPart = nullptr;
};
