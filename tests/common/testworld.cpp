/*
 * Locates and prepares files for tests, mostly inside this process's temporary folders.
 */
#include "testworld.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "outside/konvelpaths.h"
#include "outside/settingsstore.h"

namespace TestWorld {

// The test main puts XDG_CONFIG_HOME directly under the root, so its parent is the root.
QString root() { return QFileInfo(qEnvironmentVariable("XDG_CONFIG_HOME")).path(); }

QString machineRegistryFile() {
    const QString path = SettingsStore::hiveFilePath(Hive::HKEY_LOCAL_MACHINE);
    QDir().mkpath(QFileInfo(path).path());
    return path;
}

QString fixture(const QString& relativePath) {
    return QLatin1String(KONVEL_TEST_FIXTURES) + QLatin1Char('/') + relativePath;
}

QString installGroupFile(const QString& profile, const QString& fixtureRelativePath, const QString& targetName) {
    const QString folder = KonvelPaths::profileFolder(profile);
    QDir().mkpath(folder);
    const QString name = targetName.isEmpty() ? QFileInfo(fixtureRelativePath).fileName() : targetName;
    const QString target = folder + QLatin1Char('/') + name;
    // QFile::copy() does not overwrite, so an earlier target has to go first.
    QFile::remove(target);
    QFile::copy(fixture(fixtureRelativePath), target);
    // The copy takes over the fixture's permissions, which may be read-only.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

} // namespace TestWorld
