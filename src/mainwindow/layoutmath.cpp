#include "mainwindow/layoutmath.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/numbers.h"

namespace GroupLayout {

namespace {

// Rounds into a connector coordinate; false when it lies beyond the largest picture.
bool toCoordinate(double value, qint32& out) {
    const double r = ::roundHalfEven(value);
    if (!std::isfinite(r) || r < -double(kMaxPictureTwips) || r > double(kMaxPictureTwips))
        return false;
    out = static_cast<qint32>(r);
    return true;
}

} // namespace

qint32 roundTwips(double value) {
    return ::roundHalfEven(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
}

NodeLayout layoutNode(const NodeInput& in) {
    NodeLayout out;
    out.centreX = in.isRoot ? roundTwips(in.width / 2.0) : in.centreX;
    out.left = out.centreX - in.tileWidth / 2;
    out.top = in.top;
    out.childTop = roundTwips(in.top + kRowFactor * in.tileHeight);
    out.startX = out.centreX;
    if (in.childCount < 1)
        return out;

    // A node with children always has at least one sibling slot; guard the division anyway.
    const qint32 siblings = std::max<qint32>(1, in.maxHorizSiblings);
    out.slot = roundTwips(static_cast<double>(in.width) / siblings);
    const qint64 slot = out.slot;
    const bool vertical = in.childOrientation == kOrientationVertical;
    // Integer products, as 32-bit values; computed wide so no intermediate can overflow.
    if (!vertical)
        out.startX = roundTwips(out.centreX - static_cast<double>(slot * in.childCount) / 2);

    out.children.reserve(static_cast<size_t>(in.childCount));
    for (qint32 j = 1; j <= in.childCount; ++j) {
        ChildCall call;
        call.width = out.slot;
        if (vertical) {
            call.centreX = roundTwips(out.startX + in.tileWidth / 2);
            call.top = roundTwips(out.childTop + kVerticalPitch * in.tileHeight * (j - 1));
        } else {
            call.centreX = roundTwips(static_cast<double>(out.startX + slot * (j - 1)) + out.slot / 2.0);
            call.top = out.childTop;
        }
        out.children.push_back(call);
    }
    return out;
}

std::optional<Connector> connectorLines(const TwipsRect& parent, const TwipsRect& child,
                                        qint32 parentOrientation) {
    qint32 x1 = 0, yb = 0, x2 = 0, ct = 0;
    if (!toCoordinate(parent.left + parent.width / 2, x1) ||
        !toCoordinate(parent.top + kParentBottomOffset, yb) || !toCoordinate(child.left + kChildOffset, x2) ||
        !toCoordinate(child.top, ct))
        return std::nullopt;

    Connector c;
    if (parentOrientation == kOrientationVertical) {
        qint32 ym = 0;
        if (!toCoordinate(x1 - parent.width / 4, x1) || !toCoordinate(ct + parent.height / 2, ym) ||
            !toCoordinate(x2 - parent.width / 2, x2))
            return std::nullopt;
        c.count = 2;
        c.lines[0] = {x1, yb, x1, ym};
        c.lines[1] = {x1, ym, x2, ym};
    } else {
        qint32 yj = 0;
        if (!toCoordinate(static_cast<double>(yb) + kElbowDrop, yj))
            return std::nullopt;
        c.count = 3;
        c.lines[0] = {x1, yb, x1, yj};
        c.lines[1] = {x1, yj, x2, yj};
        c.lines[2] = {x2, yj, x2, ct};
    }
    return c;
}

qint32 sourceFirstTop(double captionTop, double captionHeight) {
    return roundTwips(captionTop + captionHeight + kSourceGap);
}

qint32 sourceColumnWidth(double panelWidth) {
    return roundTwips((panelWidth - kSourceMargins) / 2);
}

double sourceLeft(int tileNumber, qint32 columnWidth) {
    return tileNumber % 2 != 0 ? kSourceLeftMargin : columnWidth + kSourceRightColumnOffset;
}

qint32 sourceNextRowTop(double tileTop, double tileHeight) {
    return roundTwips(tileTop + tileHeight + kSourceGap);
}

std::vector<TwipsRect> sourceGrid(int count, double captionTop, double captionHeight, double panelWidth) {
    std::vector<TwipsRect> grid;
    grid.reserve(static_cast<size_t>(std::max(0, count)));
    qint32 top = sourceFirstTop(captionTop, captionHeight);
    const qint32 colW = sourceColumnWidth(panelWidth);
    for (int i = 1; i <= count; ++i) {
        const TwipsRect r{sourceLeft(i, colW), static_cast<double>(top), static_cast<double>(colW),
                          kSourceTileHeight};
        grid.push_back(r);
        if (i % 2 == 0)
            top = sourceNextRowTop(r.top, r.height);
    }
    return grid;
}

std::vector<TwipsRect> layoutTree(const TreeShape& tree, qint32 width, double tileWidth, double tileHeight) {
    std::vector<TwipsRect> out(tree.nodes.size());
    if (tree.nodes.empty())
        return out;
    struct Call {
        int node;
        ChildCall at;
    };
    std::vector<Call> stack{{0, ChildCall{0, kRootTop, width}}};
    while (!stack.empty()) {
        const Call call = stack.back();
        stack.pop_back();
        const TreeShape::Node& node = tree.nodes[size_t(call.node)];
        NodeInput in;
        in.centreX = call.at.centreX;
        in.top = call.at.top;
        in.width = call.at.width;
        in.isRoot = call.node == 0;
        in.tileWidth = tileWidth;
        in.tileHeight = tileHeight;
        in.childCount = qint16(std::min<size_t>(node.children.size(), 32767));
        in.maxHorizSiblings = node.maxHorizSiblings;
        in.childOrientation = node.childOrientation;
        const NodeLayout layout = layoutNode(in);
        out[size_t(call.node)] = {layout.left, layout.top, tileWidth, tileHeight};
        // Reverse order on the stack, so children come off it in child order.
        for (size_t j = layout.children.size(); j-- > 0;)
            stack.push_back({node.children[j], layout.children[j]});
    }
    return out;
}

namespace {

// Faults (tiles that overlap another or stick out of the picture) and how much they overlap or
// stick out, in square twips. Tiles of one size: two tiles whose corners share a cell of that
// size overlap, and a tile can overlap only tiles whose corners lie in its own or a neighbouring
// cell; a crowded cell is a fault of its own, so a few looks per cell are enough.
std::pair<int, double> measureFaults(const std::vector<TwipsRect>& tiles, double pictureWidth) {
    if (tiles.empty())
        return {0, 0};
    const double cellW = std::max(1.0, tiles.front().width);
    const double cellH = std::max(1.0, tiles.front().height);
    const auto cellOf = [&](const TwipsRect& r) {
        return std::pair<qint64, qint64>(qint64(std::floor(r.left / cellW)),
                                         qint64(std::floor(r.top / cellH)));
    };
    std::vector<std::pair<std::pair<qint64, qint64>, size_t>> cells;
    cells.reserve(tiles.size());
    for (size_t i = 0; i < tiles.size(); ++i)
        cells.push_back({cellOf(tiles[i]), i});
    std::sort(cells.begin(), cells.end());
    int faults = 0;
    double amount = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const TwipsRect& r = tiles[i];
        const double outside = std::max(0.0, -r.left) + std::max(0.0, r.left + r.width - pictureWidth);
        bool fault = outside > 0;
        amount += outside * r.height;
        const auto cell = cellOf(r);
        for (qint64 dx = -1; dx <= 1; ++dx) {
            for (qint64 dy = -1; dy <= 1; ++dy) {
                const std::pair<qint64, qint64> at(cell.first + dx, cell.second + dy);
                auto it = std::lower_bound(cells.begin(), cells.end(), std::make_pair(at, size_t(0)));
                for (int looked = 0; it != cells.end() && it->first == at && looked < 4; ++it, ++looked) {
                    if (it->second == i)
                        continue;
                    const TwipsRect& o = tiles[it->second];
                    const double w = std::min(r.left + r.width, o.left + o.width) - std::max(r.left, o.left);
                    const double h = std::min(r.top + r.height, o.top + o.height) - std::max(r.top, o.top);
                    if (w > 0 && h > 0) {
                        fault = true;
                        amount += w * h;
                    }
                }
            }
        }
        faults += fault ? 1 : 0;
    }
    return {faults, amount};
}

} // namespace

int layoutFaults(const std::vector<TwipsRect>& tiles, double pictureWidth) {
    return measureFaults(tiles, pictureWidth).first;
}

PictureSize neededPicture(const TreeShape& tree, qint32 areaWidth, double tileWidth, double tileHeight) {
    PictureSize size;
    if (tree.nodes.empty())
        return size;
    constexpr qint32 kWidest = kMaxPictureTwips;
    // How much the tiles overlap (or stick out) at a width, each counted wider by gap on its
    // right: 0 when none do.
    const auto overlapAt = [&](qint32 w, double gap) {
        std::vector<TwipsRect> tiles = layoutTree(tree, w, tileWidth, tileHeight);
        for (TwipsRect& r : tiles)
            r.width += gap;
        return measureFaults(tiles, w + gap).second;
    };

    qint32 width = std::max<qint32>(1, areaWidth);
    if (overlapAt(width, 0) > 0 && width < kWidest) {
        // A picture widened anyway keeps neighbouring tiles apart, not just off each other.
        const auto faultAt = [&](qint32 w) { return overlapAt(w, kWidenedGapTwips); };
        double best = faultAt(width);
        // Double until nothing overlaps (or the widest picture), then narrow down to the smallest
        // width that does as well.
        qint32 below = width;
        qint32 good = width;
        while (best > 0 && good < kWidest) {
            const qint32 w = qint32(std::min<qint64>(kWidest, qint64(good) * 2));
            const double o = faultAt(w);
            if (o >= best)
                break; // wider no longer helps
            below = good;
            good = w;
            best = o;
        }
        while (good - below > 15) {
            const qint32 mid = below + (good - below) / 2;
            if (faultAt(mid) <= best)
                good = mid;
            else
                below = mid;
        }
        width = good;
    }
    // The tree is centred on the picture's width: that width is the one laid out here.
    size.width = width;
    double bottom = 0;
    for (const TwipsRect& r : layoutTree(tree, width, tileWidth, tileHeight))
        bottom = std::max(bottom, r.top + r.height);
    size.height = roundTwips(bottom) + kPictureMargin;
    return size;
}

} // namespace GroupLayout
