/*
 * Keeps a history of takes as JSON lines in monthly files and reads it back newest first. A take
 * is appended as one line, and what became of its destinations follows in later outcome lines that
 * carry the take's id. Index walks the files from the end, so it meets outcomes before their take
 * and holds them until that take turns up. It stores the positions of lines, not their contents;
 * take() reads the text again and applies the outcomes from oldest to newest. On Unix, writing and
 * reading share one routine that opens folder and file without following a link at either name.
 */
#include "general/takehistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "outside/specialfolders.h"

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace TakeHistory {

namespace {

// The position in this table is the numeric value of the Outcome, in both directions, so the order
// must match the enumeration. The texts are also the file format: changing one makes lines already
// written with the old text count as damaged.
const char* const kOutcomeTexts[] = {"waiting",  "confirmed",  "diverged", "no answer",
                                     "not sent", "superseded", "reported"};

QJsonObject stationJson(const Station& s) {
    QJsonObject o;
    o.insert(QStringLiteral("name"), s.name);
    o.insert(QStringLiteral("address"), s.address);
    o.insert(QStringLiteral("port"), s.port);
    return o;
}

// Missing or mistyped members become empty text or port 0, and a value that is no object gives an
// empty station. Nothing is rejected here; the callers decide what is required.
Station stationFrom(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    return {o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("address")).toString(),
            o.value(QStringLiteral("port")).toInt()};
}

// Take lines pass true to record the stations before and after the change; outcome lines pass
// false, because they need no more than the station to match on and its result.
QJsonArray destinationsJson(const std::vector<Destination>& destinations, bool withBefore) {
    QJsonArray list;
    for (const Destination& d : destinations) {
        QJsonObject o = stationJson(d.station);
        o.insert(QStringLiteral("outcome"), outcomeText(d.outcome));
        if (!d.supersededBy.isEmpty())
            o.insert(QStringLiteral("supersededBy"), d.supersededBy);
        if (withBefore) {
            o.insert(QStringLiteral("before"), stationJson(d.before));
            o.insert(QStringLiteral("target"), stationJson(d.target));
        }
        list.append(o);
    }
    return list;
}

// All or nothing: one item that is no object or has an unknown outcome rejects the whole list. An
// empty array is valid and gives an empty list, while a missing one gives nullopt.
std::optional<std::vector<Destination>> destinationsFrom(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    std::vector<Destination> out;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isObject())
            return std::nullopt;
        const QJsonObject o = item.toObject();
        Destination d;
        d.station = stationFrom(o);
        const std::optional<Outcome> outcome = outcomeFromText(o.value(QStringLiteral("outcome")).toString());
        if (!outcome)
            return std::nullopt;
        d.outcome = *outcome;
        d.before = stationFrom(o.value(QStringLiteral("before")));
        d.target = stationFrom(o.value(QStringLiteral("target")));
        d.supersededBy = o.value(QStringLiteral("supersededBy")).toString();
        out.push_back(std::move(d));
    }
    return out;
}

// All three fields must agree, so two stations sharing an address but differing in port are kept
// apart.
bool sameStation(const Station& a, const Station& b) {
    return a.name == b.name && a.address == b.address && a.port == b.port;
}

// Destinations are matched by station, not by position, so an outcome line may list just some of
// them. Those not listed keep their state, and an outcome for an unknown station has no effect.
void applyOutcomes(Take& take, const std::vector<Destination>& outcomes) {
    for (const Destination& o : outcomes)
        for (Destination& d : take.destinations)
            if (sameStation(d.station, o.station)) {
                d.outcome = o.outcome;
                // Copied even when empty, so a later outcome also clears an earlier "superseded
                // by".
                d.supersededBy = o.supersededBy;
            }
}

// A record needs an id, a kind, a valid time and a readable destination list. The other members
// may be absent and then take their empty values, which matches takeLine leaving some of them out.
std::optional<Take> takeFrom(const QJsonObject& o) {
    Take t;
    t.id = o.value(QStringLiteral("id")).toString();
    t.kind = o.value(QStringLiteral("kind")).toString();
    t.time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    if (t.id.isEmpty() || t.kind.isEmpty() || !t.time.isValid())
        return std::nullopt;
    t.undoOf = o.value(QStringLiteral("undoOf")).toString();
    t.salvo = o.value(QStringLiteral("salvo")).toString();
    t.operatorName = o.value(QStringLiteral("operator")).toString();
    t.host = o.value(QStringLiteral("host")).toString();
    t.profile = o.value(QStringLiteral("profile")).toString();
    t.group = o.value(QStringLiteral("group")).toString();
    t.source = stationFrom(o.value(QStringLiteral("source")));
    t.refused = o.value(QStringLiteral("refused")).toBool();
    std::optional<std::vector<Destination>> destinations =
        destinationsFrom(o.value(QStringLiteral("destinations")));
    if (!destinations)
        return std::nullopt;
    t.destinations = std::move(*destinations);
    for (const QJsonValue& name : o.value(QStringLiteral("cannotUndo")).toArray())
        t.cannotUndo << name.toString();
    for (const QJsonValue& item : o.value(QStringLiteral("leftAlone")).toArray())
        t.leftAlone.push_back({item.toObject().value(QStringLiteral("name")).toString(),
                               item.toObject().value(QStringLiteral("now")).toString()});
    return t;
}

QString timeText(const QDateTime& time) {
    return time.toString(Qt::ISODateWithMs);
}

} // namespace

// The value indexes the table without a range check, so a new Outcome needs its text added there
// first.
QString outcomeText(Outcome outcome) {
    return QLatin1String(kOutcomeTexts[static_cast<int>(outcome)]);
}

QString leftAloneText(const LeftAlone& leftAlone) {
    if (leftAlone.now.isEmpty())
        return QStringLiteral("no report of our source since the take: left alone");
    return QStringLiteral("changed since the take (now ") + leftAlone.now + QStringLiteral("): left alone");
}

std::optional<Outcome> outcomeFromText(const QString& text) {
    for (int i = 0; i < int(std::size(kOutcomeTexts)); ++i)
        if (text == QLatin1String(kOutcomeTexts[i]))
            return static_cast<Outcome>(i);
    return std::nullopt;
}

// Compact JSON escapes line breaks inside strings, so the one added at the end is the only one in
// the record. The backward reader relies on that to find where records begin.
QByteArray takeLine(const Take& take) {
    QJsonObject o;
    o.insert(QStringLiteral("type"), QStringLiteral("take"));
    o.insert(QStringLiteral("id"), take.id);
    o.insert(QStringLiteral("kind"), take.kind);
    if (!take.undoOf.isEmpty())
        o.insert(QStringLiteral("undoOf"), take.undoOf);
    if (!take.salvo.isEmpty())
        o.insert(QStringLiteral("salvo"), take.salvo);
    o.insert(QStringLiteral("time"), timeText(take.time));
    o.insert(QStringLiteral("operator"), take.operatorName);
    o.insert(QStringLiteral("host"), take.host);
    o.insert(QStringLiteral("profile"), take.profile);
    o.insert(QStringLiteral("group"), take.group);
    o.insert(QStringLiteral("source"), stationJson(take.source));
    o.insert(QStringLiteral("refused"), take.refused);
    o.insert(QStringLiteral("destinations"), destinationsJson(take.destinations, true));
    if (!take.cannotUndo.isEmpty())
        o.insert(QStringLiteral("cannotUndo"), QJsonArray::fromStringList(take.cannotUndo));
    if (!take.leftAlone.empty()) {
        QJsonArray list;
        for (const LeftAlone& l : take.leftAlone)
            list.append(QJsonObject{{QStringLiteral("name"), l.name}, {QStringLiteral("now"), l.now}});
        o.insert(QStringLiteral("leftAlone"), list);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// Leaves the take's own line untouched: the file is only appended to, and takeId ties this line to
// the take when the history is read.
QByteArray outcomeLine(const QString& takeId, const QDateTime& time,
                       const std::vector<Destination>& destinations) {
    QJsonObject o;
    o.insert(QStringLiteral("type"), QStringLiteral("outcome"));
    o.insert(QStringLiteral("take"), takeId);
    o.insert(QStringLiteral("time"), timeText(time));
    o.insert(QStringLiteral("destinations"), destinationsJson(destinations, false));
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QString folder() {
    return SpecialFolders::instance().SpecialFolderPath(SpecialFolder::Windows) +
           QStringLiteral("/Konvel/takes");
}

QString fileFor(const QDate& month) {
    return folder() + QStringLiteral("/takes-") + month.toString(QStringLiteral("yyyy-MM")) +
           QStringLiteral(".jsonl");
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Prefers the account of the effective user id over the environment, which can say something else.
// USER and then USERNAME serve as fallbacks, and the result is empty when neither is set.
QString operatorName() {
#if defined(Q_OS_UNIX)
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
#endif
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("USERNAME") : user;
}

// Fixes the offset in the value so that the ISO text carries it, as in 14:00:00.000+02:00. A plain
// local time would be written without an offset and read differently under another time zone.
QDateTime now() {
    const QDateTime local = QDateTime::currentDateTime();
    return local.toOffsetFromUtc(local.offsetFromUtc());
}

#if defined(Q_OS_UNIX)
namespace {

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The history's folder, made owner-only (0700) where it is missing, its parents too, and opened
// without following a link at its last level: a planted link must not send records elsewhere.
// -1 with the reason when it cannot be.
int openHistoryFolder(const QString& dir, bool create, QString& reason) {
    // cleanPath also removes a trailing slash. With one, the system would resolve a link at the
    // last level despite O_NOFOLLOW.
    const QByteArray native = QFile::encodeName(QDir::cleanPath(dir));
    if (create) {
        // Every missing level, from the top.
        for (qsizetype at = native.indexOf('/', 1);; at = native.indexOf('/', at + 1)) {
            // The search starts at 1 to skip the root's slash. For /a/b/c the levels are /a, /a/b
            // and, when no slash is left, the whole path.
            const QByteArray level = at < 0 ? native : native.left(at);
            // An existing level is accepted as it is and keeps its mode. If it turns out to be a
            // file, a later mkdir or the open below fails.
            if (::mkdir(level.constData(), 0700) != 0 && errno != EEXIST) {
                reason = QStringLiteral("the folder '%1' could not be created: %2")
                             .arg(QFile::decodeName(level), errnoText(errno));
                return -1;
            }
            if (at < 0)
                break;
        }
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once because lstat may overwrite errno. The link test precedes the ENOTDIR
        // test, since opening a link with these flags can also report ENOTDIR.
        const int error = errno;
        struct stat info {};
        if (::lstat(native.constData(), &info) == 0 && S_ISLNK(info.st_mode))
            reason = QStringLiteral("the folder '%1' is a symbolic link").arg(dir);
        else if (error == ENOTDIR)
            reason = QStringLiteral("'%1' is not a folder").arg(dir);
        else
            reason = QStringLiteral("the folder '%1' cannot be opened: %2").arg(dir, errnoText(error));
    }
    return fd;
}

// A history file in its folder: never through a link, a regular file only, and an open that
// cannot block (a FIFO under the name would hold "Take Control" until someone read it). -1 with
// the reason when it cannot be opened.
int openHistoryFile(const QString& path, int flags, QString& reason) {
    const QFileInfo info(path);
    // The folder is created only when the file may be too, so reading an absent history leaves
    // nothing behind.
    const int folder = openHistoryFolder(info.absolutePath(), flags & O_CREAT, reason);
    if (folder < 0)
        return -1;
    // Opening relative to the folder's descriptor ties the file to the folder just checked, even
    // if the path is renamed in between. A file created here gets at most mode 0600.
    const int fd = ::openat(folder, QFile::encodeName(info.fileName()).constData(),
                            flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    // Kept before close, which may change errno.
    const int error = errno;
    ::close(folder);
    if (fd < 0) {
        reason = error == ELOOP   ? QStringLiteral("it is a symbolic link")
                 : error == ENXIO ? QStringLiteral("it is not a regular file (a FIFO, device or socket)")
                                  : errnoText(error);
        return -1;
    }
    struct stat st {};
    // Opening a FIFO for reading succeeds at once with O_NONBLOCK, so the kind of file must be
    // tested too. Asking the descriptor, not the path, tests the very file that was opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        reason = QStringLiteral("it is not a regular file (a FIFO, device or socket)");
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The caller owns the descriptor and must close it or hand it on.
    return fd;
}

} // namespace
#endif

bool append(const QString& path, const QByteArray& line, QString* error) {
#if defined(Q_OS_UNIX)
    QString reason;
    // Read access is needed besides writing, because the last byte is examined before the record
    // is added.
    const int fd = openHistoryFile(path, O_RDWR | O_APPEND | O_CREAT, reason);
    if (fd < 0) {
        if (error)
            *error = reason;
        return false;
    }
    // A record cut off by a kill (the kernel may stop a write between pages when the process is
    // killed) must not swallow the next one: after a line without its end, start a fresh line.
    QByteArray record = line;
    struct stat info {};
    // Starts as a line break so that an empty file, or a failed read of the last byte, adds no
    // extra one. After a cut-off record the new one is written as "\n{...}\n": the fragment
    // becomes a line of its own, which the reader counts as damaged.
    char last = '\n';
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1 &&
        last != '\n')
        record.prepend('\n');
    // One call: the record lands whole, never interleaved with another writer's.
    const ssize_t written = ::write(fd, record.constData(), size_t(record.size()));
    const int writeErrno = errno;
    ::close(fd);
    // A short write counts as failure although its bytes stay in the file; the next append then
    // finds no line end and starts a fresh line.
    if (written != ssize_t(record.size())) {
        if (error)
            *error =
                written < 0 ? errnoText(writeErrno) : QStringLiteral("only part of the record was written");
        return false;
    }
    return true;
#else
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("the folder '%1' could not be created").arg(dir);
        return false;
    }
    QFile file(path);
    // Without a buffer, a failed write shows in the result of write below instead of later, when
    // the file closes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(line) != line.size()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
#endif
}

bool openForReading(QFile& file, const QString& path, QString* error) {
#if defined(Q_OS_UNIX)
    QString reason;
    const int fd = openHistoryFile(path, O_RDONLY, reason);
    // AutoCloseHandle passes the descriptor to the QFile, which closes it from then on. If QFile
    // refuses it, it still belongs to this function and is closed here.
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) {
            ::close(fd);
            reason = file.errorString();
        }
        if (error)
            *error = reason;
        return false;
    }
    return true;
#else
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
#endif
}

// Lists the older month first, the order Index expects, and leaves out files that do not exist.
QStringList defaultFiles(const QDate& today) {
    QStringList files;
    // addMonths shortens the day where needed, so from the 31st of March it lands on the last day
    // of February and does not skip that month.
    for (const QDate& month : {today.addMonths(-1), today}) {
        const QString path = fileFor(month);
        if (QFileInfo::exists(path))
            files << path;
    }
    return files;
}

namespace {

// Splits a block read from the back of a history file into its whole lines, handed to `line`
// newest first with their offsets; what precedes the block's first line break may begin in the
// block before, so it is carried there, unless the block begins the file.
template <typename Line>
void splitFromBack(const QByteArray& data, qint64 blockStart, QByteArray& carry, Line&& line) {
    // For "ab\ncd\n" at blockStart 0, the break at 5 encloses nothing after it, the break at 2
    // yields "cd" with offset 3, and "ab" is left in carry. As the block begins the file, "ab" is
    // then handed out with offset 0.
    qsizetype end = data.size();
    while (end > 0) {
        const qsizetype brk = data.lastIndexOf('\n', end - 1);
        if (brk < 0) {
            carry = data.left(end);
            break;
        }
        // Empty lines are passed over here, so they do not count as damaged.
        if (end - brk - 1 > 0)
            line(blockStart + brk + 1, data.mid(brk + 1, end - brk - 1));
        end = brk;
    }
    if (blockStart == 0 && !carry.isEmpty()) {
        line(0, carry); // the file's first line
        carry.clear();
    }
}

} // namespace

// The paths must run from oldest to newest. m_fileIndex starts one past the last, and
// readPreviousBlock steps it down before opening a file.
Index::Index(const QStringList& paths)
    : m_paths(paths.mid(0, kMaxFiles))
    , m_fileIndex(int(m_paths.size())) {
    m_files.resize(size_t(m_paths.size()));
    for (qsizetype i = kMaxFiles; i < paths.size(); ++i)
        m_problems << QStringLiteral("'%1' was not read: too many files").arg(paths.at(i));
}

Index::~Index() = default;

// Packs a line's place into one number: offset in the low 36 bits, length in the next 22, file
// index from bit 58 up. File 1, offset 4096, length 200 becomes 1<<58 | 200<<36 | 4096. The fields
// are not masked, so parse must reject larger values first. A real line has at least one byte, so
// its spot is not 0, which take() reads as "no outcome".
Index::Spot Index::spot(int file, qint64 offset, qint64 length) {
    return (Spot(file) << 58) | (Spot(length) << 36) | Spot(offset);
}

Index::Entry& Index::entryAt(qsizetype row) const {
    return m_chunks[size_t(row / kChunk)][row % kChunk];
}

// Entries are stored in separate blocks of kChunk, so growing the index does not move those
// already stored. m_count is the row the new entry receives.
void Index::add(const Entry& entry) {
    if (m_count % kChunk == 0)
        m_chunks.push_back(std::make_unique<Entry[]>(size_t(kChunk)));
    m_chunks.back()[m_count % kChunk] = entry;
    ++m_count;
}

// Called when m_lines is empty; fills it with at least one line and returns true, or returns false
// once all files are used up. A block lying wholly inside one long line yields no lines, so the
// loop goes on to the block before it.
bool Index::readPreviousBlock() {
    while (true) {
        if (m_file && m_pos > 0) {
            const qint64 size = qMin(kBlockBytes, m_pos);
            m_pos -= size;
            // Seeks before each read because lineAt moves the position of the same QFile, so
            // take() may be called between two calls of parse().
            if (!m_file->seek(m_pos)) {
                m_pos = 0;
                continue;
            }
            QByteArray data = m_file->read(size);
            // Limits the memory a file without line breaks can take. The zero byte left in its
            // place is not valid JSON, so the line's beginning fails to parse and counts as one
            // damaged line.
            if (m_carry.size() > kMaxLineBytes) {
                // Too long to be a record: its end is dropped, its start counted once found.
                m_carry = QByteArray(1, '\0');
            }
            // The carried text follows this block in the file, so it goes behind it. The joined
            // data still starts at m_pos, which keeps the offsets right.
            data += m_carry;
            m_carry.clear();
            splitFromBack(data, m_pos, m_carry, [this](qint64 offset, QByteArray line) {
                m_lines.emplace_back(offset, std::move(line));
            });
            // Lines A, B, C arrive as C, B, A; turned round, the newest is at the back, where
            // parse takes it off cheaply.
            std::reverse(m_lines.begin(), m_lines.end());
            if (!m_lines.empty())
                return true;
            continue;
        }
        m_file = nullptr;
        // Drops any remainder so that a line cannot run from one file into another.
        m_carry.clear();
        if (m_fileIndex <= 0)
            return false;
        --m_fileIndex;
        auto file = std::make_unique<QFile>();
        QString reason;
        if (!openForReading(*file, m_paths.at(m_fileIndex), &reason)) {
            m_problems << QStringLiteral("'%1' was not read: %2").arg(m_paths.at(m_fileIndex), reason);
            continue;
        }
        // The size is taken once, so records appended after this point are not part of the index.
        m_pos = file->size();
        m_file = file.get();
        // The QFile stays open for the life of the index, since lineAt needs it to read lines
        // again. The slot of a file that could not be opened stays empty.
        m_files[size_t(m_fileIndex)] = std::move(file);
    }
}

// The budget counts lines, damaged ones included, so a caller can spread the work over several
// calls. Reading backwards across files also joins an outcome to a take from the month before.
void Index::parse(int budget) {
    // m_lines holds a block's lines newest last; they are taken from the back.
    for (; budget > 0; --budget) {
        if (m_lines.empty() && !readPreviousBlock()) {
            m_finished = true;
            m_pending.clear(); // outcomes whose take was never found
            return;
        }
        const auto [offset, line] = std::move(m_lines.back());
        m_lines.pop_back();
        // An offset beyond 36 bits would spill into the length field of a Spot. kMaxLineBytes must
        // likewise stay below 1<<22.
        if (line.size() > kMaxLineBytes || offset > (qint64(1) << 36) - 1) {
            ++m_damaged;
            continue;
        }
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
            ++m_damaged;
            continue;
        }
        const QJsonObject o = doc.object();
        const QString type = o.value(QStringLiteral("type")).toString();
        // m_fileIndex is still the file of this line, because the next file is opened only after
        // m_lines has run empty.
        const Spot here = spot(m_fileIndex, offset, line.size());
        if (type == QLatin1String("outcome")) {
            const QString id = o.value(QStringLiteral("take")).toString();
            // The destinations are parsed just to test them; the index keeps the position, and
            // take() parses the text again.
            if (id.isEmpty() || !destinationsFrom(o.value(QStringLiteral("destinations")))) {
                ++m_damaged;
                continue;
            }
            m_pending[id].push_back(here);
        } else if (type == QLatin1String("take")) {
            const std::optional<Take> take = takeFrom(o);
            if (!take) {
                ++m_damaged;
                continue;
            }
            Entry entry;
            entry.take = here;
            if (auto it = m_pending.find(take->id); it != m_pending.end()) {
                // The pending list is newest first, so the front is the latest word. It sits in
                // the entry itself, and a side table holds the older ones for takes that have
                // several.
                entry.outcome = it->front();
                // m_count is the row that add() is about to assign, so this must come before
                // add().
                if (it->size() > 1)
                    m_olderOutcomes.insert(m_count, std::vector<Spot>(it->begin() + 1, it->end()));
                m_pending.erase(it);
            }
            add(entry);
        } else {
            // Valid JSON with an unknown type is counted as damaged too.
            ++m_damaged;
        }
    }
}

// Undoes the packing of spot(). Gives nullopt for a file that was not opened, or when fewer bytes
// come back than were indexed, for instance after the file was shortened.
std::optional<QByteArray> Index::lineAt(Spot at) const {
    const size_t file = size_t(at >> 58);
    const qint64 length = qint64((at >> 36) & ((Spot(1) << 22) - 1));
    const qint64 offset = qint64(at & ((Spot(1) << 36) - 1));
    QFile* f = file < m_files.size() ? m_files[file].get() : nullptr;
    if (!f || !f->seek(offset))
        return std::nullopt;
    QByteArray line = f->read(length);
    if (line.size() != length)
        return std::nullopt;
    return line;
}

// Row 0 is the newest take. Each call reads and parses the lines again, so the index stays small
// at the cost of file access per row.
std::optional<Take> Index::take(qsizetype row) const {
    if (row < 0 || row >= m_count)
        return std::nullopt;
    const Entry& entry = entryAt(row);
    const std::optional<QByteArray> line = lineAt(entry.take);
    if (!line)
        return std::nullopt;
    std::optional<Take> take = takeFrom(QJsonDocument::fromJson(*line).object());
    if (!take)
        return std::nullopt;
    // An outcome line that can no longer be read is skipped, and the take keeps what the other
    // lines say.
    auto apply = [&take](Spot at, const Index& index) {
        if (const std::optional<QByteArray> text = index.lineAt(at))
            if (auto d = destinationsFrom(
                    QJsonDocument::fromJson(*text).object().value(QStringLiteral("destinations"))))
                applyOutcomes(*take, *d);
    };
    // Oldest first, so the newest word on each destination counts.
    if (auto it = m_olderOutcomes.constFind(row); it != m_olderOutcomes.constEnd())
        for (auto r = it->rbegin(); r != it->rend(); ++r)
            apply(*r, *this);
    // The newest outcome goes last. With lines A, B, C in file order, the side table holds C's
    // predecessors as B, A; they are applied as A, B, and then C overrides both.
    if (entry.outcome)
        apply(entry.outcome, *this);
    return take;
}

// Reads everything at once: parse runs until the index is done, then the takes are collected
// newest first. A take whose line cannot be read again is left out.
ReadResult read(const QStringList& paths) {
    Index index(paths);
    while (!index.done())
        index.parse(1 << 30);
    ReadResult result;
    result.takes.reserve(size_t(index.size()));
    for (qsizetype row = 0; row < index.size(); ++row)
        if (std::optional<Take> take = index.take(row))
            result.takes.push_back(std::move(*take));
    result.damagedLines = index.damagedLines();
    return result;
}

} // namespace TakeHistory
