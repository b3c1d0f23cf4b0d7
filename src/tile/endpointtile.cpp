#include "tile/endpointtile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QImageReader>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTcpSocket>

#include "endpoint/endpoint.h"
#include "endpoint/wiremessages.h"
#include "outside/appservices.h"
#include "outside/konvelpaths.h"
#include "outside/operatorservice.h"
#include "outside/specialfolders.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/renderer.h"
#include "support/debuglog.h"
#include "support/qngeneral.h"
#include "tile/tilehost.h"

namespace {

QString S(const char* text) {
    return QString::fromLatin1(text);
}

void logLine(const QString& text, int indentAction) {
    DebugPrint(text, dbmNormal, indentAction);
}

QFont tileFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75);
    font.setBold(true);
    return font;
}

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Run-time error numbers of a picture load: the file is missing, or it is no picture.
constexpr int kErrFileNotFound = 53;
constexpr int kErrInvalidPicture = 481;

} // namespace

uEndPoint::uEndPoint(QWidget* parent)
    : Twips<QWidget>(parent) {
    setObjectName(S("uEndPoint"));

    m_pnlMain = new uPanel3(this);
    m_pnlMain->setObjectName(S("pnlMain"));
    m_pnlMain->setFont(tileFont());

    m_lblName = new Twips<QLabel>(m_pnlMain);
    m_lblName->setObjectName(S("lblName"));
    m_lblName->setText(S("<Name>"));
    m_lblSource = new Twips<QLabel>(m_pnlMain);
    m_lblSource->setObjectName(S("lblSource"));
    m_lblSource->setText(S("<Description>"));
    for (Twips<QLabel>* label : {m_lblName, m_lblSource}) {
        label->setFont(tileFont());
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setAutoFillBackground(false);
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->installEventFilter(this);
    }
    m_lblName->Move(120, 0, 1275, 255);
    m_lblSource->Move(120, 1020, 1275, 255);

    m_imgLogo = new Twips<QLabel>(m_pnlMain);
    m_imgLogo->setObjectName(S("imgLogo"));
    m_imgLogo->setScaledContents(false);
    m_imgLogo->Move(120, 270, 1245, 720);
    m_imgLogo->installEventFilter(this);

    setTextColour(m_lblName, m_pnlMain->TextColour());
    setTextColour(m_lblSource, QColor(128, 0, 0));

    m_sckOutboundConn = new QTcpSocket(this);
    m_sckOutboundConn->setObjectName(S("sckOutboundConn"));
    connect(m_sckOutboundConn, &QTcpSocket::connected, this, &uEndPoint::onSocketConnected);
    connect(m_sckOutboundConn, &QTcpSocket::disconnected, this, &uEndPoint::onSocketDisconnected);
    connect(m_sckOutboundConn, &QTcpSocket::readyRead, this, &uEndPoint::onSocketDataArrival);
    connect(m_sckOutboundConn, &QTcpSocket::errorOccurred, this, &uEndPoint::onSocketError);

    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &uEndPoint::onConnectTimeout);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &uEndPoint::onReconnectDue);

    connect(m_pnlMain, &uPanel3::Click, this, &uEndPoint::onPartClick);

    Move(Left(), Top(), 1515, 1335);
    layoutParts();
    UpdateConnectedState();
}

uEndPoint::~uEndPoint() {
    // Termination: close without events. The socket is a child and outlives this body, so
    // cut it loose first: nothing it does while dying may reach this half-destroyed tile.
    m_connectTimer.stop();
    m_reconnectTimer.stop();
    m_sckOutboundConn->disconnect(this);
    if (State() != 0)
        closeSocketQuietly();
    if (mclsEndpoint)
        mclsEndpoint->disconnect(this);
    mclsEndpoint = nullptr;
}

// ---------------------------------------------------------------- link

cEndpoint* uEndPoint::Endpoint() const {
    return mclsEndpoint.data();
}

void uEndPoint::setEndpoint(cEndpoint* endpoint) {
    if (State() != 0)
        closeSocketQuietly();
    if (mclsEndpoint)
        mclsEndpoint->disconnect(this);
    // A tile given another record starts its link afresh for that record.
    m_reconnectTimer.stop();
    m_portOpen = false;
    m_remoteHost.clear();
    m_remotePort = 0;

    mclsEndpoint = endpoint;
    if (endpoint) {
        connect(endpoint, &cEndpoint::SelectedRaised, this, &uEndPoint::UpdateConnectedState);
        connect(endpoint, &cEndpoint::HighlitRaised, this, &uEndPoint::UpdateConnectedState);
        connect(endpoint, &cEndpoint::UpdateConnectedState, this, &uEndPoint::UpdateConnectedState);
        connect(endpoint, &cEndpoint::UpdateDisplay, this, &uEndPoint::UpdateDisplay);
    }

    if (endpoint && endpoint->EndpointMode() != modeDisplay) {
        const qint32 port = endpoint->IPPort();
        // The loader keeps any port; one outside 1..65535 counts as missing rather than
        // reaching the socket cut to 16 bits.
        if (!endpoint->IPAddress().isEmpty() && port > 0 && port <= 65535) {
            m_remoteHost = endpoint->IPAddress();
            m_remotePort = port;
            QPointer<uEndPoint> self(this);
            OpenConnection();
            if (!self || mclsEndpoint != endpoint)
                return;
            QString tip =
                S("Remote Address: ") + endpoint->IPAddress() + QLatin1Char(':') + QString::number(port);
            switch (endpoint->EndpointMode()) {
            case modeOndera35:
                tip += S(" (Ondera)");
                break;
            case modeOnderaNet35:
                tip += S(" (OndNet)");
                break;
            case modeRAZSplitMaster:
                tip += S(" (RAZ-Master)");
                break;
            case modeRAZSplitSlave:
                tip += S(" (RAZ-Slave)");
                break;
            default:
                break;
            }
            m_pnlMain->setToolTip(tip);
            m_lblName->setToolTip(tip);
            m_lblSource->setToolTip(tip);
            m_imgLogo->setToolTip(tip);
        } else {
            AppServices::instance().Notify(endpoint->endpointName() +
                                           S(": Connection not attempted due to insufficient information"));
        }
    }
    UpdateDisplay();
}

void uEndPoint::OpenConnection() {
    if (!mclsEndpoint)
        return;
    const qint32 mode = mclsEndpoint->EndpointMode();
    if (mode == modeDisplay || mode == modeOndera35)
        return;
    logLine(S("Start OpenConnection"), qnIndent);
    UpdateConnectedState();
    if (m_portOpen) {
        logLine(S("Exit OpenConnection: PortAlreadyOpen"), qnOutdent);
        return;
    }
    m_portOpen = true;
    QPointer<uEndPoint> self(this);
    ConnectToTCP();
    if (!self)
        return;
    logLine(S("RaiseEvent ConnectionOpened"), qnNone);
    emit ConnectionOpened();
    logLine(S("Finish OpenTCPPort"), qnOutdent);
}

void uEndPoint::CloseConnection() {
    logLine(S("Start CloseConnection"), qnIndent);
    m_portOpen = false;
    m_reconnectTimer.stop();
    DisconnectFromTCP();
    logLine(S("RaiseEvent ConnectionClosed"), qnNone);
    emit ConnectionClosed();
    logLine(S("Finish CloseConnection"), qnOutdent);
}

void uEndPoint::ConnectToTCP() {
    logLine(S("Start ConnectToTCP"), qnIndent);
    m_reconnectTimer.stop();
    if (State() != 0)
        DisconnectFromTCP();
    // Without a configured address the original control refuses the call itself, and that
    // error is ignored here: there is no attempt to report.
    if (!m_remoteHost.isEmpty() && m_remotePort > 0 && m_remotePort <= 65535) {
        QPointer<uEndPoint> self(this);
        m_lastAttemptStart.start();
        m_sckOutboundConn->connectToHost(m_remoteHost, static_cast<quint16>(m_remotePort));
        if (!self)
            return;
        if (State() != 0 && State() != 7)
            m_connectTimer.start(m_connectTimeoutMs);
    }
    logLine(S("Finish ConnectToTCP"), qnOutdent);
}

void uEndPoint::DisconnectFromTCP() {
    logLine(S("Start DisconnectFromTCP"), qnIndent);
    if (State() != 0)
        closeSocketQuietly();
    logLine(S("Finish DisconnectFromTCP"), qnOutdent);
}

void uEndPoint::closeSocketQuietly() {
    // A local close raises no Close event.
    m_connectTimer.stop();
    m_linkUp = false;
    const QSignalBlocker blocker(m_sckOutboundConn);
    m_sckOutboundConn->abort();
}

void uEndPoint::scheduleReconnect() {
    // The one place the reconnect timer is started. Never from inside the socket's own
    // handler, and never sooner than the spacing after the last attempt began.
    qint64 wait = 0;
    if (m_lastAttemptStart.isValid())
        wait = qMax<qint64>(0, kReconnectSpacingMs - m_lastAttemptStart.elapsed());
    m_reconnectTimer.start(static_cast<int>(wait));
}

void uEndPoint::onReconnectDue() {
    if (m_portOpen && State() == 0)
        ConnectToTCP();
}

bool uEndPoint::SendToTCP(const QString& message) {
    if (State() != 7)
        return false;
    m_sckOutboundConn->write(WireMessages::toWire(message));
    m_sckOutboundConn->flush();
    // Other handlers run here, a redraw of the whole group included: nothing of this tile may
    // be touched after the pass.
    QCoreApplication::processEvents();
    return true;
}

bool uEndPoint::ConnectedToRemote() const {
    return State() == 7;
}

QString uEndPoint::remoteAddressIP() const {
    if (!ConnectedToRemote())
        return QString();
    return m_sckOutboundConn->peerAddress().toString();
}

QString uEndPoint::remoteAddress() const {
    return m_remoteAddress;
}

void uEndPoint::setRemoteAddress(const QString& address) {
    m_remoteAddress = address;
    emit remoteAddressChanged();
}

qint16 uEndPoint::State() const {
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

qint32 uEndPoint::winsockErrorNumber(QAbstractSocket::SocketError error) {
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

bool uEndPoint::isRetryableError(qint32 number) {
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

void uEndPoint::onSocketDisconnected() {
    // The peer closed the link (a local close is silenced).
    if (!m_linkUp)
        return;
    closeSocketQuietly();
    logLine(S("RaiseEvent ConnectionDisconnected"), qnNone);
    QPointer<uEndPoint> self(this);
    emit ConnectionDisconnected();
    if (!self)
        return;
    UpdateConnectedState();
    if (m_portOpen)
        scheduleReconnect();
}

void uEndPoint::onSocketError(QAbstractSocket::SocketError error) {
    // A peer close is the Close event (disconnected), not an error.
    if (error == QAbstractSocket::RemoteHostClosedError && m_linkUp)
        return;
    handleSocketError(winsockErrorNumber(error), m_sckOutboundConn->errorString());
}

void uEndPoint::onConnectTimeout() {
    if (State() == 0 || State() == 7)
        return;
    handleSocketError(10060, S("Connection timed out"));
}

void uEndPoint::handleSocketError(qint32 number, const QString& description) {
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
    const QString address = mclsEndpoint ? mclsEndpoint->IPAddress() : QString();
    const qint32 port = mclsEndpoint ? mclsEndpoint->IPPort() : 0;
    const QString message = S("There was a problem connecting to the remote port (") + address +
                            QLatin1Char(':') + QString::number(port) + S(")") + QLatin1Char('\n') +
                            S("The error was : ") + description + QLatin1Char('\n');
    QPointer<uEndPoint> self(this);
    emit ConnectionError(number, message);
    if (!self)
        return;
    operatorService().messageBox(message, MsgIcon::Information);
}

// ---------------------------------------------------------------- polling and routing

void uEndPoint::onSocketConnected() {
    m_connectTimer.stop();
    m_linkUp = true;
    logLine(S("sckOutboundConn_Connect ") + m_sckOutboundConn->peerAddress().toString(), qnNone);
    if (mclsEndpoint) {
        mclsEndpoint->setConnstatus(3);
        mclsEndpoint->DiscardPendingText(); // a new stream starts here
    }
    QPointer<uEndPoint> self(this);
    SendToTCP(WireMessages::greeting());
    if (!self)
        return;
    UpdateConnectedState();
    logLine(S("RaiseEvent ConnectionConnected"), qnNone);
    emit ConnectionConnected();
}

void uEndPoint::onSocketDataArrival() {
    UpdateConnectedState();
    // A reply that arrives with the peer's close is still read.
    const QString text = QString::fromLatin1(m_sckOutboundConn->readAll());
    QPointer<uEndPoint> self(this);
    if (mclsEndpoint) {
        mclsEndpoint->setIsHealthy(true);
        mclsEndpoint->setConnstatus(1);
        mclsEndpoint->processReturnConnectionString(text);
        if (!self)
            return;
        if (mclsEndpoint)
            m_lblSource->setText(mclsEndpoint->labelText());
    }
    logLine(S("RaiseEvent DataRecieved:MainIP: ") + text, qnNone);
    emit DataRecieved(text);
}

bool uEndPoint::CheckEndpointStatus() {
    if (!mclsEndpoint)
        return false;
    const qint32 mode = mclsEndpoint->EndpointMode();
    if (mode >= 10) {
        SendToTCP(WireMessages::xmlStatusRequest());
    } else if (mode >= 0 && mode <= 2) {
        SendToTCP(WireMessages::textStatusRequest());
    } else {
        operatorService().messageBox(S("Unrecognised Endpoint Mode set (") + QString::number(mode) + S(")"),
                                     MsgIcon::None);
    }
    return false;
}

void uEndPoint::HealthCheck() {
    if (!mclsEndpoint)
        return;
    switch (mclsEndpoint->EndpointMode()) {
    case modeOnderaNet35:
        SendToTCP(WireMessages::textHealthProbe());
        break;
    case modeRAZSplitMaster:
    case modeRAZSplitSlave:
        SendToTCP(WireMessages::xmlHealthProbe());
        break;
    default:
        break;
    }
}

bool uEndPoint::checkConnectionAvailability(const QString& connectionName, qint32 connectionType) {
    if (!mclsEndpoint)
        return true;
    const qint32 mode = mclsEndpoint->EndpointMode();
    if ((mode == modeRAZSplitMaster || mode == modeRAZSplitSlave) && connectionType == modeOnderaNet35) {
        QPointer<cEndpoint> record(mclsEndpoint);
        operatorService().messageBox(S("You can't connect RAZ Split Slave (") + record->endpointName() +
                                         S(") to Ondera Network (") + connectionName + S(")"),
                                     MsgIcon::None);
        if (record)
            record->setSelected(false);
        return false;
    }
    return true;
}

bool uEndPoint::connectToNewAddress(const QString& connectionName, qint32 connectionType,
                                    qint32 connectionPort) {
    if (connectionName.isEmpty() || !mclsEndpoint)
        return false;
    if (!ConnectedToRemote() || connectionType == modeRAZSplitSlave)
        return false;
    if (mclsEndpoint->IPAddress() == connectionName)
        return false; // a station is never told to take itself
    std::optional<QString> command;
    switch (mclsEndpoint->EndpointMode()) {
    case modeOnderaNet35:
        command = WireMessages::textConnectCommand(connectionType, connectionName, connectionPort);
        break;
    case modeRAZSplitMaster:
    case modeRAZSplitSlave:
        command = WireMessages::xmlConnectCommand(
            connectionPort, connectionName,
            WireMessages::clientIdentity(m_sckOutboundConn->localAddress().toString()));
        break;
    default:
        break;
    }
    if (!command)
        return false;
    return SendToTCP(*command);
}

// ---------------------------------------------------------------- display

void uEndPoint::UpdateDisplay() {
    QString path;
    cEndpoint* record = mclsEndpoint.data();
    if (!record) {
        m_lblName->setText(QString());
    } else {
        m_lblName->setText(record->endpointName());
        if (record->EndpointType() == 1) {
            if (!record->LogoFilename().isEmpty()) {
                path = record->LogoFilename();
                if (SpecialFolders::FolderOfPath(path).isEmpty()) {
                    const QString profile = tileHost() ? tileHost()->currentProfileName() : QString();
                    path = KonvelPaths::profileFolder(profile) + QLatin1Char('/') + path;
                }
            }
            if (SpecialFolders::FileTestValue(path) <= 0) {
                const QString fallback = KonvelPaths::findResource(S("nologo.gif"));
                if (!fallback.isEmpty() && SpecialFolders::FileTestValue(fallback) > 0)
                    path = fallback;
            }
        }
        m_lblSource->setText(record->labelText());
    }

    if (!path.isEmpty() && path != m_imgLogo->Tag()) {
        // The tag first: a picture that fails is not tried again on the next update.
        m_imgLogo->setTag(path);
        QPixmap picture;
        if (!picture.load(path)) {
            const int error = QFileInfo::exists(path) ? kErrInvalidPicture : kErrFileNotFound;
            bool silent = false;
            ReportError(S("loading a logo from '") + path + S("'"), error, silent);
        } else {
            m_imgLogo->setPixmap(picture);
            m_imgLogo->setWidth(picture.width() * kTwipsPerPixel);
            m_imgLogo->setHeight(picture.height() * kTwipsPerPixel);
        }
    }
    layoutParts();
    UpdateConnectedState();
}

void uEndPoint::UpdateConnectedState() {
    const std::shared_ptr<Renderer> current = m_pnlMain->PanelRenderer();
    std::shared_ptr<Renderer> chosen = current ? current->BaseRenderer() : nullptr;
    QColor colour;
    iTileHost* host = tileHost();
    const std::shared_ptr<Renderer> green = host ? host->greenRenderer() : nullptr;
    const std::shared_ptr<Renderer> grey = host ? host->greyRenderer() : nullptr;
    const std::shared_ptr<Renderer> red = host ? host->redRenderer() : nullptr;

    cEndpoint* record = mclsEndpoint.data();
    if (!record) {
        if (chosen)
            colour = chosen->PanelColour();
    } else {
        bool responding = false;
        const qint32 mode = record->EndpointMode();
        if (mode == modeDisplay || mode == modeOndera35) {
            if (record->Selected())
                chosen = green;
        } else {
            switch (record->connstatus()) {
            case 1:
                if (record->Selected())
                    chosen = green;
                responding = true;
                break;
            case 2:
                chosen = red;
                break;
            default:
                chosen = grey;
                break;
            }
        }
        if (record->Highlit()) {
            chosen = green;
            if (responding) {
                if (green && green->BaseRenderer())
                    colour = green->BaseRenderer()->PanelColour();
            } else if (grey) {
                colour = grey->PanelColour();
            }
        } else if (chosen) {
            colour = chosen->PanelColour();
        }
    }

    if (chosen && chosen != current)
        setGraphicsRenderer(chosen);
    if (colour.isValid() && m_pnlMain->StateColour() != colour)
        m_pnlMain->setStateColour(colour);
}

std::shared_ptr<Renderer> uEndPoint::GraphicsRenderer() const {
    return m_pnlMain->PanelRenderer();
}

void uEndPoint::setGraphicsRenderer(const std::shared_ptr<Renderer>& renderer) {
    if (renderer)
        m_pnlMain->setPanelRenderer(renderer);
}

void uEndPoint::layoutParts() {
    const float width = static_cast<float>(Width());
    const float height = static_cast<float>(Height());
    m_pnlMain->Move(0, 0, width, height);
    const float pw = static_cast<float>(m_pnlMain->Width());
    const float ph = static_cast<float>(m_pnlMain->Height());
    m_lblName->Move(60, 60, pw - 120.0f, m_lblName->Height());
    m_lblSource->Move(60, ph - 60.0f - static_cast<float>(m_lblSource->Height()), pw - 120.0f,
                      m_lblSource->Height());
    m_imgLogo->Move((pw - static_cast<float>(m_imgLogo->Width())) / 2.0f,
                    (ph - static_cast<float>(m_imgLogo->Height())) / 2.0f);
}

void uEndPoint::Move(double left, double top, double width, double height) {
    // A hidden widget gets its resize event only when shown; the tile lays out now.
    Twips<QWidget>::Move(left, top, width, height);
    layoutParts();
}

void uEndPoint::resizeEvent(QResizeEvent* event) {
    Twips<QWidget>::resizeEvent(event);
    layoutParts();
}

void uEndPoint::onPartClick() {
    if (!mclsEndpoint)
        return;
    const qint32 mode = mclsEndpoint->EndpointMode();
    if (mode != modeDisplay && mode != modeOndera35 && State() != 7)
        return;
    emit Click();
}

void uEndPoint::emitMouse(bool down, QMouseEvent* event, double leftTwips, double topTwips) {
    short button = static_cast<short>(panelButtonCode(event->button()));
    short shift = static_cast<short>(panelShiftCode(event->modifiers()));
    float x = static_cast<float>(event->position().x() * kTwipsPerPixel + leftTwips);
    float y = static_cast<float>(event->position().y() * kTwipsPerPixel + topTwips);
    if (down)
        emit MouseDown(button, shift, x, y);
    else
        emit MouseUp(button, shift, x, y);
}

void uEndPoint::mousePressEvent(QMouseEvent* event) {
    emitMouse(true, event, 0, 0);
    event->accept();
}

void uEndPoint::mouseReleaseEvent(QMouseEvent* event) {
    emitMouse(false, event, 0, 0);
    event->accept();
}

bool uEndPoint::eventFilter(QObject* watched, QEvent* event) {
    Twips<QLabel>* part = nullptr;
    if (watched == m_lblName)
        part = m_lblName;
    else if (watched == m_lblSource)
        part = m_lblSource;
    else if (watched == m_imgLogo)
        part = m_imgLogo;
    if (!part)
        return Twips<QWidget>::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_pressedPart = part;
        emitMouse(true, mouse, part->Left(), part->Top());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool clicked = m_pressedPart == part && mouse->button() == Qt::LeftButton &&
                             part->rect().contains(mouse->position().toPoint());
        m_pressedPart = nullptr;
        QPointer<uEndPoint> self(this);
        emitMouse(false, mouse, part->Left(), part->Top());
        if (self && clicked)
            onPartClick();
        return true;
    }
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return Twips<QWidget>::eventFilter(watched, event);
    }
}
