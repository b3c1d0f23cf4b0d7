// An installed tree, moved after the install, still finds the files it ships.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "programworld.h"

namespace {

bool install(const QString& prefix, QString& output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(
        QStringLiteral(KONVEL_CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(KONVEL_BINARY_DIR), QStringLiteral("--prefix"), prefix});
    const bool finished = p.waitForFinished(120000);
    output = QString::fromLocal8Bit(p.readAll());
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// The tree is installed under one prefix and moved to another folder before it runs, so the
// prefix it was configured with (and the one it was installed to) holds nothing. Its own
// konvel.conf carries a password of its own: a new profile that gets it has read the moved tree.
TEST(Install, AMovedTreeFindsItsShippedFiles) {
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QString installed = top.filePath(QStringLiteral("installed"));
    QString output;
    ASSERT_TRUE(install(installed, output)) << output.toStdString();
    const QString share = installed + QStringLiteral("/share/konvel");
    ASSERT_TRUE(QFileInfo(share + QStringLiteral("/GroupTemplate.xml")).isFile()) << output.toStdString();
    {
        QFile conf(share + QStringLiteral("/konvel.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write("[Security]\nDefaultPassword=moved-tree-7731\n");
    }
    const QString moved = top.filePath(QStringLiteral("elsewhere/konvel-copy"));
    ASSERT_TRUE(QDir().mkpath(top.filePath(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QDir().rename(installed, moved));
    ASSERT_FALSE(QFileInfo::exists(installed));
    const QString program = moved + QStringLiteral("/bin/konvel");
    ASSERT_TRUE(QFileInfo(program).isExecutable());
    for (const char* shipped : {"nologo.gif", "about.bmp", "demo/Settings.ini"})
        EXPECT_TRUE(QFileInfo(moved + QStringLiteral("/share/konvel/") + QLatin1String(shipped)).isFile())
            << shipped;
    EXPECT_FALSE(QFileInfo::exists(moved + QStringLiteral("/bin/GroupTemplate.xml")))
        << "nothing is installed beside the program";

    ProgramWorld world;
    ASSERT_TRUE(world.isValid());
    world.setProgram(program);
    const QString profile = world.profileFolder(QStringLiteral("Fresh"));
    const QString groupFile = profile + QStringLiteral("/Group.xml");
    world.start({QStringLiteral("/Profile=Fresh")});
    ASSERT_TRUE(world.process().waitForStarted(10000));
    ASSERT_TRUE(world.waitForFile(groupFile, 20000)) << world.standardError().toStdString();
    EXPECT_FALSE(world.process().waitForFinished(1500)) << world.standardError().toStdString();
    world.stop();

    QFile copy(groupFile);
    QFile shipped(QStringLiteral(KONVEL_RESOURCES_DIR "/GroupTemplate.xml"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), shipped.readAll());
    QFile settings(profile + QStringLiteral("/Settings.ini"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().contains("Password=moved-tree-7731"));
}
