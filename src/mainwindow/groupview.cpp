#include "mainwindow/groupview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "endpoint/endpoint.h"
#include "endpoint/group.h"
#include "groups/cgroups.h"
#include "link/endpointlink.h"
#include "mainwindow/layoutmath.h"
#include "mainwindow/picturearea.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/scrolledcanvas.h"
#include "outside/widgets/tileblocks.h"
#include "support/debuglog.h"
#include "tile/endpointtile.h"

using namespace GroupLayout;

namespace {

void logLine(const QString& text, int indentAction = qnNone) {
    DebugPrint(text, dbmNormal, indentAction);
}

// "Start <name>" now, "Finish <name>" on every way out.
class LoggedUnit {
public:
    explicit LoggedUnit(const char* name)
        : m_name(QLatin1String(name)) {
        logLine(QLatin1String("Start ") + m_name, qnIndent);
    }
    ~LoggedUnit() { logLine(QLatin1String("Finish ") + m_name, qnOutdent); }
    LoggedUnit(const LoggedUnit&) = delete;
    LoggedUnit& operator=(const LoggedUnit&) = delete;

private:
    QString m_name;
};

TwipsRect rectOf(const uEndPoint* tile) {
    return {tile->Left(), tile->Top(), tile->Width(), tile->Height()};
}

// The tile surfaces are hidden while a group is drawn and shown again when it is done, also when
// a drawing inside replaced it. A tile shown into a visible surface asks the display server where
// the mouse is and searches the surface for the widget under it, and one hidden there marks its
// place for repainting: over thousands of tiles both grow with the square of their number. Shown
// with their surface, the tiles are shown in one go and the surface is painted once.
class SurfacesHidden {
public:
    explicit SurfacesHidden(std::initializer_list<QWidget*> surfaces) {
        for (QWidget* surface : surfaces) {
            if (surface && surface->isVisible()) {
                surface->hide();
                m_surfaces.emplace_back(surface);
            }
        }
    }
    ~SurfacesHidden() {
        for (const QPointer<QWidget>& surface : m_surfaces)
            if (surface)
                surface->show();
    }
    SurfacesHidden(const SurfacesHidden&) = delete;
    SurfacesHidden& operator=(const SurfacesHidden&) = delete;

private:
    std::vector<QPointer<QWidget>> m_surfaces;
};

// Counts a drawing or a layout in progress, so that the resizes it causes lay nothing out.
class DrawingUnderway {
public:
    explicit DrawingUnderway(int& depth)
        : m_depth(depth) {
        ++m_depth;
    }
    ~DrawingUnderway() { --m_depth; }
    DrawingUnderway(const DrawingUnderway&) = delete;
    DrawingUnderway& operator=(const DrawingUnderway&) = delete;

private:
    int& m_depth;
};

// The tree's shape in pre-order, the order of the tile numbers.
TreeShape treeShape(cEndpoint* root) {
    TreeShape shape;
    std::vector<std::pair<cEndpoint*, int>> stack{{root, -1}};
    while (!stack.empty() && int(shape.nodes.size()) < GroupView::kMaxTileNumber - 1) {
        const auto [node, parent] = stack.back();
        stack.pop_back();
        const int index = int(shape.nodes.size());
        shape.nodes.emplace_back();
        if (parent >= 0)
            shape.nodes[size_t(parent)].children.push_back(index);
        const qint16 count = node->NumberChildEndPoints();
        if (count > 0) {
            shape.nodes.back().maxHorizSiblings = node->MaxNumberHorizSiblings();
            shape.nodes.back().childOrientation = node->ChildOrientation();
        }
        for (qint16 j = count; j >= 1; --j)
            if (cEndpoint* child = node->ChildEndpoints(j))
                stack.push_back({child, index});
    }
    return shape;
}

// What the layout needs of node and its tile, for the arguments of its (recursive) placing.
NodeInput nodeInput(const cEndpoint* node, const uEndPoint* tile, qint32 centreX, qint32 top, qint32 width) {
    NodeInput in;
    in.centreX = centreX;
    in.top = top;
    in.width = width;
    in.isRoot = node->ParentEndpoint() == nullptr;
    in.tileWidth = tile->Width();
    in.tileHeight = tile->Height();
    in.childCount = node->NumberChildEndPoints();
    if (in.childCount > 0) {
        in.maxHorizSiblings = node->MaxNumberHorizSiblings();
        in.childOrientation = node->ChildOrientation();
    }
    return in;
}

// A slice's share of an event-loop turn; the paint it causes comes on top. The first, made with
// the surfaces hidden, is shorter: the first paint of the picture follows it.
constexpr int kSliceMs = 15;
constexpr int kFirstSliceMs = 5;

} // namespace

GroupView::GroupView(const GroupViewHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host) {
    Q_ASSERT(m_host.picDests && m_host.pnlSources && m_host.pnlSourceCaption);

    // The source tiles scroll under the caption when the column is longer than the panel.
    m_sourceView = new ScrolledCanvas(m_host.pnlSources);
    m_sourceView->setObjectName(QStringLiteral("sourceView"));
    m_sourceView->lower();
    fitSourceView();

    auto* sourceTemplate = new uEndPoint(m_sourceView->canvas());
    sourceTemplate->setObjectName(QStringLiteral("ctlSource_0"));
    sourceTemplate->hide();
    sourceTemplate->Move(kSourceTemplateLeft, kSourceTemplateTop, kSourceTemplateWidth,
                         kSourceTemplateHeight);
    ctlSource.append(sourceTemplate);

    m_destBlocks = new TileBlocks(m_host.picDests->canvas());
    auto* destTemplate = new uEndPoint(m_host.picDests->canvas());
    destTemplate->setObjectName(QStringLiteral("ctlEndPoint_1"));
    destTemplate->hide();
    destTemplate->Move(kDestTemplateLeft, kDestTemplateTop, kDestTemplateWidth, kDestTemplateHeight);
    ctlEndPoint.append(nullptr); // destinations are numbered from 2
    ctlEndPoint.append(destTemplate);

    // A tree is laid out for the picture area's size at every moment, also when the window is
    // maximized (or resized) after the group was drawn.
    connect(m_host.picDests, &uPictureArea::Resize, this, &GroupView::pictureResized);

    m_sliceTimer.setSingleShot(true);
    m_sliceTimer.setInterval(0);
    connect(&m_sliceTimer, &QTimer::timeout, this, [this] {
        if (drawSlice(kSliceMs) && !m_todo.empty())
            m_sliceTimer.start();
        finishedDrawingTail();
    });
}

// The tiles belong to their Qt parents, the source panel and the picture area.
GroupView::~GroupView() {
    stopSlicing();
}

uEndPoint* GroupView::sourceTile(int i) const {
    if (i < 1 || i >= ctlSource.size())
        return nullptr;
    return ctlSource.at(i).data();
}

uEndPoint* GroupView::destinationTile(int n) const {
    if (n < 2 || n >= ctlEndPoint.size())
        return nullptr;
    return ctlEndPoint.at(n).data();
}

QList<uEndPoint*> GroupView::liveDestinationTiles() const {
    QList<uEndPoint*> tiles;
    for (int n = 2; n <= highestDestinationIndex(); ++n)
        if (uEndPoint* tile = destinationTile(n))
            tiles.append(tile);
    return tiles;
}

QRect GroupView::rectOnCanvas(const uEndPoint* tile) {
    return TileBlocks::rectOnSurface(tile);
}

void GroupView::arrangeDestinationBlocks() {
    if (!m_destBlocks)
        return;
    QList<QWidget*> tiles;
    for (uEndPoint* tile : liveDestinationTiles())
        tiles.append(tile);
    m_destBlocks->arrange(tiles);
}

void GroupView::DrawGroup(qint16 index) {
    const iGroupList* groups = m_host.groups;
    if (!groups || groups->GroupCount() < 1 || index < 1 || index > groups->GroupCount())
        return;
    cGroup* group = groups->GroupAt(index);
    if (!group)
        return;

    LoggedUnit unit("DrawGroup");
    {
        const DrawingUnderway drawing(m_drawing);
        const uEndPoint::LogoLookupScope logos;
        drawGroupAt(index, group);
    }
    finishedDrawingTail();
}

void GroupView::finishedDrawingTail() {
    if (m_drawing > 0 || drawingPending())
        return; // the drawing this one ran inside, or the last slice, finishes the work
    m_pendingSources = 0;
    // The area changed size while the group was drawn (a window maximized meanwhile).
    if (m_host.picDests->size() != m_laidOutFor)
        relayoutDestinations();
}

void GroupView::finishDrawing() {
    // A slice running now (this came from an event pass inside it) finishes on its own.
    if (!m_sliced || m_inSlice)
        return;
    m_sliceTimer.stop();
    drawSlice(-1);
    finishedDrawingTail();
}

bool GroupView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
        // What the operator does next acts on the whole group.
        if (m_sliced && watched->isWidgetType())
            finishDrawing();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void GroupView::setSlicing(int above, int tilesPerSlice) {
    s_slicedAbove = above;
    s_sliceTiles = tilesPerSlice;
}

void GroupView::stopSlicing() {
    m_sliceTimer.stop();
    m_todo.clear();
    if (m_sliced && qApp)
        qApp->removeEventFilter(this);
    m_sliced = false;
}

bool GroupView::drawSlice(int budgetMs) {
    if (!m_sliced)
        return true;
    const quint64 generation = m_generation;
    const bool wasInSlice = m_inSlice;
    m_inSlice = true;
    bool current = true;
    {
        const DrawingUnderway drawing(m_drawing);
        const uEndPoint::LogoLookupScope logos;
        QElapsedTimer clock;
        clock.start();
        std::vector<PendingNode> children;
        int made = 0;
        const auto spent = [&] {
            ++made;
            if (budgetMs < 0)
                return false;
            if (s_sliceTiles > 0)
                return made > s_sliceTiles;
            return made % 8 == 0 && clock.elapsed() >= budgetMs;
        };
        while (!m_todo.empty() && !spent()) {
            const PendingNode next = m_todo.back();
            m_todo.pop_back();
            if (!next.node)
                continue;
            makeDestinationTile(next.node, next.centreX, next.top, next.width, children);
            if (generation != m_generation) {
                current = false;
                break;
            }
            // The stack's top is the next tile number, as the recursion numbers them.
            m_todo.insert(m_todo.end(), children.rbegin(), children.rend());
        }
        if (current && m_todo.empty())
            completeSlicedDrawing();
        current = current && generation == m_generation;
    }
    m_inSlice = wasInSlice;
    return current;
}

void GroupView::completeSlicedDrawing() {
    stopSlicing();
    const quint64 generation = m_generation;
    // As a one-pass drawing ends at its root, then draws the sources.
    m_plannedBlocks.clear();
    arrangeDestinationBlocks();
    if (!connectDestinations())
        return;
    cGroup* group = m_host.groups ? m_host.groups->GroupAt(m_slicedIndex) : nullptr;
    if (!group)
        return;
    drawSourcesOf(group);
    if (generation == m_generation)
        emit drawingFinished();
}

void GroupView::drawGroupAt(qint16 index, cGroup* group) {
    const iGroupList* groups = m_host.groups;
    if (m_host.setCurrentGroupIndex)
        m_host.setCurrentGroupIndex(index);
    m_host.picDests->Cls();
    const SurfacesHidden hidden({m_sourceView->canvas(), m_host.picDests->canvas()});
    ClearTiles();
    const quint64 generation = m_generation;
    m_skippedConnectors = 0;
    // A group is shown from its top left corner.
    for (QScrollArea* area :
         {static_cast<QScrollArea*>(m_host.picDests->view()), static_cast<QScrollArea*>(m_sourceView)}) {
        area->horizontalScrollBar()->setValue(0);
        area->verticalScrollBar()->setValue(0);
    }

    // A group file may lack either tree: the other one is still drawn, the missing one leaves
    // its region empty but for its caption.
    // The source column's scroll bar, and with it the width left to the picture, is known
    // before the tree is laid out: the tree is then laid out once.
    const cEndpoint* sourceRoot = group->mclsSourceGroup();
    m_pendingSources = sourceRoot ? sourceRoot->NumberChildEndPoints() : 0;
    fitSourceView();
    m_laidOutFor = m_host.picDests->size();
    sizePicture(group->mclsDestinationGroup());
    const int tileCount = planDestinationBlocks(group->mclsDestinationGroup());
    if (cEndpoint* destinations = group->mclsDestinationGroup()) {
        const qint32 width = roundTwips(m_host.picDests->ScaleWidth());
        if (tileCount > s_slicedAbove) {
            // The first slice now, while the surfaces are hidden; the rest in later turns.
            m_todo.push_back({destinations, 0, kRootTop, width});
            m_slicedIndex = index;
            m_sliced = true;
            qApp->installEventFilter(this);
            if (drawSlice(kFirstSliceMs) && !m_todo.empty())
                m_sliceTimer.start();
            return;
        }
        DrawDestinationNode(destinations, 0, kRootTop, width);
    } else {
        logLine(QStringLiteral("DrawGroup: the group has no destination tree"));
    }
    if (generation != m_generation)
        return; // drawn again from inside; that drawing is complete

    // Looked up again: a handler that ran meanwhile may have rebuilt the catalogue.
    group = groups->GroupAt(index);
    if (!group)
        return;
    drawSourcesOf(group);
}

void GroupView::drawSourcesOf(cGroup* group) {
    if (cEndpoint* sources = group->mclsSourceGroup())
        DrawSources(sources);
    else
        logLine(QStringLiteral("DrawGroup: the group has no source tree"));
}

void GroupView::destroyTile(QPointer<uEndPoint>& tile) {
    if (!tile)
        return;
    // The tile may still be inside one of its own handlers; it goes once that has returned, and
    // raises nothing in the meantime, so no handler sees a number that is no longer in use.
    tile->blockSignals(true);
    // Its link closes now: until the deferred delete its socket would be one more for every
    // event pass to poll, and a reply could still reach the record through the old tile.
    if (EndpointLink* link = tile->link())
        link->Terminate();
    tile->hide();
    tile->deleteLater();
    tile.clear();
}

void GroupView::ClearTiles() {
    LoggedUnit unit("ClearTiles");
    ++m_generation;
    stopSlicing();
    emit tilesClearing();
    while (ctlEndPoint.size() > 2) {
        destroyTile(ctlEndPoint.last());
        ctlEndPoint.removeLast();
    }
    while (ctlSource.size() > 1) {
        destroyTile(ctlSource.last());
        ctlSource.removeLast();
    }
    m_plannedBlocks.clear();
    if (m_destBlocks)
        m_destBlocks->release();
}

uEndPoint* GroupView::newTileFrom(uEndPoint* templ, QWidget* block) {
    // In the block planned for it, else on the template's surface; laid out, the destination
    // tiles are put into blocks by where they lie.
    auto* tile = new uEndPoint(block ? block : TileBlocks::surfaceOf(templ));
    tile->hide();
    tile->Move(templ->Left(), templ->Top(), templ->Width(), templ->Height());
    return tile;
}

uEndPoint* GroupView::makeDestinationTile(cEndpoint* node, qint32 centreX, qint32 top, qint32 width,
                                          std::vector<PendingNode>& children) {
    children.clear();
    if (!node)
        return nullptr;
    const int n = highestDestinationIndex() + 1;
    if (n > kMaxTileNumber) {
        logLine(
            QStringLiteral("DrawDestinationNode: no tile number left for '%1'").arg(node->endpointName()));
        return nullptr;
    }
    const quint64 generation = m_generation;
    const QPointer<cEndpoint> guard(node);
    auto stale = [&] { return generation != m_generation || !guard; };

    const size_t planned = size_t(n - 2);
    uEndPoint* tile = newTileFrom(
        destinationTemplate(), planned < m_plannedBlocks.size() ? m_plannedBlocks[planned].data() : nullptr);
    tile->setObjectName(QStringLiteral("ctlEndPoint_%1").arg(n));
    ctlEndPoint.append(tile);
    emit tileCreated(tile, false, n);
    if (stale())
        return nullptr;
    tile->setEndpoint(node);
    if (stale())
        return nullptr;
    node->setUserCtlIndex(qint16(n));
    node->setHighlit(false); // clears the whole subtree; Selected stays as it was
    if (stale())
        return nullptr;

    const NodeInput in = nodeInput(node, tile, centreX, top, width);
    const NodeLayout layout = layoutNode(in);

    tile->Move(layout.left, layout.top);
    // A hidden endpoint keeps its tile, its place, its connectors and its link.
    tile->setVisible(node->endpointIsVisible());

    children.reserve(size_t(std::max(0, int(in.childCount))));
    for (int j = 1; j <= in.childCount; ++j) {
        const ChildCall& call = layout.children[size_t(j - 1)];
        children.push_back({node->ChildEndpoints(qint16(j)), call.centreX, call.top, call.width});
    }
    return tile;
}

void GroupView::DrawDestinationNode(cEndpoint* node, qint32 centreX, qint32 top, qint32 width) {
    if (!node)
        return;
    const quint64 generation = m_generation;
    const QPointer<cEndpoint> guard(node);
    const bool isRoot = node->ParentEndpoint() == nullptr;
    std::vector<PendingNode> children;
    if (!makeDestinationTile(node, centreX, top, width, children))
        return;
    for (const PendingNode& child : children) {
        DrawDestinationNode(child.node, child.centreX, child.top, child.width);
        if (generation != m_generation || !guard)
            return;
    }

    if (isRoot) {
        m_plannedBlocks.clear();
        arrangeDestinationBlocks();
        connectDestinations();
    }
}

void GroupView::drawConnectorsFrom(int n, int& firstSkippedFrom, int& firstSkippedTo) {
    const uEndPoint* t = destinationTile(n);
    cEndpoint* r = t ? t->Endpoint() : nullptr;
    if (!r)
        return;
    uPictureArea* pic = m_host.picDests;
    const TwipsRect parentRect = rectOf(t);
    const qint32 orientation = r->ChildOrientation();
    const int children = r->NumberChildEndPoints();
    for (int j = 1; j <= children; ++j) {
        cEndpoint* child = r->ChildEndpoints(qint16(j));
        const uEndPoint* c = child ? destinationTile(child->UserCtlIndex()) : nullptr;
        if (!c || c->Endpoint() != child)
            continue; // the child got no tile (tile numbers ran out)
        const std::optional<Connector> lines = connectorLines(parentRect, rectOf(c), orientation);
        if (!lines) {
            if (m_skippedConnectors++ == 0) {
                firstSkippedFrom = n;
                firstSkippedTo = child->UserCtlIndex();
            }
            continue;
        }
        for (int k = 0; k < lines->count; ++k) {
            const Segment& s = lines->lines[size_t(k)];
            pic->Line(s.x1, s.y1, s.x2, s.y2);
        }
    }
}

void GroupView::logSkippedConnectors(int firstSkippedFrom, int firstSkippedTo) const {
    if (m_skippedConnectors > 0)
        logLine(
            QStringLiteral("Connectors beyond the largest picture not drawn: %1 (the first from tile %2 to "
                           "tile %3)")
                .arg(m_skippedConnectors)
                .arg(firstSkippedFrom)
                .arg(firstSkippedTo));
}

bool GroupView::connectDestinations() {
    m_host.picDests->setDrawWidth(kLineWidthPixels);
    const quint64 generation = m_generation;
    int firstSkippedFrom = 0, firstSkippedTo = 0;

    const int highest = highestDestinationIndex();
    for (int n = 2; n <= highest; ++n) {
        if (generation != m_generation)
            return false;
        const QPointer<uEndPoint> t = destinationTile(n);
        if (!t)
            continue;
        drawConnectorsFrom(n, firstSkippedFrom, firstSkippedTo);
        t->OpenConnection();
        if (!t || generation != m_generation)
            return false;
        t->UpdateConnectedState();
    }
    logSkippedConnectors(firstSkippedFrom, firstSkippedTo);
    return true;
}

void GroupView::placeDestinationNode(cEndpoint* node, qint32 centreX, qint32 top, qint32 width) {
    uEndPoint* tile = node ? destinationTile(node->UserCtlIndex()) : nullptr;
    if (!tile || tile->Endpoint() != node)
        return;
    const NodeInput in = nodeInput(node, tile, centreX, top, width);
    const NodeLayout layout = layoutNode(in);
    tile->Move(layout.left, layout.top);
    for (int j = 1; j <= in.childCount; ++j) {
        const ChildCall& call = layout.children[size_t(j - 1)];
        placeDestinationNode(node->ChildEndpoints(qint16(j)), call.centreX, call.top, call.width);
    }
}

void GroupView::relayoutDestinations() {
    const uEndPoint* rootTile = destinationTile(2);
    cEndpoint* root = rootTile ? rootTile->Endpoint() : nullptr;
    if (!root || m_drawing > 0 || m_sliced)
        return;
    const DrawingUnderway layout(m_drawing);
    uPictureArea* pic = m_host.picDests;
    m_laidOutFor = pic->size();
    // Sizing the picture afresh passes through the area's own size: the view is scrolled back to
    // where it was after.
    QScrollBar* across = pic->view()->horizontalScrollBar();
    QScrollBar* down = pic->view()->verticalScrollBar();
    const int x = across->value(), y = down->value();
    sizePicture(root);
    placeDestinationNode(root, 0, kRootTop, roundTwips(pic->ScaleWidth()));
    arrangeDestinationBlocks();
    pic->Cls();
    pic->setDrawWidth(kLineWidthPixels);
    m_skippedConnectors = 0;
    int firstSkippedFrom = 0, firstSkippedTo = 0;
    for (int n = 2; n <= highestDestinationIndex(); ++n)
        drawConnectorsFrom(n, firstSkippedFrom, firstSkippedTo);
    logSkippedConnectors(firstSkippedFrom, firstSkippedTo);
    across->setValue(x);
    down->setValue(y);
}

void GroupView::pictureResized() {
    // A drawing in slices lays itself out again once its last tile is made.
    if (m_drawing == 0 && !drawingPending() && m_host.picDests->size() != m_laidOutFor)
        relayoutDestinations();
}

void GroupView::DrawSources(cEndpoint* root) {
    if (!root)
        return;
    LoggedUnit unit("DrawSources");
    const quint64 generation = m_generation;
    const QPointer<cEndpoint> guard(root);
    auto stale = [&] { return generation != m_generation || !guard; };

    const int count = root->NumberChildEndPoints();
    for (int b = 1; b <= count; ++b) {
        uEndPoint* tile = sourceTile(b);
        if (!tile) {
            tile = newTileFrom(sourceTemplate());
            tile->setObjectName(QStringLiteral("ctlSource_%1").arg(b));
            while (ctlSource.size() <= b)
                ctlSource.append(nullptr);
            ctlSource[b] = tile;
            emit tileCreated(tile, true, b);
            if (stale())
                return;
        }
        cEndpoint* record = root->ChildEndpoints(qint16(b));
        tile->setEndpoint(record);
        if (stale())
            return;
        record->setUserCtlIndex(qint16(b));
    }

    PlaceSources();
    openSourceLinks();
}

void GroupView::openSourceLinks() {
    const quint64 generation = m_generation;
    for (int i = 1; i <= highestSourceIndex(); ++i) {
        const QPointer<uEndPoint> tile = sourceTile(i);
        if (!tile)
            continue;
        tile->OpenConnection();
        if (!tile || generation != m_generation)
            return;
        tile->UpdateConnectedState();
        if (generation != m_generation)
            return;
    }
}

int GroupView::planDestinationBlocks(cEndpoint* root) {
    m_plannedBlocks.clear();
    if (!root || !m_destBlocks)
        return root ? int(treeShape(root).nodes.size()) : 0;
    // Where the tiles are going to lie, as DrawDestinationNode places them.
    const uEndPoint* templ = destinationTemplate();
    const std::vector<TwipsRect> places = layoutTree(
        treeShape(root), roundTwips(m_host.picDests->ScaleWidth()), templ->Width(), templ->Height());
    std::vector<QRect> rects;
    rects.reserve(places.size());
    for (const TwipsRect& r : places)
        rects.push_back(QRect(twipsToPixels(r.left), twipsToPixels(r.top),
                              std::max(0, twipsToPixels(r.width)), std::max(0, twipsToPixels(r.height))));
    for (TileBlock* block : m_destBlocks->plan(rects))
        m_plannedBlocks.push_back(block);
    return int(places.size());
}

void GroupView::sizePicture(cEndpoint* root) {
    uPictureArea* pic = m_host.picDests;
    pic->setPictureSize(0, 0);
    if (!root)
        return;
    const TreeShape shape = treeShape(root);
    const uEndPoint* templ = destinationTemplate();
    const auto fit = [&](qint32 areaWidth) {
        const PictureSize need = neededPicture(shape, areaWidth, templ->Width(), templ->Height());
        // Only a tree that does not fit widens the picture; a taller one makes it scroll.
        pic->setPictureSize(need.width > areaWidth ? need.width : 0, std::min(need.height, kMaxPictureTwips));
    };
    const qint32 whole = roundTwips(pic->ScaleWidth());
    fit(whole);
    // A vertical scroll bar takes room: lay out for what is left.
    const qint32 left = roundTwips(pic->ScaleWidth());
    if (left < whole)
        fit(left);
}

void GroupView::fitSourceView() {
    const uPanel3* panel = m_host.pnlSources;
    const int count =
        std::max(highestSourceIndex(), m_drawing > 0 || drawingPending() ? m_pendingSources : 0);
    const uPanel3* caption = m_host.pnlSourceCaption;
    double bottom = 0;
    if (count > 0) {
        const qint32 firstTop = sourceFirstTop(caption->Top(), caption->Height());
        const int rows = (count + 1) / 2;
        bottom =
            firstTop + (rows - 1) * (kSourceTileHeight + kSourceGap) + kSourceTileHeight + kPictureMargin;
    }
    const QSize content(0, twipsToPixels(bottom));
    m_sourceView->setContentSize(content);
    m_sourceView->setAreaGeometry(QRect(0, 0, panel->width(), panel->height()));
    // What a vertical scroll bar takes; the window then widens the panel by as much.
    const int bar = panel->width() - m_sourceView->fittedCanvasSize(content, m_sourceView->size()).width();
    const double barTwips = bar > 0 ? pixelsToTwips(bar) : 0;
    if (barTwips != m_sourceBarTwips) {
        m_sourceBarTwips = barTwips;
        emit sourceBarChanged();
    }
}

double GroupView::sourceGridWidth() const {
    return m_host.pnlSources->Width() - m_sourceBarTwips;
}

void GroupView::PlaceSources() {
    fitSourceView();
    const uPanel3* caption = m_host.pnlSourceCaption;
    qint32 top = sourceFirstTop(caption->Top(), caption->Height());
    const qint32 colW = sourceColumnWidth(sourceGridWidth());
    for (int i = 1; i <= highestSourceIndex(); ++i) {
        uEndPoint* tile = sourceTile(i);
        if (!tile)
            continue;
        tile->Move(sourceLeft(i, colW), top, colW, kSourceTileHeight);
        if (i % 2 == 0)
            top = sourceNextRowTop(tile->Top(), tile->Height());
        tile->setVisible(true); // sources are shown whatever their visibility says
    }
}

void GroupView::pnlSourcesResize() {
    uPanel3* caption = m_host.pnlSourceCaption;
    caption->Move(60, 60, m_host.pnlSources->Width() - 120, caption->Height());
    PlaceSources();
}
