/*
 * Spreads the widgets of a surface over a few child widgets, the blocks, cut so that their boxes
 * do not overlap. partitionRects() forms groups from rectangles alone; plan() uses them to hand
 * out blocks before the widgets exist, and arrange() moves live widgets in. The static lookups let
 * callers treat the surface as if the blocks were not there. Blocks and widgets are held through
 * QPointer, so one deleted elsewhere reads as null and is skipped.
 */
#include "outside/widgets/tileblocks.h"

#include <QApplication>
#include <QHash>
#include <QRegion>
#include <QSet>
#include <QVariant>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <utility>

#include "outside/widgets/accessibility.h"

namespace {

constexpr const char* kBlocksProperty = "konvelTileBlocks";

int startOf(const QRect& r, bool down) {
    return down ? r.y() : r.x();
}
int endOf(const QRect& r, bool down) {
    return down ? r.y() + r.height() : r.x() + r.width();
}

// Sorts items along one axis and finds the cut nearest the middle that no rectangle crosses: the
// number of items before it (-1 for none) and how far it lies from the middle.
std::pair<int, int> cutAlong(const std::vector<QRect>& rects, std::vector<int>& items, bool down) {
    std::sort(items.begin(), items.end(), [&](int a, int b) {
        const int sa = startOf(rects[size_t(a)], down), sb = startOf(rects[size_t(b)], down);
        return sa != sb ? sa < sb : a < b;
    });
    const int n = int(items.size());
    int best = -1, balance = INT_MAX;
    int reach = INT_MIN;
    for (int i = 0; i + 1 < n; ++i) {
        // reach is the farthest end so far, as an early long rectangle may pass several later
        // ones. Spans 0 to 30, 10 to 20 and 30 to 40 part only before the third, where touching
        // edges count as parted.
        reach = std::max(reach, endOf(rects[size_t(items[size_t(i)])], down));
        if (reach <= startOf(rects[size_t(items[size_t(i) + 1])], down)) {
            // Twice the distance from the middle, which stays whole for odd counts: of 5 items,
            // cuts after 2 and after 3 both give 1, and the earlier one is kept.
            const int off = std::abs(2 * (i + 1) - n);
            if (off < balance)
                best = i + 1, balance = off;
        }
    }
    return {best, balance};
}

} // namespace

// Splits groups from a pending list rather than by recursion, so many lopsided cuts do not deepen
// the call stack. A cut leaves items on both sides, so the groups shrink and the loop ends.
std::vector<std::vector<int>> partitionRects(const std::vector<QRect>& rects, int most) {
    most = std::max(1, most);
    std::vector<std::vector<int>> groups;
    std::vector<std::vector<int>> pending(1);
    pending.front().resize(rects.size());
    std::iota(pending.front().begin(), pending.front().end(), 0);
    while (!pending.empty()) {
        std::vector<int> items = std::move(pending.back());
        pending.pop_back();
        // Only an empty rects leads here. The last sort calls front(), which needs every group
        // filled.
        if (items.empty())
            continue;
        if (int(items.size()) > most) {
            std::vector<int> across = items, down = items;
            const auto [atX, offX] = cutAlong(rects, across, false);
            const auto [atY, offY] = cutAlong(rects, down, true);
            if (atX >= 0 || atY >= 0) {
                // The cut nearer the middle wins, and a tie goes to the one between rows: eight
                // equal tiles in two rows of four are split into the two rows.
                const bool byY = atX < 0 || (atY >= 0 && offY <= offX);
                std::vector<int>& sorted = byY ? down : across;
                const int at = byY ? atY : atX;
                pending.emplace_back(sorted.begin() + at, sorted.end());
                pending.emplace_back(sorted.begin(), sorted.begin() + at);
                continue;
            }
            // Nothing parts them (tiles laid over each other): they stay together.
        }
        // The cuts left the indices sorted by position. arrange() needs them ascending to stack
        // widgets in the order it was given.
        std::sort(items.begin(), items.end());
        groups.push_back(std::move(items));
    }
    std::sort(groups.begin(), groups.end(),
              [](const auto& a, const auto& b) { return a.front() < b.front(); });
    return groups;
}

TileBlock::TileBlock(QWidget* surface)
    : QWidget(surface) {
    setObjectName(QStringLiteral("tileBlock"));
    setFocusPolicy(Qt::NoFocus);
}

TileBlocks::TileBlocks(QWidget* surface)
    : QObject(surface)
    , m_surface(surface) {
    surface->setProperty(kBlocksProperty, QVariant::fromValue<QObject*>(this));
    // Assistive tools see the tiles on the surface, not in the blocks.
    installAccessibleRoles();
}

TileBlocks::~TileBlocks() {
    // of() follows this property and would otherwise return a deleted object.
    if (m_surface)
        m_surface->setProperty(kBlocksProperty, QVariant());
}

QWidget* TileBlocks::surface() const {
    return m_surface;
}

QList<TileBlock*> TileBlocks::blocks() const {
    QList<TileBlock*> out;
    for (const QPointer<TileBlock>& block : m_blocks)
        if (block)
            out.append(block);
    return out;
}

TileBlocks* TileBlocks::of(const QWidget* surface) {
    if (!surface)
        return nullptr;
    return qobject_cast<TileBlocks*>(surface->property(kBlocksProperty).value<QObject*>());
}

bool TileBlocks::isBlock(const QObject* object) {
    return qobject_cast<const TileBlock*>(object) != nullptr;
}

QWidget* TileBlocks::surfaceOf(const QWidget* widget) {
    QWidget* up = widget ? widget->parentWidget() : nullptr;
    while (up && isBlock(up))
        up = up->parentWidget();
    return up;
}

QRect TileBlocks::rectOnSurface(const QWidget* widget) {
    if (!widget)
        return {};
    QRect r = widget->geometry();
    for (const QWidget* up = widget->parentWidget(); up && isBlock(up); up = up->parentWidget())
        r.translate(up->pos());
    return r;
}

QList<QWidget*> TileBlocks::widgetsOn(const QWidget* surface) {
    QList<QWidget*> out;
    if (!surface)
        return out;
    for (QObject* child : surface->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !isBlock(w))
            out.append(w);
    // Checking the present parent leaves out a widget moved elsewhere since arrange(), and keeps
    // one put back directly on the surface from being listed twice. A widget made in a planned
    // block appears only after arrange() has recorded it.
    if (const TileBlocks* blocks = of(surface))
        for (const QPointer<QWidget>& w : blocks->m_widgets)
            if (w && isBlock(w->parentWidget()) && surfaceOf(w) == surface)
                out.append(w);
    return out;
}

TileBlock* TileBlocks::newBlock() {
    auto* block = new TileBlock(m_surface);
    // Below whatever else lies on the surface, as the tiles were.
    block->lower();
    block->show();
    m_blocks.append(block);
    return block;
}

int TileBlocks::blockSize(size_t n) {
    // The square root passes 128 above 16384 widgets: 40000 aim at 200 to a block, so about 200
    // blocks of 200 tiles to search.
    return std::max(kLeastBlock, int(std::ceil(std::sqrt(double(n)))));
}

void TileBlocks::fit(TileBlock* block, const QRect& box) {
    if (box.isEmpty()) {
        block->setGeometry(0, 0, 0, 0);
        block->clearMask();
    } else {
        // The block reaches from the origin to the far corner of the box, and the mask leaves only
        // the box. A box of 100 by 50 at 300, 200 gives a block of 400 by 250.
        block->setGeometry(0, 0, std::max(0, box.x() + box.width()), std::max(0, box.y() + box.height()));
        block->setMask(QRegion(box));
    }
    block->show();
}

// Existing blocks are used first, whatever they hold, and are cut to the planned rectangles only.
// arrange() has to follow once the widgets exist. Without a surface every entry is null.
std::vector<TileBlock*> TileBlocks::plan(const std::vector<QRect>& rects) {
    std::vector<TileBlock*> blockOf(rects.size(), nullptr);
    if (!m_surface)
        return blockOf;
    QList<TileBlock*> spare = blocks();
    for (const std::vector<int>& group : partitionRects(rects, blockSize(rects.size()))) {
        TileBlock* block = spare.isEmpty() ? newBlock() : spare.takeFirst();
        QRect box;
        for (int i : group) {
            blockOf[size_t(i)] = block;
            box |= rects[size_t(i)];
        }
        fit(block, box);
    }
    return blockOf;
}

// Reads all rectangles before anything moves, then groups them, picks and sizes a block for each
// group, and moves only the widgets whose block changes. Null entries are dropped first, so live
// and rects share the indices that the groups hold.
void TileBlocks::arrange(const QList<QWidget*>& widgets) {
    if (!m_surface)
        return;
    std::vector<QWidget*> live;
    std::vector<QRect> rects;
    live.reserve(size_t(widgets.size()));
    rects.reserve(size_t(widgets.size()));
    for (QWidget* w : widgets) {
        if (!w)
            continue;
        live.push_back(w);
        rects.push_back(rectOnSurface(w));
    }
    const std::vector<std::vector<int>> groups = partitionRects(rects, blockSize(live.size()));

    // Each group keeps the block that holds most of its widgets already: laid out again, few move.
    std::vector<TileBlock*> blockOf(groups.size(), nullptr);
    // A block serves one group. Groups choose in order, so an earlier group whose best block holds
    // 40 of its widgets gets it before a later one with 90 there; the later one takes its next
    // best or a spare.
    QSet<TileBlock*> taken;
    for (size_t g = 0; g < groups.size(); ++g) {
        QHash<TileBlock*, int> held;
        // Blocks given up by release() may still hold widgets while they wait for deletion. They
        // are no longer in m_blocks and must not be chosen.
        for (int i : groups[g])
            if (auto* block = qobject_cast<TileBlock*>(live[size_t(i)]->parentWidget());
                block && m_blocks.contains(block))
                ++held[block];
        TileBlock* best = nullptr;
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            if (!taken.contains(it.key()) && (!best || it.value() > held.value(best)))
                best = it.key();
        if (best) {
            blockOf[g] = best;
            taken.insert(best);
        }
    }
    QList<TileBlock*> spare;
    for (const QPointer<TileBlock>& block : m_blocks)
        if (block && !taken.contains(block))
            spare.append(block);
    // New blocks receive their widgets in group order and so need no restacking below.
    QSet<TileBlock*> fresh;
    for (TileBlock*& block : blockOf) {
        if (block)
            continue;
        if (spare.isEmpty()) {
            block = newBlock();
            fresh.insert(block);
        } else {
            block = spare.takeFirst();
        }
    }

    // Each block at the origin, cut to its tiles' box, before the tiles come in.
    for (size_t g = 0; g < groups.size(); ++g) {
        QRect box;
        for (int i : groups[g])
            box |= rects[size_t(i)];
        fit(blockOf[g], box);
    }

    QSet<TileBlock*> refilled;
    QWidget* focus = QApplication::focusWidget();
    for (size_t g = 0; g < groups.size(); ++g) {
        TileBlock* block = blockOf[g];
        for (int i : groups[g]) {
            QWidget* w = live[size_t(i)];
            if (w->parentWidget() == block)
                continue;
            // setParent() hides the widget and costs it the focus, so both are noted first.
            // isVisible() would not do here: it is false under a hidden surface even for a widget
            // that was told to show.
            const bool shown = !w->isHidden();
            const bool focused = focus && (w == focus || w->isAncestorOf(focus));
            w->setParent(block);
            w->setVisible(shown);
            if (focused)
                focus->setFocus(Qt::OtherFocusReason);
            refilled.insert(block);
        }
    }
    // A block that held widgets before and took others stacks them in their order again, so that
    // of two tiles laid over each other the later one lies on top, as on a surface of their own.
    for (size_t g = 0; g < groups.size(); ++g)
        if (refilled.contains(blockOf[g]) && !fresh.contains(blockOf[g]))
            for (int i : groups[g])
                live[size_t(i)]->raise();

    // The listed widgets have left these blocks by now. A widget that was not in the list but
    // still sits in one is deleted with it.
    for (TileBlock* block : spare) {
        block->hide();
        block->deleteLater();
        m_blocks.removeAll(block);
    }
    m_widgets.clear();
    m_widgets.reserve(qsizetype(live.size()));
    for (QWidget* w : live)
        m_widgets.append(w);
}

void TileBlocks::release() {
    for (const QPointer<TileBlock>& block : m_blocks) {
        if (!block)
            continue;
        block->hide();
        block->deleteLater();
    }
    // Emptied at once, so that a following plan() or arrange() makes new blocks. Widgets that are
    // to survive must be moved out before the event loop carries out the deletion.
    m_blocks.clear();
    m_widgets.clear();
}
