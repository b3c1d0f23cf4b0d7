#pragma once
// uEndPoint: the tile that shows one endpoint record. A tile whose endpoint has a station owns
// its link (EndpointLink) and talks over it: it greets the station, asks for its status, probes
// it and sends routing commands. It shows the record's name, label text, logo and state colours.
// The tile is one widget that draws its parts itself: thousands of them stay cheap to create,
// paint and destroy.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "outside/widgets/twips.h"
#include "tile/findlook.h"

class cEndpoint;
class EndpointLink;
class QTcpSocket;
class Renderer;

// One part of a tile (its panel, the name, the second line, the logo): where it sits in the
// tile, in twips, and what it shows. The tile draws its parts; they are no widgets.
class TilePart {
public:
    TilePart(double left, double top, double width, double height)
        : m_left(left), m_top(top), m_width(width), m_height(height) {}

    double Left() const { return m_left; }
    double Top() const { return m_top; }
    double Width() const { return m_width; }
    double Height() const { return m_height; }
    void Move(double left, double top) { m_left = left, m_top = top; }
    void Move(double left, double top, double width, double height) {
        m_left = left, m_top = top, m_width = width, m_height = height;
    }
    void setWidth(double width) { m_width = width; }
    void setHeight(double height) { m_height = height; }
    // Where the part sits in the tile, in pixels (each value rounded on its own, as a widget's).
    QRect geometry() const;

    QString text() const { return m_text; }
    QColor colour() const { return m_colour; } // of the text
    QPixmap pixmap() const { return m_pixmap; }
    QString Tag() const { return m_tag; }

private:
    friend class uEndPoint;
    double m_left, m_top, m_width, m_height;
    QString m_text;
    QColor m_colour;
    QPixmap m_pixmap;
    QString m_tag;
};

// The panel under the other parts: the renderer's look with the state colour as a band.
class TilePanel : public TilePart {
public:
    using TilePart::TilePart;
    std::shared_ptr<Renderer> PanelRenderer() const { return m_renderer; }
    QColor StateColour() const { return m_stateColour; }
    QColor TextColour() const;
    QList<QColor> BackgroundShades() const;

private:
    friend class uEndPoint;
    std::shared_ptr<Renderer> m_renderer;
    QColor m_stateColour;
};

// While one lives, the refusals of checkConnectionAvailability are kept rather than shown one
// box each; its owner shows them in one message once every destination has been asked. Every
// refusal goes to the debug log either way.
class RefusalGathering {
public:
    RefusalGathering();
    ~RefusalGathering(); // shows what was gathered and not shown yet
    RefusalGathering(const RefusalGathering&) = delete;
    RefusalGathering& operator=(const RefusalGathering&) = delete;

    const QStringList& refusals() const { return m_refusals; }
    // One message for all of them: the first ten, then "…and 657 more".
    static QString message(const QStringList& refusals);
    static constexpr int kListed = 10;
    // Shows the message now (once); nothing when there was no refusal.
    void show();

private:
    friend class uEndPoint;
    static RefusalGathering* current();
    QStringList m_refusals;
    RefusalGathering* m_outer = nullptr;
    bool m_shown = false;
};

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
    const TilePanel* pnlMain() const { return &m_pnlMain; }
    const TilePart* lblName() const { return &m_lblName; }
    const TilePart* lblSource() const { return &m_lblSource; }
    const TilePart* imgLogo() const { return &m_imgLogo; }
    // The font both lines are drawn in.
    static const QFont& tileFont();
    // The picture a source tile shows when its own logo cannot be had; empty when not installed.
    static QString standInLogo();
    // While one lives, the tiles look the stand-in logo up once, not each on its own: a group
    // drawn asks for it on thousands of tiles at once, each a handful of file checks.
    class LogoLookupScope {
    public:
        LogoLookupScope();
        ~LogoLookupScope();
        LogoLookupScope(const LogoLookupScope&) = delete;
        LogoLookupScope& operator=(const LogoLookupScope&) = delete;
    };
    QTcpSocket* sckOutboundConn() const; // the link's socket, or nullptr

    // --- keyboard and assistive tools ---
    // Space and Enter on a focused tile do exactly what a click does.
    static bool isActivationKey(int key);
    // The shown tile on the same surface that an arrow key moves to: Left and Right the nearest on
    // the same row, Up and Down the nearest tile of the nearest row in that direction; nullptr when
    // none lies that way.
    uEndPoint* neighbourTile(int arrowKey) const;
    // What assistive tools read: the name and the second line.
    QString accessibleTileText() const;
    bool focusFrameShown() const;

    // --- the find bar's look (drawn only) ---
    void setFindLook(FindLook look);
    FindLook findLook() const { return m_findLook; }
    // --- a change made elsewhere ---
    // A small badge in the panel's top right corner; the description is what assistive tools
    // read of the tile meanwhile. An empty description takes the badge away. A click on the
    // badge raises changeBadgeClicked, never Click.
    void setChangeBadge(const QString& description);
    bool hasChangeBadge() const { return !m_badge.isEmpty(); }
    QRect changeBadgeRect() const;
    // The badge's colours: its fill, its mark, and the ring that sets it off from any panel.
    static QColor badgeFill() { return QColor(0xF2, 0xA9, 0x00); }
    static QColor badgeMark() { return QColor(0x1A, 0x1A, 0x1A); }
    static QColor badgeRing() { return QColor(0xFF, 0xFF, 0xFF); }

    // Counts the links made up: a report carrying another count comes from a new link.
    quint32 linkSession() const { return m_linkSession; }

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
    // The record was bound or its link and response status may have changed (a health tick);
    // with ConnectionConnected and DataRecieved it covers every change of the state.
    void connectedStateChanged();
    // The name or the second line shows another text.
    void textsChanged();
    void changeBadgeClicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // What the mouse is over, topmost first: the logo, the second line, the name, the panel.
    enum class Part { None, Panel, Name, Source, Logo, Badge };
    Part partAt(const QPoint& point) const;
    const TilePart* part(Part which) const;
    void setPartText(TilePart& part, const QString& text);

    void dropLink();
    void onSocketConnected();
    void onSocketDataArrival(const QString& text);
    void onLinkDisconnected();

    void layoutParts();
    void applyTextColours();
    void onRecordConnectedState();
    void refreshAccessibleName();
    void onPartClick();
    void emitMouse(bool down, QMouseEvent* event, Part where);

    QPointer<cEndpoint> mclsEndpoint;
    EndpointLink* m_link = nullptr; // a child, owned
    QString m_remoteAddress;

    TilePanel m_pnlMain{0, 0, 0, 0};
    TilePart m_lblName{120, 0, 1275, 255};
    TilePart m_lblSource{120, 1020, 1275, 255};
    TilePart m_imgLogo{120, 270, 1245, 720};
    Part m_grab = Part::None;         // the part that takes the mouse while a button is down
    Part m_pressedPart = Part::None;  // a line or the logo pressed: a release on it clicks
    bool m_panelMouseDown = false;    // the left button went down on the panel itself
    FindLook m_findLook = FindLook::Plain;
    QString m_badge;                  // a change made elsewhere, said out; empty: no badge
    quint32 m_linkSession = 0;
};
