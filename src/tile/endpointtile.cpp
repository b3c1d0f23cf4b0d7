#include "tile/endpointtile.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QScrollArea>
#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "endpoint/endpoint.h"
#include "endpoint/wiremessages.h"
#include "link/endpointlink.h"
#include "outside/appservices.h"
#include "outside/konvelpaths.h"
#include "outside/operatorservice.h"
#include "outside/regularfile.h"
#include "outside/specialfolders.h"
#include "outside/widgets/accessibility.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/plaintext.h"
#include "outside/widgets/renderer.h"
#include "outside/widgets/tileblocks.h"
#include "support/debuglog.h"
#include "general/qngeneral.h"
#include "tile/tilehost.h"

namespace {

QString S(const char* text) {
    return QString::fromLatin1(text);
}

void logLine(const QString& text, int indentAction) {
    DebugPrint(text, dbmNormal, indentAction);
}

// The log line of received data keeps its first 64 KiB: a station sending megabytes at once
// would otherwise put them whole into the file, for every arrival.
constexpr qsizetype kLoggedReplyLimit = 64 * 1024;

// The lines sit at the top of their rectangles, centred; what does not fit is cut off.
constexpr int kLineAlignment = Qt::AlignHCenter | Qt::AlignTop;

// Run-time error numbers of a picture load: the file is missing, or it is no picture.
constexpr int kErrFileNotFound = 53;
constexpr int kErrInvalidPicture = 481;

// Decoded logos by file: a group shows the same few pictures on thousands of tiles. A file
// is decoded again once its size or modification time changes. (QPixmap::load keeps a cache
// too, but builds its key from the local modification time, a time-zone look-up per tile.)
bool loadLogo(const QString& path, QPixmap& picture) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    const QString key = QStringLiteral("konvel-logo:%1:%2:%3.%4")
                            .arg(path)
                            .arg(qint64(status.st_size))
                            .arg(qint64(status.st_mtim.tv_sec))
                            .arg(qint64(status.st_mtim.tv_nsec));
    if (QPixmapCache::find(key, &picture))
        return true;
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        return false;
    picture = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, picture);
    return true;
}

int g_logoLookupScopes = 0;
bool g_standInKnown = false;
QString g_standIn;

// The stand-in logo's file when it is one. Inside a LogoLookupScope it is looked up once.
QString standInLogoFile() {
    if (g_logoLookupScopes > 0 && g_standInKnown)
        return g_standIn;
    const QString path = uEndPoint::standInLogo();
    QString found = !path.isEmpty() && SpecialFolders::FileTestValue(path) > 0 ? path : QString();
    if (g_logoLookupScopes > 0) {
        g_standIn = found;
        g_standInKnown = true;
    }
    return found;
}

} // namespace

QRect TilePart::geometry() const {
    return QRect(twipsToPixels(m_left), twipsToPixels(m_top), std::max(0, twipsToPixels(m_width)),
                 std::max(0, twipsToPixels(m_height)));
}

QColor TilePanel::TextColour() const {
    return m_renderer->TextColour();
}

QList<QColor> TilePanel::BackgroundShades() const {
    return panelBackgroundShades(*m_renderer, false);
}

uEndPoint::LogoLookupScope::LogoLookupScope() {
    ++g_logoLookupScopes;
}

uEndPoint::LogoLookupScope::~LogoLookupScope() {
    if (--g_logoLookupScopes == 0) {
        g_standInKnown = false;
        g_standIn.clear();
    }
}

QString uEndPoint::standInLogo() {
    return KonvelPaths::findResource(S("nologo.gif"));
}

const QFont& uEndPoint::tileFont() {
    static const QFont font = [] {
        QFont f(QStringLiteral("Arial"));
        f.setPointSizeF(9.75);
        f.setBold(true);
        return f;
    }();
    return font;
}

uEndPoint::uEndPoint(QWidget* parent)
    : Twips<QWidget>(parent) {
    setObjectName(S("uEndPoint"));
    // Opaque only once painted (see event()): the panel fills the whole tile.
    m_pnlMain.m_renderer = RendererFactory().DefaultRenderer();
    // Names and station replies may look like markup: the tile draws them as plain text.
    m_lblName.m_text = S("<Name>");
    m_lblSource.m_text = S("<Description>");
    applyTextColours();

    // The keyboard reaches the tile by Tab, by the arrows and by a click.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::Button);

    Move(Left(), Top(), 1515, 1335);
    layoutParts();
    UpdateConnectedState();
}

uEndPoint::~uEndPoint() {
    // Termination: close without events.
    dropLink();
    if (mclsEndpoint)
        mclsEndpoint->disconnect(this);
    mclsEndpoint = nullptr;
}

// ---------------------------------------------------------------- link

void uEndPoint::dropLink() {
    if (!m_link)
        return;
    m_link->disconnect(this);
    delete m_link;
    m_link = nullptr;
}

cEndpoint* uEndPoint::Endpoint() const {
    return mclsEndpoint.data();
}

void uEndPoint::setEndpoint(cEndpoint* endpoint) {
    // A tile given another record starts its link afresh for that record; a display tile has none.
    dropLink();
    if (mclsEndpoint)
        mclsEndpoint->disconnect(this);

    mclsEndpoint = endpoint;
    if (endpoint) {
        connect(endpoint, &cEndpoint::SelectedRaised, this, &uEndPoint::UpdateConnectedState);
        connect(endpoint, &cEndpoint::HighlitRaised, this, &uEndPoint::UpdateConnectedState);
        // A change of the answering state changes the second line too ("No Response").
        connect(endpoint, &cEndpoint::UpdateConnectedState, this, &uEndPoint::onRecordConnectedState);
        connect(endpoint, &cEndpoint::UpdateDisplay, this, &uEndPoint::UpdateDisplay);
    }

    if (endpoint && endpoint->EndpointMode() != modeDisplay) {
        m_link = new EndpointLink(this);
        connect(m_link, &EndpointLink::ConnectionOpened, this, &uEndPoint::ConnectionOpened);
        connect(m_link, &EndpointLink::ConnectionDisconnected, this, &uEndPoint::onLinkDisconnected);
        connect(m_link, &EndpointLink::ConnectionClosed, this, &uEndPoint::ConnectionClosed);
        connect(m_link, &EndpointLink::ConnectionError, this, &uEndPoint::ConnectionError);
        connect(m_link, &EndpointLink::socketConnected, this, &uEndPoint::onSocketConnected);
        connect(m_link, &EndpointLink::dataArrival, this, &uEndPoint::onSocketDataArrival);

        const qint32 port = endpoint->IPPort();
        m_link->setRemote(endpoint->IPAddress(), port);
        if (!m_link->RemoteHost().isEmpty()) {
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
            setToolTip(plainToolTip(tip));
        } else {
            AppServices::instance().Notify(endpoint->endpointName() +
                                           S(": Connection not attempted due to insufficient information"));
        }
    }
    UpdateDisplay();
    emit connectedStateChanged();
}

void uEndPoint::OpenConnection() {
    if (!mclsEndpoint || !m_link)
        return;
    const qint32 mode = mclsEndpoint->EndpointMode();
    if (mode == modeDisplay || mode == modeOndera35)
        return;
    UpdateConnectedState();
    m_link->OpenConnection();
}

void uEndPoint::CloseConnection() {
    if (m_link)
        m_link->CloseConnection();
}

bool uEndPoint::SendToTCP(const QString& message) {
    return m_link && m_link->SendToTCP(message);
}

bool uEndPoint::ConnectedToRemote() const {
    return m_link && m_link->ConnectedToRemote();
}

QString uEndPoint::remoteAddressIP() const {
    return m_link ? m_link->remoteAddressIP() : QString();
}

qint16 uEndPoint::State() const {
    return m_link ? m_link->State() : 0;
}

bool uEndPoint::PortOpen() const {
    return m_link && m_link->PortOpen();
}

QString uEndPoint::RemoteHost() const {
    return m_link ? m_link->RemoteHost() : QString();
}

qint32 uEndPoint::RemotePort() const {
    return m_link ? m_link->RemotePort() : 0;
}

QTcpSocket* uEndPoint::sckOutboundConn() const {
    return m_link ? m_link->sckOutboundConn() : nullptr;
}

QString uEndPoint::remoteAddress() const {
    return m_remoteAddress;
}

void uEndPoint::setRemoteAddress(const QString& address) {
    m_remoteAddress = address;
    emit remoteAddressChanged();
}

// ---------------------------------------------------------------- polling and routing

namespace {
RefusalGathering* g_gathering = nullptr;
} // namespace

RefusalGathering::RefusalGathering()
    : m_outer(g_gathering) {
    g_gathering = this;
}

RefusalGathering::~RefusalGathering() {
    g_gathering = m_outer;
    show();
}

RefusalGathering* RefusalGathering::current() {
    return g_gathering;
}

QString RefusalGathering::message(const QStringList& refusals) {
    QStringList lines = refusals.mid(0, kListed);
    if (refusals.size() > kListed)
        lines << QStringLiteral("\u2026and %1 more").arg(refusals.size() - kListed);
    return lines.join(QLatin1Char('\n'));
}

void RefusalGathering::show() {
    if (m_shown || m_refusals.isEmpty())
        return;
    m_shown = true;
    if (g_gathering == this)
        g_gathering = m_outer; // the box runs its own loop: refusals asked there are shown alone
    operatorService().messageBox(message(m_refusals), MsgIcon::None);
}

void uEndPoint::onSocketConnected() {
    ++m_linkSession;
    if (mclsEndpoint) {
        mclsEndpoint->setConnstatus(3);
        mclsEndpoint->DiscardPendingText(); // a new stream starts here
        // The second line says what the state is now ("Updating"), as the other views do.
        setPartText(m_lblSource, mclsEndpoint->labelText());
    }
    {
        // The status request follows at once (the window's handler of the event below), and
        // its send runs the pass: one pass per connection, not two.
        const EndpointLink::DeferredEventPass deferred;
        SendToTCP(WireMessages::greeting());
    }
    UpdateConnectedState();
    logLine(S("RaiseEvent ConnectionConnected"), qnNone);
    emit ConnectionConnected();
}

void uEndPoint::onSocketDataArrival(const QString& text) {
    UpdateConnectedState();
    QPointer<uEndPoint> self(this);
    if (mclsEndpoint) {
        mclsEndpoint->setIsHealthy(true);
        mclsEndpoint->setConnstatus(1);
        mclsEndpoint->processReturnConnectionString(text);
        if (!self)
            return;
        if (mclsEndpoint) {
            setPartText(m_lblSource, mclsEndpoint->labelText());
        }
        // The look once more: the record answers now, and a reply that names no source raised
        // no event of its own.
        UpdateConnectedState();
    }
    logLine(S("RaiseEvent DataRecieved:MainIP: ") + cutForLog(text, kLoggedReplyLimit), qnNone);
    emit DataRecieved(text);
}

void uEndPoint::onLinkDisconnected() {
    QPointer<uEndPoint> self(this);
    // "Updating" says a link is up and waiting for the station's first word. The peer closed it
    // before any came: the tile says so rather than go on waiting on a link that is gone, and
    // what an earlier link brought no longer counts for the next health tick. A station that did
    // answer on this link keeps its state until the tick finds it silent.
    if (mclsEndpoint && mclsEndpoint->connstatus() == 3) {
        mclsEndpoint->setIsHealthy(false);
        mclsEndpoint->setConnstatus(-1);
        onRecordConnectedState();
        if (!self)
            return;
    }
    emit ConnectionDisconnected();
    if (self)
        UpdateConnectedState();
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
        const QString refusal = S("You can't connect RAZ Split Slave (") + record->endpointName() +
                                S(") to Ondera Network (") + connectionName + S(")");
        logLine(S("Take Control refused: ") + refusal, qnNone);
        if (RefusalGathering* gathering = RefusalGathering::current())
            gathering->m_refusals << refusal;
        else
            operatorService().messageBox(refusal, MsgIcon::None);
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
        command = WireMessages::xmlConnectCommand(connectionPort, connectionName,
                                                  WireMessages::clientIdentity(m_link->localAddress()));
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
        setPartText(m_lblName, QString());
    } else {
        setPartText(m_lblName, record->endpointName());
        if (record->EndpointType() == 1) {
            if (!record->LogoFilename().isEmpty()) {
                path = record->LogoFilename();
                if (SpecialFolders::FolderOfPath(path).isEmpty()) {
                    const QString profile = tileHost() ? tileHost()->currentProfileName() : QString();
                    path = KonvelPaths::profileFolder(profile) + QLatin1Char('/') + path;
                }
            }
            if (SpecialFolders::FileTestValue(path) <= 0) {
                const QString fallback = standInLogoFile();
                if (!fallback.isEmpty())
                    path = fallback;
            }
        }
        setPartText(m_lblSource, record->labelText());
    }

    if (!path.isEmpty() && path != m_imgLogo.Tag()) {
        // The tag first: a picture that fails is not tried again on the next update.
        m_imgLogo.m_tag = path;
        QPixmap picture;
        // Only a regular file is a picture: a FIFO would block the load for good, a device never ends.
        if (RegularFile::kindOf(path) != RegularFile::Kind::Regular || !loadLogo(path, picture)) {
            const int error = QFileInfo::exists(path) ? kErrInvalidPicture : kErrFileNotFound;
            bool silent = false;
            ReportError(S("loading a logo from '") + path + S("'"), error, silent);
        } else {
            m_imgLogo.m_pixmap = picture;
            m_imgLogo.setWidth(picture.width() * kTwipsPerPixel);
            m_imgLogo.setHeight(picture.height() * kTwipsPerPixel);
            update();
        }
    }
    layoutParts();
    UpdateConnectedState();
}

void uEndPoint::UpdateConnectedState() {
    const std::shared_ptr<Renderer> current = m_pnlMain.PanelRenderer();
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
    if (colour.isValid() && m_pnlMain.StateColour() != colour) {
        m_pnlMain.m_stateColour = colour;
        update();
    }
}

std::shared_ptr<Renderer> uEndPoint::GraphicsRenderer() const {
    return m_pnlMain.PanelRenderer();
}

void uEndPoint::setGraphicsRenderer(const std::shared_ptr<Renderer>& renderer) {
    if (!renderer || renderer == m_pnlMain.m_renderer)
        return;
    m_pnlMain.m_renderer = renderer;
    applyTextColours();
    update();
}

void uEndPoint::applyTextColours() {
    // Both lines take their colours from the look they stand on, so they stay legible on each.
    const std::shared_ptr<Renderer> look = m_pnlMain.PanelRenderer();
    m_lblName.m_colour = look->TextColour();
    m_lblSource.m_colour = look->LabelColour();
}

void uEndPoint::setPartText(TilePart& part, const QString& text) {
    if (part.m_text == text)
        return;
    part.m_text = text;
    update(part.geometry());
    // Assistive tools read the tile by its texts: its name follows every change of them, the
    // health tick's included.
    refreshAccessibleName();
    emit textsChanged();
}

void uEndPoint::onRecordConnectedState() {
    if (mclsEndpoint)
        setPartText(m_lblSource, mclsEndpoint->labelText());
    UpdateConnectedState();
    emit connectedStateChanged();
}

void uEndPoint::layoutParts() {
    const double width = static_cast<float>(Width());
    const double height = static_cast<float>(Height());
    const QRect before[] = {m_lblName.geometry(), m_lblSource.geometry(), m_imgLogo.geometry()};
    m_pnlMain.Move(0, 0, width, height);
    // Single precision, as the parts were always laid out: the twips read back as before.
    const float pw = static_cast<float>(m_pnlMain.Width());
    const float ph = static_cast<float>(m_pnlMain.Height());
    m_lblName.Move(60, 60, pw - 120.0f, m_lblName.Height());
    m_lblSource.Move(60, ph - 60.0f - static_cast<float>(m_lblSource.Height()), pw - 120.0f,
                     m_lblSource.Height());
    m_imgLogo.Move((pw - static_cast<float>(m_imgLogo.Width())) / 2.0f,
                   (ph - static_cast<float>(m_imgLogo.Height())) / 2.0f);
    if (before[0] != m_lblName.geometry() || before[1] != m_lblSource.geometry() ||
        before[2] != m_imgLogo.geometry())
        update();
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

bool uEndPoint::isActivationKey(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

uEndPoint* uEndPoint::neighbourTile(int arrowKey) const {
    const QWidget* surface = TileBlocks::surfaceOf(this);
    if (!surface)
        return nullptr;
    const bool horizontal = arrowKey == Qt::Key_Left || arrowKey == Qt::Key_Right;
    if (!horizontal && arrowKey != Qt::Key_Up && arrowKey != Qt::Key_Down)
        return nullptr;
    const int sign = (arrowKey == Qt::Key_Left || arrowKey == Qt::Key_Up) ? -1 : 1;
    const QPointF here = QRectF(TileBlocks::rectOnSurface(this)).center();
    // Centres less than half a tile's height apart up or down share a row.
    const double band = height() / 2.0;

    // Every tile whose centre lies in the key's direction: how far along it, how far off the line.
    struct Candidate {
        uEndPoint* tile;
        double along;
        double across;
    };
    std::vector<Candidate> candidates;
    for (QWidget* widget : TileBlocks::widgetsOn(surface)) {
        auto* tile = qobject_cast<uEndPoint*>(widget);
        if (!tile || tile == this || tile->isHidden() || !tile->isEnabled())
            continue;
        const QPointF there = QRectF(TileBlocks::rectOnSurface(tile)).center();
        const double dx = (there.x() - here.x()) * (horizontal ? sign : 1);
        const double dy = (there.y() - here.y()) * (horizontal ? 1 : sign);
        const double along = horizontal ? dx : dy;
        if (along >= 1)
            candidates.push_back({tile, along, std::abs(horizontal ? dy : dx)});
    }
    if (candidates.empty())
        return nullptr;

    const Candidate* best = nullptr;
    if (horizontal) {
        // Left and Right stay on the row: the nearest tile on it; off it, the nearest with tiles
        // off the line counting as farther.
        for (const Candidate& c : candidates)
            if (c.across < band && (!best || c.along < best->along))
                best = &c;
        if (!best)
            for (const Candidate& c : candidates)
                if (!best || c.along + 2 * c.across < best->along + 2 * best->across)
                    best = &c;
    } else {
        // Up and Down go to the nearest row in that direction (a parent's first row of children,
        // never a row beyond it), and on it to the tile nearest the column.
        double nearestRow = candidates.front().along;
        for (const Candidate& c : candidates)
            nearestRow = std::min(nearestRow, c.along);
        for (const Candidate& c : candidates)
            if (c.along < nearestRow + band &&
                (!best || c.across < best->across || (c.across == best->across && c.along < best->along)))
                best = &c;
    }
    return best ? best->tile : nullptr;
}

QString uEndPoint::accessibleTileText() const {
    const QString name = m_lblName.text();
    const QString second = m_lblSource.text();
    if (second.isEmpty())
        return name;
    return name + QStringLiteral(", ") + second;
}

void uEndPoint::setFindLook(FindLook look) {
    if (m_findLook == look)
        return;
    m_findLook = look;
    update();
}

bool uEndPoint::focusFrameShown() const {
    return hasFocus() && isVisible();
}

void uEndPoint::refreshAccessibleName() {
    const QString text = accessibleTileText();
    if (accessibleName() != text)
        setAccessibleName(text);
}

void uEndPoint::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event->key()) && !event->isAutoRepeat() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // The click's own handler, with the click's guards.
        onPartClick();
        return;
    }
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (uEndPoint* next = neighbourTile(event->key())) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right || event->key() == Qt::Key_Up ||
            event->key() == Qt::Key_Down)
            return; // at the edge: the focus stays
    }
    Twips<QWidget>::keyPressEvent(event);
}

void uEndPoint::focusInEvent(QFocusEvent* event) {
    Twips<QWidget>::focusInEvent(event);
    update();
    // A tile reached by the keyboard is scrolled into view.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(this, 8, 8);
            break;
        }
    }
}

void uEndPoint::focusOutEvent(QFocusEvent* event) {
    Twips<QWidget>::focusOutEvent(event);
    update();
}

// ---------------------------------------------------------------- drawing and the mouse

void uEndPoint::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    const QRect panel = m_pnlMain.geometry();
    paintPanelFace(painter, panel, *m_pnlMain.PanelRenderer(), m_pnlMain.StateColour(),
                   PanelFace{false, false, false, isEnabled()});
    // Each part is cut off at its own rectangle and at the panel's, in the order they stack.
    painter.setFont(tileFont());
    for (const TilePart* line : {&m_lblName, &m_lblSource}) {
        const QRect box = line->geometry() & panel;
        if (line->text().isEmpty() || !event->rect().intersects(box))
            continue;
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
        painter.setPen(line->colour());
        painter.drawText(line->geometry(), kLineAlignment, line->text());
        painter.restore();
    }
    if (!m_imgLogo.pixmap().isNull()) {
        const QRect box = m_imgLogo.geometry() & panel;
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
        painter.drawPixmap(m_imgLogo.geometry().topLeft(), m_imgLogo.pixmap());
        painter.restore();
    }
    paintFindLook(painter, rect(), m_findLook);
    if (hasChangeBadge()) {
        // Fixed colours, dark on amber inside a light ring: readable on every state colour and
        // in light and dark themes alike.
        const QRectF badge = QRectF(changeBadgeRect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(badgeRing(), 1.5));
        painter.setBrush(badgeFill());
        painter.drawEllipse(badge);
        painter.setPen(QPen(badgeMark(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(badge.adjusted(1.5, 1.5, -1.5, -1.5));
        const double cx = badge.center().x();
        const double unit = badge.height() / 16.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(badgeMark());
        painter.drawRect(QRectF(cx - unit, badge.top() + 3.5 * unit, 2 * unit, 6 * unit));
        painter.drawRect(QRectF(cx - unit, badge.top() + 10.5 * unit, 2 * unit, 2 * unit));
        painter.restore();
    }
    if (hasFocus())
        paintFocusFrame(painter, rect(), palette().color(QPalette::Highlight));
    // From now on a change repaints the tile alone, not the surface and the tiles it overlaps.
    if (!testAttribute(Qt::WA_OpaquePaintEvent))
        setAttribute(Qt::WA_OpaquePaintEvent);
}

bool uEndPoint::event(QEvent* event) {
    // A tile just shown asks to be painted later. Thousands shown at once would each scan all
    // their siblings when painted on their own; asked of the surface (past the blocks that hold
    // the tiles), the first paint scans them once. Until that paint the tile is not opaque, or
    // the surface would leave it out.
    if (event->type() == QEvent::UpdateLater && !testAttribute(Qt::WA_OpaquePaintEvent) && parentWidget() &&
        !isWindow()) {
        TileBlocks::surfaceOf(this)->update(TileBlocks::rectOnSurface(this));
        return true;
    }
    return Twips<QWidget>::event(event);
}

void uEndPoint::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        m_panelMouseDown = false;
        update();
    }
    Twips<QWidget>::changeEvent(event);
}

void uEndPoint::setChangeBadge(const QString& description) {
    if (m_badge == description)
        return;
    const bool had = hasChangeBadge();
    m_badge = description;
    setAccessibleDescription(description);
    if (had != hasChangeBadge())
        update(changeBadgeRect());
}

QRect uEndPoint::changeBadgeRect() const {
    const QRect panel = m_pnlMain.geometry();
    const int side = std::clamp(std::min(panel.width(), panel.height()) / 5, 12, 18);
    return QRect(panel.right() - side - 2, panel.top() + 2, side, side) & panel;
}

uEndPoint::Part uEndPoint::partAt(const QPoint& point) const {
    const QRect panel = m_pnlMain.geometry();
    if (!panel.contains(point))
        return Part::None;
    if (hasChangeBadge() && changeBadgeRect().contains(point))
        return Part::Badge;
    if (m_imgLogo.geometry().contains(point))
        return Part::Logo;
    if (m_lblSource.geometry().contains(point))
        return Part::Source;
    if (m_lblName.geometry().contains(point))
        return Part::Name;
    return Part::Panel;
}

const TilePart* uEndPoint::part(Part which) const {
    switch (which) {
    case Part::Panel:
        return &m_pnlMain;
    case Part::Name:
        return &m_lblName;
    case Part::Source:
        return &m_lblSource;
    case Part::Logo:
        return &m_imgLogo;
    default:
        return nullptr;
    }
}

void uEndPoint::emitMouse(bool down, QMouseEvent* event, Part where) {
    // X and Y as the part saw them, moved by where the part sits in the tile.
    const TilePart* on = part(where);
    const QPoint origin = on ? on->geometry().topLeft() : QPoint();
    short button = static_cast<short>(panelButtonCode(event->button()));
    short shift = static_cast<short>(panelShiftCode(event->modifiers()));
    float x = static_cast<float>((event->position().x() - origin.x()) * kTwipsPerPixel + (on ? on->Left() : 0));
    float y = static_cast<float>((event->position().y() - origin.y()) * kTwipsPerPixel + (on ? on->Top() : 0));
    if (down)
        emit MouseDown(button, shift, x, y);
    else
        emit MouseUp(button, shift, x, y);
}

void uEndPoint::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // The part under the first button takes every event until the last button is up.
    if (event->buttons() == event->button() || m_grab == Part::None)
        m_grab = partAt(event->position().toPoint());
    switch (m_grab) {
    case Part::Panel:
        // The panel's own presses arm its click and are not passed on.
        if (event->button() == Qt::LeftButton)
            m_panelMouseDown = true;
        break;
    case Part::Badge:
        if (event->button() == Qt::LeftButton)
            m_pressedPart = Part::Badge;
        break;
    case Part::Name:
    case Part::Source:
    case Part::Logo:
        m_pressedPart = m_grab;
        emitMouse(true, event, m_grab);
        break;
    default:
        emitMouse(true, event, Part::None);
        break;
    }
}

void uEndPoint::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double-click: the first press and release were the click. Left
    // unarmed, the release that follows is no click either.
    event->accept();
    if (event->buttons() == event->button() || m_grab == Part::None)
        m_grab = partAt(event->position().toPoint());
    if (m_grab == Part::Panel)
        m_panelMouseDown = false;
    else if (m_grab == Part::Badge)
        m_pressedPart = Part::None;
    else if (m_grab == Part::None)
        emitMouse(true, event, Part::None);
}

void uEndPoint::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const Part where = m_grab;
    if (event->buttons() == Qt::NoButton)
        m_grab = Part::None;
    const bool left = event->button() == Qt::LeftButton;
    const QPoint at = event->position().toPoint();
    switch (where) {
    case Part::Panel: {
        const bool clicked = left && m_panelMouseDown && m_pnlMain.geometry().contains(at);
        if (left)
            m_panelMouseDown = false;
        if (clicked)
            onPartClick();
        break;
    }
    case Part::Badge: {
        const bool clicked = left && m_pressedPart == Part::Badge && changeBadgeRect().contains(at);
        if (left)
            m_pressedPart = Part::None;
        if (clicked)
            emit changeBadgeClicked();
        break;
    }
    case Part::Name:
    case Part::Source:
    case Part::Logo: {
        const TilePart* on = part(where);
        const bool clicked = m_pressedPart == where && left && (on->geometry() & m_pnlMain.geometry()).contains(at);
        m_pressedPart = Part::None;
        QPointer<uEndPoint> self(this);
        emitMouse(false, event, where);
        if (self && clicked)
            onPartClick();
        break;
    }
    default:
        emitMouse(false, event, Part::None);
        break;
    }
}
