// The history viewer's memory on a large history: a generated file of 2 GiB (takes of five
// destinations, or of one, each followed by its outcome) in a temporary folder, read by the viewer to the
// end. Reported: the resident memory before, its peak while reading (VmHWM, reset first) and
// after the viewer is closed, and the time to read it all.
//
//   KONVEL_BENCH_HISTORY_MIB=256   another size (default 2048; 256 with KONVEL_BENCH_QUICK=1)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

#include "benchmain.h"
#include "dialogs/takehistoryviewer.h"
#include "general/takehistory.h"
#include "outside/systeminfo.h"

namespace {

using BenchMain::statusBytes;

// Makes the peak resident figure start again from the current one.
bool resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

const char kIdMark[] = "00000000-0000-0000-0000-IDIDIDIDIDID";

TakeHistory::Take sampleTake(int destinations) {
    TakeHistory::Take t;
    t.id = QLatin1String(kIdMark);
    t.time = TakeHistory::now();
    t.operatorName = QStringLiteral("operator");
    t.host = QStringLiteral("control-room-1");
    t.profile = QStringLiteral("Demo");
    t.group = QStringLiteral("Network");
    t.source = {QStringLiteral("Studio C"), QStringLiteral("127.0.1.3"), 47103};
    for (int i = 0; i < destinations; ++i) {
        TakeHistory::Destination d;
        d.station = {QStringLiteral("Destination %1").arg(i), QStringLiteral("127.0.0.1"), 47121 + i};
        d.before = {QStringLiteral("Studio A"), QStringLiteral("127.0.1.1"), 0};
        d.target = t.source;
        t.destinations.push_back(d);
    }
    return t;
}

// Writes takes with their outcomes until the file holds `bytes`; returns the number of takes.
qint64 writeHistory(const QString& path, qint64 bytes, int destinations) {
    TakeHistory::Take take = sampleTake(destinations);
    const QByteArray takeLine = TakeHistory::takeLine(take);
    for (TakeHistory::Destination& d : take.destinations)
        d.outcome = TakeHistory::Outcome::Confirmed;
    const QByteArray outcomeLine = TakeHistory::outcomeLine(take.id, take.time, take.destinations);
    const QByteArray pair = takeLine + outcomeLine;
    const qsizetype first = pair.indexOf(kIdMark), second = pair.indexOf(kIdMark, first + 1);
    const qsizetype digits = 12, at = qsizetype(sizeof kIdMark) - 1 - digits;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || first < 0 || second < 0)
        return 0;
    QByteArray block;
    qint64 takes = 0;
    while (file.size() + block.size() < bytes) {
        QByteArray record = pair;
        const QByteArray id = QByteArray::number(takes).rightJustified(digits, '0');
        record.replace(first + at, digits, id);
        record.replace(second + at, digits, id);
        block += record;
        ++takes;
        if (block.size() > (8 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return takes;
}

void BM_ViewerLargeHistory(benchmark::State& state) {
    const qint64 mib = qEnvironmentVariableIsSet("KONVEL_BENCH_HISTORY_MIB")
                           ? qEnvironmentVariableIntValue("KONVEL_BENCH_HISTORY_MIB")
                       : qEnvironmentVariableIntValue("KONVEL_BENCH_QUICK") == 1 ? 256
                                                                                 : 2048;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("takes.jsonl"));
    const qint64 takes = writeHistory(path, mib << 20, int(state.range(0)));
    if (takes == 0) {
        state.SkipWithError("the history could not be written");
        return;
    }
    qint64 before = 0, peak = 0, afterClose = 0, rows = 0;
    bool peakReset = false;
    for (auto _ : state) {
        before = statusBytes("VmRSS:");
        peakReset = resetPeak();
        auto* viewer = new TakeHistoryViewer({path});
        viewer->show();
        while (!viewer->loaded())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // A look at the oldest rows too, as an operator scrolling to the end would.
        viewer->model()->takeAt(viewer->model()->rowCount() - 1);
        rows = viewer->model()->rowCount();
        peak = statusBytes("VmHWM:");
        viewer->close();
        delete viewer;
        QCoreApplication::processEvents();
        afterClose = statusBytes("VmRSS:");
    }
    const double toMib = 1.0 / (1024 * 1024);
    state.counters["history_mib"] = double(QFileInfo(path).size()) * toMib;
    state.counters["takes"] = double(takes);
    state.counters["rows"] = double(rows);
    state.counters["rss_before_mib"] = double(before) * toMib;
    state.counters["peak_rss_mib"] = peakReset ? double(peak) * toMib : -1;
    state.counters["rss_after_close_mib"] = double(afterClose) * toMib;
    std::printf("viewer on a %.0f MiB history of %lld takes: %.0f MiB before, peak %.0f MiB%s, %.0f MiB "
                "after close\n",
                double(QFileInfo(path).size()) * toMib, static_cast<long long>(takes), double(before) * toMib,
                double(peak) * toMib, peakReset ? "" : " (peak not reset: of the whole run)",
                double(afterClose) * toMib);
}

// Five destinations a take, and one: the smallest records give the most takes to index.
BENCHMARK(BM_ViewerLargeHistory)
    ->ArgName("destinations")
    ->Arg(5)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SystemInfo::PlainEventLoop plainLoop;
    QApplication app(argc, argv);
    plainLoop.release();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
