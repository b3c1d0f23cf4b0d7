#pragma once
// What every test main does: the process's own world of temporary XDG folders, and once the
// application exists, the program's values and the debug log connected as start-up does it.

#include <QCoreApplication>
#include <QTemporaryDir>

#include "general/qngeneral.h"
#include "outside/appservices.h"

namespace TestProcess {

// Points every XDG folder into world; before the application is created.
inline void enterWorld(const QTemporaryDir& world) {
    const QString root = world.path();
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, (root + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    qputenv("XDG_CONFIG_DIRS", (root + QLatin1String("/etc-xdg")).toUtf8());
    qputenv("XDG_DATA_DIRS", (root + QLatin1String("/usr-share")).toUtf8());
}

// Once the application exists: its name and folder, and the debug log's sources, for tests
// that log without running start-up.
inline void attach(QCoreApplication& app) {
    AppServices::instance().AttachApplication(&app);
    ConnectDebugLog();
}

} // namespace TestProcess
