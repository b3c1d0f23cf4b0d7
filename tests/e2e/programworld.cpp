/*
 * Runs the konvel program in folders of its own, so that a test sees what that run wrote and
 * nothing from the user's profiles. A test writes its files first, calls start(), polls with
 * waitForFile() or logBytes(), and ends with stop(). Data, config and state lie under root(),
 * where files() looks; the other XDG folders lie under m_aside. Standard error gathers in m_stderr
 * across calls.
 */
#include "programworld.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTest>

ProgramWorld::ProgramWorld() = default;

// A failed ASSERT leaves the test early; this keeps the program from outliving it.
ProgramWorld::~ProgramWorld() {
    stop();
}

QString ProgramWorld::programPath() {
    return QStringLiteral(KONVEL_BINARY_DIR "/konvel");
}

// Only builds the path, creating nothing. It must match the XDG_DATA_HOME set in start().
QString ProgramWorld::profileFolder(const QString& profile) const {
    return root() + QStringLiteral("/data/Quillon/Ondera Network v3/Tools/Konvel/Profiles/") + profile;
}

QString ProgramWorld::logFolder() const {
    return root() + QStringLiteral("/state/DebugFiles");
}

bool ProgramWorld::writeFile(const QString& path, const QByteArray& bytes) const {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    // A short write counts as failure too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void ProgramWorld::start(const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without a display the run is offscreen with the headless operator; with one, both Wayland
    // and that operator are removed so that xcb is really used.
    if (m_display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KONVEL_HEADLESS_OPERATOR"), QStringLiteral("1"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.remove(QStringLiteral("KONVEL_HEADLESS_OPERATOR"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    env.insert(QStringLiteral("XDG_DATA_HOME"), root() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), root() + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_aside.path() + QStringLiteral("/etc-xdg"));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), m_aside.path() + QStringLiteral("/usr-share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_aside.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_aside.path());
    // A session bus nobody serves, so the program's D-Bus clients fail at once. Without any, the
    // D-Bus library starts a bus of its own by forking from the threaded program; under the
    // sanitizer such a child can hang on the allocator's lock, and the start-up waits for it.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + m_aside.path() + QStringLiteral("/no-session-bus"));
    // Applied last, so a test's own values override those above.
    for (const QString& name : m_extraEnv.keys())
        env.insert(name, m_extraEnv.value(name));
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(m_aside.path());
    m_process.start(m_program, arguments);
}

bool ProgramWorld::waitForFile(const QString& path, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // Gives up early once the program has ended; the final check still accepts a file written just
    // before that.
    while (!QFileInfo::exists(path) && !deadline.hasExpired() && m_process.state() == QProcess::Running)
        QTest::qWait(50);
    return QFileInfo::exists(path);
}

void ProgramWorld::stop() {
    if (m_process.state() != QProcess::NotRunning) {
        // Asks first and kills only after 5 s. A repeated call skips this and just collects
        // leftover output.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    m_stderr += m_process.readAllStandardError();
}

QByteArray ProgramWorld::standardError() {
    // Reading empties the process buffer, so the text is appended and each call returns everything
    // so far.
    m_stderr += m_process.readAllStandardError();
    return m_stderr;
}

QByteArray ProgramWorld::logBytes() const {
    QByteArray bytes;
    const QDir dir(logFolder());
    // A missing folder gives no names and thus empty bytes, so polling may begin before the first
    // log exists.
    for (const QString& name : dir.entryList({QStringLiteral("konvel.*.log")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    return bytes;
}

QStringList ProgramWorld::files() const {
    QStringList out;
    const QDir top(root());
    for (const char* folder : {"data", "config", "state"}) {
        QDirIterator it(root() + QLatin1Char('/') + QLatin1String(folder), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << top.relativeFilePath(it.next());
    }
    // Sorted because the directory walk has no fixed order.
    out.sort();
    return out;
}
