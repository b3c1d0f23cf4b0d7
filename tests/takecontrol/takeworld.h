/*
 * Builds and drives a main window for tests that run against simulated stations. A test adds
 * stations to a World, turns them into XML with source(), destination() and display(), and hands
 * both strings to start(), which writes the profile and then loads the window. The tile accessors
 * go through that window, so they need a start() that got as far as creating it. allAnswering()
 * tells when the links are up; unlock() and take() then click the panel's controls. Takes are read
 * back by byte offset: historySize() beforehand, recordsSince() with that value afterwards.
 */
#pragma once
// The running panel on a profile of its own, whose one group is written here as XML: sources and
// a destination tree of any shape, each linkable endpoint served by the simulator on loopback.

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/frmmain.h"
#include "endpoint/currentgroup.h"
#include "endpoint/endpoint.h"
#include "general/takehistory.h"
#include "mainwindow/groupview.h"
#include "mainwindow/monitoring.h"
#include "outside/appservices.h"
#include "outside/konvelpaths.h"
#include "outside/settingsstore.h"
#include "outside/widgets/panel3.h"
#include "profile/appvalues.h"
#include "profile/settings.h"
#include "programstate.h"
#include "scriptedoperator.h"
#include "stationsim.h"
#include "support/debuglog.h"
#include "testclick.h"
#include "testwait.h"
#include "tile/endpointtile.h"

namespace Take {

using StationSim::SimStation;
using TestWait::flushDeletes;

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 8000) {
    return TestWait::waitUntil(condition, timeoutMs);
}

using TestClick::click;
using TestWait::settle;

// Today's take history, where the panel records takes unless a test points it elsewhere.
inline QString historyFile() {
    return TakeHistory::fileFor(QDate::currentDate());
}

// Gives 0 while the file does not exist, so the first record of the day is still found from that
// offset.
inline qint64 historySize() {
    return QFileInfo(historyFile()).size();
}

// The history lines written since `from` (a byte offset), parsed.
inline QList<QJsonObject> recordsSince(qint64 from) {
    QFile file(historyFile());
    QList<QJsonObject> out;
    // A history that was never written counts as no records, not as an error.
    if (!file.open(QIODevice::ReadOnly))
        return out;
    // The offset has to fall on a line boundary, as a size taken between writes does; from
    // mid-line the first piece would not parse and would come back as an empty object.
    file.seek(from);
    // Text ending in a newline splits into one extra empty piece: two records give three pieces,
    // and the last is skipped.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}

inline const char* modeText(int mode) {
    switch (mode) {
    case 2:
        return "onderanet35";
    case 11:
        return "rcssplitmaster";
    case 12:
        return "rcssplitslave";
    case 1:
        return "ondera35";
    default:
        return "display";
    }
}

// An element of the group file: a station's address and port, or none for a display.
inline QString element(const char* tag, const QString& name, const SimStation* station,
                       const QString& children = QString(), int mode = -1) {
    // An explicit mode wins, then the station's own, then 0. A null station with the default -1
    // therefore gives 0, which modeText() writes as "display".
    const int m = mode >= 0 ? mode : (station ? station->mode() : 0);
    QString inner;
    if (station)
        inner = QStringLiteral("<address>%1</address><port>%2</port>")
                    .arg(station->address(), QString::number(station->port()));
    // All five values are filled in by one arg() call, so a percent sign in a name or in nested
    // children is not taken for a placeholder. Names go in unescaped and must already be valid
    // inside an XML attribute.
    return QStringLiteral(R"(<%1 name="%2" mode="%3" visible="1">%4%5</%1>)")
        .arg(QLatin1String(tag), name, QLatin1String(modeText(m)), inner, children);
}
inline QString source(const QString& name, const SimStation* station) {
    return element("source", name, station);
}
inline QString destination(const QString& name, const SimStation* station, const QString& children = QString()) {
    return element("destination", name, station, children);
}
inline QString display(const QString& name, const QString& children = QString()) {
    return element("destination", name, nullptr, children, 0);
}

class World {
public:
    World() {
        ProgramState::start(m_programFolder);
        for (const char* name : {"konvel.conf", "GroupTemplate.xml"})
            ProgramState::installShipped(m_programFolder, QLatin1String(name));
    }

    // The order matters: the window is unloaded and deleted, then pending deletions are flushed,
    // all while the simulator and program state still exist. The window is null if start() was
    // never called or stopped early.
    ~World() {
        if (window)
            window->Form_Unload();
        window.reset();
        flushDeletes();
        ProgramState::end();
    }

    // A failure is recorded without ending the test, so the caller can get null back; source()
    // would then write an element without address or port.
    SimStation* add(const QString& name, const QString& address, int mode) {
        StationSim::StationConfig config;
        config.name = name;
        config.address = address;
        config.mode = mode;
        QString error;
        SimStation* station = sim.addStation(config, &error);
        EXPECT_TRUE(station) << error.toStdString();
        return station;
    }

    // Writes the group (source and destination elements) and Settings.ini into a fresh profile
    // and starts the main window on it.
    void start(const QString& sources, const QString& destinations, const QByteArray& settingsIni = {}) {
        // The counter lives as long as the process, so successive worlds use Take1, Take2 and so
        // on rather than sharing a profile folder.
        static int counter = 0;
        profile = QStringLiteral("Take%1").arg(++counter);
        const QString folder = KonvelPaths::profileFolder(profile);
        // A failed ASSERT leaves start() only; the calling test runs on unless it checks for a
        // fatal failure itself.
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/Take.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((QStringLiteral("<group name=\"Take\"><sources>") + sources +
                    QStringLiteral("</sources><destinations>") + destinations +
                    QStringLiteral("</destinations></group>"))
                       .toUtf8());
        file.close();
        QFile ini(folder + QStringLiteral("/Settings.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Settings passed in replace the default text as a whole and are not merged with it.
        ini.write(settingsIni.isEmpty() ? QByteArrayLiteral("[Security]\r\nPassword=pw\r\n") : settingsIni);
        ini.close();
        // Set before the window is constructed, so that the profile is already chosen when it
        // loads.
        AppServices::instance().setRawCommandLine(
            AppServices::joinArguments({QStringLiteral("/Profile=") + profile}));
        window = std::make_unique<frmMain>();
        ASSERT_TRUE(window->Form_Load());
        ASSERT_EQ(window->CurrentGroupIndex, 1);
    }

    GroupView* view() const { return window->groupView; }
    uEndPoint* src(int i) const { return view()->sourceTile(i); }
    uEndPoint* dst(int n) const { return view()->destinationTile(n); }
    cEndpoint* srcRecord(int i) const { return src(i) ? src(i)->Endpoint() : nullptr; }
    cEndpoint* dstRecord(int n) const { return dst(n) ? dst(n)->Endpoint() : nullptr; }
    void tick() const { window->healthMonitor->tick(); }

    // Both the tile's state and the record's connection status must agree; a missing tile or
    // record counts as not answering.
    static bool answering(const uEndPoint* tile) {
        return tile && tile->Endpoint() && tile->State() == 7 && tile->Endpoint()->connstatus() == 1;
    }
    // Every linkable tile is connected and its station has answered.
    bool allAnswering() const {
        for (int i = 1; i <= view()->highestSourceIndex(); ++i)
            if (!linkedOrUnlinkable(src(i)))
                return false;
        // Destinations are checked from 2, so number 1 is left out. A gap in either range gives a
        // null tile and makes the result false.
        for (int n = 2; n <= view()->highestDestinationIndex(); ++n)
            if (!linkedOrUnlinkable(dst(n)))
                return false;
        return true;
    }
    // Display and modeOndera35 endpoints pass without a link, since waiting for them to answer
    // would never finish.
    static bool linkedOrUnlinkable(const uEndPoint* tile) {
        if (!tile || !tile->Endpoint())
            return false;
        const qint32 mode = tile->Endpoint()->EndpointMode();
        return mode == modeDisplay || mode == modeOndera35 || answering(tile);
    }

    void clearTranscripts() const {
        for (SimStation* s : sim.stations())
            s->clearTranscript();
    }
    // The answer is given to the scripted operator before the click, so it is ready if the click
    // itself opens the prompt. It comes from the loaded settings and so follows whatever start()
    // was given.
    void unlock() {
        op.answerInput(window->mclsSettings->Password());
        click(window->pnlSelectItems);
    }
    void take() { click(window->pnlTakeControl); }

    ScriptedOperator op;
    StationSim::StationSimulator sim;
    // Declared after the simulator and operator, so even implicit destruction would remove the
    // window before them.
    std::unique_ptr<frmMain> window;
    QString profile;

private:
    // Removed from disk after the destructor body, by which time ProgramState::end() has run.
    QTemporaryDir m_programFolder;
};

} // namespace Take
