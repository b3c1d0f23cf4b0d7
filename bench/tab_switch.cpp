// Switching tabs between two groups of 100, 1,000 and 2,000 linked tiles whose stations answer
// from another process (the station simulator program): DrawGroup of the other group and the paint that
// follows, against the bare reference of the same number of plain widgets with two labels and
// the same number of sockets connecting to the same stations. After each switch, untimed, the
// links are let finish connecting and answering, so no switch inherits the work of the one before;
// the time from the switch until every tile answers is reported beside it (answered_ms).

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

#include "baretiles.h"
#include "endpoint/group.h"
#include "groups/cgroups.h"
#include "mainwindow/groupview.h"
#include "mainwindow/picturearea.h"
#include "outside/appservices.h"
#include "outside/systeminfo.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/renderer.h"
#include "simprogram.h"
#include "tile/endpointtile.h"
#include "tile/tilehost.h"
#include "viewregions.h"

namespace {

constexpr int kSources = 10;
constexpr int kLargest = 2000; // linked tiles a group at the largest size; the stations serve that many

int textDialect(int) {
    return 2;
}

class TwoGroups : public iGroupList {
public:
    int GroupCount() const override { return int(groups.size()); }
    cGroup* GroupAt(int index) const override {
        return index >= 1 && index <= GroupCount() ? groups[size_t(index - 1)].get() : nullptr;
    }
    std::vector<std::unique_ptr<cGroup>> groups;
};

// A group of ports.size() stations: kSources sources, the rest destinations.
QByteArray groupXml(const char* name, const std::vector<quint16>& ports) {
    size_t next = 0;
    const auto station = [&](const char* tag, const QByteArray& label) {
        return "<" + QByteArray(tag) + " name=\"" + label + "\" visible=\"1\" mode=\"onderanet35\">" +
               "<address>127.0.0.1</address><port>" + QByteArray::number(ports[next++]) + "</port></" + tag + ">";
    };
    QByteArray xml = "<group name=\"" + QByteArray(name) + "\"><sources>";
    for (int i = 0; i < kSources; ++i)
        xml += station("source", "Source " + QByteArray::number(i));
    xml += "</sources><destinations>";
    // A root, ten branches and the leaves under them; every one a station.
    xml += station("destination", "Root").chopped(int(sizeof("</destination>") - 1));
    const int leaves = int(ports.size()) - kSources - 11;
    for (int b = 0; b < 10; ++b) {
        xml += station("destination", "Branch " + QByteArray::number(b)).chopped(int(sizeof("</destination>") - 1));
        for (int l = b; l < leaves; l += 10)
            xml += station("destination", "Leaf " + QByteArray::number(l));
        xml += "</destination>";
    }
    xml += "</destination></destinations></group>";
    return xml;
}

struct Surface {
    Surface() {
        ViewRegions regions = buildViewRegions(window, &groups, kMaximizedRegions);
        pnlSources = regions.pnlSources;
        pnlSourceCaption = regions.pnlSourceCaption;
        picDests = regions.picDests;
        view = std::move(regions.view);
        window.show();
    }
    TwoGroups groups;
    QWidget window;
    uPanel3* pnlSources = nullptr;
    uPanel3* pnlSourceCaption = nullptr;
    uPictureArea* picDests = nullptr;
    std::unique_ptr<GroupView> view;
};

SimProgram* g_stations = nullptr;
Surface* g_surface = nullptr;

// The first tiles stations, for groups of that size.
std::vector<quint16> portsFor(int tiles) {
    return {g_stations->ports.begin(), g_stations->ports.begin() + tiles};
}

// Both groups of that many tiles, on the same stations.
void loadGroups(int tiles) {
    g_surface->view->ClearTiles();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_surface->groups.groups.clear();
    for (const char* name : {"Tab 1", "Tab 2"}) {
        auto group = std::make_unique<cGroup>();
        group->LoadXml(groupXml(name, portsFor(tiles)), QStringLiteral("bench.xml"));
        g_surface->groups.groups.push_back(std::move(group));
    }
}

// What the event loop does once the handler has returned: posted events, the destruction of what
// was replaced, the paint.
void settle(QWidget& window) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.repaint();
}

// Lets the links connect and answer: as the main window does, a connected tile asks its status.
bool waitUntilAnswering(GroupView& view) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        int answering = 0, tiles = 0;
        const auto count = [&](uEndPoint* tile) {
            if (!tile)
                return;
            ++tiles;
            if (tile->Endpoint() && tile->Endpoint()->connstatus() == 1)
                ++answering;
        };
        for (int i = 1; i <= view.highestSourceIndex(); ++i)
            count(view.sourceTile(i));
        for (int i = 2; i <= view.highestDestinationIndex(); ++i)
            count(view.destinationTile(i));
        if (answering == tiles)
            return true;
        if (clock.elapsed() > 10000) {
            uEndPoint* first = view.sourceTile(1);
            std::fprintf(stderr, "%d of %d tiles answering; first: state %d connstatus %d link %p\n", answering,
                         tiles, first ? int(first->State()) : -9,
                         first && first->Endpoint() ? int(first->Endpoint()->connstatus()) : -9,
                         first ? static_cast<void*>(first->link()) : nullptr);
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
}

void askStatusOnConnect(GroupView& view) {
    const auto hook = [](uEndPoint* tile) {
        if (!tile)
            return;
        QObject::connect(tile, &uEndPoint::ConnectionConnected, tile, [tile] { tile->CheckEndpointStatus(); });
        if (tile->State() == 7) // connected already, inside the drawing's event passes
            tile->CheckEndpointStatus();
    };
    for (int i = 1; i <= view.highestSourceIndex(); ++i)
        hook(view.sourceTile(i));
    for (int i = 2; i <= view.highestDestinationIndex(); ++i)
        hook(view.destinationTile(i));
}

void BM_TabSwitch(benchmark::State& state) {
    Surface& s = *g_surface;
    const int tiles = int(state.range(0));
    loadGroups(tiles);
    qint16 shown = 1;
    s.view->DrawGroup(shown);
    askStatusOnConnect(*s.view);
    settle(s.window);
    if (!waitUntilAnswering(*s.view)) {
        state.SkipWithError("the stations did not answer");
        return;
    }
    double answeredMs = 0;
    for (auto _ : state) {
        shown = shown == 1 ? 2 : 1;
        QElapsedTimer clock;
        clock.start();
        s.view->DrawGroup(shown);
        settle(s.window);
        state.PauseTiming();
        askStatusOnConnect(*s.view);
        if (!waitUntilAnswering(*s.view)) {
            state.SkipWithError("the stations did not answer");
            break;
        }
        answeredMs += double(clock.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["tiles"] = tiles;
    // From the switch to every tile answering: links still connecting after the switch count.
    state.counters["answered_ms"] = answeredMs / double(state.iterations());
    s.view->ClearTiles();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_TabSwitch)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(kLargest)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

void BM_BareTabSwitch(benchmark::State& state) {
    Surface& s = *g_surface;
    const std::vector<quint16> ports = portsFor(int(state.range(0)));
    BareTiles tiles(s.picDests);
    tiles.replace(ports, textDialect);
    settle(s.window);
    tiles.waitUntilAnswering();
    double answeredMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        tiles.replace(ports, textDialect);
        settle(s.window);
        state.PauseTiming();
        if (!tiles.waitUntilAnswering()) {
            state.SkipWithError("the stations did not answer");
            break;
        }
        answeredMs += double(clock.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["tiles"] = double(ports.size());
    state.counters["answered_ms"] = answeredMs / double(state.iterations());
}
BENCHMARK(BM_BareTabSwitch)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(kLargest)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    SystemInfo::PlainEventLoop plainLoop;
    QApplication app(argc, argv);
    plainLoop.release();
    AppServices::instance().AttachApplication(&app);
    BenchTileHost host;
    setTileHost(&host);
    // Text-dialect stations, one a tile, for both groups.
    SimProgram stations(kLargest, [](int) { return 2; });
    if (!stations.ready()) {
        std::fprintf(stderr, "the station simulator did not start\n");
        return 1;
    }
    g_stations = &stations;
    Surface surface;
    g_surface = &surface;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    surface.view.reset();
    setTileHost(nullptr);
    return 0;
}
