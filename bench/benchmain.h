#pragma once
// What the benchmark programs share: their main(), the process's CPU clock and memory figures,
// waiting for a first paint and closed ports to point stations at.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <vector>

#include "endpoint/currentgroup.h"
#include "outside/appservices.h"
#include "outside/systeminfo.h"

namespace BenchMain {

// For model and parser programs: no widgets; an unknown argument is an error.
inline int runCore(int argc, char** argv) {
    SystemInfo::PlainEventLoop plainLoop;
    QCoreApplication app(argc, argv);
    plainLoop.release();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// For programs with tiles: widgets, on the offscreen platform unless one is chosen, and the
// application attached to the services as the program does.
inline int runWidgets(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SystemInfo::PlainEventLoop plainLoop;
    QApplication app(argc, argv);
    plainLoop.release();
    AppServices::instance().AttachApplication(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// For programs that start the real main window: on the offscreen platform, in configuration,
// data, state and cache folders of their own that go with the run, with the shipped files the
// start-up reads (installation password, group template); an unknown argument is an error.
inline int runMainWindow(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir world;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(name, (world.path() + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    qputenv("XDG_CONFIG_DIRS", (world.path() + QLatin1String("/etc-xdg")).toUtf8());
    SystemInfo::PlainEventLoop plainLoop;
    QApplication app(argc, argv);
    plainLoop.release();
    AppServices::instance().AttachApplication(&app);
    AppServices::instance().setAppFolder(QLatin1String(KONVEL_SOURCE_DIR "/resources"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    setCurrentGroupSource(nullptr);
    return 0;
}

// Runs the event loop in slices of sliceMs until done() holds; false once timeoutMs have passed.
inline bool runUntil(const std::function<bool()>& done, int timeoutMs, int sliceMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}

// Runs the event loop until the widget gets its next paint event.
inline void waitForPaint(QWidget* widget) {
    class PaintWatch : public QObject {
    public:
        bool painted = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                painted = true;
            return false;
        }
    };
    PaintWatch watch;
    widget->installEventFilter(&watch);
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    widget->removeEventFilter(&watch);
}

// Ports the system hands out and that are closed again at once: connects to them are refused.
inline std::vector<quint16> closedPorts(int count) {
    std::vector<quint16> ports;
    std::vector<std::unique_ptr<QTcpServer>> servers;
    for (int i = 0; i < count; ++i) {
        servers.push_back(std::make_unique<QTcpServer>());
        servers.back()->listen(QHostAddress::LocalHost, 0);
        ports.push_back(servers.back()->serverPort());
    }
    return ports;
}

// A figure of /proc/self/status (as "VmRSS:" or "VmHWM:") in bytes; -1 if it cannot be read.
inline qint64 statusBytes(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// User plus system time this process has used, in seconds.
inline double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace BenchMain
