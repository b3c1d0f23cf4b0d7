// Layout arithmetic on its own: the worked examples of a group's tree and grid, in twips.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mainwindow/layoutmath.h"

using namespace GroupLayout;

namespace {

// Half of this width is 757.5, so a tile centred on a whole twip has its left edge on a half twip,
// which brings the rounding rules into play.
constexpr double kTileW = 1515;
constexpr double kTileH = 1455;

// The centre is passed as 0 because layoutNode works out a root's centre from the width: 7635
// gives 3818.
NodeInput rootInput(qint32 width, qint16 children, qint16 maxSiblings, qint32 orientation) {
    NodeInput in;
    in.centreX = 0;
    in.top = kRootTop;
    in.width = width;
    in.isRoot = true;
    in.tileWidth = kTileW;
    in.tileHeight = kTileH;
    in.childCount = children;
    in.maxHorizSiblings = maxSiblings;
    in.childOrientation = orientation;
    return in;
}

// Turns a parent's ChildCall into the input for that child, as a walk down the tree does. The
// child count keeps its default, so the result is a leaf unless the test sets more.
NodeInput childInput(const ChildCall& call) {
    NodeInput in;
    in.centreX = call.centreX;
    in.top = call.top;
    in.width = call.width;
    in.tileWidth = kTileW;
    in.tileHeight = kTileH;
    return in;
}

} // namespace

// An exact half goes to the even side, so 1.5 and 2.5 both give 2. Values beyond qint32 stop at
// its limits, and NaN gives 0.
TEST(LayoutRounding, HalvesGoToTheEvenNeighbour) {
    const struct {
        double in;
        qint32 out;
    } cases[] = {{0.5, 0},
                 {1.5, 2},
                 {2.5, 2},
                 {-0.5, 0},
                 {-1.5, -2},
                 {-2.5, -2},
                 {2.4999, 2},
                 {2.5001, 3},
                 {2176.5, 2176},
                 {3817.5, 3818},
                 {1e12, std::numeric_limits<qint32>::max()},
                 {-1e12, std::numeric_limits<qint32>::min()},
                 {std::nan(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(roundTwips(c.in), c.out) << c.in;
}

// Root with three horizontal children: each child centred in a third of the width.
TEST(DestinationLayout, ThreeHorizontalChildrenShareOneRow) {
    const struct {
        qint32 width;
        qint32 rootCentre;
        qint32 slot;
        qint32 childCentres[3];
    } cases[] = {
        // w / 2 = 3817.5 and w / 6 = 1272.5 round to the even neighbours.
        {7635, 3818, 2545, {1272, 3818, 6362}},
        {9000, 4500, 3000, {1500, 4500, 7500}},
        {7641, 3820, 2547, {1274, 3820, 6368}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const NodeLayout root = layoutNode(rootInput(c.width, 3, 3, kOrientationHorizontal));
        EXPECT_EQ(root.centreX, c.rootCentre);
        // Only the centre is rounded; the left edge keeps its fraction, as in 3818 - 757.5 =
        // 3060.5.
        EXPECT_DOUBLE_EQ(root.left, c.rootCentre - 757.5);
        EXPECT_DOUBLE_EQ(root.top, 285);
        // 285 + 1.3 * 1455 = 2176.5, rounded as a whole.
        EXPECT_EQ(root.childTop, 2176);
        EXPECT_EQ(root.slot, c.slot);
        EXPECT_EQ(root.startX, 0);
        ASSERT_EQ(root.children.size(), 3u);
        for (int j = 0; j < 3; ++j) {
            // Centres lie half a slot, one and a half, and two and a half slots from startX. For
            // width 7635 the third is 2.5 * 2545 = 6362.5, which rounds to 6362.
            EXPECT_EQ(root.children[j], (ChildCall{c.childCentres[j], 2176, c.slot})) << "child " << j + 1;
            const NodeLayout child = layoutNode(childInput(root.children[j]));
            EXPECT_DOUBLE_EQ(child.left, c.childCentres[j] - 757.5);
            EXPECT_DOUBLE_EQ(child.top, 2176);
            EXPECT_TRUE(child.children.empty());
        }
    }
}

TEST(DestinationLayout, HorizontalRowIsCentredUnderANonRootParent) {
    // A child given centre 6362 and slot 2545, with two children of its own and two siblings at
    // most in its subtree: its slot halves and the pair straddles its centre.
    NodeInput in = childInput({6362, 2176, 2545});
    // The two counts do different work: childCount says how many calls come out, maxHorizSiblings
    // divides the width into slots.
    in.childCount = 2;
    in.maxHorizSiblings = 2;
    const NodeLayout n = layoutNode(in);
    EXPECT_EQ(n.centreX, 6362); // only a root is re-centred
    EXPECT_EQ(n.slot, 1272);    // 1272.5 to even
    EXPECT_EQ(n.startX, 5090);  // 6362 - 1272 * 2 / 2
    ASSERT_EQ(n.children.size(), 2u);
    // The first centre is startX plus half a slot, 5090 + 636 = 5726; the next is a whole slot
    // further, 6998.
    EXPECT_EQ(n.children[0], (ChildCall{5726, 4068, 1272})); // round(2176 + 1891.5) = 4068
    EXPECT_EQ(n.children[1], (ChildCall{6998, 4068, 1272}));
}

// A vertical parent stacks its children down its centre line, 1.1 tile heights apart.
TEST(DestinationLayout, VerticalParentStacksChildrenOnItsCentreLine) {
    for (const qint32 width : {7635, 7634, 9000}) {
        SCOPED_TRACE(width);
        // One sibling at most across the subtree means the width is divided by 1, so each stacked
        // child is handed the full width.
        const NodeLayout root = layoutNode(rootInput(width, 3, 1, kOrientationVertical));
        EXPECT_EQ(root.slot, width);
        EXPECT_EQ(root.startX, root.centreX);
        ASSERT_EQ(root.children.size(), 3u);
        // Each top is measured from the first one, not from the rounded top above it. Adding
        // 1600.5 to 3776 would give 5376.5 and so 5376, one twip off.
        const qint32 tops[] = {2176, 3776, 5377}; // 2176 + 1600.5 and 2176 + 3201, rounded
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(root.children[j].top, tops[j]);
            EXPECT_EQ(root.children[j].width, width);
            const NodeLayout child = layoutNode(childInput(root.children[j]));
            // It is the child's left edge, not its middle, that lies on the parent's centre line.
            // The half twip comes from rounding the centre passed down: 3818 + 757.5 = 4575.5
            // becomes 4576, and taking 757.5 off again leaves 3818.5.
            EXPECT_LE(std::abs(child.left - root.centreX), 0.5) << "child " << j + 1;
        }
    }
    // Both directions of the half twip.
    EXPECT_DOUBLE_EQ(layoutNode(childInput(layoutNode(rootInput(7635, 1, 1, 1)).children[0])).left, 3818.5);
    // Here the centre is 3817, and 4574.5 rounds down to 4574, so the edge lands half a twip to
    // the left of the line instead.
    EXPECT_DOUBLE_EQ(layoutNode(childInput(layoutNode(rootInput(7634, 1, 1, 1)).children[0])).left, 3816.5);
}

// With no children and no siblings the slot is 0 rather than a division by zero, while childTop is
// still worked out.
TEST(DestinationLayout, ChildlessNodeHasNoSlot) {
    const NodeLayout n = layoutNode(rootInput(7635, 0, 0, kOrientationHorizontal));
    EXPECT_EQ(n.slot, 0);
    EXPECT_TRUE(n.children.empty());
    EXPECT_EQ(n.childTop, 2176);
}

TEST(ConnectorLines, HorizontalParentElbowsDownToTheChildTop) {
    const TwipsRect root{3060.5, 285, 1515, 1455};
    const TwipsRect first{514.5, 2176, 1515, 1455};
    const auto c = connectorLines(root, first, kOrientationHorizontal);
    ASSERT_TRUE(c.has_value());
    ASSERT_EQ(c->count, 3);
    // The line leaves the middle of the parent's bottom edge, 285 + 1455 = 1740, and turns 200
    // twips below it.
    EXPECT_EQ(c->lines[0], (Segment{3818, 1740, 3818, 1940}));
    EXPECT_EQ(c->lines[1], (Segment{3818, 1940, 1264, 1940})); // 514.5 + 750 = 1264.5 to even
    EXPECT_EQ(c->lines[2], (Segment{1264, 1940, 1264, 2176}));
}

TEST(ConnectorLines, VerticalParentRunsDownFromAQuarterOfItsWidth) {
    const TwipsRect root{3060.5, 285, 1515, 1455};
    const TwipsRect second{3818.5, 3776, 1515, 1455};
    const auto c = connectorLines(root, second, kOrientationVertical);
    ASSERT_TRUE(c.has_value());
    // Two lines are enough, since the second runs sideways at the child's middle height, 4503.5
    // rounded to 4504, and ends about 8 twips before the child's left edge at 3818.5.
    ASSERT_EQ(c->count, 2);
    // x1: 3818 - 378.75; ym: 3776 + 727.5; x2: round(4568.5) - 757.5 = 3810.5 to even.
    EXPECT_EQ(c->lines[0], (Segment{3439, 1740, 3439, 4504}));
    EXPECT_EQ(c->lines[1], (Segment{3439, 4504, 3810, 4504}));
}

// Connectors reach as far as the largest picture, far beyond 16-bit twips; values beyond it make
// the connector undrawable instead of wrapping.
TEST(ConnectorLines, ConnectorsBeyondTheLargestPictureAreRefused) {
    const TwipsRect parent{3060.5, 285, 1515, 1455};
    const double edge = kMaxPictureTwips;
    const struct {
        const char* what;
        TwipsRect child;
        qint32 orientation;
        bool drawable;
    } cases[] = {
        {"child top past 16 bits", {514.5, 40000, 1515, 1455}, 0, true},
        {"child top at the limit, horizontal", {514.5, edge, 1515, 1455}, 0, true},
        {"child top past the limit", {514.5, edge + 1, 1515, 1455}, 0, false},
        {"middle height past the limit, vertical", {3818.5, edge, 1515, 1455}, 1, false},
        {"child far left", {-edge - 800, 2176, 1515, 1455}, 0, false},
        {"child just inside on the left", {-edge - 750, 2176, 1515, 1455}, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(connectorLines(parent, c.child, c.orientation).has_value(), c.drawable) << c.what;

    const TwipsRect low{3060.5, edge - 1000, 1515, 1455}; // yb past the limit
    EXPECT_FALSE(connectorLines(low, {514.5, edge - 100, 1515, 1455}, 0).has_value());

    // A hundred children under one vertical parent: every one is connected, the last at its
    // middle height, some 160,000 twips down.
    const NodeLayout root = layoutNode(rootInput(7635, 100, 1, kOrientationVertical));
    const TwipsRect rootRect{root.left, root.top, kTileW, kTileH};
    for (int j = 0; j < 100; ++j) {
        const NodeLayout child = layoutNode(childInput(root.children[j]));
        const auto c =
            connectorLines(rootRect, {child.left, child.top, kTileW, kTileH}, kOrientationVertical);
        ASSERT_TRUE(c.has_value()) << "child " << j + 1 << " at top " << child.top;
        EXPECT_EQ(c->lines[1].y1, roundTwips(child.top + kTileH / 2)) << "child " << j + 1;
    }
}

TEST(SourceGrid, TwoColumnsUnderTheCaption) {
    // Tiles fill a row before starting the next. The first row begins 30 below the caption, 60 +
    // 255 + 30 = 345, and the next 630 further down, a tile height of 600 plus a gap of 30.
    const auto grid = sourceGrid(3, 60, 255, 3200);
    ASSERT_EQ(grid.size(), 3u);
    EXPECT_EQ(grid[0], (TwipsRect{60, 345, 1525, 600}));
    EXPECT_EQ(grid[1], (TwipsRect{1615, 345, 1525, 600}));
    EXPECT_EQ(grid[2], (TwipsRect{60, 975, 1525, 600}));
    EXPECT_TRUE(sourceGrid(0, 60, 255, 3200).empty());
}

TEST(SourceGrid, ColumnWidthFollowsThePanel) {
    const struct {
        double panelWidth;
        // The column width is (panelWidth - 150) / 2 rounded to even, so 3201 gives 1525.5 and
        // then 1526, and 3203 gives 1526.5 and also 1526. There is no lower bound: 100 gives -25.
        qint32 colW;
    } cases[] = {{3200, 1525}, {3201, 1526}, {3203, 1526}, {150, 0}, {100, -25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panelWidth);
        EXPECT_EQ(sourceColumnWidth(c.panelWidth), c.colW);
        const auto grid = sourceGrid(4, 60, 255, c.panelWidth);
        // The second column starts after the left margin of 60, one column and a gap of 30.
        EXPECT_DOUBLE_EQ(grid[1].left, c.colW + 90.0);
        EXPECT_DOUBLE_EQ(grid[3].top, 975);
    }
    // A caption at a fractional place: the first row is rounded.
    EXPECT_EQ(sourceFirstTop(60.5, 255), 346); // 345.5 to even
}

namespace {

// A root with children in one row (horizontal) or one stack (vertical), all leaves.
TreeShape fan(int children, qint32 orientation) {
    TreeShape tree;
    // Node 0 is the root and children are named by their index in nodes, so the vector needs one
    // entry more than there are children. With none, the root stands alone.
    tree.nodes.resize(size_t(children) + 1);
    tree.nodes[0].maxHorizSiblings = qint16(orientation == kOrientationVertical ? 1 : children);
    tree.nodes[0].childOrientation = orientation;
    for (int i = 1; i <= children; ++i)
        tree.nodes[0].children.push_back(i);
    return tree;
}

// Faults with every tile counted wider by the gap a widened picture keeps on its right.
int gappedFaults(std::vector<TwipsRect> tiles, double width) {
    for (TwipsRect& r : tiles)
        r.width += kWidenedGapTwips;
    return layoutFaults(tiles, width + kWidenedGapTwips);
}

} // namespace

TEST(PictureSize, AWideTreeWidensThePictureJustEnoughAndATallOneOnlyLengthensIt) {
    constexpr double W = 1515, H = 1455;
    const struct {
        const char* what;
        TreeShape tree;
        qint32 area;
        bool widens;
    } cases[] = {
        {"three in a row fit", fan(3, kOrientationHorizontal), 7635, false},
        {"eight in a row do not", fan(8, kOrientationHorizontal), 7635, true},
        {"a stack of twelve is only tall", fan(12, kOrientationVertical), 7635, false},
        {"a single tile", fan(0, kOrientationHorizontal), 7635, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PictureSize need = neededPicture(c.tree, c.area, W, H);
        const std::vector<TwipsRect> tiles = layoutTree(c.tree, need.width, W, H);
        EXPECT_EQ(layoutFaults(tiles, need.width), 0) << "no tile overlaps another or leaves the picture";
        double bottom = 0;
        for (const TwipsRect& r : tiles)
            bottom = std::max(bottom, r.top + r.height);
        EXPECT_EQ(need.height, roundTwips(bottom) + kPictureMargin);
        if (c.widens) {
            EXPECT_GT(need.width, c.area);
            EXPECT_EQ(gappedFaults(tiles, need.width), 0) << "neighbours are kept apart";
            EXPECT_GT(gappedFaults(layoutTree(c.tree, need.width - 30, W, H), need.width - 30), 0)
                << "a narrower picture would do";
        } else {
            EXPECT_EQ(need.width, c.area);
        }
    }
    // The rows and stacks of the drawing itself: the root centred, the stack on its centre line.
    const std::vector<TwipsRect> stack = layoutTree(fan(2, kOrientationVertical), 7635, W, H);
    EXPECT_DOUBLE_EQ(stack[0].left, 3818 - 757.5);
    EXPECT_DOUBLE_EQ(stack[1].left, 3818.5);
    EXPECT_DOUBLE_EQ(stack[2].top, roundTwips(roundTwips(285 + 1.3 * H) + 1.1 * H));
}

// Forty and a hundred children in a row: the picture grows past 16-bit twips until no tiles
// overlap, and no wider than needed.
TEST(PictureSize, ARowOfAHundredFitsWithoutOverlap) {
    for (const int children : {40, 100}) {
        SCOPED_TRACE(children);
        const TreeShape tree = fan(children, kOrientationHorizontal);
        const PictureSize need = neededPicture(tree, 7635, 1515, 1455);
        EXPECT_GT(need.width, 32767);
        EXPECT_LE(need.width, kMaxPictureTwips);
        EXPECT_EQ(gappedFaults(layoutTree(tree, need.width, 1515, 1455), need.width), 0);
        EXPECT_GT(gappedFaults(layoutTree(tree, need.width - 30, 1515, 1455), need.width - 30), 0);
    }
}

TEST(PictureSize, FaultsCountOverlapsAndTilesOutsideThePicture) {
    const std::vector<TwipsRect> tiles = {
        {0, 0, 100, 100}, {99, 0, 100, 100}, {300, 0, 100, 100}, {-1, 300, 100, 100}, {950, 300, 100, 100}};
    // The first two tiles share one twip and add two to the count. The last ends at 950 + 100 =
    // 1050, outside the width of 1000.
    EXPECT_EQ(layoutFaults(tiles, 1000), 4); // two overlapping, one left of 0, one past 1000
    EXPECT_EQ(layoutFaults({{0, 0, 100, 100}, {100, 0, 100, 100}, {0, 100, 100, 100}}, 1000), 0)
        << "touching is not overlapping";
}
