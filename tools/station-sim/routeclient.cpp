#include "routeclient.h"

#include <QHostAddress>

#include "endpoint/endpoint.h"
#include "endpoint/group.h"
#include "endpoint/wiremessages.h"

namespace StationSim {

namespace {

const cEndpoint* findNamed(const cEndpoint* node, const QString& name, bool deep) {
    if (!node)
        return nullptr;
    for (int i = 1; i <= node->NumberChildEndPoints(); ++i) {
        const cEndpoint* child = node->ChildEndpoints(qint16(i));
        if (child && child->endpointName() == name && !child->IPAddress().isEmpty())
            return child;
        if (deep)
            if (const cEndpoint* found = findNamed(child, name, true))
                return found;
    }
    return nullptr;
}

} // namespace

std::optional<Route> findRoute(const QStringList& groupFiles, const QString& destination, const QString& source,
                               QString* error) {
    const cEndpoint* d = nullptr;
    const cEndpoint* s = nullptr;
    Route route;
    for (const QString& path : groupFiles) {
        cGroup group;
        if (!group.LoadFile(path))
            continue;
        // Both from one group, as a panel shows them together.
        const cEndpoint* dd = findNamed(group.mclsDestinationGroup(), destination, true);
        const cEndpoint* ss = findNamed(group.mclsSourceGroup(), source, false);
        if (!dd || !ss)
            continue;
        d = dd;
        s = ss;
        route.destination = destination;
        route.source = source;
        route.destinationAddress = d->IPAddress();
        route.destinationPort = quint16(d->IPPort());
        route.destinationMode = d->EndpointMode();
        route.sourceAddress = s->IPAddress();
        route.sourcePort = s->IPPort();
        route.sourceMode = s->EndpointMode();
        return route;
    }
    if (error)
        *error = QStringLiteral("no group file names a destination \"%1\" and a source \"%2\" with stations")
                     .arg(destination, source);
    return std::nullopt;
}

std::optional<QByteArray> routeCommand(const Route& route, const QString& localAddress) {
    std::optional<QString> command;
    switch (route.destinationMode) {
    case modeOnderaNet35:
        command = WireMessages::textConnectCommand(route.sourceMode, route.sourceAddress, route.sourcePort);
        break;
    case modeRAZSplitMaster:
    case modeRAZSplitSlave:
        if (route.sourceMode != modeRAZSplitSlave)
            command = WireMessages::xmlConnectCommand(route.sourcePort, route.sourceAddress,
                                                      WireMessages::clientIdentity(localAddress));
        break;
    default:
        break;
    }
    if (!command)
        return std::nullopt;
    return WireMessages::toWire(*command);
}

RouteClient::RouteClient(QObject* parent)
    : QObject(parent) {
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("no answer from %1 within %2 s").arg(m_route.destination).arg(kTimeoutMs / 1000));
    });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] { fail(m_socket.errorString()); });
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        const std::optional<QByteArray> command = routeCommand(m_route, m_socket.localAddress().toString());
        if (!command) {
            fail(QStringLiteral("a panel sends %1 no command for %2").arg(m_route.destination, m_route.source));
            return;
        }
        m_command = *command;
        m_socket.write(WireMessages::toWire(WireMessages::greeting()));
        m_socket.write(m_command);
    });
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
        m_reply += m_socket.readAll();
        const bool xml = m_route.destinationMode != modeOnderaNet35;
        const qsizetype end = xml ? m_reply.indexOf("/>") : m_reply.indexOf('\n');
        if (end < 0 || m_done)
            return;
        m_done = true;
        m_timeout.stop();
        const QByteArray reply = m_reply.left(end + (xml ? 2 : 1));
        m_socket.disconnectFromHost();
        emit answered(reply);
    });
}

void RouteClient::send(const Route& route) {
    m_route = route;
    m_done = false;
    m_reply.clear();
    m_timeout.start(kTimeoutMs);
    m_socket.connectToHost(QHostAddress(route.destinationAddress), route.destinationPort);
}

void RouteClient::fail(const QString& why) {
    if (m_done)
        return;
    m_done = true;
    m_timeout.stop();
    m_socket.abort();
    emit failed(why);
}

} // namespace StationSim
