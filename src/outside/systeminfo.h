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

private:
    SystemInfo() = default;
};
