#include "specialfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include "outside/regularfile.h"
#include "outside/wholefile.h"
#include "support/debuglog.h"

namespace {

// A template is a group file; nothing larger is one.
constexpr qint64 kMaxCopyBytes = 64LL * 1024 * 1024;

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
    if (QFileInfo::exists(target)) {
        DebugPrint(QStringLiteral("CopyFileWithProgress : target '") + target + QStringLiteral("' exists"));
        return 1;
    }
    // Read whole, then written as a new file beside the target and linked into place: a full disk
    // leaves no half template behind, and a target that appears meanwhile is never replaced.
    QFile in;
    QString reason;
    if (!RegularFile::openForReading(in, source, &reason)) {
        DebugPrint(QStringLiteral("CopyFileWithProgress : cannot read '") + source + QStringLiteral("': ") + reason);
        return 2;
    }
    const QByteArray bytes = in.read(kMaxCopyBytes + 1);
    if (in.error() != QFileDevice::NoError || bytes.size() > kMaxCopyBytes) {
        DebugPrint(QStringLiteral("CopyFileWithProgress : cannot read '") + source + QStringLiteral("' whole"));
        return 2;
    }
    // An installed template may be read-only; the profile's copy belongs to the operator.
    const QFileDevice::Permissions permissions = QFile::permissions(source) | QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ReadUser | QFile::WriteUser;
    if (!WholeFile::create(target, bytes, permissions, &reason)) {
        DebugPrint(QStringLiteral("CopyFileWithProgress : copy to '") + target + QStringLiteral("' failed: ") + reason);
        if (reason == QLatin1String("it exists"))
            return 1;
        WholeFile::reportFailure(target, reason);
        return 3;
    }
    return 0;
}
