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

private:
    SystemInfo() = default;
};
