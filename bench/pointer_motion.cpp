// A pointer moving over the destination picture: the CPU time one motion costs, from the event
// the window system hands in to the paint that follows, at 100, 1,000 and 5,000 destination
// tiles, against the same number of bare widgets with two labels laid out where the tiles lie, on
// the same window, loose on the canvas as the tiles are and grouped in containers. The motion
// crosses tiles, so each one enters and leaves a tile.

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "benchmain.h"
#include "endpoint/group.h"
#include "groups/cgroups.h"
#include "mainwindow/groupview.h"
#include "mainwindow/picturearea.h"
#include "tile/endpointtile.h"
#include "viewregions.h"

namespace {

class OneGroup : public iGroupList {
public:
    int GroupCount() const override { return group ? 1 : 0; }
    cGroup* GroupAt(int index) const override { return index == 1 ? group.get() : nullptr; }
    std::unique_ptr<cGroup> group;
};

// Ten sources; a display root with ten branches sharing the destinations.
QByteArray groupXml(int destinations) {
    QByteArray xml = "<group name=\"Pointer\"><sources>";
    for (int i = 1; i <= 10; ++i)
        xml += "<source name=\"Source " + QByteArray::number(i) + "\" visible=\"1\"/>";
    xml += "</sources><destinations><destination name=\"Root\" visible=\"1\">";
    const int leaves = destinations - 11;
    for (int b = 0; b < 10; ++b) {
        xml += "<destination name=\"Branch " + QByteArray::number(b) +
               "\" visible=\"1\" childorientation=\"" + (b % 2 ? "vertical" : "horizontal") + "\">";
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

// Points along the top rows of the visible picture, a few pixels apart.
std::vector<QPoint> path(QWidget* over) {
    std::vector<QPoint> points;
    const int rows = std::max(1, over->height() / 40);
    for (int r = 0; r < rows && r < 6; ++r)
        for (int x = 2; x < over->width() - 2; x += 7)
            points.emplace_back(x, 10 + r * 40);
    return points;
}

double motionCost(benchmark::State& state, QWidget* over) {
    const std::vector<QPoint> points = path(over);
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
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    motionCost(state, g_surface->picDests);
    state.counters["tiles"] = g_surface->view->highestDestinationIndex() - 1;
    g_surface->view->ClearTiles();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Where the tiles of a group of that size lie on the picture's canvas; no tile is left there.
std::vector<QRect> tilePlaces(int destinations) {
    g_surface->groups.group = std::make_unique<cGroup>();
    g_surface->groups.group->LoadXml(groupXml(destinations), QStringLiteral("pointer.xml"));
    g_surface->view->DrawGroup(1);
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

// The same bare widgets held in plain, transparent containers: rows of the canvas, split into
// cells. Qt looks for the widget under the pointer among a parent's direct children one by one;
// grouped, it looks through rows, then the cells of one row, then the widgets of one cell.
void BM_GroupedBarePointerMotion(benchmark::State& state) {
    constexpr int kRowPixels = 256;
    constexpr int kCellPixels = 512;
    const std::vector<QRect> places = tilePlaces(int(state.range(0)));
    using Cell = std::pair<int, int>;
    const auto cellOf = [](const QRect& place) { return Cell(place.top() / kRowPixels, place.left() / kCellPixels); };
    std::map<int, QRect> rowRects;
    std::map<Cell, QRect> cellRects;
    for (const QRect& place : places) {
        const Cell cell = cellOf(place);
        rowRects[cell.first] |= place;
        cellRects[cell] |= place;
    }
    std::map<int, QWidget*> rows;
    for (const auto& [row, rect] : rowRects) {
        rows[row] = new QWidget(g_surface->picDests->canvas());
        rows[row]->setGeometry(rect);
        rows[row]->show();
    }
    std::map<Cell, QWidget*> cells;
    for (const auto& [cell, rect] : cellRects) {
        cells[cell] = new QWidget(rows[cell.first]);
        cells[cell]->setGeometry(rect.translated(-rowRects[cell.first].topLeft()));
        cells[cell]->show();
    }
    for (const QRect& place : places) {
        const Cell cell = cellOf(place);
        bareWidget(cells[cell], place.translated(-cellRects[cell].topLeft() - rowRects[cell.first].topLeft()));
    }
    motionCost(state, g_surface->picDests);
    state.counters["tiles"] = double(places.size());
    state.counters["rows"] = double(rows.size());
    state.counters["cells"] = double(cells.size());
    for (const auto& [row, w] : rows)
        delete w;
}

BENCHMARK(BM_PointerMotion)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_BarePointerMotion)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_GroupedBarePointerMotion)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
