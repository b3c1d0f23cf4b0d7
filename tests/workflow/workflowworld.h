/*
 * Builds a complete panel in memory, drives it against simulated stations and tears it down in a
 * fixed order. Constructing World creates the widgets, the view and both controllers with no group
 * loaded; startStations() then starts the stations, writes their ports into group XML, loads and
 * draws that group, and waits for the links. World is itself the group list the view reads and the
 * process-wide current group source, so the index the view reports comes back through
 * CurrentGroup(). Tests reach tiles and records by the index enums, whose values depend on the
 * element order in groupXml().
 */
#pragma once
// A small control room for the selection and monitoring tests: a window stand-in with the
// panels the main window has, a group drawn with real tiles, linked over loopback to simulated
// stations, and the two controllers wired as the main window wires them.
//
// Sources: 1 "Text Source" (OnderaNet35, 127.0.0.1), 2 "Master Source" (RAZSplitMaster, 127.0.0.1).
// Destinations: 2 "Network" (Display root), 3 "Text Dest" (OnderaNet35, 127.0.0.2),
// 4 "Slave Dest" (RAZSplitSlave, 127.0.0.3), 5 "Master Dest" (RAZSplitMaster, 127.0.0.3, already
// taking Master Source), 6 "Screen" (Display), 7 "Backstage" (OnderaNet35, hidden).
// Destinations sit on other loopback addresses than the sources: a station is never told to take
// its own address.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "profile/settings.h"
#include "endpoint/currentgroup.h"
#include "endpoint/endpoint.h"
#include "endpoint/group.h"
#include "groups/cgroups.h"
#include "mainwindow/groupview.h"
#include "mainwindow/monitoring.h"
#include "mainwindow/picturearea.h"
#include "mainwindow/selection.h"
#include "outside/appservices.h"
#include "outside/widgets/panel3.h"
#include "scriptedoperator.h"
#include "stationsim.h"
#include "testtilehost.h"
#include "testclick.h"
#include "testwait.h"
#include "tile/endpointtile.h"

namespace Workflow {

// Both enums hold tile indexes for tile() and record(). They follow the element order in
// groupXml(), so an element added or moved there shifts the numbers here.
enum Source { TextSource = 1, MasterSource = 2 };
enum Destination { Network = 2, TextDest = 3, SlaveDest = 4, MasterDest = 5, Screen = 6, Backstage = 7 };

using TestWait::flushDeletes;

// Waits here default to 8 s rather than the shared 5 s.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 8000) {
    return TestWait::waitUntil(condition, timeoutMs);
}

using TestClick::click;
using TestWait::settle;

// Call startStations() after construction and before using the station pointers or
// clearTranscripts(). Members are destroyed in reverse order of declaration once the destructor
// body has run, so their order is part of the design.
class World : public iCurrentGroupSource, public iGroupList {
public:
    World() {
        // The registration is process-wide and the destructor sets it back to null, so a second
        // World alive at the same time would replace this one and later clear the entry for both.
        setCurrentGroupSource(this);
        settings = std::make_unique<cSettings>();
        buildWindow();
    }

    ~World() override {
        // The controllers go first because both were given the raw view pointer, then the view,
        // then the window whose children the view draws on. Deleting the window also deletes the
        // panels, so the raw panel pointers dangle from there on. Deferred deletions are flushed
        // while the group source, the groups and the settings still exist.
        monitor.reset();
        selection.reset();
        view.reset();
        window.reset();
        flushDeletes();
        setCurrentGroupSource(nullptr);
        AppServices::instance().resetForTests();
    }

    // --- hosts
    cGroup* CurrentGroup() const override { return GroupAt(currentGroupIndex); }
    int GroupCount() const override { return int(groups.size()); }
    // Group numbers start at 1: index 1 is groups[0]. Index 0, negative values and anything above
    // the count give null, so CurrentGroup() is null while currentGroupIndex is still 0. The
    // caller gets a borrowed pointer.
    cGroup* GroupAt(int index) const override {
        return index >= 1 && index <= GroupCount() ? groups[size_t(index - 1)].get() : nullptr;
    }

    // Starts the stations, loads the group with their ports, draws it and waits until every
    // linked tile has its station's first status reply.
    void startStations() {
        // The port is not set here; groupXml() later asks the started station which port it has.
        // EXPECT_TRUE is used because ASSERT_TRUE returns without a value, which does not compile
        // in a lambda that returns a pointer.
        auto add = [this](const char* name, const char* address, int mode) {
            StationSim::StationConfig config;
            config.name = QLatin1String(name);
            config.address = QLatin1String(address);
            config.mode = mode;
            QString error;
            StationSim::SimStation* station = sim.addStation(config, &error);
            EXPECT_TRUE(station) << error.toStdString();
            return station;
        };
        textSource = add("Text Source", "127.0.0.1", 2);
        masterSource = add("Master Source", "127.0.0.1", 11);
        textDest = add("Text Dest", "127.0.0.2", 2);
        slaveDest = add("Slave Dest", "127.0.0.3", 12);
        masterDest = add("Master Dest", "127.0.0.3", 11);
        backstage = add("Backstage", "127.0.0.2", 2);
        // groupXml() dereferences all six pointers, so a failed start has to end here. A failed
        // ASSERT leaves just this function; the calling test runs on unless it checks for fatal
        // failures itself.
        ASSERT_TRUE(textSource && masterSource && textDest && slaveDest && masterDest && backstage);
        // Given to the station before any tile exists, so the link finds this source already in
        // place. The last wait in this function checks that the panel has picked it up.
        masterDest->setSource(0, QStringLiteral("127.0.0.1"), masterSource->port());

        auto group = std::make_unique<cGroup>();
        ASSERT_TRUE(group->LoadXml(groupXml(), QStringLiteral("Workflow.xml")));
        // The group has to be in the list before drawing, since DrawGroup(1) names it by its
        // number and not by pointer.
        groups.push_back(std::move(group));
        view->DrawGroup(1);
        // These two checks tie the XML to the enums. They also keep allAnswering() from passing on
        // an empty drawing, where its loops would have nothing to test.
        ASSERT_EQ(view->highestSourceIndex(), 2);
        ASSERT_EQ(view->highestDestinationIndex(), 7);
        ASSERT_TRUE(waitUntil([this] { return allAnswering(); })) << "stations did not answer";
        // An answering link says nothing about the source shown, so the port in the record gets a
        // wait of its own.
        ASSERT_TRUE(
            waitUntil([this] { return record(false, MasterDest)->SourcePort() == masterSource->port(); }));
    }

    // Needs all six stations started. The destinations are nested inside the Network element,
    // which takes index 2, and its children follow in document order as 3 to 7. Backstage is
    // hidden but still takes a number. Network and Screen carry neither address nor port.
    QByteArray groupXml() const {
        auto ep = [](const char* tag, const char* name, const char* mode, const char* visible,
                     const StationSim::SimStation* st) {
            // %1 fills both the opening and the closing tag. Passing the values in one arg() call
            // replaces them in a single pass, so a percent sign inside a value is not taken for a
            // placeholder.
            return QStringLiteral(
                       R"(<%1 name="%2" mode="%3" visible="%4"><address>%5</address><port>%6</port></%1>)")
                .arg(QLatin1String(tag), QLatin1String(name), QLatin1String(mode), QLatin1String(visible),
                     st->address(), QString::number(st->port()));
        };
        const QString xml =
            QStringLiteral("<group name=\"Workflow\"><sources>") +
            ep("source", "Text Source", "onderanet35", "1", textSource) +
            ep("source", "Master Source", "rcssplitmaster", "1", masterSource) +
            QStringLiteral("</sources><destinations><destination name=\"Network\" visible=\"1\">") +
            ep("destination", "Text Dest", "onderanet35", "1", textDest) +
            ep("destination", "Slave Dest", "rcssplitslave", "1", slaveDest) +
            ep("destination", "Master Dest", "rcssplitmaster", "1", masterDest) +
            QStringLiteral("<destination name=\"Screen\" visible=\"1\"/>") +
            ep("destination", "Backstage", "onderanet35", "0", backstage) +
            QStringLiteral("</destination></destinations></group>");
        return xml.toUtf8();
    }

    uEndPoint* tile(bool isSource, int index) const {
        return isSource ? view->sourceTile(index) : view->destinationTile(index);
    }
    // Gives null when there is no tile at that index, so callers that dereference the result rely
    // on a drawn group.
    cEndpoint* record(bool isSource, int index) const {
        uEndPoint* t = tile(isSource, index);
        return t ? t->Endpoint() : nullptr;
    }
    cEndpoint* src(int index) const { return record(true, index); }
    cEndpoint* dst(int index) const { return record(false, index); }

    bool allAnswering() const {
        for (int i = 1; i <= view->highestSourceIndex(); ++i)
            if (!linkedAndAnswering(tile(true, i)))
                return false;
        // Starts at 2 because that is the index of the root destination, Network.
        for (int n = 2; n <= view->highestDestinationIndex(); ++n)
            if (!linkedAndAnswering(tile(false, n)))
                return false;
        return true;
    }

    static bool linkedAndAnswering(const uEndPoint* t) {
        if (!t || !t->Endpoint())
            return false;
        // Endpoints in these two modes have no link to wait for and count as ready at once;
        // without this the wait would run into its timeout on them.
        const qint32 mode = t->Endpoint()->EndpointMode();
        if (mode == modeDisplay || mode == modeOndera35)
            return true;
        // The tile and its record each keep a status, and both have to agree before the endpoint
        // counts as answering.
        return t->State() == 7 && t->Endpoint()->connstatus() == 1;
    }

    std::vector<StationSim::SimStation*> stations() const {
        return {textSource, masterSource, textDest, slaveDest, masterDest, backstage};
    }
    void clearTranscripts() const {
        for (auto* s : stations())
            s->clearTranscript();
    }

    // Unlocks "Take Control" with the profile's password.
    void unlock() {
        // The answer is handed over before the click, so that it is ready when the click asks for
        // the password.
        op.answerInput(settings->Password());
        click(pnlSelectItems);
    }

    // First in, last out: installed before the window is built, removed after every tile is gone.
    TestTileHost tileHost{QStringLiteral("WorkflowProfile")};
    ScriptedOperator op;
    // Holding the groups by unique_ptr keeps their addresses stable when the vector grows, since
    // GroupAt() hands out raw pointers.
    std::vector<std::unique_ptr<cGroup>> groups;
    // Written by the callback in buildWindow() and read by CurrentGroup(); 0 means no group.
    qint16 currentGroupIndex = 0;
    std::unique_ptr<cSettings> settings;
    StationSim::StationSimulator sim;
    // The station pointers are null until startStations() and are never deleted here.
    StationSim::SimStation* textSource = nullptr;
    StationSim::SimStation* masterSource = nullptr;
    StationSim::SimStation* textDest = nullptr;
    StationSim::SimStation* slaveDest = nullptr;
    StationSim::SimStation* masterDest = nullptr;
    StationSim::SimStation* backstage = nullptr;

    std::unique_ptr<QWidget> window;
    // The panels belong to the window through their Qt parents, hence raw pointers.
    uPanel3* pnlSources = nullptr;
    uPanel3* pnlSourceCaption = nullptr;
    uPictureArea* picDests = nullptr;
    uPanel3* pnlDestinationsCaption = nullptr;
    uPanel3* pnlSelectItems = nullptr;
    uPanel3* pnlTakeControl = nullptr;
    std::unique_ptr<GroupView> view;
    std::unique_ptr<SelectionController> selection;
    std::unique_ptr<HealthMonitor> monitor;

private:
    // The new panel is owned by its parent. Positions are in finer units than pixels: a left edge
    // of 3300 still lies inside a window 830 pixels wide.
    static uPanel3* panel(QWidget* parent, const char* caption, int style, double l, double t, double w,
                          double h) {
        auto* p = new uPanel3(parent);
        p->setCaption(QLatin1String(caption));
        p->setStyle(style);
        p->Move(l, t, w, h);
        return p;
    }

    void buildWindow() {
        window = std::make_unique<QWidget>();
        window->resize(830, 560);
        pnlSources = panel(window.get(), "", uPanel3::Plain, 60, 420, 3200, 6315);
        pnlSourceCaption = panel(pnlSources, "Sources", uPanel3::Plain, 60, 60, 1575, 255);
        auto* pnlNetworks = panel(window.get(), "", uPanel3::Plain, 3300, 420, 9000, 6315);
        picDests = new uPictureArea(pnlNetworks);
        picDests->Move(60, 60, 8800, 5175);
        pnlDestinationsCaption = panel(picDests, "Destinations", uPanel3::Plain, 0, 0, 1575, 255);
        pnlSelectItems = panel(window.get(), "Select Items", uPanel3::Latching, 60, 7000, 2115, 315);
        pnlTakeControl = panel(window.get(), "Take Control", uPanel3::Push, 2220, 7000, 2115, 315);
        pnlTakeControl->setEnabled(false);

        GroupViewHost host;
        host.groups = this;
        // Closes the loop between view and World: the index stored here decides which group
        // CurrentGroup() returns.
        host.setCurrentGroupIndex = [this](qint16 index) { currentGroupIndex = index; };
        host.picDests = picDests;
        host.pnlSources = pnlSources;
        host.pnlSourceCaption = pnlSourceCaption;
        view = std::make_unique<GroupView>(host);

        SelectionControls controls;
        controls.view = view.get();
        controls.pnlSelectItems = pnlSelectItems;
        controls.pnlTakeControl = pnlTakeControl;
        controls.pnlSourceCaption = pnlSourceCaption;
        controls.pnlDestinationsCaption = pnlDestinationsCaption;
        controls.owner = window.get();
        // Passed as a function, so the settings are looked up at the time of each call instead of
        // being captured once.
        controls.settings = [this] { return settings.get(); };
        selection = std::make_unique<SelectionController>(controls);
        monitor = std::make_unique<HealthMonitor>(view.get());
        window->show();
    }
};

} // namespace Workflow
