// 200 tiles linked to 200 simulated stations (text and XML) on 127.0.0.1. One iteration is one
// health tick: every tile sends its probe and every station's answer is parsed by its record.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include "benchmain.h"
#include "endpoint/endpoint.h"
#include "stationsim.h"
#include "tile/endpointtile.h"

namespace {

using BenchMain::processCpuSeconds;

// Slices of 10 ms: done() is tested again after each pass of the event loop.
bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    return BenchMain::runUntil(done, timeoutMs, 10);
}

// Builds the stations, records and tiles and waits for the first replies before timing starts. The
// simulator runs in this same process, so the CPU counters include the stations' share as well as
// the tiles'.
void BM_ConnectedStationsHealthTick(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    StationSim::StationSimulator sim;
    // Each tile is given a bare pointer to its record. Declared in this order, the tiles are
    // destroyed first, then the records, then the simulator.
    std::vector<std::unique_ptr<cEndpoint>> records;
    std::vector<std::unique_ptr<uEndPoint>> tiles;
    qint64 replies = 0;
    for (int i = 0; i < count; ++i) {
        StationSim::StationConfig config;
        config.name = QStringLiteral("station%1").arg(i);
        // Modes go round by threes: stations 0, 1 and 2 get 2, 11 and 12, and station 3 gets 2
        // again.
        config.mode = i % 3 == 0 ? 2 : (i % 3 == 1 ? 11 : 12);
        config.slaves = i % 5;
        config.sourceKind = 2;
        config.sourceAddress = QStringLiteral("10.0.0.%1").arg(i % 250 + 1);
        config.sourcePort = 5000;
        StationSim::SimStation* station = sim.addStation(config);
        if (!station) {
            state.SkipWithError("a station could not start");
            return;
        }
        auto record = std::make_unique<cEndpoint>();
        record->setEndpointName(config.name);
        record->setEndpointMode(config.mode);
        record->setEndpointType(1);
        record->setIPAddress(QStringLiteral("127.0.0.1"));
        // The port is known only once addStation has returned the station.
        record->setIPPort(station->port());
        auto tile = std::make_unique<uEndPoint>();
        uEndPoint* raw = tile.get();
        // Both connections are made before setEndpoint, so no signal raised from then on is
        // missed.
        QObject::connect(raw, &uEndPoint::ConnectionConnected, raw, [raw] { raw->CheckEndpointStatus(); });
        QObject::connect(raw, &uEndPoint::DataRecieved, raw, [&replies] { ++replies; });
        tile->setEndpoint(record.get());
        records.push_back(std::move(record));
        tiles.push_back(std::move(tile));
    }
    if (!runUntil([&] { return replies >= count; }, 20000)) {
        state.SkipWithError("not every station answered its status request");
        return;
    }

    const double cpuBefore = processCpuSeconds();
    qint64 ticks = 0;
    for (auto _ : state) {
        // A tick asks every station; a station may answer in more than one arrival.
        const qint64 wanted = count;
        std::vector<bool> answered(tiles.size(), false);
        qint64 distinct = 0;
        std::vector<QMetaObject::Connection> connections;
        for (std::size_t i = 0; i < tiles.size(); ++i)
            connections.push_back(QObject::connect(tiles[i].get(), &uEndPoint::DataRecieved, [&, i] {
                // Only a tile's first arrival in this tick counts: an answer in two pieces still
                // moves distinct by one.
                if (!answered[i]) {
                    answered[i] = true;
                    ++distinct;
                }
            }));
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            records[i]->setIsHealthy(false);
            tiles[i]->HealthCheck();
        }
        const bool ok = runUntil([&] { return distinct >= wanted; }, 10000);
        // The lambdas refer to locals of this iteration, so they must be gone before it ends, on
        // failure too.
        for (const auto& c : connections)
            QObject::disconnect(c);
        if (!ok) {
            state.SkipWithError("a probe went unanswered");
            return;
        }
        ++ticks;
    }
    const double cpu = processCpuSeconds() - cpuBefore;
    state.SetItemsProcessed(ticks * count);
    // For example, 0.5 s of CPU over 10 ticks gives 50 ms per tick, which is 0.005 of a 10 s
    // interval.
    state.counters["cpu_ms_per_tick"] = ticks ? 1000.0 * cpu / ticks : 0.0;
    state.counters["cpu_fraction_at_10s_tick"] = ticks ? cpu / ticks / 10.0 : 0.0;
}

} // namespace

BENCHMARK(BM_ConnectedStationsHealthTick)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return BenchMain::runWidgets(argc, argv);
}
