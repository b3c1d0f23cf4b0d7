/*
 * Sorts a path into missing, regular, folder or other, and opens it only when it is regular. On
 * Unix openForReading checks twice, by path before the open and by descriptor after it, since the
 * path may change in between.
 */
#include "outside/regularfile.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace RegularFile {

Kind kindOf(const QString& path) {
    if (path.isEmpty())
        return Kind::Missing;
#ifdef Q_OS_UNIX
    struct stat info {};
    // A link whose target is gone also gives ENOENT and counts as missing. Other errors, such as a
    // parent folder that may not be searched, give Other.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Kind::Missing : Kind::Other;
    if (S_ISREG(info.st_mode))
        return Kind::Regular;
    if (S_ISDIR(info.st_mode))
        return Kind::Folder;
    return Kind::Other;
#else
    const QFileInfo info(path);
    if (!info.exists())
        return Kind::Missing;
    if (info.isDir())
        return Kind::Folder;
    return info.isFile() ? Kind::Regular : Kind::Other;
#endif
}

QString problemOf(Kind kind) {
    switch (kind) {
    case Kind::Regular:
        return QString();
    case Kind::Missing:
        return QStringLiteral("it does not exist");
    case Kind::Folder:
        return QStringLiteral("it is a folder");
    // Leaves the switch, so the final return also serves a value outside the enum.
    case Kind::Other:
        break;
    }
    return QStringLiteral("it is not a regular file (a FIFO, device or socket, or a link to one)");
}

bool openForReading(QFile& file, const QString& path, QString* reason) {
    const auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    const Kind kind = kindOf(path);
    if (kind != Kind::Regular)
        return fail(problemOf(kind));
#ifdef Q_OS_UNIX
    // With O_NONBLOCK, opening a FIFO for reading returns at once instead of waiting for a writer.
    // O_CLOEXEC keeps the descriptor out of started programs.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, as later calls may overwrite errno.
        const int error = errno;
        return fail(error == EACCES ? QStringLiteral("there is no permission to read it")
                                    : QStringLiteral("it cannot be opened: ") +
                                          QString::fromLocal8Bit(std::strerror(error)));
    }
    struct stat info {};
    // fstat judges the file really opened, whatever the path names by now.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(problemOf(Kind::Other));
    }
    // From a successful open on, the QFile closes the descriptor; on the failure paths it is
    // closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QStringLiteral("it cannot be opened: ") + file.errorString());
    }
    return true;
#else
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("it cannot be opened: ") + file.errorString());
    return true;
#endif
}

} // namespace RegularFile
