#pragma once
// Writes that replace a file whole or leave it untouched. The bytes go to a new file beside the
// target; every write, the sync to disk and the close are checked, and only then does the new
// file take the target's name in one rename. On any failure the new file is removed and the old
// one stays byte for byte. A full disk used to leave an empty file in place of the old one.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace WholeFile {

// Replaces (or creates) the file at path with bytes, given the permissions. A link is written
// through to the file it names. False with the reason ("disk full", "read-only folder", or the
// system's words) when anything failed.
bool replace(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions,
             QString* reason = nullptr);

// Creates the file at path with bytes, never replacing one that is there ("it exists" then).
bool create(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions,
            QString* reason = nullptr);

// Logs that path could not be saved; the first failure of a run is also told to the operator,
// naming the file and the reason. Later ones go to the log only: one full disk is one message.
void reportFailure(const QString& path, const QString& reason);

// The text of that message.
QString failureMessage(const QString& path, const QString& reason);

// Forgets that a failure was told (a new run: each test installs its operator afresh).
void startNewRun();

// Makes every write fail with that system error number, before any byte reaches the disk, for
// tests where no small file system can be mounted. 0 ends it.
void failWritesForTesting(int errorNumber);

} // namespace WholeFile
