// A Settings.ini that cannot be read faithfully is left exactly as it is and keeps "Take Control"
// locked; a sound one is read in its encoding, and a write keeps its encoding and every other line.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTest>
#include <functional>
#include <iostream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/frmmain.h"
#include "fifowatch.h"
#include "outside/regularfile.h"
#include "outside/widgets/panel3.h"
#include "profile/settings.h"
#include "shellworld.h"
#include "testclick.h"
#include "testworld.h"

namespace {

// Gives empty bytes for a file that cannot be opened as well as for an empty one, so comparisons
// that need to tell them apart go through stateOf.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the folder first, since QFile does not create missing parents. The content is flushed when
// the local QFile is destroyed on return.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// What is at the path, without opening anything that is not a regular file.
QByteArray stateOf(const QString& path) {
    // The order of the checks matters. QFileInfo follows links, so the link test comes first, or a
    // link to a device would be judged by its target. The kind is tested before the bytes are
    // read, because opening a FIFO can block and /dev/zero never ends.
    const QFileInfo info(path);
    if (info.isSymLink())
        return "link to " + info.symLinkTarget().toUtf8();
    if (info.isDir())
        return "folder of " + QByteArray::number(QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
    if (!info.exists())
        return "nothing";
    if (RegularFile::kindOf(path) != RegularFile::Kind::Regular)
        return "not a regular file";
    // The mode is part of the state: for a file without read permission the bytes come back empty,
    // and the mode still shows a change of permissions.
    return fileBytes(path) + " mode " + QByteArray::number(int(info.permissions()), 16);
}

// A profile with one group, forced on the command line.
struct Profile {
    // The name has to be set first, as the group file, the command line and the path of the
    // settings file all derive from it. No settings file is written here; each test puts its own
    // in place or leaves that to start-up.
    Profile() {
        name = ShellWorld::uniqueProfile(QStringLiteral("Ini"));
        TestWorld::installGroupFile(name, QStringLiteral("groups/fixtures/alpha.xml"), QStringLiteral("g.xml"));
        AppServices::instance().setRawCommandLine(QStringLiteral("/Profile=") + name);
        ini = cSettings::settingsFilePath(name);
    }
    QString name;
    QString ini;
};

// "Take Control" being enabled is the sign of an unlock throughout these tests.
bool unlocked(const frmMain& window) {
    return window.pnlTakeControl->isEnabled();
}

// QStringEncoder writes no byte order mark by default, so callers put the mark in front
// themselves.
QByteArray encoded(const QString& text, QStringConverter::Encoding encoding) {
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

} // namespace

// Each case runs the same course: an unsound file at start-up, one message, no unlock, no write,
// then a sound file in its place, a reload and an unlock, all in the same window. This shows that
// the lock ends with a sound reload and needs no restart.
TEST(SettingsFile, UnsoundFileIsLeftAsItIsAndKeepsTakeControlLockedUntilASoundReload) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> make;
        const char* reason;
    };
    // Apart from its size the text is sound: one comment line of 2 MiB after a valid password. The
    // length alone must cause the refusal.
    const QByteArray twoMiB = "[Security]\r\nPassword=pw\r\n; " + QByteArray(2 * 1024 * 1024, 'x') + "\r\n";
    // Where the bytes hold a NUL the length is given, 30 and 10, because a QByteArray made from a
    // plain literal stops at the first NUL. In the UTF-8 case 0xC3 opens a two-byte sequence that
    // 0x28 cannot continue. The UTF-16 case ends in 00 D8, which is U+D800 in little-endian order,
    // a high surrogate with no partner.
    const Case cases[] = {
        {"NUL byte", [](const QString& p) { writeBytes(p, QByteArray("[Security]\r\nPassword=se\0cret\r\n", 30)); },
         "it holds a NUL byte"},
        {"bytes that are not UTF-8",
         [](const QString& p) { writeBytes(p, "[Security]\r\nPassword=\x80\x81\xC3\x28\r\n"); },
         "it holds bytes that are not text in the system's 8-bit encoding"},
        {"terminal escape", [](const QString& p) { writeBytes(p, "[Security]\r\nPassword=a\x1b[31mb\r\n"); },
         "it holds control characters that are not text"},
        {"UTF-16 with a lone surrogate",
         [](const QString& p) { writeBytes(p, QByteArray("\xFF\xFE[\0S\0]\0\x00\xD8", 10)); },
         "it holds bytes that are not text in UTF-16 LE"},
        {"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }, "it is a folder"},
        {"2 MiB", [&](const QString& p) { writeBytes(p, twoMiB); }, "it is larger than 1 MiB"},
        {"FIFO", [](const QString& p) { ASSERT_TRUE(makeFifo(p)); }, "it is not a regular file"},
        {"link to a device",
         [](const QString& p) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), p)); },
         "it is not a regular file"},
        {"no read permission",
         [](const QString& p) {
             // The file is written before the read permission is taken away, so there is real
             // content that the program must fail to reach.
             writeBytes(p, "[Security]\r\nPassword=pw\r\n");
             ASSERT_TRUE(QFile::setPermissions(p, QFileDevice::WriteOwner));
         },
         "there is no permission to read it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "no read permission" && ::geteuid() == 0) {
            std::cout << "[ SKIPPED  ] no read permission: root reads every file\n";
            continue;
        }
        ShellWorld world;
        Profile profile;
        // Several cases, such as the FIFO and the link, need the folder to exist, since their
        // calls do not make it.
        QDir().mkpath(QFileInfo(profile.ini).path());
        c.make(profile.ini);
        // Taken before the window exists, so that the later comparison covers start-up as well as
        // the menu commands.
        const QByteArray before = stateOf(profile.ini);
        std::unique_ptr<FifoWatch> watch;
        // The watch is in place before start-up and stays through the reload, so an open at either
        // point is noticed.
        if (std::string(c.what) == "FIFO")
            watch = std::make_unique<FifoWatch>(profile.ini);

        frmMain window;
        ASSERT_TRUE(window.Form_Load()); // the program runs, on the defaults
        ASSERT_FALSE(window.mclsSettings->FileSound());
        EXPECT_TRUE(window.mclsSettings->FileProblem().startsWith(QLatin1String(c.reason)))
            << window.mclsSettings->FileProblem().toStdString();
        // One message, naming the file and the reason.
        ASSERT_EQ(world.op.messages.size(), 1);
        const QString message = world.op.messages.first().text;
        EXPECT_TRUE(message.contains(QLatin1Char('\'') + profile.ini + QLatin1Char('\''))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.reason))) << message.toStdString();

        // No password unlocks, the default and the empty one included; nothing is asked.
        TestClick::click(window.pnlSelectItems);
        EXPECT_FALSE(unlocked(window));
        // The latching button must come up again as well; a button left down would suggest an
        // unlock that is not there.
        EXPECT_EQ(window.pnlSelectItems->PressedState(), 0);
        EXPECT_TRUE(world.op.inputs.isEmpty());
        // A menu command that writes the file writes nothing.
        window.mnuCloseControlAfterTake->trigger();
        // The reload meets the same unsound file, so the file must still count as unsound, and
        // neither command may have changed its state.
        window.mnuReloadSettings->trigger();
        EXPECT_FALSE(window.mclsSettings->FileSound());
        EXPECT_EQ(stateOf(profile.ini), before);
        if (watch) {
            EXPECT_FALSE(watch->opened());
        }
        watch.reset(); // before a regular file takes the FIFO's place

        // Mended by hand, the file is read by "Reload Settings" and unlocks with its password.
        QFile::setPermissions(profile.ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A folder needs a recursive removal. For the link, QFile::remove takes away the link
        // itself and not the device behind it.
        if (QFileInfo(profile.ini).isDir())
            ASSERT_TRUE(QDir(profile.ini).removeRecursively());
        else
            ASSERT_TRUE(QFile::remove(profile.ini));
        writeBytes(profile.ini, "[Security]\r\nPassword=mended\r\n");
        window.mnuReloadSettings->trigger();
        ASSERT_TRUE(window.mclsSettings->FileSound());
        // The answer is laid ready before the click, because the password is asked for while the
        // click is handled.
        world.op.answerInput(QStringLiteral("mended"));
        TestClick::click(window.pnlSelectItems);
        EXPECT_TRUE(unlocked(window));
        window.close();
    }
}

TEST(SettingsFile, ByteOrderMarksAreReadAndAWriteKeepsTheEncoding) {
    const QString text = QStringLiteral("; made by hand\r\n[Display]\r\nMaxNumberOfTabs=5\r\n[Security]\r\n"
                                        "Password=gr\u00fcn \u263a\r\n[General]\r\nCloseControlAfterTake=1\r\n");
    // The expected text differs from the input in one character, the value of the switch, so the
    // comment line, the CR LF endings and the other keys are checked along with the encoding.
    QString written = text;
    written.replace(QStringLiteral("CloseControlAfterTake=1"), QStringLiteral("CloseControlAfterTake=0"));
    struct Case {
        const char* what;
        QByteArray bom;
        QStringConverter::Encoding encoding;
    };
    // The last case has no mark and is read in the system encoding, so that encoding has to be
    // able to hold the two non-ASCII characters of the password.
    const Case cases[] = {
        {"UTF-8 with a mark", "\xEF\xBB\xBF", QStringConverter::Utf8},
        {"UTF-16 LE", "\xFF\xFE", QStringConverter::Utf16LE},
        {"UTF-16 BE", "\xFE\xFF", QStringConverter::Utf16BE},
        {"no mark", QByteArray(), QStringConverter::System},
    };
    ShellWorld world;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Profile profile;
        writeBytes(profile.ini, c.bom + encoded(text, c.encoding));
        cSettings settings;
        ASSERT_TRUE(settings.ReadSettings(profile.name));
        EXPECT_EQ(settings.MaxNumberGroupTabs(), 5);
        EXPECT_EQ(settings.Password(), QStringLiteral("gr\u00fcn \u263a"));
        EXPECT_TRUE(settings.CloseControlAfterTake());

        settings.setCloseControlAfterTake(false);
        ASSERT_TRUE(settings.WriteSettings());
        // Compares bytes and not decoded text: a lost mark or a change of byte order would
        // otherwise go unseen.
        EXPECT_EQ(fileBytes(profile.ini), c.bom + encoded(written, c.encoding));
    }
}

// Reads and writes through cSettings without a window. A line may change only if its key is
// missing, out of range or newly set; the rest must come back byte for byte.
TEST(SettingsFile, WritingKeysKeepsEveryOtherLineSectionAndComment) {
    struct Case {
        const char* what;
        QByteArray before;
        QByteArray after;
    };
    // In the first case 12 is bounded to 10 and its line loses the spaces round the sign, while
    // the untouched password line keeps its own. The missing switch goes directly under its
    // section heading, before the comment. In the second case a line end is added first, then each
    // missing section after a blank line, in the file's own \n style. The last case lacks nothing,
    // so its CR endings and the unclosed heading stay.
    const Case cases[] = {
        {"hand-edited file with a missing key",
         "; Konvel settings, edited by hand\r\n\r\n[Display]\r\nMaxNumberOfTabs = 12\r\nshown on the left\r\n"
         "[Custom]\r\nColour=blue\r\n# another comment\r\n[Security]\r\n  Password = pw  \r\n"
         "[General]\r\n; the switch comes here\r\n",
         "; Konvel settings, edited by hand\r\n\r\n[Display]\r\nMaxNumberOfTabs=10\r\nshown on the left\r\n"
         "[Custom]\r\nColour=blue\r\n# another comment\r\n[Security]\r\n  Password = pw  \r\n"
         "[General]\r\nCloseControlAfterTake=0\r\n; the switch comes here\r\n"},
        {"no line end at the end, sections missing", "[Security]\nPassword=pw",
         "[Security]\nPassword=pw\n\n[Display]\nMaxNumberOfTabs=3\n\n[General]\nCloseControlAfterTake=0\n"},
        {"a key given twice: the one that counts changes",
         "[General]\r\nCloseControlAfterTake=1\r\nCloseControlAfterTake=7\r\n[Display]\r\nMaxNumberOfTabs=4\r\n"
         "[Security]\r\nPassword=pw\r\n",
         "[General]\r\nCloseControlAfterTake=0\r\nCloseControlAfterTake=7\r\n[Display]\r\nMaxNumberOfTabs=4\r\n"
         "[Security]\r\nPassword=pw\r\n"},
        {"unclosed section line and lone CR endings",
         "[Display]\rMaxNumberOfTabs=2\r[Broken\rnote\r[Security]\rPassword=pw\r[General]\rCloseControlAfterTake=0\r",
         "[Display]\rMaxNumberOfTabs=2\r[Broken\rnote\r[Security]\rPassword=pw\r[General]\rCloseControlAfterTake=0\r"},
    };
    ShellWorld world;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Profile profile;
        writeBytes(profile.ini, c.before);
        cSettings settings;
        ASSERT_TRUE(settings.ReadSettings(profile.name));
        // In the other cases reading and writing alone produce the expected changes; this one
        // needs a new value to show which of the two keys is rewritten.
        if (std::string(c.what).starts_with("a key given twice"))
            settings.setCloseControlAfterTake(false);
        ASSERT_TRUE(settings.WriteSettings());
        EXPECT_EQ(fileBytes(profile.ini), c.after);
    }
}

TEST(SettingsFile, QuotedValuesAndDuplicatesReadAsThePlatformReadsThemAndSurviveTheStartUpWrite) {
    struct Case {
        const char* what;
        QByteArray before;
        int tabs;
        const char* password;
        bool close;
        QByteArray after; // empty: the bytes stay as they were
    };
    // One matching pair of quotes is dropped on reading, and spaces inside it count. A value that
    // reads as it should is not rewritten, so its quotes stay in the file. The unmatched "5' is no
    // number and gives 1, not the default 3, and 1 is written back. Names match whatever their
    // case, so [DISPLAY] repeats [Display] and password repeats Password.
    const Case cases[] = {
        {"values in double quotes",
         "[Display]\nMaxNumberOfTabs=\"5\"\n[Security]\nPassword=\"open sesame\"\n[General]\n"
         "CloseControlAfterTake=\"1\"\n",
         5, "open sesame", true, {}},
        {"values in single quotes",
         "[Display]\nMaxNumberOfTabs='7'\n[Security]\nPassword=' pw '\n[General]\nCloseControlAfterTake='1'\n", 7,
         " pw ", true, {}},
        {"quotes that do not match are part of the value",
         "[Display]\nMaxNumberOfTabs=\"5'\n[Security]\nPassword=\"pw'\n[General]\nCloseControlAfterTake=1\"\n", 1,
         "\"pw'", true, "[Display]\nMaxNumberOfTabs=1\n[Security]\nPassword=\"pw'\n[General]\nCloseControlAfterTake=1\n"},
        {"the first of two keys counts, the second stays",
         "[Display]\nMaxNumberOfTabs=4\nMaxNumberOfTabs=9\n[Security]\nPassword=first\npassword=second\n"
         "[General]\nCloseControlAfterTake=1\nCloseControlAfterTake=0\n",
         4, "first", true, {}},
        {"the first of two sections counts, the second stays",
         "[Display]\nMaxNumberOfTabs=4\n[Security]\nPassword=first\n[General]\nCloseControlAfterTake=0\n"
         "[DISPLAY]\nMaxNumberOfTabs=9\n[Security]\nPassword=second\n[General]\nCloseControlAfterTake=1\n",
         4, "first", false, {}},
        {"a key only in a later section of the name is missing: written into the first",
         "[Display]\n[Security]\nPassword=pw\n[General]\nCloseControlAfterTake=0\n[Display]\nMaxNumberOfTabs=9\n",
         3, "pw", false,
         "[Display]\nMaxNumberOfTabs=3\n[Security]\nPassword=pw\n[General]\nCloseControlAfterTake=0\n[Display]\n"
         "MaxNumberOfTabs=9\n"},
    };
    ShellWorld world;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Profile profile;
        writeBytes(profile.ini, c.before);
        cSettings settings;
        ASSERT_TRUE(settings.ReadSettings(profile.name));
        EXPECT_EQ(settings.MaxNumberGroupTabs(), c.tabs);
        EXPECT_EQ(settings.Password().toStdString(), std::string(c.password));
        EXPECT_EQ(settings.CloseControlAfterTake(), c.close);
        ASSERT_TRUE(settings.WriteSettings()); // as start-up does
        // An empty after stands for unchanged bytes. Both sides are turned into std::string so
        // that a failure prints readable text.
        EXPECT_EQ(fileBytes(profile.ini).toStdString(), (c.after.isEmpty() ? c.before : c.after).toStdString());
    }

    // Toggled, the quoted switch is written in place: the later duplicate section stays.
    Profile profile;
    // The first switch is quoted and on, and a later section of the same name holds a second one.
    // Turning it off must change the first to a plain 0 and leave the second at 1.
    writeBytes(profile.ini, "[General]\nCloseControlAfterTake=\"1\"\n[Display]\nMaxNumberOfTabs=2\n[Security]\n"
                            "Password=pw\n[General]\nCloseControlAfterTake=1\n");
    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    ASSERT_TRUE(window.mnuCloseControlAfterTake->isChecked());
    window.mnuCloseControlAfterTake->trigger();
    EXPECT_EQ(fileBytes(profile.ini).toStdString(),
              std::string("[General]\nCloseControlAfterTake=0\n[Display]\nMaxNumberOfTabs=2\n[Security]\n"
                          "Password=pw\n[General]\nCloseControlAfterTake=1\n"));
    window.close();
}

// The unlock is tied to the password that was read: a reload with the same one keeps it, a
// different one ends it at once.
TEST(SettingsFile, ReloadThatReadsADifferentPasswordEndsTheUnlockInForce) {
    ShellWorld world;
    Profile profile;
    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    world.op.answerInput(QStringLiteral("lumen"));
    TestClick::click(window.pnlSelectItems);
    ASSERT_TRUE(unlocked(window));
    ASSERT_NE(window.pnlSelectItems->PressedState(), 0);

    // The same password: the unlock stays.
    window.mnuReloadSettings->trigger();
    EXPECT_TRUE(unlocked(window));

    // Holds the password alone; the reload has to notice the change by comparing it with the one
    // in force.
    writeBytes(profile.ini, "[Security]\r\nPassword=changed\r\n");
    window.mnuReloadSettings->trigger();
    EXPECT_FALSE(unlocked(window));
    EXPECT_EQ(window.pnlSelectItems->PressedState(), 0);

    // The old password no longer unlocks; the new one does.
    world.op.answerInput(QStringLiteral("lumen"));
    // The refused try must leave the button ready for another, since the next click is expected to
    // ask again and accept the new password.
    TestClick::click(window.pnlSelectItems);
    EXPECT_FALSE(unlocked(window));
    world.op.answerInput(QStringLiteral("changed"));
    TestClick::click(window.pnlSelectItems);
    EXPECT_TRUE(unlocked(window));
    window.close();
}
