#pragma once
// The command line's switches that the program does not know: each is named to the operator (on
// standard error and in the debug log) with the known ones, and otherwise ignored.

#include <QString>
#include <QStringList>

namespace Switches {
// The arguments (without the program, after the toolkit took its own) that are no known switch:
// "/Profile" and "/DEBUG" (any letter case, alone or with "=" and a value), the words of a
// quoted profile name that runs on over several arguments, and the help and version switches.
QStringList unknown(const QStringList& arguments);
// "Unknown switch "--profile=Demo" ignored; known switches: /Profile=Name, ..."
QString unknownLine(const QString& argument);

// Kept by main() for the start-up, which logs them once the debug level is known.
void remember(const QStringList& unknownArguments);
QStringList remembered();
} // namespace Switches
