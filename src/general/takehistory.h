#pragma once
// The history of takes: one JSON object per line in $XDG_STATE_HOME/Konvel/takes/takes-YYYY-MM.jsonl.
//
// A take (or a refused one, or an undo) is one "take" record. Outcomes learned later go in as a
// later "outcome" record that names the take's id; a file is only ever appended to. Each record
// is written with one write() on a file opened for appending. A program killed in the middle of
// that call may leave the start of its record (the kernel can stop between pages); the next
// record then begins on a line of its own, and readers skip the fragment as a damaged line. No
// password or other secret is part of a record.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace TakeHistory {

// Reported: an external record's destination, which reported a source this panel did not send.
enum class Outcome { Waiting, Confirmed, Diverged, NoAnswer, NotSent, Superseded, Reported };
// "waiting", "confirmed", "diverged", "no answer", "not sent", "superseded", "reported".
QString outcomeText(Outcome outcome);
std::optional<Outcome> outcomeFromText(const QString& text);

struct Station {
    QString name;
    QString address;
    qint32 port = 0;
};

struct Destination {
    Station station;
    Outcome outcome = Outcome::Waiting;
    // The source it reported just before the take: address and port as reported (port 0: none
    // reported), name when it is one of the group's sources. Empty address: nothing known.
    Station before;
    // Where it was sent (an undo sends each destination its own source).
    Station target;
    // Superseded: the id of the newer take that re-targeted it before this one settled.
    QString supersededBy;
};

// A destination an undo left alone: its station reports something else than the take sent.
struct LeftAlone {
    QString name;
    QString now; // what it reports now, as shown; empty: no report since the take
};
// "changed since the take (now X): left alone", or for no report since the take
// "no report of our source since the take: left alone".
QString leftAloneText(const LeftAlone& leftAlone);

struct Take {
    QString id;
    // "take", "undo", "salvo" (a salvo's recall), or "external": a destination that reported a
    // source this panel did not send it (one destination, `before` the source it reported until
    // then, `target` the new one; `source` is the new one too, and no operator: the change was
    // made elsewhere).
    QString kind = QStringLiteral("take");
    QString undoOf;                        // the take an undo puts back
    QString salvo;                         // the salvo recalled
    QDateTime time;
    QString operatorName;
    QString host;
    QString profile;
    QString group;
    Station source;
    bool refused = false;
    std::vector<Destination> destinations;
    QStringList cannotUndo; // names an undo could not put back
    std::vector<LeftAlone> leftAlone; // an undo's destinations moved since the take
};

// Record lines, each ending in "\n".
QByteArray takeLine(const Take& take);
QByteArray outcomeLine(const QString& takeId, const QDateTime& time, const std::vector<Destination>& destinations);

// $XDG_STATE_HOME/Konvel/takes and the file of a month in it.
QString folder();
QString fileFor(const QDate& month);
// A fresh id for a take.
QString newId();
// The login name of the operator, and the time now with its zone offset.
QString operatorName();
QDateTime now();

// Appends one record, whole, to the month's file (creating folder and file, owner-only). The
// file must be a regular file and is never reached through a symbolic link, neither at its name
// nor at its folder; the open never blocks. False with a text saying why when it could not.
bool append(const QString& path, const QByteArray& line, QString* error);
// Opens a history file for reading on the same terms.
bool openForReading(QFile& file, const QString& path, QString* error);

struct ReadResult {
    std::vector<Take> takes; // newest first, later outcomes applied
    int damagedLines = 0;
};
// Reads the files given (oldest first) through an Index, skipping lines that are not records.
ReadResult read(const QStringList& paths);
// The current and the previous month's files, oldest first (those that exist).
QStringList defaultFiles(const QDate& today);

// The history as an index, for a viewer that must stay small whatever the files' size: where
// each take's record lies and where its outcomes lie, 16 bytes a take; a take is read from its
// file again when it is shown. The files are read backwards in blocks, so the newest takes come
// first whatever the files' size.
class Index {
public:
    // Lines longer than this are counted as damaged.
    static constexpr qint64 kMaxLineBytes = (qint64(1) << 22) - 1;
    static constexpr int kMaxFiles = 63;
    static constexpr qint64 kBlockBytes = 256 * 1024;

    explicit Index(const QStringList& paths);
    ~Index();
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;

    // Indexes up to `budget` more lines.
    void parse(int budget);
    bool done() const { return m_finished; }
    int damagedLines() const { return m_damaged; }
    const QStringList& problems() const { return m_problems; }
    // Takes indexed so far, newest first.
    qsizetype size() const { return m_count; }
    // The take at a row with its later outcomes applied, read from its file again; nothing when
    // the file no longer holds it there.
    std::optional<Take> take(qsizetype row) const;

private:
    // File (6 bits), length (22 bits) and offset (36 bits) of one line; 0: none.
    using Spot = quint64;
    struct Entry {
        Spot take = 0;
        Spot outcome = 0; // the newest outcome
    };
    static constexpr qsizetype kChunk = 65536;

    static Spot spot(int file, qint64 offset, qint64 length);
    std::optional<QByteArray> lineAt(Spot at) const;
    bool readPreviousBlock();
    void add(const Entry& entry);
    Entry& entryAt(qsizetype row) const;

    QStringList m_paths;
    std::vector<std::unique_ptr<QFile>> m_files; // kept open to read the rows shown
    int m_fileIndex = 0;
    QFile* m_file = nullptr;
    qint64 m_pos = 0;
    QByteArray m_carry;
    std::vector<std::pair<qint64, QByteArray>> m_lines; // offset and text, in file order
    bool m_finished = false;
    int m_damaged = 0;
    QStringList m_problems;
    std::vector<std::unique_ptr<Entry[]>> m_chunks;
    qsizetype m_count = 0;
    // Outcome records of takes not reached yet (newest first), and the older outcomes of a take
    // that has more than one (rare: each record holds every destination).
    QHash<QString, std::vector<Spot>> m_pending;
    QHash<qsizetype, std::vector<Spot>> m_olderOutcomes;
};

} // namespace TakeHistory
