#pragma once
// Helpers for tests: the temporary world set up by the test main, and waiting on signals.

#include <QString>

namespace TestWorld {
// Root of this process's temporary XDG folders.
QString root();
// The machine hive file (HKEY_LOCAL_MACHINE), writable for tests.
QString machineRegistryFile();
// A fixture file under tests/ (e.g. "endpoint/fixtures/basic.xml").
QString fixture(const QString& relativePath);
// Copies a fixture into the named profile's folder, creating it. Returns the target path.
QString installGroupFile(const QString& profile, const QString& fixtureRelativePath,
                         const QString& targetName = QString());
}
