/*
 * Checks general helpers that pick a value out of a command line or tag, build and report error
 * texts, store an INI value and tell whether a list is empty. Both value searches take a key, a
 * separator and a terminator and are run over tables. The reports return their text, show it
 * through the ScriptedOperator in scope unless silent, and can be followed in the log once logInto
 * has set a level. The INI test reads back both through SettingsStore and from the file itself.
 */
#include "scriptedoperator.h"
#include "general/qngeneral.h"
#include "supportfixture.h"

namespace {
// One search and its result. An empty expected text stands for a key that is not found as well as
// for an empty value, since the search does not tell them apart.
struct ValueCase {
    const char* text;
    const char* key;
    const char* separator;
    const char* terminator;
    const char* expected;
};
QString L(const char* s) {
    return QString::fromLatin1(s);
}
} // namespace

TEST(CommandLineValue, FindsQuotedAndPlainValuesOfWholeKeys) {
    // The key matches in any letter case but must be a whole word: /Profiles= is passed over and
    // the search goes on to /Profile=b. A quoted value runs to the closing quote or the end of the
    // text, so its blank is kept; a plain one stops at the terminator or the end. In the port tag
    // the separator > and the terminator < cut out 10.
    const ValueCase cases[] = {
        {"/profile=Studio /DEBUG", "/Profile", "=", " ", "Studio"},
        {"/DEBUG /PROFILE=\"Studio One\" /x", "/Profile", "=", " ", "Studio One"},
        {"/DEBUG /Profile=Studio", "/Profile", "=", " ", "Studio"},           // end of the text
        {"/DEBUG /Profile=\"Studio One", "/Profile", "=", " ", "Studio One"}, // no closing quote
        {"x/Profile=Studio", "/Profile", "=", " ", ""},                       // inside a longer word
        {"/Profiles=a /Profile=b", "/Profile", "=", " ", "b"},
        {"/DEBUG", "/Profile", "=", " ", ""},
        {"/Profile=", "/Profile", "=", " ", ""},
        {"/Profile=\"\" /DEBUG", "/Profile", "=", " ", ""},
        {"/DEBUG=NORMAL", "/DEBUG", "=", " ", "NORMAL"},
        {"<port>10</port>", "<port", ">", "<", "10"}, // no whole-key preparation for tags
        {"a:1;b:2", "b", ":", ";", "2"},
    };
    for (const ValueCase& c : cases)
        EXPECT_EQ(GetCommandLineValue(L(c.text), L(c.key), L(c.separator), L(c.terminator)), L(c.expected))
            << c.text << " / " << c.key;
}

TEST(ParameterValue, ReadsAttributesOfAStationReply) {
    // xhost stands before host, so a search that accepts the key inside a longer word meets
    // "wrong" first.
    const QString reply =
        QStringLiteral("<status xhost=\"wrong\" host=\"10.0.0.7\" Port=\"5001\" slaves=3 />");
    struct Case {
        const char* key;
        bool prefix;
        const char* expected;
    };
    // PORT finds Port, as letter case does not count, and the unquoted 3 ends at the blank before
    // the slash.
    const Case cases[] = {
        {"host", true, "10.0.0.7"},
        {"host", false, "wrong"}, // without the prefix switch the key matches
                                  // inside "xhost"
        {"PORT", true, "5001"},
        {"slaves", true, "3"},
        {"missing", true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetParameterValue(reply, L(c.key), QStringLiteral("="), QStringLiteral(" "), c.prefix),
                  L(c.expected))
            << c.key << " prefix " << c.prefix;
    // After an opening quote the blank no longer ends the value; with no closing quote, the rest
    // of the text is taken.
    EXPECT_EQ(GetParameterValue(QStringLiteral("name=\"a b"), QStringLiteral("name"), QStringLiteral("="),
                                QStringLiteral(" "), true),
              QStringLiteral("a b"));
}

TEST_F(LogTest, ReportErrorTexts) {
    ScriptedOperator op;
    bool silent = false;
    // Number 0 means there is no description, so the sentence ends after the action.
    EXPECT_EQ(ReportError(QStringLiteral("loading a logo from '/x.gif'"), 0, silent),
              QStringLiteral("There was a problem loading a logo from '/x.gif'"));
    // The blanks around the action are trimmed, and 53 is replaced by its text from the error
    // table.
    EXPECT_EQ(
        ReportError(QStringLiteral(" loading a logo from '/x.gif' "), 53, silent),
        QStringLiteral("There was a problem loading a logo from '/x.gif' and the error's description was "
                       "reported as : \n\n\"File not found\""));
    EXPECT_EQ(ReportError(QStringLiteral("reading"), 481, silent),
              QStringLiteral("There was a problem reading and the error's description was reported as : "
                             "\n\n\"Invalid picture\""));
    // A number without a text of its own gets the general one with the number in brackets, so the
    // number is not lost.
    EXPECT_EQ(ReportError(QStringLiteral("reading"), 31999, silent),
              QStringLiteral("There was a problem reading and the error's description was reported as : "
                             "\n\n\"Application-defined or object-defined error (31999)\""));
    ASSERT_EQ(op.messages.size(), 4);
    for (const RecordedMessage& m : op.messages) {
        EXPECT_EQ(m.icon, MsgIcon::Exclamation);
        EXPECT_EQ(m.title, applicationTitle());
    }
    EXPECT_EQ(op.messages[1].text, ReportError(QStringLiteral("loading a logo from '/x.gif'"), 53, silent));
}

TEST_F(LogTest, RuntimeErrorTableHoldsTheClassicTexts) {
    const std::pair<int, const char*> known[] = {{5, "Invalid procedure call or argument"},
                                                 {6, "Overflow"},
                                                 {7, "Out of memory"},
                                                 {9, "Subscript out of range"},
                                                 {11, "Division by zero"},
                                                 {13, "Type mismatch"},
                                                 {52, "Bad file name or number"},
                                                 {53, "File not found"},
                                                 {57, "Device I/O error"},
                                                 {61, "Disk full"},
                                                 {70, "Permission denied"},
                                                 {75, "Path/File access error"},
                                                 {76, "Path not found"},
                                                 {91, "Object variable or With block variable not set"},
                                                 {380, "Invalid property value"},
                                                 {481, "Invalid picture"}};
    for (const auto& [number, text] : known)
        EXPECT_EQ(RuntimeErrorText(number), L(text)) << number;
    // Zero and negative numbers give no text at all, unlike 31999 above, which gets the general
    // one.
    EXPECT_EQ(RuntimeErrorText(0), QString());
    EXPECT_EQ(RuntimeErrorText(-1), QString());
}

TEST_F(LogTest, SilentReportIsLoggedButNotShown) {
    ScriptedOperator op;
    // Without a level the log would write nothing, and the test could not show that silence
    // affects the box alone.
    logInto(5);
    const QString report =
        ReportProblem(QStringLiteral("opening the group"), QStringLiteral("  bad tag  "), true);
    EXPECT_EQ(report, QStringLiteral("There was a problem opening the group and the error's description was "
                                     "reported as : \n\n\"bad tag\""));
    EXPECT_TRUE(op.messages.isEmpty());
    // One log line, its line feeds shown as \n.
    const QStringList logged = linesOf(logFile());
    // The report contains two line feeds; written raw, they would spread it over three lines.
    ASSERT_EQ(logged.size(), 1);
    // replace() changes the string it is called on, so it works on a copy of the constant report.
    EXPECT_EQ(afterTime(logged[0]),
              QLatin1Char(' ') + QString(report).replace(QLatin1Char('\n'), QStringLiteral("\\n")));
}

TEST_F(LogTest, ReportProblemWithEmptyTexts) {
    ScriptedOperator op;
    // The blank after "problem" stays although nothing follows it. Texts made of blanks count as
    // empty, so both calls give the same sentence, and both still show a box.
    EXPECT_EQ(ReportProblem(QString(), QString(), false), QStringLiteral("There was a problem "));
    EXPECT_EQ(ReportProblem(QStringLiteral("   "), QStringLiteral("   "), false),
              QStringLiteral("There was a problem "));
    EXPECT_EQ(op.messages.size(), 2);
}

TEST_F(LogTest, WriteIniValueDeletesTheDefaultExactly) {
    const QString file = dir.filePath(QStringLiteral("Settings.ini"));
    // A nonzero result means success, here for storing and further down for deleting.
    EXPECT_NE(WriteIniValue(QStringLiteral("Main"), QStringLiteral("Title"), QStringLiteral("Studio"), file,
                            QStringLiteral("Default")),
              0);
    // With an empty default, a key that was not stored shows up as an empty string instead of a
    // plausible value.
    EXPECT_EQ(SettingsStore::instance().ReadIniString(QStringLiteral("Main"), QStringLiteral("Title"),
                                                      QString(), file),
              QStringLiteral("Studio"));
    // Letter case counts: "default" is not the default "Default".
    WriteIniValue(QStringLiteral("Main"), QStringLiteral("Title"), QStringLiteral("default"), file,
                  QStringLiteral("Default"));
    EXPECT_EQ(SettingsStore::instance().ReadIniString(QStringLiteral("Main"), QStringLiteral("Title"),
                                                      QString(), file),
              QStringLiteral("default"));
    // Storing the default removes the key, so a later read falls back to the default it is given.
    EXPECT_NE(WriteIniValue(QStringLiteral("Main"), QStringLiteral("Title"), QStringLiteral("Default"), file,
                            QStringLiteral("Default")),
              0);
    // The file is read directly, because a read through the store with an empty default could not
    // tell a deleted key from an empty one. The section header stays behind even with nothing
    // under it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("[Main]"));
    EXPECT_FALSE(text.contains("Title")) << text.constData();
}

TEST(ArrayEmpty, NeverGivenElements) {
    QList<QString> list;
    EXPECT_TRUE(IsArrayEmpty(list));
    // An empty string is still an element: the number of elements decides, not their content.
    list.append(QString());
    EXPECT_FALSE(IsArrayEmpty(list));
}
