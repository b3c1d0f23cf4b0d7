// The endpoint record: tree statistics, marks and their events, lookup, label and live state.

#include <QPointer>
#include <gtest/gtest.h>

#include "endpoint/currentgroup.h"
#include "endpoint/group.h"
#include "support/numbers.h"
#include "endpointtesthelpers.h"

namespace {

// Appends a record below parent, which owns it; the returned pointer dies with the tree, so tests
// never delete it. Orientation 0 places the record's own children side by side, 1 stacks them.
cEndpoint* child(cEndpoint* parent, const char* name, qint32 orientation = 0) {
    cEndpoint* record = parent->addChild();
    record->setEndpointName(QString::fromUtf8(name));
    record->setChildOrientation(orientation);
    return record;
}

// Records every mark event of a tree as "name:S=value" or "name:H=value", value read at the event.
class MarkLog {
public:
    // Connects the record and everything below it at the time of the call, so the tree must be
    // complete first: a child added later is not logged. Each handler keeps raw pointers to this
    // log and the record, so the log has to exist whenever a watched mark changes. Watching a
    // record twice would log its events twice.
    void watch(cEndpoint* record) {
        QObject::connect(record, &cEndpoint::SelectedRaised, [this, record] {
            events << record->endpointName() + QStringLiteral(":S=") + QString::number(record->Selected());
        });
        QObject::connect(record, &cEndpoint::HighlitRaised, [this, record] {
            events << record->endpointName() + QStringLiteral(":H=") + QString::number(record->Highlit());
        });
        for (int i = 1; i <= record->NumberChildEndPoints(); ++i)
            watch(record->ChildEndpoints(i));
    }
    QStringList events;
};

// ChildEndpoints counts from 1: with three children, 0 and 4 give null and 3 gives the last one.
// Each tree is built on the stack with its statistics worked out by hand.
TEST(EndpointTree, StatisticsOnSmallTrees) {
    cEndpoint leaf;
    EXPECT_EQ(leaf.NumberChildEndPoints(), 0);
    EXPECT_EQ(leaf.TotalNumberChildEndPoints(), 0);
    EXPECT_EQ(leaf.NumberChildGenerations(), 0);
    EXPECT_EQ(leaf.MaxNumberHorizSiblings(), 0);
    leaf.setChildOrientation(1);
    // Turning a leaf vertical must not make it one column wide; without children the width stays 0
    // in either orientation.
    EXPECT_EQ(leaf.MaxNumberHorizSiblings(), 0);
    EXPECT_EQ(leaf.ChildEndpoints(1), nullptr);

    cEndpoint vertical;
    vertical.setChildOrientation(1);
    for (int i = 0; i < 3; ++i)
        vertical.addChild();
    // Stacked children share one column, so three of them count as a width of 1.
    EXPECT_EQ(vertical.MaxNumberHorizSiblings(), 1);
    EXPECT_EQ(vertical.ChildEndpoints(0), nullptr);
    EXPECT_EQ(vertical.ChildEndpoints(4), nullptr);
    EXPECT_EQ(vertical.ChildEndpoints(3)->ParentEndpoint(), &vertical);

    // Three children with four horizontal children each: a maximum, not a sum.
    cEndpoint wide;
    for (int i = 0; i < 3; ++i) {
        cEndpoint* c = wide.addChild();
        for (int j = 0; j < 4; ++j)
            c->addChild();
    }
    EXPECT_EQ(wide.MaxNumberHorizSiblings(), 4);
    // 3 children plus 3 * 4 grandchildren make 15. The generations give the same number here
    // because the tree is only two levels deep; the chain below tells the two apart.
    EXPECT_EQ(wide.TotalNumberChildEndPoints(), 15);
    EXPECT_EQ(wide.NumberChildGenerations(), 15);

    // A chain: the total looks two levels down only, the generations count every descendant.
    cEndpoint chain;
    chain.setChildOrientation(1);
    cEndpoint* c1 = chain.addChild();
    cEndpoint* c2 = c1->addChild();
    for (int j = 0; j < 5; ++j)
        c2->addChild()->addChild();
    // Only c1 and c2 lie within two levels, hence 2. Counting every descendant gives c1, c2, five
    // children of c2 and one child under each of those: 2 + 5 + 5 = 12. The width of 5 comes from
    // c2, whose children lie side by side.
    EXPECT_EQ(chain.TotalNumberChildEndPoints(), 2);
    EXPECT_EQ(chain.NumberChildGenerations(), 12);
    EXPECT_EQ(chain.MaxNumberHorizSiblings(), 5);
}

TEST(EndpointTree, DestroyChildrenReleasesTheSubtree) {
    cEndpoint root;
    cEndpoint* a = root.addChild();
    // A QPointer turns null when its object is destroyed, so these two show that child and
    // grandchild are really deleted by the time DestroyChildren returns, not merely detached or
    // left for the event loop.
    QPointer<cEndpoint> grandchild = a->addChild();
    QPointer<cEndpoint> childA = a;
    root.DestroyChildren();
    EXPECT_TRUE(childA.isNull());
    EXPECT_TRUE(grandchild.isNull());
    EXPECT_EQ(root.NumberChildEndPoints(), 0);
    EXPECT_NE(root.addChild(), nullptr); // still usable
}

// A child's change makes its parent recompute before the child raises its own event. Assigning A
// while B is still unmarked turns R back to 0, then A reports; assigning B completes the set, so R
// goes to 1, then B reports.
TEST(EndpointMarks, SpreadingRecomputesParentWithEveryStepInOrder) {
    cEndpoint root;
    root.setEndpointName(QStringLiteral("R"));
    child(&root, "A");
    child(&root, "B");
    MarkLog log;
    log.watch(&root);
    root.setHighlit(true);
    // The parent flips while its children are assigned one by one, and raises its own event last.
    EXPECT_EQ(log.events, (QStringList{u"R:H=0"_qs, u"A:H=1"_qs, u"R:H=1"_qs, u"B:H=1"_qs, u"R:H=1"_qs}));
    EXPECT_TRUE(root.Highlit());
}

TEST(EndpointMarks, ParentCarriesTheMarkExactlyWhenAllChildrenDo) {
    cEndpoint top;
    top.setEndpointName(QStringLiteral("T"));
    cEndpoint* parent = child(&top, "P");
    cEndpoint* a = child(parent, "A");
    cEndpoint* b = child(parent, "B");
    // With only A marked, P stays unmarked; marking B completes P, and since P is the only child
    // of T, T follows in the same call. Clearing A undoes both levels.
    a->setHighlit(true);
    EXPECT_FALSE(parent->Highlit());
    b->setHighlit(true);
    EXPECT_TRUE(parent->Highlit());
    EXPECT_TRUE(top.Highlit()); // climbs as far as values change
    a->setHighlit(false);
    EXPECT_FALSE(parent->Highlit());
    EXPECT_FALSE(top.Highlit());

    // A selected child counts as covered when its sibling's highlight changes; selecting does not
    // recompute highlights by itself.
    a->setSelected(true);
    EXPECT_FALSE(parent->Highlit());
    EXPECT_FALSE(parent->Selected());
    // B is already highlit here, and assigning an unchanged value triggers no recompute. Switching
    // it off and on again forces one, which now finds A selected and B highlit and so marks P.
    b->setHighlit(false);
    b->setHighlit(true);
    EXPECT_TRUE(parent->Highlit());
    b->setSelected(true);
    EXPECT_TRUE(parent->Selected());
    EXPECT_TRUE(top.Selected());
}

TEST(EndpointMarks, SelectedRecordNeverBecomesHighlitAndSpreadsFalse) {
    cEndpoint chosen;
    chosen.setEndpointName(QStringLiteral("S"));
    cEndpoint* c1 = child(&chosen, "c1");
    // The highlight has to come before the selection, because c1 becomes selected along with its
    // parent and would then refuse it.
    c1->setHighlit(true);
    chosen.setSelected(true);
    // Both marks must be present on c1 at this point, otherwise finding its highlight false at the
    // end would prove nothing.
    ASSERT_TRUE(c1->Selected());
    ASSERT_TRUE(c1->Highlit());
    MarkLog log;
    log.watch(&chosen);
    chosen.setHighlit(true);
    EXPECT_FALSE(chosen.Highlit());
    EXPECT_FALSE(c1->Highlit());
    // Asking for true on a selected record spreads false. The first S event is the recompute
    // caused by c1 dropping its highlight, the last is the record's own.
    EXPECT_EQ(log.events, (QStringList{u"S:H=0"_qs, u"c1:H=0"_qs, u"S:H=0"_qs}));
}

// The unselected sibling keeps T at 0 throughout. On the second assignment A and P already hold 1,
// so they only report again; T stays out of the log because no value below it changed.
TEST(EndpointMarks, ReassigningTheSameValueRaisesOnceEachAndNoRecompute) {
    cEndpoint top;
    top.setEndpointName(QStringLiteral("T"));
    cEndpoint* p = child(&top, "P");
    child(p, "A");
    child(&top, "other");
    p->setSelected(true);
    MarkLog log;
    log.watch(&top);
    p->setSelected(true);
    EXPECT_EQ(log.events, (QStringList{u"A:S=1"_qs, u"P:S=1"_qs}));
}

// A destination with a station keeps the Selected of its own report: a parent's spread skips it
// (and what hangs below it), its children's recompute does not reach it. Highlit spreads through.
TEST(EndpointMarks, AStationsSelectedIsItsOwn) {
    cEndpoint root;
    root.setEndpointName(QStringLiteral("root"));
    root.setEndpointType(endpointDestination); // a display
    cEndpoint* station = child(&root, "P");
    cEndpoint* a = child(station, "A");
    cEndpoint* wall = child(station, "W");
    cEndpoint* below = child(a, "A1"); // a display under a station
    for (cEndpoint* r : {station, a, wall, below})
        r->setEndpointType(endpointDestination);
    // A mode other than the default display mode is what turns a destination into a station. W and
    // A1 keep the default and so stay displays.
    station->setEndpointMode(modeOnderaNet35);
    a->setEndpointMode(modeRAZSplitSlave);
    EXPECT_TRUE(station->ownsSelected());
    EXPECT_FALSE(root.ownsSelected());
    EXPECT_FALSE(wall->ownsSelected());

    // The spread from P reaches W but stops at A, which is a station too, and therefore never gets
    // to A1 beneath it.
    station->setSelected(true);
    EXPECT_FALSE(a->Selected());
    EXPECT_FALSE(below->Selected());
    EXPECT_TRUE(wall->Selected()); // a display takes its parent's mark as before
    EXPECT_TRUE(root.Selected());  // and a display parent still follows its children

    station->setSelected(false);
    a->setSelected(true);
    EXPECT_TRUE(below->Selected());
    // A and W are now both selected, which would select an ordinary parent. P keeps its own value,
    // and the root, following P, stays unselected as well.
    wall->setSelected(true);
    EXPECT_FALSE(station->Selected()) << "its children's marks reached a station";
    EXPECT_FALSE(root.Selected());

    root.setSelected(false); // the root spreads to the station's level only where no station is
    EXPECT_TRUE(a->Selected());

    // W has to be unselected first, since a selected record would refuse the highlight expected
    // below. A and A1 are still selected from the steps above.
    wall->setSelected(false);
    station->setHighlit(true); // marking still spreads over the whole subtree
    EXPECT_TRUE(wall->Highlit());
    EXPECT_FALSE(a->Highlit()); // selected: never highlit
    EXPECT_FALSE(below->Highlit());
}

TEST(EndpointLookup, FindsDepthFirstByAddressAndPort) {
    cEndpoint root;
    root.setEndpointName(QStringLiteral("root"));
    cEndpoint* a = child(&root, "a");
    cEndpoint* a1 = child(a, "a1");
    cEndpoint* b = child(&root, "b");
    a1->setIPAddress(QStringLiteral("Studio.Local"));
    a1->setIPPort(5000);
    b->setIPAddress(QStringLiteral("studio.local"));
    b->setIPPort(5000);
    a->setIPAddress(QStringLiteral("10.0.0.1"));
    a->setIPPort(80);
    // Both a1 and b match, as addresses are compared without regard to case. The search visits
    // root, a, a1, b, so a1 is found first.
    EXPECT_EQ(root.GetEndpointByAddress(QStringLiteral("STUDIO.local"), 5000), a1);
    EXPECT_EQ(root.GetEndpointByAddress(QStringLiteral("10.0.0.1"), 80), a);
    EXPECT_EQ(root.GetEndpointByAddress(QStringLiteral("10.0.0.1"), 81), nullptr);
    EXPECT_EQ(root.GetEndpointByAddress(QStringLiteral("10.0.0.1"), 0), nullptr);
    EXPECT_EQ(root.GetEndpointByAddress(QString(), 80), nullptr);
    // setIPPort ignores 0, so the port is put in place with storeIPPort.
    root.storeIPPort(0); // the root has an empty address and port 0: never found by them
    EXPECT_EQ(root.GetEndpointByAddress(QString(), 0), nullptr);
}

TEST(EndpointLookup, SoleAtAddressIgnoresPortAndCaseAndNeverPicksOneOfSeveral) {
    cEndpoint root;
    cEndpoint* a = child(&root, "a");
    cEndpoint* a1 = child(a, "a1");
    cEndpoint* b = child(&root, "b");
    a->setIPAddress(QStringLiteral("10.0.0.1"));
    a->setIPPort(80);
    a1->setIPAddress(QStringLiteral("Studio.Local"));
    a1->setIPPort(5000);
    b->setIPAddress(QStringLiteral("studio.local"));
    b->setIPPort(5001);
    EXPECT_EQ(root.SoleEndpointAtAddress(QStringLiteral("10.0.0.1")), a);
    EXPECT_EQ(root.SoleEndpointAtAddress(QStringLiteral("STUDIO.local")), nullptr); // two
    // Starting from a leaves b outside the searched subtree, so the same address that was
    // ambiguous from the root has one match here.
    EXPECT_EQ(a->SoleEndpointAtAddress(QStringLiteral("STUDIO.local")), a1);        // one below a
    EXPECT_EQ(root.SoleEndpointAtAddress(QStringLiteral("10.0.0.2")), nullptr);
    EXPECT_EQ(root.SoleEndpointAtAddress(QString()), nullptr); // the root's empty address
}

// Connected means status 1, the same host in any case, and the same port if the reply named one.
// Status 2 or 3 gives false even when host and port match.
TEST(EndpointLookup, IsConnectedToEndpoint) {
    const struct {
        const char* reply;
        qint32 status;
        const char* address;
        qint32 port;
        bool expected;
    } cases[] = {
        {"SET SYS NM,1,Studio\r", 1, "STUDIO", 5000, true}, // no port reported: any port
        {"SET SYS NM,1,studio:5000\r", 1, "Studio", 5000, true},
        {"SET SYS NM,1,studio:5000\r", 1, "studio", 5001, false},
        {"SET SYS NM,1,studio:5000\r", 3, "studio", 5000, false},
        {"SET SYS NM,1,studio:5000\r", 2, "studio", 5000, false},
        {"SET SYS NM,1,other:5000\r", 1, "studio", 5000, false},
    };
    for (const auto& c : cases) {
        cEndpoint record;
        record.setEndpointMode(modeOnderaNet35);
        record.processReturnConnectionString(QString::fromUtf8(c.reply));
        // Set after the reply, because processing a reply can change the status itself.
        record.setConnstatus(c.status);
        EXPECT_EQ(record.IsConnectedToEndpoint(QString::fromUtf8(c.address), c.port), c.expected) << c.reply;
    }
}

// Stands in for the application's current group. It does not own the group, and null means there
// is none; changing the pointer takes effect at the next label without registering again.
class FixedGroup : public iCurrentGroupSource {
public:
    cGroup* CurrentGroup() const override { return group; }
    cGroup* group = nullptr;
};

// Status 1 shows the split count from the last count reply, 3 here; negative values read like 0,
// and values from 4 up give Err.
TEST(EndpointLabel, ByStatusModeAndChildren) {
    const struct {
        qint32 status;
        const char* expected;
    } cases[] = {{-1, "Not Connected"}, {0, "Not Connected"}, {-7, "Not Connected"}, {3, "Updating"},
                 {2, "No Response"},    {4, "Err"},           {99, "Err"},           {1, "Connected (3)"}};
    for (const auto& c : cases) {
        cEndpoint source;
        source.setEndpointMode(modeOnderaNet35);
        source.processReturnConnectionString(QStringLiteral("SET SPLITS COUNT,x,3\r"));
        source.setConnstatus(c.status);
        EXPECT_EQ(source.labelText(), QString::fromUtf8(c.expected)) << c.status;
    }
    cEndpoint none;
    none.setConnstatus(1);
    EXPECT_EQ(none.labelText(), u"Connected (0)");
    // The status is still 1, so the empty text comes from the mode alone. A record with children
    // has an empty label too.
    none.setEndpointMode(modeOndera35);
    EXPECT_EQ(none.labelText(), u"");
    cEndpoint parent;
    parent.addChild();
    EXPECT_EQ(parent.labelText(), u"");
}

// The reported host and port are looked up in the current group's source tree at the time the
// label is read. A match gives the source's name, a miss gives the bare host, and a report without
// a host gives the fixed text.
TEST(EndpointLabel, DestinationNamesItsSourceFromTheCurrentGroup) {
    cGroup group;
    auto sources = std::make_unique<cEndpoint>();
    cEndpoint* feed = sources->addChild();
    feed->setEndpointName(QStringLiteral("Feed 1"));
    feed->setIPAddress(QStringLiteral("10.1.1.7"));
    feed->setIPPort(5000);
    group.setSourceGroup(std::move(sources));

    cEndpoint dest;
    dest.setEndpointType(endpointDestination);
    dest.setEndpointMode(modeRAZSplitSlave);
    dest.processReturnConnectionString(QStringLiteral("<s host=\"10.1.1.7\" port=\"5000\" />"));
    ASSERT_EQ(dest.connstatus(), 1);

    FixedGroup current;
    setCurrentGroupSource(&current);
    EXPECT_EQ(dest.labelText(), u"10.1.1.7"); // no current group: nothing found
    current.group = &group;
    EXPECT_EQ(dest.labelText(), u"Feed 1");
    dest.processReturnConnectionString(QStringLiteral("<s host=\"10.1.1.7\" port=\"5001\" />"));
    EXPECT_EQ(dest.labelText(), u"10.1.1.7");
    dest.processReturnConnectionString(QStringLiteral("<s />"));
    EXPECT_EQ(dest.labelText(), u"No Conn found");
    cGroup empty;
    current.group = &empty; // a group without a source tree
    dest.processReturnConnectionString(QStringLiteral("<s host=\"10.1.1.7\" port=\"5000\" />"));
    EXPECT_EQ(dest.labelText(), u"10.1.1.7");
    // The registered source is a local object, so it must be unregistered before the test returns
    // or later labels would use a dangling pointer.
    setCurrentGroupSource(nullptr);
}

// A report without a port names the source only when it is the one source at that address.
TEST(EndpointLabel, AReportWithoutAPortNamesTheOneSourceAtItsAddress) {
    cGroup group;
    auto sources = std::make_unique<cEndpoint>();
    // Works on sources by reference, so it may be called only until the tree is moved into the
    // group.
    const auto add = [&](const char* name, const char* address, qint32 port) {
        cEndpoint* r = sources->addChild();
        r->setEndpointName(QString::fromUtf8(name));
        r->setIPAddress(QString::fromUtf8(address));
        r->setIPPort(port);
    };
    add("Studio A", "Studio.Local", 5000);
    add("Master", "10.1.1.8", 35393);
    add("Twin A", "10.1.1.9", 5000);
    add("Twin B", "10.1.1.9", 5001);
    group.setSourceGroup(std::move(sources));
    FixedGroup current;
    current.group = &group;
    setCurrentGroupSource(&current);

    cEndpoint dest;
    dest.setEndpointType(endpointDestination);
    dest.setEndpointMode(modeOnderaNet35);
    const struct {
        const char* reply;
        const char* label;
        qint32 port;
    } cases[] = {
        {"SET SYS NM,3,10.1.1.8:35393\r", "Master", 35393},
        {"SET SYS NM,2,studio.local\r", "Studio A", 0}, // not the master's port
        {"SET SYS NM,2,10.1.1.9\r", "10.1.1.9", 0},     // two there: no guess
        {"SET SYS NM,3,10.1.1.9:5001\r", "Twin B", 5001},
        {"SET SYS NM,3,studio.local:6000\r", "studio.local", 6000}, // a port said must match
        {"SET SYS NM,2,10.1.1.7\r", "10.1.1.7", 0},
    };
    // One record takes all the replies in turn, so a reply without a port must reset the port to
    // 0. A leftover 35393 from the first row would make the lookup of Studio A at 5000 fail.
    for (const auto& c : cases) {
        dest.processReturnConnectionString(QString::fromLatin1(c.reply));
        EXPECT_EQ(dest.SourcePort(), c.port) << c.reply;
        EXPECT_EQ(dest.labelText(), QString::fromUtf8(c.label)) << c.reply;
    }
    cEndpoint slave; // the XML dialect without a port alike
    slave.setEndpointType(endpointDestination);
    slave.setEndpointMode(modeRAZSplitSlave);
    slave.processReturnConnectionString(QStringLiteral("<s host=\"STUDIO.LOCAL\" />"));
    EXPECT_EQ(slave.labelText(), u"Studio A");
    setCurrentGroupSource(nullptr);
}

// A response leads to status 1 from each state tried. Silence only turns 1 into 2: a record that
// is updating or was not connected keeps its status. The event is raised only when the status
// changes, and the call returns false in each case.
TEST(EndpointLiveState, SetRespondingState) {
    const struct {
        qint32 from;
        bool responding;
        qint32 to;
        int events;
    } cases[] = {{-1, true, 1, 1}, {3, true, 1, 1},  {2, true, 1, 1},    {1, true, 1, 0},
                 {1, false, 2, 1}, {3, false, 3, 0}, {-1, false, -1, 0}, {2, false, 2, 0}};
    for (const auto& c : cases) {
        cEndpoint record;
        record.setConnstatus(c.from);
        int events = 0;
        // Connected after the starting status is set, so that the setup is not counted.
        QObject::connect(&record, &cEndpoint::UpdateConnectedState, [&] { ++events; });
        EXPECT_FALSE(record.SetRespondingState(c.responding));
        EXPECT_EQ(record.connstatus(), c.to) << c.from << c.responding;
        EXPECT_EQ(events, c.events) << c.from << c.responding;
    }
}

TEST(EndpointConfiguration, ModeTextsAndPortCheck) {
    cEndpoint record;
    const struct {
        qint32 mode;
        const char* text;
    } reads[] = {
        {0, "Display"}, {1, "Ondera35"}, {2, "OnderaNet35"}, {11, "RAZSplitMaster"}, {12, "RAZSplitSlave"},
        {5, ""},        {-1, ""}};
    for (const auto& r : reads) {
        record.setEndpointMode(r.mode);
        EXPECT_EQ(record.EndpointModeDesc(), QString::fromUtf8(r.text)) << r.mode;
    }
    const struct {
        const char* text;
        qint32 mode;
    } writes[] = {{"display", 0},        {"Ondera35", 1},        {"ONDERAnet35", 2}, {"rcsSplitMaster", 11},
                  {"RCSSPLITSLAVE", 12}, {"RAZSplitMaster", 12}, {"", 12},           {"Ondera 35", 12}};
    // Matching ignores case but not inner spaces. The record keeps its mode from row to row, so
    // reordering the rows changes what each one starts from.
    for (const auto& w : writes) {
        record.setEndpointModeDesc(QString::fromUtf8(w.text));
        EXPECT_EQ(record.EndpointMode(), w.mode) << w.text;
    }
    // A rejected port leaves the earlier one in place: 0, -1 and 65536 all keep 80, while 65535 is
    // the highest accepted.
    record.setIPPort(80);
    for (qint32 rejected : {0, -1, 65536})
        record.setIPPort(rejected);
    EXPECT_EQ(record.IPPort(), 80);
    record.setIPPort(65535);
    EXPECT_EQ(record.IPPort(), 65535);
    // Despite its name this is a setter taking a number: 2 makes the record visible, 0 hides it.
    record.isEndpointVisible(2);
    EXPECT_TRUE(record.endpointIsVisible());
    record.isEndpointVisible(0);
    EXPECT_FALSE(record.endpointIsVisible());
}

// Halves round to the even neighbour: 80.5 gives 80, 81.5 gives 82, -2.5 gives -2. Exponents are
// not read, so 1.5e9 is 1.5 and becomes 2. A sign must touch its digits, text without a leading
// number gives 0, and values outside the 32-bit range stop at its ends.
TEST(LeadingNumber, ReadsRoundsAndSaturates) {
    const struct {
        const char* text;
        qint32 expected;
    } cases[] = {
        {"  443", 443},
        {"80.5", 80},
        {"81.5", 82},
        {"-2.5", -2},
        {"2.51", 3},
        {"+7x", 7},
        {".5", 0},
        {"1.5e9", 2},
        {"12:34", 12},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"\n\t 9\n", 9},
        {"99999999999999999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
        {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
         0}};
    for (const auto& c : cases)
        EXPECT_EQ(leadingInt32(QString::fromUtf8(c.text)), c.expected) << c.text;
}

} // namespace
