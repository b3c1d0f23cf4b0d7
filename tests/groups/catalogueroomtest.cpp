// The catalogue as a room of its own: over a bare tab strip and "More" button, with no main
// window, it lays out the tabs, draws through its callback and asks the chooser through the
// operator seam.
#include <QDir>
#include <gtest/gtest.h>

#include "../app/shellworld.h"
#include "groups/catalogue.h"
#include "groups/grouptabs.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/tabstrip3.h"
#include "testworld.h"

TEST(CatalogueRoom, TabsDrawingAndChooserWithoutTheMainWindow) {
    ShellWorld world;
    const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Room"));
    const QString folder = KonvelPaths::profileFolder(profile);
    QDir().mkpath(folder);
    const char* fixtures[] = {"alpha", "bravo", "charlie", "delta"};
    for (const char* name : fixtures)
        TestWorld::installGroupFile(profile,
                                    QStringLiteral("groups/fixtures/%1.xml").arg(QLatin1String(name)),
                                    QLatin1String(name) + QStringLiteral(".xml"));
    setCurrentProfileName(profile);
    setProfileFolder(folder);

    QWidget owner;
    uTabStrip3 strip(&owner);
    uPanel3 more(&owner);
    QList<qint16> drawn;
    WindowGroupTabs tabs([&](qint16 index) { drawn << index; });
    tabs.attach(&strip, &more, &owner);
    GroupCatalogue catalogue(tabs);
    QObject::connect(&strip, &uTabStrip3::TabSelected, &strip, [&] { catalogue.tbsGroups_TabSelected(); });

    // No settings: three tabs, the last one "Other".
    ASSERT_TRUE(catalogue.BuildGroupCatalogue(nullptr));
    ASSERT_EQ(catalogue.GroupCount(), 4);
    EXPECT_EQ(catalogue.CurrentGroup(), catalogue.GroupAt(1));
    EXPECT_EQ(strip.TabCount(), 3);
    EXPECT_EQ(strip.TabCaption(2), QStringLiteral("Bravo"));
    EXPECT_EQ(strip.TabCaption(3), QStringLiteral("Other"));
    EXPECT_TRUE(catalogue.OtherTabShown);
    EXPECT_FALSE(more.isHidden());

    strip.setSelectedTab(2);
    EXPECT_EQ(drawn, (QList<qint16>{2}));

    // "Other" opens the chooser, offering the current group first; the choice is drawn and
    // named on the last tab.
    world.op.answerChooser(QStringLiteral("4"));
    strip.setSelectedTab(3);
    ASSERT_EQ(world.op.chooserPreselects.size(), 1);
    EXPECT_EQ(world.op.chooserPreselects[0], QStringLiteral("1"));
    EXPECT_EQ(world.op.chooserLists.value(0).size(), 4);
    EXPECT_EQ(drawn, (QList<qint16>{2, 4}));
    EXPECT_EQ(strip.TabCaption(3), QStringLiteral("Delta"));
    EXPECT_EQ(catalogue.LastTabGroupIndex, 4);
    EXPECT_EQ(strip.Tag(), QStringLiteral("0"));

    // The last tab now stands for the chosen group.
    strip.setSelectedTab(1);
    strip.setSelectedTab(3);
    EXPECT_EQ(drawn, (QList<qint16>{2, 4, 1, 4}));
    EXPECT_EQ(world.op.chooserPreselects.size(), 1);
}
