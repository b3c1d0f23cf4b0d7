#pragma once
// Facts about the computer.

#include <QString>

struct OsVersionInfo {
    int platformId = 0; // 2: the process memory counters are available (NT family on Windows)
    int major = 0;
    int minor = 0;
};

class SystemInfo {
public:
    static SystemInfo& instance();
    void GetVersionInfo(OsVersionInfo& info) const;
    QString FirstIdentityText() const;                                // host name
    QString SecondIdentityText(const QString& text, bool flag) const; // user name

    // Raises this process's soft limit on open files to the hard limit (every link is one), and
    // returns the soft limit in force afterwards (-1 when there is none).
    static qint64 raiseOpenFileLimit();
    // The soft limit on open files now (-1 when there is none).
    static qint64 openFileLimit();

    // The toolkit's own event loop in place of GLib's for the application object made while
    // one lives. GLib keeps its sockets in lists that are searched end to end whenever a socket
    // is watched or no longer watched, and every link does both as it connects: a group of
    // thousands linking at once grew with the square of its size. Made just before the
    // application object and released just after it, so that programs started from this one
    // inherit nothing; a QT_NO_GLIB the user set stays as it was.
    class PlainEventLoop {
    public:
        PlainEventLoop();
        ~PlainEventLoop() { release(); }
        PlainEventLoop(const PlainEventLoop&) = delete;
        PlainEventLoop& operator=(const PlainEventLoop&) = delete;
        void release();

    private:
        bool m_set = false;
    };

private:
    SystemInfo() = default;
};
