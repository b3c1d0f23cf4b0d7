/*
 * Builds the main window's widgets and helper objects, carries start-up from the profile choice to
 * the first drawn group, keeps the regions laid out, and takes things down at the end. The
 * constructor makes the controls first, because the group tabs, the view, the selection and the
 * desks are handed pointers to them; Form_Load then adds renderers, settings and catalogue to the
 * finished window. Layout runs as a chain: a resize of the client area moves the clock strip and
 * the tab strip, and the Resize signals of strip, panels and picture lead on to the parts inside
 * them. Positions are in twips, and sizes read from Qt in pixels are converted first.
 */
#include "app/frmmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMenuBar>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <cmath>

#include "app/debugconsole.h"
#include "app/switches.h"
#include "endpoint/group.h"
#include "general/qngeneral.h"
#include "mainwindow/findbar.h"
#include "mainwindow/groupview.h"
#include "mainwindow/keyboardnav.h"
#include "mainwindow/monitoring.h"
#include "mainwindow/picturearea.h"
#include "mainwindow/salvodesk.h"
#include "mainwindow/selection.h"
#include "mainwindow/takedesk.h"
#include "menus/menucommands.h"
#include "outside/appservices.h"
#include "outside/konvelpaths.h"
#include "outside/operatorservice.h"
#include "outside/profilelibrary.h"
#include "outside/settingsstore.h"
#include "outside/specialfolders.h"
#include "outside/widgets/clockstrip.h"
#include "outside/widgets/hwndgrab.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/renderer.h"
#include "outside/widgets/scrolledcanvas.h"
#include "outside/widgets/tabstrip3.h"
#include "outside/widgets/windowplacement.h"
#include "profile/appvalues.h"
#include "profile/salvofile.h"
#include "profile/settings.h"
#include "support/debuglog.h"
#include "tile/endpointtile.h"

namespace {

// Gives a whole number of twips, halves going away from zero: 6900.5 becomes 6901.
double roundTwips(double value) {
    return std::round(value);
}

// The measures are twips relative to parent. The parent owns the panel, so callers keep a plain
// pointer and never delete it.
uPanel3* makePanel(QWidget* parent, const QString& caption, int style, double left, double top, double width,
                   double height) {
    auto* panel = new uPanel3(parent);
    panel->setCaption(caption);
    panel->setStyle(style);
    panel->Move(left, top, width, height);
    return panel;
}

} // namespace

// Members are initialised in the order the class declares them: m_groupTabs before the catalogue
// built on it, and the catalogue before the references bound to its fields. Reordering those
// declarations would hand out objects not yet constructed. The callback given to m_groupTabs may
// come early, since DrawGroup does nothing while groupView is null.
frmMain::frmMain(QWidget* parent)
    : QMainWindow(parent)
    , m_groupTabs([this](qint16 index) { DrawGroup(index); })
    , mclsCatalogue(m_groupTabs)
    , GroupList(mclsCatalogue.GroupList)
    , RetiredGroups(mclsCatalogue.RetiredGroups)
    , CurrentGroupIndex(mclsCatalogue.CurrentGroupIndex)
    , GroupTabCount(mclsCatalogue.GroupTabCount)
    , OtherTabShown(mclsCatalogue.OtherTabShown)
    , LastTabGroupIndex(mclsCatalogue.LastTabGroupIndex) {
    setWindowTitle(QStringLiteral("Quillon Ondera Network Konvel v3"));
    // Has to come before attach and the host structures below, which copy the control pointers set
    // here.
    createControls();
    m_groupTabs.attach(tbsGroups, cmdMoreGroups, this);
    createMenus();
    uHWndGrab1 = std::make_unique<uHWndGrab>(this);
    uHWndGrab1->setLimitSize(true);
    setCurrentGroupSource(&mclsCatalogue);
    setTileHost(this);

    GroupViewHost host;
    host.groups = &mclsCatalogue;
    // Writes the catalogue's own field, the one the window's CurrentGroupIndex refers to, so the
    // two cannot disagree.
    host.setCurrentGroupIndex = [this](qint16 index) { mclsCatalogue.CurrentGroupIndex = index; };
    host.picDests = picDests;
    host.pnlSources = pnlSources;
    host.pnlSourceCaption = pnlSourceCaption;
    groupView = new GroupView(host, this);
    // The source panel's width includes the view's scroll bar, so a bar that comes or goes needs
    // the tab strip's layout run again although the strip itself kept its size.
    connect(groupView, &GroupView::sourceBarChanged, this, &frmMain::tbsGroups_Resize);

    SelectionControls controls;
    controls.view = groupView;
    controls.pnlSelectItems = pnlSelectItems;
    controls.pnlTakeControl = pnlTakeControl;
    controls.pnlSourceCaption = pnlSourceCaption;
    controls.pnlDestinationsCaption = pnlDestinationsCaption;
    controls.owner = this;
    // Looks the settings up at each call: the pointer is null until Form_Load has made them and
    // null again after Form_Unload, so a pointer copied here would never become valid.
    controls.settings = [this] { return mclsSettings.get(); };
    selection = new SelectionController(controls, this);
    // Runs from the window's creation on, whatever start-up does next.
    healthMonitor = new HealthMonitor(groupView, this);

    TakeDeskParts desk;
    desk.window = this;
    desk.view = groupView;
    desk.selection = selection;
    desk.pnlSelectItems = pnlSelectItems;
    desk.pnlTakeControl = pnlTakeControl;
    // Needs the menus made by createMenus. The Help menu is found by its exact text, ampersand
    // included, so a changed caption there has to be changed here too.
    for (QAction* menu : menuBar()->actions())
        if (menu->text() == QLatin1String("&Help"))
            desk.insertBefore = menu->menu();
    desk.settings = [this] { return mclsSettings.get(); };
    // Evaluated at each call, so a take is described by the profile and group current at that
    // moment. Without a current group the name is empty, while the index is passed on as it
    // stands.
    desk.context = [this] {
        const cGroup* group = CurrentGroup();
        return TakeContext{CurrentProfileName(), group ? group->GroupName() : QString(), CurrentGroupIndex};
    };
    takeDesk = new TakeDesk(desk, this);

    findBar = new FindBar(groupView, picDests, this, pnlNetworks);
    connect(findBar, &FindBar::placementChanged, this, &frmMain::pnlNetworks_Resize);

    SalvoDeskParts salvoParts;
    salvoParts.window = this;
    salvoParts.view = groupView;
    salvoParts.selection = selection;
    salvoParts.desk = takeDesk;
    salvoParts.context = desk.context;
    // The profile folder is set in Form_Load, long after this constructor, so the path is worked
    // out per call and stays empty as long as there is no folder.
    salvoParts.file = [] { return ProfileFolder().isEmpty() ? QString() : Salvos::fileIn(ProfileFolder()); };
    salvoDesk = new SalvoDesk(salvoParts, this);

    // Comes after the view, the find bar and the take desk because the region list takes widgets
    // from each of them.
    focusRegions = new FocusRegions(this);
    // The fleet's counts open the stations not answering and the recent changes made elsewhere.
    focusRegions->setRegions({tbsGroups, cmdMoreGroups, findBar, groupView->sourceView()->canvas(),
                              picDests->canvas(), pnlSelectItems, pnlTakeControl, takeDesk->fleetButton(),
                              debugConsole});
    installGroupTabKeys(this, tbsGroups);
}

// Qt calls this for Tab and Shift+Tab, and also when the widget holding the focus is disabled. The
// second case is told by the focus widget being disabled already. Otherwise the window's regions
// are tried first, and Qt's own tab order is the fallback.
bool frmMain::focusNextPrevChild(bool next) {
    // A focused button being disabled (a take runs, or the relock): the focus stays with the
    // buttons instead of going round to the group tabs; a take puts it back when it is done.
    if (QWidget* focus = focusWidget();
        focus && !focus->isEnabled() && (focus == pnlTakeControl || focus == pnlSelectItems)) {
        for (QWidget* button : {static_cast<QWidget*>(pnlTakeControl), static_cast<QWidget*>(pnlSelectItems)})
            if (FocusReturn::canTake(button)) {
                button->setFocus(Qt::OtherFocusReason);
                return true;
            }
        // Neither button can take the focus now. Returning true reports the move as done, so Qt
        // leaves the focus on the disabled button; false would make Qt clear it.
        return true;
    }
    if (focusRegions && focusRegions->move(next))
        return true;
    return QMainWindow::focusNextPrevChild(next);
}

// These objects are Qt children too, but the base class deletes children only after this class's
// members, the catalogue with its groups among them, are gone. They are therefore deleted here,
// users before what they use: the salvo desk holds the take desk, both hold the selection, and the
// selection holds the view.
frmMain::~frmMain() {
    // The tiles go before the records and renderers they show.
    delete salvoDesk;
    salvoDesk = nullptr;
    delete takeDesk;
    takeDesk = nullptr;
    delete healthMonitor;
    healthMonitor = nullptr;
    delete selection;
    selection = nullptr;
    delete groupView;
    // DrawGroup, PlaceSources and tbsGroups_Resize test this pointer before they use the view.
    groupView = nullptr;
    // Withdrawn only if still this window's own, so that a source registered later by someone else
    // is left in place. The tile host below follows the same rule.
    if (currentGroupSource() == &mclsCatalogue)
        setCurrentGroupSource(nullptr);
    if (tileHost() == this)
        setTileHost(nullptr);
}

// Answers the tiles from the global CurrentProfileName; the two names differ only in the case of
// their first letter.
QString frmMain::currentProfileName() const {
    return CurrentProfileName();
}

// The positions given here are starting values; the layout functions replace them once real sizes
// are known.
void frmMain::createControls() {
    clientArea = new QWidget(this);
    clientArea->setObjectName(QStringLiteral("clientArea"));
    setCentralWidget(clientArea);
    // The client area is watched rather than the window, because its size already leaves out the
    // menu bar.
    clientArea->installEventFilter(this);

    debugConsole = new Twips<QPlainTextEdit>(clientArea);
    debugConsole->setObjectName(QStringLiteral("debugConsole"));
    debugConsole->setReadOnly(true);
    debugConsole->Move(60, 0, 12255, 1500);
    debugConsole->hide();

    ctlClockStrip = new uClockStrip(clientArea);
    ctlClockStrip->Move(60, 7000, 12255, 855);
    pnlSelectItems =
        makePanel(ctlClockStrip, QStringLiteral("Select Items"), uPanel3::Latching, 0, 480, 2115, 315);
    pnlTakeControl =
        makePanel(ctlClockStrip, QStringLiteral("Take Control"), uPanel3::Push, 2160, 480, 2115, 315);
    pnlTakeControl->setEnabled(false);

    tbsGroups = new uTabStrip3(clientArea);
    tbsGroups->Move(60, 60, 12255, 6825);
    tbsGroups->setTag(QStringLiteral("0"));

    pnlSources = makePanel(tbsGroups, QString(), uPanel3::Plain, 60, 420, kSourcePanelWidth, 6315);
    pnlSourceCaption = makePanel(pnlSources, QStringLiteral("Sources"), uPanel3::Plain, 60, 60, 1575, 255);

    pnlNetworks = makePanel(tbsGroups, QString(), uPanel3::Plain, 3300, 420, 9435, 6315);
    picDests = new uPictureArea(pnlNetworks);
    picDests->Move(60, 60, 7635, 5175);
    pnlDestinationsCaption =
        makePanel(picDests, QStringLiteral("Destinations"), uPanel3::Plain, 0, 0, 1575, 255);

    // Created after the panels so that it lies above them in the strip's top right corner.
    cmdMoreGroups = makePanel(tbsGroups, QStringLiteral("More"), uPanel3::Push, 11280, 60, 915, 315);

    // Connected last: the layout slots use several panels at once, and a signal sent while the
    // controls were still being made would reach null pointers.
    connect(tbsGroups, &uTabStrip3::TabSelected, this, &frmMain::tbsGroups_TabSelected);
    connect(tbsGroups, &uTabStrip3::Resize, this, &frmMain::tbsGroups_Resize);
    connect(tbsGroups, &uTabStrip3::SelectedTabClicked, this, &frmMain::tbsGroups_SelectedTabClicked);
    connect(cmdMoreGroups, &uPanel3::Click, this, &frmMain::cmdMoreGroups_Click);
    connect(pnlNetworks, &uPanel3::Resize, this, &frmMain::pnlNetworks_Resize);
    connect(pnlSources, &uPanel3::Resize, this, &frmMain::pnlSources_Resize);
    connect(picDests, &uPictureArea::Resize, this, &frmMain::PlaceDestinationsCaption);
}

void frmMain::createMenus() {
    MenuHost host;
    host.window = this;
    // The address of the owning pointer, not of the settings: nothing has been read yet, and the
    // menu commands can see later settings through it.
    host.settings = &mclsSettings;
    // A function, because the constructor creates the selection controller only after the menus.
    host.selection = [this] { return selection; };
    host.rebuildCatalogue = [this] { return BuildGroupCatalogue(); };
    menuCommands = new MenuCommands(menuBar(), host, this);
    mnuExit = menuCommands->mnuExit;
    mnuCloseControlAfterTake = menuCommands->mnuCloseControlAfterTake;
    mnuEditSettings = menuCommands->mnuEditSettings;
    mnuReloadSettings = menuCommands->mnuReloadSettings;
    mnuOpenFolder = menuCommands->mnuOpenFolder;
    mnuAbout = menuCommands->mnuAbout;
}

// This and the other click functions below only forward, and rely on createMenus having set
// menuCommands.
void frmMain::mnuExit_Click() {
    menuCommands->mnuExit_Click();
}

void frmMain::mnuCloseControlAfterTake_Click() {
    menuCommands->mnuCloseControlAfterTake_Click();
}

void frmMain::mnuEditSettings_Click() {
    menuCommands->mnuEditSettings_Click();
}

void frmMain::mnuReloadSettings_Click() {
    menuCommands->mnuReloadSettings_Click();
}

void frmMain::mnuOpenFolder_Click() {
    menuCommands->mnuOpenFolder_Click();
}

void frmMain::mnuAbout_Click() {
    menuCommands->mnuAbout_Click();
}

// The steps build on each other: the profile name gives the folder, the folder comes before the
// settings, the settings go into the catalogue, and the maximized size is needed for the limits
// and the first group. Each return of false follows a call of unloadWindow, made here or in
// ChooseProfile, so the caller need not clean up.
bool frmMain::Form_Load() {
    AppServices& app = AppServices::instance();
    InitDebugLevel();
    if (app.DebugLevel() != 0) {
        debugConsole->show();
        // Set up ahead of the log lines printed below, so that the console can show them.
        consoleFeed = new DebugConsoleFeed(debugConsole, this);
    }
    app.setCommandLine(app.rawCommandLine().trimmed());
    for (const QString& argument : Switches::remembered())
        DebugPrint(Switches::unknownLine(argument), dbmNormal);

    RendererFactory factory;
    if (app.ExitRequested()) {
        unloadWindow();
        return false;
    }

    picDests->setBackColour(factory.DefaultRenderer()->BackColour());
    picDests->setForeColour(factory.DefaultRenderer()->ForeColour());

    // The tiles fetch these three through the tile host's getters, which return null until now, so
    // they have to exist before DrawGroup.
    mclsGreenRenderer = factory.NewRenderer();
    mclsGreenRenderer->setColourScheme(5);
    mclsGreyRenderer = factory.NewRenderer();
    mclsGreyRenderer->setColourScheme(1);
    mclsRedRenderer = factory.NewRenderer();
    mclsRedRenderer->setColourScheme(3);

    // One palette for the whole chrome, dialogs and tooltips included, made from the panels'
    // scheme: the desktop's palette (a dark theme's light texts) would not suit the panels.
    const QColor windowColour =
        QColor::fromRgba(app.DeriveColour(ctlClockStrip->StripRenderer()->PanelColour().rgba()));
    const QPalette chrome = chromePalette(windowColour);
    QApplication::setPalette(chrome);
    setPalette(chrome);
    setAutoFillBackground(true);

    if (!ChooseProfile())
        return false;

    setProfileFolder(KonvelPaths::profileFolder(CurrentProfileName()));
    DebugPrint(QStringLiteral("Checking/Creating All Users\\App Data\\Ondera Network Konvel v3 folder"),
               dbmNormal);
    SpecialFolders::instance().EnsureFolder(ProfileFolder());

    mclsSettings = std::make_unique<cSettings>();
    bool success = false;
    mclsSettings->ReadSettings(CurrentProfileName(), success);
    mnuCloseControlAfterTake->setChecked(mclsSettings->CloseControlAfterTake());
    if (mclsSettings->FileSound()) {
        QString writeName;
        mclsSettings->WriteSettings(writeName, success);
    } else {
        // Written back, the file would lose what could not be read: it stays as it is.
        operatorService().messageBox(mclsSettings->FileProblemMessage(), MsgIcon::Exclamation);
    }

    if (!BuildGroupCatalogue()) {
        operatorService().messageBox(QStringLiteral("No XML files where found in '") + ProfileFolder() +
                                         QLatin1Char('\''),
                                     MsgIcon::Exclamation);
        OpenForOperator(ProfileFolder() + QLatin1Char('/'));
        // main returns this value when Form_Load gives false, as the event loop is then never
        // entered.
        m_exitStatus = 1;
        unloadWindow();
        return false;
    }

    WindowPlacement::RestorePlacement(QLatin1String(kPlacementKey), this);
    m_placementRestored = true;
    // Nothing is painted until the window has its maximized size: a paint of the window as it
    // is mapped, before the group is drawn, would be thrown away at once.
    setUpdatesEnabled(false);
    showMaximized();
    // While the window manager maps the window: what the first paint needs is loaded now rather
    // than in the middle of it: the tiles' font, the clock strip's bold font and the time zone
    // its time is shown in.
    (void)QFontMetrics(uEndPoint::tileFont()).height();
    (void)QFontMetrics(ctlClockStrip->clockFont()).height();
    (void)QTime::currentTime();
    waitForMaximized();
    // Turning updates on schedules a repaint instead of painting at once, which lets the group
    // below be drawn first.
    setUpdatesEnabled(true);
    // Read only after the wait: before it, the frame could still have its small first size and the
    // limits would be set from that. The frame is included in the measure, and the A and B limits
    // get the same value.
    const QRect outer = frameGeometry();
    const qint32 outerWidth = qint32(std::lround(pixelsToTwips(outer.width())));
    const qint32 outerHeight = qint32(std::lround(pixelsToTwips(outer.height())));
    uHWndGrab1->setWidthLimitA(outerWidth);
    uHWndGrab1->setWidthLimitB(outerWidth);
    uHWndGrab1->setHeightLimitA(outerHeight);
    uHWndGrab1->setHeightLimitB(outerHeight);
    DrawGroup(1);
    // The keyboard starts on the group tabs; Tab goes on to the tiles and the buttons.
    tbsGroups->setFocus(Qt::OtherFocusReason);
    return true;
}

// The name becomes part of the profile folder's path, so one with separators or '..' could lead to
// another folder. This only checks and reports; the caller sets the exit status and unloads.
bool frmMain::acceptProfileName(const QString& name) {
    if (KonvelPaths::isSafeProfileName(name))
        return true;
    DebugPrint(QStringLiteral("Profile name refused: '") + name + QLatin1Char('\''), dbmNormal);
    operatorService().messageBox(QStringLiteral("The profile name '") + name +
                                     QStringLiteral("' is not valid: it must not contain path separators or "
                                                    "be '.' or '..'"),
                                 MsgIcon::Exclamation);
    return false;
}

bool frmMain::ChooseProfile() {
    AppServices& app = AppServices::instance();
    const QString forced = GetCommandLineValue(app.rawCommandLine(), QStringLiteral("/Profile"),
                                               QStringLiteral("="), QStringLiteral(" "));
    // A forced name skips the chooser and leaves LastProfile as it was, so such a start does not
    // change the next suggestion. An empty value goes on to the chooser.
    if (!forced.isEmpty()) {
        if (!acceptProfileName(forced)) {
            m_exitStatus = 1;
            unloadWindow();
            return false;
        }
        setCurrentProfileName(forced);
        DebugPrint(QStringLiteral("Command line forcing Profile '") + forced + QLatin1Char('\''), dbmNormal,
                   qnNone);
        return true;
    }

    DebugPrint(QStringLiteral("Creating Profile Library"), dbmNormal);
    auto library = std::make_unique<ProfileLibrary>();
    SettingsStore& store = SettingsStore::instance();
    const QString suggestion =
        store.ReadRegistryString(Hive::HKEY_CURRENT_USER, QLatin1String(kToolsKey),
                                 QStringLiteral("LastProfile"), QStringLiteral("Profile1"));
    library->SuggestProfile(suggestion);
    QString line = QStringLiteral("Getting Profile Name");
    if (!suggestion.isEmpty())
        line += QStringLiteral(" (Suggesting '") + suggestion + QStringLiteral("')");
    DebugPrint(line, dbmNormal);

    const QString name = library->ChooseProfile(QLatin1String(kProfilesKey), nullptr);
    // An unsafe name is neither remembered nor used.
    if (!name.isEmpty() && !acceptProfileName(name)) {
        m_exitStatus = 1;
        unloadWindow();
        return false;
    }
    if (!name.isEmpty())
        store.WriteRegistryString(Hive::HKEY_CURRENT_USER, QLatin1String(kToolsKey),
                                  QStringLiteral("LastProfile"), name);
    if (name.isEmpty()) {
        DebugPrint(QStringLiteral("No Profile chosen so finished"), dbmNormal, qnOutdent);
        unloadWindow();
        return false;
    }
    setCurrentProfileName(name);
    DebugPrint(QStringLiteral("Profile Chosen: '") + name + QLatin1Char('\''), dbmNormal);
    library.reset();
    return true;
}

void frmMain::waitForMaximized() {
    // Maximizing takes effect asynchronously, even offscreen; the size limits and the first
    // layout must see the maximized size. Bounded, so a window manager that refuses never hangs us.
    // The bound also wakes the wait below when no event comes.
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(1500);
    // Both sides must be covered: with 1920 by 1040 available, a frame of 1920 by 1040 or more
    // passes and 1920 by 1000 does not. A missing screen counts as reached, which ends the wait
    // and skips the fallback below.
    const auto reached = [this] {
        const QScreen* here = screen();
        if (!here)
            return true;
        const QSize outer = frameGeometry().size();
        const QSize available = here->availableGeometry().size();
        return outer.width() >= available.width() && outer.height() >= available.height();
    };
    // Input is held back, not dropped: Qt delivers it in later event processing, so a click cannot
    // act on a window whose group is not drawn yet.
    while (!reached() && bound.isActive())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    // Without a window manager nothing maximizes the window: cover the available area ourselves,
    // or the size limits would hold the window at its small first size.
    if (!reached() && screen()) {
        setGeometry(screen()->availableGeometry());
        // Lets the new geometry take effect before the caller reads the frame for the size limits.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// For start-ups that end early: no close event comes on this path, so the shutdown is called
// directly and the window hidden by hand.
void frmMain::unloadWindow() {
    Form_Unload();
    hide();
}

// Reached from closeEvent, from unloadWindow and from main after the event loop, so a normal run
// gets here more than once.
void frmMain::Form_Unload() {
    if (m_unloaded)
        return;
    // Set before the work starts, so a call that arrives during it returns at once.
    m_unloaded = true;
    if (consoleFeed) {
        consoleFeed->detach();
        consoleFeed->flush();
    }
    setDebugEcho({});
    // Gives up the window's share only; whoever still holds a copy from the getters keeps that
    // renderer alive.
    mclsGreenRenderer.reset();
    mclsGreyRenderer.reset();
    mclsRedRenderer.reset();
    if (mclsSettings) {
        // From here on the callbacks that hand out the settings return null.
        mclsSettings.reset();
        // A start-up that failed never showed the window: the saved placement stays.
        if (m_placementRestored)
            WindowPlacement::SavePlacement(QLatin1String(kPlacementKey), this);
    }
}

// Qt hides the window only after this returns, so the shutdown can still save the placement of a
// window on screen.
void frmMain::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == clientArea && event->type() == QEvent::Resize)
        Form_Resize();
    // The resize is only observed; it is passed on so that the client area handles it as usual.
    return QMainWindow::eventFilter(watched, event);
}

// Works from the bottom up. With an inner height of 9000, no console and a strip 855 high, bottom
// is 8940, the strip's top is 8025, and the tabs run from 120 with height 7785, ending 120 above
// the strip. A console 1500 high would start at 7500 and make bottom 7440.
void frmMain::Form_Resize() {
    if (isMinimized())
        return;
    const double innerWidth = pixelsToTwips(clientArea->width());
    const double innerHeight = pixelsToTwips(clientArea->height());

    double bottom = 0;
    // The same test by which Form_Load shows the console, so space is kept for it exactly when it
    // is on.
    if (AppServices::instance().DebugLevel() != 0) {
        debugConsole->Move(60, innerHeight - debugConsole->Height(), innerWidth - 120,
                           debugConsole->Height());
        bottom = roundTwips(debugConsole->Top() - 60);
    } else {
        bottom = roundTwips(innerHeight - 60);
    }
    ctlClockStrip->Move(60, bottom - ctlClockStrip->Height() - 60, innerWidth - 120, ctlClockStrip->Height());
    tbsGroups->Move(ctlClockStrip->Left(), 120, ctlClockStrip->Width(), ctlClockStrip->Top() - 240);
    cmdMoreGroups->setLeft(tbsGroups->Width() - 120 - cmdMoreGroups->Width());
}

// findBar is null until the constructor makes it, and then counts as closed. In a panel 6000 high,
// a bar of 400 puts the picture at 490 with height 5450; with no bar it starts at 60 with height
// 5880. Either way 60 remain below it.
void frmMain::pnlNetworks_Resize() {
    // The find bar, while open, takes the top of the region; the picture has the rest.
    const double bar = findBar ? findBar->place(60, 60, pnlNetworks->Width() - 120) : 0;
    const double top = bar > 0 ? 60 + bar + 30 : 60;
    picDests->Move(60, top, pnlNetworks->Width() - 120, pnlNetworks->Height() - 60 - top);
}

void frmMain::PlaceDestinationsCaption() {
    // The caption stays put while the picture scrolls: on a picture wider than the area it spans
    // what is seen, so its centred text is seen too.
    const ScrolledCanvas* view = picDests->view();
    const int seen = view->visibleSize().width();
    // The comparison is made in pixels; only the width finally chosen is in twips.
    const double width = view->contentSize().width() > seen ? pixelsToTwips(seen) : picDests->ScaleWidth();
    pnlDestinationsCaption->Move(0, 0, width, 255);
}

void frmMain::pnlSources_Resize() {
    pnlSourceCaption->Move(60, 60, pnlSources->Width() - 120, pnlSourceCaption->Height());
    PlaceSources();
}

// The panels' Resize signals are connected before the view is created, hence the test.
void frmMain::PlaceSources() {
    if (groupView)
        groupView->PlaceSources();
}

// With the strip 12255 wide and no scroll bar, the source panel takes 60 to 3260, the networks
// panel starts at 3320 and is 8815 wide. A bar of 240 twips moves that start to 3560 and leaves
// 8575, so the right margin stays at 120.
void frmMain::tbsGroups_Resize() {
    // A scroll bar in the source column widens the panel rather than narrowing its tiles.
    const double sourceWidth = kSourcePanelWidth + (groupView ? groupView->sourceBarTwips() : 0);
    pnlSources->Move(pnlSources->Left(), pnlSources->Top(), sourceWidth,
                     tbsGroups->Height() - 90 - pnlSources->Top());
    const double left = std::round(pnlSources->Left() + pnlSources->Width() + 60);
    pnlNetworks->Move(left, pnlSources->Top(), tbsGroups->Width() - 120 - left, pnlSources->Height());
}

// The common way to show a group, used by start-up and by the group tabs' callback. The view is
// called even for an index the catalogue does not have; groupDrawn is then told false.
void frmMain::DrawGroup(qint16 index) {
    if (!groupView)
        return;
    const bool inRange = GroupAt(index) != nullptr;
    groupView->DrawGroup(index);
    mclsCatalogue.groupDrawn(inRange);
}
