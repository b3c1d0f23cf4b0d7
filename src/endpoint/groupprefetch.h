#pragma once
// Group files read and parsed by worker threads while the GUI thread loads them in order: the
// catalogue takes file i when it comes to it, so records, messages and log lines are made
// exactly as without the workers, on the GUI thread and in file order.

#include <QStringList>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "endpoint/group.h"

class GroupFilePrefetch {
public:
    // Starts reading paths at once, on up to workers threads (none for a single file).
    explicit GroupFilePrefetch(const QStringList& paths, int workers = 0);
    // Waits for the files being read now; the rest are not read.
    ~GroupFilePrefetch();
    GroupFilePrefetch(const GroupFilePrefetch&) = delete;
    GroupFilePrefetch& operator=(const GroupFilePrefetch&) = delete;

    // File index as prepareFile left it, waiting for it if needed; taken once.
    PreparedGroupFilePtr take(int index);

private:
    void work();

    const QStringList m_paths; // read by every thread: never changed
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<PreparedGroupFilePtr> m_results;
    std::vector<bool> m_done;
    int m_next = 0; // the next file a worker starts on
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};
