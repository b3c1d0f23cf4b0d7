#pragma once
// A folder that runs out of room or turns read-only on demand. Where this process may mount (root),
// a 64 KiB tmpfs is mounted on the folder and the file system itself refuses the writes. Where it
// may not, fill() and makeReadOnly() make every file write fail with the error the file system
// would give (a plain folder made read-only stops no one when this process is root).

#include <QString>
#include <cerrno>

#include "outside/wholefile.h"
#include "smalltmpfs.h"

class SmallDisk {
public:
    explicit SmallDisk(const QString& folder)
        : m_disk(64 * 1024, folder) {}
    ~SmallDisk() { WholeFile::failWritesForTesting(0); }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_disk.usable(); }
    // Why the failures are injected; empty on a real small disk.
    QString injectedBecause() const {
        return mounted() ? QString() : m_disk.why() + QStringLiteral(": the write failure is injected");
    }

    // Takes every free byte: the next write that needs room fails with ENOSPC.
    void fill() {
        if (!mounted() || !m_disk.fill())
            WholeFile::failWritesForTesting(ENOSPC);
    }

    // Every write into the folder is refused with EROFS from now on.
    void makeReadOnly() {
        if (!m_disk.makeReadOnly())
            WholeFile::failWritesForTesting(EROFS);
    }

private:
    SmallTmpfs m_disk;
};
