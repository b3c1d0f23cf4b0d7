// The set of stations, and serving the linkable endpoints of a group file.
#include "stationsim.h"

#include <QFileInfo>

#include "endpoint/group.h"

namespace StationSim {

StationSimulator::StationSimulator(QObject* parent)
    : QObject(parent) {}

StationSimulator::~StationSimulator() = default;

// The counter goes up before it is formatted, so a value of 6 gives SIM0007. Four digits is a
// minimum width: after 9999 comes SIM10000.
QString StationSimulator::nextUid() {
    return QStringLiteral("SIM%1").arg(++m_uidCounter, 4, 10, QLatin1Char('0'));
}

// Returns a pointer that m_stations owns, or nullptr with the reason in error when the caller
// passed one. A mode without a dialect is turned away before a uid is drawn, but a failed listen()
// still uses up its number.
SimStation* StationSimulator::addStation(const StationConfig& config, QString* error) {
    if (dialectForMode(config.mode) == Dialect::None) {
        if (error)
            *error = QStringLiteral("%1: mode %2 (%3) has no link to serve")
                         .arg(config.name)
                         .arg(config.mode)
                         .arg(modeName(config.mode));
        return nullptr;
    }
    StationConfig actual = config;
    if (actual.uid.isEmpty())
        actual.uid = nextUid();
    std::unique_ptr<SimStation> station(new SimStation(actual, this));
    if (!station->listen(m_allowNonLoopback)) {
        if (error)
            *error = station->errorString();
        return nullptr;
    }
    // The raw pointer is taken before the move, which leaves station null. The signal comes after
    // the push_back, so a slot that calls stations() already finds the new entry.
    SimStation* added = station.get();
    m_stations.push_back(std::move(station));
    emit stationAdded(added);
    return added;
}

namespace {
// Appends parents before their children. Child indexes run from 1 to the count inclusive, and a
// null endpoint is skipped, so callers need not test for one.
void collect(cEndpoint* endpoint, bool wholeTree, QList<cEndpoint*>& out) {
    if (!endpoint)
        return;
    out.append(endpoint);
    if (!wholeTree)
        return;
    for (int i = 1; i <= endpoint->NumberChildEndPoints(); ++i)
        collect(endpoint->ChildEndpoints(i), true, out);
}
} // namespace

// Not all or nothing: stations that started keep running even when a later one fails and the
// result is false. Endpoints that cannot be linked are passed over silently, so a file with none
// of them still returns true.
bool StationSimulator::loadGroupFile(const QString& path, QString* error) {
    cGroup group;
    if (!group.LoadFile(path)) {
        if (error)
            *error = QStringLiteral("%1: the group file could not be read").arg(path);
        return false;
    }
    // The panel links the tiles of the source grid (the children of the source container) and
    // every tile of the destination tree.
    QList<cEndpoint*> endpoints;
    if (cEndpoint* sources = group.mclsSourceGroup())
        for (int i = 1; i <= sources->NumberChildEndPoints(); ++i)
            collect(sources->ChildEndpoints(i), false, endpoints);
    collect(group.mclsDestinationGroup(), true, endpoints);

    QStringList problems;
    for (cEndpoint* endpoint : endpoints) {
        const int mode = endpoint->EndpointMode();
        const int port = endpoint->IPPort();
        const QString address = endpoint->IPAddress().trimmed();
        // The range is tested while port is still an int, because the cast to quint16 below would
        // turn 65537 into 1.
        if (dialectForMode(mode) == Dialect::None || port < 1 || port > 65535 || address.isEmpty())
            continue;
        if (stationAt(address, static_cast<quint16>(port)))
            continue; // the same station named twice in the file, or in an earlier file
        StationConfig config;
        config.name = endpoint->endpointName();
        config.address = address;
        config.port = static_cast<quint16>(port);
        config.mode = mode;
        QString why;
        if (!addStation(config, &why))
            problems.append(why);
    }
    if (!problems.isEmpty() && error)
        *error = problems.join(QLatin1Char('\n'));
    return problems.isEmpty();
}

QList<SimStation*> StationSimulator::stations() const {
    QList<SimStation*> out;
    for (const auto& station : m_stations)
        out.append(station.get());
    return out;
}

SimStation* StationSimulator::station(const QString& name) const {
    for (const auto& station : m_stations)
        if (station->name() == name)
            return station.get();
    return nullptr;
}

SimStation* StationSimulator::stationAt(const QString& address, quint16 port) const {
    for (const auto& station : m_stations)
        if (station->port() == port &&
            station->address().compare(address.trimmed(), Qt::CaseInsensitive) == 0)
            return station.get();
    return nullptr;
}

} // namespace StationSim
