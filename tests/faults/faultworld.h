/*
 * Builds the fixture these fault tests share: simulated stations with chosen misbehaviour, a group
 * file naming them, and a real main window loading that file. A test adds stations to a World,
 * lists them in a GroupText, then calls start(), which writes the text into a new profile and
 * loads the window on it. From then on the test polls tiles with waitUntil() and answering(), and
 * drives health checks through tick(). Stations must exist before they are listed, because their
 * address and port are copied into the text at that moment.
 */
#pragma once
// A running panel among misbehaving stations: the real main window started on a profile of its
// own, whose one group names stations served by the simulator on loopback addresses.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "app/frmmain.h"
#include "endpoint/currentgroup.h"
#include "endpoint/endpoint.h"
#include "mainwindow/groupview.h"
#include "mainwindow/monitoring.h"
#include "outside/appservices.h"
#include "outside/konvelpaths.h"
#include "outside/settingsstore.h"
#include "outside/widgets/panel3.h"
#include "profile/appvalues.h"
#include "programstate.h"
#include "scriptedoperator.h"
#include "stationsim.h"
#include "support/debuglog.h"
#include "testclick.h"
#include "testwait.h"
#include "tile/endpointtile.h"

namespace Faults {

using TestWait::flushDeletes;

// Returns false on timeout rather than failing the test, so the caller has to assert on the
// result.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 8000) {
    return TestWait::waitUntil(condition, timeoutMs);
}

using TestClick::click;
using TestWait::settle;

// Resident memory of this process in bytes.
inline qint64 residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS: 2048 kB" loses its six-character label, is trimmed and split at the
    // space, and gives 2048 * 1024 = 2097152 bytes. Without such a line the result is -1, as when
    // the file can't be opened.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Text of a group file: sources, then destinations under one display root, in the given order.
class GroupText {
public:
    void source(const QString& name, const StationSim::SimStation* station) {
        m_sources += entry(QStringLiteral("source"), name, station);
    }
    void destination(const QString& name, const StationSim::SimStation* station) {
        m_destinations += entry(QStringLiteral("destination"), name, station);
    }
    // A station served somewhere else (another process).
    void destination(const QString& name, const QString& address, quint16 port, int mode) {
        m_destinations += entry(QStringLiteral("destination"), name, address, port, mode);
    }
    // A display parent around the destinations added inside body().
    void destinationParent(const QString& name, const std::function<void()>& body) {
        // The body runs between the opening and closing tags, so destination() calls it makes on
        // this same object land inside the parent, and parents may be nested.
        m_destinations += QStringLiteral("<destination name=\"%1\" visible=\"1\">").arg(name);
        body();
        m_destinations += QStringLiteral("</destination>");
    }
    QByteArray text() const {
        // The Network root takes a destination index too: the first destination added is reached
        // as dst(3), the next as dst(4).
        return (QStringLiteral("<group name=\"Faults\"><sources>") + m_sources +
                QStringLiteral("</sources><destinations><destination name=\"Network\" visible=\"1\">") +
                m_destinations + QStringLiteral("</destination></destinations></group>"))
            .toUtf8();
    }

private:
    static QString entry(const QString& tag, const QString& name, const StationSim::SimStation* station) {
        return entry(tag, name, station->address(), station->port(), station->mode());
    }
    static QString entry(const QString& tag, const QString& name, const QString& address, quint16 port,
                         int stationMode) {
        // Every mode other than 2 and 11 is written as rcssplitslave, so a mistyped number gives a
        // wrong entry and no error.
        const char* mode = stationMode == 2    ? "onderanet35"
                           : stationMode == 11 ? "rcssplitmaster"
                                               : "rcssplitslave";
        // One arg() call fills all the places in a single pass, so a name containing "%4" is not
        // substituted again. Names go in unescaped and must not hold XML special characters such
        // as & or quotes.
        return QStringLiteral(
                   R"(<%1 name="%2" mode="%3" visible="1"><address>%4</address><port>%5</port></%1>)")
            .arg(tag, name, QLatin1String(mode), address, QString::number(port));
    }
    QString m_sources;
    QString m_destinations;
};

class World {
public:
    World() {
        ProgramState::start(m_programFolder);
        for (const char* name : {"konvel.conf", "GroupTemplate.xml"})
            ProgramState::installShipped(m_programFolder, QLatin1String(name));
    }

    ~World() {
        // The window is unloaded and destroyed, and its deferred deletes run, while the program
        // state and the stations still exist. It is null when a test stopped before making one.
        if (window)
            window->Form_Unload();
        window.reset();
        flushDeletes();
        ProgramState::end();
    }

    StationSim::SimStation* add(const QString& name, const QString& address, int mode,
                                const StationSim::Faults& faults = {}) {
        StationSim::StationConfig config;
        config.name = name;
        config.address = address;
        config.mode = mode;
        QString error;
        // On failure this records a test failure and returns null, so callers check the pointer
        // before using it.
        StationSim::SimStation* station = sim.addStation(config, &error);
        EXPECT_TRUE(station) << error.toStdString();
        // Faults come after listening, so a refusing station still has a port of its own.
        if (station && faults != StationSim::Faults{}) {
            EXPECT_TRUE(station->setFaults(faults)) << station->errorString().toStdString();
        }
        return station;
    }

    // Writes the group into a fresh profile and starts the main window on it.
    void start(const GroupText& group) {
        // Counts across all tests in the process, so a second start() uses Faults2 and finds
        // nothing left by Faults1.
        static int counter = 0;
        const QString profile = QStringLiteral("Faults%1").arg(++counter);
        const QString folder = KonvelPaths::profileFolder(profile);
        // A failed ASSERT only leaves start(); the calling test goes on unless it checks
        // HasFatalFailure() afterwards.
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/Faults.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(group.text());
        file.close();
        AppServices::instance().setRawCommandLine(
            AppServices::joinArguments({QStringLiteral("/Profile=") + profile}));
        window = std::make_unique<frmMain>();
        ASSERT_TRUE(window->Form_Load());
        ASSERT_EQ(window->CurrentGroupIndex, 1);
    }

    GroupView* view() const { return window->groupView; }
    uEndPoint* src(int i) const { return view()->sourceTile(i); }
    uEndPoint* dst(int n) const { return view()->destinationTile(n); }
    // Gives null for a missing tile, but view() itself needs a window.
    cEndpoint* srcRecord(int i) const { return src(i) ? src(i)->Endpoint() : nullptr; }
    cEndpoint* dstRecord(int n) const { return dst(n) ? dst(n)->Endpoint() : nullptr; }
    void tick() const { window->healthMonitor->tick(); }

    // Both values must match, and a missing tile or endpoint counts as not answering, so it can be
    // polled at any time once the window exists.
    static bool answering(const uEndPoint* tile) {
        return tile && tile->Endpoint() && tile->State() == 7 && tile->Endpoint()->connstatus() == 1;
    }

    // Declared before the window so that they are destroyed after it.
    ScriptedOperator op;
    StationSim::StationSimulator sim;
    std::unique_ptr<frmMain> window;

private:
    QTemporaryDir m_programFolder;
};

} // namespace Faults
