// 200 and 5,000 tiles whose stations refuse every connect (closed loopback ports), left running:
// the process CPU time must stay a small fraction of one core, since refusals come back at once.
// The bare reference: as many plain sockets that connect again after each refusal with the same
// pacing (no sooner than the spacing after the previous attempt began).
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "benchmain.h"
#include "endpoint/endpoint.h"
#include "link/endpointlink.h"
#include "outside/systeminfo.h"
#include "tile/endpointtile.h"

namespace {

using BenchMain::closedPorts;
using BenchMain::processCpuSeconds;

// KONVEL_BENCH_SECONDS sets the length of the measured run. Unset, not a number, zero or negative
// all end in the default of 30 seconds, so the divisions by this value below never meet a zero.
int runSeconds() {
    const int seconds = qEnvironmentVariableIntValue("KONVEL_BENCH_SECONDS");
    return seconds > 0 ? seconds : 30;
}

void BM_RefusingStations(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const std::vector<quint16> ports = closedPorts(count);
        // The tiles are handed raw pointers to these records, so the records are declared first
        // and are destroyed last.
        std::vector<std::unique_ptr<cEndpoint>> records;
        std::vector<std::unique_ptr<uEndPoint>> tiles;
        qint64 attempts = 0;
        for (int i = 0; i < count; ++i) {
            auto record = std::make_unique<cEndpoint>();
            record->setEndpointName(QStringLiteral("refusing%1").arg(i));
            record->setEndpointMode(i % 2 ? 12 : 2);
            record->setEndpointType(1);
            record->setIPAddress(QStringLiteral("127.0.0.1"));
            record->setIPPort(ports[i]);
            auto tile = std::make_unique<uEndPoint>();
            // The link comes with the record and starts its first attempt at once.
            tile->setEndpoint(record.get());
            // The first attempt began inside setEndpoint, before the connection below exists, so
            // it is counted here from the tile's state instead.
            if (tile->State() == 6)
                ++attempts;
            QObject::connect(tile->sckOutboundConn(), &QAbstractSocket::stateChanged,
                             [&attempts](QAbstractSocket::SocketState s) {
                                 // One attempt passes through several socket states; counting just
                                 // this one adds one per attempt.
                                 if (s == QAbstractSocket::ConnectingState)
                                     ++attempts;
                             });
            records.push_back(std::move(record));
            tiles.push_back(std::move(tile));
        }

        // The CPU figure starts after the tiles are built, while the attempts begun during the
        // building stay in the count.
        const double cpuBefore = processCpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(runSeconds() * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = processCpuSeconds() - cpuBefore;

        state.counters["cpu_seconds"] = cpu;
        // With 30 seconds, 1.5 s of CPU time gives 0.05 of a core; 6,000 attempts by 200 tiles
        // give 1 per tile per second.
        state.counters["cpu_fraction_of_core"] = cpu / runSeconds();
        state.counters["attempts"] = static_cast<double>(attempts);
        state.counters["attempts_per_tile_per_s"] = static_cast<double>(attempts) / count / runSeconds();
        // The state handlers hold a reference to attempts, which is declared after tiles and would
        // be destroyed before them. Clearing here ends the sockets while the counter still exists.
        tiles.clear();
    }
}

} // namespace

// A plain socket that connects again after each refusal, paced as the links are.
class BareRetry : public QObject {
public:
    // Starts the first attempt itself, once the handlers are in place. The counter is shared by
    // all the sockets of a run and must outlive them.
    BareRetry(quint16 port, qint64& attempts)
        : m_port(port)
        , m_attempts(attempts) {
        m_retry.setSingleShot(true);
        connect(&m_retry, &QTimer::timeout, this, &BareRetry::attempt);
        connect(&m_socket, &QAbstractSocket::errorOccurred, this, [this] {
            // Puts the socket back in the unconnected state, which the next connectToHost needs.
            m_socket.abort();
            // With a spacing of 1,000 ms, a refusal 3 ms into the attempt waits 997 ms. An attempt
            // that outlasted the spacing gives a negative rest, raised to 0, and is repeated on
            // the next pass of the event loop.
            m_retry.start(int(std::max<qint64>(0, EndpointLink::kReconnectSpacingMs - m_started.elapsed())));
        });
        attempt();
    }

private:
    void attempt() {
        ++m_attempts;
        // Restarted before connecting, so the spacing runs from the start of the attempt and not
        // from its refusal.
        m_started.start();
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    }
    QTcpSocket m_socket;
    QTimer m_retry;
    QElapsedTimer m_started;
    quint16 m_port;
    qint64& m_attempts;
};

void BM_BareRefusingStations(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const std::vector<quint16> ports = closedPorts(count);
        qint64 attempts = 0;
        std::vector<std::unique_ptr<BareRetry>> sockets;
        for (int i = 0; i < count; ++i)
            sockets.push_back(std::make_unique<BareRetry>(ports[size_t(i)], attempts));
        const double cpuBefore = processCpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(runSeconds() * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = processCpuSeconds() - cpuBefore;
        state.counters["cpu_seconds"] = cpu;
        state.counters["cpu_fraction_of_core"] = cpu / runSeconds();
        state.counters["attempts"] = static_cast<double>(attempts);
        state.counters["attempts_per_tile_per_s"] = static_cast<double>(attempts) / count / runSeconds();
    }
}

// One iteration already lasts the fixed running time, and it is mostly waiting, hence real time
// instead of CPU time.
BENCHMARK(BM_RefusingStations)->Arg(200)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_BareRefusingStations)
    ->Arg(200)
    ->Arg(5000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Each tile holds a socket, so 5,000 of them can exceed the usual descriptor limit; it is raised
// before any benchmark runs.
int main(int argc, char** argv) {
    SystemInfo::raiseOpenFileLimit();
    return BenchMain::runWidgets(argc, argv);
}
