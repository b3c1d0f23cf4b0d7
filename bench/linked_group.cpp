// Linked groups against stations served by the simulator program in another process:
//  - open: DrawGroup of N linked destination tiles until every station has answered, against N
//    bare tiles on the same window (a plain widget with two labels and a socket each, connecting,
//    greeting, asking, parsing with the same record parser and showing the answer), and against
//    N bare sockets alone doing the same without any widget;
//  - tick: the health tick over N connected tiles until every probe is answered, against N bare
//    sockets sending the same probe, with one event pass, and the same parser.
// Both report the time and the longest gap of a 10 ms timer (the longest GUI stall) beside the
// bare figures and their ratios, at several sizes.

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

#include "baretiles.h"
#include "benchmain.h"
#include "endpoint/endpoint.h"
#include "endpoint/group.h"
#include "endpoint/wiremessages.h"
#include "groups/cgroups.h"
#include "link/endpointlink.h"
#include "mainwindow/groupview.h"
#include "mainwindow/monitoring.h"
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

// Deals the modes 2, 11 and 12 out in turn by station index, so station 4 (4 % 3 = 1) gets 11. The
// simulator and the bare sides take their modes from here, while the tiles get theirs from the
// names table in groupXml, so the two orders have to stay in step.
int modeOf(int i) {
    return i % 3 == 0 ? 2 : (i % 3 == 1 ? 11 : 12);
}

// A false result means the deadline passed first. With a condition that is never true, it serves
// as a plain wait during which events still run.
bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    return BenchMain::runUntil(done, timeoutMs, 5);
}

// Group indexes count from 1: only GroupAt(1) gives the group, and any other index gives null. The
// list owns the group, so the pointers it hands out last only until the group is replaced.
class OneGroup : public iGroupList {
public:
    int GroupCount() const override { return group ? 1 : 0; }
    cGroup* GroupAt(int index) const override { return index == 1 ? group.get() : nullptr; }
    std::unique_ptr<cGroup> group;
};

// Every station a destination under ten branches of a display root.
QByteArray groupXml(const std::vector<quint16>& ports) {
    // Indexed by i % 3 in the same order as modeOf, because the simulator serves station i in the
    // mode modeOf gives for it.
    static const char* const names[] = {"onderanet35", "rcssplitmaster", "rcssplitslave"};
    QByteArray xml =
        "<group name=\"Linked\"><sources/><destinations><destination name=\"Root\" visible=\"1\">";
    const int count = int(ports.size());
    for (int b = 0; b < 10; ++b) {
        xml += "<destination name=\"Branch " + QByteArray::number(b) + "\" visible=\"1\">";
        // Steps by ten from the branch number, so with 100 ports branch 3 holds stations 3, 13 and
        // so on up to 93. The station number stays the index into ports, whichever branch it lands
        // in.
        for (int i = b; i < count; i += 10)
            xml += "<destination name=\"S" + QByteArray::number(i) + "\" mode=\"" + names[i % 3] +
                   "\" visible=\"1\"><address>127.0.0.1</address><port>" +
                   QByteArray::number(ports[size_t(i)]) + "</port></destination>";
        xml += "</destination>";
    }
    return xml + "</destination></destinations></group>";
}

// The window regions the view draws into, with the health monitor on the view.
struct Panel {
    // The view is handed the address of groups, so a Panel has to stay where it was built. The
    // group itself may be set later, as long as it is there before DrawGroup(1).
    Panel() {
        ViewRegions regions = buildViewRegions(window, &groups, kMaximizedRegions);
        pnlSources = regions.pnlSources;
        pnlSourceCaption = regions.pnlSourceCaption;
        picDests = regions.picDests;
        view = std::move(regions.view);
        monitor = std::make_unique<HealthMonitor>(view.get());
        window.show();
    }
    // The monitor goes first because it was built on a raw pointer to the view. Objects queued
    // with deleteLater are then destroyed at once, while the window member still exists.
    ~Panel() {
        monitor.reset();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Collects the destination tiles, numbered from 2, that have a link; a tile without one would
    // otherwise hold up the wait for every answer. The pointers are not owned and are good only
    // until the tiles are cleared.
    std::vector<uEndPoint*> tiles() const {
        std::vector<uEndPoint*> out;
        for (int n = 2; n <= view->highestDestinationIndex(); ++n)
            if (uEndPoint* t = view->destinationTile(n); t && t->link())
                out.push_back(t);
        return out;
    }
    OneGroup groups;
    QWidget window;
    uPanel3* pnlSources = nullptr;
    uPanel3* pnlSourceCaption = nullptr;
    uPictureArea* picDests = nullptr;
    std::unique_ptr<GroupView> view;
    std::unique_ptr<HealthMonitor> monitor;
};

// Bare sockets with a record each, speaking as the tiles do.
class BareLinks {
public:
    // The handlers capture raw socket and record pointers. These stay good when the unique_ptrs
    // move into the vectors, since the objects on the heap do not move. The read handler also
    // captures this, so the BareLinks object itself must stay in place.
    BareLinks(const std::vector<quint16>& ports) {
        for (size_t i = 0; i < ports.size(); ++i) {
            auto record = std::make_unique<cEndpoint>();
            record->setEndpointMode(modeOf(int(i)));
            record->setIPAddress(QStringLiteral("127.0.0.1"));
            auto socket = std::make_unique<QTcpSocket>();
            QTcpSocket* s = socket.get();
            cEndpoint* r = record.get();
            // Nothing is written until the connection is up. The greeting goes first, then the
            // status request that fits the mode: text for mode 2, XML for 11 and 12.
            QObject::connect(s, &QTcpSocket::connected, s, [s, r] {
                s->write(WireMessages::toWire(WireMessages::greeting()));
                s->write(WireMessages::toWire(r->EndpointMode() == 2 ? WireMessages::textStatusRequest()
                                                                     : WireMessages::xmlStatusRequest()));
            });
            // Any arriving bytes mark the record healthy, and each chunk goes to the parser as it
            // was read. TCP keeps no message borders, so arrivals counts reads, not replies.
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, r] {
                r->setIsHealthy(true);
                r->processReturnConnectionString(QString::fromLatin1(s->readAll()));
                ++arrivals;
            });
            m_ports.push_back(ports[i]);
            sockets.push_back(std::move(socket));
            records.push_back(std::move(record));
        }
    }
    // connectToHost returns at once; the connections are made, and the requests sent, as the event
    // loop runs afterwards.
    void connectAll() {
        for (size_t i = 0; i < sockets.size(); ++i)
            sockets[i]->connectToHost(QStringLiteral("127.0.0.1"), m_ports[i]);
    }
    bool allHealthy() const {
        return std::all_of(records.begin(), records.end(), [](const auto& r) { return r->isHealthy(); });
    }
    // Clears each health flag before writing its probe, so a flag found set again means that
    // something arrived from that station after the probe.
    void probeAll() {
        for (size_t i = 0; i < sockets.size(); ++i) {
            records[i]->setIsHealthy(false);
            sockets[i]->write(WireMessages::toWire(records[i]->EndpointMode() == 2
                                                       ? WireMessages::textHealthProbe()
                                                       : WireMessages::xmlHealthProbe()));
            // Hands the bytes to the system right away instead of leaving them buffered until the
            // event loop next serves the socket.
            sockets[i]->flush();
        }
        QCoreApplication::processEvents(); // the one pass of a tick
    }
    // sockets, records and m_ports run in parallel: the same index is the same station in all
    // three.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    std::vector<std::unique_ptr<cEndpoint>> records;
    qint64 arrivals = 0;

private:
    std::vector<quint16> m_ports;
};

// A tile without an endpoint counts as not answering. An empty list counts as all answering, which
// is why the caller gathers the tiles only once drawing is done.
bool allAnswering(const std::vector<uEndPoint*>& tiles) {
    return std::all_of(tiles.begin(), tiles.end(),
                       [](uEndPoint* t) { return t->Endpoint() && t->Endpoint()->connstatus() == 1; });
}

bool allHealthy(const std::vector<uEndPoint*>& tiles) {
    return std::all_of(tiles.begin(), tiles.end(),
                       [](uEndPoint* t) { return t->Endpoint() && t->Endpoint()->isHealthy(); });
}

// Ticks per side; the slowest time and the longest stall among them are what gets reported.
constexpr int kTicks = 3;

// One simulator serves all the phases in turn: linked tiles opening, their ticks, bare tiles
// opening, then bare sockets opening and ticking. Each phase ends before the next starts, so their
// loads do not mix. A wait that times out reports an error and abandons the run, leaving no
// counters.
void BM_LinkedGroup(benchmark::State& state) {
    const int count = int(state.range(0));
    SimProgram sim(count, modeOf);
    if (!sim.ready()) {
        state.SkipWithError("the simulator program did not serve every station");
        return;
    }
    StallProbe probe;
    double drawMs = 0, openMs = 0, openStall = 0, bareOpenMs = 0, bareOpenStall = 0;
    double socketsOpenMs = 0, socketsOpenStall = 0;
    double tickStall = 0, tickMs = 0, bareTickStall = 0, bareTickMs = 0;
    for (auto _ : state) {
        {
            // The inner block destroys the panel and its window before the bare sockets are
            // measured.
            Panel panel;
            panel.groups.group = std::make_unique<cGroup>();
            panel.groups.group->LoadXml(groupXml(sim.ports), QStringLiteral("linked.xml"));
            QElapsedTimer clock;
            bool drawn = false;
            // Run from a zero timer so that the drawing happens inside the event loop that
            // runUntil drives. The probe and the clock are reset there, just before the work, so
            // the wait for the timer is not counted.
            QTimer::singleShot(0, [&] {
                probe.reset();
                clock.start();
                panel.view->DrawGroup(1);
                // Time until DrawGroup returns. A large group is still being drawn in slices then,
                // so the rest of its drawing shows up only in openMs.
                drawMs = double(clock.elapsed());
                drawn = true;
            });
            std::vector<uEndPoint*> tiles;
            if (!runUntil(
                    [&] {
                        // A large group is drawn in slices: its tiles are all there once it is done.
                        if (!drawn || panel.view->drawingPending())
                            return false;
                        // Gathered on the first pass after drawing ends and reused on later polls
                        // and for the ticks.
                        if (tiles.empty())
                            tiles = panel.tiles();
                        return allAnswering(tiles);
                    },
                    120000)) {
                state.SkipWithError("not every tile answered");
                return;
            }
            openMs = double(clock.elapsed());
            openStall = double(probe.longestMs());
            runUntil([] { return false; }, 300); // let the last replies settle

            // Ticks: each until every station has answered its probe.
            for (int t = 0; t < kTicks; ++t) {
                // The health flags may still be set from the opening or the tick before. Without
                // ticked, the wait could end before this tick has run at all.
                bool ticked = false;
                QTimer::singleShot(0, [&] {
                    probe.reset();
                    clock.start();
                    panel.monitor->tick();
                    ticked = true;
                });
                if (!runUntil([&] { return ticked && allHealthy(tiles); }, 60000)) {
                    state.SkipWithError("a probe went unanswered");
                    return;
                }
                tickMs = std::max(tickMs, double(clock.elapsed()));
                tickStall = std::max(tickStall, double(probe.longestMs()));
                runUntil([] { return false; }, 200);
            }

            // The bare tiles on the same window, once the drawing and its links are gone.
            panel.view->ClearTiles();
            // Cleared tiles may be waiting for deferred deletion. They are destroyed here, and the
            // next wait lets the link sockets drop to zero before the bare tiles connect.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            runUntil([] { return EndpointLink::socketsHeld() == 0; }, 60000);
            runUntil([] { return false; }, 300);
            // Declared after panel in the same block, so it is destroyed before the picture area
            // it was built on.
            BareTiles bare(panel.picDests);
            QTimer::singleShot(0, [&] {
                probe.reset();
                clock.start();
                bare.replace(sim.ports, modeOf);
            });
            if (!runUntil([&] { return clock.isValid() && bare.allAnswered(); }, 120000)) {
                state.SkipWithError("not every bare tile was answered");
                return;
            }
            bareOpenMs = double(clock.elapsed());
            bareOpenStall = double(probe.longestMs());
            bare.clear();
            runUntil([] { return false; }, 300);
        }
        {
            BareLinks bare(sim.ports);
            QElapsedTimer clock;
            QTimer::singleShot(0, [&] {
                probe.reset();
                clock.start();
                bare.connectAll();
            });
            // This clock is new and stays invalid until start(), so isValid() tells that the timer
            // has fired and connectAll has been called.
            if (!runUntil([&] { return clock.isValid() && bare.allHealthy(); }, 120000)) {
                state.SkipWithError("not every bare socket was answered");
                return;
            }
            socketsOpenMs = double(clock.elapsed());
            socketsOpenStall = double(probe.longestMs());
            runUntil([] { return false; }, 300);
            for (int t = 0; t < kTicks; ++t) {
                bool ticked = false;
                QTimer::singleShot(0, [&] {
                    probe.reset();
                    clock.start();
                    bare.probeAll();
                    ticked = true;
                });
                if (!runUntil([&] { return ticked && bare.allHealthy(); }, 60000)) {
                    state.SkipWithError("a bare probe went unanswered");
                    return;
                }
                bareTickMs = std::max(bareTickMs, double(clock.elapsed()));
                bareTickStall = std::max(bareTickStall, double(probe.longestMs()));
                runUntil([] { return false; }, 200);
            }
        }
    }
    state.counters["draw_ms"] = drawMs;
    state.counters["open_ms"] = openMs;
    state.counters["open_stall_ms"] = openStall;
    state.counters["bare_open_ms"] = bareOpenMs;
    state.counters["bare_open_stall_ms"] = bareOpenStall;
    // Above 1 the linked tiles are slower: 300 ms against 200 ms gives 1.5. The clock counts whole
    // milliseconds, so a bare figure can be 0, and the ratio is then reported as 0 instead of
    // dividing.
    state.counters["open_ratio"] = bareOpenMs > 0 ? openMs / bareOpenMs : 0;
    state.counters["sockets_open_ms"] = socketsOpenMs;
    state.counters["sockets_open_stall_ms"] = socketsOpenStall;
    state.counters["sockets_open_ratio"] = socketsOpenMs > 0 ? openMs / socketsOpenMs : 0;
    state.counters["tick_ms"] = tickMs;
    state.counters["tick_stall_ms"] = tickStall;
    state.counters["bare_tick_ms"] = bareTickMs;
    state.counters["bare_tick_stall_ms"] = bareTickStall;
    // Compares the longest stalls, not the durations as the two open ratios do.
    state.counters["tick_stall_ratio"] = bareTickStall > 0 ? tickStall / bareTickStall : 0;
    std::printf(
        "linked group of %d: DrawGroup %.0f ms, open %.0f ms (longest stall %.0f ms) vs bare tiles %.0f ms "
        "(%.0f ms), ratio %.2f; vs bare sockets alone %.0f ms (%.0f ms), ratio %.2f; "
        "tick %.0f ms (longest stall %.0f ms) vs bare %.0f ms (%.0f ms), stall ratio %.2f\n",
        count, drawMs, openMs, openStall, bareOpenMs, bareOpenStall, bareOpenMs > 0 ? openMs / bareOpenMs : 0,
        socketsOpenMs, socketsOpenStall, socketsOpenMs > 0 ? openMs / socketsOpenMs : 0, tickMs, tickStall,
        bareTickMs, bareTickStall, bareTickStall > 0 ? tickStall / bareTickStall : 0);
    // Pushes the line out at once, since stdout is buffered when it goes to a file or a pipe.
    std::fflush(stdout);
}

} // namespace

// The framework's own time covers the whole body, settling waits included, so the counters are the
// figures to compare. One iteration already holds every phase.
BENCHMARK(BM_LinkedGroup)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    // 5,000 stations are 5,000 sockets here (and as many in the simulator, which inherits this).
    SystemInfo::raiseOpenFileLimit();
    // Has to come before the QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    SystemInfo::PlainEventLoop plainLoop;
    QApplication app(argc, argv);
    plainLoop.release();
    AppServices::instance().AttachApplication(&app);
    BenchTileHost host;
    // The host is a local registered by address, so it is set before any tile is made and unset
    // after the benchmarks, before it goes out of scope.
    setTileHost(&host);
    // Takes the benchmark flags out of argv; whatever is left over is reported as unrecognized and
    // ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    setTileHost(nullptr);
    return 0;
}
