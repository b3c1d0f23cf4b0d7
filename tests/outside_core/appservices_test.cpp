/*
 * Checks the text helpers of AppServices and the state held by its singleton. Most helpers are
 * called as static functions on fixed inputs, while DeriveColour and the state tests go through
 * instance(). That one object is shared by the whole process, so each state test calls
 * resetForTests() before it looks at anything and does not depend on which test ran earlier.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "outside/appservices.h"

TEST(AppServicesText, PadTextPadsOnTheLeftAndNeverTruncates) {
    EXPECT_EQ(AppServices::PadText(QStringLiteral("1234"), 10), QStringLiteral("      1234"));
    // The width is a minimum: eleven characters asked to fit ten come back whole, while the four
    // above gain six blanks.
    EXPECT_EQ(AppServices::PadText(QStringLiteral("12345678901"), 10), QStringLiteral("12345678901"));
    EXPECT_EQ(AppServices::PadText(QString(), 3, QLatin1Char('0')), QStringLiteral("000"));
}

TEST(AppServicesText, ExtractTextFindsTheNextDelimiter) {
    // start and found count characters from 1, and found is 0 when the delimiter does not occur.
    // In "a=b c" from 1 the "=" is character 2, giving "a" and 2; from 3 there is no ";", giving
    // the rest, "b c", and 0. A start of 0 acts like 1, and an empty delimiter also gives the
    // rest.
    struct Case {
        const char* text;
        int start;
        const char* delimiter;
        const char* expected;
        int found;
    };
    const Case cases[] = {
        {"a=b c", 1, "=", "a", 2},   {"a=b c", 3, " ", "b", 4}, {"a=b c", 3, ";", "b c", 0},
        {"abc", 4, "x", "", 0},      {"abc", 0, "c", "ab", 3},  {"key==v", 4, "=", "", 4},
        {"x\"q\"", 3, "\"", "q", 4}, {"abc", 2, "", "bc", 0},   {"", 1, "=", "", 0},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a call that leaves found untouched fails.
        int found = -1;
        EXPECT_EQ(AppServices::ExtractText(QString::fromLatin1(c.text), c.start,
                                           QString::fromLatin1(c.delimiter), found),
                  QString::fromLatin1(c.expected))
            << c.text << " from " << c.start;
        EXPECT_EQ(found, c.found) << c.text << " from " << c.start;
    }
}

TEST(AppServicesText, ClampBoundsTheValue) {
    EXPECT_EQ(AppServices::Clamp(5, 1, 9), 5);
    EXPECT_EQ(AppServices::Clamp(-4, 1, 9), 1);
    EXPECT_EQ(AppServices::Clamp(12, 1, 9), 9);
    EXPECT_EQ(AppServices::Clamp(9, 1, 9), 9);
}

TEST(AppServicesText, JoinArgumentsQuotesWhatHoldsABlank) {
    // Quotes open after the first "=", so "a=b=c d" becomes a="b=c d". The empty argument must
    // come out as a pair of quotes, or it would vanish from the line.
    const QStringList args = {QStringLiteral("/Profile=Studio One"), QStringLiteral("/DEBUG"),
                              QStringLiteral("two words"), QStringLiteral("a=b=c d"), QString()};
    EXPECT_EQ(AppServices::joinArguments(args),
              QStringLiteral("/Profile=\"Studio One\" /DEBUG \"two words\" a=\"b=c d\" \"\""));
    EXPECT_EQ(AppServices::joinArguments({}), QString());
    // Quoted already, as a desktop launcher or a script passes it: kept as one quoted value.
    EXPECT_EQ(
        AppServices::joinArguments({QStringLiteral("/Profile=\"Two Words\""), QStringLiteral("/DEBUG")}),
        QStringLiteral("/Profile=\"Two Words\" /DEBUG"));
}

TEST(AppServicesText, DeriveColourGivesALighterTintAndKeepsAlpha) {
    const QRgb base = 0xff204060u;
    const QRgb derived = AppServices::instance().DeriveColour(base);
    EXPECT_EQ(derived >> 24, 0xffu);
    // The channels start at 0x20, 0x40 and 0x60; each must rise without reaching full brightness.
    for (int shift : {16, 8, 0}) {
        const unsigned before = (base >> shift) & 0xffu;
        const unsigned after = (derived >> shift) & 0xffu;
        EXPECT_GT(after, before);
        EXPECT_LT(after, 0xffu);
    }
    EXPECT_EQ(AppServices::instance().DeriveColour(0xffffffffu), 0xffffffffu);
}

TEST(AppServicesState, AttachApplicationRemembersNameFolderAndArguments) {
    AppServices& app = AppServices::instance();
    app.resetForTests();
    EXPECT_EQ(app.appName(), QStringLiteral("test_outside_core"));
    EXPECT_EQ(app.appFolder(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(app.versionText(), QStringLiteral("%1.%2.%3")
                                     .arg(KONVEL_VERSION_MAJOR)
                                     .arg(KONVEL_VERSION_MINOR)
                                     .arg(KONVEL_VERSION_PATCH));
    EXPECT_EQ(app.DebugLevel(), 0);
    EXPECT_TRUE(app.DebugPath().isEmpty());
    EXPECT_FALSE(app.ExitRequested());
}

TEST(AppServicesState, NotifyRecordsTheText) {
    AppServices& app = AppServices::instance();
    app.resetForTests();
    app.Notify(QStringLiteral("link lost"));
    app.Notify(QStringLiteral("link back"));
    EXPECT_EQ(app.notices(), (QStringList{QStringLiteral("link lost"), QStringLiteral("link back")}));
    // The reset must also drop the notices, or they would leak into later tests.
    app.resetForTests();
    EXPECT_TRUE(app.notices().isEmpty());
}
