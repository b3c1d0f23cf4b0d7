#pragma once
// A small file system of its own (tmpfs), to make a disk full or read-only for real: in a
// temporary folder, or mounted over a given one (what that folder held shows again once it is
// unmounted). Mounting needs root (CAP_SYS_ADMIN); where it is refused, usable() is false and
// reason() says why, for a clean skip.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallTmpfs {
public:
    explicit SmallTmpfs(qint64 bytes, const QString& folder = QString())
        : m_path(folder.isEmpty() ? m_dir.path() + QStringLiteral("/disk") : folder),
          m_options("size=" + QByteArray::number(bytes) + ",mode=0700") {
        QDir().mkpath(m_path);
        if (::mount("tmpfs", encoded().constData(), "tmpfs", MS_NOSUID | MS_NODEV, m_options.constData()) == 0)
            m_mounted = true;
        else
            m_reason = QStringLiteral("a tmpfs cannot be mounted here (") +
                       QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral("; it needs root)");
    }
    ~SmallTmpfs() {
        if (m_mounted)
            ::umount2(encoded().constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool usable() const { return m_mounted; }
    std::string reason() const { return m_reason.toStdString(); }
    QString why() const { return m_reason; }
    QString path() const { return m_path; }

    // Fills the disk with a hidden ballast file up to its last byte, less `spare` bytes.
    bool fill(qint64 spare = 0) {
        const int fd =
            ::open(QFile::encodeName(ballast()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const QByteArray chunk(4096, 'x');
        while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
        }
        const char one = 'x';
        while (::write(fd, &one, 1) > 0) {
        }
        if (spare > 0) {
            const off_t size = ::lseek(fd, 0, SEEK_END);
            if (::ftruncate(fd, qMax<off_t>(0, size - off_t(spare))) != 0) {
                ::close(fd);
                return false;
            }
        }
        ::close(fd);
        return true;
    }
    // Makes room again.
    bool release() { return QFile::remove(ballast()); }
    // From now on the file system itself refuses every write.
    bool makeReadOnly() {
        return m_mounted && ::mount("tmpfs", encoded().constData(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                                    m_options.constData()) == 0;
    }

private:
    QString ballast() const { return m_path + QStringLiteral("/.filler"); }
    QByteArray encoded() const { return QFile::encodeName(m_path); }
    QTemporaryDir m_dir;
    QString m_path;
    QByteArray m_options;
    bool m_mounted = false;
    QString m_reason;
};
