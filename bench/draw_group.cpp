// Drawing a group: DrawGroup for 100 to 5,000 destination tiles plus 100 sources, display tiles
// and linked ones, against creating as many bare widgets with two labels each, laid out where the
// tiles of the same group lie, on the same window (maximized); and the memory a tile takes.
//
// Each iteration replaces the previous drawing (or the previous batch of widgets) and destroys
// it, as changing groups does. The ratio of the two is printed at the end. Memory per tile is
// measured once at start in the fresh process (mallinfo2 delta / tiles): of display tiles against
// bare widgets, and of tiles whose links are connected to stations in another process (the
// station simulator program) and answered, against bare widgets with a socket each that are
// connected to the same stations, greet them and read their answer; with the resident size too.

#include <QApplication>
#include <QPointer>
#include <QTcpSocket>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <memory>
#include <vector>

#include "baretiles.h"
#include "benchmain.h"
#include "endpoint/endpoint.h"
#include "endpoint/group.h"
#include "endpoint/wiremessages.h"
#include "groups/cgroups.h"
#include "link/endpointlink.h"
#include "mainwindow/groupview.h"
#include "mainwindow/picturearea.h"
#include "outside/systeminfo.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/renderer.h"
#include "outside/widgets/tileblocks.h"
#include "simprogram.h"
#include "support/debuglog.h"
#include "tile/endpointtile.h"
#include "tile/tilehost.h"
#include "viewregions.h"

namespace {

using BenchMain::statusBytes;

constexpr int kSources = 100;

class OneGroup : public iGroupList {
public:
    int GroupCount() const override { return group ? 1 : 0; }
    cGroup* GroupAt(int index) const override { return index == 1 ? group.get() : nullptr; }
    std::unique_ptr<cGroup> group;
};

// kSources sources; a destination root with ten horizontal children sharing the other
// destinations, every other one stacking its share vertically. Display endpoints: no links.
// With linked set, every destination is an "OnderaNet35" station on a loopback port nobody
// serves: each tile owns a link whose connect is refused at once.
QByteArray groupXml(int destinations, bool linked = false) {
    const QByteArray station =
        linked ? QByteArray(" mode=\"onderanet35\"><address>127.0.0.1</address><port>9</port></destination>")
               : QByteArray("/>");
    QByteArray xml = "<group name=\"Bench\"><sources>";
    for (int i = 1; i <= kSources; ++i)
        xml += "<source name=\"Source " + QByteArray::number(i) + "\" visible=\"1\"/>";
    xml += "</sources><destinations><destination name=\"Root\" visible=\"1\">";
    const int branches = std::min(10, destinations - 1);
    const int leaves = destinations - 1 - branches;
    for (int b = 0; b < branches; ++b) {
        xml += "<destination name=\"Branch " + QByteArray::number(b) +
               "\" visible=\"1\" childorientation=\"" + (b % 2 ? "vertical" : "horizontal") + "\">";
        for (int l = b; l < leaves; l += branches)
            xml += "<destination name=\"Leaf " + QByteArray::number(l) + "\" visible=\"1\"" + station;
        xml += "</destination>";
    }
    xml += "</destination></destinations></group>";
    return xml;
}

// The window regions the view draws into, at the main window's starting places.
struct Surface {
    Surface() {
        ViewRegions regions = buildViewRegions(window, &groups, kMaximizedRegions);
        pnlSources = regions.pnlSources;
        pnlSourceCaption = regions.pnlSourceCaption;
        picDests = regions.picDests;
        view = std::move(regions.view);
        window.show();
    }
    void load(int destinations, bool linked = false) {
        groups.group = std::make_unique<cGroup>();
        groups.group->LoadXml(groupXml(destinations, linked), QStringLiteral("bench.xml"));
    }
    OneGroup groups;
    QWidget window;
    uPanel3* pnlSources = nullptr;
    uPanel3* pnlSourceCaption = nullptr;
    uPictureArea* picDests = nullptr;
    std::unique_ptr<GroupView> view;
};

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Surface* g_surface = nullptr;

// What the event loop does once the handler has returned: pending layout events and the
// destruction of what was replaced, then the paint of the window.
void settle() {
    QCoreApplication::processEvents();
    flushDeletes();
    g_surface->window.repaint();
}

// Where each tile of the group lies: its parent and its rectangle.
struct Place {
    QWidget* parent;
    QRect geometry;
};

std::vector<Place> placesOf(GroupView& view) {
    std::vector<Place> places;
    auto add = [&](uEndPoint* tile) {
        if (tile)
            places.push_back({TileBlocks::surfaceOf(tile), GroupView::rectOnCanvas(tile)});
    };
    for (int i = 1; i <= view.highestSourceIndex(); ++i)
        add(view.sourceTile(i));
    for (int n = 2; n <= view.highestDestinationIndex(); ++n)
        add(view.destinationTile(n));
    return places;
}

// The tiles' places for a number of destinations, from one drawing of that group.
std::vector<Place> tilePlaces(int destinations) {
    g_surface->load(destinations);
    g_surface->view->DrawGroup(1);
    g_surface->view->finishDrawing(); // a large group is drawn in slices: all of it
    QCoreApplication::processEvents();
    std::vector<Place> places = placesOf(*g_surface->view);
    // The drawing goes; the surface keeps the size the group gave it.
    g_surface->view->ClearTiles();
    flushDeletes();
    return places;
}

// The baseline: a bare widget with two labels, placed and shown, per tile, where the tile lies.
class BareWidgets {
public:
    void replace(const std::vector<Place>& places) {
        clear();
        for (const Place& place : places)
            m_widgets.push_back(newBareTile(place.parent, place.geometry, QStringLiteral("Description")));
    }
    void clear() {
        for (QWidget* w : m_widgets)
            w->deleteLater();
        m_widgets.clear();
        flushDeletes();
    }
    const std::vector<QWidget*>& widgets() const { return m_widgets; }

private:
    std::vector<QWidget*> m_widgets;
};

void drawGroup(benchmark::State& state, bool linked) {
    const int destinations = int(state.range(0));
    g_surface->load(destinations, linked);
    for (auto _ : state) {
        g_surface->view->DrawGroup(1);
        g_surface->view->finishDrawing(); // a large group is drawn in slices: all of it
        settle();
    }
    benchmark::DoNotOptimize(g_surface->view->highestDestinationIndex());
    state.counters["tiles"] = destinations + kSources;
    state.counters["per_tile_us"] =
        benchmark::Counter(double(destinations + kSources) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    g_surface->view->ClearTiles();
    flushDeletes();
}

void BM_DrawGroup(benchmark::State& state) {
    drawGroup(state, false);
}

// The same with every destination tile linked (refused connects: the links play no part).
void BM_DrawGroupLinked(benchmark::State& state) {
    drawGroup(state, true);
}

void BM_BareWidgets(benchmark::State& state) {
    const std::vector<Place> places = tilePlaces(int(state.range(0)));
    BareWidgets widgets;
    for (auto _ : state) {
        widgets.replace(places);
        settle();
    }
    const double count = double(places.size());
    state.counters["tiles"] = count;
    state.counters["per_tile_us"] = benchmark::Counter(
        count * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    widgets.clear();
}

BENCHMARK(BM_DrawGroup)->Arg(100)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawGroupLinked)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWidgets)->Arg(100)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Keeps the times of both families to print their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // "BM_DrawGroup/500", or "BM_DrawGroup/500_median" with repetitions (preferred).
            const std::string name = run.benchmark_name();
            const auto slash = name.find('/');
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (slash == std::string::npos || (run.run_type != Run::RT_Iteration && !median))
                continue;
            const int arg = std::stoi(name.substr(slash + 1));
            if (name.rfind("BM_DrawGroupLinked", 0) == 0)
                continue;
            auto& times = name.rfind("BM_DrawGroup", 0) == 0 ? m_draw : m_bare;
            if (median || !times.count(arg))
                times[arg] = run.GetAdjustedRealTime();
        }
    }
    void printRatios() const {
        for (const auto& [arg, draw] : m_draw) {
            const auto bare = m_bare.find(arg);
            if (bare != m_bare.end() && bare->second > 0)
                std::printf("ratio DrawGroup / bare widgets, %d destinations + %d sources: %.2f\n", arg,
                            kSources, draw / bare->second);
        }
    }

private:
    std::map<int, double> m_draw, m_bare;
};

// Bytes of heap in use (small blocks and mapped ones), not what the process holds from the system.
qint64 heap() {
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// Every destination a text-dialect station of its own; the sources are displays.
QByteArray linkedGroupXml(const std::vector<quint16>& ports) {
    QByteArray xml = "<group name=\"Linked\"><sources>";
    for (int i = 1; i <= kSources; ++i)
        xml += "<source name=\"Source " + QByteArray::number(i) + "\" visible=\"1\"/>";
    xml += "</sources><destinations><destination name=\"Root\" visible=\"1\">";
    for (int b = 0; b < 10; ++b) {
        xml += "<destination name=\"Branch " + QByteArray::number(b) + "\" visible=\"1\">";
        for (size_t i = size_t(b); i < ports.size(); i += 10)
            xml += "<destination name=\"S" + QByteArray::number(qulonglong(i)) +
                   "\" mode=\"onderanet35\" visible=\"1\"><address>127.0.0.1</address><port>" +
                   QByteArray::number(ports[i]) + "</port></destination>";
        xml += "</destination>";
    }
    return xml + "</destination></destinations></group>";
}

struct Memory {
    double heapKiB = 0, residentKiB = 0;
};

// What is still allocated (and resident) after fn, over what was before, per tile.
template <typename Fn> Memory measure(int tiles, Fn fn) {
    malloc_trim(0);
    const qint64 heapBefore = heap(), residentBefore = statusBytes("VmRSS:");
    fn();
    return {double(heap() - heapBefore) / tiles / 1024.0,
            double(statusBytes("VmRSS:") - residentBefore) / tiles / 1024.0};
}

bool runUntil(const std::function<bool()>& done) {
    return BenchMain::runUntil(done, 60000, 5);
}

// Memory per tile in this fresh process, before the timed runs churn the heap: what is still
// allocated after drawing, over what was before, per tile (freed blocks that are reused do not
// distort the heap figure, as they do the resident one).
void reportMemory(Surface& surface) {
    constexpr int kDestinations = 2000;
    // Warm up what every first widget and socket pays once (fonts, style, palettes, the network).
    surface.load(20);
    surface.view->DrawGroup(1);
    surface.view->finishDrawing(); // a large group is drawn in slices: all of it
    settle();
    BareWidgets warm;
    warm.replace(placesOf(*surface.view));
    settle();
    warm.clear();
    const std::vector<Place> places = tilePlaces(kDestinations);
    const int tiles = int(places.size());

    BareWidgets bare;
    const Memory bareMemory = measure(tiles, [&] {
        bare.replace(places);
        QCoreApplication::processEvents();
    });
    bare.clear();

    const Memory tileMemory = measure(tiles, [&] {
        surface.view->DrawGroup(1);
        surface.view->finishDrawing();     // a large group is drawn in slices: all of it
        QCoreApplication::processEvents(); // polish and lay out what was shown
    });
    surface.view->ClearTiles();
    flushDeletes();
    std::printf(
        "memory per tile (heap in use, delta / %d tiles): DrawGroup %.1f KiB, bare widget with two labels "
        "%.1f KiB\n",
        tiles, tileMemory.heapKiB, bareMemory.heapKiB);

    // Linked: every destination connected to a station of its own, which has answered.
    SimProgram sim(kDestinations, [](int) { return 2; });
    if (!sim.ready()) {
        std::printf("memory per linked tile: the simulator program did not serve every station\n");
        return;
    }
    surface.groups.group = std::make_unique<cGroup>();
    surface.groups.group->LoadXml(linkedGroupXml(sim.ports), QStringLiteral("linked.xml"));
    const std::vector<Place> linkedPlaces = [&] {
        surface.view->DrawGroup(1);
        surface.view->finishDrawing(); // a large group is drawn in slices: all of it
        QCoreApplication::processEvents();
        std::vector<Place> p = placesOf(*surface.view);
        surface.view->ClearTiles();
        flushDeletes();
        runUntil([] { return EndpointLink::socketsHeld() == 0; });
        return p;
    }();
    std::vector<QPointer<uEndPoint>> linkedTiles;
    const Memory linked = measure(int(linkedPlaces.size()), [&] {
        surface.view->DrawGroup(1);
        surface.view->finishDrawing(); // a large group is drawn in slices: all of it
        for (int n = 2; n <= surface.view->highestDestinationIndex(); ++n)
            if (uEndPoint* tile = surface.view->destinationTile(n); tile && tile->link()) {
                QObject::connect(tile, &uEndPoint::ConnectionConnected, tile,
                                 [tile] { tile->CheckEndpointStatus(); });
                linkedTiles.emplace_back(tile);
            }
        runUntil([&] {
            return std::all_of(linkedTiles.begin(), linkedTiles.end(), [](const QPointer<uEndPoint>& t) {
                return t && t->Endpoint() && t->Endpoint()->connstatus() == 1;
            });
        });
    });
    surface.view->ClearTiles();
    flushDeletes();
    runUntil([] { return EndpointLink::socketsHeld() == 0; });

    // The bare reference: the same widgets, and a socket each for the destinations.
    BareWidgets bareLinked;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    int answered = 0;
    const Memory bareLinkedMemory = measure(int(linkedPlaces.size()), [&] {
        bareLinked.replace(linkedPlaces);
        for (quint16 port : sim.ports) {
            auto socket = std::make_unique<QTcpSocket>();
            QTcpSocket* s = socket.get();
            QObject::connect(s, &QTcpSocket::connected, s, [s] {
                s->write(WireMessages::toWire(WireMessages::greeting()) +
                         WireMessages::toWire(WireMessages::textStatusRequest()));
            });
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &answered] {
                if (!s->readAll().isEmpty() && !s->property("answered").toBool()) {
                    s->setProperty("answered", true);
                    ++answered;
                }
            });
            s->connectToHost(QStringLiteral("127.0.0.1"), port);
            sockets.push_back(std::move(socket));
        }
        runUntil([&] { return answered == int(sockets.size()); });
    });
    sockets.clear();
    bareLinked.clear();
    std::printf(
        "memory per linked tile (delta / %d tiles, %d of them connected and answered): heap %.1f KiB, "
        "resident %.1f KiB; bare widget with two labels and a socket: heap %.1f KiB, resident %.1f KiB\n",
        int(linkedPlaces.size()), kDestinations, linked.heapKiB, linked.residentKiB, bareLinkedMemory.heapKiB,
        bareLinkedMemory.residentKiB);
    std::fflush(stdout);
    surface.load(20);
}

} // namespace

int main(int argc, char** argv) {
    SystemInfo::raiseOpenFileLimit();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    SystemInfo::PlainEventLoop plainLoop;
    QApplication app(argc, argv);
    plainLoop.release();
    BenchTileHost host;
    setTileHost(&host);
    Surface surface;
    g_surface = &surface;

    reportMemory(surface);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    setTileHost(nullptr);
    return 0;
}
