// The shipped demo profile: its files load without a message, and together they show what the
// panel can draw, with stations the demo's simulator can serve and the operator can re-route.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "profile/settings.h"
#include "endpoint/group.h"
#include "outside/konvelpaths.h"
#include "scriptedoperator.h"

namespace {

QString demoFolder() {
    return QStringLiteral(KONVEL_RESOURCES_DIR "/demo");
}

// The group sits behind a pointer, so its address stays the same while the vector grows and moves
// its elements. Endpoint pointers taken from a group are used only while the vector that owns it
// is alive.
struct DemoGroup {
    QString file;
    std::unique_ptr<cGroup> group;
    QStringList messages;
};

std::vector<DemoGroup> loadDemo(const QString& folder = demoFolder()) {
    std::vector<DemoGroup> groups;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        ScriptedOperator op;
        DemoGroup loaded{name, std::make_unique<cGroup>(), {}};
        EXPECT_TRUE(loaded.group->LoadFile(dir.filePath(name))) << name.toStdString();
        loaded.messages = op.messageTexts();
        groups.push_back(std::move(loaded));
    }
    return groups;
}

// Adds a node before its children, depth first; a null node adds nothing. Child numbers start at
// 1. A root with children A and B, where A has a child A1, gives root, A, A1, B.
void collectTree(cEndpoint* node, QList<cEndpoint*>& out) {
    if (!node)
        return;
    out << node;
    for (int i = 1; i <= node->NumberChildEndPoints(); ++i)
        collectTree(node->ChildEndpoints(i), out);
}

// What the window draws of the source tree: the children of the container.
QList<cEndpoint*> sourceTiles(const cGroup& group) {
    // The container itself is left out, and only its direct children are taken. A group without a
    // source tree gives an empty list.
    QList<cEndpoint*> out;
    if (cEndpoint* root = group.mclsSourceGroup())
        for (int i = 1; i <= root->NumberChildEndPoints(); ++i)
            out << root->ChildEndpoints(i);
    return out;
}

// Unlike the source container, the destination root counts as a tile, so the whole tree is taken
// with the root first.
QList<cEndpoint*> destinationTiles(const cGroup& group) {
    QList<cEndpoint*> out;
    collectTree(group.mclsDestinationGroup(), out);
    return out;
}

// True for the three modes whose stations are held to the port and address rules below;
// modeDisplay and modeOndera35 are left out.
bool linkable(const cEndpoint* e) {
    const int mode = e->EndpointMode();
    return mode == modeOnderaNet35 || mode == modeRAZSplitMaster || mode == modeRAZSplitSlave;
}

QString station(const cEndpoint* e) {
    return e->IPAddress() + QLatin1Char(':') + QString::number(e->IPPort());
}

} // namespace

TEST(DemoProfile, EveryGroupFileLoadsWithoutAMessage) {
    const auto groups = loadDemo();
    ASSERT_EQ(groups.size(), 3u) << "the demo profile has three group files";
    QSet<QString> names;
    for (const auto& g : groups) {
        SCOPED_TRACE(g.file.toStdString());
        EXPECT_TRUE(g.messages.isEmpty()) << g.messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(g.group->GroupName().isEmpty());
        EXPECT_FALSE(sourceTiles(*g.group).isEmpty());
        EXPECT_NE(g.group->mclsDestinationGroup(), nullptr);
        // Equal captions collapse into one entry, so three names from three files prove that no
        // two tabs share one.
        names.insert(g.group->GroupName());
    }
    EXPECT_EQ(names.size(), 3) << "every tab has its own caption";
}

TEST(DemoProfile, ShowsEveryKindOfEndpoint) {
    const auto groups = loadDemo();
    ASSERT_FALSE(groups.empty());
    const cGroup& first = *groups.front().group; // the tab shown at start
    const QList<cEndpoint*> sources = sourceTiles(first);
    const QList<cEndpoint*> destinations = destinationTiles(first);
    EXPECT_GE(sources.size(), 6);
    EXPECT_GE(destinations.size(), 12);

    // The sets are compared for equality below, so both a missing mode and one outside these five
    // fail the test, for sources and destinations alike.
    const QSet<int> allModes{modeDisplay, modeOndera35, modeOnderaNet35, modeRAZSplitMaster,
                             modeRAZSplitSlave};
    QSet<int> sourceModes, destinationModes, parentOrientations;
    int hidden = 0, logos = 0;
    for (const cEndpoint* s : sources)
        sourceModes.insert(s->EndpointMode());
    for (const cEndpoint* d : destinations) {
        destinationModes.insert(d->EndpointMode());
        // Only endpoints with children count, since an orientation says nothing about a leaf.
        if (d->NumberChildEndPoints() > 0)
            parentOrientations.insert(d->ChildOrientation());
        hidden += d->endpointIsVisible() ? 0 : 1;
        logos += d->LogoFilename().isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(sourceModes, allModes);
    EXPECT_EQ(destinationModes, allModes);
    // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(parentOrientations, (QSet<int>{0, 1})) << "horizontal and vertical parents";
    EXPECT_GE(hidden, 1);
    EXPECT_GE(logos, 2);
}

// Logos are looked up in the profile folder, so they must ship beside the group files and load.
TEST(DemoProfile, EveryLogoShipsAndLoads) {
    const auto groups = loadDemo();
    QSet<QString> logos;
    for (const auto& g : groups)
        for (const cEndpoint* d : destinationTiles(*g.group))
            if (!d->LogoFilename().isEmpty())
                logos.insert(d->LogoFilename());
    // With no logos the loop below would pass without checking anything.
    ASSERT_FALSE(logos.isEmpty());
    for (const QString& logo : logos) {
        SCOPED_TRACE(logo.toStdString());
        EXPECT_FALSE(logo.contains(QLatin1Char('/'))) << "a bare name, found in the profile folder";
        // The image is null both when the file is missing and when it cannot be decoded.
        EXPECT_FALSE(QImage(QDir(demoFolder()).filePath(logo)).isNull());
    }
}

// The demo is driven by the simulator on loopback, and re-routing must work: a
// destination at the source's own address is never sent a command, and a text station reports a
// source by address only, so two sources at one address could not be told apart.
TEST(DemoProfile, StationsCanBeServedAndRerouted) {
    const auto groups = loadDemo();
    // Kept across all groups, unlike the address sets inside the loop: a station may appear on
    // several tabs, but then with the same name and mode.
    QHash<QString, QString> stationNames; // address:port -> name and mode
    for (const auto& g : groups) {
        SCOPED_TRACE(g.file.toStdString());
        const QList<cEndpoint*> sources = sourceTiles(*g.group);
        const QList<cEndpoint*> destinations = destinationTiles(*g.group);
        QSet<QString> sourceAddresses, destinationAddresses;
        for (const cEndpoint* s : sources) {
            EXPECT_FALSE(s->IPAddress().isEmpty()) << s->endpointName().toStdString();
            EXPECT_FALSE(sourceAddresses.contains(s->IPAddress())) << s->endpointName().toStdString();
            sourceAddresses.insert(s->IPAddress());
        }
        // Destinations without an address are passed over.
        for (const cEndpoint* d : destinations)
            if (!d->IPAddress().isEmpty())
                destinationAddresses.insert(d->IPAddress());
        EXPECT_FALSE(sourceAddresses.intersects(destinationAddresses));

        QList<const cEndpoint*> served(sources.begin(), sources.end());
        for (const cEndpoint* d : destinations)
            served << d;
        for (const cEndpoint* e : served) {
            if (!linkable(e))
                continue;
            SCOPED_TRACE(e->endpointName().toStdString());
            // Text that is no valid address gives a null host address, which is not loopback and
            // so fails here as well.
            EXPECT_TRUE(QHostAddress(e->IPAddress()).isLoopback()) << e->IPAddress().toStdString();
            EXPECT_GE(e->IPPort(), 47100);
            EXPECT_LE(e->IPPort(), 47199);
            const QString identity =
                e->endpointName() + QLatin1Char('/') + QString::number(e->EndpointMode());
            const auto known = stationNames.constFind(station(e));
            if (known != stationNames.constEnd()) {
                EXPECT_EQ(*known, identity) << "one address and port is one station";
            }
            stationNames.insert(station(e), identity);
        }
    }
}

// scripts/demo names the station it keeps down; renaming it in a group file would quietly bring
// the station up.
TEST(DemoProfile, TheDownStationOfTheDemoScriptExists) {
    QFile script(QStringLiteral(KONVEL_SOURCE_DIR "/scripts/demo"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(script.readAll());
    // Captures the name between the opening quote and "=refuse": --fault "Hall=refuse" gives Hall.
    // Only the first such option in the script is looked at.
    const QRegularExpression fault(QStringLiteral(R"(--fault "([^"=]+)=refuse")"));
    const QRegularExpressionMatch match = fault.match(text);
    ASSERT_TRUE(match.hasMatch());
    const QString down = match.captured(1);

    bool found = false;
    for (const auto& g : loadDemo())
        for (const cEndpoint* d : destinationTiles(*g.group))
            found = found || (d->endpointName() == down && linkable(d) && d->endpointIsVisible());
    EXPECT_TRUE(found) << down.toStdString();
}

TEST(DemoProfile, SettingsHoldTheDemoValues) {
    const QString profile = QStringLiteral("DemoSettingsCheck");
    // Settings are read by profile name, so the shipped file is first copied into the folder of a
    // profile made for this test.
    ASSERT_TRUE(QDir().mkpath(KonvelPaths::profileFolder(profile)));
    const QString target = KonvelPaths::profileFolder(profile) + QStringLiteral("/Settings.ini");
    // QFile::copy does not overwrite, so a file left by an earlier run would make the copy fail.
    // When there is none, the failed removal does no harm.
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(demoFolder() + QStringLiteral("/Settings.ini"), target));

    cSettings settings;
    ASSERT_TRUE(settings.ReadSettings(profile));
    EXPECT_EQ(settings.MaxNumberGroupTabs(), 3);
    EXPECT_EQ(settings.Password(), QStringLiteral("lumen"));
    EXPECT_FALSE(settings.CloseControlAfterTake());
}

namespace {

QString simulatorPath() {
    return QStringLiteral(KONVEL_BINARY_DIR "/tools/station-sim/konvel-station-sim");
}

QStringList shippedGroupFiles() {
    QStringList paths;
    const QDir dir(demoFolder());
    for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

// The simulator as scripts/demo starts it, writing the demo's group files into folder.
class DemoSimulator {
public:
    explicit DemoSimulator(const QString& folder, const QStringList& extra = {}) {
        QStringList arguments{QStringLiteral("--quiet"), QStringLiteral("--fault"),
                              QStringLiteral("South Relay=refuse"), QStringLiteral("--write-groups"), folder};
        arguments << extra << shippedGroupFiles();
        process.start(simulatorPath(), arguments);
        QDeadlineTimer deadline(20000);
        while (!out.contains("\nready") && process.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        out += process.readAllStandardOutput();
    }
    ~DemoSimulator() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }
    bool ready() const { return out.contains("\nready"); }
    // The port each station listens on, by "name/address", from the simulator's own list.
    QHash<QString, int> announced() const {
        QHash<QString, int> ports;
        static const QRegularExpression line(
            QStringLiteral(R"re(station "([^"]+)" mode \d+ \(\w+\) at ([\d.]+):(\d+))re"));
        for (auto it = line.globalMatch(QString::fromUtf8(out)); it.hasNext();) {
            const auto m = it.next();
            ports.insert(m.captured(1) + QLatin1Char('/') + m.captured(2), m.captured(3).toInt());
        }
        return ports;
    }
    QProcess process;
    QByteArray out;
};

bool accepts(const QString& address, int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(address), quint16(port));
    return socket.waitForConnected(5000);
}

// The group file with every port's digits taken out: what must not change.
QByteArray withoutPorts(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    static const QRegularExpression port(QStringLiteral("<port>\\d+</port>"));
    return QString::fromLatin1(bytes).replace(port, QStringLiteral("<port/>")).toLatin1();
}

// The linkable endpoints the written files name, with the ports written, by "name/address".
QHash<QString, int> writtenPorts(const std::vector<DemoGroup>& groups) {
    QHash<QString, int> ports;
    for (const auto& g : groups) {
        QList<cEndpoint*> served = sourceTiles(*g.group);
        served << destinationTiles(*g.group);
        for (const cEndpoint* e : served)
            if (linkable(e))
                ports.insert(e->endpointName() + QLatin1Char('/') + e->IPAddress(), e->IPPort());
    }
    return ports;
}

} // namespace

// scripts/demo has the simulator choose the ports: ports the system finds free, written into the
// demo profile it makes. Every station of the written files listens where the file says (the
// down station refuses there), the files load as the shipped ones do, and nothing but the ports
// differs from the shipped files.
TEST(DemoPorts, FreePortsAreWrittenIntoTheProfile) {
    ASSERT_TRUE(QFileInfo(simulatorPath()).isExecutable()) << "build konvel-station-sim first";
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    DemoSimulator sim(profile.path());
    ASSERT_TRUE(sim.ready()) << sim.out.toStdString() << sim.process.readAllStandardError().toStdString();

    const auto groups = loadDemo(profile.path());
    ASSERT_EQ(groups.size(), 3u);
    for (const auto& g : groups)
        EXPECT_TRUE(g.messages.isEmpty()) << g.file.toStdString();
    const QHash<QString, int> written = writtenPorts(groups);
    const QHash<QString, int> shipped = writtenPorts(loadDemo());
    EXPECT_EQ(written.keys().size(), shipped.keys().size());
    EXPECT_EQ(written, sim.announced()) << "every station is written where it listens";
    for (auto it = written.constBegin(); it != written.constEnd(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_NE(it.value(), shipped.value(it.key())) << "a port of the simulator's own, not the file's";
        const QString address = it.key().section(QLatin1Char('/'), 1);
        EXPECT_EQ(accepts(address, it.value()), !it.key().startsWith(QLatin1String("South Relay/")));
    }
    for (const QString& path : shippedGroupFiles()) {
        SCOPED_TRACE(path.toStdString());
        const QString copy = profile.filePath(QFileInfo(path).fileName());
        EXPECT_EQ(withoutPorts(copy), withoutPorts(path));
        EXPECT_FALSE(withoutPorts(copy).isEmpty());
    }
}

// scripts/reroute, the demo's second client: it sends the running demo's station the command a
// panel sends, and the station takes it; a name the profile lacks stops it with a message.
TEST(DemoPorts, TheSecondClientReroutesAStation) {
    ASSERT_TRUE(QFileInfo(simulatorPath()).isExecutable()) << "build konvel-station-sim first";
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    DemoSimulator sim(profile.path());
    ASSERT_TRUE(sim.ready()) << sim.out.toStdString();
    auto reroute = [&](const QString& destination, const QString& source, QByteArray& out) {
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KONVEL_BUILD_DIR"), QStringLiteral(KONVEL_BINARY_DIR));
        script.setProcessEnvironment(env);
        script.start(QStringLiteral("bash"), {QStringLiteral(KONVEL_SOURCE_DIR "/scripts/reroute"), destination,
                                              source, profile.path()});
        EXPECT_TRUE(script.waitForFinished(20000));
        out = script.readAllStandardOutput() + script.readAllStandardError();
        return script.exitCode();
    };
    QByteArray out;
    EXPECT_EQ(reroute(QStringLiteral("North FM"), QStringLiteral("Studio B"), out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(R"(<- "CFG SYS NM,2,127.0.1.2\r\n")")) << out.toStdString();
    EXPECT_TRUE(out.contains(R"(-> "SET SYS NM,2,127.0.1.2\r\n")")) << out.toStdString();
    EXPECT_EQ(reroute(QStringLiteral("Nowhere FM"), QStringLiteral("Studio B"), out), 1);
    EXPECT_TRUE(out.contains("no group file names a destination \"Nowhere FM\"")) << out.toStdString();
}

// KONVEL_DEMO_PORT_BASE=N becomes --port-base N: the stations take N, N+1, ... in the order they
// are met. A port of that range that is taken stops the simulator, naming the station and the
// port, and no group file is written.
TEST(DemoPorts, APortBaseIsUsedAndATakenPortStopsTheDemo) {
    ASSERT_TRUE(QFileInfo(simulatorPath()).isExecutable()) << "build konvel-station-sim first";
    const QHash<QString, int> shipped = writtenPorts(loadDemo());
    const int count = int(QSet<int>(shipped.cbegin(), shipped.cend()).size());

    // A base below the system's range of ports for outgoing links, where only servers listen;
    // another program may hold one of its ports, so a failed start is tried again elsewhere.
    int base = 0;
    for (int attempt = 0; attempt < 8 && !base; ++attempt) {
        const int tried = 20000 + int(QRandomGenerator::global()->bounded(12000));
        QTemporaryDir profile;
        DemoSimulator sim(profile.path(), {QStringLiteral("--port-base"), QString::number(tried)});
        if (!sim.ready())
            continue;
        base = tried;
        const QHash<QString, int> written = writtenPorts(loadDemo(profile.path()));
        EXPECT_EQ(written, sim.announced());
        QSet<int> ports(written.cbegin(), written.cend());
        QSet<int> expected;
        for (int p = base; p < base + count; ++p)
            expected.insert(p);
        EXPECT_EQ(ports, expected);
    }
    ASSERT_NE(base, 0) << "no base was free in eight tries";

    // The range just served, with its third port taken on the address its station listens on:
    // "Studio C" is met third, at 127.0.1.3.
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress(QStringLiteral("127.0.1.3")), quint16(base + 2)));
    QTemporaryDir profile;
    DemoSimulator sim(profile.path(), {QStringLiteral("--port-base"), QString::number(base)});
    ASSERT_TRUE(sim.process.state() == QProcess::NotRunning || sim.process.waitForFinished(20000));
    EXPECT_FALSE(sim.ready());
    EXPECT_EQ(sim.process.exitCode(), 1);
    const QString error = QString::fromLocal8Bit(sim.process.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("Studio C: cannot listen on 127.0.1.3:%1").arg(base + 2)))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("a station could not listen; no group file written")))
        << error.toStdString();
    EXPECT_TRUE(QDir(profile.path()).entryList(QDir::Files).isEmpty()) << "nothing written";
}
