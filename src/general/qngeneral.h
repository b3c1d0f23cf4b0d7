#pragma once
// Shared routines of the module qnGeneral: problem reports, value extraction, INI write, and the
// start-up step that hands the debug log its level and sources.

#include <QList>
#include <QString>

// "There was a problem " + context [+ the error's description]; shown unless silent, and logged.
QString ReportError(const QString& context, int errorNumber, bool& silent);
QString ReportProblem(const QString& context, const QString& errorDescription, bool silent);
// Standard message text of a run-time error number ("" for numbers without one).
QString RuntimeErrorText(int errorNumber);

// Opens a file, folder or address with the desktop's opener. When that fails (none, or it
// cannot open the target) the failure is logged and the operator is shown the target, so it
// can still be reached by hand.
bool OpenForOperator(const QString& target);
void ReportOpenFailure(const QString& target);

QString GetCommandLineValue(const QString& text, const QString& key, const QString& separator,
                            const QString& terminator);
QString GetParameterValue(const QString& text, const QString& key, const QString& separator,
                          const QString& terminator, bool prefixSwitch);
// Deletes the key when value equals defaultValue exactly, otherwise writes it.
int WriteIniValue(const QString& section, const QString& key, const QString& value, const QString& file,
                  const QString& defaultValue);

// Hands the debug log its sources (program name, the registry's "DebugPath", the state folder's
// default, folder creation, memory figures, the folder-failure box). InitDebugLevel does it too.
void ConnectDebugLog();
// Sets AppServices' debug level from "/DEBUG" on the command line or the registry's "DebugMode".
void InitDebugLevel();

// True for a list that never received an element.
template <typename T> bool IsArrayEmpty(const QList<T>& list) {
    return list.isEmpty();
}
