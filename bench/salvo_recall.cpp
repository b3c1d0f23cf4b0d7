// A salvo's recall of 2,000 routes (and fewer) on the real main window, each destination onto a
// source of its own, whose stations answer from other processes (the station simulator program):
// from the recall until the last command goes on the wire (and until the handler is done, the
// take's record written), and until every station has confirmed in the take report, with the
// longest stall of the window throughout. The bare reference: a loop writing the same commands to
// as many plain sockets connected to the same stations, and the time until each has answered.

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QTcpSocket>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/frmmain.h"
#include "benchmain.h"
#include "endpoint/endpoint.h"
#include "endpoint/wiremessages.h"
#include "mainwindow/groupview.h"
#include "mainwindow/salvodesk.h"
#include "mainwindow/selection.h"
#include "mainwindow/takedesk.h"
#include "outside/appservices.h"
#include "outside/konvelpaths.h"
#include "outside/systeminfo.h"
#include "outside/widgets/panel3.h"
#include "profile/salvofile.h"
#include "simprogram.h"
#include "tile/endpointtile.h"

namespace {

// sourceOf picks with a fixed % 2, so a change here needs a change there as well.
constexpr int kSources = 2;
// An even number leaves the panel's last round on salvo 0, so the bare loop, which begins with
// salvo 1, also moves every station in its first round.
constexpr int kRounds = 4; // alternating between the two salvos, after one that is not measured

// Stations 0 and 1 are the sources (split masters: every destination mode takes them), the
// others destinations of the three linked modes.
int modeOf(int i) {
    if (i < kSources)
        return 11;
    // Station 2 gets mode 12, station 3 mode 2, station 4 mode 11, and so on in turn.
    return i % 3 == 0 ? 2 : (i % 3 == 1 ? 11 : 12);
}

// The sources on an address of their own: a station is never told to take itself.
QString addressOf(int i) {
    return i < kSources ? QStringLiteral("127.0.0.2") : QStringLiteral("127.0.0.1");
}

// The names as the group file spells them. Whatever is neither 2 nor 11 comes out as the slave,
// which holds because modeOf returns no other value than 12 besides.
const char* modeName(int mode) {
    return mode == 2 ? "onderanet35" : (mode == 11 ? "rcssplitmaster" : "rcssplitslave");
}

// Builds the group file from the simulator's ports, indexed by station number. The station names
// S0, S1 and so on, and the group name, must match those in salvoOf, since the routes refer to
// them by name.
QByteArray groupXml(const std::vector<quint16>& ports) {
    auto station = [&](const char* tag, int i) {
        return "<" + QByteArray(tag) + " name=\"S" + QByteArray::number(i) + "\" mode=\"" +
               modeName(modeOf(i)) + "\" visible=\"1\"><address>" + addressOf(i).toLatin1() +
               "</address><port>" + QByteArray::number(ports[size_t(i)]) + "</port></" + tag + ">";
    };
    QByteArray xml = "<group name=\"Take\"><sources>";
    for (int i = 0; i < kSources; ++i)
        xml += station("source", i);
    xml += "</sources><destinations><destination name=\"Root\" visible=\"1\">";
    const int count = int(ports.size());
    for (int b = 0; b < 10; ++b) {
        xml += "<destination name=\"Branch " + QByteArray::number(b) + "\" visible=\"1\">";
        // Deals the destinations out over the ten branches: branch 0 gets stations 2, 12, 22,
        // branch 3 gets 5, 15, 25, so each station stands in exactly one branch.
        for (int i = kSources + b; i < count; i += 10)
            xml += station("destination", i);
        xml += "</destination>";
    }
    return xml + "</destination></destinations></group>";
}

bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    return BenchMain::runUntil(done, timeoutMs, 5);
}

// Holds one entry per measured round in each list; the panel and the bare loop each fill one of
// these, and the bare loop leaves finishedMs empty.
struct Figures {
    std::vector<double> sentMs, finishedMs, confirmedMs, stallMs;
    // Takes a copy because it sorts. With an even count it returns the upper of the two middle
    // values: 10, 12, 15, 20 gives index 2, so 15.
    static double median(std::vector<double> v) {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    static double longest(const std::vector<double>& v) {
        return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    }
};

// True once every source and every linked destination has connection status 1. A missing source
// tile counts as not answering, while a destination without a tile or link is passed over, as
// there is no station to wait for.
bool allAnswering(GroupView* view) {
    for (int i = 1; i <= view->highestSourceIndex(); ++i)
        if (!view->sourceTile(i) || view->sourceTile(i)->Endpoint()->connstatus() != 1)
            return false;
    for (int n = 2; n <= view->highestDestinationIndex(); ++n) {
        const uEndPoint* t = view->destinationTile(n);
        if (t && t->link() && t->Endpoint()->connstatus() != 1)
            return false;
    }
    return true;
}

// Counts the confirmed destinations of the tracker's current take; the recall is complete when
// this equals the number of destinations in that take.
int confirmed(const TakeTracker* tracker) {
    int c = 0;
    for (const TakeHistory::Destination& d : tracker->take().destinations)
        c += d.outcome == TakeHistory::Outcome::Confirmed ? 1 : 0;
    return c;
}

// Salvo `which` (0 or 1): destination i (station kSources + i) takes source (i + which) % 2, so
// that the two salvos move every destination each time, each onto a source of its own.
int sourceOf(int i, int which) {
    // Destination 5 takes source 1 in salvo 0 and source 0 in salvo 1.
    return (i + which) % 2;
}

// Each route names the destination first, then its source: in salvo 1, destination 0 gives the
// pair S2, S1.
Salvos::Salvo salvoOf(int destinations, int which) {
    Salvos::Salvo s;
    s.name = which ? QStringLiteral("Evening") : QStringLiteral("Morning");
    s.group = QStringLiteral("Take");
    for (int i = 0; i < destinations; ++i)
        s.routes.push_back(
            {QStringLiteral("S%1").arg(kSources + i), QStringLiteral("S%1").arg(sourceOf(i, which))});
    return s;
}

// Writes a profile for the simulated stations, times the recalls on the main window, closes it,
// then times the bare sockets against the same stations. Any failed step skips the benchmark with
// an error and returns, so no counters are set from partial rounds.
void BM_SalvoRecall(benchmark::State& state) {
    const int destinations = int(state.range(0));
    SimProgram sim(destinations + kSources, modeOf, addressOf);
    if (!sim.ready()) {
        state.SkipWithError("the simulator program did not serve every station");
        return;
    }
    const QString profile = QStringLiteral("Salvo%1").arg(destinations);
    const QString folder = KonvelPaths::profileFolder(profile);
    QDir().mkpath(folder);
    QFile group(folder + QStringLiteral("/Take.xml"));
    group.open(QIODevice::WriteOnly | QIODevice::Truncate);
    group.write(groupXml(sim.ports));
    // Closing writes out the buffered data, which must be on disk before Form_Load reads the
    // profile.
    group.close();
    QFile ini(folder + QStringLiteral("/Settings.ini"));
    ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
    ini.write("[Security]\r\nPassword=\r\n[General]\r\nCloseControlAfterTake=0\r\n");
    ini.close();
    AppServices::instance().setRawCommandLine(
        AppServices::joinArguments({QStringLiteral("/Profile=") + profile}));
    const Salvos::Salvo salvos[2] = {salvoOf(destinations, 0), salvoOf(destinations, 1)};

    Figures panel, bare;
    // Its timer runs on this same event loop, so whatever blocks the loop shows up as a gap
    // between two firings.
    StallProbe probe;
    for (auto _ : state) {
        {
            // The window lives in a block of its own so that it is gone before the bare sockets
            // are measured.
            auto window = std::make_unique<frmMain>();
            if (!window->Form_Load()) {
                state.SkipWithError("start-up failed");
                return;
            }
            GroupView* view = window->groupView;
            if (!runUntil([&] { return allAnswering(view); }, 120000)) {
                state.SkipWithError("not every station answered");
                return;
            }
            SelectionController* selection = window->selection;
            TakeTracker* tracker = window->takeDesk->tracker();
            // Round 0 puts every destination on salvo 0's source and is not measured.
            for (int round = 0; round <= kRounds; ++round) {
                const Salvos::Salvo& salvo = salvos[round % 2];
                // Done anew in every round: the button state is set and its click handler called
                // directly, and the round goes on only if the selection is then unlocked.
                window->pnlSelectItems->setPressedState(1);
                selection->pnlSelectItems_Click();
                if (!selection->isUnlocked()) {
                    state.SkipWithError("Take Control stayed locked");
                    return;
                }
                QElapsedTimer clock;
                // -1 means not yet finished, since 0 could be a real time.
                double sentMs = -1;
                double lastCommandMs = -1;
                int commands = 0;
                const QMetaObject::Connection finished =
                    QObject::connect(selection, &SelectionController::takeFinished,
                                     [&] { sentMs = double(clock.nsecsElapsed()) / 1e6; });
                // Raised just before each command is written: after the last only its send is left.
                const QMetaObject::Connection going =
                    QObject::connect(selection, &SelectionController::commandGoing, [&] {
                        // Each command overwrites the time, so the value left over belongs to the
                        // last one.
                        lastCommandMs = double(clock.nsecsElapsed()) / 1e6;
                        ++commands;
                    });
                // Started from inside the event loop, so that a recall that blocks delays the
                // probe's timer and is seen as a stall.
                QTimer::singleShot(0, [&] {
                    probe.reset();
                    clock.start();
                    window->salvoDesk->recall(salvo);
                });
                const bool done = runUntil(
                    [&] {
                        // The check on sentMs comes first because, before the recall has run, the
                        // tracker can still hold the previous round's take, fully confirmed, which
                        // would end the wait at once.
                        return sentMs >= 0 && confirmed(tracker) == int(tracker->take().destinations.size());
                    },
                    60000);
                // The handlers refer to variables of this round, so they are cut off before any
                // way out of it, the failing ones included.
                QObject::disconnect(finished);
                QObject::disconnect(going);
                if (!done) {
                    std::fprintf(stderr, "%s; %d of %zu confirmed, sent at %.0f ms\n",
                                 tracker->summary().toUtf8().constData(), confirmed(tracker),
                                 tracker->take().destinations.size(), sentMs);
                    state.SkipWithError("not every destination confirmed");
                    return;
                }
                // From round 1 on every destination changes its source, so exactly one command
                // each is expected, the same number the bare loop writes.
                if (round > 0 && commands != destinations) {
                    std::fprintf(stderr, "round %d: %d commands for %d destinations\n", round, commands,
                                 destinations);
                    state.SkipWithError("the recall did not command every destination");
                    return;
                }
                if (round > 0) {
                    // The names cross here: the panel's sentMs takes the time of the last command,
                    // while the local sentMs, set when the take finished, goes to finishedMs.
                    panel.sentMs.push_back(lastCommandMs);
                    panel.finishedMs.push_back(sentMs);
                    panel.confirmedMs.push_back(double(clock.nsecsElapsed()) / 1e6);
                    panel.stallMs.push_back(double(probe.longestMs()));
                }
                // The condition is never true, so this simply runs the event loop for 200 ms and
                // lets late traffic settle before the next round.
                runUntil([] { return false; }, 200);
            }
            window->Form_Unload();
        }
        // Objects given to deleteLater are not removed until their event is delivered, so it is
        // forced here, ahead of the bare measurement.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The bare loop: the same commands to plain sockets on the same destination stations.
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        std::vector<int> replies(size_t(destinations), 0);
        for (int i = 0; i < destinations; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            QTcpSocket* s = socket.get();
            // The socket pointer and index are captured by value, as both change with each pass of
            // the loop; replies keeps its size, so the reference stays good.
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &replies, i] {
                s->readAll();
                // Counts arrivals, not messages: one answer may come in several pieces, so later
                // code asks only for more than zero.
                ++replies[size_t(i)];
            });
            s->connectToHost(QStringLiteral("127.0.0.1"), sim.ports[size_t(kSources + i)]);
            sockets.push_back(std::move(socket));
        }
        // All must be connected before the commands are built, since these contain the socket's
        // local address.
        if (!runUntil(
                [&] {
                    return std::all_of(sockets.begin(), sockets.end(), [](const auto& s) {
                        return s->state() == QAbstractSocket::ConnectedState;
                    });
                },
                60000)) {
            state.SkipWithError("the bare sockets did not connect");
            return;
        }
        for (int round = 1; round <= kRounds; ++round) {
            // Built before the clock starts, so the bare time covers nothing but the writing.
            std::vector<QByteArray> commands;
            for (int i = 0; i < destinations; ++i) {
                const int mode = modeOf(kSources + i);
                const int source = sourceOf(i, round % 2);
                const QString text =
                    mode == 2
                        ? *WireMessages::textConnectCommand(11, addressOf(source), sim.ports[size_t(source)])
                        : WireMessages::xmlConnectCommand(
                              sim.ports[size_t(source)], addressOf(source),
                              WireMessages::clientIdentity(sockets[size_t(i)]->localAddress().toString()));
                commands.push_back(WireMessages::toWire(text));
            }
            // Clears what arrived on connecting or in the previous round, so that only answers to
            // the coming commands count.
            std::fill(replies.begin(), replies.end(), 0);
            QElapsedTimer clock;
            double sentMs = -1;
            QTimer::singleShot(0, [&] {
                probe.reset();
                clock.start();
                for (int i = 0; i < destinations; ++i) {
                    sockets[size_t(i)]->write(commands[size_t(i)]);
                    // Without the flush the data would wait in Qt's buffer for the event loop, and
                    // sentMs would measure only the copying.
                    sockets[size_t(i)]->flush();
                }
                sentMs = double(clock.nsecsElapsed()) / 1e6;
            });
            if (!runUntil(
                    [&] {
                        return sentMs >= 0 &&
                               std::all_of(replies.begin(), replies.end(), [](int r) { return r > 0; });
                    },
                    60000)) {
                state.SkipWithError("not every bare command was answered");
                return;
            }
            bare.sentMs.push_back(sentMs);
            bare.confirmedMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            bare.stallMs.push_back(double(probe.longestMs()));
            runUntil([] { return false; }, 200);
        }
    }
    const double sent = Figures::median(panel.sentMs), bareSent = Figures::median(bare.sentMs);
    state.counters["sent_ms"] = sent;
    state.counters["finished_ms"] = Figures::median(panel.finishedMs);
    state.counters["confirmed_ms"] = Figures::median(panel.confirmedMs);
    // Stalls are reported by the worst round, the times by their median, so that one slow round
    // does not shift them.
    state.counters["stall_ms"] = Figures::longest(panel.stallMs);
    state.counters["bare_sent_ms"] = bareSent;
    state.counters["bare_confirmed_ms"] = Figures::median(bare.confirmedMs);
    state.counters["bare_stall_ms"] = Figures::longest(bare.stallMs);
    // A panel time of 30 ms against a bare 20 ms gives 1.5; with a bare time of 0 the ratio is
    // reported as 0.
    state.counters["sent_ratio"] = bareSent > 0 ? sent / bareSent : 0;
    std::printf("salvo recall of %d routes: on the wire %.1f ms (handler done %.1f ms) vs bare %.1f ms; all "
                "confirmed %.0f ms vs bare %.0f ms; longest stall %.0f ms vs bare %.0f ms\n",
                destinations, sent, Figures::median(panel.finishedMs), bareSent,
                Figures::median(panel.confirmedMs), Figures::median(bare.confirmedMs),
                Figures::longest(panel.stallMs), Figures::longest(bare.stallMs));
    std::fflush(stdout);
}

} // namespace

// One iteration already holds all the rounds, and its own time includes the set-up; the figures to
// read are the counters.
BENCHMARK(BM_SalvoRecall)
    ->Arg(100)
    ->Arg(500)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    // The panel, and later the bare loop, each need a socket per station, up to about 2,000, so
    // the limit is raised before anything is opened.
    SystemInfo::raiseOpenFileLimit();
    return BenchMain::runMainWindow(argc, argv);
}
