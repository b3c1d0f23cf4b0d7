// Group files a careless administrator leaves behind: a FIFO or a device among the group files is
// skipped unopened, and a file with thousands of faults shows ten boxes and one that counts the rest.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "../app/shellworld.h"
#include "app/frmmain.h"
#include "endpoint/group.h"
#include "endpoint/loadproblems.h"
#include "fifowatch.h"
#include "outside/widgets/tabstrip3.h"
#include "profile/settings.h"
#include "testworld.h"

TEST(HostileGroupFiles, FifoAndDeviceAmongTheGroupFilesAreSkippedUnopenedWithAWarning) {
    ShellWorld world;
    const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Fifo"));
    const QString folder = KonvelPaths::profileFolder(profile);
    QDir().mkpath(folder);
    // Alpha sorts before the two odd files and Bravo behind them, so finding Bravo in the
    // catalogue proves that the build went on after skipping.
    TestWorld::installGroupFile(profile, QStringLiteral("groups/fixtures/alpha.xml"), QStringLiteral("1-alpha.xml"));
    TestWorld::installGroupFile(profile, QStringLiteral("groups/fixtures/bravo.xml"), QStringLiteral("4-bravo.xml"));
    const QString fifo = folder + QStringLiteral("/2-pipe.xml");
    ASSERT_TRUE(makeFifo(fifo));
    // A read of /dev/zero never reaches an end, so loading through this link would not finish. The
    // capital extension checks that the test for regular files applies to every spelling that
    // counts as a group file.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/3-device.XML")));
    // Set up before the build, so that its one check at the end covers both the build and the
    // direct load.
    const FifoWatch watch(fifo);
    setCurrentProfileName(profile);
    setProfileFolder(folder);

    frmMain window;
    window.mclsSettings = std::make_unique<cSettings>();
    window.mclsSettings->setMaxNumberGroupTabs(3);
    // Skipped files do not make the build fail, unlike a group file with bad content.
    ASSERT_TRUE(window.BuildGroupCatalogue());
    EXPECT_EQ(window.GroupCount(), 2);
    EXPECT_EQ(window.tbsGroups->TabCaption(1), QStringLiteral("Alpha"));
    EXPECT_EQ(window.tbsGroups->TabCaption(2), QStringLiteral("Bravo"));
    const QString reason = QStringLiteral("it is not a regular file (a FIFO, device or socket, or a link to one)");
    // One message for each skipped file, in the order of the file names.
    EXPECT_EQ(world.op.messageTexts(),
              (QStringList{QStringLiteral("The group file '2-pipe.xml' was skipped: ") + reason,
                           QStringLiteral("The group file '3-device.XML' was skipped: ") + reason}));
    EXPECT_EQ(world.op.messages.first().icon, MsgIcon::Warning);

    // Loaded directly, such a file is refused just the same, without waiting for a writer.
    cGroup group;
    // Opening a FIFO for reading normally blocks until something opens it for writing, so LoadFile
    // has to look at the kind of file first.
    EXPECT_FALSE(group.LoadFile(fifo));
    EXPECT_FALSE(watch.opened());
}

TEST(HostileGroupFiles, AfterTenBoxesTheRestOfAFilesProblemsAreCountedInOneClosingBox) {
    struct Case {
        int problems;
        int boxes;
        QString closing; // empty: none
    };
    // Ten boxes are shown in full. 3000 problems give 10 boxes and a closing one for the other
    // 2,990; 11 leave a single one, worded in the singular; exactly 10 need no closing box.
    const Case cases[] = {
        {3000, 11, QStringLiteral("\u2026and 2,990 more problems in 'storm.xml'; see the debug log")},
        {11, 11, QStringLiteral("\u2026and 1 more problem in 'storm.xml'; see the debug log")},
        {10, 10, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problems);
        ShellWorld world;
        // The count of log lines below needs the debug log switched on before the file is loaded.
        world.logEverything();
        QByteArray xml = "<group name=\"Storm\"><sources><source name=\"S\" visible=\"1\">";
        // Two kinds of fault, taking turns: unknown elements and orientations.
        for (int i = 0; i < c.problems; ++i)
            xml += i % 2 == 0 ? QByteArray("<unknown" + QByteArray::number(i) + "/>")
                              : QByteArray("<source name=\"o" + QByteArray::number(i) +
                                           "\" childorientation=\"sideways\"/>");
        xml += "</source></sources></group>";
        cGroup group;
        // These faults are not fatal: the load succeeds and the faulty parts are only reported.
        ASSERT_TRUE(group.LoadXml(xml, QStringLiteral("storm.xml")));
        // The generated elements all sit inside source "S", so the top level has just that one
        // child.
        EXPECT_EQ(group.mclsSourceGroup()->NumberChildEndPoints(), 1);

        const QStringList texts = world.op.messageTexts();
        ASSERT_EQ(texts.size(), c.boxes);
        // Even numbers produce unknown elements and odd ones bad orientations, so the first two
        // boxes must be about unknown0 and o1, in file order.
        EXPECT_EQ(texts.first(), QStringLiteral("Unknown node type: unknown0"));
        EXPECT_EQ(texts.at(1), QStringLiteral("Orientation set incorrectly for o1 as: sideways"));
        if (!c.closing.isEmpty()) {
            EXPECT_EQ(texts.last(), c.closing);
        }
        // Every problem is logged, shown or not.
        const QString log = world.logText();
        EXPECT_EQ(log.count(QStringLiteral("Group file 'storm.xml' problem ")), c.problems);
        // Problems are numbered from 1 in the log, and the number of the last one equals the
        // total.
        EXPECT_TRUE(log.contains(QStringLiteral("problem ") + QString::number(c.problems) + QStringLiteral(": ")));
    }
}
