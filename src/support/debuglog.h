#pragma once
// The daily debug log of the shared module qnGeneral. It sits below everything else: it includes
// nothing of ours, start-up hands it its sources once (setupDebugLog), and every layer may log.

#include <QDateTime>
#include <QString>
#include <functional>

enum qnIndentAction { qnNone = 0, qnIndent = 1, qnOutdent = 2 };
constexpr int dbmNormal = 5;

// Where the log gets what it does not own. A source left empty gives nothing: no folder, no
// memory figures, no box, an empty program name.
struct DebugLogSetup {
    std::function<QString()> programName;      // the file name's stem, asked for every line
    std::function<QString()> configuredFolder; // asked at most once per run while no folder is set
    std::function<QString()> defaultFolder;    // used, unstored, while no folder is set
    // False when this platform has no figures for the line (they are then left out).
    std::function<bool(qint64& workingSet, qint64& pagefileUse)> memoryFigures;
    std::function<void(const QString& text)> showFolderFailure; // the exclamation box, for the folder
};
void setupDebugLog(DebugLogSetup setup);

// The level and the folder the log writes with: 0 writes nothing, -1 everything, otherwise the
// highest message level written. The folder "" means not configured.
int debugLogLevel();
void setDebugLogLevel(int level);
QString debugLogFolder();
void setDebugLogFolder(const QString& folder);

// Writes one line when the debug level lets it through. level -1 means dbmNormal.
void DebugPrint(const QString& message, int level = -1, int indentAction = qnNone);
// Working set and pagefile use of this process in bytes (VmRSS and VmSwap here; the pagefile
// figure may be up to a second old).
bool GetProcessMemory(qint64& workingSet, qint64& pagefileUse);

// The file the next line goes to ("" when logging is off or its folder could not be created).
// Like a line, it may consult the registry's "DebugPath" (once per run).
QString currentDebugLogFile();
// The text, or its first limit characters followed by "… (+N characters)" for the N cut off.
QString cutForLog(const QString& text, qsizetype limit);
// Also hands every written line (without its line ending) to echo; an empty function stops it.
void setDebugEcho(std::function<void(const QString& line)> echo);
// For tests: forget the indentation, the registry lookup and the folder warnings of this run
// (the sources handed by setupDebugLog stay).
void resetDebugLogForTests();
// For tests: the time lines are stamped with (an empty function: the clock).
void setDebugClockForTests(std::function<QDateTime()> clock);
