// The exact bytes of every message the program sends.
#include <gtest/gtest.h>

#include "endpoint/wiremessages.h"
#include "outside/appservices.h"
#include "outside/systeminfo.h"

using namespace WireMessages;

// Compares whole byte strings, so line endings and letter case count. The XML status request and
// the XML health probe differ only in the first letter of the element, "control" against
// "Control", and must not be merged.
TEST(WireMessages, FixedMessagesAreExactBytes) {
    struct Case {
        QString message;
        QByteArray bytes;
    } cases[] = {
        {textStatusRequest(), "get sys nm\r\n"},
        {xmlStatusRequest(), "<control cmd=\"STATUS?\" />"},
        {textHealthProbe(), "?\r\n"},
        {xmlHealthProbe(), "<Control cmd=\"STATUS?\" />"},
        {greeting(QStringLiteral("konvel"), QStringLiteral("3.6.2")),
         "+Connected AppName=\"konvel\" Version=\"3.6.2\"\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toWire(c.message), c.bytes);
}

// greeting() without arguments has to give the same text as the two-argument form fed with the
// application's name and version.
TEST(WireMessages, GreetingNamesTheRunningProgramAndBuild) {
    const AppServices& app = AppServices::instance();
    ASSERT_FALSE(app.appName().isEmpty());
    EXPECT_EQ(app.versionText(), QStringLiteral("%1.%2.%3")
                                     .arg(KONVEL_VERSION_MAJOR)
                                     .arg(KONVEL_VERSION_MINOR)
                                     .arg(KONVEL_VERSION_PATCH));
    EXPECT_EQ(greeting(), QStringLiteral("+Connected AppName=\"") + app.appName() +
                              QStringLiteral("\" Version=\"") + app.versionText() + QStringLiteral("\"\r\n"));
}

TEST(WireMessages, TextConnectCommandBySourceMode) {
    struct Case {
        qint32 sourceMode;
        QString address;
        qint32 port;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {1, QStringLiteral("10.1.1.7"), 5000, "CFG SYS NM,1,10.1.1.7\r\n"},
        {2, QStringLiteral("studio-b"), 5000, "CFG SYS NM,2,studio-b\r\n"},
        {11, QStringLiteral("10.1.1.7"), 5000, "CFG SYS NM,3,10.1.1.7:5000\r\n"},
        {11, QStringLiteral("10.1.1.7"), 0, "CFG SYS NM,3,10.1.1.7:0\r\n"},
        {0, QStringLiteral("10.1.1.7"), 5000, std::nullopt},
        {12, QStringLiteral("10.1.1.7"), 5000, std::nullopt},
        {3, QStringLiteral("10.1.1.7"), 5000, std::nullopt},
        // An address as written in the group file goes out byte for byte, Latin-1 included.
        {2, QStringLiteral("m\u00fcnchen & <co>"), 1,
         QByteArray("CFG SYS NM,2,m\xfc"
                    "nchen & <co>\r\n")},
        // A line break in the address would start a second command at the station.
        {2, QStringLiteral("10.1.1.7\r\nCFG SYS NM,0"), 1, std::nullopt},
        {1, QStringLiteral("10.1.1.7\nX"), 1, std::nullopt},
        {11, QStringLiteral("10.1.1.7\r"), 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QString> command = textConnectCommand(c.sourceMode, c.address, c.port);
        SCOPED_TRACE(c.address.toStdString() + " mode " + std::to_string(c.sourceMode));
        // Fatal on purpose: past this line c.bytes holds a value whenever command does, so both
        // can be dereferenced.
        ASSERT_EQ(command.has_value(), c.bytes.has_value());
        if (command) {
            EXPECT_EQ(toWire(*command), *c.bytes);
        }
    }
}

// Covers an ordinary command, the port default and escaping. Quotes, apostrophes, angle brackets
// and ampersands become entities, and CR and LF become &#13; and &#10;, so no value can end its
// attribute or break the line.
TEST(WireMessages, XmlConnectCommandEscapesItsValues) {
    EXPECT_EQ(
        toWire(xmlConnectCommand(5000, QStringLiteral("10.1.1.7"), QStringLiteral("h~u~h~127.0.0.1"))),
        QByteArray("<Control cmd=\"CONNECT\" port=\"5000\" host=\"10.1.1.7\" id=\"h~u~h~127.0.0.1\" />"));
    // Port 0 is replaced by 3999 in this dialect, unlike the text command, which sends the 0
    // unchanged.
    EXPECT_EQ(toWire(xmlConnectCommand(0, QStringLiteral("src"), QStringLiteral("i"))),
              QByteArray("<Control cmd=\"CONNECT\" port=\"3999\" host=\"src\" id=\"i\" />"));
    // A host that tries to close the attribute and add its own, and an identity with markup.
    EXPECT_EQ(toWire(xmlConnectCommand(1, QStringLiteral("a\" cmd=\"RESET"), QStringLiteral("x'<&>\r\n"))),
              QByteArray("<Control cmd=\"CONNECT\" port=\"1\" host=\"a&quot; cmd=&quot;RESET\" "
                         "id=\"x&apos;&lt;&amp;&gt;&#13;&#10;\" />"));
}

// The three-argument form joins its parts with tildes and repeats the first one after the second,
// so "host", "user" and an address give four fields.
TEST(WireMessages, IdentityIsFirstSecondFirstLocalAddress) {
    EXPECT_EQ(clientIdentity(QStringLiteral("host"), QStringLiteral("user"), QStringLiteral("127.0.0.1")),
              QStringLiteral("host~user~host~127.0.0.1"));
    // These values depend on the machine, so the expected text is built from SystemInfo instead of
    // being written out.
    const SystemInfo& info = SystemInfo::instance();
    EXPECT_EQ(clientIdentity(QStringLiteral("10.0.0.2")),
              info.FirstIdentityText() + QLatin1Char('~') + info.SecondIdentityText(QString(), true) +
                  QLatin1Char('~') + info.FirstIdentityText() + QStringLiteral("~10.0.0.2"));
}
