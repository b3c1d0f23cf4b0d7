/*
 * Builds the group catalogue of a main window over throwaway profiles and checks the tabs, the
 * group on show and the boxes the operator would see. CatalogueWorld installs fixture files in a
 * profile folder, makes that profile current and sets the tab limit; a test then calls
 * BuildGroupCatalogue and acts through the tab strip or the "More" button. Chooser answers and
 * messages pass through world.op, so an answer has to be given before the action that opens the
 * chooser. Groups and tabs both count from 1, and with more groups than tabs the last tab stands
 * for the groups without one.
 */
#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include "../app/shellworld.h"
#include "app/frmmain.h"
#include "endpoint/group.h"
#include "endpoint/groupprefetch.h"
#include "logcapture.h"
#include "outside/specialfolders.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/tabstrip3.h"
#include "profile/settings.h"
#include "testworld.h"

namespace {

// Paired by position with kInstalled, so a groupCount above 4 would read past both arrays.
const char* kFixtures[] = {"alpha", "bravo", "charlie", "delta"};
// Installed names: mixed letter case of the extension, listed in name order.
const char* kInstalled[] = {"1-alpha.xml", "2-bravo.XML", "3-charlie.Xml", "4-delta.xml"};

// A main window over a fresh profile holding the first groupCount fixtures, with 3 tabs.
struct CatalogueWorld {
    // With a groupCount of 0 the folder exists but is empty. Leaving out ShellWorld::Template
    // gives a world in which the build finds no template to fall back on.
    explicit CatalogueWorld(int groupCount, int resources = ShellWorld::Conf | ShellWorld::Template)
        : world(resources) {
        profile = ShellWorld::uniqueProfile(QStringLiteral("Groups"));
        folder = KonvelPaths::profileFolder(profile);
        // Needed for the worlds without groups, where no installGroupFile call follows.
        QDir().mkpath(folder);
        for (int i = 0; i < groupCount; ++i)
            TestWorld::installGroupFile(
                profile, QStringLiteral("groups/fixtures/%1.xml").arg(QLatin1String(kFixtures[i])),
                QLatin1String(kInstalled[i]));
        // BuildGroupCatalogue takes no arguments: the profile reaches it through these two
        // process-wide settings, so they must be in place before a test calls it.
        setCurrentProfileName(profile);
        setProfileFolder(folder);
        // These tests call BuildGroupCatalogue directly, without Form_Load, so the settings object
        // is supplied here.
        window.mclsSettings = std::make_unique<cSettings>();
        window.mclsSettings->setMaxNumberGroupTabs(3);
    }

    QStringList captions() const {
        QStringList list;
        // Tab numbers run from 1 up to and including TabCount.
        for (int i = 1; i <= window.tbsGroups->TabCount(); ++i)
            list << window.tbsGroups->TabCaption(i);
        return list;
    }

    // Members are built in this order and destroyed in reverse, so the window lives entirely
    // within the world. The window is also constructed before the constructor body runs, that is,
    // before the profile is made current.
    ShellWorld world;
    QString profile;
    QString folder;
    frmMain window;
};

} // namespace

// Up to three groups get one tab each. With four, the third tab gives way to "Other", so Charlie
// loses its tab as well as Delta and both are reached through the chooser.
TEST(Catalogue, TabsFollowTheNumberOfGroupsAgainstThreeTabs) {
    struct Case {
        int groups;
        QStringList captions;
        bool more;
    };
    const Case cases[] = {
        {1, {QStringLiteral("Alpha")}, false},
        {2, {QStringLiteral("Alpha"), QStringLiteral("Bravo")}, false},
        {3, {QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie")}, false},
        {4, {QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Other")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        // A new world for each case, so that no files or tabs of the case before count towards
        // this one.
        CatalogueWorld cw(c.groups);
        // Files that are not groups are ignored.
        QDir(cw.folder).mkdir(QStringLiteral("folder.xml"));
        QFile notes(cw.folder + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.close();

        ASSERT_TRUE(cw.window.BuildGroupCatalogue());
        EXPECT_EQ(cw.window.GroupCount(), c.groups);
        EXPECT_EQ(cw.window.CurrentGroupIndex, 1);
        // "Other" counts as a tab: four groups give 3 here, not 2.
        EXPECT_EQ(cw.window.GroupTabCount, c.captions.size());
        EXPECT_EQ(cw.captions(), c.captions);
        // isHidden reports the button's own state. isVisible would be false for any button in a
        // window that is not on screen.
        EXPECT_EQ(!cw.window.cmdMoreGroups->isHidden(), c.more);
        EXPECT_EQ(cw.window.OtherTabShown, c.more);
        // The last group must come from the last installed file, with the name's letter case kept:
        // for two groups that is "2-bravo.XML", which also shows that the extension is matched
        // whatever its case.
        EXPECT_EQ(cw.window.GroupAt(c.groups)->XMLFilename(), QLatin1String(kInstalled[c.groups - 1]));
        EXPECT_TRUE(cw.world.op.messages.isEmpty());
    }
}

TEST(Catalogue, OtherTabOpensChooserAndChoiceOfGroupWithOwnTabSelectsThatTab) {
    CatalogueWorld cw(4);
    ASSERT_TRUE(cw.window.BuildGroupCatalogue());
    // Queued first because the chooser opens and is answered inside setSelectedTab.
    cw.world.op.answerChooser(QStringLiteral("2"));
    cw.window.tbsGroups->setSelectedTab(3);

    ASSERT_EQ(cw.world.op.chooserLists.size(), 1);
    const QList<ChooserEntry>& entries = cw.world.op.chooserLists.first();
    ASSERT_EQ(entries.size(), 4);
    // An entry's name is the group's index as text, the same form in which an answer comes back;
    // the title is what the operator reads.
    EXPECT_EQ(entries[3].name, QStringLiteral("4"));
    EXPECT_EQ(entries[3].title, QStringLiteral("Delta"));
    // The chooser starts on the group that was on show, which is still 1 although tab 3 has just
    // been selected.
    EXPECT_EQ(cw.world.op.chooserPreselects, QStringList{QStringLiteral("1")});

    EXPECT_EQ(cw.window.CurrentGroupIndex, 2);
    // Group 2 has a tab of its own, so the selection moves from tab 3 back to tab 2 and "Other"
    // keeps its caption.
    EXPECT_EQ(cw.window.tbsGroups->SelectedTab(), 2);
    EXPECT_EQ(cw.captions().last(), QStringLiteral("Other"));
    // While the tag is "1" a tab selection draws nothing, so a tag left set after the selection
    // was moved would make later clicks do nothing.
    EXPECT_EQ(cw.window.tbsGroups->Tag(), QStringLiteral("0"));
}

// Delta is group 4 and has no tab, so the last tab takes its name and stands for it from then on,
// until a group with its own tab is chosen.
TEST(Catalogue, ChoiceBeyondTheTabsShowsOnLastTabAndReselectingItDrawsThatGroup) {
    CatalogueWorld cw(4);
    ASSERT_TRUE(cw.window.BuildGroupCatalogue());
    cw.world.op.answerChooser(QStringLiteral("4"));
    cw.window.cmdMoreGroups_Click();
    EXPECT_EQ(cw.window.CurrentGroupIndex, 4);
    EXPECT_EQ(cw.window.tbsGroups->SelectedTab(), 3);
    EXPECT_EQ(cw.captions(),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Delta")}));

    cw.window.tbsGroups->setSelectedTab(1);
    EXPECT_EQ(cw.window.CurrentGroupIndex, 1);
    cw.window.tbsGroups->setSelectedTab(3);
    EXPECT_EQ(cw.window.CurrentGroupIndex, 4);
    // Still the one chooser from the "More" button: tab 3 now names Delta and draws it without
    // asking.
    EXPECT_EQ(cw.world.op.chooserLists.size(), 1);

    // Choosing a group with its own tab brings "Other" back, which opens the chooser again.
    cw.world.op.answerChooser(QStringLiteral("1"));
    cw.window.cmdMoreGroups_Click();
    EXPECT_EQ(cw.captions().last(), QStringLiteral("Other"));
    EXPECT_EQ(cw.window.tbsGroups->SelectedTab(), 1);
    cw.window.tbsGroups->setSelectedTab(3);
    // Three in all: two from the "More" button and one from the restored "Other" tab.
    EXPECT_EQ(cw.world.op.chooserLists.size(), 3);
}

TEST(Catalogue, CancelledOrUnusableChoiceChangesNothing) {
    // The null string is a cancelled chooser; the others are numbers outside the valid range of 1
    // to 4.
    const QString answers[] = {QString(), QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("9")};
    for (const QString& answer : answers) {
        SCOPED_TRACE(answer.toStdString());
        CatalogueWorld cw(4);
        ASSERT_TRUE(cw.window.BuildGroupCatalogue());
        // Starting from group 2 makes a fall back to the first group visible as a change.
        cw.window.tbsGroups->setSelectedTab(2);
        ASSERT_EQ(cw.window.CurrentGroupIndex, 2);
        cw.world.op.answerChooser(answer);
        cw.window.cmdMoreGroups_Click();
        EXPECT_EQ(cw.window.CurrentGroupIndex, 2);
        EXPECT_EQ(cw.window.tbsGroups->SelectedTab(), 2);
        EXPECT_EQ(cw.captions(),
                  (QStringList{QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Other")}));
    }
}

// Three groups fit the three tabs exactly, so tab 3 is Charlie's own and must not open the
// chooser.
TEST(Catalogue, TabSelectionDrawsThatGroupUnlessTagIsSet) {
    CatalogueWorld cw(3);
    ASSERT_TRUE(cw.window.BuildGroupCatalogue());
    cw.window.tbsGroups->setSelectedTab(3);
    EXPECT_EQ(cw.window.CurrentGroupIndex, 3);
    EXPECT_TRUE(cw.world.op.chooserLists.isEmpty());

    // Tag "1" mutes the handling of tab changes, which lets code move the selection without
    // drawing a group.
    cw.window.tbsGroups->setTag(QStringLiteral("1"));
    cw.window.tbsGroups->setSelectedTab(2);
    EXPECT_EQ(cw.window.CurrentGroupIndex, 3);
}

TEST(Catalogue, EmptyProfileGetsTheTemplateAsItsOnlyGroup) {
    CatalogueWorld cw(0);
    ASSERT_TRUE(cw.window.BuildGroupCatalogue());
    // The template is copied into the profile under this name and then loaded like any other group
    // file.
    const QString copy = cw.folder + QStringLiteral("/Group.xml");
    EXPECT_EQ(ShellWorld::fileText(copy), ShellWorld::fileText(QLatin1String(KONVEL_RESOURCES_DIR) +
                                                               QStringLiteral("/GroupTemplate.xml")));
    ASSERT_EQ(cw.window.GroupCount(), 1);
    const cGroup* group = cw.window.GroupAt(1);
    EXPECT_EQ(group->GroupName(), QStringLiteral("Example Group"));
    // Asserted rather than expected, because the next line dereferences the pointer.
    ASSERT_NE(group->mclsSourceGroup(), nullptr);
    EXPECT_EQ(group->mclsSourceGroup()->NumberChildEndPoints(), 3);
    ASSERT_NE(group->mclsDestinationGroup(), nullptr);
    EXPECT_EQ(group->mclsDestinationGroup()->NumberChildEndPoints(), 2);
    EXPECT_EQ(cw.captions(), QStringList{QStringLiteral("Example Group")});
    EXPECT_TRUE(cw.window.cmdMoreGroups->isHidden());
    EXPECT_TRUE(cw.world.op.messages.isEmpty());
}

TEST(Catalogue, MissingTemplateOrFailedCopyIsReported) {
    {
        // Conf alone leaves the template out, so an empty profile stays empty and the build has to
        // fail with a message that names the folder.
        CatalogueWorld cw(0, ShellWorld::Conf);
        EXPECT_FALSE(cw.window.BuildGroupCatalogue());
        EXPECT_EQ(cw.world.op.messageTexts(),
                  QStringList{QStringLiteral("There were no configuration files found in:\n\n") + cw.folder});
        EXPECT_EQ(cw.world.op.messages.first().icon, MsgIcon::Exclamation);
    }
    {
        // A folder in the way of Group.xml: the copy never overwrites, so it fails.
        CatalogueWorld cw(0);
        // Folders do not count as group files, so the profile still looks empty and the build gets
        // as far as copying the template.
        QDir(cw.folder).mkdir(QStringLiteral("Group.xml"));
        EXPECT_FALSE(cw.window.BuildGroupCatalogue());
        EXPECT_EQ(
            cw.world.op.messageTexts(),
            QStringList{QStringLiteral("The group template file could not be copied into:\n\n") + cw.folder});
        EXPECT_EQ(cw.window.GroupCount(), 0);
    }
}

// The build loads files in name order and stops at the first bad one. "1b-broken.xml" sorts
// between "1-alpha.xml" and "2-bravo.XML", so one group is loaded before it.
TEST(Catalogue, BadFileStopsTheBuildKeepingEarlierGroupsAndTheTabs) {
    CatalogueWorld cw(2);
    ASSERT_TRUE(cw.window.BuildGroupCatalogue());
    TestWorld::installGroupFile(cw.profile, QStringLiteral("groups/fixtures/broken.xml"),
                                QStringLiteral("1b-broken.xml"));
    // Sorts behind the broken file, so it must not appear among the groups.
    TestWorld::installGroupFile(cw.profile, QStringLiteral("groups/fixtures/charlie.xml"),
                                QStringLiteral("3-charlie.xml"));

    EXPECT_FALSE(cw.window.BuildGroupCatalogue());
    ASSERT_EQ(cw.window.GroupCount(), 1);
    EXPECT_EQ(cw.window.GroupAt(1)->GroupName(), QStringLiteral("Alpha"));
    // These are the captions of the first, successful build: a failed build leaves the tab strip
    // alone, even though the catalogue now holds a single group.
    EXPECT_EQ(cw.captions(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Bravo")}));
    EXPECT_FALSE(cw.world.op.messages.isEmpty());
}

// At start-up the files of a profile named on the command line are read ahead while the window is
// made; the build that takes the reads over loads the same groups with the same messages and log
// lines in the same order. An unsafe name is not read ahead at all.
TEST(Catalogue, AReadAheadOfTheNamedProfileLoadsAsTheBuildAlone) {
    CatalogueWorld cw(4);
    TestWorld::installGroupFile(cw.profile, QStringLiteral("groups/fixtures/broken.xml"),
                                QStringLiteral("3b-broken.xml"));
    // Runs one build and returns everything that can be compared: the result and group names, the
    // message texts and the log lines. Both runs use the same window and folder, so a difference
    // can come only from the read-ahead or from state left by the first run.
    const auto build = [&](bool readAhead) {
        LogCapture log;
        // Messages pile up in the operator, and without this the second run would also return
        // those of the first.
        cw.world.op.messages.clear();
        // The read-ahead has to be started before the build, which then takes over its results.
        if (readAhead)
            GroupCatalogue::readAheadForcedProfile(QStringLiteral("/DEBUG /Profile=") + cw.profile);
        const bool built = cw.window.BuildGroupCatalogue();
        QStringList seen{built ? u"built"_qs : u"failed"_qs};
        for (int i = 1; i <= cw.window.GroupCount(); ++i)
            seen << cw.window.GroupAt(i)->GroupName();
        return std::tuple(seen, cw.world.op.messageTexts(), log.lines());
    };
    const auto alone = build(false);
    // The plain build must fail and report something; otherwise the comparison would not cover the
    // order of messages around a bad file.
    ASSERT_EQ(std::get<0>(alone).first(), u"failed");
    ASSERT_FALSE(std::get<1>(alone).isEmpty());
    EXPECT_EQ(build(true), alone);

    GroupCatalogue::readAheadForcedProfile(QStringLiteral("/Profile=../") + cw.profile);
    // The paths are spelled as a read-ahead of "../" plus the profile name would have formed them,
    // so a null claim means that no read was started for them.
    QStringList paths;
    for (const char* name : kInstalled)
        paths << KonvelPaths::profilesRoot() + u"/../"_qs + cw.profile + u'/' + QLatin1String(name);
    EXPECT_EQ(GroupFilePrefetch::claim(paths), nullptr);
}

TEST(Catalogue, CurrentGroupIsNullOutsideTheCatalogue) {
    CatalogueWorld cw(2);
    // Before the first build there is no group to return.
    EXPECT_EQ(cw.window.CurrentGroup(), nullptr);
    ASSERT_TRUE(cw.window.BuildGroupCatalogue());
    EXPECT_EQ(cw.window.CurrentGroup(), cw.window.GroupAt(1));
    // One beyond the two groups, set directly to bypass DrawGroup.
    cw.window.CurrentGroupIndex = 3;
    EXPECT_EQ(cw.window.CurrentGroup(), nullptr);
    // Indexes on either side of the range 1 to 2 are ignored. The value still being 3 afterwards
    // shows that DrawGroup(0) did not store its argument.
    cw.window.DrawGroup(0);
    cw.window.DrawGroup(3);
    EXPECT_EQ(cw.window.CurrentGroupIndex, 3);
    cw.window.DrawGroup(2);
    EXPECT_EQ(cw.window.CurrentGroup(), cw.window.GroupAt(2));
}

// A cancelled chooser leaves the tab of the group on show selected, never "Other"; a click on a
// selected "Other" opens the chooser; a rebuild leaves no selected tab naming another group.
TEST(Catalogue, CancelRestoresTheTabOnShowAndTheSelectedOtherTabStillOpensTheChooser) {
    CatalogueWorld cw(4);
    ASSERT_TRUE(cw.window.BuildGroupCatalogue());
    cw.window.tbsGroups->setSelectedTab(2);
    ASSERT_EQ(cw.window.CurrentGroupIndex, 2);

    // No answer has been queued, and the scripted operator then acts as if the chooser was
    // cancelled.
    cw.window.tbsGroups->setSelectedTab(3); // "Other", then the operator cancels
    ASSERT_EQ(cw.world.op.chooserLists.size(), 1);
    EXPECT_EQ(cw.window.tbsGroups->SelectedTab(), 2);
    EXPECT_EQ(cw.window.CurrentGroupIndex, 2);
    EXPECT_EQ(cw.captions().last(), QStringLiteral("Other"));
    EXPECT_EQ(cw.window.tbsGroups->Tag(), QStringLiteral("0"));
    cw.window.tbsGroups->setSelectedTab(3); // so a second click on it asks again
    EXPECT_EQ(cw.world.op.chooserLists.size(), 2);

    // One tab for four groups: it reads "Other" and is always selected; a click on it asks.
    CatalogueWorld single(4);
    // Set before the build, which lays out the tabs from this limit.
    single.window.mclsSettings->setMaxNumberGroupTabs(1);
    ASSERT_TRUE(single.window.BuildGroupCatalogue());
    ASSERT_EQ(single.captions(), QStringList{QStringLiteral("Other")});
    // A real click is needed: the only tab is selected already, so there is no other tab to move
    // from.
    QTest::mouseClick(single.window.tbsGroups, Qt::LeftButton, {},
                      single.window.tbsGroups->tabRect(1).center());
    EXPECT_EQ(single.world.op.chooserLists.size(), 1);
}

TEST(Catalogue, ARebuildSelectsTheTabOfTheGroupOnShow) {
    CatalogueWorld cw(4);
    ASSERT_TRUE(cw.window.BuildGroupCatalogue());
    // Puts Delta on the last tab, the state that the rebuild has to carry over.
    cw.world.op.answerChooser(QStringLiteral("4"));
    cw.window.cmdMoreGroups_Click();
    ASSERT_EQ(cw.window.tbsGroups->SelectedTab(), 3);

    // Rebuilt, the last tab would read "Other" while Delta's tiles stay on show.
    ASSERT_TRUE(cw.window.BuildGroupCatalogue());
    EXPECT_EQ(cw.captions(),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Delta")}));
    EXPECT_EQ(cw.window.tbsGroups->SelectedTab(), 3);

    // Fewer tabs: Bravo, on show from tab 2, has no tab of its own any more.
    cw.window.tbsGroups->setSelectedTab(2);
    // Two tabs for four groups would normally read "Alpha" and "Other". Bravo is on show, so the
    // last tab takes its name instead, as it did for Delta.
    cw.window.mclsSettings->setMaxNumberGroupTabs(2);
    ASSERT_TRUE(cw.window.BuildGroupCatalogue());
    EXPECT_EQ(cw.captions(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Bravo")}));
    EXPECT_EQ(cw.window.tbsGroups->SelectedTab(), 2);
    EXPECT_EQ(cw.window.tbsGroups->Tag(), QStringLiteral("0"));
}
