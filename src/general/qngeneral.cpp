/*
 * Builds problem reports for the operator and the log, cuts values out of delimited text, stores
 * INI values and opens targets on the desktop. ReportError turns an error number into text and
 * hands it to ReportProblem, which builds the report, shows it and logs it. GetCommandLineValue
 * and GetParameterValue share one search routine and differ in how strictly the key must match and
 * in how a quoted value is read. OpenForOperator falls back to ReportOpenFailure when the desktop
 * opener reports failure.
 */
#include "qngeneral.h"

#include <QHash>

#include "outside/appservices.h"
#include "outside/operatorservice.h"
#include "outside/settingsstore.h"
#include "support/debuglog.h"

// The table is built once, on the first call. A number without an entry yields an empty string,
// which ReportError relies on to choose its generic wording. Numbers may share a text, as 7 and
// 31001 do, so a text cannot be turned back into its number.
QString RuntimeErrorText(int errorNumber) {
    static const QHash<int, QString> texts = {
        {3, QStringLiteral("Return without GoSub")},
        {5, QStringLiteral("Invalid procedure call or argument")},
        {6, QStringLiteral("Overflow")},
        {7, QStringLiteral("Out of memory")},
        {9, QStringLiteral("Subscript out of range")},
        {10, QStringLiteral("This array is fixed or temporarily locked")},
        {11, QStringLiteral("Division by zero")},
        {13, QStringLiteral("Type mismatch")},
        {14, QStringLiteral("Out of string space")},
        {16, QStringLiteral("Expression too complex")},
        {17, QStringLiteral("Can't perform requested operation")},
        {18, QStringLiteral("User interrupt occurred")},
        {20, QStringLiteral("Resume without error")},
        {28, QStringLiteral("Out of stack space")},
        {35, QStringLiteral("Sub or Function not defined")},
        {47, QStringLiteral("Too many DLL application clients")},
        {48, QStringLiteral("Error in loading DLL")},
        {49, QStringLiteral("Bad DLL calling convention")},
        {51, QStringLiteral("Internal error")},
        {52, QStringLiteral("Bad file name or number")},
        {53, QStringLiteral("File not found")},
        {54, QStringLiteral("Bad file mode")},
        {55, QStringLiteral("File already open")},
        {57, QStringLiteral("Device I/O error")},
        {58, QStringLiteral("File already exists")},
        {59, QStringLiteral("Bad record length")},
        {61, QStringLiteral("Disk full")},
        {62, QStringLiteral("Input past end of file")},
        {63, QStringLiteral("Bad record number")},
        {67, QStringLiteral("Too many files")},
        {68, QStringLiteral("Device unavailable")},
        {70, QStringLiteral("Permission denied")},
        {71, QStringLiteral("Disk not ready")},
        {74, QStringLiteral("Can't rename with different drive")},
        {75, QStringLiteral("Path/File access error")},
        {76, QStringLiteral("Path not found")},
        {91, QStringLiteral("Object variable or With block variable not set")},
        {92, QStringLiteral("For loop not initialized")},
        {93, QStringLiteral("Invalid pattern string")},
        {94, QStringLiteral("Invalid use of Null")},
        {321, QStringLiteral("Invalid file format")},
        {322, QStringLiteral("Can't create necessary temporary file")},
        {380, QStringLiteral("Invalid property value")},
        {381, QStringLiteral("Invalid property array index")},
        {382, QStringLiteral("Set not supported at runtime")},
        {383, QStringLiteral("Set not supported (read-only property)")},
        {385, QStringLiteral("Need property array index")},
        {387, QStringLiteral("Set not permitted")},
        {393, QStringLiteral("Get not supported at runtime")},
        {394, QStringLiteral("Get not supported (write-only property)")},
        {422, QStringLiteral("Property not found")},
        {423, QStringLiteral("Property or method not found")},
        {424, QStringLiteral("Object required")},
        {429, QStringLiteral("ActiveX component can't create object")},
        {430, QStringLiteral("Class does not support Automation or does not support expected interface")},
        {432, QStringLiteral("File name or class name not found during Automation operation")},
        {438, QStringLiteral("Object doesn't support this property or method")},
        {440, QStringLiteral("Automation error")},
        {445, QStringLiteral("Object doesn't support this action")},
        {446, QStringLiteral("Object doesn't support named arguments")},
        {447, QStringLiteral("Object doesn't support current locale setting")},
        {448, QStringLiteral("Named argument not found")},
        {449, QStringLiteral("Argument not optional")},
        {450, QStringLiteral("Wrong number of arguments or invalid property assignment")},
        {451, QStringLiteral(
                  "Property let procedure not defined and property get procedure did not return an object")},
        {452, QStringLiteral("Invalid ordinal")},
        {453, QStringLiteral("Specified DLL function not found")},
        {454, QStringLiteral("Code resource not found")},
        {455, QStringLiteral("Code resource lock error")},
        {457, QStringLiteral("This key is already associated with an element of this collection")},
        {458, QStringLiteral("Variable uses an Automation type not supported in Visual Basic")},
        {459, QStringLiteral("Object or class does not support the set of events")},
        {460, QStringLiteral("Invalid clipboard format")},
        {461, QStringLiteral("Method or data member not found")},
        {462, QStringLiteral("The remote server machine does not exist or is unavailable")},
        {463, QStringLiteral("Class not registered on local machine")},
        {480, QStringLiteral("Can't create AutoRedraw image")},
        {481, QStringLiteral("Invalid picture")},
        {482, QStringLiteral("Printer error")},
        {483, QStringLiteral("Printer driver does not support specified property")},
        {484, QStringLiteral("Problem getting printer information from the system. Make sure the printer is "
                             "set up correctly")},
        {485, QStringLiteral("Invalid picture type")},
        {486, QStringLiteral("Can't print form image to this type of printer")},
        {520, QStringLiteral("Can't empty Clipboard")},
        {521, QStringLiteral("Can't open Clipboard")},
        {735, QStringLiteral("Can't save file to TEMP")},
        {744, QStringLiteral("Search text not found")},
        {746, QStringLiteral("Replacements too long")},
        {31001, QStringLiteral("Out of memory")},
        {31004, QStringLiteral("No object")},
        {31018, QStringLiteral("Class is not set")},
        {31027, QStringLiteral("Unable to activate object")},
        {31032, QStringLiteral("Unable to create embedded object")},
        {31036, QStringLiteral("Error saving to file")},
        {31037, QStringLiteral("Error loading from file")},
    };
    return texts.value(errorNumber);
}

// Number 0 means there is no error to describe, so the report carries the context alone. Otherwise
// 53 is described as "File not found", while 1000, which has no entry, becomes
// "Application-defined or object-defined error (1000)".
QString ReportError(const QString& context, int errorNumber, bool& silent) {
    if (errorNumber == 0)
        return ReportProblem(context, QString(), silent);
    QString description = RuntimeErrorText(errorNumber).trimmed();
    if (description.isEmpty())
        description = QStringLiteral("Application-defined or object-defined error (") +
                      QString::number(errorNumber) + QLatin1Char(')');
    return ReportProblem(context, description, silent);
}

// Returns the same text that goes to the box and the log, so a caller can reuse it. With the
// context "opening the list" and the description "File not found" the text reads: There was a
// problem opening the list and the error's description was reported as : then two line breaks and
// the description in double quotes.
QString ReportProblem(const QString& context, const QString& errorDescription, bool silent) {
    // Trimmed before the test below, so a description of blanks counts as none and leaves no empty
    // pair of quotes in the report.
    const QString description = errorDescription.trimmed();
    QString report = QStringLiteral("There was a problem ") + context.trimmed();
    if (!description.isEmpty())
        report += QStringLiteral(" and the error's description was reported as : \n\n\"") + description +
                  QLatin1Char('"');
    // The silent flag holds back the box alone; the log call below is made either way.
    if (!silent)
        operatorService().messageBox(report, MsgIcon::Exclamation);
    DebugPrint(report, dbmNormal, qnNone);
    return report;
}

namespace {

// Finds the first occurrence of key plus separator, ignoring case, and returns what follows it,
// either up to the terminator or, for a value that opens with a double quote, up to the closing
// quote. Returns an empty string when the key is absent, which a caller cannot tell from an empty
// value. Text and key are taken by value because both may get a terminator put in front.
QString extractValue(QString text, QString key, const QString& separator, const QString& terminator,
                     bool wholeKey, bool quotedOptions) {
    // Example with key "ID", separator "=" and terminator " ": in "GRID=4 ID=7" a plain search
    // hits the end of GRID and returns 4, while the search for " ID=" skips it and returns 7. The
    // text needs the same leading terminator as the key, or a key at its very start would be
    // missed.
    if (wholeKey) {
        // With the terminator " " the key can only match at the start or behind a blank.
        if (!text.startsWith(terminator, Qt::CaseInsensitive))
            text.prepend(terminator);
        if (!key.startsWith(terminator, Qt::CaseInsensitive))
            key.prepend(terminator);
    }
    // Key and separator are searched as one string, so a key followed by something else is passed
    // over. When a key is given twice, the first one wins.
    const qsizetype match = text.indexOf(key + separator, 0, Qt::CaseInsensitive);
    if (match < 0)
        return QString();
    int found = 0;
    // ExtractText counts positions from 1 and indexOf from 0, hence the + 1. This call is made for
    // the separator's position in found; its returned text is dropped. In " ID=7" the match is 0,
    // found becomes 4 and the value starts at position 5, which is index 4.
    AppServices::ExtractText(text, int(match) + 1, separator, found);
    if (found == 0)
        return QString();
    const int valueStart = found + int(separator.size()); // 1-based, just behind the separator
    // The size check comes first because an empty value at the end of the text puts valueStart one
    // past the last character: " ID=" has size 4 and valueStart 5. Inside quotes the terminator
    // has no effect, so a quoted value may contain blanks.
    if (valueStart <= text.size() && text.at(valueStart - 1) == QLatin1Char('"')) {
        // Without a closing quote the value runs to the end of the text.
        return AppServices::ExtractText(text, valueStart + 1, QStringLiteral("\""), found, quotedOptions,
                                        quotedOptions);
    }
    return AppServices::ExtractText(text, valueStart, terminator, found);
}

} // namespace

QString GetCommandLineValue(const QString& text, const QString& key, const QString& separator,
                            const QString& terminator) {
    // Tag-like searches match the key as it stands, with no terminator in front. With key "<Name",
    // separator ">" and terminator "<", the text "<Name>Studio</Name>" gives "Studio". An empty
    // terminator also turns whole-key matching off, since there is nothing to put in front.
    const bool wholeKey =
        !key.startsWith(QLatin1Char('<')) && separator != QLatin1String(">") && !terminator.isEmpty();
    return extractValue(text, key, separator, terminator, wholeKey, true);
}

// Here the caller chooses whole-key matching through prefixSwitch, but an empty terminator still
// switches it off. Unlike GetCommandLineValue, it passes false for the quoted-value options.
QString GetParameterValue(const QString& text, const QString& key, const QString& separator,
                          const QString& terminator, bool prefixSwitch) {
    return extractValue(text, key, separator, terminator, prefixSwitch && !terminator.isEmpty(), false);
}

// A key missing from the file thus stands for the default, so code reading it back has to use the
// same default. The comparison is case-sensitive, and a null and an empty QString count as equal.
// The result is whatever the store returns for the delete or the write.
int WriteIniValue(const QString& section, const QString& key, const QString& value, const QString& file,
                  const QString& defaultValue) {
    if (value == defaultValue)
        return SettingsStore::instance().DeleteIniKey(section, key, file);
    return SettingsStore::instance().WriteIniString(section, key, value, file);
}

// On false the operator has already been told, so a caller need not show a message of its own.
bool OpenForOperator(const QString& target) {
    if (operatorService().openUrl(target))
        return true;
    ReportOpenFailure(target);
    return false;
}

// The log entry is made before the box is shown, so it does not wait for the operator. The target
// stands on its own below the sentence, where it is easy to read or copy.
void ReportOpenFailure(const QString& target) {
    DebugPrint(QStringLiteral("Could not open '") + target + QStringLiteral("': no program to open it with"),
               dbmNormal);
    operatorService().messageBox(
        QStringLiteral("There is no program to open this with. Please open it by hand:") +
            QStringLiteral("\n\n") + target,
        MsgIcon::Exclamation);
}
