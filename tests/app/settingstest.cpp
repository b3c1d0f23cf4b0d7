/*
 * Checks the settings object against its file without a window. Most tests write an ini file for a
 * profile of their own, read it and write it back, then look at both the object's values and the
 * stored text. The stored text is read through SettingsStore, so a mistake in the object's own
 * reading cannot hide one in its writing. A ShellWorld comes first in each test, as it sets up the
 * program folder the default password comes from.
 */
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "profile/settings.h"
#include "shellworld.h"

namespace {

QString iniPath(const QString& profile) {
    return cSettings::settingsFilePath(profile);
}

// Creates the profile folder first, since opening a file for writing does not. The bytes are
// written untranslated.
void writeIni(const QString& profile, const QByteArray& content) {
    QDir().mkpath(KonvelPaths::profileFolder(profile));
    QFile file(iniPath(profile));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The fallback "<missing>" tells an absent key from one with an empty value, which comes back as
// an empty string.
QString iniValue(const QString& profile, const QString& section, const QString& key) {
    return SettingsStore::instance().ReadIniString(section, key, QStringLiteral("<missing>"),
                                                   iniPath(profile));
}

// Reads and writes back, as start-up does.
cSettings readAndWrite(const QString& profile) {
    // EXPECT is used because ASSERT cannot stand in a function that returns a value; after a
    // failure the object is still returned.
    cSettings settings;
    EXPECT_TRUE(settings.ReadSettings(profile));
    EXPECT_TRUE(settings.WriteSettings());
    return settings;
}

} // namespace

// No file exists beforehand, so each value is a default and the write has to create the file with
// all three sections.
TEST(Settings, NewProfileGetsCompleteFileWithDefaultsInSectionOrderAndOwnerOnly) {
    ShellWorld world;
    const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Fresh"));
    const cSettings settings = readAndWrite(profile);

    EXPECT_EQ(settings.MaxNumberGroupTabs(), 3);
    EXPECT_EQ(settings.Password(), QStringLiteral("lumen"));
    EXPECT_EQ(settings.PasswordLength(), 5);
    EXPECT_FALSE(settings.CloseControlAfterTake());
    EXPECT_EQ(settings.IniFile(), KonvelPaths::profileFolder(profile) + QStringLiteral("/Settings.ini"));

    // Splitting at LF leaves a CR at the end of a line, and a blank line as a lone CR that
    // SkipEmptyParts does not drop. Hence the lines are trimmed first and the empty ones removed
    // after that.
    QStringList lines = ShellWorld::fileText(iniPath(profile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    EXPECT_EQ(lines, (QStringList{QStringLiteral("[Display]"), QStringLiteral("MaxNumberOfTabs=3"),
                                  QStringLiteral("[Security]"), QStringLiteral("Password=lumen"),
                                  QStringLiteral("[General]"), QStringLiteral("CloseControlAfterTake=0")}));

    // The file holds the password as plain text, so group and others must have neither read nor
    // write permission.
    const QFileDevice::Permissions perms = QFile::permissions(iniPath(profile));
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                          QFileDevice::WriteOther));
}

// The first two members are the raw text after the equals sign. An empty string means a key
// without a value, which is read differently from an absent key: 1 tab instead of the default 3.
struct ReadCase {
    const char* tabs;       // nullptr: key absent
    const char* closeAfter; // nullptr: key absent
    int expectedTabs;
    bool expectedClose;
};

TEST(Settings, ReadBoundsTabsAndParsesSwitchAndWritesBackWhatItRead) {
    // Tabs are bounded to 1..10: 25 gives 10, and 0 and -4 give 1. Text counts by its leading
    // number, so "4xyz" gives 4, while "abc" has none and ends at 1. The switch is on for a
    // nonzero number, -1 and 2 included; the words "True" and "yes" leave it off.
    const ReadCase cases[] = {
        {"25", "1", 10, true},        {"0", "-1", 1, true},     {"-4", "0", 1, false},
        {"abc", "True", 1, false},    {"7", "False", 7, false}, {"", "", 1, false},
        {nullptr, nullptr, 3, false}, {"10", "2", 10, true},    {"4xyz", "yes", 4, false},
        {" 5", " 1", 5, true},
    };
    ShellWorld world;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string(c.tabs ? c.tabs : "<absent>") + " / " +
                     (c.closeAfter ? c.closeAfter : "<absent>"));
        // The world is shared by the cases, so a profile of its own keeps each one from reading
        // the file of the one before.
        const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Read"));
        QByteArray ini = "[Display]\r\n";
        if (c.tabs)
            ini += QByteArray("MaxNumberOfTabs=") + c.tabs + "\r\n";
        ini += "[Security]\r\nPassword=pw\r\n[General]\r\n";
        if (c.closeAfter)
            ini += QByteArray("CloseControlAfterTake=") + c.closeAfter + "\r\n";
        writeIni(profile, ini);

        const cSettings settings = readAndWrite(profile);
        EXPECT_EQ(settings.MaxNumberGroupTabs(), c.expectedTabs);
        EXPECT_EQ(settings.CloseControlAfterTake(), c.expectedClose);
        // The file gets the bounded number, not the text it held: "25" is stored as 10 and "4xyz"
        // as 4.
        EXPECT_EQ(iniValue(profile, QStringLiteral("Display"), QStringLiteral("MaxNumberOfTabs")),
                  QString::number(c.expectedTabs));
        // The switch is stored as 1 or 0 whatever stood there, so "-1" becomes 1 and "True"
        // becomes 0.
        EXPECT_EQ(iniValue(profile, QStringLiteral("General"), QStringLiteral("CloseControlAfterTake")),
                  c.expectedClose ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(iniValue(profile, QStringLiteral("Security"), QStringLiteral("Password")),
                  QStringLiteral("pw"));
    }
}

// An empty password is a value in its own right: it must not be taken for a missing one and
// replaced by the default.
TEST(Settings, EmptyPasswordStaysEmptyAndIsWrittenAsEmptyValue) {
    ShellWorld world;
    const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Open"));
    writeIni(profile, "[Security]\r\nPassword=\r\n");
    const cSettings settings = readAndWrite(profile);
    EXPECT_EQ(settings.Password(), QString());
    EXPECT_EQ(settings.PasswordLength(), 0);
    EXPECT_EQ(iniValue(profile, QStringLiteral("Security"), QStringLiteral("Password")), QString());
}

TEST(Settings, DeletedFileIsWrittenAgainWithDefaults) {
    ShellWorld world;
    const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Deleted"));
    writeIni(profile, "[Display]\r\nMaxNumberOfTabs=6\r\n[Security]\r\nPassword=mine\r\n");
    EXPECT_EQ(readAndWrite(profile).MaxNumberGroupTabs(), 6);
    ASSERT_TRUE(QFile::remove(iniPath(profile)));

    // A new object reads here, so the earlier 6 and "mine" could only come back from the file,
    // which is gone.
    const cSettings settings = readAndWrite(profile);
    EXPECT_EQ(settings.MaxNumberGroupTabs(), 3);
    EXPECT_EQ(iniValue(profile, QStringLiteral("Security"), QStringLiteral("Password")),
              QStringLiteral("lumen"));
    EXPECT_EQ(iniValue(profile, QStringLiteral("General"), QStringLiteral("CloseControlAfterTake")),
              QStringLiteral("0"));
}

TEST(Settings, PropertyWritesChangeOnlyTheObjectAndTabCountIsUnboundedOnAssignment) {
    ShellWorld world;
    const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Assign"));
    cSettings settings;
    ASSERT_TRUE(settings.ReadSettings(profile));
    settings.setMaxNumberGroupTabs(25);
    settings.setPassword(QStringLiteral("changed"));
    settings.setCloseControlAfterTake(true);
    // Neither reading a profile without a file nor the setters may create one; only WriteSettings
    // does.
    EXPECT_FALSE(QFile::exists(iniPath(profile)));
    EXPECT_EQ(settings.MaxNumberGroupTabs(), 25);

    ASSERT_TRUE(settings.WriteSettings());
    EXPECT_EQ(iniValue(profile, QStringLiteral("Display"), QStringLiteral("MaxNumberOfTabs")),
              QStringLiteral("25"));
    cSettings again;
    ASSERT_TRUE(again.ReadSettings(profile));
    // The bound is applied on reading: 25 is kept on assignment and stored as 25, and becomes 10
    // when the next object reads it.
    EXPECT_EQ(again.MaxNumberGroupTabs(), 10);
    EXPECT_EQ(again.Password(), QStringLiteral("changed"));
    EXPECT_TRUE(again.CloseControlAfterTake());
}

TEST(Settings, EmptyOrUnsafeProfileNameFailsAndWriteTakesTheNameLastRead) {
    ShellWorld world;
    cSettings settings;
    // Starts as true, so the call has to set it to false itself for the check to hold.
    bool success = true;
    settings.ReadSettings(QString(), success);
    EXPECT_FALSE(success);
    QString name;
    // With an empty name the profile last read is taken, but no read has succeeded yet, so the
    // write has nothing to go by.
    settings.WriteSettings(name, success);
    EXPECT_FALSE(success);

    // Where the file of a profile called ".." would land, one level above the folder of all
    // profiles.
    const QString outside = KonvelPaths::profilesRoot() + QStringLiteral("/../Settings.ini");
    EXPECT_FALSE(settings.ReadSettings(QStringLiteral("..")));
    EXPECT_FALSE(settings.ReadSettings(QStringLiteral("../escape")));
    EXPECT_FALSE(QFile::exists(outside));

    const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Named"));
    ASSERT_TRUE(settings.ReadSettings(profile));
    name.clear();
    settings.WriteSettings(name, success);
    EXPECT_TRUE(success);
    // The name is passed by reference and is filled in with the profile that was written.
    EXPECT_EQ(name, profile);
    EXPECT_TRUE(QFile::exists(iniPath(profile)));
}

TEST(Settings, InstallationDefaultComesFromTheConfiguration) {
    // With 0 no shipped file is installed, so the configuration written next is the only one.
    ShellWorld world(0);
    world.writeProgramFile(QStringLiteral("konvel.conf"), "[Security]\nDefaultPassword=harbour7\n");
    const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Conf"));
    EXPECT_EQ(readAndWrite(profile).Password(), QStringLiteral("harbour7"));
    EXPECT_EQ(iniValue(profile, QStringLiteral("Security"), QStringLiteral("Password")),
              QStringLiteral("harbour7"));
}

TEST(Settings, WithoutInstallationDefaultNewProfileGetsRandomPasswordThatIsNeverLogged) {
    // Three ways to have no default: no file at all, a file without the key, and a key without a
    // value.
    const QByteArray confs[] = {QByteArray(), "[Security]\nOther=1\n", "[Security]\nDefaultPassword=\n"};
    for (const QByteArray& conf : confs) {
        SCOPED_TRACE(conf.toStdString());
        ShellWorld world(0);
        if (!conf.isEmpty())
            world.writeProgramFile(QStringLiteral("konvel.conf"), conf);
        // Switched on before the first read, so that the log covers the making of the password.
        world.logEverything();

        const QString first = ShellWorld::uniqueProfile(QStringLiteral("Locked"));
        const QString second = ShellWorld::uniqueProfile(QStringLiteral("Locked"));
        const QString password = readAndWrite(first).Password();
        EXPECT_EQ(password.size(), 16);
        // The password is made for each profile, so two new profiles must not share one.
        EXPECT_NE(password, readAndWrite(second).Password());
        EXPECT_EQ(iniValue(first, QStringLiteral("Security"), QStringLiteral("Password")), password);

        // Read again: the stored password is kept, not replaced by a new random one.
        EXPECT_EQ(readAndWrite(first).Password(), password);

        const QString log = world.logText();
        // This message also proves that the log was captured; in an empty log the absence of the
        // password below would mean nothing.
        EXPECT_TRUE(log.contains(QStringLiteral("default unlock password could not be read")));
        EXPECT_FALSE(log.contains(password));
    }
}
