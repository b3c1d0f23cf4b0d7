#pragma once
// The process-wide state a test world starts the program from and leaves behind: services, debug
// log and application values as a fresh start finds them, and no user registry.

#include "endpoint/currentgroup.h"
#include "outside/appservices.h"
#include "outside/settingsstore.h"
#include "profile/appvalues.h"
#include "support/debuglog.h"
#include <QFile>
#include <QTemporaryDir>

namespace ProgramState {

inline void reset() {
    AppServices::instance().resetForTests();
    resetDebugLogForTests();
    resetAppValuesForTests();
}

// A fresh start whose program folder (where the shipped files are looked for first) is `folder`.
inline void start(const QTemporaryDir& folder) {
    reset();
    QFile::remove(SettingsStore::hiveFilePath(Hive::HKEY_CURRENT_USER));
    AppServices::instance().setAppFolder(folder.path());
}

// Copies one shipped file from resources/ into the program folder.
inline void installShipped(const QTemporaryDir& folder, const QString& name) {
    QFile::copy(QLatin1String(KONVEL_RESOURCES_DIR "/") + name, folder.filePath(name));
}

// What a world leaves behind once its window is gone.
inline void end() {
    setCurrentGroupSource(nullptr);
    reset();
}

} // namespace ProgramState
