#pragma once
// Waiting with a deadline for tests that run outside any event loop.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

namespace TestWait {

// Destroys what deleteLater() scheduled; outside an event loop it needs asking.
inline void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        flushDeletes();
    }
    return true;
}

// Runs events for a while, for checks that something does NOT happen.
inline void settle(int ms = 400) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        flushDeletes();
    }
}

} // namespace TestWait
