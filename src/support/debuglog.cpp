#include "debuglog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <optional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The file lines are appended to, kept open between lines. It is given up when the next line
// belongs to another file (a new day, another folder) or when the name no longer leads to it
// (moved, deleted or replaced while the program runs): the next line then starts a new file.
struct OpenLog {
    int fd = -1;
    QString path;
    QByteArray nativePath;
    dev_t device = 0;
    ino_t inode = 0;
    // The kernel's word when the file or a folder above it is moved, deleted or replaced, so
    // that a line needs no look-up of the whole name; -1 where that is not watched.
    int watch = -1;

    void close() {
        if (fd >= 0)
            ::close(fd);
        if (watch >= 0)
            ::close(watch);
        fd = -1;
        watch = -1;
        path.clear();
        nativePath.clear();
    }
    ~OpenLog() { close(); }
};

struct LogState {
    int depth = 0;
    bool registryConsulted = false;
    // Folders that could not be created: the operator is told once per folder and run, after
    // that their lines are dropped (a box for every line would flood socket and timer handlers).
    QSet<QString> failedFolders;
    // Configured folders that are not absolute paths, already told about.
    QSet<QString> refusedFolders;
    bool showingBox = false;
    std::function<void(const QString&)> echo;
    std::function<QDateTime()> clock;
    OpenLog file;
    // The default folder comes from the environment, which a running program does not change:
    // asked for once rather than for every line.
    std::optional<QString> defaultFolder;
};

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// One call writes one line, and only visible text: line breaks in a message (a station's reply,
// a report) are shown as \r and \n, a tab as \t, every other control character (C0, DEL, C1) as
// \xHH. Outside text can then neither forge lines of its own nor reach a terminal that shows the
// log, and the file stays text for grep.
QString visibleText(const QString& message) {
    const char16_t* begin = reinterpret_cast<const char16_t*>(message.constData());
    const char16_t* end = begin + message.size();
    const char16_t* first = std::find_if(begin, end, isControl);
    if (first == end)
        return message;
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(message.size() + 16);
    out.append(QStringView(begin, first));
    for (const char16_t* p = first; p != end; ++p) {
        const char16_t c = *p;
        if (!isControl(c)) {
            out.append(QChar(c));
            continue;
        }
        switch (c) {
        case u'\r':
            out.append(u"\\r");
            break;
        case u'\n':
            out.append(u"\\n");
            break;
        case u'\t':
            out.append(u"\\t");
            break;
        default: {
            const char16_t escape[] = {u'\\', u'x', char16_t(hex[c >> 4]), char16_t(hex[c & 0xf])};
            out.append(QStringView(escape, 4));
        }
        }
    }
    return out;
}

LogState& state() {
    static LogState s;
    return s;
}

// Shows one box, never while another of ours is open (a handler that runs meanwhile may log).
void tellOperator(const QString& text) {
    LogState& s = state();
    if (s.showingBox || !settings().sources.showFolderFailure)
        return;
    s.showingBox = true;
    settings().sources.showFolderFailure(text);
    s.showingBox = false;
}

// A folder that depends on the working directory or on a shell's "~" would put the log
// somewhere nobody configured.
bool usableFolder(const QString& folder) {
    return !folder.startsWith(QLatin1Char('~')) && QDir::isAbsolutePath(folder);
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
    auto defaultFolder = [&config, &s]() -> const QString& {
        if (!s.defaultFolder)
            s.defaultFolder = config.sources.defaultFolder ? config.sources.defaultFolder() : QString();
        return *s.defaultFolder;
    };
    if (!folder.isEmpty() && !usableFolder(folder)) {
        if (!s.refusedFolders.contains(folder)) {
            s.refusedFolders.insert(folder);
            tellOperator(QStringLiteral("The Debug Files folder '") + folder +
                         QStringLiteral("' is not an absolute path; the debug log is written to '") +
                         defaultFolder() + QStringLiteral("' instead."));
        }
        folder.clear();
    }
    if (folder.isEmpty())
        folder = defaultFolder();
    return folder;
}

QString logFileIn(const QString& folder, const QDate& date) {
    // The same name for every line of a day: worked out once.
    static QString lastFolder, lastName, lastPath;
    static QDate lastDate;
    const DebugLogSetup& sources = settings().sources;
    const QString name = sources.programName ? sources.programName() : QString();
    if (date == lastDate && folder == lastFolder && name == lastName && !lastPath.isEmpty())
        return lastPath;
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += name + QLatin1Char('.') + date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
    lastFolder = folder;
    lastName = name;
    lastDate = date;
    lastPath = path;
    return path;
}

// Makes the folder with its missing parents; what is made here is the owner's alone (0700).
bool ensureFolder(const QString& folder) {
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return false;
    const QString clean = QDir::cleanPath(folder);
    if (QFileInfo(clean).isDir())
        return true;
    // The first missing ancestor, then every level below it.
    QStringList missing;
    QString at = clean;
    while (!at.isEmpty() && !QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString up = QFileInfo(at).path();
        if (up == at)
            break;
        at = up;
    }
    for (const QString& level : missing) {
        const QByteArray native = QFile::encodeName(level);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(clean).isDir();
}

// The name leads to the open file.
bool nameLeadsToFile(const OpenLog& log) {
    struct stat info {};
    return ::lstat(log.nativePath.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_dev == log.device && info.st_ino == log.inode;
}

// Watches what can make the name lead elsewhere: the file moved, unlinked or replaced (its link
// count changes), or a folder above it moved or deleted. A name through a symbolic link is not
// watched, as the link could be swapped unseen: its lines look the name up each time.
int watchName(const QByteArray& nativePath) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return -1;
    bool watched = ::inotify_add_watch(fd, nativePath.constData(),
                                       IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW) >= 0;
    QByteArray folder = nativePath;
    for (qsizetype cut = folder.lastIndexOf('/'); watched && cut > 0; cut = folder.lastIndexOf('/')) {
        folder.truncate(cut);
        struct stat info {};
        watched = ::lstat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
                  ::inotify_add_watch(fd, folder.constData(),
                                      IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR) >= 0;
    }
    if (!watched) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the watch has told of anything since the last look (what it told is used up); a watch
// that cannot be read counts as having told.
bool watchTold(int watch) {
    alignas(inotify_event) char events[4096];
    bool told = false;
    for (;;) {
        const ssize_t got = ::read(watch, events, sizeof events);
        if (got > 0) {
            told = true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return told || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

// The open file still is the one its name leads to. Looked up again only when the watch has told
// of a change (or there is no watch).
bool stillAtItsName(OpenLog& log) {
    if (log.watch >= 0 && !watchTold(log.watch))
        return true;
    return nameLeadsToFile(log);
}

// The log file for appending: never through a symbolic link, created owner-only, a regular file
// only (a FIFO planted under its name must neither block nor receive the lines).
bool openLogFile(OpenLog& log, const QString& path) {
    log.close();
    const QByteArray native = QFile::encodeName(path);
    const int fd =
        ::open(native.constData(),
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    log.fd = fd;
    log.path = path;
    log.nativePath = native;
    log.device = info.st_dev;
    log.inode = info.st_ino;
    // Armed before the name is looked at once more: a change after this look is told.
    log.watch = watchName(native);
    if (log.watch >= 0 && !nameLeadsToFile(log)) {
        ::close(log.watch);
        log.watch = -1;
    }
    return true;
}


// One write for the whole line, so lines of several running copies never interleave; once it
// returns the line is the kernel's and survives the program being killed.
void appendLine(OpenLog& log, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(log.fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            log.close(); // a full disk or a broken file: try afresh with the next line
            return;
        }
        data += written;
        left -= written;
    }
}

// The date and the "hh:mm:ss" of the time of day, worked out once per second: a line then pays
// for no time zone conversion and no formatting.
struct Stamp {
    qint64 second = std::numeric_limits<qint64>::min();
    QDate date;
    QString time;
};

Stamp stampOf(const QDateTime& when) {
    Stamp out;
    out.second = when.toSecsSinceEpoch();
    out.date = when.date();
    const QTime t = when.time();
    const int fields[] = {t.hour(), t.minute(), t.second()};
    out.time.reserve(8);
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            out.time += QLatin1Char(':');
        out.time += QLatin1Char(char('0' + fields[i] / 10));
        out.time += QLatin1Char(char('0' + fields[i] % 10));
    }
    return out;
}

const Stamp& now() {
    static Stamp cached;
    const LogState& s = state();
    if (s.clock) {
        cached = stampOf(s.clock());
        cached.second = std::numeric_limits<qint64>::min(); // not reused once the clock is back
        return cached;
    }
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != cached.second)
        cached = stampOf(QDateTime::fromSecsSinceEpoch(second));
    return cached;
}

// The lines of a burst share one reading per tick of the coarse clock (a few milliseconds):
// reading the counters costs as much as writing the line.
bool memoryFigures(qint64& workingSet, qint64& pagefileUse) {
    const DebugLogSetup& sources = settings().sources;
    if (!sources.memoryFigures)
        return false;
    static struct {
        qint64 tick = std::numeric_limits<qint64>::min();
        bool ok = false;
        qint64 workingSet = 0;
        qint64 pagefileUse = 0;
    } last;
    timespec coarse{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
    const qint64 tick = qint64(coarse.tv_sec) * 1000000000 + coarse.tv_nsec;
    if (tick != last.tick) {
        last.tick = tick;
        last.ok = sources.memoryFigures(last.workingSet, last.pagefileUse);
    }
    workingSet = last.workingSet;
    pagefileUse = last.pagefileUse;
    return last.ok;
}

// Pads on the left to width 10, the way the memory figures are laid out.
QString padded(qint64 value) {
    return QString::number(value).rightJustified(10, QLatin1Char(' '));
}

// The time and, from level 10, the memory figures that open a line. A burst of lines shares
// them, so the text is made again only when they change.
const QString& lineHead(const Stamp& stamp, bool withFigures) {
    static struct {
        QString time;
        bool figures = false;
        qint64 workingSet = 0;
        qint64 pagefileUse = 0;
        QString text;
    } last;
    qint64 workingSet = 0;
    qint64 pagefileUse = 0;
    const bool figures = withFigures && memoryFigures(workingSet, pagefileUse);
    if (last.text.isNull() || stamp.time != last.time || figures != last.figures ||
        workingSet != last.workingSet || pagefileUse != last.pagefileUse) {
        last.time = stamp.time;
        last.figures = figures;
        last.workingSet = workingSet;
        last.pagefileUse = pagefileUse;
        last.text = stamp.time;
        if (figures)
            last.text += QLatin1Char(' ') + padded(workingSet) + QLatin1Char(' ') + padded(pagefileUse);
    }
    return last.text;
}

} // namespace

void setupDebugLog(DebugLogSetup setup) {
    settings().sources = std::move(setup);
    state().defaultFolder.reset();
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
    const Stamp& stamp = now();
    const QString path = logFileIn(folder, stamp.date);
    // While the open file is still the day's file at its name, its folder needs no look.
    const bool keepOpen = s.file.fd >= 0 && s.file.path == path && stillAtItsName(s.file);
    if (!keepOpen && !ensureFolder(folder)) {
        s.failedFolders.insert(folder);
        tellOperator(QStringLiteral("The Debug Files folder could not be created in '") + folder +
                     QStringLiteral("'!"));
        return;
    }

    const QString& head = lineHead(stamp, debugLevel >= 10);
    const QString text = visibleText(message);
    QString line;
    line.reserve(head.size() + 4 * s.depth + 1 + text.size() + 2);
    line += head;
    line.resize(line.size() + 4 * s.depth + 1, QLatin1Char(' '));
    line += text;
    line += QStringLiteral("\r\n");

    if (keepOpen || openLogFile(s.file, path))
        appendLine(s.file, line.toLocal8Bit());
    if (s.echo)
        s.echo(line.left(line.size() - 2));

    if (indentAction == qnIndent)
        ++s.depth;
}

namespace {

// A counter file of this process, kept open: each reading is then one pread.
qsizetype readCounters(const char* path, int& fd, char* buffer, qsizetype size) {
    if (fd < 0)
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const ssize_t n = ::pread(fd, buffer, size_t(size - 1), 0);
    if (n < 0)
        return -1;
    buffer[n] = 0;
    return n;
}

// The number after "key" in /proc/self/status, in bytes ("VmSwap:	    1234 kB").
bool statusFigure(const char* text, const char* key, qint64& bytes) {
    const char* at = std::strstr(text, key);
    if (!at)
        return false;
    char* end = nullptr;
    const long long value = std::strtoll(at + std::strlen(key), &end, 10);
    if (end == at + std::strlen(key))
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    const qint64 scale = (end[0] == 'k' || end[0] == 'K')   ? 1024
                         : (end[0] == 'm' || end[0] == 'M') ? 1024 * 1024
                                                            : 1;
    bytes = value * scale;
    return true;
}

} // namespace

bool GetProcessMemory(qint64& workingSet, qint64& pagefileUse) {
    workingSet = 0;
    pagefileUse = 0;
    // The working set from statm ("size resident shared ..." in pages, resident being VmRSS).
    static int statm = -1;
    char buffer[4096];
    if (readCounters("/proc/self/statm", statm, buffer, 256) <= 0)
        return false;
    char* end = nullptr;
    std::strtoll(buffer, &end, 10);
    const char* residentAt = end;
    const long long resident = std::strtoll(residentAt, &end, 10);
    if (end == residentAt)
        return false;
    workingSet = qint64(resident) * qint64(::sysconf(_SC_PAGESIZE));
    // The swap use only status has, and writing it out costs the kernel as much as a whole log
    // line: it is read at most once a second.
    static int status = -1;
    static qint64 swapBytes = 0;
    static qint64 swapSecond = std::numeric_limits<qint64>::min();
    timespec coarse{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
    if (coarse.tv_sec != swapSecond) {
        swapSecond = coarse.tv_sec;
        swapBytes = 0;
        if (readCounters("/proc/self/status", status, buffer, qsizetype(sizeof buffer)) > 0)
            statusFigure(buffer, "VmSwap:", swapBytes);
    }
    pagefileUse = swapBytes;
    return true;
}

QString currentDebugLogFile() {
    if (settings().level == 0)
        return QString();
    const QString folder = logFolder();
    if (state().failedFolders.contains(folder))
        return QString();
    return logFileIn(folder, now().date);
}

void resetDebugLogForTests() {
    state().file.close();
    state() = LogState();
}

void setDebugClockForTests(std::function<QDateTime()> clock) {
    state().clock = std::move(clock);
}

QString cutForLog(const QString& text, qsizetype limit) {
    if (text.size() <= limit)
        return text;
    qsizetype keep = qMax<qsizetype>(limit, 0);
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep; // never half a character
    return text.left(keep) + QStringLiteral("\u2026 (+") + QString::number(text.size() - keep) +
           QStringLiteral(" characters)");
}

void setDebugEcho(std::function<void(const QString&)> echo) {
    state().echo = std::move(echo);
}
