/*
 * Sorts the command line's arguments: known switches are skipped, and the rest are returned in
 * their order for reporting. One state is carried from argument to argument, whether a quoted
 * profile name is still open.
 */
#include "app/switches.h"

namespace Switches {

namespace {

QStringList g_remembered;

// "/Profile", "/Profile=...", "/DEBUG", "/DEBUG=..." in any letter case.
bool isValueSwitch(const QString& argument, QLatin1String name) {
    if (!argument.startsWith(name, Qt::CaseInsensitive))
        return false;
    // The character after the name decides: "/debug=MAX" matches, "/DEBUGMAX" does not. Testing
    // the size first keeps at() inside the string.
    return argument.size() == name.size() || argument.at(name.size()) == QLatin1Char('=');
}

} // namespace

QStringList unknown(const QStringList& arguments) {
    static const QLatin1String kProfile("/Profile");
    static const QLatin1String kDebug("/DEBUG");
    static const QStringList kWords{QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("/?"),
                                    QStringLiteral("--version"), QStringLiteral("-v")};
    QStringList out;
    bool inQuotedName = false; // /Profile="Two Words" handed over as two arguments
    for (const QString& argument : arguments) {
        if (inQuotedName) {
            inQuotedName = !argument.contains(QLatin1Char('"'));
            continue;
        }
        if (isValueSwitch(argument, kProfile)) {
            const QString value = argument.mid(kProfile.size() + 1);
            // A single quote mark means the name runs on: "Two leaves the state set, and the next
            // argument, Words", is skipped and clears it. With both marks in one argument nothing
            // stays open.
            inQuotedName = value.startsWith(QLatin1Char('"')) && value.count(QLatin1Char('"')) == 1;
            continue;
        }
        if (isValueSwitch(argument, kDebug) || kWords.contains(argument))
            continue;
        out << argument;
    }
    return out;
}

QString unknownLine(const QString& argument) {
    return QStringLiteral("Unknown switch \"") + argument +
           QStringLiteral("\" ignored; known switches: /Profile=Name, /DEBUG[=MAX|NORMAL|MEDIUM|NONE|OFF], "
                          "--help (-h), --version (-v)");
}

void remember(const QStringList& unknownArguments) {
    g_remembered = unknownArguments;
}

QStringList remembered() {
    return g_remembered;
}

} // namespace Switches
