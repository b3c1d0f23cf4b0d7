// Debug log throughput: DebugPrint of a typical start-up line at level 5 and at level 10 (with
// the memory figures), beside two bare references in the same program: a write(2) per line of
// the same bytes into a file kept open, and the open-append-close of a file per line.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "benchmain.h"
#include "general/qngeneral.h"
#include "support/debuglog.h"
#include "outside/systeminfo.h"

namespace {

const QString kMessage = QStringLiteral("RaiseEvent UpdateConnectedState");
// What the log writes for it at level 5 and depth 2: time, indentation, message, CR LF.
const QByteArray kLine = "12:00:00         RaiseEvent UpdateConnectedState\r\n";

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

void BM_DebugPrint(benchmark::State& state) {
    resetDebugLogForTests();
    setDebugLogLevel(int(state.range(0)));
    setDebugLogFolder(folder().path() + QStringLiteral("/log/"));
    DebugPrint(QStringLiteral("Start"), dbmNormal, qnIndent);
    DebugPrint(QStringLiteral("Start"), dbmNormal, qnIndent);
    for (auto _ : state)
        DebugPrint(kMessage);
    state.SetItemsProcessed(state.iterations());
    setDebugLogLevel(0);
    resetDebugLogForTests();
    QFile::remove(currentDebugLogFile());
}
BENCHMARK(BM_DebugPrint)->ArgName("level")->Arg(5)->Arg(10);

// Reference: the bare system call per line, file kept open.
void BM_BareWritePerLine(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(folder().filePath(QStringLiteral("bare.log")));
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    for (auto _ : state) {
        if (::write(fd, kLine.constData(), size_t(kLine.size())) != kLine.size())
            state.SkipWithError("write failed");
    }
    ::close(fd);
    ::unlink(path.constData());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareWritePerLine);

// Reference: what a log that opens and closes its file for each line pays at least.
void BM_BareOpenWriteClosePerLine(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(folder().filePath(QStringLiteral("reopened.log")));
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        if (::write(fd, kLine.constData(), size_t(kLine.size())) != kLine.size())
            state.SkipWithError("write failed");
        ::close(fd);
    }
    ::unlink(path.constData());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareOpenWriteClosePerLine);

} // namespace

int main(int argc, char** argv) {
    SystemInfo::PlainEventLoop plainLoop;
    QCoreApplication app(argc, argv);
    plainLoop.release();
    ConnectDebugLog();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
