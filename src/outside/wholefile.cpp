/*
 * Saves a file whole or not at all. On Unix the bytes go to a temporary file in the target's
 * folder, are synced and closed, and only then get the target's name: by rename when replacing, by
 * hard link when creating. Elsewhere QSaveFile does the same work. Failures come back as false
 * with a short reason, and telling the operator is a separate call left to the caller. Two globals
 * last between calls: whether the operator has been told, and a test error that makes writes fail.
 */
#include "outside/wholefile.h"

#include <QFileInfo>
#include <QSaveFile>

#include "outside/operatorservice.h"
#include "support/debuglog.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace WholeFile {

namespace {

bool g_told = false;
int g_injectedError = 0;

bool fail(QString* reason, const QString& why) {
    if (reason)
        *reason = why;
    return false;
}

// A link is replaced by what it names, as an editor saving through it would.
QString targetOf(const QString& path) {
    // Renaming onto a link would put a plain file in the link's place and leave the file it names
    // unchanged.
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.symLinkTarget();
    return target.isEmpty() ? path : target;
}

#ifdef Q_OS_UNIX

// Turns an errno value into the words shown to the operator; codes without wording of their own
// get the system's text.
QString reasonOf(int error) {
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("disk full");
    case EROFS:
    case EACCES:
    case EPERM:
        return QStringLiteral("read-only folder");
    default:
        break;
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

// Qt keeps separate flags for owner and user, and either one sets the owner bit here: ReadOwner,
// WriteOwner and ReadGroup together give 0640.
mode_t modeOf(QFileDevice::Permissions p) {
    mode_t mode = 0;
    if (p & (QFileDevice::ReadOwner | QFileDevice::ReadUser))
        mode |= S_IRUSR;
    if (p & (QFileDevice::WriteOwner | QFileDevice::WriteUser))
        mode |= S_IWUSR;
    if (p & (QFileDevice::ExeOwner | QFileDevice::ExeUser))
        mode |= S_IXUSR;
    if (p & QFileDevice::ReadGroup)
        mode |= S_IRGRP;
    if (p & QFileDevice::WriteGroup)
        mode |= S_IWGRP;
    if (p & QFileDevice::ExeGroup)
        mode |= S_IXGRP;
    if (p & QFileDevice::ReadOther)
        mode |= S_IROTH;
    if (p & QFileDevice::WriteOther)
        mode |= S_IWOTH;
    if (p & QFileDevice::ExeOther)
        mode |= S_IXOTH;
    return mode;
}

// The new file, written and closed, every step checked; its name in temporary.
bool writeBeside(const QByteArray& target, const QByteArray& bytes, QFileDevice::Permissions permissions,
                 QByteArray& temporary, QString* reason) {
    const qsizetype cut = target.lastIndexOf('/');
    const QByteArray folder = cut < 0 ? QByteArray(".") : target.left(cut);
    const QByteArray name = cut < 0 ? target : target.mid(cut + 1);
    // The same folder is needed because rename and link cannot cross file systems. "/a/b.ini"
    // becomes "/a/.b.ini.XXXXXX", and a bare "b.ini" becomes ".b.ini.XXXXXX".
    temporary = (cut < 0 ? QByteArray() : folder + '/') + '.' + name + ".XXXXXX";
    if (g_injectedError != 0) {
        temporary.clear();
        return fail(reason, reasonOf(g_injectedError));
    }
    // mkostemp writes the unique name over the X characters in place, so temporary then holds the
    // real name.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        temporary.clear();
        return fail(reason, reasonOf(error));
    }
    // The error arrives by value, so close and unlink cannot change it. Clearing the name leaves
    // the caller nothing to remove.
    const auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        temporary.clear();
        return fail(reason, reasonOf(error));
    };
    // mkostemp creates the file for its owner alone; fchmod sets the exact mode, which the umask
    // does not narrow.
    if (::fchmod(fd, modeOf(permissions)) != 0)
        return abandon(errno);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A write may take only part of the data: if 4 of 10 bytes go out, the loop goes on with
        // the other 6. An interrupted call wrote nothing and is repeated.
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        data += written;
        left -= written;
    }
    // A file system that cannot sync says so with EINVAL; every other failure is a lost write.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        return abandon(errno);
    // Some file systems report a lost write only at close. abandon is not used here, as it would
    // close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        temporary.clear();
        return fail(reason, reasonOf(error));
    }
    return true;
}

// The new name is an entry in the folder, so the folder is synced too for the name to survive a
// power cut. For "/x" the folder is "/", not an empty text.
void syncFolderOf(const QByteArray& target) {
    const qsizetype cut = target.lastIndexOf('/');
    const QByteArray folder = cut < 0 ? QByteArray(".") : (cut == 0 ? QByteArray("/") : target.left(cut));
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd); // the rename is done; a folder that cannot sync changes nothing
        ::close(fd);
    }
}

bool put(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions, bool mayReplace,
         QString* reason) {
    const QByteArray target = QFile::encodeName(mayReplace ? targetOf(path) : path);
    // Spares writing a file that could not be placed. access follows links, so a dangling link
    // gets past this check and is refused by link further down.
    if (!mayReplace && ::access(target.constData(), F_OK) == 0)
        return fail(reason, QStringLiteral("it exists"));
    QByteArray temporary;
    if (!writeBeside(target, bytes, permissions, temporary, reason))
        return false;
    if (mayReplace) {
        if (::rename(temporary.constData(), target.constData()) != 0) {
            // Saved before unlink, which may change errno.
            const int error = errno;
            ::unlink(temporary.constData());
            return fail(reason, reasonOf(error));
        }
    } else {
        // A hard link never replaces a file that appeared meanwhile.
        if (::link(temporary.constData(), target.constData()) != 0) {
            const int error = errno;
            ::unlink(temporary.constData());
            // SpecialFolders::CopyFileWithProgress compares the reason with the exact text "it
            // exists" to choose its return value, so the wording must stay the same in both
            // places.
            return fail(reason, error == EEXIST ? QStringLiteral("it exists") : reasonOf(error));
        }
        ::unlink(temporary.constData());
    }
    syncFolderOf(target);
    return true;
}

#else

bool put(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions, bool mayReplace,
         QString* reason) {
    if (g_injectedError != 0)
        return fail(reason, QStringLiteral("disk full"));
    if (!mayReplace && QFileInfo::exists(path))
        return fail(reason, QStringLiteral("it exists"));
    // Unbuffered, so that a failing write is seen by the save file and not lost in a late flush.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(reason, file.errorString());
    // A short write counts as a failure, as does a refused permission change.
    if (file.write(bytes) != bytes.size() || !file.setPermissions(permissions)) {
        // Taken before cancelling, so that it describes the step that failed.
        const QString why = file.errorString();
        file.cancelWriting();
        // After cancelWriting, commit discards the temporary file and leaves the target alone.
        file.commit();
        return fail(reason, why);
    }
    if (!file.commit())
        return fail(reason, file.errorString());
    return true;
}

#endif

} // namespace

bool replace(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions,
             QString* reason) {
    if (path.isEmpty())
        return fail(reason, QStringLiteral("no file name"));
    return put(path, bytes, permissions, true, reason);
}

bool create(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions,
            QString* reason) {
    if (path.isEmpty())
        return fail(reason, QStringLiteral("no file name"));
    return put(path, bytes, permissions, false, reason);
}

// The reason stands in mid-sentence and the full stop is added here, so reasons are given without
// one.
QString failureMessage(const QString& path, const QString& reason) {
    return QStringLiteral("The file '") + path + QStringLiteral("' could not be saved: ") + reason +
           QStringLiteral(".\n\nIt has been left as it was, and the program goes on with the values it has. "
                          "Other files that cannot be saved in this run are noted in the debug log only.");
}

void reportFailure(const QString& path, const QString& reason) {
    DebugPrint(QStringLiteral("File not saved: '") + path + QStringLiteral("': ") + reason, dbmNormal);
    if (g_told)
        return;
    // Set before the box is shown, so a failure reported while it is open goes to the log alone.
    g_told = true;
    operatorService().messageBox(failureMessage(path, reason), MsgIcon::Exclamation);
}

void startNewRun() {
    g_told = false;
}

// Takes an errno value, and 0 turns the failures off again. On Unix ENOSPC reads as "disk full",
// just as a real one would; the other branch gives that text for any non-zero number.
void failWritesForTesting(int errorNumber) {
    g_injectedError = errorNumber;
}

} // namespace WholeFile
