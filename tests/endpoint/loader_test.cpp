// Group file loader: the format's rules, each on a small fixture, and every failure message.

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

#include "endpoint/group.h"
#include "endpointtesthelpers.h"
#include "outside/konvelpaths.h"
#include "scriptedoperator.h"
#include "testworld.h"

namespace {

// Shared by the rows and tests where the document cannot be read or parsed. The text does not name
// the file, and the rows expect it with no icon, while the failures that do name their file come
// as warnings.
const QString kLoadFailed = QStringLiteral("Loading XML document failed check filename");

// One expected message. LoadsFixture compares text and icon by position with what ScriptedOperator
// collected, so the order in a row matters.
struct Message {
    QString text;
    MsgIcon icon;
};

// One row of the table: a fixture, the value LoadFile must return, the complete list of messages
// and a look at the loaded group. An empty message list asserts silence. The check may be left
// empty and is then skipped; when present it also runs after a failed load, which is how rows
// verify that nothing stayed behind.
struct LoaderCase {
    const char* fixture;
    bool result;
    std::vector<Message> messages;
    std::function<void(const cGroup&)> check;
};

// Found by GoogleTest through argument-dependent lookup, so it has to stay in the namespace of
// LoaderCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const LoaderCase& c, std::ostream* os) {
    *os << c.fixture;
}

// Looks below the source root only; a destination is never found through it. Callers that loop
// over a table assert on null first, so a missing endpoint fails with its name instead of
// crashing.
cEndpoint* sourceNamed(const cGroup& g, const char* name) {
    return findByName(g.mclsSourceGroup(), QString::fromUtf8(name));
}

// A new row needs a fixture file of that name under endpoint/fixtures, and the part of the name
// before the first dot must be unique, because it becomes the test name.
const LoaderCase kCases[] = {
    {"basic.xml",
     true,
     {},
     [](const cGroup& g) {
         EXPECT_EQ(g.GroupName(), u"Studio A");
         // LoadFile was given a full path, but the group keeps just the file name here.
         EXPECT_EQ(g.XMLFilename(), u"basic.xml");
         // shape() writes a name followed by its children in parentheses, so one string pins
         // names, order and nesting together.
         EXPECT_EQ(shape(g.mclsSourceGroup()), u"All sources(Feed 1,Feed 2)");
         EXPECT_EQ(shape(g.mclsDestinationGroup()), u"Network(North(North 1,North 2),South)");
         const cEndpoint* root = g.mclsSourceGroup();
         // Type 0 here and 1 on the destination root below. The type does not follow from the tree
         // an endpoint sits in: elements.xml has a child of type 1 inside the source tree.
         EXPECT_EQ(root->EndpointType(), 0);
         EXPECT_EQ(root->VisibleState(), 1);
         EXPECT_EQ(root->ParentEndpoint(), nullptr);
         // Children are counted from 1, so 1 is the first child and NumberChildEndPoints() is the
         // last valid index.
         const cEndpoint* feed1 = root->ChildEndpoints(1);
         EXPECT_EQ(feed1->IPAddress(), u"10.1.1.7");
         EXPECT_EQ(feed1->IPPort(), 5000);
         EXPECT_EQ(feed1->LogoFilename(), u"feed1.gif");
         EXPECT_EQ(feed1->EndpointMode(), modeOnderaNet35);
         EXPECT_EQ(feed1->ParentEndpoint(), root);
         const cEndpoint* feed2 = root->ChildEndpoints(2);
         EXPECT_EQ(feed2->IPAddress(), u"10.1.1.8"); // "add" is the short form
         EXPECT_EQ(feed2->VisibleState(), 2);
         // State 2 counts as visible too, so code must not test for the value 1 alone.
         EXPECT_TRUE(feed2->endpointIsVisible());
         EXPECT_EQ(feed2->EndpointMode(), modeRAZSplitMaster);
         cEndpoint* network = g.mclsDestinationGroup();
         EXPECT_EQ(network->EndpointType(), 1);
         EXPECT_EQ(network->ChildOrientation(), 1);
         cEndpoint* north = findByName(network, QStringLiteral("North"));
         EXPECT_EQ(north->EndpointMode(), modeRAZSplitSlave);
         EXPECT_EQ(north->ParentEndpoint(), network);
         // The search goes below the direct children: North 2 is a grandchild of network, and its
         // parent must be north, not the root.
         EXPECT_EQ(findByName(network, QStringLiteral("North 2"))->ParentEndpoint(), north);
         EXPECT_EQ(findByName(network, QStringLiteral("South"))->EndpointMode(), modeOndera35);
     }},
    {"containers.xml",
     true,
     {},
     [](const cGroup& g) {
         EXPECT_EQ(g.GroupName(), u"Mixed");
         // The group holds other containers as well; the ones that are passed over are checked
         // through the log in LogsUnknownGroupChildrenAndEndpointLines.
         EXPECT_EQ(shape(g.mclsSourceGroup()), u"Upper(kept)");
         // Only the first destination, with its own subtree.
         EXPECT_EQ(shape(g.mclsDestinationGroup()), u"first(first child)");
     }},
    {"two_sources.xml", true, {}, [](const cGroup& g) { EXPECT_EQ(shape(g.mclsSourceGroup()), u"(new)"); }},
    {"visible_mode.xml",
     true,
     {},
     [](const cGroup& g) {
         // States 1 and 2 are taken over, while v3 and vtrue end at 0 instead of being clamped or
         // read as true. A row's mode is independent of that: v3 still gets 11 although its state
         // fell back to 0.
         const struct {
             const char* name;
             int visible;
             int mode;
         } expected[] = {{"none", 0, 0},   {"v1", 1, 1},     {"v2", 2, 2},   {"v3", 0, 11},
                         {"vtrue", 0, 12}, {"split", 0, 11}, {"bogus", 0, 0}};
         for (const auto& e : expected) {
             const cEndpoint* r = sourceNamed(g, e.name);
             // An ASSERT inside a lambda leaves the lambda, not the test. That is enough here,
             // since the check is the last step of LoadsFixture.
             ASSERT_NE(r, nullptr) << e.name;
             EXPECT_EQ(r->VisibleState(), e.visible) << e.name;
             EXPECT_EQ(r->EndpointMode(), e.mode) << e.name;
         }
         EXPECT_EQ(g.mclsSourceGroup()->EndpointMode(), modeRAZSplitMaster); // container is no destination
         EXPECT_EQ(g.mclsDestinationGroup()->EndpointMode(), modeRAZSplitSlave);
         EXPECT_EQ(g.mclsDestinationGroup()->ChildEndpoints(1)->EndpointMode(), modeRAZSplitSlave);
     }},
    {"ports.xml",
     true,
     {},
     [](const cGroup& g) {
         // The number is stored even when it is no usable port: 65536 and -80 stay as they are,
         // text gives 0, and a value too large for 32 bits stops at the qint32 maximum. Both
         // "half" rows land on an even number, 80 and 82, which fits halves being rounded to the
         // even neighbour.
         const struct {
             const char* name;
             qint32 port;
         } expected[] = {{"half down", 80}, {"half up", 82},
                         {"blanks", 443},   {"text after", 8080},
                         {"top", 65535},    {"above", 65536},
                         {"words", 0},      {"huge", std::numeric_limits<qint32>::max()},
                         {"negative", -80}, {"twice", 2}};
         for (const auto& e : expected) {
             const cEndpoint* r = sourceNamed(g, e.name);
             ASSERT_NE(r, nullptr) << e.name;
             EXPECT_EQ(r->IPPort(), e.port) << e.name;
         }
         // A rejected port stops the element's later children.
         EXPECT_EQ(sourceNamed(g, "above")->LogoFilename(), u"");
         // Both endpoints still exist and are found by name; what they lack is the content that
         // came after the bad port.
         EXPECT_EQ(sourceNamed(g, "words")->IPAddress(), u"");
         EXPECT_EQ(sourceNamed(g, "huge")->IPAddress(), u"");
     }},
    {"port_zero.xml",
     true,
     {},
     [](const cGroup& g) {
         // The endpoint is cut at its port but not thrown away. The child and the address read
         // before the port stay and the logo is lost, while visibility, mode and orientation are
         // set all the same, so the early stop must not skip the attributes.
         const cEndpoint* cut = sourceNamed(g, "cut");
         EXPECT_EQ(shape(cut), u"cut(before)");
         EXPECT_EQ(cut->IPAddress(), u"10.9.9.9");
         EXPECT_EQ(cut->IPPort(), 0);
         EXPECT_EQ(cut->LogoFilename(), u"");
         EXPECT_EQ(cut->VisibleState(), 1);
         EXPECT_EQ(cut->EndpointMode(), modeOnderaNet35);
         EXPECT_EQ(cut->ChildOrientation(), 1);
         EXPECT_EQ(sourceNamed(g, "next")->IPPort(), 7); // loading goes on
     }},
    {"elements.xml",
     true,
     // The child's attributes are applied before its parent's.
     {{QStringLiteral("Unknown node type: colour"), MsgIcon::None},
      {QStringLiteral("Orientation set incorrectly for inner as: diagonal"), MsgIcon::None},
      {QStringLiteral("Orientation set incorrectly for outer as: VERT"), MsgIcon::None}},
     [](const cGroup& g) {
         const cEndpoint* outer = sourceNamed(g, "outer");
         EXPECT_EQ(shape(outer), u"outer(inner)");
         // The value that ends up in the record is the later one, so a repeated element overwrites
         // and does not keep the first.
         EXPECT_EQ(outer->IPAddress(), u"second");
         EXPECT_EQ(outer->LogoFilename(), u"logo.gif");
         // The rejected "VERT" leaves the orientation at 0. A wrong orientation costs a message,
         // not the endpoint or the load.
         EXPECT_EQ(outer->ChildOrientation(), 0);
         EXPECT_EQ(outer->ChildEndpoints(1)->EndpointType(), 1);
         // Reached by position, because its name is empty. A missing name does not prevent an
         // endpoint from being kept with its port.
         const cEndpoint* unnamed = g.mclsSourceGroup()->ChildEndpoints(2);
         EXPECT_EQ(unnamed->endpointName(), u"");
         EXPECT_EQ(unnamed->IPPort(), 5);
     }},
    {"other_root.xml",
     true,
     {},
     [](const cGroup& g) {
         const cEndpoint* root = g.mclsDestinationGroup();
         // A successful load does not promise a destination root, as empty_destinations.xml shows,
         // so the pointer is asserted before it is used.
         ASSERT_NE(root, nullptr);
         EXPECT_EQ(root->endpointName(), u"odd");
         // Visibility and orientation are 1 while port, type and number of children are 0, so not
         // all values of a bare root are zero.
         EXPECT_EQ(root->VisibleState(), 1);
         EXPECT_EQ(root->ChildOrientation(), 1);
         EXPECT_EQ(root->NumberChildEndPoints(), 0);
         EXPECT_EQ(root->IPPort(), 0);
         EXPECT_EQ(root->EndpointType(), 0);
     }},
    {"missing_name.xml",
     false,
     {{QStringLiteral(
           "The Group file 'missing_name.xml' is not correctly formed and is missing the Group Name "
           "Attribute"),
       MsgIcon::Warning}},
     [](const cGroup& g) { EXPECT_EQ(g.mclsSourceGroup(), nullptr); }},
    {"no_group.xml",
     true,
     {},
     [](const cGroup& g) {
         // A document without a group still loads with true. Callers therefore have to test both
         // roots for null and cannot rely on the return value.
         EXPECT_EQ(g.GroupName(), u"");
         EXPECT_EQ(g.mclsSourceGroup(), nullptr);
         EXPECT_EQ(g.mclsDestinationGroup(), nullptr);
     }},
    {"empty_destinations.xml",
     true,
     {},
     [](const cGroup& g) { EXPECT_EQ(g.mclsDestinationGroup(), nullptr); }},
    {"internal_entity.xml",
     true,
     {},
     [](const cGroup& g) {
         // Entities defined inside the document are expanded in names. The external ones in the
         // last two rows make the whole load fail with a warning instead.
         EXPECT_EQ(g.GroupName(), u"Studio & Co");
         EXPECT_EQ(shape(g.mclsSourceGroup()), u"(a < b)");
     }},
    {"not_well_formed.xml", false, {{kLoadFailed, MsgIcon::None}}, {}},
    {"empty.xml", false, {{kLoadFailed, MsgIcon::None}}, {}},
    {"no_such_file.xml", false, {{kLoadFailed, MsgIcon::None}}, {}},
    {"external_dtd.xml",
     false,
     {{QStringLiteral(
           "The Group file 'external_dtd.xml' refers to an external document or entity and was not "
           "loaded"),
       MsgIcon::Warning}},
     {}},
    {"external_entity.xml",
     false,
     {{QStringLiteral("The Group file 'external_entity.xml' refers to an external document or entity and was "
                      "not loaded"),
       MsgIcon::Warning}},
     [](const cGroup& g) { EXPECT_EQ(g.mclsSourceGroup(), nullptr); }},
};

// Holds no state of its own; it exists to carry a LoaderCase into the test body.
class LoaderRules : public ::testing::TestWithParam<LoaderCase> {};

// Loads one fixture into a fresh group and compares result, messages and content in that order.
// The operator is created before the group, so it is in place for the load and outlives the group.
TEST_P(LoaderRules, LoadsFixture) {
    const LoaderCase& c = GetParam();
    ScriptedOperator op;
    cGroup group;
    // EXPECT, not ASSERT: after a wrong result the messages are still compared, and they usually
    // tell why.
    EXPECT_EQ(group.LoadFile(
                  TestWorld::fixture(QStringLiteral("endpoint/fixtures/") + QString::fromUtf8(c.fixture))),
              c.result);
    // Has to stop the test, since the loop below indexes both lists with the same i. On a mismatch
    // the texts received are printed, joined by a bar.
    ASSERT_EQ(op.messages.size(), qsizetype(c.messages.size())) << op.messageTexts().join(u'|').toStdString();
    for (size_t i = 0; i < c.messages.size(); ++i) {
        EXPECT_EQ(op.messages[qsizetype(i)].text, c.messages[i].text);
        EXPECT_EQ(op.messages[qsizetype(i)].icon, c.messages[i].icon);
    }
    // Calling an empty std::function would throw, and several failure rows have no check.
    if (c.check)
        c.check(group);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LoaderRules, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LoaderCase>& info) {
                             std::string name = info.param.fixture;
                             // "basic.xml" becomes "basic". The dot has to go because GoogleTest
                             // accepts only letters, digits and underscores in a test name.
                             return name.substr(0, name.find('.'));
                         });

TEST(GroupReadSettings, LoadsFromTheProfileFolder) {
    ScriptedOperator op;
    // Installed before ReadSettings runs; the returned path is compared below with the path that
    // the group works out for itself from profile and file name.
    const QString target = TestWorld::installGroupFile(QStringLiteral("Read Profile"),
                                                       QStringLiteral("endpoint/fixtures/basic.xml"),
                                                       QStringLiteral("Group.xml"));
    cGroup group;
    ASSERT_TRUE(group.ReadSettings(QStringLiteral("Read Profile"), QStringLiteral("Group.xml")));
    EXPECT_EQ(group.GroupFilePath(),
              KonvelPaths::profileFolder(QStringLiteral("Read Profile")) + QStringLiteral("/Group.xml"));
    EXPECT_EQ(group.GroupFilePath(), target);
    EXPECT_EQ(group.XMLFilename(), u"Group.xml");
    EXPECT_EQ(group.GroupName(), u"Studio A");
    // Despite its name this counts descendants, not depth: North, North 1, North 2 and South make
    // 4, although the tree has just two levels below Network.
    EXPECT_EQ(group.mclsDestinationGroup()->NumberChildGenerations(), 4);
    EXPECT_TRUE(op.messages.isEmpty());

    // WriteSettings only recomputes the path, from the stored names when none are given.
    EXPECT_TRUE(group.WriteSettings(QString(), QStringLiteral("Other.xml")));
    EXPECT_EQ(group.GroupFilePath(),
              KonvelPaths::profileFolder(QStringLiteral("Read Profile")) + QStringLiteral("/Other.xml"));
    // The new path points to nothing: true from WriteSettings does not mean that a file was
    // written.
    EXPECT_FALSE(QFile::exists(group.GroupFilePath()));
}

TEST(GroupReadSettings, FailsQuietlyOnEmptyNamesAndLoudlyOnAMissingFile) {
    ScriptedOperator op;
    cGroup group;
    // An empty profile or file name is refused before any message is raised. The silence is
    // checked here, before the next call adds its own message.
    EXPECT_FALSE(group.ReadSettings(QString(), QStringLiteral("Group.xml")));
    EXPECT_FALSE(group.ReadSettings(QStringLiteral("P"), QString()));
    EXPECT_TRUE(op.messages.isEmpty());
    EXPECT_FALSE(group.ReadSettings(QStringLiteral("Missing Profile"), QStringLiteral("Nothing.xml")));
    EXPECT_EQ(op.messageTexts(), QStringList{kLoadFailed});
    // The folder was made sure of, even though the file is missing.
    EXPECT_TRUE(QDir(KonvelPaths::profileFolder(QStringLiteral("Missing Profile"))).exists());
}

TEST(GroupLoader, LogsUnknownGroupChildrenAndEndpointLines) {
    ScriptedOperator op;
    // One capture spans both loads, so the lines of the two fixtures end up in a single list.
    LogCapture log;
    cGroup group;
    ASSERT_TRUE(group.LoadFile(TestWorld::fixture(QStringLiteral("endpoint/fixtures/containers.xml"))));
    ASSERT_TRUE(group.LoadFile(TestWorld::fixture(QStringLiteral("endpoint/fixtures/elements.xml"))));
    const QStringList lines = log.lines();
    // Container names are not matched in just any case: SOURCES and sources are accepted, SoUrces
    // is reported and skipped.
    EXPECT_TRUE(lines.contains(u"Node not recognised in <group>: SoUrces"));
    EXPECT_TRUE(lines.contains(u"Node not recognised in <group>: extras"));
    EXPECT_FALSE(lines.contains(u"Node not recognised in <group>: SOURCES"));
    // The lines must appear in this order, but others may stand between them. An endpoint closes
    // before its container does, and destinations follow after the sources are done.
    const QStringList expectedOrder = {u"SOURCES being searched"_qs, u"source: kept"_qs,
                                       u"End : source: kept"_qs, u"End SOURCES"_qs, u"destination: first"_qs};
    // Starts at -1 so that the first search begins at index 0. Searching from at + 1 afterwards
    // keeps a line from matching twice.
    qsizetype at = -1;
    for (const QString& line : expectedOrder) {
        const qsizetype next = lines.indexOf(line, at + 1);
        // A missing line gives -1, which is never greater than at, so absence and wrong order fail
        // through the same check.
        EXPECT_GT(next, at) << line.toStdString();
        at = next;
    }
    // An endpoint without a name logs an empty one.
    EXPECT_TRUE(lines.contains(u"source:"));
    EXPECT_TRUE(lines.contains(u"End : source:"));
}

// Builds a chain of sources inside one another with inner placed in the deepest. levels leaves out
// the <sources> container, so the tree has levels + 1 levels of endpoints. inner is inserted as it
// is and need not be well formed.
QByteArray nested(int levels, const char* inner = "") {
    QByteArray xml = "<group name=\"deep\"><sources>";
    for (int i = 0; i < levels; ++i)
        xml += "<source name=\"n\">";
    xml += inner;
    for (int i = 0; i < levels; ++i)
        xml += "</source>";
    return xml + "</sources></group>";
}

TEST(GroupLoader, BoundsNesting) {
    const QString tooDeep = QStringLiteral(
        "The Group file 'deep.xml' nests its endpoints more than 256 levels deep and was not loaded");
    {
        // 255 nested sources under the container: 256 levels, the most that loads.
        ScriptedOperator op;
        cGroup group;
        // The port in the innermost source serves as a marker: finding it at the end proves that
        // the whole chain was read and not cut off quietly.
        ASSERT_TRUE(group.LoadXml(nested(255, "<port>7</port>"), QStringLiteral("deep.xml")));
        EXPECT_TRUE(op.messages.isEmpty());
        // The container has 255 descendants, one on each level below it.
        EXPECT_EQ(group.mclsSourceGroup()->NumberChildGenerations(), 255);
        const cEndpoint* leaf = group.mclsSourceGroup();
        // Walks down the first child until an endpoint has none, without recursion.
        while (leaf->NumberChildEndPoints() > 0)
            leaf = leaf->ChildEndpoints(1);
        EXPECT_EQ(leaf->IPPort(), 7);
    }
    // With the container, 256 sources make 257 levels, the first depth refused. 100000 is far
    // beyond that, where a plain recursive walk could exhaust the stack before it reported
    // anything.
    for (int levels : {256, 100000}) {
        ScriptedOperator op;
        cGroup group;
        EXPECT_FALSE(group.LoadXml(nested(levels), QStringLiteral("deep.xml"))) << levels;
        EXPECT_EQ(op.messageTexts(), QStringList{tooDeep}) << levels;
        // A refused document leaves no partly built tree behind.
        EXPECT_EQ(group.mclsSourceGroup(), nullptr);
    }
    {
        // Deep nesting of other elements is refused as well: the document itself must stay shallow.
        ScriptedOperator op;
        // These elements are never closed, so the document is also malformed. Expecting the depth
        // message means that the depth is noticed before the parser reaches the mismatched end
        // tag.
        QByteArray inner;
        for (int i = 0; i < 50000; ++i)
            inner += "<x>";
        cGroup group;
        EXPECT_FALSE(group.LoadXml(nested(1, inner.constData()), QStringLiteral("deep.xml")));
        EXPECT_EQ(op.messageTexts(), QStringList{tooDeep});
    }
}

TEST(GroupLoader, RefusesAFileOverTheSizeLimit) {
    ScriptedOperator op;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Huge.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<group name=\"huge\">");
    // One byte over the limit is the smallest size refused. Growing the file with resize avoids
    // writing 64 MiB of content.
    ASSERT_TRUE(file.resize(cGroup::kMaxFileBytes + 1)); // sparse: the rest reads as zero bytes
    // Closing flushes the buffered start of the document, so LoadFile sees the file complete.
    file.close();
    cGroup group;
    EXPECT_FALSE(group.LoadFile(path));
    EXPECT_EQ(op.messageTexts(), QStringList{QStringLiteral(
                                     "The Group file 'Huge.xml' is larger than 64 MiB and was not loaded")});
}

// The file is read in pieces sized from what it reports: a file just under, at and over a piece,
// and one of exactly the limit, are read to their last byte (the endpoint that closes the file is
// there, and the file at the limit is refused for its content, not for its size).
TEST(GroupLoader, ReadsAFileToItsLastByteAtAnySizeUpToTheLimit) {
    QTemporaryDir dir;
    const QByteArray head = "<group name=\"sized\"><sources>";
    const QByteArray tail = "<source name=\"Last\"/></sources></group>";
    // 4096 is the boundary under test, with one byte to either side. 3 * 4096 + 1 = 12289 leaves a
    // single byte after three full pieces, and 1 << 20 is 256 pieces without a remainder.
    for (qint64 size : {qint64(4095), qint64(4096), qint64(4097), qint64(3 * 4096 + 1), qint64(1) << 20}) {
        ScriptedOperator op;
        const QString path = dir.filePath(QStringLiteral("Sized%1.xml").arg(size));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Blanks between head and tail bring the file to the exact size: head has 29 bytes and
        // tail 39, so 4095 needs 4027 blanks. They sit between elements and do not change the
        // tree.
        file.write(head + QByteArray(size - head.size() - tail.size(), ' ') + tail);
        file.close();
        // Checks the setup itself; a file of another size would pass the rest without touching the
        // boundary.
        ASSERT_EQ(QFileInfo(path).size(), size);
        cGroup group;
        ASSERT_TRUE(group.LoadFile(path)) << size;
        EXPECT_TRUE(op.messages.isEmpty()) << size;
        // Last stands directly before the closing tags, so losing the end of the file would lose
        // it or break the document.
        EXPECT_NE(sourceNamed(group, "Last"), nullptr) << size;
    }
    ScriptedOperator op;
    const QString path = dir.filePath(QStringLiteral("AtLimit.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(head);
    // Exactly the limit, one byte less than in the test above. The zero bytes after the head are
    // not valid XML, which gives the general load failure and not the size message.
    ASSERT_TRUE(file.resize(cGroup::kMaxFileBytes)); // sparse: the rest reads as zero bytes
    file.close();
    cGroup group;
    EXPECT_FALSE(group.LoadFile(path));
    EXPECT_EQ(op.messageTexts(), QStringList{QStringLiteral("Loading XML document failed check filename")});
}

TEST(GroupLoader, KeepsAtMost32766ChildrenAndSaysSo) {
    ScriptedOperator op;
    // The container is named because the message quotes the name of the parent that overflowed.
    QByteArray xml = "<group name=\"wide\"><sources name=\"all\">";
    for (int i = 0; i < 32769; ++i)
        xml += "<source/>";
    xml += "</sources></group>";
    cGroup group;
    // Three of the 32769 sources are too many. The load still succeeds, and the message comes
    // once, not once for each dropped endpoint.
    ASSERT_TRUE(group.LoadXml(xml, QStringLiteral("wide.xml")));
    EXPECT_EQ(group.mclsSourceGroup()->NumberChildEndPoints(), 32766);
    EXPECT_EQ(op.messageTexts(),
              QStringList{QStringLiteral("Too many endpoints under all: only the first 32766 are loaded")});
}

TEST(GroupLoader, ReleasesDestinationRootFirstThenSource) {
    // Declared outside the block because the handlers write to it while the group is being
    // destroyed at the block's end.
    QStringList order;
    {
        ScriptedOperator op;
        cGroup group;
        ASSERT_TRUE(group.LoadFile(TestWorld::fixture(QStringLiteral("endpoint/fixtures/basic.xml"))));
        QObject::connect(group.mclsSourceGroup(), &QObject::destroyed, [&] { order << u"source"_qs; });
        QObject::connect(group.mclsDestinationGroup(), &QObject::destroyed,
                         [&] { order << u"destination"_qs; });
        QPointer<cEndpoint> leaf = findByName(group.mclsDestinationGroup(), QStringLiteral("North 2"));
        // QObject emits destroyed before it deletes its own children. The leaf coming first
        // therefore shows that an endpoint releases its children itself, before the QObject part
        // of its destructor runs.
        QObject::connect(leaf.data(), &QObject::destroyed, [&] { order << u"leaf"_qs; });
    }
    EXPECT_EQ(order, (QStringList{u"leaf"_qs, u"destination"_qs, u"source"_qs}));
}

} // namespace
