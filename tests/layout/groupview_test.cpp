// Drawing groups with real tiles in a window stand-in (offscreen): placement read back from the
// tiles, numbering, marks, hidden endpoints, the order in which links open, and redrawing.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTimer>

#include "groupfixture.h"
#include "link/endpointlink.h"
#include "outside/appservices.h"
#include "outside/widgets/scrolledcanvas.h"
#include "outside/widgets/tileblocks.h"
#include "stationsim.h"

namespace {

// Root with three horizontal children; the first stacks two children vertically; B is hidden.
// Three sources, the third marked hidden (sources are shown all the same).
const QByteArray kTreeGroup = R"(<group name="Tree">
  <sources>
    <source name="S1" visible="1"/>
    <source name="S2" visible="1"/>
    <source name="S3" visible="0"/>
  </sources>
  <destinations>
    <destination name="Root" visible="1" childorientation="horizontal">
      <destination name="A" visible="1" childorientation="vertical">
        <destination name="A1" visible="1"/>
        <destination name="A2" visible="1"/>
      </destination>
      <destination name="B" visible="0"/>
      <destination name="C" visible="1"/>
    </destination>
  </destinations>
</group>)";

const QByteArray kSmallGroup = R"(<group name="Small">
  <sources><source name="T1" visible="1"/></sources>
  <destinations>
    <destination name="Top" visible="1"><destination name="Leaf" visible="1"/></destination>
  </destinations>
</group>)";

// The tree group with every endpoint linkable but without an address: no link opens when the
// record is bound, so every ConnectionOpened comes from the drawing's own calls.
QByteArray linkableTreeGroup() {
    QByteArray xml = kTreeGroup;
    xml.replace("visible=", "mode=\"onderanet35\" visible=");
    return xml;
}

struct Opened {
    bool isSource;
    int index;
    qsizetype linesSoFar;
    int sourcesSoFar;
    bool placed; // not hidden, for sources: placed before their links open
    bool operator==(const Opened&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Opened& o) {
    return os << (o.isSource ? "source " : "destination ") << o.index << " lines " << o.linesSoFar
              << " sources " << o.sourcesSoFar << (o.placed ? " placed" : " hidden");
}

GroupLayout::TwipsRect rectOf(const uEndPoint* tile) {
    return {tile->Left(), tile->Top(), tile->Width(), tile->Height()};
}

class GroupViewTest : public ::testing::Test {
protected:
    void TearDown() override {
        w.reset();
        flushDeletes();
        AppServices::instance().resetForTests();
    }
    std::unique_ptr<LayoutWindow> w = std::make_unique<LayoutWindow>();
};

} // namespace

TEST_F(GroupViewTest, TilesSitWhereTheLayoutPutsThem) {
    cGroup* group = w->list.add(kTreeGroup);
    ASSERT_TRUE(group);
    // Tall enough for the whole tree: the picture is the area, with no scroll bar.
    w->picDests->Move(60, 60, 7635, 7500);
    w->view->DrawGroup(1);
    EXPECT_EQ(w->currentGroupIndex, 1);
    EXPECT_EQ(w->picDests->ScaleWidth(), 7635);

    // Destinations in pre-order from number 2, at the reference size.
    const struct {
        const char* name;
        GroupLayout::TwipsRect rect;
        bool shown;
    } dests[] = {
        {"Root", {3060.5, 285, 1515, 1455}, true}, {"A", {514.5, 2176, 1515, 1455}, true},
        {"A1", {1272.5, 4068, 1515, 1455}, true},  {"A2", {1272.5, 5668, 1515, 1455}, true},
        {"B", {3060.5, 2176, 1515, 1455}, false},  {"C", {5604.5, 2176, 1515, 1455}, true},
    };
    ASSERT_EQ(w->view->highestDestinationIndex(), 7);
    for (int n = 2; n <= 7; ++n) {
        const auto& d = dests[n - 2];
        SCOPED_TRACE(d.name);
        const uEndPoint* tile = w->view->destinationTile(n);
        ASSERT_TRUE(tile);
        ASSERT_TRUE(tile->Endpoint());
        EXPECT_EQ(tile->Endpoint()->endpointName(), QLatin1String(d.name));
        EXPECT_EQ(tile->Endpoint()->UserCtlIndex(), n);
        EXPECT_EQ(rectOf(tile), d.rect);
        EXPECT_EQ(tile->isHidden(), !d.shown);
        EXPECT_EQ(TileBlocks::surfaceOf(tile), w->picDests->canvas());
    }

    // Sources: two columns under the caption; all shown.
    const GroupLayout::TwipsRect sources[] = {
        {60, 345, 1525, 600}, {1615, 345, 1525, 600}, {60, 975, 1525, 600}};
    ASSERT_EQ(w->view->highestSourceIndex(), 3);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const uEndPoint* tile = w->view->sourceTile(i);
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->Endpoint(), group->mclsSourceGroup()->ChildEndpoints(qint16(i)));
        EXPECT_EQ(tile->Endpoint()->UserCtlIndex(), i);
        EXPECT_EQ(rectOf(tile), sources[i - 1]);
        EXPECT_FALSE(tile->isHidden());
        EXPECT_EQ(tile->parentWidget(), w->view->sourceView()->canvas());
    }

    // The templates stay hidden, unbound and where they were; they are not live tiles.
    EXPECT_EQ(rectOf(w->view->sourceTemplate()), (GroupLayout::TwipsRect{60, 480, 2055, 1035}));
    EXPECT_EQ(rectOf(w->view->destinationTemplate()), (GroupLayout::TwipsRect{5640, 3780, 1515, 1455}));
    for (const uEndPoint* t : {w->view->sourceTemplate(), w->view->destinationTemplate()}) {
        EXPECT_TRUE(t->isHidden());
        EXPECT_EQ(t->Endpoint(), nullptr);
    }
    EXPECT_EQ(w->view->sourceTile(0), nullptr);
    EXPECT_EQ(w->view->destinationTile(1), nullptr);
    EXPECT_EQ(w->view->destinationTile(8), nullptr);

    // Connectors: root to A, B, C (three lines each), then A to A1 and A2 (two lines each).
    const auto& lines = w->picDests->lines();
    ASSERT_EQ(lines.size(), 13);
    auto line = [&](int k) {
        const auto& l = lines[k];
        return std::array<double, 4>{l.x1, l.y1, l.x2, l.y2};
    };
    EXPECT_EQ(line(0), (std::array<double, 4>{3818, 1740, 3818, 1940}));
    EXPECT_EQ(line(1), (std::array<double, 4>{3818, 1940, 1264, 1940}));
    EXPECT_EQ(line(2), (std::array<double, 4>{1264, 1940, 1264, 2176}));
    EXPECT_EQ(line(5), (std::array<double, 4>{3810, 1940, 3810, 2176})); // to the hidden B
    EXPECT_EQ(line(9), (std::array<double, 4>{893, 3631, 893, 4796}));
    EXPECT_EQ(line(10), (std::array<double, 4>{893, 4796, 1264, 4796}));
    EXPECT_EQ(line(12), (std::array<double, 4>{893, 6396, 1264, 6396}));
    for (const auto& l : lines) {
        EXPECT_EQ(l.width, 3);
        EXPECT_EQ(l.colour, w->picDests->ForeColour());
    }
}

// The parts inside a tile follow the size the layout gives it.
TEST_F(GroupViewTest, TilePartsFollowTheGivenSize) {
    w->list.add(kTreeGroup);
    w->view->DrawGroup(1);
    uEndPoint designed;
    designed.Move(0, 0, 1515, 1335);
    const struct {
        const char* what;
        const uEndPoint* tile;
        double nameWidth, descriptionTop;
    } cases[] = {
        {"designed size", &designed, 1395, 1020},
        {"destination", w->view->destinationTile(2), 1395, 1140},
        {"source", w->view->sourceTile(1), 1405, 285},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.tile);
        EXPECT_DOUBLE_EQ(c.tile->lblName()->Left(), 60);
        EXPECT_DOUBLE_EQ(c.tile->lblName()->Top(), 60);
        EXPECT_DOUBLE_EQ(c.tile->lblName()->Width(), c.nameWidth);
        EXPECT_DOUBLE_EQ(c.tile->lblSource()->Top(), c.descriptionTop);
    }
}

TEST_F(GroupViewTest, SourcePanelResizeMovesOnlyTheSources) {
    w->list.add(kTreeGroup);
    w->view->DrawGroup(1);
    std::vector<GroupLayout::TwipsRect> before;
    for (int n = 2; n <= w->view->highestDestinationIndex(); ++n)
        before.push_back(rectOf(w->view->destinationTile(n)));
    const qsizetype lines = w->picDests->lines().size();

    w->pnlSources->Move(60, 420, 4000, 6315);
    w->view->pnlSourcesResize();

    EXPECT_DOUBLE_EQ(w->pnlSourceCaption->Width(), 3880);
    EXPECT_EQ(rectOf(w->view->sourceTile(2)), (GroupLayout::TwipsRect{2015, 345, 1925, 600}));
    EXPECT_EQ(rectOf(w->view->sourceTile(3)), (GroupLayout::TwipsRect{60, 975, 1925, 600}));
    for (int n = 2; n <= w->view->highestDestinationIndex(); ++n)
        EXPECT_EQ(rectOf(w->view->destinationTile(n)), before[size_t(n - 2)]) << n;
    EXPECT_EQ(w->picDests->lines().size(), lines);
}

TEST_F(GroupViewTest, IndexOutsideTheListChangesNothing) {
    // A list never filled.
    w->view->DrawGroup(1);
    EXPECT_EQ(w->currentGroupIndex, 0);
    EXPECT_EQ(w->view->highestSourceIndex(), 0);
    EXPECT_EQ(w->view->highestDestinationIndex(), 1);

    w->list.add(kTreeGroup);
    w->list.add(kSmallGroup);
    w->view->DrawGroup(2);
    ASSERT_EQ(w->currentGroupIndex, 2);
    const QPointer<uEndPoint> dest = w->view->destinationTile(2);
    const QPointer<uEndPoint> source = w->view->sourceTile(1);
    const qsizetype lines = w->picDests->lines().size();
    for (const qint16 index : {qint16(0), qint16(3), qint16(-1), qint16(32767)}) {
        w->view->DrawGroup(index);
        flushDeletes();
        EXPECT_EQ(w->currentGroupIndex, 2) << index;
        EXPECT_TRUE(dest && w->view->destinationTile(2) == dest) << index;
        EXPECT_TRUE(source && w->view->sourceTile(1) == source) << index;
        EXPECT_EQ(w->picDests->lines().size(), lines) << index;
    }
}

TEST_F(GroupViewTest, DrawingAgainMakesFreshTilesAndKeepsSelection) {
    cGroup* tree = w->list.add(kTreeGroup);
    w->list.add(kSmallGroup);
    w->view->DrawGroup(1);

    QList<QPointer<uEndPoint>> old;
    for (int n = 2; n <= 7; ++n)
        old << w->view->destinationTile(n);
    for (int i = 1; i <= 3; ++i)
        old << w->view->sourceTile(i);
    cEndpoint* s2 = tree->mclsSourceGroup()->ChildEndpoints(2);
    cEndpoint* root = tree->mclsDestinationGroup();
    cEndpoint* a = root->ChildEndpoints(1);
    cEndpoint* c = root->ChildEndpoints(3);
    s2->setSelected(true);
    c->setSelected(true);
    a->ChildEndpoints(1)->setHighlit(true);
    a->ChildEndpoints(2)->setHighlit(true); // A becomes highlit with both its children
    ASSERT_TRUE(a->Highlit());

    w->view->DrawGroup(2);
    EXPECT_EQ(w->picDests->lines().size(), 3); // the first group's lines are gone
    w->view->DrawGroup(1);
    flushDeletes();

    for (const auto& tile : old)
        EXPECT_TRUE(tile.isNull());
    EXPECT_EQ(w->view->highestDestinationIndex(), 7);
    EXPECT_EQ(w->view->highestSourceIndex(), 3);
    EXPECT_EQ(w->picDests->lines().size(), 13);
    EXPECT_TRUE(s2->Selected());
    EXPECT_TRUE(c->Selected());
    for (int n = 2; n <= 7; ++n)
        EXPECT_FALSE(w->view->destinationTile(n)->Endpoint()->Highlit()) << n;
    // The source chosen before is shown as chosen again.
    EXPECT_EQ(w->view->sourceTile(2)->Endpoint(), s2);
    EXPECT_EQ(w->view->sourceTile(2)->GraphicsRenderer(), w->tileHost.green);
    EXPECT_NE(w->view->sourceTile(1)->GraphicsRenderer(), w->tileHost.green);
}

// Destinations get their connectors and then their links, in tile order, before any source tile
// exists; sources open theirs once placed. The hidden endpoint's link opens like the others.
TEST_F(GroupViewTest, LinksOpenInTileOrderAfterConnectors) {
    w->list.add(linkableTreeGroup());
    QList<Opened> opened;
    QObject::connect(w->view.get(), &GroupView::tileCreated, [&](uEndPoint* tile, bool isSource, int index) {
        QObject::connect(tile, &uEndPoint::ConnectionOpened, [&, tile, isSource, index] {
            opened.append({isSource, index, w->picDests->lines().size(), w->view->highestSourceIndex(),
                           !tile->isHidden() || !isSource});
        });
    });
    QList<std::pair<bool, int>> created;
    QObject::connect(w->view.get(), &GroupView::tileCreated, [&](uEndPoint*, bool isSource, int index) {
        created.append({isSource, index});
    });
    w->view->DrawGroup(1);

    const QList<Opened> expected = {
        {false, 2, 9, 0, true},  {false, 3, 13, 0, true}, {false, 4, 13, 0, true},
        {false, 5, 13, 0, true}, {false, 6, 13, 0, true}, {false, 7, 13, 0, true},
        {true, 1, 13, 3, true},  {true, 2, 13, 3, true},  {true, 3, 13, 3, true},
    };
    EXPECT_EQ(opened, expected);
    const QList<std::pair<bool, int>> createdOrder = {{false, 2}, {false, 3}, {false, 4},
                                                      {false, 5}, {false, 6}, {false, 7},
                                                      {true, 1},  {true, 2},  {true, 3}};
    EXPECT_EQ(created, createdOrder);

    const uEndPoint* hidden = w->view->destinationTile(6);
    EXPECT_EQ(hidden->Endpoint()->endpointName(), QLatin1String("B"));
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_TRUE(hidden->PortOpen());
}

// Twenty children stacked under one vertical parent: the last lies past 32767 twips, and its
// connector reaches it all the same.
TEST_F(GroupViewTest, ConnectorsBeyondSixteenBitsAreDrawn) {
    QByteArray xml = R"(<group name="Tall"><destinations>
        <destination name="Stack" mode="onderanet35" visible="1" childorientation="vertical">)";
    for (int i = 1; i <= 20; ++i)
        xml += R"(<destination mode="onderanet35" visible="1" name="D)" + QByteArray::number(i) + R"("/>)";
    xml += "</destination></destinations></group>";
    w->list.add(xml);
    int opened = 0;
    QObject::connect(w->view.get(), &GroupView::tileCreated, [&](uEndPoint* tile, bool, int) {
        QObject::connect(tile, &uEndPoint::ConnectionOpened, [&] { ++opened; });
    });
    w->view->DrawGroup(1);

    EXPECT_EQ(w->view->highestDestinationIndex(), 22);
    EXPECT_EQ(w->view->skippedConnectors(), 0);
    EXPECT_EQ(w->picDests->lines().size(), 20 * 2);
    EXPECT_EQ(opened, 21);
    const uEndPoint* last = w->view->destinationTile(22);
    ASSERT_TRUE(last);
    EXPECT_DOUBLE_EQ(last->Top(), 32586); // 2176 + 19 * 1.1 * 1455, rounded
    EXPECT_FALSE(last->isHidden());
    double lowest = 0;
    for (const auto& line : w->picDests->lines())
        lowest = std::max({lowest, line.y1, line.y2});
    EXPECT_EQ(lowest, std::round(32586 + 1455 / 2.0)) << "the last connector ends at the last tile's middle";
    EXPECT_GE(w->picDests->ScaleHeight(), last->Top() + last->Height())
        << "the picture reaches the last tile";
}

TEST_F(GroupViewTest, GroupMissingATreeDrawsTheOther) {
    const struct {
        const char* what;
        QByteArray xml;
        int highestSource;
        int highestDestination;
        qsizetype lines;
    } cases[] = {
        {"no source tree",
         R"(<group name="NoSources"><destinations><destination name="Top" visible="1">
              <destination name="Leaf" visible="1"/></destination></destinations></group>)",
         0, 3, 3},
        {"no destination tree",
         R"(<group name="NoDestinations"><sources><source name="S"/></sources></group>)", 1, 1, 0},
        {"empty source tree", R"(<group name="Empty"><sources/></group>)", 0, 1, 0},
        {"neither tree", R"(<group name="Bare"/>)", 0, 1, 0},
    };
    w->list.add(kTreeGroup);
    for (const auto& c : cases)
        ASSERT_TRUE(w->list.add(c.xml)) << c.what;
    for (int k = 0; k < int(std::size(cases)); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(c.what);
        w->view->DrawGroup(1); // a full group first: its tiles and lines must go
        w->view->DrawGroup(qint16(k + 2));
        flushDeletes();
        EXPECT_EQ(w->currentGroupIndex, k + 2);
        EXPECT_EQ(w->view->highestSourceIndex(), c.highestSource);
        EXPECT_EQ(w->view->highestDestinationIndex(), c.highestDestination);
        EXPECT_EQ(w->picDests->lines().size(), c.lines);
        EXPECT_EQ(w->picDests->findChildren<uEndPoint*>().size(), c.highestDestination);
        EXPECT_EQ(w->pnlSources->findChildren<uEndPoint*>().size(), c.highestSource + 1);
    }
}

// A drawing started from a tile's own link event stops the outer drawing, whether the event
// comes while the tree is still being built (the record is bound and opens its link) or from the
// link loop after it; what is left is the inner drawing alone.
TEST_F(GroupViewTest, DrawingFromInsideALinkEventLeavesOneCleanGroup) {
    QByteArray boundWithAddress = linkableTreeGroup();
    boundWithAddress.replace(
        R"(visible="1" childorientation="vertical">)",
        R"(visible="1" childorientation="vertical"><address>127.0.0.1</address><port>9</port>)");
    const struct {
        const char* what;
        QByteArray xml;
    } cases[] = {{"while building", boundWithAddress}, {"from the link loop", linkableTreeGroup()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        w = std::make_unique<LayoutWindow>();
        w->list.add(c.xml);
        cGroup* small = w->list.add(kSmallGroup);
        QList<QPointer<uEndPoint>> first;
        bool redrawn = false;
        QObject::connect(w->view.get(), &GroupView::tileCreated, [&](uEndPoint* tile, bool, int index) {
            if (w->currentGroupIndex != 1)
                return;
            first << tile;
            if (index == 3)
                QObject::connect(tile, &uEndPoint::ConnectionOpened, [&] {
                    if (!redrawn) {
                        redrawn = true;
                        w->view->DrawGroup(2);
                    }
                });
        });
        w->view->DrawGroup(1);
        flushDeletes();

        ASSERT_TRUE(redrawn);
        EXPECT_EQ(w->currentGroupIndex, 2);
        for (const auto& tile : first)
            EXPECT_TRUE(tile.isNull());
        EXPECT_EQ(w->view->highestDestinationIndex(), 3);
        EXPECT_EQ(w->view->highestSourceIndex(), 1);
        EXPECT_EQ(w->view->destinationTile(2)->Endpoint(), small->mclsDestinationGroup());
        EXPECT_EQ(w->view->sourceTile(1)->Endpoint(), small->mclsSourceGroup()->ChildEndpoints(1));
        EXPECT_EQ(w->picDests->lines().size(), 3);
        EXPECT_EQ(w->picDests->findChildren<uEndPoint*>().size(), 3);
        EXPECT_EQ(w->pnlSources->findChildren<uEndPoint*>().size(), 2);
    }
}

// The tile surfaces are out of sight while a group is drawn. After the drawing, also one that a
// drawing inside replaced, they are shown, and so is every tile of a shown endpoint.
TEST_F(GroupViewTest, SurfacesAndTilesAreShownAfterEveryDrawing) {
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "drawn again from inside" : "drawn once");
        w = std::make_unique<LayoutWindow>();
        w->list.add(linkableTreeGroup());
        w->list.add(kSmallGroup);
        bool redrawn = false;
        QObject::connect(w->view.get(), &GroupView::tileCreated, [&](uEndPoint* tile, bool, int index) {
            if (w->currentGroupIndex != 1 || index != 3)
                return;
            QObject::connect(tile, &uEndPoint::ConnectionOpened, [&] {
                if (nested && !redrawn) {
                    redrawn = true;
                    w->view->DrawGroup(2);
                }
            });
        });
        w->view->DrawGroup(1);
        EXPECT_EQ(w->currentGroupIndex, nested ? 2 : 1);
        EXPECT_TRUE(w->view->sourceView()->canvas()->isVisible());
        EXPECT_TRUE(w->picDests->canvas()->isVisible());
        const auto check = [](const uEndPoint* tile, bool shown) {
            ASSERT_TRUE(tile);
            EXPECT_EQ(tile->isVisible(), shown) << tile->Endpoint()->endpointName().toStdString();
        };
        for (int n = 2; n <= w->view->highestDestinationIndex(); ++n)
            check(w->view->destinationTile(n), w->view->destinationTile(n)->Endpoint()->endpointIsVisible());
        for (int i = 1; i <= w->view->highestSourceIndex(); ++i)
            check(w->view->sourceTile(i), true);
        flushDeletes();
    }
}

// A send runs pending events; a group drawn there replaces the sending tile, which must go
// without leaving a dangling pointer behind (the sanitizer build watches this).
TEST_F(GroupViewTest, DrawingInsideASendLeavesNoDanglingTile) {
    StationSim::StationSimulator sim;
    StationSim::StationConfig config;
    config.name = QStringLiteral("Linked");
    config.mode = 2;
    QString error;
    StationSim::SimStation* station = sim.addStation(config, &error);
    ASSERT_TRUE(station) << error.toStdString();
    const QByteArray xml = QByteArray(R"(<group name="Live"><sources/><destinations>
        <destination name="Linked" mode="onderanet35" visible="1"><address>127.0.0.1</address><port>)") +
                           QByteArray::number(station->port()) +
                           "</port></destination></destinations></group>";
    w->list.add(xml);
    w->list.add(kSmallGroup);

    QPointer<uEndPoint> sender;
    bool sent = false;
    qint16 indexAfterSend = 0;
    QObject::connect(w->view.get(), &GroupView::tileCreated, [&](uEndPoint* tile, bool, int) {
        if (w->currentGroupIndex != 1)
            return;
        sender = tile;
        QObject::connect(tile, &uEndPoint::ConnectionConnected, [&, tile] {
            QTimer::singleShot(0, w->view.get(), [&] { w->view->DrawGroup(2); });
            tile->CheckEndpointStatus(); // runs the redraw inside its send
            indexAfterSend = w->currentGroupIndex;
            sent = true;
        });
    });
    w->view->DrawGroup(1);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(waitUntil([&] { return sent && sender.isNull(); }));
    EXPECT_EQ(indexAfterSend, 2); // the redraw ran inside the send
    EXPECT_EQ(w->currentGroupIndex, 2);
    EXPECT_EQ(w->view->highestDestinationIndex(), 3);
    for (int n = 2; n <= 3; ++n)
        EXPECT_TRUE(w->view->destinationTile(n) && w->view->destinationTile(n)->Endpoint()) << n;
    EXPECT_TRUE(waitUntil([&] { return station->messages().contains("get sys nm"); }));
}

// The tiles a drawing replaces go by deferred delete; their links close with the drawing itself,
// so the stations see them go while the old tiles still wait to be destroyed, and none of them
// tries again.
TEST_F(GroupViewTest, ReplacedTilesCloseTheirLinksWithTheDrawing) {
    StationSim::StationSimulator sim;
    QByteArray xml = R"(<group name="Live"><sources>)";
    std::vector<StationSim::SimStation*> stations;
    for (int i = 0; i < 4; ++i) {
        StationSim::StationConfig config;
        config.name = QStringLiteral("S%1").arg(i);
        config.mode = i % 2 ? 11 : 2;
        QString error;
        stations.push_back(sim.addStation(config, &error));
        ASSERT_TRUE(stations.back()) << error.toStdString();
        // One source; a destination root with the other two below it.
        const QByteArray tag = i == 0 ? "source" : "destination";
        xml += "<" + tag + " name=\"S" + QByteArray::number(i) + "\" visible=\"1\" mode=\"" +
               (i % 2 ? "rcssplitmaster" : "onderanet35") + "\"><address>127.0.0.1</address><port>" +
               QByteArray::number(stations.back()->port()) + "</port>";
        if (i != 1)
            xml += "</" + tag + ">";
        if (i == 0)
            xml += "</sources><destinations>";
    }
    xml += "</destination></destinations></group>";
    ASSERT_TRUE(w->list.add(xml));
    w->list.add(kSmallGroup);
    const auto connections = [&] {
        int open = 0;
        for (const StationSim::SimStation* station : stations)
            open += station->connectionCount();
        return open;
    };

    w->view->DrawGroup(1);
    ASSERT_TRUE(waitUntil([&] { return connections() == 4; }));
    QList<QPointer<uEndPoint>> old;
    for (int n = 2; n <= w->view->highestDestinationIndex(); ++n)
        old << w->view->destinationTile(n);
    old << w->view->sourceTile(1);

    w->view->DrawGroup(2);
    // Events run, but not the deferred deletes.
    QDeadlineTimer deadline(3000);
    while (connections() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(connections(), 0);
    for (const auto& tile : old) {
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->State(), 0);
    }
    TestWait::settle(EndpointLink::kReconnectSpacingMs + 500);
    EXPECT_EQ(connections(), 0);
    for (const StationSim::SimStation* station : stations)
        EXPECT_EQ(station->totalConnections(), 1) << station->name().toStdString();
    for (const auto& tile : old)
        EXPECT_TRUE(tile.isNull());
}

// A group larger than its regions: the source column scrolls, and the destination picture grows
// wide enough that no tiles overlap and scrolls; the tiles keep the layout's own places.
TEST_F(GroupViewTest, LargeGroupsScrollAndTheirTilesNeverOverlap) {
    QByteArray xml = "<group name=\"Large\"><sources>";
    for (int i = 1; i <= 30; ++i)
        xml += "<source name=\"S" + QByteArray::number(i) + "\" visible=\"1\"/>";
    xml += "</sources><destinations><destination name=\"Root\" visible=\"1\">";
    for (int i = 1; i <= 9; ++i)
        xml += "<destination name=\"D" + QByteArray::number(i) + "\" visible=\"1\"/>";
    xml += "</destination></destinations></group>";
    ASSERT_TRUE(w->list.add(xml));
    w->window.show();
    w->view->DrawGroup(1);
    QCoreApplication::processEvents();

    ScrolledCanvas* sources = w->view->sourceView();
    EXPECT_GT(sources->canvas()->height(), sources->viewport()->height());
    EXPECT_TRUE(sources->verticalScrollBar()->isVisible());
    const uEndPoint* lastSource = w->view->sourceTile(30);
    ASSERT_TRUE(lastSource);
    EXPECT_DOUBLE_EQ(lastSource->Top(), 345 + 630.0 * 14);
    EXPECT_LE(lastSource->geometry().bottom(), sources->canvas()->height());
    EXPECT_LE(lastSource->geometry().right(), sources->viewport()->width())
        << "no column under the scroll bar";

    const double picture = w->picDests->ScaleWidth();
    EXPECT_GT(picture, w->picDests->Width());
    std::vector<GroupLayout::TwipsRect> tiles;
    for (int n = 2; n <= w->view->highestDestinationIndex(); ++n)
        tiles.push_back(rectOf(w->view->destinationTile(n)));
    EXPECT_EQ(GroupLayout::layoutFaults(tiles, picture), 0);
    EXPECT_DOUBLE_EQ(tiles[0].left, GroupLayout::roundTwips(picture / 2) - 757.5) << "centred on the picture";
    EXPECT_TRUE(w->picDests->view()->horizontalScrollBar()->isVisible());

    // Scrolled away, the group drawn again starts from its top left corner.
    w->picDests->view()->horizontalScrollBar()->setValue(200);
    sources->verticalScrollBar()->setValue(200);
    w->view->DrawGroup(1);
    EXPECT_EQ(w->picDests->view()->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(sources->verticalScrollBar()->value(), 0);
}

namespace {

// Ten branches of displays under a root, with a few sources, as the link-up benchmark's tree.
QByteArray branchedGroup(int perBranch) {
    QByteArray xml = "<group name=\"Branched\"><sources>";
    for (int i = 1; i <= 3; ++i)
        xml += "<source name=\"S" + QByteArray::number(i) + "\" visible=\"1\"/>";
    xml += "</sources><destinations><destination name=\"Root\" visible=\"1\">";
    for (int b = 0; b < 10; ++b) {
        xml += "<destination name=\"B" + QByteArray::number(b) + "\" visible=\"1\">";
        for (int i = 0; i < perBranch; ++i)
            xml += "<destination name=\"D" + QByteArray::number(b) + "_" + QByteArray::number(i) +
                   "\" visible=\"" + (i % 7 == 3 ? "0" : "1") + "\"/>";
        xml += "</destination>";
    }
    return xml + "</destination></destinations></group>";
}

// What a drawing left: every tile in number order with its record, place and visibility, and the
// connectors.
QStringList pictureOf(const LayoutWindow& w) {
    QStringList out;
    for (int n = 2; n <= w.view->highestDestinationIndex(); ++n) {
        const uEndPoint* t = w.view->destinationTile(n);
        const GroupLayout::TwipsRect r = t ? rectOf(t) : GroupLayout::TwipsRect{};
        out << QStringLiteral("d%1 %2 #%3 %4,%5 %6x%7 %8")
                   .arg(n)
                   .arg(t && t->Endpoint() ? t->Endpoint()->endpointName() : QStringLiteral("-"))
                   .arg(t && t->Endpoint() ? t->Endpoint()->UserCtlIndex() : -1)
                   .arg(r.left)
                   .arg(r.top)
                   .arg(r.width)
                   .arg(r.height)
                   .arg(QLatin1String(t && t->isHidden() ? "hidden" : "shown"));
    }
    for (int i = 1; i <= w.view->highestSourceIndex(); ++i) {
        const uEndPoint* t = w.view->sourceTile(i);
        out << QStringLiteral("s%1 %2 %3").arg(i).arg(t && t->Endpoint() ? t->Endpoint()->endpointName() : QStringLiteral("-")).arg(
                   t ? t->Top() : -1);
    }
    for (const uPictureArea::LineItem& l : w.picDests->lines())
        out << QStringLiteral("line %1,%2 %3,%4 %5").arg(l.x1).arg(l.y1).arg(l.x2).arg(l.y2).arg(l.width);
    return out;
}

// Small groups are sliced here, a few tiles a turn; the default comes back after.
struct Sliced {
    Sliced(int above, int perSlice) { GroupView::setSlicing(above, perSlice); }
    ~Sliced() { GroupView::setSlicing(GroupView::kSlicedAbove, 0); }
};

} // namespace

TEST_F(GroupViewTest, ALargeGroupDrawnInSlicesEndsAsOnePassDrawsIt) {
    ASSERT_TRUE(w->list.add(branchedGroup(24)));
    w->view->DrawGroup(1);
    ASSERT_FALSE(w->view->drawingPending()) << "under the threshold: one pass";
    const QStringList whole = pictureOf(*w);
    ASSERT_EQ(w->view->highestDestinationIndex(), 1 + 1 + 10 + 240);

    const Sliced sliced(100, 20);
    QSignalSpy finished(w->view.get(), &GroupView::drawingFinished);
    w->view->DrawGroup(1);
    EXPECT_TRUE(w->view->drawingPending());
    EXPECT_EQ(w->view->highestDestinationIndex(), 1 + 20) << "the first slice only";
    EXPECT_EQ(w->view->highestSourceIndex(), 0) << "sources come with the last slice";
    ASSERT_TRUE(waitUntil([&] { return !w->view->drawingPending(); }));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(pictureOf(*w), whole);

    // A redraw between slices drops the old drawing's pending slices; its tiles all go.
    w->view->DrawGroup(1);
    QList<QPointer<uEndPoint>> old;
    for (int n = 2; n <= w->view->highestDestinationIndex(); ++n)
        old << w->view->destinationTile(n);
    QCoreApplication::processEvents();
    w->view->DrawGroup(1);
    ASSERT_TRUE(waitUntil([&] { return !w->view->drawingPending(); }));
    flushDeletes();
    EXPECT_TRUE(std::all_of(old.begin(), old.end(), [](const auto& t) { return t.isNull(); }));
    EXPECT_EQ(pictureOf(*w), whole);

    // Anything that needs the whole group makes the rest at once; a press does so by itself.
    w->view->DrawGroup(1);
    ASSERT_TRUE(w->view->drawingPending());
    QPointer<uEndPoint> root = w->view->destinationTile(2);
    ASSERT_TRUE(root);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), root->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(root, &press);
    EXPECT_FALSE(w->view->drawingPending());
    EXPECT_EQ(pictureOf(*w), whole);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), root->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(root, &release);

    // Closing while slices are pending: the view goes with its timer, no slice runs after.
    w->view->DrawGroup(1);
    ASSERT_TRUE(w->view->drawingPending());
    w.reset();
    QCoreApplication::processEvents();
    flushDeletes();
}
