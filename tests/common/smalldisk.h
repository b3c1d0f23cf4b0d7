#pragma once
// A folder that runs out of room or turns read-only on demand. Where this process may mount (root),
// a 64 KiB tmpfs is mounted on the folder: fill() takes its last free byte, makeReadOnly()
// remounts it read-only, and the file system itself refuses writes. Where it may not, fill() and
// makeReadOnly() make every file write fail with the error the file system would give (a plain
// folder made read-only stops no one when this process is root). Unmounted when it ends; what the
// folder held before the mount shows again.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "outside/wholefile.h"

class SmallDisk {
public:
    explicit SmallDisk(const QString& folder)
        : m_folder(folder) {
        QDir().mkpath(folder);
        const QByteArray path = QFile::encodeName(folder);
        if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") == 0)
            m_mounted = true;
        else
            m_why = QStringLiteral("no tmpfs can be mounted here (") +
                    QString::fromLocal8Bit(std::strerror(errno)) +
                    QStringLiteral("): the write failure is injected");
    }
    ~SmallDisk() {
        WholeFile::failWritesForTesting(0);
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    // Why the failures are injected; empty on a real small disk.
    QString injectedBecause() const { return m_why; }

    // Takes every free byte: the next write that needs room fails with ENOSPC.
    void fill() {
        if (!m_mounted) {
            WholeFile::failWritesForTesting(ENOSPC);
            return;
        }
        const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/.filler"));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        const QByteArray block(4096, 'f');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        const char one = 'f';
        while (::write(fd, &one, 1) > 0) {
        }
        ::close(fd);
    }

    // Every write into the folder is refused with EROFS from now on.
    void makeReadOnly() {
        if (!m_mounted || ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs",
                                  MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
            WholeFile::failWritesForTesting(EROFS);
    }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_why;
};
