/*
 * Answers questions about the machine and its user from the kernel, the environment and the user
 * database, and adjusts two process-wide settings: the open-file limit and the QT_NO_GLIB
 * variable. The counter check and the account name are worked out on first use and kept until the
 * process ends.
 */
#include "systeminfo.h"

#include <QFile>
#include <QSysInfo>
#include <QVersionNumber>

#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

SystemInfo& SystemInfo::instance() {
    static SystemInfo info;
    return info;
}

namespace {
bool processCountersAvailable() {
    static const bool available = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        return status.readAll().contains("VmRSS:");
    }();
    return available;
}
} // namespace

void SystemInfo::GetVersionInfo(OsVersionInfo& info) const {
    info.platformId = processCountersAvailable() ? 2 : 1;
    // Parsing stops at the first part that is no number: "6.8.0-45-generic" gives 6 and 8, and
    // text without a leading number gives 0 and 0.
    const QVersionNumber kernel = QVersionNumber::fromString(QSysInfo::kernelVersion());
    info.major = kernel.majorVersion();
    info.minor = kernel.minorVersion();
}

QString SystemInfo::FirstIdentityText() const {
    return QSysInfo::machineHostName();
}

QString SystemInfo::SecondIdentityText(const QString& text, bool flag) const {
    Q_UNUSED(text);
    Q_UNUSED(flag);
    for (const char* variable : {"USER", "LOGNAME"}) {
        const QString name = qEnvironmentVariable(variable);
        if (!name.isEmpty())
            return name;
    }
    // The account's name is looked up once: the lookup reads the user database, and every command
    // to a station names its sender.
    static const QString account = [] {
        // getpwuid returns storage that later lookups may overwrite, so the name is copied out at
        // once; an account without an entry gives an empty name.
        const passwd* pw = getpwuid(geteuid());
        return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString();
    }();
    return account;
}

qint64 SystemInfo::openFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return static_cast<qint64>(limit.rlim_cur);
}

SystemInfo::PlainEventLoop::PlainEventLoop() {
    // A variable set to an empty text counts as set too.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1");
        m_set = true;
    }
}

void SystemInfo::PlainEventLoop::release() {
    if (m_set)
        qunsetenv("QT_NO_GLIB");
    // Cleared so that the destructor does nothing after an explicit release.
    m_set = false;
}

qint64 SystemInfo::raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit); // where it fails, the old limit stays
    }
    // Read again, so a refused raise reports the old limit.
    return openFileLimit();
}
