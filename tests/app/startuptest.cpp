/*
 * Runs the main window's start-up and shut-down from the outside and checks what they leave
 * behind: the profile taken, the questions and messages recorded by the scripted operator, the
 * debug log, the profile folders and the registry values. A test first builds a ShellWorld, then
 * prepares the command line, files and scripted answers it needs, and only then calls Form_Load(),
 * which acts on them. The services and the settings store are process-wide singletons, so tests
 * that loop build a fresh world in each pass. The world is declared before the window, so the
 * window is destroyed first.
 */
#include <QDir>
#include <QFile>
#include <QScreen>
#include <gtest/gtest.h>

#include "app/frmmain.h"
#include "profile/settings.h"
#include "endpoint/group.h"
#include "outside/widgets/hwndgrab.h"
#include "outside/widgets/renderer.h"
#include "shellworld.h"
#include "testworld.h"

namespace {

// Registry path of the key that holds LastProfile; the tests both read and seed the value through
// this constant.
const QString kTools = QLatin1String(frmMain::kToolsKey);

QString lastProfile() {
    return SettingsStore::instance().ReadRegistryString(
        Hive::HKEY_CURRENT_USER, kTools, QStringLiteral("LastProfile"), QStringLiteral("<none>"));
}

// Takes WindowWidth as the sign of a whole saved placement; it asks whether the value exists, not
// what it holds.
bool placementSaved() {
    return SettingsStore::instance().RegistryValueExists(
        Hive::HKEY_CURRENT_USER, QLatin1String(frmMain::kPlacementKey), QStringLiteral("WindowWidth"));
}

// QDir sorts by name by default, so lists taken before and after a load can be compared directly.
// Plain files are left out, so a stray Settings.ini in the root needs a check of its own.
QStringList profileFolders() {
    return QDir(KonvelPaths::profilesRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// Hands over one joined string and not a list, so Form_Load() has to split and unquote it itself.
void setArguments(const QStringList& args) {
    AppServices::instance().setRawCommandLine(AppServices::joinArguments(args));
}

} // namespace

// The switch name matches in any case, while its value must come back exactly as passed.
TEST(Startup, ProfileSwitchLoadsProfileWithoutChooserInAnyCase) {
    const char* switches[] = {"/Profile", "/PROFILE", "/profile", "/pRoFiLe"};
    for (const char* key : switches) {
        SCOPED_TRACE(key);
        ShellWorld world;
        const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Forced"));
        // The debug switch stands first, so the profile has to be found behind another argument.
        setArguments({QStringLiteral("/DEBUG=NORMAL"), QLatin1String(key) + QLatin1Char('=') + profile});
        AppServices::instance().setDebugPath(world.logFolder.path() + QLatin1Char('/'));

        frmMain window;
        ASSERT_TRUE(window.Form_Load());
        EXPECT_EQ(CurrentProfileName(), profile);
        EXPECT_EQ(ProfileFolder(), KonvelPaths::profileFolder(profile));
        EXPECT_TRUE(world.op.profileSuggestions.isEmpty());
        // A profile forced by the switch is not stored as the last one, unlike a choice made in
        // the chooser.
        EXPECT_EQ(lastProfile(), QStringLiteral("<none>"));
        EXPECT_TRUE(world.logText().contains(QStringLiteral(" Command line forcing Profile '") + profile +
                                             QLatin1Char('\'')));
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.isMaximized());
        // Groups count from 1: after a load the first one is current, and CurrentGroup() gives the
        // same group as GroupAt(1).
        EXPECT_EQ(window.CurrentGroupIndex, 1);
        EXPECT_EQ(window.CurrentGroup(), window.GroupAt(1));
        // The process-wide group source now points at a member of this window, so it must not be
        // used once the window is gone.
        EXPECT_EQ(currentGroupSource(), &window.mclsCatalogue);
        window.Form_Unload();
    }
}

// The name has a space inside, so it survives only if quotes are put around it and taken off
// again. The extra /other shows that the value ends at its closing quote.
TEST(Startup, QuotedProfileNameKeepsItsSpaces) {
    ShellWorld world;
    const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Night Shift "));
    setArguments({QStringLiteral("/Profile=") + profile, QStringLiteral("/other")});
    // Without quotes in the raw line the test would exercise no unquoting, so this is settled
    // before the load.
    ASSERT_TRUE(AppServices::instance().rawCommandLine().contains(QLatin1Char('"')));
    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    EXPECT_EQ(CurrentProfileName(), profile);
    EXPECT_TRUE(QFile::exists(KonvelPaths::profileFolder(profile) + QStringLiteral("/Settings.ini")));
}

TEST(Startup, ChooserOffersLastProfileOrProfile1AndRemembersTheChoice) {
    struct Case {
        QStringList args;
        QString storedLast; // "" : none stored
        QString expectedSuggestion;
    };
    // An empty /Profile= counts as no switch: the chooser opens and suggests the stored
    // LastProfile, or Profile1 when there is none. The third case stores Evening and so expects
    // Evening.
    const Case cases[] = {
        {{}, QString(), QStringLiteral("Profile1")},
        {{QStringLiteral("/Profile=")}, QString(), QStringLiteral("Profile1")},
        {{QStringLiteral("/Profile=")}, QStringLiteral("Evening"), QStringLiteral("Evening")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString() + " / " + c.storedLast.toStdString());
        ShellWorld world;
        world.logEverything();
        // Nothing is written for the first two cases, so they meet a missing value and not an
        // empty one.
        if (!c.storedLast.isEmpty())
            SettingsStore::instance().WriteRegistryString(Hive::HKEY_CURRENT_USER, kTools,
                                                          QStringLiteral("LastProfile"), c.storedLast);
        setArguments(c.args);
        const QString chosen = ShellWorld::uniqueProfile(QStringLiteral("Chosen"));
        // Queued before the load, because a chooser without an answer returns an empty name, which
        // ends the start.
        world.op.answerProfile(chosen);

        frmMain window;
        ASSERT_TRUE(window.Form_Load());
        // Comparing with a list of one entry also shows that the chooser opened exactly once.
        EXPECT_EQ(world.op.profileSuggestions, QStringList{c.expectedSuggestion});
        EXPECT_EQ(CurrentProfileName(), chosen);
        // The choice replaces what was stored: in the third case Evening gives way to the chosen
        // name.
        EXPECT_EQ(lastProfile(), chosen);
        const QString log = world.logText();
        EXPECT_TRUE(log.contains(QStringLiteral(" Creating Profile Library")));
        EXPECT_TRUE(log.contains(QStringLiteral(" Getting Profile Name (Suggesting '") +
                                 c.expectedSuggestion + QStringLiteral("')")));
        EXPECT_TRUE(log.contains(QStringLiteral(" Profile Chosen: '") + chosen + QLatin1Char('\'')));
    }
}

// No answer is queued, so the scripted chooser returns an empty name, which Form_Load() takes as
// cancel. It asks once, shows no message and leaves the window unloaded.
TEST(Startup, CancelledChooserEndsWithoutWritingAnything) {
    ShellWorld world;
    world.logEverything();
    const QStringList before = profileFolders();
    frmMain window;
    EXPECT_FALSE(window.Form_Load());
    EXPECT_TRUE(window.isUnloaded());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(world.op.profileSuggestions.size(), 1);
    EXPECT_TRUE(world.op.messages.isEmpty());
    EXPECT_EQ(profileFolders(), before);
    EXPECT_EQ(lastProfile(), QStringLiteral("<none>"));
    // The window is already unloaded here, yet this path must not save a placement for a window
    // that never showed.
    EXPECT_FALSE(placementSaved());
    EXPECT_TRUE(world.logText().contains(QStringLiteral(" No Profile chosen so finished")));
}

TEST(Startup, UnsafeProfileNameIsRefusedAndNothingIsWritten) {
    // Below the profiles root, "." means the root itself, ".." its parent, "../Escape" a folder
    // beside it and "a/b" a nested folder; the last name is an absolute path. None of them names a
    // direct subfolder of the root.
    const QString names[] = {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("../Escape"),
                             QStringLiteral("a/b"), QStringLiteral("/tmp/abs")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ShellWorld world;
        const QStringList before = profileFolders();
        setArguments({QStringLiteral("/Profile=") + name});
        frmMain window;
        EXPECT_FALSE(window.Form_Load());
        EXPECT_FALSE(window.isVisible());
        // Comparing the whole list shows that the refusal is the only message.
        EXPECT_EQ(
            world.op.messageTexts(),
            QStringList{QStringLiteral("The profile name '") + name +
                        QStringLiteral("' is not valid: it must not contain path separators or be '.' or "
                                       "'..'")});
        EXPECT_EQ(profileFolders(), before);
        // These two paths are where "." and ".." would have put the settings file; the folder list
        // above cannot show that.
        EXPECT_FALSE(QFile::exists(KonvelPaths::profilesRoot() + QStringLiteral("/Settings.ini")));
        EXPECT_FALSE(QFile::exists(KonvelPaths::profilesRoot() + QStringLiteral("/../Settings.ini")));
        EXPECT_FALSE(placementSaved());
    }
}

TEST(Startup, ExitRequestEndsAtOnceWithoutShowingLoggingOrSaving) {
    ShellWorld world;
    // With logging on, the empty log below cannot simply come from logging being off.
    world.logEverything();
    AppServices::instance().setExitRequested(true);
    frmMain window;
    EXPECT_FALSE(window.Form_Load());
    EXPECT_TRUE(window.isUnloaded());
    EXPECT_TRUE(world.op.profileSuggestions.isEmpty());
    EXPECT_TRUE(world.op.messages.isEmpty());
    EXPECT_EQ(world.logText(), QString());
    EXPECT_FALSE(placementSaved());
    // An early end leaves no renderer behind, the same state as after a normal unload.
    EXPECT_EQ(window.mclsGreenRenderer, nullptr);
}

// The folder and Settings.ini of a new profile are written before the groups are looked for, so
// they remain although the load then fails.
TEST(Startup, NewProfileGetsFolderAndSettingsBeforeTheCatalogueFailsThenFolderIsOpened) {
    ShellWorld world(ShellWorld::Conf); // no group template
    const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Empty"));
    const QString folder = KonvelPaths::profileFolder(profile);
    ASSERT_FALSE(QDir(folder).exists());
    setArguments({QStringLiteral("/Profile=") + profile});
    // The placement of an earlier run that went well.
    const QString placement = QStringLiteral("; saved before\n[%1]\nWindowLeft=40\nWindowTop=30\n"
                                             "WindowWidth=900\nWindowHeight=700\nWindowMaximized=0\n")
                                  .arg(QString::fromLatin1(frmMain::kPlacementKey).replace(QLatin1Char('\\'),
                                                                                           QLatin1Char('/')));
    const QString registry = SettingsStore::hiveFilePath(Hive::HKEY_CURRENT_USER);
    QDir().mkpath(QFileInfo(registry).path());
    {
        // The inner block closes and so flushes the file before the store reads it.
        QFile file(registry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(placement.toUtf8());
    }
    // Shows that the store accepts the hand-written file; otherwise the comparison at the end
    // would prove little.
    ASSERT_TRUE(placementSaved());

    frmMain window;
    EXPECT_FALSE(window.Form_Load());
    EXPECT_FALSE(window.isVisible());
    const QString ini = folder + QStringLiteral("/Settings.ini");
    // The defaults passed here, an empty text and 0 in the next check, differ from the expected
    // values, so a match must come from the file.
    EXPECT_EQ(SettingsStore::instance().ReadIniString(QStringLiteral("Security"), QStringLiteral("Password"),
                                                      QString(), ini),
              QStringLiteral("lumen"));
    EXPECT_EQ(SettingsStore::instance().ReadIniInt(QStringLiteral("Display"),
                                                   QStringLiteral("MaxNumberOfTabs"), 0, ini),
              3);
    // The order matters: first the missing configuration files are reported, then the load gives
    // up.
    EXPECT_EQ(world.op.messageTexts(),
              (QStringList{QStringLiteral("There were no configuration files found in:\n\n") + folder,
                           QStringLiteral("No XML files where found in '") + folder + QLatin1Char('\'')}));
    EXPECT_EQ(world.op.messages.last().icon, MsgIcon::Exclamation);
    EXPECT_EQ(world.op.openedUrls, QStringList{folder + QLatin1Char('/')});
    // The window never showed: the placement of the earlier run stays as it was.
    window.close();
    EXPECT_EQ(ShellWorld::fileText(registry), placement);
}

TEST(Startup, BadGroupFileAmongGoodOnesEndsTheProgram) {
    ShellWorld world;
    const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Broken"));
    TestWorld::installGroupFile(profile, QStringLiteral("groups/fixtures/alpha.xml"),
                                QStringLiteral("a.xml"));
    TestWorld::installGroupFile(profile, QStringLiteral("groups/fixtures/broken.xml"),
                                QStringLiteral("b.xml"));
    TestWorld::installGroupFile(profile, QStringLiteral("groups/fixtures/bravo.xml"),
                                QStringLiteral("c.xml"));
    setArguments({QStringLiteral("/Profile=") + profile});

    frmMain window;
    EXPECT_FALSE(window.Form_Load());
    EXPECT_FALSE(window.isVisible());
    // Guards last() below, which must not be called on an empty list.
    ASSERT_FALSE(world.op.messages.isEmpty());
    EXPECT_EQ(world.op.messageTexts().last(), QStringLiteral("No XML files where found in '") +
                                                  KonvelPaths::profileFolder(profile) + QLatin1Char('\''));
    // Two of the three files are good but only one group is counted, so loading stops at the
    // broken file and does not skip over it.
    EXPECT_EQ(window.GroupCount(), 1);
}

TEST(Startup, DebugConsoleShowsForAnyLevelButZero) {
    // The rule is "not zero", not "above zero": 0 keeps the console hidden, while -1, 5 and 10
    // show it.
    const int levels[] = {0, -1, 5, 10};
    for (int level : levels) {
        SCOPED_TRACE(level);
        ShellWorld world;
        AppServices::instance().setDebugLevel(level);
        AppServices::instance().setDebugPath(world.logFolder.path() + QLatin1Char('/'));
        setArguments({QStringLiteral("/Profile=") + ShellWorld::uniqueProfile(QStringLiteral("Console"))});
        frmMain window;
        ASSERT_TRUE(window.Form_Load());
        EXPECT_EQ(window.debugConsole->isVisible(), level != 0);
    }
}

TEST(Startup, MaximizedWindowSizeBecomesTheGrabLimitsAndUnloadLeavesSettingsAlone) {
    ShellWorld world;
    const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Placed"));
    setArguments({QStringLiteral("/Profile=") + profile});
    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quillon Ondera Network Konvel v3"));
    ASSERT_NE(window.mclsSettings, nullptr);
    EXPECT_FALSE(window.mnuCloseControlAfterTake->isChecked());
    // The scheme numbers 5, 1 and 3 are the ones TestTileHost gives its green, grey and red
    // renderers, so both places must change together.
    EXPECT_EQ(window.mclsGreenRenderer->ColourScheme(), 5);
    EXPECT_EQ(window.mclsGreyRenderer->ColourScheme(), 1);
    EXPECT_EQ(window.mclsRedRenderer->ColourScheme(), 3);

    // The limits count fifteen units to a pixel: a frame 800 pixels wide gives 800 * 15 = 12000.
    // The A and B limits both take this same value.
    const qint32 width = qint32(window.frameGeometry().width() * 15);
    const qint32 height = qint32(window.frameGeometry().height() * 15);
    EXPECT_GT(width, 0);
    ASSERT_NE(window.screen(), nullptr);
    // Confirms that the frame fills the available screen area, so the limits come from the
    // maximized size.
    EXPECT_EQ(window.frameGeometry().size(), window.screen()->availableGeometry().size());
    EXPECT_EQ(window.uHWndGrab1->WidthLimitA(), width);
    EXPECT_EQ(window.uHWndGrab1->WidthLimitB(), width);
    EXPECT_EQ(window.uHWndGrab1->HeightLimitA(), height);
    EXPECT_EQ(window.uHWndGrab1->HeightLimitB(), height);

    const QString ini = KonvelPaths::profileFolder(profile) + QStringLiteral("/Settings.ini");
    {
        // The text is not in ini form, so a write of settings during unload would change the file
        // and show in the last comparison.
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("edited by hand\n");
    }
    // Loading alone saves no placement; closing a window that did show does, as the check after
    // close() confirms.
    EXPECT_FALSE(placementSaved());
    window.close();
    EXPECT_TRUE(window.isUnloaded());
    EXPECT_EQ(window.mclsSettings, nullptr);
    EXPECT_EQ(window.mclsGreenRenderer, nullptr);
    EXPECT_TRUE(placementSaved());
    EXPECT_EQ(ShellWorld::fileText(ini), QStringLiteral("edited by hand\n"));
}

TEST(Startup, CloseControlAfterTakeFromTheFileChecksTheMenuItem) {
    ShellWorld world;
    const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Checked"));
    QDir().mkpath(KonvelPaths::profileFolder(profile));
    // "-1" counts as true. The file exists before the load, so the defaults given to a new profile
    // must not replace this value; without it the item stays unchecked, as the test before shows.
    SettingsStore::instance().WriteIniString(
        QStringLiteral("General"), QStringLiteral("CloseControlAfterTake"), QStringLiteral("-1"),
        KonvelPaths::profileFolder(profile) + QStringLiteral("/Settings.ini"));
    setArguments({QStringLiteral("/Profile=") + profile});
    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    EXPECT_TRUE(window.mnuCloseControlAfterTake->isCheckable());
    EXPECT_TRUE(window.mnuCloseControlAfterTake->isChecked());
}
