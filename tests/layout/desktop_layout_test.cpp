// What the desktop user meets in a drawn group: the arrow keys between tiles of real trees, a
// tree laid out again when the picture area changes size, and a row of a hundred children that
// is whole, apart and connected.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>

#include "groupfixture.h"
#include "outside/appservices.h"
#include "outside/widgets/scrolledcanvas.h"

using namespace GroupLayout;

namespace {

QByteArray destinations(const QByteArray& tree) {
    return R"(<group name="Keys"><sources><source name="S1" visible="1"/><source name="S2" visible="1"/>)"
           R"(<source name="S3" visible="1"/><source name="S4" visible="1"/></sources><destinations>)" +
           tree + "</destinations></group>";
}

QByteArray row(const char* prefix, int count) {
    QByteArray xml;
    for (int i = 1; i <= count; ++i)
        xml += "<destination name=\"" + QByteArray(prefix) + QByteArray::number(i) + "\" visible=\"1\"/>";
    return xml;
}

class DesktopLayout : public ::testing::Test {
protected:
    void TearDown() override {
        w.reset();
        flushDeletes();
        AppServices::instance().resetForTests();
    }

    // The live tile showing the named record, sources and destinations alike.
    uEndPoint* tile(const QString& name) const {
        for (const GroupView::TileArray* tiles : {&w->view->sourceTiles(), &w->view->destinationTiles()})
            for (const QPointer<uEndPoint>& t : *tiles)
                if (t && t->Endpoint() && t->Endpoint()->endpointName() == name)
                    return t;
        return nullptr;
    }

    std::vector<TwipsRect> destinationRects() const {
        std::vector<TwipsRect> rects;
        for (int n = 2; n <= w->view->highestDestinationIndex(); ++n) {
            const uEndPoint* t = w->view->destinationTile(n);
            rects.push_back({t->Left(), t->Top(), t->Width(), t->Height()});
        }
        return rects;
    }

    std::unique_ptr<LayoutWindow> w = std::make_unique<LayoutWindow>();
};

} // namespace

// Each case a tree as the group file gives it, drawn on a picture 1100 pixels wide (a 1366 wide
// screen), a tile, a key, and the tile the focus goes to ("" for none: it stays; "A|B" where
// two tiles lie equally near).
TEST_F(DesktopLayout, ArrowKeysInATableOfTrees) {
    w->window.resize(1300, 900);
    w->pnlNetworks->Move(3300, 420, 16800, 12000);
    w->picDests->Move(60, 60, 16500, 11000);
    const QByteArray pair = R"(<destination name="Root" visible="1">
            <destination name="A" visible="1">)" +
                            row("A", 3) + R"(</destination>
            <destination name="B" visible="1"/></destination>)";
    const QByteArray three = R"(<destination name="Root" visible="1">)" + row("C", 3) + "</destination>";
    const QByteArray stack = R"(<destination name="Rack" visible="1" childorientation="vertical">)" +
                             row("R", 3) + "</destination>";
    const struct {
        const char* what;
        QByteArray tree;
        const char* from;
        Qt::Key key;
        const char* to;
    } cases[] = {
        // A grandchild lies nearer the root's centre line than either child: Down still stops at
        // the first row of children.
        {"down from a parent reaches its first child row", pair, "Root", Qt::Key_Down, "A|B"},
        {"down from a child reaches its own children", pair, "A", Qt::Key_Down, "A2"},
        {"left from a child goes to its neighbour, not its parent", pair, "B", Qt::Key_Left, "A"},
        {"right along a row", pair, "A1", Qt::Key_Right, "A2"},
        {"up from a child to the row above, the tile nearest its column", pair, "A3", Qt::Key_Up, "A"},
        {"up from the second row to the parent", pair, "B", Qt::Key_Up, "Root"},
        {"nothing above the root", pair, "Root", Qt::Key_Up, ""},
        {"left from the middle of a row", three, "C2", Qt::Key_Left, "C1"},
        {"right from the middle of a row", three, "C2", Qt::Key_Right, "C3"},
        {"nothing right of the end of a row", three, "C3", Qt::Key_Right, ""},
        {"down the middle of a row of three", three, "Root", Qt::Key_Down, "C2"},
        {"down from a vertical parent to its first child", stack, "Rack", Qt::Key_Down, "R1"},
        {"down a stack", stack, "R1", Qt::Key_Down, "R2"},
        {"up a stack", stack, "R3", Qt::Key_Up, "R2"},
        {"up from the first of a stack to its parent", stack, "R1", Qt::Key_Up, "Rack"},
        {"sources: right in a row", pair, "S1", Qt::Key_Right, "S2"},
        {"sources: down a column", pair, "S2", Qt::Key_Down, "S4"},
        {"sources: left at the edge", pair, "S3", Qt::Key_Left, ""},
        {"sources: up a column", pair, "S3", Qt::Key_Up, "S1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        w->list.groups.clear();
        w->list.add(destinations(c.tree));
        w->view->DrawGroup(1);
        flushDeletes();
        const uEndPoint* from = tile(QString::fromLatin1(c.from));
        ASSERT_TRUE(from);
        const uEndPoint* to = from->neighbourTile(c.key);
        const QString reached = to ? to->Endpoint()->endpointName() : QString();
        const QStringList expected = QString::fromLatin1(c.to).split(QLatin1Char('|'));
        EXPECT_TRUE(expected.contains(reached)) << "reached \"" << reached.toStdString() << "\"";
    }
}

// The area grows (a maximize after the first paint): the same tiles, links and all, move to the
// layout of the new width, the connectors follow them, and nothing moves on a resize that keeps
// the size.
TEST_F(DesktopLayout, AResizeLaysTheTreeOutAgain) {
    w->list.add(destinations(R"(<destination name="Root" visible="1" mode="onderanet35">)" + row("D", 3) +
                             "</destination>"));
    w->view->DrawGroup(1);
    const std::vector<QPointer<uEndPoint>> before(w->view->destinationTiles().begin() + 2,
                                                  w->view->destinationTiles().end());
    QSignalSpy opened(before.front().data(), &uEndPoint::ConnectionOpened);
    const double narrow = w->picDests->ScaleWidth();

    w->window.resize(1400, 600);
    w->pnlNetworks->Move(3300, 420, 18000, 6315);
    w->picDests->Move(60, 60, 17800, 5175);
    const double wide = w->picDests->ScaleWidth();
    ASSERT_GT(wide, narrow + 5000);

    TreeShape shape;
    shape.nodes.resize(4);
    shape.nodes[0].maxHorizSiblings = 3;
    shape.nodes[0].children = {1, 2, 3};
    const std::vector<TwipsRect> expected = layoutTree(shape, roundTwips(wide), 1515, 1455);
    EXPECT_EQ(destinationRects(), expected);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i].data(), w->view->destinationTile(int(i) + 2)) << "tile " << i + 2 << " is kept";
    EXPECT_EQ(opened.count(), 0) << "no link opened again";

    // The connectors run from the moved root to the moved children.
    ASSERT_EQ(w->picDests->lines().size(), 3 * 3);
    for (int j = 0; j < 3; ++j) {
        const auto c = connectorLines(expected[0], expected[size_t(j) + 1], kOrientationHorizontal);
        ASSERT_TRUE(c);
        const uPictureArea::LineItem& last = w->picDests->lines()[j * 3 + 2];
        EXPECT_EQ(last.x2, c->lines[2].x2);
        EXPECT_EQ(last.y2, c->lines[2].y2);
    }

    const std::vector<TwipsRect> laidOut = destinationRects();
    w->picDests->Move(60, 60, 17800, 5175);
    EXPECT_EQ(destinationRects(), laidOut);
}

// A hundred children in a row, and a hundred stacked: no two tiles overlap, none sticks out of
// the picture, the picture scrolls to every one of them, and each has its connector, far past
// 32,767 twips.
TEST_F(DesktopLayout, AHundredChildrenLayOutApartAndConnected) {
    for (const char* orientation : {"horizontal", "vertical"}) {
        SCOPED_TRACE(orientation);
        w->list.groups.clear();
        w->list.add(destinations("<destination name=\"Root\" visible=\"1\" childorientation=\"" +
                                 QByteArray(orientation) + "\">" + row("K", 100) + "</destination>"));
        w->view->DrawGroup(1);
        flushDeletes();
        ASSERT_EQ(w->view->highestDestinationIndex(), 102);

        const std::vector<TwipsRect> tiles = destinationRects();
        const bool horizontal = QByteArray(orientation) == "horizontal";
        EXPECT_EQ(layoutFaults(tiles, w->picDests->ScaleWidth()), 0);
        double right = 0, bottom = 0;
        for (const TwipsRect& r : tiles) {
            right = std::max(right, r.left + r.width);
            bottom = std::max(bottom, r.top + r.height);
        }
        EXPECT_GT(horizontal ? right : bottom, 32767);
        EXPECT_LE(right, w->picDests->ScaleWidth());
        EXPECT_LE(bottom, w->picDests->ScaleHeight());
        const QScrollBar* bar = horizontal ? w->picDests->view()->horizontalScrollBar()
                                           : w->picDests->view()->verticalScrollBar();
        EXPECT_GE(bar->maximum(),
                  twipsToPixels(horizontal ? right : bottom) - twipsToPixels(horizontal ? 7635 : 5175));

        EXPECT_EQ(w->view->skippedConnectors(), 0);
        EXPECT_EQ(w->picDests->lines().size(), 100 * (horizontal ? 3 : 2));
        // The last child's connector ends at the last child.
        const TwipsRect& last = tiles.back();
        const uPictureArea::LineItem& end = w->picDests->lines().back();
        if (horizontal) {
            EXPECT_EQ(end.x2, roundTwips(last.left + 750));
            EXPECT_EQ(end.y2, roundTwips(last.top));
        } else {
            EXPECT_EQ(end.x2, roundTwips(roundTwips(last.left + 750) - 1515 / 2.0));
            EXPECT_EQ(end.y2, roundTwips(last.top + 1455 / 2.0));
        }
    }
}
