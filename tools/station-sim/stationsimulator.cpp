// The set of stations, and serving the linkable endpoints of a group file.
#include "stationsim.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <vector>

#include "endpoint/group.h"

namespace StationSim {

StationSimulator::StationSimulator(QObject* parent)
    : QObject(parent) {}

// The stations are both held by m_stations and children of this object. Members are destroyed
// before the QObject base, so each station is deleted through its unique_ptr and takes itself off
// the child list; the base then finds none left to delete twice.
StationSimulator::~StationSimulator() = default;

// Counts up before formatting, so the first uid is SIM0001. Four digits is a minimum width: number
// 10000 gives SIM10000, still unique.
QString StationSimulator::nextUid() {
    return QStringLiteral("SIM%1").arg(++m_uidCounter, 4, 10, QLatin1Char('0'));
}

SimStation* StationSimulator::addStation(const StationConfig& config, QString* error) {
    if (dialectForMode(config.mode) == Dialect::None) {
        if (error)
            *error = QStringLiteral("%1: mode %2 (%3) has no link to serve")
                         .arg(config.name)
                         .arg(config.mode)
                         .arg(modeName(config.mode));
        return nullptr;
    }
    // Works on a copy because the caller's config is const and may lack a uid. A number taken here
    // is not given back when listening fails, so uids can have gaps.
    StationConfig actual = config;
    if (actual.uid.isEmpty())
        actual.uid = nextUid();
    // The constructor is private and open to this class as a friend, which std::make_unique is
    // not. Until the push_back below, the local pointer is the owner, so a failed listen deletes
    // the station on return.
    std::unique_ptr<SimStation> station(new SimStation(actual, this));
    if (!station->listen(m_allowNonLoopback)) {
        if (error)
            *error = station->errorString();
        return nullptr;
    }
    SimStation* added = station.get();
    m_stations.push_back(std::move(station));
    // Emitted once the station is in the list, so a slot finds it through stations(). For a group
    // file's station, stationNamedAt does not know it yet: loadGroupFile registers it after this
    // call returns.
    emit stationAdded(added);
    return added;
}

namespace {
// The one form of key for both storing and looking up, so spaces around the address and letter
// case make no difference: " LocalHost " with 5000 gives "localhost:5000".
QString filePortKey(const QString& address, int port) {
    return address.trimmed().toLower() + QLatin1Char(':') + QString::number(port);
}

// Appends the endpoint itself, then with wholeTree its descendants depth first, parents before
// children. Child indexes run from 1 to the count inclusive. The resulting order decides which
// station gets which port under Ports::FromBase.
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
    // The endpoint pointers come from the local group, so what a station needs is copied into its
    // config here. Endpoints that name no usable link are passed over without counting as
    // problems.
    for (cEndpoint* endpoint : endpoints) {
        const int mode = endpoint->EndpointMode();
        const int port = endpoint->IPPort();
        const QString address = endpoint->IPAddress().trimmed();
        if (dialectForMode(mode) == Dialect::None || port < 1 || port > 65535 || address.isEmpty())
            continue;
        // Only stations that started are registered, so an endpoint whose station failed is tried
        // again, and may be reported again, when it is named a second time.
        if (stationNamedAt(address, port))
            continue; // the same station named twice in the file, or in an earlier file
        StationConfig config;
        config.name = endpoint->endpointName();
        config.address = address;
        config.port = static_cast<quint16>(port);
        config.mode = mode;
        if (m_ports == Ports::Free) {
            config.port = 0;
        } else if (m_ports == Ports::FromBase) {
            // m_nextPort is an int so that it can stand at 65536 instead of wrapping to 0. With
            // base 65534 two stations get 65534 and 65535, and each later one is reported as a
            // problem.
            if (m_nextPort > 65535) {
                problems.append(
                    QStringLiteral("%1: no port left above the base (65535 reached)").arg(config.name));
                continue;
            }
            // The number is used up even if listening on it fails; the next station tries the one
            // after it.
            config.port = static_cast<quint16>(m_nextPort++);
        }
        QString why;
        // Registered under the port the file names, not the one listened on, since writeGroupFile
        // looks stations up by what it reads in the file.
        if (SimStation* added = addStation(config, &why))
            m_byFilePort.insert(filePortKey(address, port), added);
        else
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

// Matches the port actually listened on, where stationNamedAt matches the file's. Addresses are
// compared as text, so two spellings of one address do not match.
SimStation* StationSimulator::stationAt(const QString& address, quint16 port) const {
    for (const auto& station : m_stations)
        if (station->port() == port &&
            station->address().compare(address.trimmed(), Qt::CaseInsensitive) == 0)
            return station.get();
    return nullptr;
}

// Affects stations loaded afterwards; running ones keep their ports. Each call restarts the count
// at base.
void StationSimulator::setPorts(Ports ports, quint16 base) {
    m_ports = ports;
    m_nextPort = base;
}

SimStation* StationSimulator::stationNamedAt(const QString& address, int filePort) const {
    return m_byFilePort.value(filePortKey(address, filePort), nullptr);
}

bool StationSimulator::writeGroupFile(const QString& path, const QString& folder, QString* error) const {
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: cannot read it: %2").arg(path, in.errorString()));
    // One character per byte: every byte but the ports' digits is written back as it was read,
    // whatever the file's encoding, and the markup the ports are found by is ASCII.
    QString text = QString::fromLatin1(in.readAll());
    in.close();

    // Each endpoint element's address and the span of its port's text; the last of each counts,
    // as for the loader.
    struct Frame {
        bool endpoint = false;
        QString address;
        qsizetype portStart = -1;
        qsizetype portEnd = -1;
        QString portText;
    };
    struct Edit {
        qsizetype start;
        qsizetype end;
        QString port;
    };
    // The stack of open elements. Every start tag pushes a frame and its end tag pops it, except
    // address elements, which are read whole in one step.
    std::vector<Frame> frames;
    std::vector<Edit> edits;
    QXmlStreamReader reader(text);
    qsizetype portStart = -1;
    int portDepth = -1;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const GroupFileElementKind kind = groupFileElementKind(reader.name());
            if (kind == GroupFileElementKind::Port && !frames.empty()) {
                portStart = reader.characterOffset();
                portDepth = int(frames.size());
            } else if (kind == GroupFileElementKind::Address && !frames.empty()) {
                // readElementText also consumes the address's end tag. The continue skips the push
                // below, as no EndElement will come to pop it.
                frames.back().address =
                    reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                continue;
            }
            Frame frame;
            frame.endpoint =
                kind == GroupFileElementKind::Source || kind == GroupFileElementKind::Destination;
            frames.push_back(frame);
        } else if (token == QXmlStreamReader::EndElement) {
            if (frames.empty())
                break;
            // portDepth was taken before the port's own frame was pushed, so a depth of portDepth
            // + 1 means the port itself is closing and the frame beneath it is its parent.
            if (portStart >= 0 && int(frames.size()) == portDepth + 1) {
                // The port element closes: its text runs up to its end tag.
                Frame& owner = frames[frames.size() - 2];
                // The reader now stands just past the end tag, so the last "</" before that point
                // starts it. In "<port>5000</port>" the start is 6 and the end 10, which spans
                // "5000".
                const qsizetype end = text.lastIndexOf(QLatin1String("</"), reader.characterOffset() - 1);
                // An empty <port/> has no end tag of its own, and names no station.
                owner.portStart = end >= portStart ? portStart : -1;
                owner.portEnd = end;
                owner.portText = owner.portStart >= 0 ? text.mid(portStart, end - portStart) : QString();
                portStart = -1;
                portDepth = -1;
            }
            const Frame done = frames.back();
            frames.pop_back();
            // Decided only when the endpoint closes, because its address may come after its port
            // in the file.
            if (!done.endpoint || done.portStart < 0)
                continue;
            bool ok = false;
            const int filePort = done.portText.trimmed().toInt(&ok);
            const SimStation* served = ok ? stationNamedAt(done.address, filePort) : nullptr;
            // A port that is not a number, or whose station was not started, gets no edit and
            // stays as written.
            if (served)
                edits.push_back({done.portStart, done.portEnd, QString::number(served->port())});
        }
    }
    // The loop also ends on malformed XML, so this check must come before anything is written.
    if (reader.hasError())
        return fail(
            QStringLiteral("%1: line %2: %3").arg(path).arg(reader.lineNumber()).arg(reader.errorString()));
    // From the end, so that the spans before stay where they were. A parent's edit is made when
    // it closes, after its children's, so the edits are put in file order first.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit)
        text.replace(edit->start, edit->end - edit->start, edit->port);

    const QString target = folder + QLatin1Char('/') + QFileInfo(path).fileName();
    QSaveFile out(target);
    // Until commit succeeds the bytes are in a temporary file, so a failed open or write leaves an
    // existing target untouched. toLatin1 reverses the decoding above, and the new digits are
    // ASCII.
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toLatin1()) < 0 || !out.commit())
        return fail(QStringLiteral("%1: cannot write it: %2").arg(target, out.errorString()));
    return true;
}

} // namespace StationSim
