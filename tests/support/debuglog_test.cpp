/*
 * Drives DebugPrint and its helpers and reads back the files they write, to pin the line layout,
 * level filter, indentation, folder choice, and behaviour on failing or full disks. A test sets
 * level, folder and registry text through AppServices and setMachineRegistry, prints, then
 * compares lines stripped of their time stamp. The open file, the indentation, the box already
 * shown and the level live on from one print to the next. Tests that run several cases therefore
 * call the reset functions before setting up the next one. Clocks and free-space limits are
 * replaced by test hooks, so waits and day changes take no real time.
 */
#include <QDir>
#include <QFileInfo>
#include <QTime>
#include <functional>
#include <cstdio>
#include <sys/stat.h>

#include "scriptedoperator.h"
#include "smalltmpfs.h"
#include "supportfixture.h"

TEST_F(LogTest, LineLayoutAndFileName) {
    logInto(5);
    const QTime before = QTime::currentTime();
    DebugPrint(QStringLiteral("Start frmMain.Form_Load"));
    EXPECT_EQ(currentDebugLogFile(), logFile());
    ASSERT_TRUE(logFile().endsWith(QStringLiteral("/test_support.") +
                                   QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                                   QStringLiteral(".log")));
    QFile f(logFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    ASSERT_TRUE(raw.endsWith(" Start frmMain.Form_Load\r\n")) << raw.constData();
    // 8 characters of time, 24 for the separating space plus the 23 of the message, and 2 for CR
    // LF: 34 bytes, so nothing else may stand in the line at level 5.
    ASSERT_EQ(raw.size(), 8 + 24 + 2);
    const QTime stamp = QTime::fromString(QString::fromLatin1(raw.left(8)), QStringLiteral("hh:mm:ss"));
    ASSERT_TRUE(stamp.isValid()) << raw.constData();
    // The stamp has whole seconds and is taken after the earlier reading, so a small difference is
    // allowed instead of equality.
    EXPECT_LE(qAbs(before.secsTo(stamp)), 2);
}

TEST_F(LogTest, LinesAreAppendedToTheDailyFile) {
    logInto(5);
    DebugPrint(QStringLiteral("one"));
    QFile::remove(logFile()); // the file may be moved away while the program runs
    DebugPrint(QStringLiteral("two"));
    DebugPrint(QStringLiteral("three"));
    const QStringList got = lines();
    // "one" went away with the deleted file. The other two share the new file, which shows that a
    // line is appended and does not replace the one before.
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(afterTime(got[0]), QStringLiteral(" two"));
    EXPECT_EQ(afterTime(got[1]), QStringLiteral(" three"));
}

TEST_F(LogTest, LevelZeroWritesNothingAndLeavesIndentation) {
    // No level is set before these two prints. The folder is named only to prove that it is not
    // created when nothing is to be written, so the level has to be checked before the folder is
    // touched.
    AppServices::instance().setDebugPath(dir.path() + QStringLiteral("/never/"));
    DebugPrint(QStringLiteral("a"), 1, qnIndent);
    DebugPrint(QStringLiteral("b"), -1, qnIndent);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/never")));
    EXPECT_EQ(currentDebugLogFile(), QString());

    logInto(5);
    DebugPrint(QStringLiteral("c"));
    ASSERT_EQ(lines().size(), 1);
    // One space is just the separator. Had either dropped line applied its indent, "c" would stand
    // behind at least five spaces.
    EXPECT_EQ(afterTime(lines()[0]), QStringLiteral(" c"));
}

TEST_F(LogTest, LevelFiltersLinesAndTheirIndentActions) {
    logInto(5);
    DebugPrint(QStringLiteral("level1"), 1);
    DebugPrint(QStringLiteral("level2"), 2);
    DebugPrint(QStringLiteral("level5"), 5);
    // -1 is not compared as a number against the level here: at level 5 the line is written like a
    // level 5 line, while at level 0 it is dropped.
    DebugPrint(QStringLiteral("default"), -1);
    DebugPrint(QStringLiteral("level6"), 6, qnIndent); // filtered: its indent is not applied
    DebugPrint(QStringLiteral("after"), 5);
    QStringList got;
    for (const QString& line : lines())
        got << afterTime(line);
    EXPECT_EQ(got,
              (QStringList{QStringLiteral(" level1"), QStringLiteral(" level2"), QStringLiteral(" level5"),
                           QStringLiteral(" default"), QStringLiteral(" after")}));
}

TEST_F(LogTest, MinusOneWritesEveryLineWithoutMemoryFigures) {
    // Level -1 lifts the filter, so even a line of level 1000 passes. It must not be treated as a
    // level of 10 or more where the layout is concerned: the text follows the time directly.
    logInto(-1);
    DebugPrint(QStringLiteral("high"), 1000);
    DebugPrint(QStringLiteral("default"));
    const QStringList got = lines();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(afterTime(got[0]), QStringLiteral(" high"));
    EXPECT_EQ(afterTime(got[1]), QStringLiteral(" default"));
}

TEST_F(LogTest, LevelTenCarriesTheTwoPaddedMemoryFigures) {
    logInto(10);
    // The indent of this line takes effect from the next one, so the two lines show the memory
    // columns both with and without indentation.
    DebugPrint(QStringLiteral("first"), 5, qnIndent);
    DebugPrint(QStringLiteral("second"), 10);
    const QStringList got = lines();
    ASSERT_EQ(got.size(), 2);
    // Groups 1 and 3 are the padded columns, 2 and 4 the digits inside them, and 5 the
    // indentation. The single space before the text is matched outside group 5, so an unindented
    // line gives an empty group there.
    static const QRegularExpression layout(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d ( *(\\d+)) ( *(\\d+))( *) (first|second)$"));
    for (int i = 0; i < 2; ++i) {
        const QRegularExpressionMatch m = layout.match(got[i]);
        ASSERT_TRUE(m.hasMatch()) << got[i].toStdString();
        // The padding counts towards the width, so both columns are 10 characters wide however
        // many digits the figure has, and the texts stay aligned.
        EXPECT_EQ(m.captured(1).size(), 10);
        EXPECT_EQ(m.captured(3).size(), 10);
        // The bound tells the units apart: 20 MiB is 20971520 in bytes and passes, but 20480 in kB
        // and fails.
        EXPECT_GT(m.captured(2).toLongLong(), 1024 * 1024); // working set in bytes, not kB
        EXPECT_EQ(m.captured(5).size(), i == 0 ? 0 : 4);
    }
}

TEST_F(LogTest, IndentOutdentAndNeverBelowZero) {
    logInto(5);
    // An indent works after its own line and an outdent before its own line, so Start and Finish
    // of a block stand in the same column. The depths here run 0, 4, 4, 8, 4, 0, and then stay at
    // 0 for the surplus outdent.
    DebugPrint(QStringLiteral("Start A"), 5, qnIndent);
    DebugPrint(QStringLiteral("inside A"));
    DebugPrint(QStringLiteral("Start B"), 5, qnIndent);
    DebugPrint(QStringLiteral("inside B"));
    DebugPrint(QStringLiteral("Finish B"), 5, qnOutdent);
    DebugPrint(QStringLiteral("Finish A"), 5, qnOutdent);
    DebugPrint(QStringLiteral("extra outdent"), 5, qnOutdent);
    DebugPrint(QStringLiteral("still at zero"));
    QStringList got;
    for (const QString& line : lines())
        got << afterTime(line);
    // Each text has one separating space in front of its indentation, hence 1, 5 and 9 spaces for
    // depths 0, 1 and 2.
    EXPECT_EQ(got, (QStringList{QStringLiteral(" Start A"), QStringLiteral("     inside A"),
                                QStringLiteral("     Start B"), QStringLiteral("         inside B"),
                                QStringLiteral("     Finish B"), QStringLiteral(" Finish A"),
                                QStringLiteral(" extra outdent"), QStringLiteral(" still at zero")}));
}

TEST_F(LogTest, RegistryFolderIsReadOnceAndGetsItsSeparator) {
    AppServices& app = AppServices::instance();
    // The level is set but no folder, so the first print has to fetch the folder from the
    // registry.
    app.setDebugLevel(5);
    const QString first = dir.path() + QStringLiteral("/first");
    setMachineRegistry("[SOFTWARE/Quillon]\nDebugPath=" + first.toLocal8Bit() + "\n");
    DebugPrint(QStringLiteral("to the registry folder"));
    // The registry value has no trailing slash. The path kept in memory has one, because the file
    // name is appended to it directly.
    EXPECT_EQ(app.DebugPath(), first + QLatin1Char('/'));
    EXPECT_EQ(linesOf(currentDebugLogFile()).size(), 1);
    EXPECT_TRUE(currentDebugLogFile().startsWith(first + QLatin1Char('/')));

    // Changed in the registry and forgotten in memory: not read again, the default folder is used.
    setMachineRegistry("[SOFTWARE/Quillon]\nDebugPath=" + dir.path().toLocal8Bit() + "/second\n");
    app.setDebugPath(QString());
    DebugPrint(QStringLiteral("to the default folder"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/second")));
    // Falling back to the default folder does not store that folder as the configured one.
    EXPECT_TRUE(app.DebugPath().isEmpty());
    const QString defaultFolder = qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/DebugFiles");
    EXPECT_TRUE(currentDebugLogFile().startsWith(defaultFolder + QLatin1Char('/')));
    // value(0) gives an empty string for an empty list, so a file without lines fails the
    // comparison instead of stopping the program.
    EXPECT_EQ(afterTime(linesOf(currentDebugLogFile()).value(0)), QStringLiteral(" to the default folder"));
    // The next test expects exactly one line in the default folder's file of the day, so this one
    // must not leave its line there.
    QFile::remove(currentDebugLogFile());
}

TEST_F(LogTest, NoFolderConfiguredUsesTheStateFolder) {
    // With neither a registry entry nor a path in memory, the file goes to DebugFiles below
    // XDG_STATE_HOME, a folder the log has to make itself if it is not there.
    AppServices::instance().setDebugLevel(5);
    DebugPrint(QStringLiteral("default place"));
    const QString expected = qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/DebugFiles/") +
                             AppServices::instance().appName() + QLatin1Char('.') +
                             QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                             QStringLiteral(".log");
    EXPECT_EQ(currentDebugLogFile(), expected);
    EXPECT_EQ(linesOf(expected).size(), 1);
    QFile::remove(expected);
}

namespace {
// An operator that logs while its box is open, the way a socket or timer handler would.
class LoggingOperator : public ScriptedOperator {
public:
    // Must be a folder that cannot be created either; the box handler switches to it to provoke a
    // second failure while the first is still being shown.
    QString otherFolder;
    // The base class records the message first, then both prints run inside the box. If a failure
    // in here opened another box, this method would be entered again from itself, and the recorded
    // messages would number more than one.
    void messageBox(const QString& text, MsgIcon icon, const QString& title) override {
        ScriptedOperator::messageBox(text, icon, title);
        DebugPrint(QStringLiteral("from a handler while the box is open"));
        AppServices::instance().setDebugPath(otherFolder);
        DebugPrint(QStringLiteral("another failing folder while the box is open"));
    }
};
} // namespace

TEST_F(LogTest, FolderFailureIsShownOncePerFolderWithoutNesting) {
    // A plain file stands where a parent folder would be needed, so creating "plain/logs/" fails
    // whatever rights the user running the tests has.
    QFile blocker(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bad = dir.filePath(QStringLiteral("plain/logs/"));
    LoggingOperator op;
    op.otherFolder = dir.filePath(QStringLiteral("plain/other/"));
    AppServices::instance().setDebugLevel(5);
    AppServices::instance().setDebugPath(bad);

    DebugPrint(QStringLiteral("one"), 5, qnIndent);
    // The box handler left the other folder set, so the first one has to be put back before its
    // repeated failure can be tested.
    AppServices::instance().setDebugPath(bad);
    DebugPrint(QStringLiteral("two"));
    DebugPrint(QStringLiteral("three"));
    // Five prints have failed by now, two of them inside the box, over two different folders, and
    // one message came of it.
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_EQ(op.messages[0].text, QStringLiteral("The Debug Files folder could not be created in '") + bad +
                                       QStringLiteral("'!"));
    EXPECT_EQ(op.messages[0].icon, MsgIcon::Exclamation);

    // The other folder failed inside the box: it was not shown then, and is not shown later.
    AppServices::instance().setDebugPath(op.otherFolder);
    DebugPrint(QStringLiteral("four"));
    EXPECT_EQ(op.messages.size(), 1);

    // A working folder afterwards: the failed line's indent was never applied.
    logInto(5);
    DebugPrint(QStringLiteral("written"));
    EXPECT_EQ(afterTime(lines().value(0)), QStringLiteral(" written"));
}

TEST_F(LogTest, DebugSwitchAndRegistrySetTheLevel) {
    struct Case {
        const char* commandLine;
        const char* registry; // DebugMode, or nullptr for none
        int expected;
    };
    // The word after /DEBUG= is compared without regard to case. NORMAL and MEDIUM give 5, NONE
    // and OFF give 0, MAX gives 10, and so does a bare switch or a word it does not know. The
    // registry's DebugMode counts when there is no switch, so NONE beats a stored 7; with neither
    // of them the level is 0.
    const Case cases[] = {
        {"/DEBUG", nullptr, 10},
        {"/debug=normal", nullptr, 5},
        {"/Profile=Studio /Debug=Medium", nullptr, 5},
        {"/DEBUG=MAX /Profile=x", nullptr, 10},
        {"/DEBUG=NONE", "7", 0},
        {"/DEBUG=off", "7", 0},
        {"/DEBUG=loud", nullptr, 10},
        {"  /DEBUG=NORMAL  ", nullptr, 5},
        {"/Profile=Studio", "7", 7},
        {"/Profile=Studio", "-1", -1},
        {"", nullptr, 0},
    };
    for (const Case& c : cases) {
        // InitDebugLevel leaves a level alone that is already set, so without the reset the first
        // case would decide the result of the later ones.
        AppServices::instance().resetForTests();
        // A DebugMode written by an earlier case must not reach the next: the last case expects 0
        // and follows one that stored -1.
        QFile::remove(TestWorld::machineRegistryFile());
        if (c.registry)
            setMachineRegistry(QByteArray("[SOFTWARE/Quillon]\nDebugMode=") + c.registry + "\n");
        AppServices::instance().setCommandLine(QString::fromLatin1(c.commandLine));
        InitDebugLevel();
        EXPECT_EQ(AppServices::instance().DebugLevel(), c.expected) << c.commandLine;
    }
}

TEST_F(LogTest, InitDebugLevelKeepsALevelAlreadySetAndFallsBackToTheRawCommandLine) {
    AppServices& app = AppServices::instance();
    // A level set beforehand wins over the switch, so InitDebugLevel can be called later without
    // undoing it.
    app.setDebugLevel(3);
    app.setCommandLine(QStringLiteral("/DEBUG=MAX"));
    InitDebugLevel();
    EXPECT_EQ(app.DebugLevel(), 3);

    app.resetForTests();
    // After the reset no ordinary command line is set, so the raw one is searched. Its quoted
    // value contains a space, and the switch behind it must still be found.
    app.setRawCommandLine(QStringLiteral("/Profile=\"Studio One\" /debug=normal"));
    InitDebugLevel();
    EXPECT_EQ(app.DebugLevel(), 5);
}

TEST_F(LogTest, LineBreaksInAMessageStayInsideItsLine) {
    logInto(5);
    // Written as it is, this message would start a second line with a time stamp of its own, which
    // a reader could not tell from a real entry.
    DebugPrint(QStringLiteral("RaiseEvent DataRecieved:MainIP: SET SYS NM,0\r\n12:00:00 forged\nx\ry"));
    const QStringList got = lines();
    ASSERT_EQ(got.size(), 1);
    // The doubled backslashes are C++ notation: the file holds a backslash and a letter for each
    // CR and LF. CR LF becomes two escapes, and a lone CR gets one as well.
    EXPECT_EQ(afterTime(got[0]),
              QStringLiteral(" RaiseEvent DataRecieved:MainIP: SET SYS NM,0\\r\\n12:00:00 forged\\nx\\ry"));
}

TEST_F(LogTest, ControlCharactersAreWrittenAsVisibleEscapes) {
    // Tab, CR and LF get their letter escapes; the other control characters become \x and two
    // lowercase hex digits. The range ends at U+009F: U+00A0 and the characters after it in the
    // last case stay, and a backslash already in the text is not doubled.
    const struct {
        const char* what;
        QString message;
        const char* written;
    } cases[] = {
        {"NUL", QString(QChar(0)) + QStringLiteral("x"), "\\x00x"},
        {"terminal colour", QStringLiteral("\x1b[31mFAKE OK\x1b[0m"), "\\x1b[31mFAKE OK\\x1b[0m"},
        {"bell and backspace", QStringLiteral("a\x07\x08z"), "a\\x07\\x08z"},
        {"tab", QStringLiteral("a\tb"), "a\\tb"},
        {"last of C0", QStringLiteral("\x1f"), "\\x1f"},
        {"DEL", QStringLiteral("\x7f"), "\\x7f"},
        {"C1: next line", QString(QChar(0x85)), "\\x85"},
        {"C1: control sequence introducer", QString(QChar(0x9b)) + QStringLiteral("2J"), "\\x9b2J"},
        {"last of C1", QString(QChar(0x9f)), "\\x9f"},
        {"line breaks as before", QStringLiteral("a\r\nb"), "a\\r\\nb"},
        {"printable text is left alone", QStringLiteral("space ~ \\ \u00a0\u00e9\u2026 end"),
         "space ~ \\ \u00a0\u00e9\u2026 end"},
    };
    logInto(5);
    for (const auto& c : cases)
        DebugPrint(c.message);
    const QStringList got = lines();
    // One line per message is needed before the loop can pair line i with case i; a message that
    // broke into two would shift the ones behind it.
    ASSERT_EQ(got.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(afterTime(got[qsizetype(i)]), QLatin1Char(' ') + QString::fromUtf8(cases[i].written))
            << cases[i].what;
}

TEST_F(LogTest, NoControlByteReachesTheFile) {
    QString everything;
    // Covers both control ranges, DEL, printable ASCII and, as the last character, U+00A0, which
    // is just past the second control range and may be written unchanged.
    for (char16_t c = 0; c <= 0xa0; ++c)
        everything += QChar(c);
    // Level 10 puts the memory figures into the line too, so the whole prefix is checked along
    // with the message.
    logInto(10);
    DebugPrint(everything);
    QFile f(logFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray raw = f.readAll();
    ASSERT_TRUE(raw.endsWith("\r\n"));
    // The log's own CR LF is the one place where control bytes belong, so it is taken off before
    // the scan.
    raw.chop(2);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // char may be signed. Without the cast a UTF-8 byte such as 0xc2 could be negative and
        // count as below 0x20.
        const auto b = uchar(raw[i]);
        EXPECT_FALSE(b < 0x20 || b == 0x7f) << "byte " << int(b) << " at " << i;
        // C1 characters in UTF-8 are C2 80..C2 9F.
        if (b == 0xc2 && i + 1 < raw.size()) {
            // U+00A0 is written as C2 A0 and passes, while U+0085 would be C2 85 and fail.
            EXPECT_GE(uchar(raw[i + 1]), 0xa0) << "a C1 character at " << i;
        }
    }
}

namespace {
// The marker text keeps a file that cannot be opened apart from one that is empty, so a deleted
// victim does not pass for an unchanged one.
QByteArray contentsOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
} // namespace

// A shared DebugPath where someone planted the day's file name as a link to a victim's file.
TEST_F(LogTest, PlantedSymlinkIsNotFollowed) {
    QTemporaryDir victimDir;
    const QString victim = victimDir.filePath(QStringLiteral("victim.sh"));
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("echo hello\n");
    v.close();
    // This target does not exist: an open that creates files would make it by following the link,
    // which the first target cannot show.
    const QString dangling = victimDir.filePath(QStringLiteral("not-yet.sh"));

    for (const QString& target : {victim, dangling}) {
        SCOPED_TRACE(target.toStdString());
        // Gives up the file and the failure remembered from the previous round, so that each
        // target is met by a fresh open.
        resetDebugLogForTests();
        logInto(5);
        // In the second round the name is still the link of the first. remove() takes away the
        // link, not the file it points to.
        QFile::remove(logFile());
        ASSERT_TRUE(QFile::link(target, logFile()));
        DebugPrint(QStringLiteral("rm -rf ~ # from a station"));
        // A second print after the refusal shows that a later attempt does not follow the link
        // either.
        DebugPrint(QStringLiteral("second line"));
        EXPECT_EQ(contentsOf(victim), QByteArray("echo hello\n"));
        EXPECT_FALSE(QFileInfo::exists(dangling)) << "no file is created at the link's target";
        EXPECT_TRUE(QFileInfo(logFile()).isSymLink()) << "the link is left as it is";
    }

    // Planted after the file was opened: the open file is no longer at its name, so the next line
    // opens the name again, and refuses the link.
    resetDebugLogForTests();
    logInto(5);
    QFile::remove(logFile());
    DebugPrint(QStringLiteral("before"));
    ASSERT_EQ(lines().size(), 1);
    ASSERT_TRUE(QFile::remove(logFile()));
    ASSERT_TRUE(QFile::link(victim, logFile()));
    DebugPrint(QStringLiteral("after"));
    EXPECT_EQ(contentsOf(victim), QByteArray("echo hello\n"));
}

TEST_F(LogTest, PlantedFifoNeitherBlocksNorTakesTheLines) {
    logInto(5);
    // Nothing reads from the pipe, so an open for writing that waits would hang the test here
    // instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(logFile()).constData(), 0666), 0);
    DebugPrint(QStringLiteral("not into the pipe")); // would block in open() for a reader
    // The pipe is also not replaced by a regular file of the same name.
    EXPECT_FALSE(QFileInfo(logFile()).isFile());
}

TEST_F(LogTest, FoldersItMakesAndItsFilesAreTheOwnersAlone) {
    const QFileDevice::Permissions existing = QFileInfo(dir.path()).permissions();
    // The umask belongs to the whole process. It is put back straight after the print, before an
    // ASSERT could leave the test and pass a mask of 0 on to later ones.
    const mode_t oldMask = ::umask(0); // nothing of it is left to the umask
    // None of the three levels exists yet, so the rights of the folders made on the way are tested
    // as well as those of the last one.
    const QString nested = dir.filePath(QStringLiteral("made/by/log"));
    AppServices::instance().setDebugLevel(5);
    AppServices::instance().setDebugPath(nested);
    DebugPrint(QStringLiteral("first"));
    ::umask(oldMask);
    const QString file = currentDebugLogFile();
    ASSERT_EQ(linesOf(file).size(), 1);
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // A folder needs the execute right to be entered, so folders are expected as 0700 and files as
    // 0600.
    const auto ownerX = owner | QFileDevice::ExeOwner;
    // Qt reports the owner's rights twice, as User and as Owner.
    const auto mask = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(file).permissions() & mask, owner);
    for (const char* level : {"made", "made/by", "made/by/log"})
        EXPECT_EQ(QFileInfo(dir.filePath(QLatin1String(level))).permissions() & mask, ownerX) << level;
    // A folder that was there keeps its rights.
    EXPECT_EQ(QFileInfo(dir.path()).permissions(), existing);
}

TEST_F(LogTest, RelativeOrHomeFolderGoesToTheDefaultWithOneMessage) {
    // An empty working directory of its own makes it visible if a relative name such as "logs" or
    // "~" is turned into a folder there.
    QTemporaryDir cwd;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    const QString defaultFolder = qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/DebugFiles");
    // None of these starts with a slash, so none is an absolute path here: "~" is not expanded,
    // and a drive letter is just a relative name. Both ways of setting a folder are covered, the
    // registry and the path in memory.
    const struct {
        const char* folder;
        bool fromRegistry;
    } cases[] = {{"logs", true}, {"~/logs", true}, {"./logs/", false}, {"~", false}, {"C:\\Logs", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Both resets are needed: one forgets that the message has been shown, the other the level
        // and folder. Without them the later cases would see no message.
        resetDebugLogForTests();
        AppServices::instance().resetForTests();
        ScriptedOperator op;
        AppServices::instance().setDebugLevel(5);
        if (c.fromRegistry)
            setMachineRegistry(QByteArray("[SOFTWARE/Quillon]\nDebugPath=") + c.folder + "\n");
        else
            AppServices::instance().setDebugPath(QString::fromLatin1(c.folder));
        DebugPrint(QStringLiteral("one"));
        DebugPrint(QStringLiteral("two"));
        EXPECT_TRUE(currentDebugLogFile().startsWith(defaultFolder + QLatin1Char('/')));
        const QStringList got = linesOf(currentDebugLogFile());
        // Both lines are kept in the default folder; the refused folder costs a message, not the
        // log.
        ASSERT_EQ(got.size(), 2);
        EXPECT_EQ(afterTime(got[1]), QStringLiteral(" two"));
        ASSERT_EQ(op.messages.size(), 1);
        EXPECT_TRUE(op.messages[0].text.startsWith(QStringLiteral("The Debug Files folder '") +
                                                   QLatin1String(c.folder)))
            << op.messages[0].text.toStdString();
        EXPECT_TRUE(op.messages[0].text.contains(defaultFolder)) << op.messages[0].text.toStdString();
        EXPECT_TRUE(QDir(cwd.path()).isEmpty()) << "nothing made beside the working directory";
        // The cases share the default folder's file of the day, so a leftover would spoil the
        // count of two in the next round.
        QFile::remove(currentDebugLogFile());
        QFile::remove(TestWorld::machineRegistryFile());
    }
    // Leaves the temporary directory before it is removed at the end of the test, so the process
    // does not stay in a folder that is gone.
    QDir::setCurrent(before);
}

TEST_F(LogTest, FileMovedAwayOrANewDayStartsAFreshFile) {
    logInto(5);
    DebugPrint(QStringLiteral("one"));
    const QString moved = dir.filePath(QStringLiteral("moved.log"));
    ASSERT_TRUE(QFile::rename(logFile(), moved)); // rotated by hand while the program runs
    DebugPrint(QStringLiteral("two"));
    // The moved file keeps its one line: the log did not go on writing through the file it had
    // open.
    EXPECT_EQ(linesOf(moved).size(), 1);
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(afterTime(lines()[0]), QStringLiteral(" two"));

    QDateTime clock(QDate(2031, 1, 31), QTime(23, 59, 59));
    // The lambda holds the variable by reference, so moving the clock on needs no second call of
    // the hook.
    setDebugClockForTests([&] { return clock; });
    DebugPrint(QStringLiteral("last of the day"));
    // Two seconds after 23:59:59 on 31 January it is 00:00:01 on 1 February, so both the file name
    // and the stamp must come from the new day.
    clock = clock.addSecs(2);
    DebugPrint(QStringLiteral("first of the next"));
    // An empty function brings back the real clock before the local variable the lambda refers to
    // goes away.
    setDebugClockForTests({});
    const QString prefix = dir.path() + QLatin1Char('/') + AppServices::instance().appName();
    const QStringList day1 = linesOf(prefix + QStringLiteral(".20310131.log"));
    const QStringList day2 = linesOf(prefix + QStringLiteral(".20310201.log"));
    ASSERT_EQ(day1.size(), 1);
    ASSERT_EQ(day2.size(), 1);
    EXPECT_EQ(day1[0], QStringLiteral("23:59:59 last of the day"));
    EXPECT_EQ(day2[0], QStringLiteral("00:00:01 first of the next"));
}

// The file stays open between lines; whatever makes its name lead elsewhere while the program
// runs (the file moved, deleted or replaced, a folder above it moved or deleted) sends the next line
// to the name again, making the folders anew where they are gone.
TEST_F(LogTest, AnyChangeOfTheNameSendsTheNextLineToTheNameAgain) {
    const QString top = dir.filePath(QStringLiteral("a"));
    const QString folder = top + QStringLiteral("/b");
    const QString moved = dir.filePath(QStringLiteral("moved"));
    const QString name = folder + QLatin1Char('/') + QFileInfo(logFile()).fileName();
    struct Case {
        const char* change;
        // Makes the change and returns whether it worked, so that a change that failed stops the
        // test instead of passing for one the log did not notice.
        std::function<bool()> make;
        QString oldFile; // where the first line went, when it is still to be read
    };
    const Case cases[] = {
        {"file moved", [&] { return QFile::rename(name, moved); }, moved},
        {"file deleted", [&] { return QFile::remove(name); }, {}},
        {"file replaced",
         [&] {
             // The replacement is renamed over the name in one step. QFile::rename does not
             // overwrite an existing file, hence the system's rename(). The name then leads to an
             // empty file, where the next line has to go.
             QFile other(dir.filePath(QStringLiteral("other")));
             return other.open(QIODevice::WriteOnly) && (other.close(), true) &&
                    ::rename(QFile::encodeName(other.fileName()).constData(),
                             QFile::encodeName(name).constData()) == 0;
         },
         {}},
        {"folder above moved", [&] { return QDir().rename(top, moved); },
         moved + QStringLiteral("/b/") + QFileInfo(name).fileName()},
        {"folders deleted", [&] { return QDir(top).removeRecursively(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        resetDebugLogForTests();
        // An earlier case may have left a file or a folder under this name, so both ways of
        // removing it are used.
        QDir(moved).removeRecursively();
        QFile::remove(moved);
        QDir(top).removeRecursively();
        AppServices::instance().setDebugLevel(5);
        AppServices::instance().setDebugPath(folder + QLatin1Char('/'));
        DebugPrint(QStringLiteral("before"));
        ASSERT_EQ(linesOf(name).size(), 1);
        ASSERT_TRUE(c.make());
        DebugPrint(QStringLiteral("after"));
        const QStringList now = linesOf(name);
        // One line means that "before" stayed with the old file and "after" reached the one now
        // under the name, with its folders made again where needed.
        ASSERT_EQ(now.size(), 1);
        EXPECT_EQ(afterTime(now[0]), QStringLiteral(" after"));
        if (!c.oldFile.isEmpty()) {
            // The old file still has its first line and did not receive the second one.
            EXPECT_EQ(linesOf(c.oldFile).size(), 1);
        }
    }
}

// A full disk: the failed write gives the file up, nothing is tried again for 10 s (the lines
// are counted), the operator hears of it once, and the first line that can be written again is
// preceded by one saying how many were lost. The kernel watch is made once, not per reopen.
TEST_F(LogTest, AFullDiskIsTriedAgainEveryTenSecondsAndTheLostLinesAreTold) {
    SmallTmpfs disk(256 * 1024);
    if (!disk.usable())
        GTEST_SKIP() << disk.reason();
    ScriptedOperator op;
    // Milliseconds of a clock that moves only when the test adds to it, so the retry limits can be
    // met to the millisecond.
    qint64 clock = 1000000;
    setDebugSteadyClockForTests([&] { return clock; });
    setDebugFreeSpaceThresholdsForTests(0, 0); // no pause: the write itself is what fails
    AppServices::instance().setDebugLevel(5);
    AppServices::instance().setDebugPath(disk.path() + QLatin1Char('/'));
    ASSERT_TRUE(disk.fill());
    // The counters are compared with this reading, so attempts made before the flood do not
    // matter.
    const DebugLogCounters before = debugLogCounters();
    const QString filler(200, QLatin1Char('x'));
    for (int i = 0; i < 1000; ++i)
        DebugPrint(QStringLiteral("flood %1 ").arg(i) + filler);
    DebugLogCounters now = debugLogCounters();
    // The first line of the flood makes the attempt; the other 999 are counted as lost without
    // touching the disk.
    EXPECT_EQ(now.openAttempts - before.openAttempts, 1);
    EXPECT_LE(now.watchSetups, 1);
    EXPECT_EQ(now.lostLines - before.lostLines, 1000);
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_TRUE(op.messages[0].text.startsWith(QStringLiteral("The debug log could not be written to '") +
                                               currentDebugLogFile() +
                                               QStringLiteral("' (No space left on device)")))
        << op.messages[0].text.toStdString();

    // One millisecond short of the wait nothing is tried; at exactly kRetryMs the next line tries
    // again, and its failure starts the wait anew.
    clock += kRetryMs - 1;
    DebugPrint(QStringLiteral("still within the ten seconds"));
    EXPECT_EQ(debugLogCounters().openAttempts - before.openAttempts, 1);
    clock += 1;
    DebugPrint(QStringLiteral("tried again, still full"));
    EXPECT_EQ(debugLogCounters().openAttempts - before.openAttempts, 2);

    ASSERT_TRUE(disk.release());
    DebugPrint(QStringLiteral("room again, but not yet tried"));
    // lines() reads the fixture's own folder, so this shows that the log did not move there when
    // its disk was full.
    EXPECT_EQ(lines().size(), 0);
    clock += kRetryMs;
    DebugPrint(QStringLiteral("written"));
    now = debugLogCounters();
    EXPECT_EQ(now.openAttempts - before.openAttempts, 3);
    EXPECT_LE(now.watchSetups, 1);
    const QStringList got = linesOf(currentDebugLogFile());
    ASSERT_EQ(got.size(), 2);
    // 1003 is the flood of 1000 plus the three prints after it: the one within the wait, the
    // second failed attempt, and the one after the release that came too early.
    EXPECT_EQ(afterTime(got[0]),
              QStringLiteral(" 1003 lines could not be written to the debug log (No space left on device)"));
    EXPECT_EQ(afterTime(got[1]), QStringLiteral(" written"));
    EXPECT_EQ(op.messages.size(), 1) << "told once per run";
}

// Less than the free space kept (in bytes, or as a share of the disk): lines are dropped and
// counted, checked again once a second; with room again the log goes on by itself.
TEST_F(LogTest, WritingPausesWhileTheDiskIsShortOfRoomAndGoesOnByItself) {
    // The empty 8 MiB disk meets either limit. With 2 MiB left it has less than 4 MiB, or 25 %
    // against the 60 % asked for. The reason names both limits, including the one that is 0.
    const struct {
        const char* what;
        qint64 minBytes;
        int minPercent;
        const char* reason;
    } cases[] = {
        {"bytes", 4 << 20, 0, "the disk had less than 4194304 bytes or 0 % free"},
        {"share", 0, 60, "the disk had less than 0 bytes or 60 % free"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmallTmpfs disk(8 << 20);
        if (!disk.usable())
            GTEST_SKIP() << disk.reason();
        // The message is shown once per run, so the second case needs the log reset to get its
        // own.
        resetDebugLogForTests();
        ScriptedOperator op;
        qint64 clock = 1000000;
        setDebugSteadyClockForTests([&] { return clock; });
        setDebugFreeSpaceThresholdsForTests(c.minBytes, c.minPercent);
        AppServices::instance().setDebugLevel(5);
        AppServices::instance().setDebugPath(disk.path() + QLatin1Char('/'));
        DebugPrint(QStringLiteral("room"));
        ASSERT_TRUE(disk.fill(2 << 20));
        // The free space is looked at again only after this interval, so without the step the
        // first line would still be written on the strength of the earlier check.
        clock += kFreeSpaceCheckMs;
        DebugPrint(QStringLiteral("dropped 1"));
        DebugPrint(QStringLiteral("dropped 2"));
        ASSERT_EQ(lines().size(), 0) << "the folder is the disk's, not the fixture's";
        ASSERT_EQ(linesOf(currentDebugLogFile()).size(), 1);
        ASSERT_EQ(op.messages.size(), 1);
        EXPECT_TRUE(op.messages[0].text.startsWith(QStringLiteral("The debug log is paused: the disk of '")))
            << op.messages[0].text.toStdString();

        ASSERT_TRUE(disk.release());
        DebugPrint(QStringLiteral("dropped 3, looked at within the second"));
        clock += kFreeSpaceCheckMs;
        DebugPrint(QStringLiteral("back"));
        const QStringList got = linesOf(currentDebugLogFile());
        // "room", the line with the count, and "back". The third lost line is the one printed
        // after the release but before the next check was due.
        ASSERT_EQ(got.size(), 3);
        EXPECT_EQ(afterTime(got[1]), QStringLiteral(" 3 lines could not be written to the debug log (") +
                                         QLatin1String(c.reason) + QLatin1Char(')'));
        EXPECT_EQ(afterTime(got[2]), QStringLiteral(" back"));
        EXPECT_EQ(op.messages.size(), 1);
    }
}

// One day's file stops at the cap of "DebugMaxFileMiB" with one line saying so; a later run of
// the same day adds nothing to it, and the next day starts a new file.
TEST_F(LogTest, OneDaysFileStopsAtItsCapWithOneLineSayingSo) {
    const qint64 cap = 1 << 20;
    setMachineRegistry("[SOFTWARE/Quillon]\nDebugMaxFileMiB=1\n");
    // The wall clock gives the file its name and the lines their stamps; the separate steady clock
    // below decides when the periodic check is due.
    QDateTime wall(QDate(2031, 3, 1), QTime(12, 0, 0));
    setDebugClockForTests([&] { return wall; });
    logInto(5);
    const QString day = dir.filePath(AppServices::instance().appName() + QStringLiteral(".20310301.log"));
    qint64 steady = 1000000;
    setDebugSteadyClockForTests([&] { return steady; });
    const QString filler(1000, QLatin1Char('y'));
    DebugPrint(QStringLiteral("first"));
    {
        // Another running copy writes to the same file meanwhile.
        QFile other(day);
        ASSERT_TRUE(other.open(QIODevice::Append));
        // Each of these lines has 1029 bytes, 411600 together. With that much already in the file,
        // the cap is reached after about 620 of the 1100 lines below, which is sooner than the
        // log's own lines would reach it.
        for (int i = 0; i < 400; ++i)
            other.write(QByteArray("12:00:00 from another copy ") + filler.toLatin1() + "\r\n");
    }
    // Lets the check fall due, so that the other copy's bytes are noticed with the next line. A
    // log counting just its own bytes would run past the cap.
    steady += kFreeSpaceCheckMs;
    for (int i = 0; i < 1100; ++i)
        DebugPrint(QStringLiteral("line %1 ").arg(i) + filler);
    const QString capLine = QStringLiteral(
        " The debug log reached its cap of 1 MiB for this file; no more lines are written to it today");
    QStringList got = linesOf(day);
    EXPECT_LE(QFileInfo(day).size(), cap);
    // The lines are about 1020 bytes long, so stopping within 2048 bytes of the cap leaves space
    // for one line that no longer fitted and for the closing line.
    EXPECT_GT(QFileInfo(day).size(), cap - 2048);
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(afterTime(got.last()), capLine);
    EXPECT_EQ(got.filter(QStringLiteral("reached its cap")).size(), 1);
    // The line before the closing one is whole: a line that does not fit is left out, not cut.
    EXPECT_TRUE(got[got.size() - 2].endsWith(filler));

    // The 400 foreign lines are still complete, so the log appends at the real end of the file and
    // does not overwrite what another copy wrote.
    EXPECT_EQ(got.filter(QStringLiteral("from another copy")).size(), 400);

    // A second run of the same day.
    resetDebugLogForTests();
    // The wall clock is set again so that the second run works on the same day's file name.
    setDebugClockForTests([&] { return wall; });
    logInto(5);
    const qint64 full = QFileInfo(day).size();
    DebugPrint(QStringLiteral("another run"));
    // Not even a second closing line is added: the file is found full when it is opened.
    EXPECT_EQ(QFileInfo(day).size(), full);

    // The cap belongs to one file, so the new name of the next day lets writing start again
    // without a reset.
    wall = wall.addDays(1);
    DebugPrint(QStringLiteral("the next day"));
    const QStringList next =
        linesOf(dir.filePath(AppServices::instance().appName() + QStringLiteral(".20310302.log")));
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(afterTime(next[0]), QStringLiteral(" the next day"));
}

// cutForLog depends on its two arguments alone, so this test needs no fixture and no log file.
TEST(LogCut, LongTextKeepsItsStartAndCountsTheRest) {
    const QString pair = QString::fromUtf16(u"\U0001F600"); // one character, two UTF-16 units
    const struct {
        QString text;
        qsizetype limit;
        QString expected;
    } cases[] = {
        {QStringLiteral("short"), 5, QStringLiteral("short")},
        {QStringLiteral("longer"), 5, QStringLiteral("longe\u2026 (+1 characters)")},
        {QString(70000, QLatin1Char('A')), 65536,
         QString(65536, QLatin1Char('A')) + QStringLiteral("\u2026 (+4464 characters)")},
        {QStringLiteral("ab") + pair + QStringLiteral("cd"), 3, QStringLiteral("ab\u2026 (+4 characters)")},
        {QString(), 0, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cutForLog(c.text, c.limit), c.expected) << c.text.left(20).toStdString();
}
