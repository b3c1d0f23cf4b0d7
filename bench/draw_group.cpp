// Drawing a group: DrawGroup for 100 to 5,000 destination tiles plus 100 sources, display tiles
// and linked ones, against creating as many bare widgets with two labels each; and the heap a
// tile takes.
//
// Each iteration replaces the previous drawing (or the previous batch of widgets) and destroys
// it, as changing groups does. The ratio of the two is printed at the end; heap per tile is
// measured once at start in the fresh process (mallinfo2 delta / tiles).

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <memory>
#include <vector>

#include "endpoint/group.h"
#include "groups/cgroups.h"
#include "mainwindow/groupview.h"
#include "mainwindow/picturearea.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/renderer.h"
#include "support/debuglog.h"
#include "tile/endpointtile.h"
#include "tile/tilehost.h"
#include "viewregions.h"

namespace {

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
        ViewRegions regions = buildViewRegions(window, &groups, kStartingRegions);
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

// The baseline: a bare widget with two labels, placed and shown, per tile.
class BareWidgets {
public:
    explicit BareWidgets(QWidget* parent)
        : m_parent(parent) {}
    void replace(int count) {
        clear();
        for (int i = 0; i < count; ++i) {
            auto* w = new QWidget(m_parent);
            auto* name = new QLabel(QStringLiteral("Name"), w);
            auto* description = new QLabel(QStringLiteral("Description"), w);
            name->setGeometry(4, 4, 93, 17);
            description->setGeometry(4, 76, 93, 17);
            w->setGeometry((i * 7) % 500, (i * 11) % 300, 101, 97);
            w->show();
            m_widgets.push_back(w);
        }
    }
    void clear() {
        for (QWidget* w : m_widgets)
            w->deleteLater();
        m_widgets.clear();
        flushDeletes();
    }

private:
    QWidget* m_parent;
    std::vector<QWidget*> m_widgets;
};

void drawGroup(benchmark::State& state, bool linked) {
    const int destinations = int(state.range(0));
    g_surface->load(destinations, linked);
    for (auto _ : state) {
        g_surface->view->DrawGroup(1);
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
    const int count = int(state.range(0)) + kSources;
    BareWidgets widgets(g_surface->picDests);
    for (auto _ : state) {
        widgets.replace(count);
        settle();
    }
    state.counters["tiles"] = count;
    state.counters["per_tile_us"] =
        benchmark::Counter(double(count) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    widgets.clear();
}

BENCHMARK(BM_DrawGroup)->Arg(100)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawGroupLinked)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
// No 5,000: bare widgets that overlap repaint each other, and 5,000 of them take minutes.
BENCHMARK(BM_BareWidgets)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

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

// Heap per tile in this fresh process, before the timed runs churn the heap: what is still
// allocated after drawing, over what was before, per tile (freed blocks that are reused do not
// distort it, as they would the resident size).
void reportMemory(Surface& surface) {
    constexpr int kDestinations = 2000;
    constexpr int kTiles = kDestinations + kSources;
    // Warm up what every first widget pays once (fonts, style, palettes).
    surface.load(20);
    surface.view->DrawGroup(1);
    settle();
    BareWidgets warm(surface.picDests);
    warm.replace(20);
    settle();
    warm.clear();
    surface.load(kDestinations);
    surface.view->ClearTiles();
    flushDeletes();
    malloc_trim(0);

    BareWidgets bare(surface.picDests);
    const qint64 beforeBare = heap();
    bare.replace(kTiles);
    QCoreApplication::processEvents();
    const qint64 afterBare = heap();
    bare.clear();
    malloc_trim(0);

    const qint64 beforeTiles = heap();
    surface.view->DrawGroup(1);
    QCoreApplication::processEvents(); // polish and lay out what was shown
    const qint64 afterTiles = heap();
    surface.view->ClearTiles();
    flushDeletes();
    malloc_trim(0);

    std::printf("memory per tile (heap in use, delta / %d tiles): DrawGroup %.1f KiB, bare widget with two labels "
                "%.1f KiB\n",
                kTiles, double(afterTiles - beforeTiles) / kTiles / 1024.0,
                double(afterBare - beforeBare) / kTiles / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
