/*
 * Reads a list of group files ahead on worker threads and hands each result over once, by index.
 * Workers claim indices from m_next under m_mutex, parse outside the lock, then store the result,
 * set its done flag and signal m_ready, on which a taker may wait. Reading begun early is parked
 * in a static slot by offer and picked up by claim when the path lists match.
 */
#include "endpoint/groupprefetch.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

GroupFilePrefetch::GroupFilePrefetch(const QStringList& paths, int workers, QThread* recordsFor)
    : m_paths(paths)
    , m_recordsFor(recordsFor ? recordsFor : QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr)
    , m_results(size_t(paths.size()))
    , m_done(size_t(paths.size()), false) {
    // Four at most: they share the machine with the GUI thread while it makes the window, and on
    // a busy machine more of them slowed the start rather than sped it.
    if (workers <= 0)
        workers = std::min(QThread::idealThreadCount(), 4);
    // Never more workers than files: three paths on an eight-core machine give min(8, 4) = 4, then
    // 3.
    workers = std::min<int>(workers, int(paths.size()));
    if (workers < 2)
        return; // one file, or one core: take() reads it itself
    for (int i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { work(); });
}

GroupFilePrefetch::~GroupFilePrefetch() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // The lock is released by now: a worker needs it to store its result and to see m_stopping, so
    // joining under it would deadlock.
    for (std::thread& worker : m_workers)
        worker.join();
}

void GroupFilePrefetch::work() {
    for (;;) {
        int index = 0;
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping || m_next >= int(m_paths.size()))
                return;
            index = m_next++;
        }
        PreparedGroupFilePtr prepared = cGroup::prepareFile(m_paths.at(index), m_recordsFor);
        {
            const std::lock_guard lock(m_mutex);
            m_results[size_t(index)] = std::move(prepared);
            m_done[size_t(index)] = true;
        }
        m_ready.notify_all();
    }
}

namespace {

std::unique_ptr<GroupFilePrefetch>& offered() {
    static std::unique_ptr<GroupFilePrefetch> early;
    return early;
}

std::future<std::unique_ptr<GroupFilePrefetch>>& offeredLater() {
    static std::future<std::unique_ptr<GroupFilePrefetch>> early;
    return early;
}

} // namespace

void GroupFilePrefetch::offer(std::unique_ptr<GroupFilePrefetch> early) {
    if (early)
        early->m_readEarly = true;
    offeredLater() = {};
    offered() = std::move(early);
}

void GroupFilePrefetch::offer(std::future<std::unique_ptr<GroupFilePrefetch>> early) {
    offered().reset();
    offeredLater() = std::move(early);
}

std::unique_ptr<GroupFilePrefetch> GroupFilePrefetch::claim(const QStringList& paths) {
    if (offeredLater().valid())
        offer(offeredLater().get());
    // The slot is emptied even when the paths differ; a mismatched prefetch is destroyed on
    // return, which joins its workers.
    std::unique_ptr<GroupFilePrefetch> early = std::move(offered());
    if (!early || early->m_paths != paths)
        return nullptr;
    return early;
}

PreparedGroupFilePtr GroupFilePrefetch::take(int index) {
    PreparedGroupFilePtr prepared = takeAsRead(index);
    // Reading again passes no thread for records, so the fresh result carries none and the load
    // builds them.
    if (prepared && m_readEarly && !cGroup::preparedIsCurrent(*prepared))
        return cGroup::prepareFile(m_paths.at(index));
    return prepared;
}

bool GroupFilePrefetch::isRead(int index) {
    if (index < 0 || index >= int(m_paths.size()))
        return false;
    const std::lock_guard lock(m_mutex);
    return m_done[size_t(index)] && m_results[size_t(index)] != nullptr;
}

PreparedGroupFilePtr GroupFilePrefetch::takeAsRead(int index) {
    if (index < 0 || index >= int(m_paths.size()))
        return nullptr;
    std::unique_lock lock(m_mutex);
    // An index equal to m_next is the one the next worker would start on, so advancing m_next here
    // keeps both from reading it. A later index, say 5 while m_next is 3, waits for the workers to
    // reach it.
    if (!m_done[size_t(index)] && (m_workers.empty() || index == m_next)) {
        // No worker has started on it: read it here rather than wait.
        if (!m_workers.empty())
            ++m_next;
        m_done[size_t(index)] = true;
        lock.unlock();
        return cGroup::prepareFile(m_paths.at(index));
    }
    m_ready.wait(lock, [&] { return bool(m_done[size_t(index)]); });
    return std::move(m_results[size_t(index)]);
}
