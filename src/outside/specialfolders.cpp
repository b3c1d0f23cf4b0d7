/*
 * Maps two platform folder numbers onto per-user XDG paths and supplies the path, existence and
 * copy helpers used with them. The object holds no data, so each call looks at the environment or
 * the disk afresh. Lookups report failure by an empty string, false or 0, while the copy returns a
 * separate code for each cause.
 */
#include "specialfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include "support/debuglog.h"

namespace {

// Stops at one character so that the root survives: "/data//" becomes "/data", but "/" stays "/".
QString withoutTrailingSeparator(QString path) {
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

// An absolute XDG base folder from the environment, or the home-relative default.
QString xdgFolder(const char* variable, const QString& homeRelativeDefault) {
    const QString value = qEnvironmentVariable(variable);
    // A relative value counts as unset, since it would make the folder depend on the current
    // directory.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return withoutTrailingSeparator(value);
    return QDir::homePath() + QLatin1Char('/') + homeRelativeDefault;
}

} // namespace

SpecialFolders& SpecialFolders::instance() {
    static SpecialFolders folders;
    return folders;
}

QString SpecialFolders::SpecialFolderPath(int csidl) const {
    switch (csidl) {
    case SpecialFolder::CommonAppData: {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        return path.isEmpty() ? xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"))
                              : withoutTrailingSeparator(path);
    }
    case SpecialFolder::Windows:
        return xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state"));
    default:
        return QString();
    }
}

bool SpecialFolders::EnsureFolder(const QString& folder) const {
    if (folder.isEmpty())
        return false;
    if (QFileInfo(folder).isDir())
        return true;
    // The second look at the disk decides the result, not mkpath; a plain file with that name
    // gives false.
    QDir().mkpath(folder);
    return QFileInfo(folder).isDir();
}

QString SpecialFolders::FolderOfPath(const QString& path) {
    // Either separator may come last: "a/b\c" gives "a/b", and a bare name gives an empty string.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (cut < 0)
        return QString();
    if (cut == 0)
        return path.left(1); // the root folder itself
    return path.left(cut);
}

bool SpecialFolders::FileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

qint64 SpecialFolders::FileTestValue(const QString& path) {
    if (path.isEmpty())
        return 0;
    const QFileInfo info(path);
    // The extra 1 keeps an empty file apart from a missing one: 0 bytes gives 1, a missing file or
    // a folder gives 0.
    return info.isFile() ? info.size() + 1 : 0;
}

int SpecialFolders::CopyFileWithProgress(const QString& source, const QString& target, const QString& title,
                                         QObject* owner) const {
    Q_UNUSED(title);
    Q_UNUSED(owner); // a local copy is quick: no progress window
    if (!FileExists(source)) {
        DebugPrint(QStringLiteral("CopyFileWithProgress : no source file '") + source + QLatin1Char('\''));
        return 2;
    }
    // Tested before copying so that an existing target, folders included, gets its own code, 1,
    // instead of the general failure, 3.
    if (QFileInfo::exists(target)) {
        DebugPrint(QStringLiteral("CopyFileWithProgress : target '") + target + QStringLiteral("' exists"));
        return 1;
    }
    if (!QFile::copy(source, target)) {
        DebugPrint(QStringLiteral("CopyFileWithProgress : copy to '") + target + QStringLiteral("' failed"));
        return 3;
    }
    // An installed template may be read-only; the profile's copy belongs to the operator.
    QFile::setPermissions(target, QFile::permissions(target) | QFile::ReadOwner | QFile::WriteOwner |
                                      QFile::ReadUser | QFile::WriteUser);
    return 0;
}
