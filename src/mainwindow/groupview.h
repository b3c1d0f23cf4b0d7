#pragma once
// Draws one group: the source tiles as a two-column grid in the source panel, the destination
// tree as tiles joined by connector lines in the picture area, and opens every tile's link.
//
// Tile numbers: sources 1..N (0 is the hidden source template), destinations 2..M+1 (1 is the
// hidden destination template). A record's UserCtlIndex holds the number of its tile.
//
// A group may be drawn again from inside a tile's send (the send runs pending events), so old
// tiles are destroyed with deleteLater() and every loop here re-reads the array on each step and
// stops when a nested drawing replaced the tiles.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <functional>
#include <vector>

#include "outside/widgets/tileblocks.h"

class cEndpoint;
class cGroup;
class iGroupList;
class uEndPoint;
class uPanel3;
class uPictureArea;
class ScrolledCanvas;

// What the view needs from the main window. Nothing is owned.
struct GroupViewHost {
    const iGroupList* groups = nullptr;               // GroupList, numbered from 1
    std::function<void(qint16)> setCurrentGroupIndex; // CurrentGroupIndex
    uPictureArea* picDests = nullptr;
    uPanel3* pnlSources = nullptr;
    uPanel3* pnlSourceCaption = nullptr;
};

class GroupView : public QObject {
    Q_OBJECT
public:
    using TileArray = QList<QPointer<uEndPoint>>;

    // Creates the two hidden templates in the source panel and the picture area.
    explicit GroupView(const GroupViewHost& host, QObject* parent = nullptr);
    ~GroupView() override;

    // Draws the group at index (1-based); an index outside the list, or a list never filled,
    // changes nothing.
    void DrawGroup(qint16 index);
    // A group of more than kSlicedAbove destination tiles is drawn in slices, one per event-loop
    // turn, so that the window keeps answering. Until the last slice the picture holds the tiles
    // made so far, in number order. Anything that needs every tile finishes the drawing first:
    // an input event to any widget does so by itself (the view watches them while slices are
    // pending), and finishDrawing() makes the rest at once. A new drawing or ClearTiles drops the
    // pending slices.
    static constexpr int kSlicedAbove = 2000;
    // For tests: slice groups of more than `above` tiles, `tilesPerSlice` tiles a turn (0: by
    // time). setSlicing(kSlicedAbove, 0) restores the default.
    static void setSlicing(int above, int tilesPerSlice);
    void finishDrawing();
    bool drawingPending() const { return m_sliced; }
    // Destroys every live tile (destinations from the highest number down, then sources); the
    // templates stay.
    void ClearTiles();
    void DrawDestinationNode(cEndpoint* node, qint32 centreX, qint32 top, qint32 width);
    void DrawSources(cEndpoint* root);
    // Places the source tiles in two columns of the source panel's current width.
    void PlaceSources();
    // The source panel was resized: the caption follows its width, the tiles are placed again.
    void pnlSourcesResize();

    // The tile arrays, templates included (sourceTiles()[0], destinationTiles()[1]).
    const TileArray& sourceTiles() const { return ctlSource; }
    const TileArray& destinationTiles() const { return ctlEndPoint; }
    // Highest number in use: 0 without live sources, 1 without live destinations.
    int highestSourceIndex() const { return int(ctlSource.size()) - 1; }
    int highestDestinationIndex() const { return int(ctlEndPoint.size()) - 1; }
    // A live tile, or nullptr for a number outside 1.. / 2.. the highest (templates are not live).
    uEndPoint* sourceTile(int i) const;
    uEndPoint* destinationTile(int n) const;
    uEndPoint* sourceTemplate() const { return ctlSource.value(0); }
    uEndPoint* destinationTemplate() const { return ctlEndPoint.value(1); }
    // Every live destination tile, in number order.
    QList<uEndPoint*> liveDestinationTiles() const;
    // The destination tiles lie on the picture's canvas, held in blocks of a few hundred
    // (TileBlocks) so that finding the tile under the pointer does not grow with their number: a
    // tile's parent is a block, not the canvas. A tile's rectangle on the canvas, also for a source
    // tile on its own canvas; the same as its geometry(), as every block lies at the origin.
    static QRect rectOnCanvas(const uEndPoint* tile);
    TileBlocks* destinationBlocks() const { return m_destBlocks; }
    // Connectors of the last layout that were left out because they reach beyond the largest
    // picture (GroupLayout::kMaxPictureTwips).
    int skippedConnectors() const { return m_skippedConnectors; }
    // Lays the drawn destination tree out again for the picture area's current size: the same
    // tiles, with their links, moved; the connectors drawn anew. The area's own resize calls it.
    void relayoutDestinations();
    // Twips a shown vertical scroll bar takes from the source column, 0 while it needs none. The
    // window widens the source panel by as much, so the bar never narrows a tile.
    double sourceBarTwips() const { return m_sourceBarTwips; }
    // The scrolling surface of the source panel, where the source tiles live.
    ScrolledCanvas* sourceView() const { return m_sourceView; }
    // The width the source grid is laid out in: the source panel's, less a scroll bar shown.
    double sourceGridWidth() const;

    // Template places and the reference tile size.
    static constexpr double kSourceTemplateLeft = 60, kSourceTemplateTop = 480;
    static constexpr double kSourceTemplateWidth = 2055, kSourceTemplateHeight = 1035;
    static constexpr double kDestTemplateLeft = 5640, kDestTemplateTop = 3780;
    static constexpr double kDestTemplateWidth = 1515, kDestTemplateHeight = 1455;
    // Tile numbers are 16-bit (UserCtlIndex); a tree larger than this is drawn up to it. Kept
    // below the 16-bit maximum, like the loader's cap on children.
    static constexpr int kMaxTileNumber = 32766;

signals:
    // A live tile was made, before its record is bound: connect its events here.
    void tileCreated(uEndPoint* tile, bool isSource, int index);
    // The source column's vertical scroll bar came or went (sourceBarTwips changed).
    void sourceBarChanged();
    // Every live tile is about to go (they are deleted later).
    void tilesClearing();
    // A drawing made in slices has made its last tile, its links and its sources.
    void drawingFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The drawing itself, for the group DrawGroup found at index.
    void drawGroupAt(qint16 index, cGroup* group);
    // The last step of every drawing, whole or in slices: the group's sources.
    void drawSourcesOf(cGroup* group);
    uEndPoint* newTileFrom(uEndPoint* templ, QWidget* block = nullptr);
    // Draws every connector and opens every destination link, in tile number order. False when a
    // nested drawing replaced the tiles meanwhile.
    bool connectDestinations();
    void openSourceLinks();
    void destroyTile(QPointer<uEndPoint>& tile);
    // Puts the destination tiles into blocks by where they lie now.
    void arrangeDestinationBlocks();
    // Makes the blocks for where the tree's tiles are going to lie, so that each tile is made in
    // its block rather than moved there.
    // Returns the number of tiles the tree is going to have.
    int planDestinationBlocks(cEndpoint* root);

    // Sizes the picture for the group's destination tree before it is drawn.
    void sizePicture(cEndpoint* root);
    // Moves the live tiles of node's subtree to their places for the given arguments.
    void placeDestinationNode(cEndpoint* node, qint32 centreX, qint32 top, qint32 width);
    // The connector lines from tile n to its children's tiles; counts those left out.
    void drawConnectorsFrom(int n, int& firstSkippedFrom, int& firstSkippedTo);
    void logSkippedConnectors(int firstSkippedFrom, int firstSkippedTo) const;
    void pictureResized();
    // Fits the source column's scroll area to its tiles (while a group is drawn, to the tiles it
    // is going to have).
    void fitSourceView();

    // One destination still to be made, with its layout arguments, as the recursion would pass
    // them.
    struct PendingNode {
        QPointer<cEndpoint> node;
        qint32 centreX = 0, top = 0, width = 0;
    };
    // Makes node's tile, binds its record and places it; the layout of its children, in order,
    // goes to children. Null when no tile was made, or when a nested drawing replaced the tiles.
    uEndPoint* makeDestinationTile(cEndpoint* node, qint32 centreX, qint32 top, qint32 width,
                                   std::vector<PendingNode>& children);
    // Makes pending tiles until the budget (ms; negative: no limit) is spent, then, once none is
    // left, the rest of the drawing. False when a nested drawing replaced this one.
    bool drawSlice(int budgetMs);
    // After the last tile: blocks, connectors, links, sources, as a one-pass drawing ends.
    void completeSlicedDrawing();
    void stopSlicing();
    // What a drawing does once done: the pending source count goes, a changed size lays out anew.
    void finishedDrawingTail();

    GroupViewHost m_host;
    ScrolledCanvas* m_sourceView = nullptr;
    QPointer<TileBlocks> m_destBlocks; // owned by the picture's canvas
    // While a group is drawn: the block planned for each destination (element 0 for tile 2).
    std::vector<QPointer<TileBlock>> m_plannedBlocks;
    TileArray ctlSource;
    TileArray ctlEndPoint;
    // Changes whenever the tiles are cleared, so a loop can tell that a nested drawing ran.
    quint64 m_generation = 0;
    int m_skippedConnectors = 0;
    double m_sourceBarTwips = 0;
    // The picture area's size (pixels) the tree was last laid out for; a drawing in progress.
    QSize m_laidOutFor;
    int m_drawing = 0;
    // While a group is drawn: the number of source tiles it is going to have.
    int m_pendingSources = 0;
    // A drawing in slices: the tiles still to make (a stack, the next on top), the group's index.
    std::vector<PendingNode> m_todo;
    qint16 m_slicedIndex = 0;
    // A slice is running (finishDrawing inside it leaves the rest to it).
    bool m_inSlice = false;
    bool m_sliced = false;
    QTimer m_sliceTimer;
    static inline int s_slicedAbove = kSlicedAbove;
    static inline int s_sliceTiles = 0;
};
