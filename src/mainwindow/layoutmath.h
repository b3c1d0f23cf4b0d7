#pragma once
// The arithmetic of a group's layout, in twips, free of widgets so it can be checked on its own.
//
// "Rounded" always means rounded to the nearest whole twip with halves going to the even
// neighbour, the way the original platform converts a fraction to an integer (2176.5 -> 2176,
// 3817.5 -> 3818). roundTwips() is the one place that does it.

#include <QtGlobal>
#include <array>
#include <optional>
#include <vector>

namespace GroupLayout {

// Fixed values of the layout, twips unless stated.
constexpr qint32 kRootTop = 285;
constexpr double kRowFactor = 1.3;     // parent top to its first row of children, in tile heights
constexpr double kVerticalPitch = 1.1; // between the tops of stacked children, in tile heights
constexpr qint32 kParentBottomOffset = 1455;
constexpr qint32 kChildOffset = 750;
constexpr qint32 kElbowDrop = 200;
constexpr int kLineWidthPixels = 3;
constexpr double kCaptionBarHeight = 255;
constexpr double kSourceTileHeight = 600;
constexpr qint32 kSourceGap = 30;
constexpr double kSourceMargins = 150; // 60 left, 30 between the columns, 60 right
constexpr double kSourceLeftMargin = 60;
constexpr double kSourceRightColumnOffset = 90; // the right column starts at colW + 90

constexpr qint32 kOrientationHorizontal = 0;
constexpr qint32 kOrientationVertical = 1;

// Nearest whole number, halves to even; saturates at the 32-bit limits (NaN gives 0).
qint32 roundTwips(double value);

struct TwipsRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool operator==(const TwipsRect&) const = default;
};

// One destination node, as DrawDestinationNode sees it.
struct NodeInput {
    qint32 centreX = 0;
    qint32 top = 0;
    qint32 width = 0;     // the width its subtree may use
    bool isRoot = false;  // no parent: centred on width / 2
    double tileWidth = 0; // the node's own tile
    double tileHeight = 0;
    qint16 childCount = 0; // NumberChildEndPoints
    qint16 maxHorizSiblings = 0;
    qint32 childOrientation = kOrientationHorizontal;
};

// Arguments of the recursive call for one child.
struct ChildCall {
    qint32 centreX = 0;
    qint32 top = 0;
    qint32 width = 0;
    bool operator==(const ChildCall&) const = default;
};

struct NodeLayout {
    qint32 centreX = 0; // after the root's re-centring
    double left = 0;    // centreX - tileWidth / 2, not rounded
    double top = 0;
    qint32 childTop = 0;
    qint32 slot = 0; // 0 without children
    qint32 startX = 0;
    std::vector<ChildCall> children; // in child order
};

// Where a node's tile goes and what each of its children is given.
NodeLayout layoutNode(const NodeInput& in);

// The largest picture, in twips, either way: the largest widget the toolkit makes (16,777,215
// pixels) at 15 twips to the pixel. Tiles and connector lines reach that far; the picture grows
// no further.
constexpr qint32 kMaxPictureTwips = 16777215 * 15;

// A connector line in twips, as whole values the picture area is given.
struct Segment {
    qint32 x1 = 0;
    qint32 y1 = 0;
    qint32 x2 = 0;
    qint32 y2 = 0;
    bool operator==(const Segment&) const = default;
};

struct Connector {
    int count = 0; // 2 for a vertical parent, 3 otherwise
    std::array<Segment, 3> lines{};
};

// The lines from a parent tile to one child tile. Every coordinate is rounded and must lie
// within kMaxPictureTwips of the origin either way; a connector that would leave that range is
// not drawable (nullopt) rather than wrapped to a wrong place.
std::optional<Connector> connectorLines(const TwipsRect& parent, const TwipsRect& child,
                                        qint32 parentOrientation);

// Source grid: two columns under the caption, rows 630 apart.
qint32 sourceFirstTop(double captionTop, double captionHeight);
qint32 sourceColumnWidth(double panelWidth);
double sourceLeft(int tileNumber, qint32 columnWidth); // 1-based: odd left column, even right
qint32 sourceNextRowTop(double tileTop, double tileHeight);
// The whole grid for tiles 1..count (element 0 is tile 1).
std::vector<TwipsRect> sourceGrid(int count, double captionTop, double captionHeight, double panelWidth);

// The shape of a destination tree, as much as its layout needs, in pre-order (element 0 the root).
struct TreeShape {
    struct Node {
        qint16 maxHorizSiblings = 0;
        qint32 childOrientation = kOrientationHorizontal;
        std::vector<int> children; // indices into nodes, in child order
    };
    std::vector<Node> nodes;
};

// Every tile of the tree laid out on a picture of the given width, in pre-order, exactly as the
// drawing places them.
std::vector<TwipsRect> layoutTree(const TreeShape& tree, qint32 width, double tileWidth, double tileHeight);

// Pairs of overlapping tiles, plus tiles that stick out past the picture's left or right edge.
int layoutFaults(const std::vector<TwipsRect>& tiles, double pictureWidth);

struct PictureSize {
    qint32 width = 0;
    qint32 height = 0;
};

// The picture a tree needs: the area's width when no tiles overlap in it, else the smallest width
// at which neighbouring tiles lie at least kWidenedGapTwips apart (or, where width alone cannot
// part them, the fewest overlap); the height reaches below the lowest tile.
PictureSize neededPicture(const TreeShape& tree, qint32 areaWidth, double tileWidth, double tileHeight);

// Room left below and beside the lowest and rightmost tiles of a grown picture.
constexpr qint32 kPictureMargin = 60;
// The least room between neighbouring tiles of a widened picture (four pixels).
constexpr qint32 kWidenedGapTwips = 60;

} // namespace GroupLayout
