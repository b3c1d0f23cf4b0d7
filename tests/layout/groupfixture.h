/*
 * Builds the main window's panels at fixed places, packs pointers to them and to the group list
 * into a GroupViewHost, and creates the GroupView that tests drive through it. A test first adds
 * groups as XML, then draws one by its place in the list, counted from 1. The view asks the list
 * for that group and reports the index back through a callback, which stores it in
 * currentGroupIndex.
 */
#pragma once
// A window stand-in for drawing groups: the source panel with its caption and the picture area
// inside the destination panel, at the main window's starting places; a group list loaded from
// XML strings; the three shared renderers for the tiles.

#include <memory>
#include <vector>

#include "endpoint/group.h"
#include "groups/cgroups.h"
#include "mainwindow/groupview.h"
#include "mainwindow/layoutmath.h"
#include "mainwindow/picturearea.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/renderer.h"
#include "testtilehost.h"
#include "testwait.h"
#include "tile/endpointtile.h"

class GroupListStub : public iGroupList {
public:
    int GroupCount() const override { return int(groups.size()); }
    // Places count from 1, so index 1 reads groups[0]. Zero, negative and too large values give
    // nullptr, and the range test runs before the cast, which would turn a negative index into a
    // huge one.
    cGroup* GroupAt(int index) const override {
        return index >= 1 && index <= GroupCount() ? groups[size_t(index - 1)].get() : nullptr;
    }
    // Returns nullptr and leaves the list as it was when the XML does not load. The list owns the
    // group; the returned pointer stays valid as more are added, since the vector moves only the
    // unique_ptrs.
    cGroup* add(const QByteArray& xml) {
        auto group = std::make_unique<cGroup>();
        if (!group->LoadXml(xml, QStringLiteral("group%1.xml").arg(groups.size() + 1)))
            return nullptr;
        groups.push_back(std::move(group));
        return groups.back().get();
    }
    std::vector<std::unique_ptr<cGroup>> groups;
};

struct LayoutWindow {
    LayoutWindow() {
        window.resize(830, 480);
        RendererFactory factory;
        tabs = new uPanel3(&window);
        tabs->Move(60, 60, 12255, 6825);
        pnlSources = new uPanel3(tabs);
        pnlSources->Move(60, 420, 3200, 6315);
        pnlSourceCaption = new uPanel3(pnlSources);
        pnlSourceCaption->setCaption(QStringLiteral("Sources"));
        pnlSourceCaption->Move(60, 60, 1575, 255);
        pnlNetworks = new uPanel3(tabs);
        pnlNetworks->Move(3300, 420, 9435, 6315);
        picDests = new uPictureArea(pnlNetworks);
        picDests->Move(60, 60, 7635, 5175);
        picDests->setBackColour(factory.DefaultRenderer()->BackColour());
        picDests->setForeColour(factory.DefaultRenderer()->ForeColour());
        pnlDestinationsCaption = new uPanel3(picDests);
        pnlDestinationsCaption->setCaption(QStringLiteral("Destinations"));
        pnlDestinationsCaption->Move(0, 0, 7635, 255);

        GroupViewHost host;
        host.groups = &list;
        // The callback holds this, so the struct must stay at its address for as long as the view
        // lives.
        host.setCurrentGroupIndex = [this](qint16 index) { currentGroupIndex = index; };
        host.picDests = picDests;
        host.pnlSources = pnlSources;
        host.pnlSourceCaption = pnlSourceCaption;
        view = std::make_unique<GroupView>(host);
        window.show();
    }

    // Members are destroyed from the bottom up: the view goes first, then the window with its
    // child panels, then the groups, and the tile host last. Moving view above window or list
    // would leave it pointing at destroyed objects.
    TestTileHost tileHost{QStringLiteral("LayoutProfile")};
    GroupListStub list;
    qint16 currentGroupIndex = 0;
    QWidget window;
    uPanel3* tabs = nullptr;
    uPanel3* pnlSources = nullptr;
    uPanel3* pnlSourceCaption = nullptr;
    uPanel3* pnlNetworks = nullptr;
    uPictureArea* picDests = nullptr;
    uPanel3* pnlDestinationsCaption = nullptr;
    std::unique_ptr<GroupView> view;
};

using TestWait::flushDeletes;
using TestWait::waitUntil;
