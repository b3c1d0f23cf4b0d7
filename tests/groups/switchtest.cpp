// Switching groups on a running window: by tab and through the "More" chooser, with real tiles.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "../app/shellworld.h"
#include "app/frmmain.h"
#include "endpoint/endpoint.h"
#include "mainwindow/groupview.h"
#include "outside/widgets/tabstrip3.h"
#include "testworld.h"
#include "tile/endpointtile.h"

namespace {

// The names shown on the live tiles: sources first, then destinations.
QStringList tileNames(const frmMain& window) {
    QStringList names;
    const GroupView* view = window.groupView;
    for (int i = 1; i <= view->highestSourceIndex(); ++i)
        names << view->sourceTile(i)->lblName()->text();
    // Destination tiles are numbered from 2, unlike the source tiles, which start at 1.
    for (int n = 2; n <= view->highestDestinationIndex(); ++n)
        names << view->destinationTile(n)->lblName()->text();
    return names;
}

} // namespace

TEST(GroupSwitch, TabsAndTheChooserDrawTheChosenGroup) {
    ShellWorld world;
    const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Switch"));
    const char* fixtures[] = {"alpha", "bravo", "charlie", "delta"};
    for (const char* name : fixtures)
        TestWorld::installGroupFile(profile,
                                    QStringLiteral("groups/fixtures/%1.xml").arg(QLatin1String(name)));
    // Form_Load takes the profile from the command line, so this has to be set before it runs.
    AppServices::instance().setRawCommandLine(QStringLiteral("/Profile=") + profile);

    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    EXPECT_EQ(tileNames(window), (QStringList{QStringLiteral("Alpha Source"), QStringLiteral("Alpha Root")}));
    // A QPointer turns null when its widget is destroyed, so it can be tested safely afterwards.
    QPointer<uEndPoint> firstTile = window.groupView->sourceTile(1);

    window.tbsGroups->setSelectedTab(2);
    EXPECT_EQ(window.CurrentGroupIndex, 2);
    EXPECT_EQ(tileNames(window), (QStringList{QStringLiteral("Bravo Source"), QStringLiteral("Bravo Root")}));
    // Tiles removed with deleteLater wait for the event loop, which does not run here, so their
    // deletion is carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstTile.isNull()) << "the tiles of the group shown before are destroyed";

    // Four groups against three tabs: the last tab is "Other" and opens the chooser.
    ASSERT_EQ(window.tbsGroups->TabCaption(3), QStringLiteral("Other"));
    // Used up by the next chooser; the later click on "More" finds no answer and counts as
    // cancelled.
    world.op.answerChooser(QStringLiteral("4"));
    window.tbsGroups->setSelectedTab(3);
    EXPECT_EQ(window.CurrentGroupIndex, 4);
    EXPECT_EQ(tileNames(window), (QStringList{QStringLiteral("Delta Source"), QStringLiteral("Delta Root")}));
    // Delta has no tab of its own, so the last one takes its name.
    EXPECT_EQ(window.tbsGroups->TabCaption(3), QStringLiteral("Delta"));

    // The "More" button, cancelled: nothing changes.
    window.cmdMoreGroups_Click();
    EXPECT_EQ(window.CurrentGroupIndex, 4);
    EXPECT_EQ(tileNames(window), (QStringList{QStringLiteral("Delta Source"), QStringLiteral("Delta Root")}));
    // One chooser came from the "Other" tab and one from the button, and the second starts on
    // Delta, the group on show.
    ASSERT_EQ(world.op.chooserPreselects.size(), 2);
    EXPECT_EQ(world.op.chooserPreselects.last(), QStringLiteral("4"));
    window.Form_Unload();
}
