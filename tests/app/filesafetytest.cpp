// A file the program writes is replaced whole or left byte for byte as it was: on a full disk and
// in a read-only folder the old bytes stay, the operator hears once a run which file and why, and
// "Take Control" keeps working on the values that were read.
#include <QDir>
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>
#include <iostream>

#include "app/frmmain.h"
#include "outside/settingsstore.h"
#include "outside/specialfolders.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/windowplacement.h"
#include "profile/settings.h"
#include "shellworld.h"
#include "smalldisk.h"
#include "testclick.h"
#include "testworld.h"

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           file.flush();
}

// What the folder holds besides the filler.
QStringList entriesOf(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QStringLiteral(".filler"));
    names.sort();
    return names;
}

void say(const SmallDisk& disk) {
    if (!disk.mounted())
        std::cout << "[   NOTE   ] " << disk.injectedBecause().toStdString() << '\n';
}

// The profile folder on a small disk of its own, holding one group file and the given settings.
struct DiskProfile {
    explicit DiskProfile(const QByteArray& settings)
        : name(ShellWorld::uniqueProfile(QStringLiteral("Disk")))
        , ini(cSettings::settingsFilePath(name))
        , disk(QFileInfo(ini).path()) {
        TestWorld::installGroupFile(name, QStringLiteral("groups/fixtures/alpha.xml"),
                                    QStringLiteral("g.xml"));
        if (!settings.isNull()) {
            EXPECT_TRUE(writeBytes(ini, settings));
        }
        AppServices::instance().setRawCommandLine(QStringLiteral("/Profile=") + name);
        say(disk);
    }
    QString name;
    QString ini;
    SmallDisk disk;
};

const QByteArray kNoSwitch = "[Display]\nMaxNumberOfTabs=5\n[Security]\nPassword=open sesame\n";

} // namespace

TEST(FileSafety, FullDiskAtStartUpKeepsSettingsAndTellsOnceAndTakeControlStillUnlocks) {
    ShellWorld world;
    DiskProfile profile(kNoSwitch); // start-up writes the missing switch
    profile.disk.fill();

    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    EXPECT_EQ(fileBytes(profile.ini), kNoSwitch);
    EXPECT_EQ(entriesOf(QFileInfo(profile.ini).path()),
              QStringList({QStringLiteral("Settings.ini"), QStringLiteral("g.xml")}));
    ASSERT_EQ(world.op.messages.size(), 1) << world.op.messageTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(
        world.op.messages.first().text,
        QStringLiteral("The file '") + profile.ini +
            QStringLiteral("' could not be saved: disk full.\n\nIt has been left as it was, and the program "
                           "goes on with the values it has. Other files that cannot be saved in this run are "
                           "noted in the debug log only."));
    EXPECT_EQ(world.op.messages.first().icon, MsgIcon::Exclamation);

    // The values read stand: five tabs, and the password of the file unlocks.
    EXPECT_EQ(window.mclsSettings->MaxNumberGroupTabs(), 5);
    world.op.answerInput(QStringLiteral("open sesame"));
    TestClick::click(window.pnlSelectItems);
    EXPECT_TRUE(window.pnlTakeControl->isEnabled());

    // A second failure in the same run goes to the log only.
    window.mnuCloseControlAfterTake->trigger();
    EXPECT_EQ(world.op.messages.size(), 1);
    EXPECT_EQ(fileBytes(profile.ini), kNoSwitch);
    window.close();
}

TEST(FileSafety, FullDiskLeavesNoHalfTemplateAndRegistryAsTheyWere) {
    {
        ShellWorld world;
        DiskProfile profile{QByteArray()}; // an empty profile: the template is copied
        QFile::remove(QFileInfo(profile.ini).path() + QStringLiteral("/g.xml"));
        profile.disk.fill();
        frmMain window;
        EXPECT_FALSE(window.Form_Load());
        EXPECT_EQ(entriesOf(QFileInfo(profile.ini).path()), QStringList());
        const QStringList texts = world.op.messageTexts();
        ASSERT_FALSE(texts.isEmpty());
        // The first failure of the run names its file, the settings file written at start-up.
        EXPECT_TRUE(texts.first().startsWith(QStringLiteral("The file '") + profile.ini +
                                             QStringLiteral("' could not be saved: disk full.")))
            << texts.first().toStdString();
        EXPECT_EQ(texts.filter(QStringLiteral("could not be saved")).size(), 1);
        EXPECT_EQ(texts.filter(QStringLiteral("The group template file could not be copied into:")).size(), 1)
            << texts.join(QLatin1Char('\n')).toStdString();
    }
    {
        // The template alone on a full disk names Group.xml.
        ShellWorld world;
        DiskProfile profile{QByteArray()};
        QFile::remove(QFileInfo(profile.ini).path() + QStringLiteral("/g.xml"));
        profile.disk.fill();
        const QString target = QFileInfo(profile.ini).path() + QStringLiteral("/Group.xml");
        EXPECT_EQ(SpecialFolders::instance().CopyFileWithProgress(
                      world.programFolder.filePath(QStringLiteral("GroupTemplate.xml")), target, QString(),
                      nullptr),
                  3);
        EXPECT_EQ(entriesOf(QFileInfo(profile.ini).path()), QStringList());
        ASSERT_EQ(world.op.messages.size(), 1);
        EXPECT_TRUE(world.op.messages.first().text.startsWith(
            QStringLiteral("The file '") + target + QStringLiteral("' could not be saved: disk full.")));
    }
    {
        // The window placement in Registry.ini.
        ShellWorld world;
        const QString registry = SettingsStore::hiveFilePath(Hive::HKEY_CURRENT_USER);
        SmallDisk disk(QFileInfo(registry).path());
        say(disk);
        const QByteArray before = "[Software/Quillon/Ondera v3/Tools]\nLastProfile=Main\n";
        ASSERT_TRUE(writeBytes(registry, before));
        disk.fill();
        QWidget window;
        window.setGeometry(40, 50, 300, 200);
        WindowPlacement::SavePlacement(QStringLiteral("Software\\Quillon\\Placement"), &window);
        EXPECT_EQ(fileBytes(registry), before);
        EXPECT_EQ(entriesOf(QFileInfo(registry).path()), QStringList({QStringLiteral("Registry.ini")}));
        ASSERT_EQ(world.op.messages.size(), 1);
        EXPECT_TRUE(world.op.messages.first().text.startsWith(
            QStringLiteral("The file '") + registry + QStringLiteral("' could not be saved: disk full.")));
    }
}

TEST(FileSafety, ReadOnlyProfileFolderTellsOnceWhenASettingCannotBeSaved) {
    ShellWorld world;
    const QByteArray whole = kNoSwitch + "[General]\nCloseControlAfterTake=0\n";
    DiskProfile profile(whole);
    profile.disk.makeReadOnly();

    frmMain window;
    ASSERT_TRUE(window.Form_Load()); // nothing to change: nothing written, nothing said
    EXPECT_TRUE(world.op.messages.isEmpty()) << world.op.messageTexts().join(QLatin1Char('\n')).toStdString();

    window.mnuCloseControlAfterTake->trigger();
    ASSERT_EQ(world.op.messages.size(), 1);
    EXPECT_TRUE(
        world.op.messages.first().text.startsWith(QStringLiteral("The file '") + profile.ini +
                                                  QStringLiteral("' could not be saved: read-only folder.")))
        << world.op.messages.first().text.toStdString();
    window.mnuCloseControlAfterTake->trigger();
    EXPECT_EQ(world.op.messages.size(), 1);
    EXPECT_EQ(fileBytes(profile.ini), whole);
    world.op.answerInput(QStringLiteral("open sesame"));
    TestClick::click(window.pnlSelectItems);
    EXPECT_TRUE(window.pnlTakeControl->isEnabled());
    window.close();
}
