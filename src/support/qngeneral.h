#pragma once
// Shared routines of the module qnGeneral: problem reports, value extraction, INI write.

#include <QList>
#include <QString>

// "There was a problem " + context [+ the error's description]; shown unless silent, and logged.
QString ReportError(const QString& context, int errorNumber, bool& silent);
QString ReportProblem(const QString& context, const QString& errorDescription, bool silent);
// Standard message text of a run-time error number ("" for numbers without one).
QString RuntimeErrorText(int errorNumber);

QString GetCommandLineValue(const QString& text, const QString& key, const QString& separator,
                            const QString& terminator);
QString GetParameterValue(const QString& text, const QString& key, const QString& separator,
                          const QString& terminator, bool prefixSwitch);
// Deletes the key when value equals defaultValue exactly, otherwise writes it.
int WriteIniValue(const QString& section, const QString& key, const QString& value, const QString& file,
                  const QString& defaultValue);

// True for a list that never received an element.
template <typename T> bool IsArrayEmpty(const QList<T>& list) {
    return list.isEmpty();
}
