#include "debuglog.h"

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <functional>

namespace {

// Handed once at start-up; kept by resetDebugLogForTests.
struct LogSettings {
    int level = 0;
    QString folder;
    DebugLogSetup sources;
};

LogSettings& settings() {
    static LogSettings s;
    return s;
}

struct LogState {
    int depth = 0;
    bool registryConsulted = false;
    // Folders that could not be created: the operator is told once per folder and run, after
    // that their lines are dropped (a box for every line would flood socket and timer handlers).
    QSet<QString> failedFolders;
    bool showingBox = false;
    std::function<void(const QString&)> echo;
};

// One call writes one line: line breaks in a message (a station's reply, a report) are shown as
// \r and \n, so outside text can neither break the layout nor forge lines of its own.
QString oneLine(const QString& message) {
    if (!message.contains(QLatin1Char('\r')) && !message.contains(QLatin1Char('\n')))
        return message;
    QString out = message;
    out.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return out;
}

LogState& state() {
    static LogState s;
    return s;
}

QString logFolder() {
    LogSettings& config = settings();
    QString folder = config.folder;
    LogState& s = state();
    if (folder.isEmpty() && !s.registryConsulted) {
        s.registryConsulted = true;
        QString configured = config.sources.configuredFolder ? config.sources.configuredFolder() : QString();
        if (!configured.isEmpty()) {
            if (!configured.endsWith(QLatin1Char('/')))
                configured += QLatin1Char('/');
            config.folder = configured;
            folder = configured;
        }
    }
    if (folder.isEmpty() && config.sources.defaultFolder)
        folder = config.sources.defaultFolder();
    return folder;
}

QString logFileIn(const QString& folder, const QDate& date) {
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    const DebugLogSetup& sources = settings().sources;
    return path + (sources.programName ? sources.programName() : QString()) + QLatin1Char('.') +
           date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

bool ensureFolder(const QString& folder) {
    const DebugLogSetup& sources = settings().sources;
    return sources.ensureFolder && sources.ensureFolder(folder);
}

bool memoryFigures(qint64& workingSet, qint64& pagefileUse) {
    const DebugLogSetup& sources = settings().sources;
    return sources.memoryFigures && sources.memoryFigures(workingSet, pagefileUse);
}

// Pads on the left to width 10, the way the memory figures are laid out.
QString padded(qint64 value) {
    return QString::number(value).rightJustified(10, QLatin1Char(' '));
}

} // namespace

void setupDebugLog(DebugLogSetup setup) {
    settings().sources = std::move(setup);
}

int debugLogLevel() {
    return settings().level;
}

void setDebugLogLevel(int level) {
    settings().level = level;
}

QString debugLogFolder() {
    return settings().folder;
}

void setDebugLogFolder(const QString& folder) {
    settings().folder = folder;
}

void DebugPrint(const QString& message, int level, int indentAction) {
    const int debugLevel = settings().level;
    if (debugLevel == 0)
        return;
    if (debugLevel != -1) {
        if (level == -1)
            level = dbmNormal;
        if (level > debugLevel)
            return;
    }
    LogState& s = state();
    if (indentAction == qnOutdent && s.depth > 0)
        --s.depth;

    const QString folder = logFolder();
    if (s.failedFolders.contains(folder))
        return;
    if (!ensureFolder(folder)) {
        s.failedFolders.insert(folder);
        if (!s.showingBox && settings().sources.showFolderFailure) {
            s.showingBox = true;
            settings().sources.showFolderFailure(
                QStringLiteral("The Debug Files folder could not be created in '") + folder +
                QStringLiteral("'!"));
            s.showingBox = false;
        }
        return;
    }

    const QDateTime now = QDateTime::currentDateTime();
    QString line = now.time().toString(QStringLiteral("hh:mm:ss"));
    if (debugLevel >= 10) {
        qint64 workingSet = 0;
        qint64 pagefileUse = 0;
        if (memoryFigures(workingSet, pagefileUse))
            line += QLatin1Char(' ') + padded(workingSet) + QLatin1Char(' ') + padded(pagefileUse);
    }
    line += QString(4 * s.depth, QLatin1Char(' '));
    line += QLatin1Char(' ');
    line += oneLine(message);
    line += QStringLiteral("\r\n");

    QFile file(logFileIn(folder, now.date()));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(line.toLocal8Bit());
        file.close();
    }
    if (s.echo)
        s.echo(line.left(line.size() - 2));

    if (indentAction == qnIndent)
        ++s.depth;
}

bool GetProcessMemory(qint64& workingSet, qint64& pagefileUse) {
    workingSet = 0;
    pagefileUse = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    bool found = false;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& raw : lines) {
        qint64* target = nullptr;
        if (raw.startsWith("VmRSS:"))
            target = &workingSet;
        else if (raw.startsWith("VmSwap:"))
            target = &pagefileUse;
        if (!target)
            continue;
        // "VmRSS:	    1234 kB"
        const QList<QByteArray> fields = raw.mid(raw.indexOf(':') + 1).simplified().split(' ');
        bool ok = false;
        const qint64 value = fields.value(0).toLongLong(&ok);
        if (!ok)
            continue;
        const QByteArray unit = fields.value(1).toLower();
        const qint64 scale = unit == "kb" ? 1024 : unit == "mb" ? 1024 * 1024 : 1;
        *target = value * scale;
        if (target == &workingSet)
            found = true;
    }
    return found;
}

QString currentDebugLogFile() {
    if (settings().level == 0)
        return QString();
    const QString folder = logFolder();
    if (state().failedFolders.contains(folder))
        return QString();
    return logFileIn(folder, QDate::currentDate());
}

void resetDebugLogForTests() {
    state() = LogState();
}

void setDebugEcho(std::function<void(const QString&)> echo) {
    state().echo = std::move(echo);
}
