#pragma once
// The daily debug log of the shared module qnGeneral.

#include <QString>
#include <functional>

enum qnIndentAction { qnNone = 0, qnIndent = 1, qnOutdent = 2 };
constexpr int dbmNormal = 5;

// Sets AppServices' debug level from "/DEBUG" on the command line or the registry's "DebugMode".
void InitDebugLevel();
// Writes one line when the debug level lets it through. level -1 means dbmNormal.
void DebugPrint(const QString& message, int level = -1, int indentAction = qnNone);
// Working set and pagefile use of this process in bytes (VmRSS and VmSwap here).
bool GetProcessMemory(qint64& workingSet, qint64& pagefileUse);

// The file the next line goes to ("" when logging is off or its folder could not be created).
// Like a line, it may consult the registry's "DebugPath" (once per run).
QString currentDebugLogFile();
// Also hands every written line (without its line ending) to echo; an empty function stops it.
void setDebugEcho(std::function<void(const QString& line)> echo);
// For tests: forget the indentation, the registry lookup and the folder warnings of this run.
void resetDebugLogForTests();
