#pragma once
// Group files read and parsed by worker threads while the GUI thread loads them in order: the
// catalogue takes file i when it comes to it, so records, messages and log lines are made
// exactly as without the workers, on the GUI thread and in file order.

#include <QStringList>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "endpoint/group.h"

class GroupFilePrefetch {
public:
    // Starts reading paths at once, on up to workers threads (none for a single file). The workers
    // build records for recordsFor (by default the application's thread, once there is one).
    explicit GroupFilePrefetch(const QStringList& paths, int workers = 0, QThread* recordsFor = nullptr);
    // Waits for the files being read now; the rest are not read.
    ~GroupFilePrefetch();
    GroupFilePrefetch(const GroupFilePrefetch&) = delete;
    GroupFilePrefetch& operator=(const GroupFilePrefetch&) = delete;

    // File index as prepareFile left it, waiting for it if needed; taken once.
    PreparedGroupFilePtr take(int index);
    // Whether file index has been read (and not yet taken).
    bool isRead(int index);

    // Reading started before anyone asks for it (at start-up, as soon as the profile is known).
    // The next claim takes it over if it reads exactly the paths asked for; any claim ends the
    // offer. A file changed since it was read ahead is read again when it is taken.
    static void offer(std::unique_ptr<GroupFilePrefetch> early);
    // The same, for a read ahead still being set up on another thread: claim waits for it.
    static void offer(std::future<std::unique_ptr<GroupFilePrefetch>> early);
    static std::unique_ptr<GroupFilePrefetch> claim(const QStringList& paths);

private:
    void work();
    PreparedGroupFilePtr takeAsRead(int index);

    const QStringList m_paths; // read by every thread: never changed
    QThread* const m_recordsFor;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<PreparedGroupFilePtr> m_results;
    std::vector<bool> m_done;
    int m_next = 0; // the next file a worker starts on
    bool m_stopping = false;
    bool m_readEarly = false; // offered before it was asked for: its files may have changed since
    std::vector<std::thread> m_workers;
};
