// Start-up's side of the debug log: the level and the sources the log itself cannot know.
#include <QCoreApplication>

#include "outside/appservices.h"
#include "outside/operatorservice.h"
#include "outside/settingsstore.h"
#include "outside/specialfolders.h"
#include "outside/systeminfo.h"
#include "qngeneral.h"
#include "support/debuglog.h"

namespace {

const QString kRegistryKey = QStringLiteral("SOFTWARE\\Quillon");

// The word must already be in capitals, since the comparisons are exact. An empty or unknown word
// gives the full level, so "/DEBUG" without a value logs as much as "/DEBUG=MAX".
int levelOfWord(const QString& word) {
    if (word == QLatin1String("MAX"))
        return 10;
    if (word == QLatin1String("NORMAL") || word == QLatin1String("MEDIUM"))
        return 5;
    if (word == QLatin1String("NONE") || word == QLatin1String("OFF"))
        return 0;
    return 10;
}

} // namespace

// Hands over functions rather than values: registry and folder are read when the log calls them,
// not at this point.
void ConnectDebugLog() {
    DebugLogSetup setup;
    setup.programName = [] { return AppServices::instance().appName(); };
    setup.configuredFolder = [] {
        return SettingsStore::instance().ReadRegistryString(Hive::HKEY_LOCAL_MACHINE, kRegistryKey,
                                                            QStringLiteral("DebugPath"), QString());
    };
    setup.defaultFolder = [] {
        return SpecialFolders::instance().SpecialFolderPath(SpecialFolder::Windows) +
               QStringLiteral("/DebugFiles");
    };
    setup.memoryFigures = [](qint64& workingSet, qint64& pagefileUse) {
        // The platform does not change while the program runs; asking costs a uname per line.
        static const bool counters = [] {
            OsVersionInfo version;
            SystemInfo::instance().GetVersionInfo(version);
            return version.platformId == 2;
        }();
        // On other platforms the && stops before the call, so both figures stay unwritten and the
        // result is false.
        return counters && GetProcessMemory(workingSet, pagefileUse);
    };
    setup.showFolderFailure = [](const QString& text) {
        operatorService().messageBox(text, MsgIcon::Exclamation);
    };
    setup.configuredCapMiB = [] {
        return SettingsStore::instance().ReadRegistryNumber(Hive::HKEY_LOCAL_MACHINE, kRegistryKey,
                                                            QStringLiteral("DebugMaxFileMiB"), 0);
    };
    setupDebugLog(std::move(setup));
}

// Order of precedence: a level that is already non-zero stays, then the command line decides, then
// the registry. The log gets its sources before any of these, so the early return also leaves it
// connected.
void InitDebugLevel() {
    AppServices& app = AppServices::instance();
    app.AttachApplication(QCoreApplication::instance());
    ConnectDebugLog();
    if (app.DebugLevel() != 0)
        return;
    const QString commandLine = app.CommandLine().isEmpty() ? app.rawCommandLine() : app.CommandLine();
    // Once the switch is present the registry is not asked, not even for a word that levelOfWord
    // does not know.
    if (commandLine.contains(QLatin1String("/DEBUG"), Qt::CaseInsensitive)) {
        // Capitals make the switch's value independent of how it was typed: "/debug=normal" ends
        // as "NORMAL" and gives 5.
        const QString word = GetCommandLineValue(commandLine.toUpper().trimmed(), QStringLiteral("/DEBUG"),
                                                 QStringLiteral("="), QStringLiteral(" "))
                                 .toUpper();
        app.setDebugLevel(levelOfWord(word));
    } else {
        // The registry holds the level as a number, which is used as it stands, without
        // levelOfWord.
        app.setDebugLevel(int(SettingsStore::instance().ReadRegistryNumber(
            Hive::HKEY_LOCAL_MACHINE, kRegistryKey, QStringLiteral("DebugMode"), 0)));
    }
}
