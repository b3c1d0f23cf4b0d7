// A pointer moving over the destination picture: the CPU time one motion costs, from the event
// the window system hands in to the paint that follows, at 100, 1,000 and 5,000 destination
// tiles, against the same number of bare widgets with two labels laid out where the tiles lie, on
// the same window, loose on the canvas. The motion goes over the whole visible picture, which
// tiles fill at every size, so most motions enter or leave a tile ("crossed" counts the tiles
// under the path).

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "benchmain.h"
#include "endpoint/group.h"
#include "groups/cgroups.h"
#include "mainwindow/groupview.h"
#include "mainwindow/picturearea.h"
#include "outside/systeminfo.h"
#include "outside/widgets/tileblocks.h"
#include "tile/endpointtile.h"
#include "viewregions.h"

namespace {

class OneGroup : public iGroupList {
public:
    int GroupCount() const override { return group ? 1 : 0; }
    cGroup* GroupAt(int index) const override { return index == 1 ? group.get() : nullptr; }
    std::unique_ptr<cGroup> group;
};

// Ten sources; a display root with a row of ten branches, each stacking its share of the
// destinations in a column, so that the tiles lie apart from each other.
QByteArray groupXml(int destinations) {
    QByteArray xml = "<group name=\"Pointer\"><sources>";
    for (int i = 1; i <= 10; ++i)
        xml += "<source name=\"Source " + QByteArray::number(i) + "\" visible=\"1\"/>";
    xml += "</sources><destinations><destination name=\"Root\" visible=\"1\">";
    const int leaves = destinations - 11;
    for (int b = 0; b < 10; ++b) {
        xml += "<destination name=\"Branch " + QByteArray::number(b) +
               "\" visible=\"1\" childorientation=\"vertical\">";
        for (int l = b; l < leaves; l += 10)
            xml += "<destination name=\"Leaf " + QByteArray::number(l) + "\" visible=\"1\"/>";
        xml += "</destination>";
    }
    return xml + "</destination></destinations></group>";
}

struct Surface {
    Surface() {
        ViewRegions regions = buildViewRegions(window, &groups, kMaximizedRegions);
        picDests = regions.picDests;
        view = std::move(regions.view);
        window.show();
    }
    OneGroup groups;
    QWidget window;
    uPictureArea* picDests = nullptr;
    std::unique_ptr<GroupView> view;
};

Surface* g_surface = nullptr;

// Points along rows 40 pixels apart over the whole visible picture, a few pixels apart.
std::vector<QPoint> path(QWidget* over) {
    std::vector<QPoint> points;
    const int rows = std::max(1, over->height() / 40);
    for (int r = 0; r < rows; ++r)
        for (int x = 2; x < over->width() - 2; x += 7)
            points.emplace_back(x, 10 + r * 40);
    return points;
}

// How many tiles (or bare widgets) the path crosses.
int itemsOnPath(QWidget* over, const std::vector<QPoint>& points) {
    std::set<QWidget*> items;
    for (const QPoint& p : points) {
        QWidget* w = over->childAt(p);
        if (qobject_cast<QLabel*>(w))
            w = w->parentWidget();
        if (qobject_cast<uEndPoint*>(w) || (w && w->objectName() == QLatin1String("bare")))
            items.insert(w);
    }
    return int(items.size());
}

double motionCost(benchmark::State& state, QWidget* over) {
    const std::vector<QPoint> points = path(over);
    state.counters["crossed"] = itemsOnPath(over, points);
    QApplication::processEvents();
    g_surface->window.repaint();
    size_t i = 0;
    qint64 motions = 0;
    const double cpuBefore = BenchMain::processCpuSeconds();
    for (auto _ : state) {
        QTest::mouseMove(over, points[i++ % points.size()]);
        QApplication::processEvents(); // the repaints the motion asked for
        ++motions;
    }
    const double cpu = BenchMain::processCpuSeconds() - cpuBefore;
    const double perMotionMs = motions ? cpu * 1e3 / double(motions) : 0;
    state.counters["cpu_ms_per_motion"] = perMotionMs;
    return perMotionMs;
}

void BM_PointerMotion(benchmark::State& state) {
    const int destinations = int(state.range(0));
    g_surface->groups.group = std::make_unique<cGroup>();
    g_surface->groups.group->LoadXml(groupXml(destinations), QStringLiteral("pointer.xml"));
    g_surface->view->DrawGroup(1);
    g_surface->view->finishDrawing(); // a large group is drawn in slices: all of it
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    motionCost(state, g_surface->picDests);
    state.counters["tiles"] = g_surface->view->highestDestinationIndex() - 1;
    state.counters["blocks"] = double(g_surface->view->destinationBlocks()->blocks().size());
    g_surface->view->ClearTiles();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Where the tiles of a group of that size lie on the picture's canvas; no tile is left there.
std::vector<QRect> tilePlaces(int destinations) {
    g_surface->groups.group = std::make_unique<cGroup>();
    g_surface->groups.group->LoadXml(groupXml(destinations), QStringLiteral("pointer.xml"));
    g_surface->view->DrawGroup(1);
    g_surface->view->finishDrawing(); // a large group is drawn in slices: all of it
    QApplication::processEvents();
    std::vector<QRect> places;
    for (int n = 2; n <= g_surface->view->highestDestinationIndex(); ++n)
        if (uEndPoint* tile = g_surface->view->destinationTile(n))
            places.push_back(GroupView::rectOnCanvas(tile));
    g_surface->view->ClearTiles();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return places;
}

// A bare widget with two labels at a place given in its parent's coordinates.
QWidget* bareWidget(QWidget* parent, const QRect& place) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("bare"));
    auto* name = new QLabel(QStringLiteral("Name"), w);
    auto* description = new QLabel(QStringLiteral("Description"), w);
    name->setGeometry(4, 4, place.width() - 8, 17);
    description->setGeometry(4, place.height() - 21, place.width() - 8, 17);
    w->setGeometry(place);
    w->show();
    return w;
}

// Bare widgets with two labels where the tiles of the same group lie, on the same picture.
void BM_BarePointerMotion(benchmark::State& state) {
    std::vector<QWidget*> widgets;
    for (const QRect& place : tilePlaces(int(state.range(0))))
        widgets.push_back(bareWidget(g_surface->picDests->canvas(), place));
    motionCost(state, g_surface->picDests);
    state.counters["tiles"] = double(widgets.size());
    for (QWidget* w : widgets)
        delete w;
}

BENCHMARK(BM_PointerMotion)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_BarePointerMotion)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    SystemInfo::PlainEventLoop plainLoop;
    QApplication app(argc, argv);
    plainLoop.release();
    BenchTileHost host;
    setTileHost(&host);
    Surface surface;
    g_surface = &surface;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    surface.view.reset();
    setTileHost(nullptr);
    return 0;
}
