#pragma once
// Tiles on one surface, held in a few transparent blocks. Qt looks for the widget under the
// pointer among a parent's direct children one by one (and so does a repaint for the widgets it
// touches): with thousands of tiles directly on one surface, every pointer motion costs as much
// as there are tiles. Held in blocks of at most a few hundred whose rectangles never overlap, the
// search goes through the blocks, then through the tiles of one block.
//
// Every block lies at the surface's origin, cut to its tiles' bounding box by a mask: a tile keeps
// its coordinates (geometry(), pos(), twips) in the surface's terms, and a point outside a block's
// box passes it by. A block draws nothing and takes no focus; a click where it holds no tile goes
// on to the surface, as an ignored mouse event goes to the parent. Assistive tools do not see the
// blocks: there the tiles are the surface's own children, in their order.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

// A block: a plain widget that draws nothing and takes no focus.
class TileBlock : public QWidget {
    Q_OBJECT
public:
    explicit TileBlock(QWidget* surface);
};

class TileBlocks : public QObject {
    Q_OBJECT
public:
    // Blocks for the widgets of surface (the blocks' parent); owned by it.
    explicit TileBlocks(QWidget* surface);
    ~TileBlocks() override;

    // Puts the widgets, each a child of the surface or of one of its blocks, into blocks by where
    // they lie now, and keeps their order for widgetsOn(). Call it again after they moved. A
    // widget that changes block keeps its focus and whether it is shown.
    void arrange(const QList<QWidget*>& widgets);
    // Blocks for widgets that are going to lie at the given rectangles (before they exist, so
    // each can be made in its block): the block for each rectangle. arrange() still decides.
    std::vector<TileBlock*> plan(const std::vector<QRect>& rects);
    // Forgets the widgets; the blocks go later (deleteLater), with whatever they still hold.
    void release();

    QWidget* surface() const;
    // The blocks in use, for tests and benchmarks.
    QList<TileBlock*> blocks() const;

    // The blocks of a surface, or nullptr for a surface without.
    static TileBlocks* of(const QWidget* surface);
    static bool isBlock(const QObject* object);
    // The widget a tile lies on, passing over the blocks that hold it.
    static QWidget* surfaceOf(const QWidget* widget);
    // A tile's rectangle on its surface.
    static QRect rectOnSurface(const QWidget* widget);
    // Every widget on the surface in its order: the surface's own children (blocks left out), then
    // the arranged ones.
    static QList<QWidget*> widgetsOn(const QWidget* surface);

    // The most widgets a block takes: the square root of their number, at least this.
    static constexpr int kLeastBlock = 128;

private:
    TileBlock* newBlock();
    // The most widgets a block takes, for n of them.
    static int blockSize(size_t n);
    // Each block at the origin, cut to box.
    static void fit(TileBlock* block, const QRect& box);

    QPointer<QWidget> m_surface;
    QList<QPointer<TileBlock>> m_blocks;
    QList<QPointer<QWidget>> m_widgets;
};

// Groups of rectangles (indices into rects, ascending) whose bounding boxes do not overlap, each
// of at most `most` where straight cuts between the rectangles can part them that finely.
std::vector<std::vector<int>> partitionRects(const std::vector<QRect>& rects, int most);
