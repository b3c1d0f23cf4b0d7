// Start-up to the first drawn group: the real main window's Form_Load on a profile of 50 group
// files of about 100 endpoints each, from the call until it returns (its last step is drawing
// group 1). Runs in a temporary world of its own under the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <memory>

#include "app/frmmain.h"
#include "benchmain.h"
#include "outside/appservices.h"
#include "outside/konvelpaths.h"

namespace {

constexpr int kGroups = 50;
const QString kProfile = QStringLiteral("Startup");

// 10 sources and a destination tree of 1 root, 9 parents and 90 leaves: 110 endpoints. The
// stations are on a loopback port nobody serves; their links fail at once and play no part.
QByteArray groupXml(int number) {
    QByteArray xml = "<group name=\"Group " + QByteArray::number(number) + "\"><sources>";
    auto endpoint = [&](const char* tag, const QByteArray& name, const char* mode) {
        xml += "<" + QByteArray(tag) + " name=\"" + name + "\" mode=\"" + mode +
               "\" visible=\"1\"><address>127.0.0.1</address><port>9</port></" + tag + ">";
    };
    for (int i = 1; i <= 10; ++i)
        endpoint("source", "S" + QByteArray::number(i), i % 2 ? "onderanet35" : "rcssplitmaster");
    xml += "</sources><destinations><destination name=\"Net\" visible=\"1\">";
    for (int p = 1; p <= 9; ++p) {
        xml += "<destination name=\"P" + QByteArray::number(p) + "\" visible=\"1\">";
        for (int i = 1; i <= 10; ++i)
            endpoint("destination", "D" + QByteArray::number(p * 100 + i),
                     i % 2 ? "onderanet35" : "rcssplitslave");
        xml += "</destination>";
    }
    xml += "</destination></destinations></group>";
    return xml;
}

void BM_StartupToFirstDrawnGroup(benchmark::State& state) {
    const QString folder = KonvelPaths::profileFolder(kProfile);
    QDir().mkpath(folder);
    for (int g = 1; g <= kGroups; ++g) {
        QFile file(folder + QStringLiteral("/Group%1.xml").arg(g, 2, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write(groupXml(g));
    }
    AppServices::instance().setRawCommandLine(
        AppServices::joinArguments({QStringLiteral("/Profile=") + kProfile}));
    for (auto _ : state) {
        auto window = std::make_unique<frmMain>();
        const bool loaded = window->Form_Load();
        state.PauseTiming();
        if (!loaded || window->GroupCount() != kGroups) {
            state.SkipWithError("start-up failed");
            break;
        }
        window->Form_Unload();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["groups"] = kGroups;
    state.counters["endpoints_per_group"] = 110;
}
BENCHMARK(BM_StartupToFirstDrawnGroup)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return BenchMain::runMainWindow(argc, argv);
}
