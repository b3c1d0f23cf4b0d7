// Which arguments are switches the program does not know.
#include <gtest/gtest.h>

#include "app/switches.h"

// Expected lists compare in order, so unknown arguments must come back as typed and in their
// original sequence. The rows fix that slash switches match in any letter case while dash switches
// do not: /profile=demo is known, --HELP is not. A quoted name may span arguments:
// "/Profile=\"Two" followed by "Words\"" yields nothing unknown, but once the quote closes within
// one argument, a following "Extra" is reported.
TEST(Switches, UnknownOnesAreNamedKnownOnesAreNot) {
    const struct {
        QStringList arguments;
        QStringList unknown;
    } cases[] = {
        {{QStringLiteral("/Profile=Demo"), QStringLiteral("/DEBUG=MAX")}, {}},
        {{QStringLiteral("/profile=demo"), QStringLiteral("/debug")}, {}},
        {{QStringLiteral("/Profile="), QStringLiteral("/Profile")}, {}},
        {{QStringLiteral("/Profile=Two Words")}, {}},
        {{QStringLiteral("/Profile=\"Two"), QStringLiteral("Words\""), QStringLiteral("/DEBUG")}, {}},
        {{QStringLiteral("/Profile=\"Two Words\""), QStringLiteral("Extra")}, {QStringLiteral("Extra")}},
        {{QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("/?"), QStringLiteral("--version"),
          QStringLiteral("-v")},
         {}},
        {{QStringLiteral("--profile=Demo")}, {QStringLiteral("--profile=Demo")}},
        {{QStringLiteral("/Profle=Demo"), QStringLiteral("/DEBUG=MAX")}, {QStringLiteral("/Profle=Demo")}},
        {{QStringLiteral("/ProfileDemo"), QStringLiteral("/DEBUGGER"), QStringLiteral("Demo")},
         {QStringLiteral("/ProfileDemo"), QStringLiteral("/DEBUGGER"), QStringLiteral("Demo")}},
        {{QStringLiteral("-V"), QStringLiteral("--HELP")}, {QStringLiteral("-V"), QStringLiteral("--HELP")}},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ lets the loop continue after a mismatch, so the trace tells which row failed.
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(Switches::unknown(c.arguments), c.unknown);
    }
    // The message quotes the whole argument, value included.
    EXPECT_EQ(Switches::unknownLine(QStringLiteral("--profile=Demo")),
              QStringLiteral("Unknown switch \"--profile=Demo\" ignored; known switches: /Profile=Name, "
                             "/DEBUG[=MAX|NORMAL|MEDIUM|NONE|OFF], --help (-h), --version (-v)"));
}
