#pragma once
// The main window: loading it starts the program (Form_Load) and unloading it ends it
// (Form_Unload). It owns the settings and the window's regions, and composes the objects that do
// the work: the group catalogue, the group view, the selection controller, the health monitor
// and the menu commands. Its functions of those rooms are short forwarders.

#include <QList>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <memory>
#include <vector>

#include "groups/catalogue.h"
#include "groups/grouptabs.h"
#include "outside/widgets/twips.h"
#include "tile/tilehost.h"

class QAction;
class Renderer;
class cGroup;
class cSettings;
class uClockStrip;
class uHWndGrab;
class uPanel3;
class uPictureArea;
class uTabStrip3;

class DebugConsoleFeed;
class FindBar;
class FocusRegions;
class GroupView;
class HealthMonitor;
class MenuCommands;
class SalvoDesk;
class SelectionController;
class TakeDesk;

class frmMain : public QMainWindow, public iTileHost {
    Q_OBJECT
public:
    static constexpr const char* kPlacementKey = "Software\\Quillon\\Ondera Network v3\\Tools\\Konvel";
    // The source panel's width, before a scroll bar in its column widens it.
    static constexpr double kSourcePanelWidth = 3200;
    static constexpr const char* kToolsKey = "Software\\Quillon\\Ondera v3\\Tools";
    static constexpr const char* kProfilesKey = "Software\\Quillon\\Ondera v3\\Profiles";

    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // Start-up. True when the window is running; false when start-up ended early (the window is
    // then already unloaded and the program ends).
    bool Form_Load();
    // Shutdown; runs once, later calls do nothing.
    void Form_Unload();
    bool isUnloaded() const { return m_unloaded; }
    // How a start-up that ended early ended: 0 for an exit request or no profile chosen, 1 for
    // an error (a refused profile name, no group catalogue).
    int exitStatus() const { return m_exitStatus; }

    // The group at CurrentGroupIndex; nullptr when the catalogue is empty or the index lies outside.
    cGroup* CurrentGroup() const { return mclsCatalogue.CurrentGroup(); }
    int GroupCount() const { return mclsCatalogue.GroupCount(); }
    cGroup* GroupAt(int index) const { return mclsCatalogue.GroupAt(index); }

    // What the tiles read from the window.
    std::shared_ptr<Renderer> greenRenderer() const override { return mclsGreenRenderer; }
    std::shared_ptr<Renderer> greyRenderer() const override { return mclsGreyRenderer; }
    std::shared_ptr<Renderer> redRenderer() const override { return mclsRedRenderer; }
    QString currentProfileName() const override;

    // Group catalogue and tabs.
    bool BuildGroupCatalogue() { return mclsCatalogue.BuildGroupCatalogue(mclsSettings.get()); }
    void tbsGroups_TabSelected() { mclsCatalogue.tbsGroups_TabSelected(); }
    void cmdMoreGroups_Click() { mclsCatalogue.cmdMoreGroups_Click(); }
    void tbsGroups_Resize();
    void tbsGroups_SelectedTabClicked() { mclsCatalogue.selectedTabClicked(); }

    // Layout of a group and of the window's regions.
    void DrawGroup(qint16 index);
    void PlaceSources();
    void PlaceDestinationsCaption();
    void Form_Resize();
    void pnlNetworks_Resize();
    void pnlSources_Resize();

    // Start-up state.
    std::shared_ptr<Renderer> mclsGreenRenderer;
    std::shared_ptr<Renderer> mclsGreyRenderer;
    std::shared_ptr<Renderer> mclsRedRenderer;
    std::unique_ptr<cSettings> mclsSettings;

private:
    WindowGroupTabs m_groupTabs;

public:
    // The group catalogue and its tab state; the names below are the catalogue's own.
    GroupCatalogue mclsCatalogue;
    std::vector<std::unique_ptr<cGroup>>& GroupList;
    std::vector<std::unique_ptr<cGroup>>& RetiredGroups;
    qint16& CurrentGroupIndex;
    qint16& GroupTabCount;
    bool& OtherTabShown;
    qint16& LastTabGroupIndex;

    // Controls (owned by their Qt parents).
    QWidget* clientArea = nullptr;
    Twips<QPlainTextEdit>* debugConsole = nullptr;
    DebugConsoleFeed* consoleFeed = nullptr; // what the console shows of the log, while it is on
    uClockStrip* ctlClockStrip = nullptr;
    uPanel3* pnlSelectItems = nullptr;
    uPanel3* pnlTakeControl = nullptr;
    uTabStrip3* tbsGroups = nullptr;
    uPanel3* cmdMoreGroups = nullptr;
    uPanel3* pnlSources = nullptr;
    uPanel3* pnlSourceCaption = nullptr;
    uPanel3* pnlNetworks = nullptr;
    uPictureArea* picDests = nullptr;
    uPanel3* pnlDestinationsCaption = nullptr;
    std::unique_ptr<uHWndGrab> uHWndGrab1;
    // The tiles of the group shown, and their drawing.
    GroupView* groupView = nullptr;
    // Selection and "Take Control"; the health-check tick and the status request on connect.
    SelectionController* selection = nullptr;
    HealthMonitor* healthMonitor = nullptr;
    // The take report, the "Take" menu, the relock and the fleet counts.
    TakeDesk* takeDesk = nullptr;
    // The salvos: "Save Salvo…" and "Salvos…" in the "Take" menu.
    SalvoDesk* salvoDesk = nullptr;
    // Tab and Shift+Tab between the regions of the window.
    FocusRegions* focusRegions = nullptr;
    // Find (Ctrl+F): the bar above the picture.
    FindBar* findBar = nullptr;

    // The menu bar and its commands.
    MenuCommands* menuCommands = nullptr;
    void mnuExit_Click();
    void mnuCloseControlAfterTake_Click();
    void mnuEditSettings_Click();
    void mnuReloadSettings_Click();
    void mnuOpenFolder_Click();
    void mnuAbout_Click();

    // Menu items (the commands' own).
    QAction* mnuExit = nullptr;
    QAction* mnuCloseControlAfterTake = nullptr;
    QAction* mnuEditSettings = nullptr;
    QAction* mnuReloadSettings = nullptr;
    QAction* mnuOpenFolder = nullptr;
    QAction* mnuAbout = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void createControls();
    void createMenus();
    // Profile choice from "/Profile" or the chooser; false when none was chosen (the window is
    // then unloaded).
    bool ChooseProfile();
    bool acceptProfileName(const QString& name);
    void unloadWindow();
    void waitForMaximized();

    bool m_unloaded = false;
    // Set once start-up has restored the saved placement: only then is there one worth saving.
    bool m_placementRestored = false;
    int m_exitStatus = 0;
};
