// The shipped demo profile: its files load without a message, and together they show what the
// panel can draw, with stations the demo's simulator can serve and the operator can re-route.
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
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

// Files are read in name order, so the first element is the file whose name sorts first.
std::vector<DemoGroup> loadDemo() {
    std::vector<DemoGroup> groups;
    const QDir dir(demoFolder());
    for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        // A new operator for each file, in place before the load, so that the messages read
        // afterwards belong to that file.
        ScriptedOperator op;
        DemoGroup loaded{name, std::make_unique<cGroup>(), {}};
        // A failed load is recorded but the group is still added, so the caller's count reflects
        // the files found and the remaining files are loaded too.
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

// The demo is driven by the simulator on fixed loopback ports, and re-routing must work: a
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
