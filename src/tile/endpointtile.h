#pragma once
// uEndPoint: the tile that shows one endpoint record. A tile whose endpoint has a station owns
// its link (EndpointLink) and talks over it: it greets the station, asks for its status, probes
// it and sends routing commands. It shows the record's name, label text, logo and state colours.

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "outside/widgets/twips.h"

class cEndpoint;
class EndpointLink;
class QPainter;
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

    // --- link (forwarded to the tile's EndpointLink; a tile without one is closed) ---
    cEndpoint* Endpoint() const;
    // Binds the record: gives every endpoint but a display one a link, opens it for linkable
    // modes, sets the tooltip and redraws. A record without address or with a port outside
    // 1..65535 gets a notice.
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

    // Socket state in the numbering of the original socket control: 0 closed, 7 connected.
    qint16 State() const;
    bool PortOpen() const;
    QString RemoteHost() const;
    qint32 RemotePort() const;
    EndpointLink* link() const { return m_link; } // nullptr for a tile without a station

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
    QTcpSocket* sckOutboundConn() const; // the link's socket, or nullptr

    // --- keyboard and assistive tools ---
    // Space and Enter on a focused tile do exactly what a click does.
    static bool isActivationKey(int key);
    // The nearest shown tile on the same surface in an arrow key's direction; nullptr when none.
    uEndPoint* neighbourTile(int arrowKey) const;
    // What assistive tools read: the name and the second line.
    QString accessibleTileText() const;
    bool focusFrameShown() const;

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
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dropLink();
    void onSocketConnected();
    void onSocketDataArrival(const QString& text);
    void onLinkDisconnected();

    void layoutParts();
    void applyTextColours();
    void onRecordConnectedState();
    void refreshAccessibleName();
    void onPartClick();
    void emitMouse(bool down, QMouseEvent* event, double leftTwips, double topTwips);

    QPointer<cEndpoint> mclsEndpoint;
    EndpointLink* m_link = nullptr; // a child, owned
    QString m_remoteAddress;

    uPanel3* m_pnlMain = nullptr;
    Twips<QLabel>* m_lblName = nullptr;
    Twips<QLabel>* m_lblSource = nullptr;
    Twips<QLabel>* m_imgLogo = nullptr;
    QObject* m_pressedPart = nullptr;
    QWidget* m_focusFrame = nullptr;
};

// The frame that shows which tile has the keyboard focus, drawn inside the rectangle.
void paintTileFocusFrame(QPainter& painter, const QRect& rect, const QColor& colour);
