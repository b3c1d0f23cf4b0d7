/*
 * Exercises the settings store through real files: INI files in a temporary folder, and two
 * registry hives that are INI files as well. Tests write either through the store or as raw bytes
 * with writeAll, then check both what the store reads back and, where the layout matters, the
 * exact bytes left on disk. The store is one shared instance, so tests are kept apart by their
 * files: the INI fixture passes a path in a fresh folder, while the registry fixture deletes both
 * hive files before a test starts. INI writes and deletes report failure as 0, registry writes as
 * false.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>

#include "outside/settingsstore.h"
#include "testworld.h"

namespace {

// A file that can't be opened gives an empty array, the same as an empty file, so a check that
// some text is absent proves little unless another check shows that the file was read. No text
// mode is used, so line ends arrive as they are on disk.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed when f goes out of scope, so the bytes are on disk before the store opens the
// path. A failed open ends only this helper, not the test that called it, because a fatal
// assertion returns from the function it stands in. Folders are not created here.
void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

class IniFileTest : public ::testing::Test {
protected:
    // Must stay declared before file, whose initialiser uses it; members are initialised in
    // declaration order. The folder is removed with the fixture after the test.
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("Settings.ini"));
    SettingsStore& store = SettingsStore::instance();
};

} // namespace

// The nonzero result means the write succeeded. The read uses other letter case for both section
// and key, and its default "d" differs from the stored value, so a failed lookup can't pass.
TEST_F(IniFileTest, RoundTripIgnoresLetterCaseOfSectionsAndKeys) {
    EXPECT_NE(store.WriteIniString(QStringLiteral("Main"), QStringLiteral("Password"),
                                   QStringLiteral("Se cret"), file),
              0);
    EXPECT_EQ(
        store.ReadIniString(QStringLiteral("MAIN"), QStringLiteral("password"), QStringLiteral("d"), file),
        QStringLiteral("Se cret"));
    // A second write with other letter case replaces the value, keeping the first spelling of the key.
    store.WriteIniString(QStringLiteral("main"), QStringLiteral("PASSWORD"), QStringLiteral("other"), file);
    const QByteArray text = readAll(file);
    EXPECT_TRUE(text.contains("Password=other\n")) << text.constData();
    EXPECT_FALSE(text.contains("PASSWORD"));
    // The second write named the section "main"; a count of 1 shows that it went into the existing
    // section. A case-sensitive search would have added a second one.
    EXPECT_EQ(text.count("[Main]"), 1);
}

// The third write goes back to Zeta after Alpha was added, so "three" has to be inserted in the
// middle of the file, ahead of [Alpha], and not appended at its end. The searched texts end in a
// newline, which also rules out blanks after the value.
TEST_F(IniFileTest, NewFileKeepsTheOrderWrittenWithoutBlanksAroundEquals) {
    store.WriteIniString(QStringLiteral("Zeta"), QStringLiteral("one"), QStringLiteral("1"), file);
    store.WriteIniString(QStringLiteral("Alpha"), QStringLiteral("two"), QStringLiteral("2"), file);
    store.WriteIniString(QStringLiteral("Zeta"), QStringLiteral("three"), QStringLiteral("3"), file);
    const QByteArray text = readAll(file);
    const qsizetype zeta = text.indexOf("[Zeta]");
    const qsizetype one = text.indexOf("one=1\n");
    const qsizetype three = text.indexOf("three=3\n");
    const qsizetype alpha = text.indexOf("[Alpha]");
    const qsizetype two = text.indexOf("two=2\n");
    ASSERT_TRUE(zeta >= 0 && one >= 0 && three >= 0 && alpha >= 0 && two >= 0) << text.constData();
    EXPECT_LT(zeta, one);
    EXPECT_LT(one, three);
    EXPECT_LT(three, alpha);
    EXPECT_LT(alpha, two);
}

// The file has CRLF line ends and hand-written comments, which a write has to carry over. The
// checks stop short of the line ends, so this test does not settle which kind the store writes.
// The new section must come after the existing ones.
TEST_F(IniFileTest, ExistingFileKeepsItsOrderAndComments) {
    writeAll(file, "; written by hand\r\n[Zeta]\r\nb=2\r\n\r\n; the main section\r\n[Main]\r\na=1\r\n");
    store.WriteIniString(QStringLiteral("main"), QStringLiteral("A"), QStringLiteral("9"), file);
    store.WriteIniString(QStringLiteral("New"), QStringLiteral("c"), QStringLiteral("3"), file);
    const QByteArray text = readAll(file);
    EXPECT_TRUE(text.contains("; written by hand")) << text.constData();
    EXPECT_TRUE(text.contains("; the main section"));
    EXPECT_TRUE(text.contains("a=9"));
    EXPECT_LT(text.indexOf("[Zeta]"), text.indexOf("[Main]"));
    EXPECT_LT(text.indexOf("[Main]"), text.indexOf("[New]"));
}

// An empty value that is present reads as empty, and the default stands in only when the key, the
// section or the whole file is missing. Callers can therefore store an empty value on purpose.
TEST_F(IniFileTest, EmptyValueIsNotAMissingKey) {
    store.WriteIniString(QStringLiteral("S"), QStringLiteral("empty"), QString(), file);
    EXPECT_EQ(store.ReadIniString(QStringLiteral("S"), QStringLiteral("empty"), QStringLiteral("dflt"), file),
              QString());
    EXPECT_EQ(
        store.ReadIniString(QStringLiteral("S"), QStringLiteral("absent"), QStringLiteral("dflt"), file),
        QStringLiteral("dflt"));
    EXPECT_EQ(
        store.ReadIniString(QStringLiteral("Nope"), QStringLiteral("empty"), QStringLiteral("dflt"), file),
        QStringLiteral("dflt"));
    EXPECT_EQ(store.ReadIniString(QStringLiteral("S"), QStringLiteral("empty"), QStringLiteral("dflt"),
                                  dir.filePath(QStringLiteral("missing.ini"))),
              QStringLiteral("dflt"));
}

// Blanks before the number are skipped, a sign counts only when a digit follows directly ("- 4"
// gives 0), and reading stops at the first other character, so "3.9" gives 3. Values outside the
// int range are held at INT_MAX or INT_MIN instead of wrapping. Text without leading digits gives
// 0, not the default.
TEST_F(IniFileTest, IntegerReadTakesLeadingDigits) {
    struct Case {
        const char* stored;
        int expected;
    };
    const Case cases[] = {{"42", 42},
                          {"-7", -7},
                          {"+3", 3},
                          {"12abc", 12},
                          {"abc", 0},
                          {"", 0},
                          {"  5  ", 5},
                          {"3.9", 3},
                          {"- 4", 0},
                          {"007", 7},
                          {"99999999999", INT_MAX},
                          {"-99999999999", INT_MIN}};
    writeAll(file, "[N]\n");
    for (const Case& c : cases) {
        store.WriteIniString(QStringLiteral("N"), QStringLiteral("v"), QString::fromLatin1(c.stored), file);
        // No case expects -1, so that result would show that the key was taken as missing. The
        // default is for an absent key, as the check after the loop shows with 99.
        EXPECT_EQ(store.ReadIniInt(QStringLiteral("N"), QStringLiteral("v"), -1, file), c.expected)
            << c.stored;
    }
    EXPECT_EQ(store.ReadIniInt(QStringLiteral("N"), QStringLiteral("missing"), 99, file), 99);
}

TEST_F(IniFileTest, DeleteRemovesOnlyThatKey) {
    store.WriteIniString(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("1"), file);
    store.WriteIniString(QStringLiteral("S"), QStringLiteral("b"), QStringLiteral("2"), file);
    // Section and key are given in the other letter case, so deleting has to match names as
    // loosely as reading does.
    EXPECT_NE(store.DeleteIniKey(QStringLiteral("s"), QStringLiteral("A"), file), 0);
    EXPECT_EQ(store.ReadIniString(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("gone"), file),
              QStringLiteral("gone"));
    EXPECT_EQ(store.ReadIniString(QStringLiteral("S"), QStringLiteral("b"), QString(), file),
              QStringLiteral("2"));
    // Deleting from a file that does not exist creates nothing.
    const QString missing = dir.filePath(QStringLiteral("none.ini"));
    store.DeleteIniKey(QStringLiteral("S"), QStringLiteral("a"), missing);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(IniFileTest, WritesLeaveNoTemporaryFileBehind) {
    for (int i = 0; i < 5; ++i)
        store.WriteIniString(QStringLiteral("S"), QStringLiteral("k%1").arg(i), QString::number(i), file);
    // Hidden and system entries are listed too, as a leftover with a leading dot would otherwise
    // go unnoticed. The list must hold the settings file alone after five writes.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("Settings.ini")});
}

TEST_F(IniFileTest, CreatedFileIsOwnerOnlyAndExistingFileKeepsItsPermissions) {
    store.WriteIniString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"), file);
    // Qt reports the rights of the owner and of the current user as separate flags. The test
    // process owns the file it has just made, so both pairs are expected.
    const auto ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    EXPECT_EQ(QFile::permissions(file), ownerOnly);

    const QString shared = dir.filePath(QStringLiteral("shared.ini"));
    writeAll(shared, "[S]\nk=1\n");
    // These rights are wider than those a newly created file gets. A write that put a new file in
    // place of the old one without carrying its rights over would fail here.
    const auto readable = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(shared, readable));
    store.WriteIniString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"), shared);
    EXPECT_EQ(readAll(shared), QByteArray("[S]\nk=2\n"));
    EXPECT_EQ(QFile::permissions(shared), readable);
}

TEST_F(IniFileTest, DamagedFilesNeverCrashAndAreNotOverwritten) {
    // The length is given because the data starts with a zero byte, at which a constructor without
    // a length would stop. The 22 bytes include the literal's own terminating zero. The line "[S"
    // lacks its closing bracket, so the k below it is not found in section S and both reads give
    // their defaults.
    writeAll(file, QByteArray("\x00\xff\xfe[\x01\x02=\n]]]\n=x\n[S\nk=\x00", 22));
    EXPECT_EQ(store.ReadIniString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d"), file),
              QStringLiteral("d"));
    EXPECT_EQ(store.ReadIniInt(QStringLiteral("S"), QStringLiteral("k"), 4, file), 4);

    // A path that cannot be read as a file: defaults, and a write fails instead of replacing it.
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(store.ReadIniString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d"), folder),
              QStringLiteral("d"));
    EXPECT_EQ(store.WriteIniString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"), folder), 0);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// A line break in a value, "=" in a key or "]" in a section name would change how the file is
// parsed later, so such writes are refused outright, not escaped. The registry write refuses a
// lone carriage return as well. Comparing the whole file with its earlier bytes shows that a
// refused write leaves nothing behind.
TEST_F(IniFileTest, ValuesCannotSmuggleInLinesOrKeys) {
    store.WriteIniString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("1"), file);
    const QByteArray before = readAll(file);
    EXPECT_EQ(store.WriteIniString(QStringLiteral("S"), QStringLiteral("k"),
                                   QStringLiteral("x\n[Admin]\nPassword=none"), file),
              0);
    EXPECT_EQ(store.WriteIniString(QStringLiteral("S"), QStringLiteral("a=b"), QStringLiteral("1"), file), 0);
    EXPECT_EQ(store.WriteIniString(QStringLiteral("S]x"), QStringLiteral("k"), QStringLiteral("1"), file), 0);
    EXPECT_FALSE(store.WriteRegistryString(Hive::HKEY_CURRENT_USER, QStringLiteral("K"), QStringLiteral("v"),
                                           QStringLiteral("a\rb")));
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(
        store.ReadIniString(QStringLiteral("Admin"), QStringLiteral("Password"), QStringLiteral("d"), file),
        QStringLiteral("d"));
}

// The letters lie outside ASCII but below U+0100. Only the round trip is checked, not the encoding
// used on disk.
TEST_F(IniFileTest, EightBitTextRoundTrips) {
    const QString value = QStringLiteral("Caf\u00e9 \u00c4rger");
    store.WriteIniString(QStringLiteral("S"), QStringLiteral("k"), value, file);
    EXPECT_EQ(store.ReadIniString(QStringLiteral("S"), QStringLiteral("k"), QString(), file), value);
}

// Blanks around the value are trimmed first, then a single matching pair of quotes is taken off:
// k=""x"" reads as "x" with one pair left. A lone quote can't be both ends of a pair, so it stays.
// The first section of a name hides later ones completely: a key found only in the second [S]
// counts as missing.
TEST_F(IniFileTest, QuotedValuesReadWithoutTheirQuotesAndTheFirstDuplicateCounts) {
    struct Case {
        const char* what;
        const char* text;
        const char* section;
        const char* key;
        const char* read; // nullptr: missing
    };
    const Case cases[] = {
        {"double quotes", "[S]\nk=\"open sesame\"\n", "S", "k", "open sesame"},
        {"single quotes", "[S]\nk='5'\n", "S", "k", "5"},
        {"blanks inside the quotes stay", "[S]\nk = \" a b \" \n", "S", "k", " a b "},
        {"empty quotes", "[S]\nk=\"\"\n", "S", "k", ""},
        {"quotes that do not match", "[S]\nk=\"x'\n", "S", "k", "\"x'"},
        {"a lone quote", "[S]\nk=\"\n", "S", "k", "\""},
        {"a quote at one end", "[S]\nk=x\"\n", "S", "k", "x\""},
        {"one pair only", "[S]\nk=\"\"x\"\"\n", "S", "k", "\"x\""},
        {"the first of two keys", "[S]\nk=first\nK=second\n", "S", "k", "first"},
        {"the first of two sections", "[S]\nk=first\n[s]\nk=second\n", "S", "k", "first"},
        {"a key in a later section of the name is not read", "[S]\na=1\n[T]\n[S]\nk=second\n", "S", "k",
         nullptr},
        {"keys before the first section", "k=top\n[S]\nk=in\n", "", "k", "top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(file, c.text);
        // The default is a text that no case stores, so a missing key can be told from one whose
        // value is empty.
        const QString read = store.ReadIniString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                                 QStringLiteral("<missing>"), file);
        EXPECT_EQ(read.toStdString(), c.read ? std::string(c.read) : std::string("<missing>"));
    }
}

// Writing has to undo what reading does. Since a read strips one pair of quotes, the value "x" in
// quotes is stored as ""x"", and " pw " gets quotes so that its blanks are not trimmed. A new key
// goes to the end of the first section of the name, ahead of [T], because a later section of that
// name is not read.
TEST_F(IniFileTest, WritesChangeTheLineThatCountsAndReadBackExactly) {
    struct Case {
        const char* what;
        const char* before;
        const char* value;
        const char* after;
    };
    const Case cases[] = {
        {"the first key changes, the later one stays", "[S]\nk=1\nk=2\n", "9", "[S]\nk=9\nk=2\n"},
        {"the first section takes a new key, the later one stays", "[S]\na=1\n[T]\nt=1\n[S]\nk=2\n", "9",
         "[S]\na=1\nk=9\n[T]\nt=1\n[S]\nk=2\n"},
        {"a quoted value is written plainly", "[S]\nk=\"1\"\n", "2", "[S]\nk=2\n"},
        {"a value in quotes keeps them", "[S]\nk=1\n", "\"x\"", "[S]\nk=\"\"x\"\"\n"},
        {"blanks at the ends are kept in quotes", "[S]\nk=1\n", " pw ", "[S]\nk=\" pw \"\n"},
        {"the value read is not written again", "[S]\nk='5'\n", "5", "[S]\nk='5'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(file, c.before);
        const QString value = QString::fromUtf8(c.value);
        // A write that changes nothing must succeed too: with k='5' on disk and the value 5, the
        // result is nonzero and the single quotes stay.
        ASSERT_NE(store.WriteIniString(QStringLiteral("S"), QStringLiteral("k"), value, file), 0);
        EXPECT_EQ(readAll(file).toStdString(), std::string(c.after));
        EXPECT_EQ(store.ReadIniString(QStringLiteral("S"), QStringLiteral("k"), QString(), file), value);
    }
    // A delete takes the key from the section that counts, so no later duplicate takes its place.
    writeAll(file, "[S]\nk=1\nk=2\n[S]\nk=3\n");
    ASSERT_NE(store.DeleteIniKey(QStringLiteral("S"), QStringLiteral("k"), file), 0);
    // Both k lines of the first [S] are gone, as leaving k=2 would bring an old value back to
    // life. The emptied section header stays, and it still hides k=3 in the second [S], so the
    // read below gives its default.
    EXPECT_EQ(readAll(file), QByteArray("[S]\n[S]\nk=3\n"));
    EXPECT_EQ(store.ReadIniString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("gone"), file),
              QStringLiteral("gone"));
}

// The hive paths are the same for all these tests, so files left by an earlier one have to go
// first. Removing a file that isn't there just returns false, which is ignored.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(SettingsStore::hiveFilePath(Hive::HKEY_CURRENT_USER));
        QFile::remove(TestWorld::machineRegistryFile());
    }
    SettingsStore& store = SettingsStore::instance();
    const QString tools = QStringLiteral("Software\\Quillon\\Ondera v3\\Tools");
};

// Both variables must be set before this runs, since the expected paths are built from them.
// XDG_CONFIG_DIRS is a list parted by colons and only its first entry counts: "/a:/b" puts the
// machine hive under /a.
TEST_F(RegistryTest, HiveFilesFollowTheXdgFolders) {
    EXPECT_EQ(SettingsStore::hiveFilePath(Hive::HKEY_CURRENT_USER),
              qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quillon/Registry.ini"));
    const QString first = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':')).first();
    EXPECT_EQ(SettingsStore::hiveFilePath(Hive::HKEY_LOCAL_MACHINE),
              first + QStringLiteral("/Quillon/Registry.ini"));
}

// The backslashes of a key path become slashes in the section name. The lookup then uses slashes
// and other letter case and still finds the value, so both spellings lead to the same section.
TEST_F(RegistryTest, KeyPathsBecomeSectionsAndReadBackIgnoringCase) {
    ASSERT_TRUE(store.WriteRegistryString(Hive::HKEY_CURRENT_USER, tools, QStringLiteral("LastProfile"),
                                          QStringLiteral("Studio One")));
    const QByteArray text = readAll(SettingsStore::hiveFilePath(Hive::HKEY_CURRENT_USER));
    EXPECT_TRUE(text.contains("[Software/Quillon/Ondera v3/Tools]")) << text.constData();
    EXPECT_TRUE(text.contains("LastProfile=Studio One"));
    EXPECT_EQ(store.ReadRegistryString(Hive::HKEY_CURRENT_USER,
                                       QStringLiteral("SOFTWARE/quillon/ondera v3/tools"),
                                       QStringLiteral("lastprofile"), QString()),
              QStringLiteral("Studio One"));
    EXPECT_TRUE(store.RegistryValueExists(Hive::HKEY_CURRENT_USER, tools, QStringLiteral("LastProfile")));
    EXPECT_FALSE(store.RegistryValueExists(Hive::HKEY_CURRENT_USER, tools, QStringLiteral("Other")));
}

// Checked in both directions: a value in the user hive is not seen through the machine hive, nor
// the other way round. The defaults "none" and -3 differ from the stored values, so a fallback
// would show.
TEST_F(RegistryTest, HivesNeverFallBackToEachOther) {
    store.WriteRegistryString(Hive::HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Quillon"),
                              QStringLiteral("DebugPath"), QStringLiteral("/user"));
    EXPECT_EQ(store.ReadRegistryString(Hive::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Quillon"),
                                       QStringLiteral("DebugPath"), QStringLiteral("none")),
              QStringLiteral("none"));

    writeAll(TestWorld::machineRegistryFile(), "[SOFTWARE/Quillon]\nDebugMode=7\n");
    EXPECT_EQ(store.ReadRegistryNumber(Hive::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Quillon"),
                                       QStringLiteral("DebugMode"), 0),
              7);
    EXPECT_EQ(store.ReadRegistryNumber(Hive::HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Quillon"),
                                       QStringLiteral("DebugMode"), -3),
              -3);
}

// The refused write names a key that exists, and the bytes are compared afterwards, so neither a
// changed value nor a rewritten file would pass.
TEST_F(RegistryTest, MachineHiveIsNeverWritten) {
    const QString machine = TestWorld::machineRegistryFile();
    writeAll(machine, "[SOFTWARE/Quillon]\nDebugMode=7\n");
    EXPECT_FALSE(store.WriteRegistryString(Hive::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Quillon"),
                                           QStringLiteral("DebugMode"), QStringLiteral("1")));
    EXPECT_EQ(readAll(machine), QByteArray("[SOFTWARE/Quillon]\nDebugMode=7\n"));
}

TEST_F(RegistryTest, RegistryValuesKeepTheirQuotes) {
    const QString path = SettingsStore::hiveFilePath(Hive::HKEY_CURRENT_USER);
    // The file is written directly here, not through the store, and writeAll can't open a file in
    // a folder that doesn't exist.
    QDir().mkpath(QFileInfo(path).path());
    writeAll(path, "[Software/Quillon/Ondera v3/Tools]\nLastProfile=\"Main\"\n");
    // Unlike an INI read, which would give Main, a registry read returns the value with its
    // quotes.
    EXPECT_EQ(store.ReadRegistryString(Hive::HKEY_CURRENT_USER, tools, QStringLiteral("LastProfile"), QString()),
              QStringLiteral("\"Main\""));
}

// Unlike ReadIniInt, which gives 0 for "abc", a registry number that can't be parsed gives the
// default. Hexadecimal with 0x is accepted, 0x1F being 16 + 15 = 31, and blanks around a number
// don't matter.
TEST_F(RegistryTest, NumbersThatAreNotNumbersGiveTheDefault) {
    writeAll(TestWorld::machineRegistryFile(), "[K]\na=junk\nb=0x1F\nc= -12 \n");
    EXPECT_EQ(store.ReadRegistryNumber(Hive::HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("a"), 5),
              5);
    EXPECT_EQ(store.ReadRegistryNumber(Hive::HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("b"), 5),
              31);
    EXPECT_EQ(store.ReadRegistryNumber(Hive::HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("c"), 5),
              -12);
}
