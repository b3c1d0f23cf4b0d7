#pragma once
// A small file system of its own (tmpfs) in a temporary folder, to make a disk full for real.
// Mounting needs root (CAP_SYS_ADMIN); where it is refused, usable() is false and reason() says
// why, for a clean skip.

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
    explicit SmallTmpfs(qint64 bytes) {
        m_path = m_dir.path() + QStringLiteral("/disk");
        QDir().mkpath(m_path);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) == 0)
            m_mounted = true;
        else
            m_reason = QStringLiteral("a tmpfs cannot be mounted here (") +
                       QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral("; it needs root)");
    }
    ~SmallTmpfs() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool usable() const { return m_mounted; }
    std::string reason() const { return m_reason.toStdString(); }
    QString path() const { return m_path; }

    // Fills the disk with a ballast file up to its last byte, less `spare` bytes.
    bool fill(qint64 spare = 0) {
        const int fd =
            ::open(QFile::encodeName(ballast()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const QByteArray chunk(4096, 'x');
        while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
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

private:
    QString ballast() const { return m_path + QStringLiteral("/ballast"); }
    QTemporaryDir m_dir;
    QString m_path;
    bool m_mounted = false;
    QString m_reason;
};
