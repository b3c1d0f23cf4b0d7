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
    // The cap of one day's file in MiB ("DebugMaxFileMiB"), asked once per run; 0 or less (or no
    // source) gives kDefaultCapMiB.
    std::function<qint64()> configuredCapMiB;
};
void setupDebugLog(DebugLogSetup setup);

// One day's file stops growing at the cap; writing pauses while the file system holds less than
// kMinFreeBytes or kMinFreePercent free; after a failed write the file is given up and tried
// again no sooner than kRetryMs later.
constexpr qint64 kDefaultCapMiB = 512;
constexpr qint64 kMinFreeBytes = qint64(1) << 30;
constexpr int kMinFreePercent = 5;
constexpr qint64 kRetryMs = 10000;
constexpr qint64 kFreeSpaceCheckMs = 1000;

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
// For tests: forget the indentation, the registry lookup, the folder warnings, the clocks and
// thresholds set for tests and any write failure of this run (the counters go on)
// (the sources handed by setupDebugLog stay).
void resetDebugLogForTests();
// For tests: the time lines are stamped with (an empty function: the clock).
void setDebugClockForTests(std::function<QDateTime()> clock);

// What the log has done in this run, for tests and diagnostics: files opened (or tried), the
// kernel watches made (one per run), lines that could not be written.
struct DebugLogCounters {
    int openAttempts = 0;
    int watchSetups = 0;
    qint64 lostLines = 0;
    int capsReached = 0;
    int pauses = 0;
};
DebugLogCounters debugLogCounters();
// For tests: the free-space thresholds (restored by resetDebugLogForTests) and the monotonic
// clock in milliseconds the retry and free-space checks go by (an empty function: the clock).
void setDebugFreeSpaceThresholdsForTests(qint64 minFreeBytes, int minFreePercent);
void setDebugSteadyClockForTests(std::function<qint64()> clock);
