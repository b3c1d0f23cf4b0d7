#include "mainwindow/takereport.h"

#include <QHash>
#include <QHostInfo>
#include <QSysInfo>

#include "endpoint/endpoint.h"
#include "mainwindow/groupview.h"
#include "support/debuglog.h"
#include "tile/endpointtile.h"

using TakeHistory::Outcome;

namespace {

// Whether the station's last report names the source it was sent. A text station reports a
// port only for a split-master source, so for any other its address alone decides.
bool reportsTarget(const cEndpoint& r, const TakeTarget& t) {
    // SourceName is matched against the address that was sent, ignoring case. A record whose
    // connstatus is not 1 confirms nothing, whatever source it still holds.
    if (r.connstatus() != 1 || r.SourceName().compare(t.targetAddress, Qt::CaseInsensitive) != 0)
        return false;
    if (r.EndpointMode() == modeOnderaNet35 && t.targetMode != modeRAZSplitMaster)
        return true;
    // Port 0 leaves the address to decide alone. For a target port of 5000, a report of 0 or 5000
    // confirms, while 5001 is another source on the same address and counts as diverged.
    return r.SourcePort() == 0 || r.SourcePort() == t.targetPort;
}

} // namespace

// One destination of a take, as its station has answered since its command.
struct TakeTracker::Follow {
    QPointer<uEndPoint> tile;
    QPointer<cEndpoint> record;
    QMetaObject::Connection connection;
    bool commanded = false; // its command is being or has been written
    quint32 seen = 0;       // the record's count of source reports last looked at
    bool answered = false;  // any reply after the command
    bool reported = false;  // a source report after the command
    bool confirms = false;  // the latest such report names the source sent
    QString address;        // what the latest such report named
    qint32 port = 0;
    QDateTime at;
    bool final = false;
    // What it settled on, and a later report that moved it from there.
    QString settledKey;
    QString movedKey;
    QString movedTo;
    QDateTime movedAt;
};

struct TakeTracker::Run {
    TakeHistory::Take take;
    std::vector<TakeTarget> targets;
    std::vector<Follow> follows;
    // Where each record's rows are, so a command or report finds them without a search of all.
    QMultiHash<const cEndpoint*, size_t> rowsOf;
    int groupIndex = 0;
    bool starting = false; // the commands are going out
    bool settled = false;
    QTimer answer;
    QTimer quiet; // the settle window after the last report
    ~Run() {
        for (Follow& f : follows)
            QObject::disconnect(f.connection);
    }
};

namespace {

// Tells reports apart by what they name; a text station names no port but a split master's.
QString reportKey(const cEndpoint& r, bool confirms) {
    if (confirms)
        return QStringLiteral("=");
    // Never empty, so no source at all is a key too, not the "nothing moved" of Follow::movedKey.
    QString key = QLatin1Char('>') + r.SourceName().toLower();
    if (r.EndpointMode() != modeOnderaNet35)
        key += QLatin1Char(':') + QString::number(r.SourcePort());
    return key;
}

bool namesNoSource(const QString& address) {
    return address.isEmpty() || address == QLatin1String("No Conn found");
}

} // namespace

TakeTracker::TakeTracker(GroupView* view, std::function<TakeContext()> context, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_context(std::move(context))
    , m_historyFile([] { return TakeHistory::fileFor(QDate::currentDate()); }) {
    if (view)
        connect(view, &GroupView::tileCreated, this, &TakeTracker::onTileCreated);
    m_clock.start();
}

TakeTracker::~TakeTracker() = default;

const TakeHistory::Take& TakeTracker::take() const {
    static const TakeHistory::Take none;
    return m_run ? m_run->take : none;
}

int TakeTracker::groupIndex() const {
    return m_run ? m_run->groupIndex : 0;
}

bool TakeTracker::settled() const {
    return !m_run || m_run->settled;
}

int TakeTracker::takesSettlingBehind() const {
    int n = 0;
    for (const auto& run : m_behind)
        n += run->settled ? 0 : 1;
    return n;
}

QString TakeTracker::sourceNameFor(const QString& address, qint32 port) const {
    if (address.isEmpty() || !m_view)
        return QString();
    // Without a port only the one source at the address is named: of several, any would be a guess.
    const cEndpoint* found = nullptr;
    for (int i = 1; i <= m_view->highestSourceIndex(); ++i) {
        const uEndPoint* tile = m_view->sourceTile(i);
        const cEndpoint* r = tile ? tile->Endpoint() : nullptr;
        if (!r || r->IPAddress().compare(address, Qt::CaseInsensitive) != 0)
            continue;
        if (port != 0 && r->IPPort() == port)
            return r->endpointName();
        if (port == 0) {
            if (found)
                return QString();
            found = r;
        }
    }
    return found ? found->endpointName() : QString();
}

QString TakeTracker::reportedText(const QString& address, qint32 port) const {
    if (namesNoSource(address))
        return QStringLiteral("no source");
    const QString name = sourceNameFor(address, port);
    if (!name.isEmpty())
        return name;
    return port ? address + QLatin1Char(':') + QString::number(port) : address;
}

void TakeTracker::prune() {
    std::erase_if(m_behind, [](const std::unique_ptr<Run>& run) { return run->settled; });
}

void TakeTracker::begin(const TakeAttempt& attempt) {
    // An undo names the take it puts back: the one reported so far.
    const QString undoOf = attempt.undo && m_run && m_run->take.kind != QLatin1String("undo") ? m_run->take.id : QString();
    prune();
    // The take reported so far keeps settling behind the new one.
    if (m_run && !m_run->settled)
        m_behind.push_back(std::move(m_run));
    m_run.reset();

    const TakeContext context = m_context ? m_context() : TakeContext{};
    auto run = std::make_unique<Run>();
    Run* r = run.get();
    r->groupIndex = context.groupIndex;
    r->targets = attempt.targets;
    r->answer.setSingleShot(true);
    r->quiet.setSingleShot(true);
    connect(&r->answer, &QTimer::timeout, this, [this, r] { settle(r); });
    connect(&r->quiet, &QTimer::timeout, this, [this, r] { settle(r); });

    TakeHistory::Take take;
    take.id = TakeHistory::newId();
    take.kind = attempt.undo              ? QStringLiteral("undo")
                : attempt.salvo.isEmpty() ? QStringLiteral("take")
                                          : QStringLiteral("salvo");
    take.undoOf = undoOf;
    take.salvo = attempt.salvo;
    take.time = TakeHistory::now();
    take.operatorName = TakeHistory::operatorName();
    take.host = QSysInfo::machineHostName();
    take.profile = context.profile;
    take.group = context.group;
    take.source = {attempt.sourceName, attempt.sourceAddress, attempt.sourcePort};
    take.refused = attempt.refused;
    take.cannotUndo = attempt.cannotUndo;
    take.leftAlone = attempt.leftAlone;
    for (const TakeTarget& t : attempt.targets) {
        TakeHistory::Destination d;
        d.station = {t.name, t.address, t.port};
        d.before = {sourceNameFor(t.beforeAddress, t.beforePort), t.beforeAddress, t.beforePort};
        d.target = {t.targetName, t.targetAddress, t.targetPort};
        d.outcome = (attempt.refused || t.mode == modeDisplay) ? Outcome::NotSent : Outcome::Waiting;
        take.destinations.push_back(std::move(d));
    }
    r->take = std::move(take);
    r->follows.resize(r->targets.size());
    m_run = std::move(run);
    // Listening starts before the first command: an answer may come while the others go out.
    for (size_t i = 0; i < r->targets.size(); ++i) {
        Follow& f = r->follows[i];
        f.record = r->targets[i].record;
        if (const cEndpoint* record = r->targets[i].record.data())
            r->rowsOf.insert(record, i);
        if (r->take.destinations[i].outcome == Outcome::Waiting)
            watch(r, i, r->targets[i].tile);
        else
            f.final = true;
    }
}

void TakeTracker::onTakeStarting(const TakeAttempt& attempt) {
    const qint64 now = m_clock.elapsed();
    for (auto it = m_sent.begin(); it != m_sent.end();)
        it = (it->until <= now || !it->record) ? m_sent.erase(it) : std::next(it);
    begin(attempt);
    m_run->starting = true;
}

void TakeTracker::onCommandGoing(uEndPoint* tile) {
    const cEndpoint* record = tile ? tile->Endpoint() : nullptr;
    if (!record || !m_run)
        return;
    // An older take still waiting on this destination: the newer command takes it over.
    if (tile->ConnectedToRemote()) {
        for (const auto& run : m_behind) {
            if (run->settled)
                continue;
            for (auto it = run->rowsOf.constFind(record); it != run->rowsOf.cend() && it.key() == record;
                 ++it) {
                const size_t i = it.value();
                Follow& f = run->follows[i];
                if (f.final || f.record != record)
                    continue;
                f.final = true;
                disconnect(f.connection);
                run->take.destinations[i].outcome = Outcome::Superseded;
                run->take.destinations[i].supersededBy = m_run->take.id;
            }
        }
    }
    for (auto it = m_run->rowsOf.constFind(record); it != m_run->rowsOf.cend() && it.key() == record; ++it) {
        Follow& f = m_run->follows[it.value()];
        if (f.record == record && !f.final) {
            f.commanded = true;
            f.seen = record->SourceReports();
            m_sent.insert(record, {f.record, m_run->targets[it.value()], m_clock.elapsed() + m_answerWindowMs});
        }
    }
}

bool TakeTracker::sentLately(const cEndpoint& record) const {
    const qint64 now = m_clock.elapsed();
    for (auto it = m_sent.constFind(&record); it != m_sent.cend() && it.key() == &record; ++it)
        if (it->record == &record && it->until > now && reportsTarget(record, it->target))
            return true;
    return false;
}

void TakeTracker::record(const TakeHistory::Take& take) {
    writeRecord(TakeHistory::takeLine(take));
}

void TakeTracker::onTakeFinished(const TakeAttempt& attempt) {
    if (!m_run || !m_run->starting)
        begin(attempt);
    Run* r = m_run.get();
    r->starting = false;
    // What actually went out decides "not sent".
    for (size_t i = 0; i < r->targets.size() && i < attempt.targets.size(); ++i) {
        r->targets[i].sent = attempt.targets[i].sent;
        if (!attempt.targets[i].sent) {
            // Not sent: a report of that source would not be ours.
            if (const cEndpoint* record = r->targets[i].record.data())
                for (auto it = m_sent.find(record); it != m_sent.end() && it.key() == record;)
                    it = it->target.targetAddress == r->targets[i].targetAddress &&
                                 it->target.targetPort == r->targets[i].targetPort
                             ? m_sent.erase(it)
                             : std::next(it);
            r->take.destinations[i].outcome = Outcome::NotSent;
            r->follows[i].final = true;
            r->follows[i].commanded = false;
            disconnect(r->follows[i].connection);
        }
    }
    // Replies that came in while the commands went out are not outcomes yet: the take's record
    // says waiting for all but the settled ones, and the outcome record tells how they settle.
    TakeHistory::Take record = r->take;
    for (size_t i = 0; i < record.destinations.size() && i < r->follows.size(); ++i)
        if (!r->follows[i].final)
            record.destinations[i].outcome = Outcome::Waiting;
    writeRecord(TakeHistory::takeLine(record));
    r->answer.start(m_answerWindowMs);
    settleIfDone(r);
    armSettle(r);
    // Older takes that the commands just superseded may be complete now.
    for (const auto& run : m_behind)
        settleIfDone(run.get());
    emit changed();
}

void TakeTracker::watch(Run* run, size_t index, uEndPoint* tile) {
    if (!tile)
        return;
    Follow& f = run->follows[index];
    disconnect(f.connection);
    f.tile = tile;
    f.connection = connect(tile, &uEndPoint::DataRecieved, this, [this, run, index](const QString&) { onReply(run, index); });
}

void TakeTracker::onTileCreated(uEndPoint* tile, bool isSource, int) {
    // A new drawing makes new tiles for the same records: keep listening to them. The tile is
    // bound to its record right after it is announced.
    if (isSource || !tile)
        return;
    const QPointer<uEndPoint> guard(tile);
    connect(
        tile, &uEndPoint::connectedStateChanged, this, [this, guard] {
            if (!guard || !guard->Endpoint())
                return;
            auto rewatch = [&](Run* run) {
                for (size_t i = 0; i < run->follows.size(); ++i) {
                    const Follow& f = run->follows[i];
                    const bool listening = !f.final || (run == m_run.get() && run->targets[i].sent);
                    if (listening && f.record && guard->Endpoint() == f.record)
                        watch(run, i, guard);
                }
            };
            if (m_run)
                rewatch(m_run.get());
            for (const auto& run : m_behind)
                if (!run->settled)
                    rewatch(run.get());
        },
        Qt::SingleShotConnection);
}

void TakeTracker::onReply(Run* run, size_t index) {
    if (index >= run->follows.size())
        return;
    Follow& f = run->follows[index];
    const cEndpoint* r = f.record;
    if (!r)
        return;
    if (!f.commanded) {
        f.seen = r->SourceReports(); // before its command: says nothing about it
        return;
    }
    const bool newReport = r->SourceReports() != f.seen;
    f.seen = r->SourceReports();
    const bool firstAnswer = !f.answered;
    f.answered = true;
    if (!newReport) {
        if (firstAnswer)
            emit changed(); // it answers, still without a report
        return;
    }
    f.reported = true;
    f.confirms = reportsTarget(*r, run->targets[index]);
    f.address = r->SourceName();
    f.port = r->SourcePort();
    f.at = QDateTime::currentDateTimeUtc(); // shown in local time; UTC is cheap per reply
    const Outcome settledOn = run->take.destinations[index].outcome;
    if (f.final) {
        // Settled: the report says where it is now, the outcome stays.
        if (settledOn != Outcome::Confirmed && settledOn != Outcome::Diverged) {
            if (run == m_run.get())
                emit changed();
            return;
        }
        const QString key = reportKey(*r, f.confirms);
        if (key == f.settledKey) {
            f.movedTo.clear();
            f.movedKey.clear();
        } else if (key != f.movedKey) {
            // A repeat of the same report is no new move: the time stays that of the first.
            f.movedKey = key;
            f.movedTo = f.confirms ? run->take.destinations[index].target.name : reportedText(f.address, f.port);
            if (f.movedTo.isEmpty())
                f.movedTo = reportedText(f.address, f.port);
            f.movedAt = f.at;
        }
        if (run == m_run.get())
            emit changed();
        return;
    }
    run->take.destinations[index].outcome = f.confirms ? Outcome::Confirmed : Outcome::Diverged;
    armSettle(run);
    if (run == m_run.get())
        emit changed();
}

void TakeTracker::armSettle(Run* run) {
    if (run->settled || run->starting)
        return;
    // Every destination waited on has reported: settle unless one reports again meanwhile.
    for (const Follow& f : run->follows)
        if (!f.final && !f.reported)
            return;
    run->quiet.start(m_settleWindowMs);
}

void TakeTracker::settleIfDone(Run* run) {
    if (run->settled || run->starting)
        return;
    for (const Follow& f : run->follows)
        if (!f.final)
            return;
    settle(run); // nothing left to wait for
}

void TakeTracker::settle(Run* run) {
    if (run->settled)
        return;
    run->settled = true;
    run->answer.stop();
    run->quiet.stop();
    const bool shown = run == m_run.get();
    bool any = false;
    for (size_t i = 0; i < run->follows.size(); ++i) {
        Follow& f = run->follows[i];
        TakeHistory::Destination& d = run->take.destinations[i];
        if (!f.final) {
            f.final = true;
            d.outcome = !f.reported ? Outcome::NoAnswer : f.confirms ? Outcome::Confirmed : Outcome::Diverged;
            if (f.reported && f.record)
                f.settledKey = reportKey(*f.record, f.confirms);
        }
        // Behind the reported take nothing more is shown.
        if (!shown)
            disconnect(f.connection);
        any = any || d.outcome != Outcome::NotSent;
    }
    if (any)
        writeRecord(TakeHistory::outcomeLine(run->take.id, TakeHistory::now(), run->take.destinations));
    if (shown)
        emit changed();
}

bool TakeTracker::concerns(const cEndpoint* record) const {
    return m_run && record && m_run->rowsOf.contains(record);
}

QString TakeTracker::reportsNow(size_t row) const {
    if (!m_run || row >= m_run->follows.size())
        return QString();
    const Follow& f = m_run->follows[row];
    const TakeHistory::Destination& d = m_run->take.destinations[row];
    const cEndpoint* r = f.record;
    if (!m_run->targets[row].sent || !r)
        return QStringLiteral("\u2014");
    if (d.outcome == Outcome::Superseded)
        return QStringLiteral("followed by a newer take");
    if (!f.movedTo.isEmpty())
        return QStringLiteral("since changed to %1 (%2)")
            .arg(f.movedTo, f.movedAt.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    if (r->connstatus() != 1) {
        const QString word = cEndpoint::stateWord(r->connstatus());
        return f.reported ? QStringLiteral("%1 (last reported %2)").arg(word, reportedText(f.address, f.port)) : word;
    }
    if (f.reported)
        return reportedText(f.address, f.port);
    if (f.answered)
        return QStringLiteral("answers, but reported no source");
    return QStringLiteral("no reply yet");
}

void TakeTracker::writeRecord(const QByteArray& line) {
    const QString path = m_historyFile ? m_historyFile() : QString();
    QString error;
    if (!path.isEmpty() && TakeHistory::append(path, line, &error))
        return;
    // Each failure is logged, but the signal is sent once, as the flag is never reset. A missing
    // path counts as a failure too, with an empty error text.
    DebugPrint(QStringLiteral("Take history: could not write to '") + path + QStringLiteral("': ") + error, dbmNormal);
    if (m_historyFailureShown)
        return;
    m_historyFailureShown = true;
    emit historyFailed(QStringLiteral("The take history could not be written to '") + path + QStringLiteral("' (") +
                       error + QStringLiteral(").\nTakes still happen; they are not recorded until this is mended."));
}

QString TakeTracker::summary() const {
    if (!m_run)
        return QString();
    const TakeHistory::Take& take = m_run->take;
    if (take.refused)
        return QStringLiteral("Refused: nothing was sent");
    int counts[7] = {};
    for (const TakeHistory::Destination& d : take.destinations)
        ++counts[static_cast<int>(d.outcome)];
    const int n = int(take.destinations.size());
    const QString head = take.kind == QLatin1String("undo")    ? QStringLiteral("Undo")
                         : take.kind == QLatin1String("salvo") ? QStringLiteral("Salvo \u201c%1\u201d").arg(take.salvo)
                         : take.source.name.isEmpty()          ? QStringLiteral("No source")
                                                               : take.source.name;
    QString text = head + QStringLiteral(" \u2192 %1 destination%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
    QStringList parts;
    for (Outcome o : {Outcome::Confirmed, Outcome::Diverged, Outcome::NoAnswer, Outcome::Superseded, Outcome::NotSent,
                      Outcome::Waiting})
        if (const int c = counts[static_cast<int>(o)])
            parts << QStringLiteral("%1 %2").arg(c).arg(TakeHistory::outcomeText(o));
    if (!parts.isEmpty())
        text += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    if (!take.cannotUndo.isEmpty())
        text += QStringLiteral("; %1 cannot be put back").arg(take.cannotUndo.size());
    if (!take.leftAlone.empty())
        text += QStringLiteral("; %1 left alone").arg(take.leftAlone.size());
    return text;
}

bool TakeTracker::canUndo(int currentGroupIndex, QString* why) const {
    auto no = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!m_run)
        return no(QStringLiteral("There is no take to undo yet"));
    const TakeHistory::Take& take = m_run->take;
    if (take.kind == QLatin1String("undo"))
        return no(QStringLiteral("The last take was an undo"));
    if (take.refused)
        return no(QStringLiteral("The last take was refused: nothing was sent"));
    if (currentGroupIndex != m_run->groupIndex)
        return no(QStringLiteral("The last take was made in group \u201c%1\u201d").arg(take.group));
    QStringList cannot;
    if (undoPlan(cannot).empty())
        return no(QStringLiteral("No destination of the last take can be put back"));
    if (why)
        *why = QStringLiteral("Puts the destinations of the last take back on the sources they reported before");
    return true;
}

std::vector<RouteBack> TakeTracker::undoPlan(QStringList& cannot, std::vector<TakeHistory::LeftAlone>* leftAlone) const {
    std::vector<RouteBack> plan;
    if (!m_run || !m_view)
        return plan;
    const Run& run = *m_run;
    // Each record's tile now (the same record, maybe drawn again), looked up once for all: a take
    // of thousands asked this of every tile for every destination.
    QHash<const cEndpoint*, std::pair<uEndPoint*, int>> tiles;
    for (int n = m_view->highestDestinationIndex(); n >= 2; --n)
        if (uEndPoint* t = m_view->destinationTile(n); t && t->Endpoint())
            tiles.insert(t->Endpoint(), {t, n}); // the lowest number wins, as the search from 2 found it
    for (size_t i = 0; i < run.targets.size(); ++i) {
        const TakeHistory::Destination& d = run.take.destinations[i];
        const Follow& f = run.follows[i];
        if (!run.targets[i].sent)
            continue; // nothing was changed there
        // Only a destination whose latest report names what this take sent is ours to move.
        if (!f.reported || !f.confirms) {
            if (leftAlone)
                leftAlone->push_back({d.station.name, f.reported ? reportedText(f.address, f.port) : QString()});
            continue;
        }
        int number = 0;
        uEndPoint* tile = nullptr;
        if (run.targets[i].record) {
            const auto found = tiles.constFind(run.targets[i].record.data());
            if (found != tiles.constEnd()) {
                tile = found->first;
                number = found->second;
            }
        }
        const cEndpoint* source = nullptr;
        for (int s = 1; !d.before.address.isEmpty() && s <= m_view->highestSourceIndex(); ++s) {
            const uEndPoint* st = m_view->sourceTile(s);
            const cEndpoint* r = st ? st->Endpoint() : nullptr;
            if (r && r->IPAddress().compare(d.before.address, Qt::CaseInsensitive) == 0 &&
                (d.before.port == 0 || r->IPPort() == d.before.port)) {
                source = r;
                break;
            }
        }
        if (!tile || !source) {
            cannot << d.station.name;
            continue;
        }
        plan.push_back({tile, number, source->endpointName(), source->IPAddress(), source->IPPort(),
                        source->EndpointMode()});
    }
    return plan;
}
