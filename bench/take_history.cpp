// The history of takes: appending one record (a take of five destinations) against a plain
// open/write/close of the same bytes; and opening the history viewer on 1,000, 10,000 and
// 100,000 records up to its first paint, against a plain QListWidget that shows as many of the
// newest lines as the viewer had read at its first paint, read from the file's end the same way
// (and, for scale, one that reads every line first). The ratios are printed at the end.

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>

#include "benchmain.h"
#include "dialogs/takehistoryviewer.h"
#include "general/takehistory.h"
#include "outside/systeminfo.h"

namespace {

using BenchMain::waitForPaint;

// Set by main to a directory on its stack before the benchmarks run. The files the benchmarks
// write are placed in it, so they go when main returns.
QTemporaryDir* g_dir = nullptr;

// The number n goes into the destination names alone; the id and time are asked for anew on each
// call.
TakeHistory::Take sampleTake(int n) {
    TakeHistory::Take t;
    t.id = TakeHistory::newId();
    t.time = TakeHistory::now();
    t.operatorName = QStringLiteral("operator");
    t.host = QStringLiteral("control-room-1");
    t.profile = QStringLiteral("Demo");
    t.group = QStringLiteral("Network");
    t.source = {QStringLiteral("Studio C"), QStringLiteral("127.0.1.3"), 47103};
    for (int i = 0; i < 5; ++i) {
        TakeHistory::Destination d;
        d.station = {QStringLiteral("Destination %1-%2").arg(n).arg(i), QStringLiteral("127.0.0.1"), 47121 + i};
        d.before = {QStringLiteral("Studio A"), QStringLiteral("127.0.1.1"), 0};
        // Copies the source filled in above, so that assignment must stay ahead of this loop.
        d.target = t.source;
        t.destinations.push_back(d);
    }
    return t;
}

void BM_HistoryAppend(benchmark::State& state) {
    const QString path = g_dir->filePath(QStringLiteral("append/takes.jsonl"));
    const TakeHistory::Take take = sampleTake(1);
    for (auto _ : state) {
        // What a take pays: building the record and appending it.
        const QByteArray line = TakeHistory::takeLine(take);
        if (!TakeHistory::append(path, line, nullptr))
            state.SkipWithError("append failed");
    }
    // The library may call this function several times while it looks for an iteration count;
    // removing the file lets the next call start without the records of the last.
    QFile::remove(path);
}

// The line is built before the loop, so the timed part is just open, write and close, while
// BM_HistoryAppend also pays for takeLine in each iteration.
void BM_PlainWrite(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(g_dir->filePath(QStringLiteral("plain.jsonl")));
    const QByteArray line = TakeHistory::takeLine(sampleTake(1));
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        benchmark::DoNotOptimize(::write(fd, line.constData(), size_t(line.size())));
        ::close(fd);
    }
    ::unlink(path.constData());
}

// printRatios looks these functions up by name and divides their times as reported, so a renamed
// function or a unit changed on one side alone would lose or distort the ratio.
BENCHMARK(BM_HistoryAppend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMicrosecond);

// Builds the file on first use and returns it as it stands afterwards, so the viewer and the plain
// list read the same history-1000.jsonl. Callers do this before their timed loop. No separator is
// written between records, so the list's split relies on takeLine ending its record with a line
// break.
QString historyOf(int records) {
    const QString path = g_dir->filePath(QStringLiteral("history-%1.jsonl").arg(records));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (int i = 0; i < records; ++i)
        file.write(TakeHistory::takeLine(sampleTake(i)));
    return path;
}

// Rows the viewer showed at its first paint, by number of records.
std::map<int, int> g_rowsAtPaint;

void BM_ViewerFirstPaint(benchmark::State& state) {
    const QString path = historyOf(int(state.range(0)));
    int rows = 0;
    for (auto _ : state) {
        TakeHistoryViewer viewer({path});
        viewer.show();
        waitForPaint(viewer.table()->viewport());
        state.PauseTiming();
        rows = std::max(rows, int(viewer.model()->rowCount()));
        viewer.hide();
        state.ResumeTiming();
    }
    g_rowsAtPaint[int(state.range(0))] = rows;
    state.counters["rows_at_paint"] = rows;
    state.counters["records"] = double(state.range(0));
}

// The newest `count` lines of the file, read backwards from its end in blocks.
QStringList newestLines(const QString& path, int count) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    qint64 end = file.size();
    QByteArray tail;
    while (end > 0 && tail.count('\n') <= count) {
        const qint64 start = std::max<qint64>(0, end - 65536);
        file.seek(start);
        tail.prepend(file.read(end - start));
        end = start;
    }
    QStringList lines = QString::fromUtf8(tail).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() > count)
        lines = lines.mid(lines.size() - count);
    std::reverse(lines.begin(), lines.end()); // the newest first, as the viewer lists them
    return lines;
}

// The reference for the viewer: as many of the newest lines as it showed at its first paint.
void BM_PlainSliceFirstPaint(benchmark::State& state) {
    const QString path = historyOf(int(state.range(0)));
    const int count = std::max(1, g_rowsAtPaint[int(state.range(0))]);
    for (auto _ : state) {
        QListWidget list;
        list.setUniformItemSizes(true);
        list.resize(1000, 560);
        list.addItems(newestLines(path, count));
        list.show();
        waitForPaint(list.viewport());
    }
    state.counters["lines"] = count;
    state.counters["records"] = double(state.range(0));
}

void BM_PlainListFirstPaint(benchmark::State& state) {
    const QString path = historyOf(int(state.range(0)));
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // Reading, decoding and splitting are timed as part of the list's cost. Skipping empty
        // parts drops the piece after the last line break.
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QListWidget list;
        // Spares the list from measuring each item, which would otherwise weigh heavily at 100,000
        // lines.
        list.setUniformItemSizes(true);
        list.resize(1000, 560);
        list.addItems(lines);
        list.show();
        waitForPaint(list.viewport());
    }
    state.counters["records"] = double(state.range(0));
}

BENCHMARK(BM_ViewerFirstPaint)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSliceFirstPaint)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListFirstPaint)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Keeps each family's times to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            std::string name = run.benchmark_name();
            if (const auto cut = name.find("_median"); cut != std::string::npos)
                name.erase(cut);
            if (median || !m_times.count(name))
                m_times[name] = run.GetAdjustedRealTime();
        }
    }
    void printRatios() const {
        auto ratio = [this](const std::string& a, const std::string& b, const char* what) {
            const auto x = m_times.find(a), y = m_times.find(b);
            if (x != m_times.end() && y != m_times.end() && y->second > 0)
                std::printf("ratio %s: %.2f\n", what, x->second / y->second);
        };
        ratio("BM_HistoryAppend", "BM_PlainWrite", "history append / plain open+write+close of the same bytes");
        for (const char* n : {"1000", "10000", "100000"})
            ratio(std::string("BM_ViewerFirstPaint/") + n, std::string("BM_PlainSliceFirstPaint/") + n,
                  (std::string("viewer first paint / plain QListWidget of as many newest lines, ") + n +
                   " records")
                      .c_str());
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SystemInfo::PlainEventLoop plainLoop;
    QApplication app(argc, argv);
    plainLoop.release();
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
