// The list of stations not answering, opened from the fleet's counts of the real main window on a
// group of 100 and of 5,000 stations that refuse every connect: from the click on the counts to
// the first paint of the list, against a plain QListWidget of the same lines shown at the same size.
// And the list kept open: the desk's one-second refresh filling it again (every line new, as when
// the reply ages move on) and the list's paint, against the plain list refilled with the same lines
// and painted.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QListWidget>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <memory>

#include "app/frmmain.h"
#include "benchmain.h"
#include "mainwindow/fleetlist.h"
#include "mainwindow/takedesk.h"
#include "outside/appservices.h"
#include "outside/konvelpaths.h"
#include "outside/systeminfo.h"

namespace {

using BenchMain::closedPorts;
using BenchMain::waitForPaint;

// A group of that many stations on ports that refuse.
QByteArray groupXml(int stations) {
    const std::vector<quint16> ports = closedPorts(stations);
    QByteArray xml =
        "<group name=\"Fleet\"><sources/><destinations><destination name=\"Root\" visible=\"1\">";
    for (int b = 0; b < 10; ++b) {
        xml += "<destination name=\"Branch " + QByteArray::number(b) + "\" visible=\"1\">";
        for (int i = b; i < stations; i += 10)
            xml += "<destination name=\"Station " + QByteArray::number(i) +
                   "\" mode=\"onderanet35\" visible=\"1\"><address>127.0.0.1</address><port>" +
                   QByteArray::number(ports[size_t(i)]) + "</port></destination>";
        xml += "</destination>";
    }
    return xml + "</destination></destinations></group>";
}

// The main window on a profile of one group of that many refusing stations.
std::unique_ptr<frmMain> fleetWindow(int stations) {
    const QString profile = QStringLiteral("Fleet%1").arg(stations);
    const QString folder = KonvelPaths::profileFolder(profile);
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/Fleet.xml"));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(groupXml(stations));
    file.close();
    AppServices::instance().setRawCommandLine(
        AppServices::joinArguments({QStringLiteral("/Profile=") + profile}));
    auto window = std::make_unique<frmMain>();
    if (!window->Form_Load())
        return nullptr;
    return window;
}

void closeWindow(std::unique_ptr<frmMain> window) {
    window->Form_Unload();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A click on the counts, as the operator opens the list.
FleetList* openList(TakeDesk* desk) {
    desk->fleetButton()->click();
    return desk->fleetList();
}

void BM_FleetListOpen(benchmark::State& state) {
    std::unique_ptr<frmMain> window = fleetWindow(int(state.range(0)));
    if (!window) {
        state.SkipWithError("start-up failed");
        return;
    }
    TakeDesk* desk = window->takeDesk;
    desk->refresh();
    QApplication::processEvents();
    for (auto _ : state) {
        FleetList* list = openList(desk);
        if (!list) {
            state.SkipWithError("no list opened");
            break;
        }
        waitForPaint(list->list()->viewport());
        state.PauseTiming();
        state.counters["entries"] = double(list->list()->model()->rowCount());
        list->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    closeWindow(std::move(window));
}

void BM_FleetListRefresh(benchmark::State& state) {
    std::unique_ptr<frmMain> window = fleetWindow(int(state.range(0)));
    if (!window) {
        state.SkipWithError("start-up failed");
        return;
    }
    TakeDesk* desk = window->takeDesk;
    desk->refresh();
    FleetList* list = openList(desk);
    if (!list) {
        state.SkipWithError("no list opened");
        return;
    }
    waitForPaint(list->list()->viewport());
    for (auto _ : state) {
        state.PauseTiming();
        list->setEntries({}); // every line differs from what is shown
        QApplication::processEvents();
        state.ResumeTiming();
        desk->refresh();
        list->list()->viewport()->repaint(); // its paint, now, not after the window's other events
    }
    state.counters["entries"] = double(list->list()->model()->rowCount());
    list->close();
    closeWindow(std::move(window));
}

void BM_BareListRefill(benchmark::State& state) {
    QStringList lines;
    for (int i = 0; i < int(state.range(0)); ++i)
        lines << QStringLiteral("Station %1 \u2014 Not Connected, no reply yet").arg(i);
    QListWidget list;
    list.setUniformItemSizes(true);
    list.resize(FleetList::kWidth, FleetList::kHeight);
    list.addItems(lines);
    list.show();
    waitForPaint(list.viewport());
    for (auto _ : state) {
        list.clear();
        list.addItems(lines);
        list.viewport()->repaint();
    }
}

// The same lines in a plain list of the same size.
void BM_BareListOpen(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QStringList lines;
        for (int i = 0; i < int(state.range(0)); ++i)
            lines << QStringLiteral("Station %1 \u2014 Not Connected, no reply yet").arg(i);
        state.ResumeTiming();
        QListWidget list;
        list.setUniformItemSizes(true);
        list.resize(FleetList::kWidth, FleetList::kHeight);
        list.addItems(lines);
        list.show();
        waitForPaint(list.viewport());
    }
}

BENCHMARK(BM_FleetListOpen)
    ->Arg(100)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();
BENCHMARK(BM_BareListOpen)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_FleetListRefresh)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_BareListRefill)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    SystemInfo::raiseOpenFileLimit();
    return BenchMain::runMainWindow(argc, argv);
}
