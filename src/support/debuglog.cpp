#include "debuglog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSet>
#include <functional>

#include "outside/appservices.h"
#include "outside/operatorservice.h"
#include "outside/settingsstore.h"
#include "outside/specialfolders.h"
#include "outside/systeminfo.h"
#include "qngeneral.h"

namespace {

const QString kRegistryKey = QStringLiteral("SOFTWARE\\Quillon");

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
    AppServices& app = AppServices::instance();
    QString folder = app.DebugPath();
    LogState& s = state();
    if (folder.isEmpty() && !s.registryConsulted) {
        s.registryConsulted = true;
        QString configured = SettingsStore::instance().ReadRegistryString(
            Hive::HKEY_LOCAL_MACHINE, kRegistryKey, QStringLiteral("DebugPath"), QString());
        if (!configured.isEmpty()) {
            if (!configured.endsWith(QLatin1Char('/')))
                configured += QLatin1Char('/');
            app.setDebugPath(configured);
            folder = configured;
        }
    }
    if (folder.isEmpty())
        folder = SpecialFolders::instance().SpecialFolderPath(SpecialFolder::Windows) +
                 QStringLiteral("/DebugFiles");
    return folder;
}

QString logFileIn(const QString& folder, const QDate& date) {
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + AppServices::instance().appName() + QLatin1Char('.') +
           date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

int levelOfWord(const QString& word) {
    if (word == QLatin1String("MAX"))
        return 10;
    if (word == QLatin1String("NORMAL") || word == QLatin1String("MEDIUM"))
        return 5;
    if (word == QLatin1String("NONE") || word == QLatin1String("OFF"))
        return 0;
    return 10;
}

} // namespace

void InitDebugLevel() {
    AppServices& app = AppServices::instance();
    app.AttachApplication(QCoreApplication::instance());
    if (app.DebugLevel() != 0)
        return;
    const QString commandLine = app.CommandLine().isEmpty() ? app.rawCommandLine() : app.CommandLine();
    if (commandLine.contains(QLatin1String("/DEBUG"), Qt::CaseInsensitive)) {
        const QString word = GetCommandLineValue(commandLine.toUpper().trimmed(), QStringLiteral("/DEBUG"),
                                                 QStringLiteral("="), QStringLiteral(" "))
                                 .toUpper();
        app.setDebugLevel(levelOfWord(word));
    } else {
        app.setDebugLevel(int(SettingsStore::instance().ReadRegistryNumber(
            Hive::HKEY_LOCAL_MACHINE, kRegistryKey, QStringLiteral("DebugMode"), 0)));
    }
}

void DebugPrint(const QString& message, int level, int indentAction) {
    const int debugLevel = AppServices::instance().DebugLevel();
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
    if (!SpecialFolders::instance().EnsureFolder(folder)) {
        s.failedFolders.insert(folder);
        if (!s.showingBox) {
            s.showingBox = true;
            operatorService().messageBox(QStringLiteral("The Debug Files folder could not be created in '") +
                                             folder + QStringLiteral("'!"),
                                         MsgIcon::Exclamation);
            s.showingBox = false;
        }
        return;
    }

    const QDateTime now = QDateTime::currentDateTime();
    QString line = now.time().toString(QStringLiteral("hh:mm:ss"));
    if (debugLevel >= 10) {
        OsVersionInfo version;
        SystemInfo::instance().GetVersionInfo(version);
        qint64 workingSet = 0;
        qint64 pagefileUse = 0;
        if (version.platformId == 2 && GetProcessMemory(workingSet, pagefileUse))
            line += QLatin1Char(' ') + AppServices::PadText(QString::number(workingSet), 10) +
                    QLatin1Char(' ') + AppServices::PadText(QString::number(pagefileUse), 10);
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
    if (AppServices::instance().DebugLevel() == 0)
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
