// konvel-station-sim: serves the stations of group files (or given on the command line) so the
// panel has something real to talk to.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>

#include "outside/systeminfo.h"
#include "routeclient.h"
#include "stationsim.h"

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace StationSim;

namespace {

#if defined(Q_OS_UNIX)
// Index 0 is the end the event loop reads, index 1 the end the signal handler writes. They are
// global because a signal handler is passed nothing but the signal number. Both stay -1 until
// socketpair() fills them.
int g_signalPipe[2] = {-1, -1};

// Does nothing but write one byte, because write() may be called from a signal handler while
// nearly everything in Qt may not. The signal number is ignored, so SIGINT and SIGTERM end the run
// the same way.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop through a socket pair, outside the signal handler.
std::unique_ptr<QSocketNotifier> installStopSignals(QCoreApplication& app) {
    // The pair has to exist before the handlers are installed, or an early signal would write to
    // descriptor -1 and be lost. On failure no handler is installed, so the signals keep their
    // earlier effect and the caller only prints a warning.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return nullptr;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Lets system calls that can be restarted carry on after the handler returns, instead of
    // failing with EINTR in code that does not expect it.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    auto notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    // A signal that comes before app.exec() is not lost: its byte waits in the socket, and the
    // notifier fires once the loop runs. The caller must keep the returned notifier until the loop
    // has ended, since destroying it stops the watching.
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        // Take the byte out, because the notifier keeps firing for as long as the socket has
        // something to read.
        [[maybe_unused]] const auto got = ::read(g_signalPipe[0], &byte, 1);
        app.quit();
    });
    return notifier;
}
#endif

// Writes one line in the locale's encoding and flushes it at once, so a program reading the output
// through a pipe sees each line as it is printed, not when a buffer fills.
void printLine(FILE* stream, const QString& line) {
    const QByteArray bytes = line.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Sends each time-stamped line to two independent outputs: quiet silences standard output only,
// and a null transcript means no file is written.
class Log {
public:
    bool quiet = false;
    std::unique_ptr<QFile> transcript;

    void write(const QString& text) {
        const QString line = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + text;
        if (!quiet)
            printLine(stdout, line);
        // The file gets UTF-8 whatever the locale, and is flushed line by line so that a killed
        // run still leaves what was logged up to then.
        if (transcript) {
            transcript->write(line.toUtf8() + '\n');
            transcript->flush();
        }
    }
};

QString hostPort(const QString& address, quint16 port) {
    const bool v6 = QHostAddress(address).protocol() == QAbstractSocket::IPv6Protocol;
    return (v6 ? QLatin1Char('[') + address + QLatin1Char(']') : address) + QLatin1Char(':') +
           QString::number(port);
}

bool parseStationOption(const QString& text, StationConfig& config, QString& error) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4) {
        error = QStringLiteral("--station \"%1\": expected name,mode,address,port").arg(text);
        return false;
    }
    config.name = parts.at(0).trimmed();
    config.mode = parseMode(parts.at(1));
    config.address = parts.at(2).trimmed();
    bool ok = false;
    const uint port = parts.at(3).trimmed().toUInt(&ok);
    if (config.name.isEmpty()) {
        error = QStringLiteral("--station \"%1\": the name is empty").arg(text);
        return false;
    }
    // The mode is judged by whether it has a dialect, so this check follows dialectForMode() by
    // itself; only the list in the message has to be kept in step by hand.
    if (dialectForMode(config.mode) == Dialect::None) {
        error = QStringLiteral("--station \"%1\": the mode must be 2 (OnderaNet35), 11 (RAZSplitMaster) "
                               "or 12 (RAZSplitSlave)")
                    .arg(text);
        return false;
    }
    // The range must be checked before the cast below: 65536 would wrap to 0 there and quietly
    // mean "any free port".
    if (!ok || port > 65535) {
        error = QStringLiteral("--station \"%1\": the port must be 0..65535 (0: any free port)").arg(text);
        return false;
    }
    config.port = static_cast<quint16>(port);
    return true;
}

} // namespace

// Runs in one of two ways. With --reroute it sends one command as a client and returns. Otherwise
// it checks the options, loads the stations, applies the faults, connects the logging, writes the
// group files if asked, announces the stations and then serves until stopped. The checks here
// return 2 for a command line they reject and 1 for work that failed.
int main(int argc, char** argv) {
    // Thousands of stations in one program: the event loop that keeps that many sockets flat.
    SystemInfo::PlainEventLoop plainLoop;
    // Qt sets up the main thread's event dispatcher while the application object is built, so
    // plainLoop has to exist before this line and can be released right after it.
    QCoreApplication app(argc, argv);
    plainLoop.release();
    // The name and version have to be set before the parser runs, because --version prints them.
    QCoreApplication::setApplicationName(QStringLiteral("konvel-station-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                                .arg(KONVEL_VERSION_MAJOR)
                                                .arg(KONVEL_VERSION_MINOR)
                                                .arg(KONVEL_VERSION_PATCH));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated stations for the Konvel panel. Serves every linkable endpoint (modes 2, 11, 12 with an\n"
        "address and a port) of each group file at its address and port, in its dialect, and/or the\n"
        "stations given with --station. Logs every byte received. Ctrl+C or SIGTERM stops it.\n"
        "\n"
        "Faults (--fault [NAME=]FAULT, without NAME for every station; repeat to combine):\n"
        "  silent                 accept links, never reply\n"
        "  refuse                 do not listen: connects are refused\n"
        "  split:N                send every reply in fragments of N bytes, with short pauses\n"
        "  garbage                send binary garbage as soon as a link is accepted\n"
        "  garbage-replies        send binary garbage instead of every reply\n"
        "  flood:BYTES            send BYTES (K, M, G allowed) without a line break on connect\n"
        "  chatter:RATE           send RATE (K, M allowed) empty messages a second from connect on\n"
        "  close-after:SECONDS    close each link this long after it was accepted\n"
        "  close-after-messages:N close each link after N messages\n"
        "  reset                  send half of the first reply, then reset the link\n"
        "  quiet-after-command    take a connect command without a word, then answer every\n"
        "                         request and probe with \"+OK\" only, never a source\n"
        "  flip-back:SECONDS      report the new source, then go back to the old one this long\n"
        "                         after the command and report that unasked\n"
        "  late:SECONDS           take and answer a connect command this long after it came\n"
        "  none                   clear the faults given before"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption stationOption(
        QStringLiteral("station"),
        QStringLiteral("Serve a station: name,mode,address,port (mode 2, 11, 12 or its name; port 0: any)."),
        QStringLiteral("spec"));
    const QCommandLineOption faultOption(QStringLiteral("fault"),
                                         QStringLiteral("Apply a fault to every station or to NAME."),
                                         QStringLiteral("[NAME=]FAULT"));
    const QCommandLineOption transcriptOption(
        QStringLiteral("transcript"), QStringLiteral("Also write the log to FILE."), QStringLiteral("FILE"));
    const QCommandLineOption allowOption(QStringLiteral("allow-non-loopback"),
                                         QStringLiteral("Allow addresses outside 127.0.0.0/8 and ::1."));
    const QCommandLineOption quietOption(QStringLiteral("quiet"),
                                         QStringLiteral("Do not log traffic on standard output."));
    const QCommandLineOption writeGroupsOption(
        QStringLiteral("write-groups"),
        QStringLiteral("Serve the group files' stations on ports the system finds free (or from --port-base "
                       "on), not on the files' own, and write each group file with those ports into FOLDER. "
                       "A station that cannot listen stops the simulator, with nothing written."),
        QStringLiteral("FOLDER"));
    const QCommandLineOption portBaseOption(
        QStringLiteral("port-base"),
        QStringLiteral("With --write-groups: ports N, N+1, ... in the order the stations are met."),
        QStringLiteral("N"));
    const QCommandLineOption rerouteOption(
        QStringLiteral("reroute"),
        QStringLiteral("Serve nothing: act as a second client and re-route one station. Links to the "
                       "destination named in the group files given (as the panel has them, with their ports), "
                       "sends it the connect command a panel sends for the source, prints the answer, and "
                       "stops."),
        QStringLiteral("DESTINATION=SOURCE"));
    parser.addOptions({stationOption, faultOption, transcriptOption, allowOption, quietOption,
                       writeGroupsOption, portBaseOption, rerouteOption});
    parser.addPositionalArgument(QStringLiteral("GROUPFILE"), QStringLiteral("Group files to serve."),
                                 QStringLiteral("[GROUPFILE...]"));
    // Ends the program by itself on --help, --version or an unknown option, so the code below sees
    // only a command line that parsed.
    parser.process(app);
#if defined(Q_OS_UNIX)
    // Before anything is announced: a stop request from then on ends the run cleanly.
    const std::unique_ptr<QSocketNotifier> stopper = installStopSignals(app);
    if (!stopper)
        printLine(stderr, QStringLiteral("konvel-station-sim: cannot watch for signals; Ctrl+C kills it"));
#endif

    // This branch returns before the other options are read, so --station, --fault and the rest
    // have no effect together with --reroute.
    if (parser.isSet(rerouteOption)) {
        const QString text = parser.value(rerouteOption);
        // Splits at the first "=", so a source name may contain one but a destination name may
        // not: "A=B=C" means destination "A" and source "B=C".
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        // The test for 0 or less covers both a missing "=" (-1) and an empty destination (0); the
        // one for the last position covers an empty source.
        if (equals <= 0 || equals == text.size() - 1 || parser.positionalArguments().isEmpty()) {
            printLine(stderr, QStringLiteral("konvel-station-sim: --reroute \"%1\": give DESTINATION=SOURCE and "
                                             "the group files that name them")
                                  .arg(text));
            return 2;
        }
        QString error;
        const std::optional<Route> route = findRoute(parser.positionalArguments(), text.left(equals).trimmed(),
                                                     text.mid(equals + 1).trimmed(), &error);
        if (!route) {
            printLine(stderr, QStringLiteral("konvel-station-sim: ") + error);
            return 1;
        }
        RouteClient client;
        // Starts as failure, and only an answer sets it to 0. A failed link and a stop by signal
        // therefore both end with 1.
        int rc = 1;
        const QString label = QStringLiteral("%1 (%2)").arg(route->destination,
                                                            hostPort(route->destinationAddress, route->destinationPort));
        // The callbacks refer to rc, label and client, which live in this block; that holds
        // because app.exec() below does not return until the run is over.
        QObject::connect(&client, &RouteClient::answered, &app, [&](const QByteArray& reply) {
            printLine(stdout, label + QStringLiteral(" <- \"") + escapeBytes(client.sentCommand()) + QLatin1Char('"'));
            printLine(stdout, label + QStringLiteral(" -> \"") + escapeBytes(reply) + QLatin1Char('"'));
            rc = 0;
            app.quit();
        });
        QObject::connect(&client, &RouteClient::failed, &app, [&](const QString& why) {
            printLine(stderr, QStringLiteral("konvel-station-sim: --reroute: ") + label + QStringLiteral(": ") + why);
            app.quit();
        });
        client.send(*route);
        app.exec();
        return rc;
    }

    // Read every option before starting anything, so a typo stops us with nothing bound.
    QList<StationConfig> configs;
    for (const QString& text : parser.values(stationOption)) {
        StationConfig config;
        QString error;
        if (!parseStationOption(text, config, error)) {
            printLine(stderr, error);
            return 2;
        }
        configs.append(config);
    }
    Faults common;
    QList<QPair<QString, QString>> named; // station name, fault
    for (const QString& text : parser.values(faultOption)) {
        // Splits at the last "=", unlike --reroute, so here the station name may contain one:
        // "A=B=silent" applies "silent" to the station "A=B".
        const qsizetype equals = text.lastIndexOf(QLatin1Char('='));
        const QString name = equals < 0 ? QString() : text.left(equals).trimmed();
        const QString spec = equals < 0 ? text : text.mid(equals + 1);
        // A throwaway target that only tests the spec. The same spec is applied again further
        // down, where it is known to parse, so those calls pass no error pointer.
        Faults probe;
        QString error;
        if (!applyFaultSpec(spec, probe, &error)) {
            printLine(stderr, error);
            return 2;
        }
        // "silent", "=silent" and "*=silent" all mean every station. Named faults wait in a list
        // because no station exists yet to match them with.
        if (name.isEmpty() || name == u"*")
            applyFaultSpec(spec, common, nullptr);
        else
            named.append({name, spec});
    }
    const QStringList groupFiles = parser.positionalArguments();
    if (configs.isEmpty() && groupFiles.isEmpty()) {
        printLine(stderr, QStringLiteral("konvel-station-sim: give a group file or --station (see --help)"));
        return 2;
    }
    const bool writeGroups = parser.isSet(writeGroupsOption);
    const QString groupsFolder = parser.value(writeGroupsOption);
    // 0 stands for "not given" and later selects free ports, which is why an explicit --port-base
    // 0 is turned down.
    uint portBase = 0;
    if (parser.isSet(portBaseOption)) {
        bool ok = false;
        portBase = parser.value(portBaseOption).trimmed().toUInt(&ok);
        if (!writeGroups || !ok || portBase < 1 || portBase > 65535) {
            printLine(stderr, QStringLiteral("konvel-station-sim: --port-base \"%1\": give a port 1..65535, "
                                             "with --write-groups")
                                  .arg(parser.value(portBaseOption)));
            return 2;
        }
    }
    if (writeGroups && !QFileInfo(groupsFolder).isDir()) {
        printLine(
            stderr,
            QStringLiteral("konvel-station-sim: --write-groups: \"%1\" is not a folder").arg(groupsFolder));
        return 2;
    }

    // Declared before the simulator, so it is destroyed after it: the stations' callbacks hold a
    // reference to this object.
    Log log;
    log.quiet = parser.isSet(quietOption);
    if (parser.isSet(transcriptOption)) {
        log.transcript = std::make_unique<QFile>(parser.value(transcriptOption));
        // Opened before any station is started, so a path that cannot be written stops the run
        // early. An existing file is emptied.
        if (!log.transcript->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            printLine(stderr, QStringLiteral("konvel-station-sim: cannot write the transcript %1: %2")
                                  .arg(log.transcript->fileName(), log.transcript->errorString()));
            return 2;
        }
    }

    StationSimulator simulator;
    simulator.setAllowNonLoopback(parser.isSet(allowOption));
    // The choice of ports has to be made before the first station is added. The cast loses
    // nothing, since portBase is either 0 or already checked to lie in 1..65535.
    if (writeGroups)
        simulator.setPorts(portBase ? StationSimulator::Ports::FromBase : StationSimulator::Ports::Free,
                           static_cast<quint16>(portBase));
    // Counts group files and --station entries that failed, not single error lines. A failure does
    // not stop the loading of the others; whether it ends the run is decided further down.
    int problems = 0;
    for (const QString& path : groupFiles) {
        QString error;
        if (!simulator.loadGroupFile(path, &error)) {
            // One error text may hold several lines, and each gets the program's prefix.
            for (const QString& line : error.split(QLatin1Char('\n')))
                printLine(stderr, QStringLiteral("konvel-station-sim: ") + line);
            ++problems;
        }
    }
    for (const StationConfig& config : configs) {
        QString error;
        if (!simulator.addStation(config, &error)) {
            printLine(stderr, QStringLiteral("konvel-station-sim: ") + error);
            ++problems;
        }
    }

    const QList<SimStation*> stations = simulator.stations();
    // An unknown name is only reported: it does not count as a problem, and the run goes on.
    for (const auto& [name, spec] : named) {
        bool found = false;
        for (SimStation* station : stations)
            found = found || station->name() == name;
        if (!found)
            printLine(stderr,
                      QStringLiteral("konvel-station-sim: --fault: no station named \"%1\"").arg(name));
    }
    for (SimStation* station : stations) {
        // Faults for every station come first and the named ones on top, whatever their order on
        // the command line. With "--fault Hall=split:5 --fault none", the "none" clears only the
        // common set, and Hall still splits. Stations that share a name all get the faults given
        // for it.
        Faults faults = common;
        for (const auto& [name, spec] : named)
            if (station->name() == name)
                applyFaultSpec(spec, faults, nullptr);
        if (!(faults == Faults()))
            station->setFaults(faults);

        // Built from the port the station itself reports, not from the configured one, which may
        // be 0. The callbacks take a copy, as this variable ends with each pass of the loop.
        const QString label =
            QStringLiteral("%1 (%2:%3)").arg(station->name(), station->address()).arg(station->port());
        QObject::connect(station, &SimStation::received, &app, [&log, label](const QByteArray& bytes) {
            log.write(label + QStringLiteral(" <- \"") + escapeBytes(bytes) + QLatin1Char('"'));
        });
        QObject::connect(station, &SimStation::sent, &app, [&log, label](const QByteArray& bytes) {
            // A flood would fill the log; its size says enough.
            if (bytes.size() > 4096)
                log.write(label + QStringLiteral(" -> %1 bytes").arg(bytes.size()));
            else
                log.write(label + QStringLiteral(" -> \"") + escapeBytes(bytes) + QLatin1Char('"'));
        });
        QObject::connect(station, &SimStation::connected, &app, [&log, label, station] {
            log.write(label + QStringLiteral(" link accepted (%1 open)").arg(station->connectionCount()));
        });
        QObject::connect(station, &SimStation::disconnected, &app, [&log, label, station] {
            log.write(label + QStringLiteral(" link closed (%1 open)").arg(station->connectionCount()));
        });
    }

    // The reasons were already printed while loading; this only ends a run that has nothing to
    // serve.
    if (stations.isEmpty()) {
        printLine(stderr, QStringLiteral("konvel-station-sim: no station could be started"));
        return 1;
    }
    if (writeGroups) {
        // A profile written with a station missing would show it "Not Connected" for no reason.
        if (problems) {
            printLine(stderr, QStringLiteral(
                                  "konvel-station-sim: a station could not listen; no group file written"));
            return 1;
        }
        // Written only now because the chosen ports are known once the stations have been added.
        // The first failure ends the run, and files written before it stay in the folder.
        for (const QString& path : groupFiles) {
            QString error;
            if (!simulator.writeGroupFile(path, groupsFolder, &error)) {
                printLine(stderr, QStringLiteral("konvel-station-sim: ") + error);
                return 1;
            }
        }
    }
    // This and the lines below bypass the log, so --quiet does not hide them and a script can wait
    // for the "ready" line.
    printLine(stdout, QStringLiteral("konvel-station-sim %1: %2 station(s)")
                          .arg(QCoreApplication::applicationVersion())
                          .arg(stations.size()));
    for (SimStation* station : stations) {
        QString line = QStringLiteral("station \"%1\" mode %2 (%3) at %4, %5 dialect")
                           .arg(station->name())
                           .arg(station->mode())
                           .arg(modeName(station->mode()), hostPort(station->address(), station->port()),
                                dialectName(station->dialect()));
        if (station->faults().refuse)
            line += QStringLiteral(", refusing");
        printLine(stdout, line);
        // Added without a time stamp, and not flushed here: the next log.write() does that.
        if (log.transcript)
            log.transcript->write(line.toUtf8() + '\n');
    }
    printLine(stdout, problems ? QStringLiteral("ready (with problems, see above); Ctrl+C stops")
                               : QStringLiteral("ready; Ctrl+C stops"));

    // Returns after a stop signal has made the notifier call quit(). The "stopped" line therefore
    // marks an orderly end in the transcript; a killed run lacks it.
    const int rc = app.exec();
    log.write(QStringLiteral("stopped"));
    return rc;
}
