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
#include <sys/statvfs.h>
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
    qint64 size = 0;     // at the open, plus what this run wrote since
    bool capped = false; // the cap line is written (or the file was already full): nothing more
    // The file's own watch on the run's inotify descriptor; -1 where the name is not watched
    // and every line looks it up.
    int fileWatch = -1;
    int inotify = -1; // the run's descriptor the watch is on (not owned)

    void close() {
        if (fd >= 0)
            ::close(fd);
        // Removing one watch returns at once; only closing the descriptor waits for the kernel.
        if (fileWatch >= 0 && inotify >= 0)
            ::inotify_rm_watch(inotify, fileWatch);
        fd = -1;
        fileWatch = -1;
        path.clear();
        nativePath.clear();
        size = 0;
        capped = false;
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
    std::function<qint64()> steadyClock;
    OpenLog file;
    // One inotify descriptor for the whole run: closing one makes the kernel wait for every
    // reader of its marks to finish, which can hold the thread up for long.
    int inotify = -1;
    // The default folder comes from the environment, which a running program does not change:
    // asked for once rather than for every line.
    std::optional<QString> defaultFolder;
    std::optional<qint64> capBytes;
    qint64 minFreeBytes = kMinFreeBytes;
    int minFreePercent = kMinFreePercent;
    // After a failed open or write: no file is touched before retryAt.
    bool failing = false;
    qint64 retryAt = 0;
    // While the file system is short of room; looked at again at freeCheckAt.
    bool paused = false;
    qint64 freeCheckAt = 0;
    // Lines not written since the last one that was, and why; told in the file once it can be.
    qint64 lost = 0;
    QString lostReason;
    bool toldWriteProblem = false; // the operator hears of it once per run
    DebugLogCounters counters;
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

int runWatch(LogState& s) {
    if (s.inotify < 0) {
        s.inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (s.inotify >= 0)
            ++s.counters.watchSetups;
    }
    return s.inotify;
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

// Watches what can make the name lead elsewhere: the file moved, unlinked or replaced (its link
// count changes), or a folder above it moved or deleted. The folders' watches stay on the run's
// descriptor (adding one again is free); a name through a symbolic link is not watched, as the
// link could be swapped unseen: its lines look the name up each time.
bool watchName(OpenLog& log, int inotify) {
    if (inotify < 0)
        return false;
    const int fileWatch = ::inotify_add_watch(inotify, log.nativePath.constData(),
                                              IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW);
    if (fileWatch < 0)
        return false;
    log.fileWatch = fileWatch;
    log.inotify = inotify;
    QByteArray folder = log.nativePath;
    for (qsizetype cut = folder.lastIndexOf('/'); cut > 0; cut = folder.lastIndexOf('/')) {
        folder.truncate(cut);
        struct stat info {};
        if (::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            ::inotify_add_watch(inotify, folder.constData(),
                                IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR) < 0) {
            ::inotify_rm_watch(inotify, fileWatch);
            log.fileWatch = -1;
            return false;
        }
    }
    // What was told before these watches were armed is about other files.
    watchTold(inotify);
    return true;
}

// The open file still is the one its name leads to. Looked up again only when the watch has told
// of a change (or there is no watch).
bool stillAtItsName(OpenLog& log) {
    if (log.fileWatch >= 0 && !watchTold(log.inotify))
        return true;
    return nameLeadsToFile(log);
}

constexpr char kCapText[] = " for this file; no more lines are written to it today\r\n";

// An earlier run stopped the file at its cap: a shorter line must not slip in after that.
bool endsWithCapLine(int fd, qint64 size) {
    const qint64 length = qint64(sizeof kCapText) - 1;
    if (size < length)
        return false;
    char tail[sizeof kCapText] = {};
    return ::pread(fd, tail, size_t(length), off_t(size - length)) == length &&
           std::memcmp(tail, kCapText, size_t(length)) == 0;
}

// The log file for appending (and reading its end): never through a symbolic link, created
// owner-only, a regular file only (a FIFO planted under its name must neither block nor receive
// the lines). False with the reason when it cannot be opened.
bool openLogFile(LogState& s, const QString& path, QString& reason) {
    OpenLog& log = s.file;
    log.close();
    ++s.counters.openAttempts;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(),
                          O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        reason = errno == ELOOP ? QStringLiteral("it is a symbolic link")
                                : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        reason = QStringLiteral("it is not a regular file");
        return false;
    }
    ::fcntl(fd, F_SETFL, O_APPEND); // blocking writes from here on
    log.fd = fd;
    log.path = path;
    log.nativePath = native;
    log.device = info.st_dev;
    log.inode = info.st_ino;
    log.size = qint64(info.st_size);
    log.capped = endsWithCapLine(fd, log.size);
    // Armed before the name is looked at once more: a change after this look is told.
    if (watchName(log, runWatch(s)) && !nameLeadsToFile(log)) {
        ::inotify_rm_watch(log.inotify, log.fileWatch);
        log.fileWatch = -1;
    }
    return true;
}

// One write for the whole line, so lines of several running copies never interleave; once it
// returns the line is the kernel's and survives the program being killed. False with the reason
// when it could not be written whole.
bool appendLine(OpenLog& log, const QByteArray& bytes, QString& reason) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(log.fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            reason = written < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                 : QStringLiteral("nothing was written");
            return false;
        }
        data += written;
        left -= written;
        log.size += written;
    }
    return true;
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

namespace {

qint64 steadyMs() {
    const LogState& s = state();
    if (s.steadyClock)
        return s.steadyClock();
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

qint64 capBytes() {
    LogState& s = state();
    if (!s.capBytes) {
        const auto& source = settings().sources.configuredCapMiB;
        const qint64 mib = source ? source() : 0;
        // At most a tebibyte, so the sum below cannot overflow.
        s.capBytes = (mib > 0 ? qMin<qint64>(mib, qint64(1) << 20) : kDefaultCapMiB) * 1024 * 1024;
    }
    return *s.capBytes;
}

QString mibText(qint64 bytes) {
    return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MiB");
}

// The file system holding the open file is short of room.
bool shortOfRoom(const LogState& s) {
    struct statvfs info {};
    if (::fstatvfs(s.file.fd, &info) != 0)
        return false;
    const unsigned long long unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    const unsigned long long free = (unsigned long long)info.f_bavail * unit;
    const unsigned long long total = (unsigned long long)info.f_blocks * unit;
    return free < (unsigned long long)qMax<qint64>(s.minFreeBytes, 0) ||
           free * 100 < total * (unsigned long long)qMax(s.minFreePercent, 0);
}

QString freeSpaceText(const LogState& s) {
    QString bytes = s.minFreeBytes >= (qint64(1) << 30) && s.minFreeBytes % (qint64(1) << 30) == 0
                        ? QString::number(s.minFreeBytes >> 30) + QStringLiteral(" GiB")
                        : QString::number(s.minFreeBytes) + QStringLiteral(" bytes");
    return bytes + QStringLiteral(" or ") + QString::number(s.minFreePercent) + QStringLiteral(" %");
}

void tellWriteProblem(LogState& s, const QString& text) {
    if (s.toldWriteProblem)
        return;
    s.toldWriteProblem = true;
    tellOperator(text);
}

// The file cannot be opened or written: it is given up, and nothing is tried before the retry.
void enterFailure(LogState& s, const QString& path, const QString& reason) {
    s.file.close();
    s.failing = true;
    s.retryAt = steadyMs() + kRetryMs;
    s.lostReason = reason;
    tellWriteProblem(
        s, QStringLiteral("The debug log could not be written to '") + path + QStringLiteral("' (") + reason +
               QStringLiteral("). Its lines are counted and dropped; writing is tried again every ") +
               QString::number(kRetryMs / 1000) + QStringLiteral(" seconds."));
}

QString formLine(const QString& head, int depth, const QString& text) {
    QString line;
    line.reserve(head.size() + 4 * depth + 1 + text.size() + 2);
    line += head;
    line.resize(line.size() + 4 * depth + 1, QLatin1Char(' '));
    line += text;
    line += QStringLiteral("\r\n");
    return line;
}

void lose(LogState& s) {
    ++s.lost;
    ++s.counters.lostLines;
}

// Writes the line to the day's file when it can: the file open, not at its cap, room on its
// file system, and the lines it could not write before told first. False when the folder could
// not be made.
bool writeToFile(LogState& s, const QString& folder, const QString& path, const QString& head,
                 const QString& line) {
    if (s.failing) {
        if (steadyMs() < s.retryAt) {
            lose(s);
            return true;
        }
        s.failing = false;
    }
    // While the open file is still the day's file at its name, its folder needs no look.
    const bool keepOpen = s.file.fd >= 0 && s.file.path == path && stillAtItsName(s.file);
    if (!keepOpen) {
        if (!ensureFolder(folder)) {
            s.failedFolders.insert(folder);
            tellOperator(QStringLiteral("The Debug Files folder could not be created in '") + folder +
                         QStringLiteral("'!"));
            return false;
        }
        QString reason;
        if (!openLogFile(s, path, reason)) {
            lose(s);
            enterFailure(s, path, reason);
            return true;
        }
        s.freeCheckAt = 0;
    }
    if (s.file.capped)
        return true;

    const qint64 now = steadyMs();
    if (now >= s.freeCheckAt) {
        s.freeCheckAt = now + kFreeSpaceCheckMs;
        // Other running copies append to the same file: its size for the cap is taken afresh.
        struct stat info {};
        if (::fstat(s.file.fd, &info) == 0)
            s.file.size = qMax(s.file.size, qint64(info.st_size));
        const bool wasPaused = s.paused;
        s.paused = shortOfRoom(s);
        if (s.paused && !wasPaused) {
            ++s.counters.pauses;
            s.lostReason =
                QStringLiteral("the disk had less than ") + freeSpaceText(s) + QStringLiteral(" free");
            tellWriteProblem(s, QStringLiteral("The debug log is paused: the disk of '") + path +
                                    QStringLiteral("' has less than ") + freeSpaceText(s) +
                                    QStringLiteral(" free. It goes on by itself once there is room again."));
        }
    }
    if (s.paused) {
        lose(s);
        return true;
    }

    QByteArray bytes;
    if (s.lost > 0)
        bytes = formLine(head, 0,
                         QString::number(s.lost) +
                             (s.lost == 1 ? QStringLiteral(" line") : QStringLiteral(" lines")) +
                             QStringLiteral(" could not be written to the debug log (") + s.lostReason +
                             QLatin1Char(')'))
                    .toLocal8Bit();
    bytes += line.toLocal8Bit();
    // Room is kept for the line that says the cap is reached (made only once it is near).
    constexpr qint64 kCapLineRoom = 256;
    if (s.file.size + bytes.size() + kCapLineRoom > capBytes()) {
        const QByteArray capLine =
            formLine(head, 0,
                     QStringLiteral("The debug log reached its cap of ") + mibText(capBytes()) +
                         QString::fromLatin1(kCapText).chopped(2))
                .toLocal8Bit();
        // The last line that fits says so; a file already full (an earlier run) gets none.
        s.file.capped = true;
        ++s.counters.capsReached;
        if (s.file.size + capLine.size() > capBytes())
            return true;
        bytes = capLine;
    }
    QString reason;
    if (!appendLine(s.file, bytes, reason)) {
        lose(s);
        enterFailure(s, path, reason);
        return true;
    }
    if (!s.file.capped) {
        s.lost = 0;
        s.lostReason.clear();
    }
    return true;
}

} // namespace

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
    const QString& head = lineHead(stamp, debugLevel >= 10);
    const QString line = formLine(head, s.depth, visibleText(message));
    if (!writeToFile(s, folder, path, head, line))
        return; // the folder could not be made: no line, no indentation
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
    LogState& s = state();
    s.file.close();
    const int inotify = s.inotify;
    const DebugLogCounters counters = s.counters;
    s = LogState();
    // The run's watch descriptor and counters stay (the watches only cause a look at the name).
    s.inotify = inotify;
    s.counters = counters;
}

DebugLogCounters debugLogCounters() {
    return state().counters;
}

void setDebugFreeSpaceThresholdsForTests(qint64 minFreeBytes, int minFreePercent) {
    state().minFreeBytes = minFreeBytes;
    state().minFreePercent = minFreePercent;
}

void setDebugSteadyClockForTests(std::function<qint64()> clock) {
    state().steadyClock = std::move(clock);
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
