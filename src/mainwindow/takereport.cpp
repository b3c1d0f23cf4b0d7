/*
 * Follows a take from the moment its commands go out until every destination has a final outcome,
 * and works out how to put it back. begin turns the attempt into a history record and listens to
 * the destination tiles; replies then move single outcomes, and closeWindow makes them final when
 * the answer window ends, when no outcome is open any more or when another take begins. m_targets
 * and m_take.destinations are parallel lists joined by index, so they must be filled together and
 * keep their order. onTakeFinished writes the take line, and closeWindow adds the outcome line
 * after it.
 */
#include "mainwindow/takereport.h"

#include <QHostInfo>
#include <QSysInfo>

#include "endpoint/endpoint.h"
#include "mainwindow/groupview.h"
#include "support/debuglog.h"
#include "tile/endpointtile.h"

using TakeHistory::Outcome;

namespace {

// Whether the station's last report names the source it was sent. A text station reports a
// port only for a split-master source; without one the record keeps the port of an earlier
// report, which says nothing about this one.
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

// The default history file is worked out again at each write, so a panel left running moves on to
// the file for the new date by itself.
TakeTracker::TakeTracker(GroupView* view, std::function<TakeContext()> context, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_context(std::move(context))
    , m_historyFile([] { return TakeHistory::fileFor(QDate::currentDate()); }) {
    m_window.setSingleShot(true);
    connect(&m_window, &QTimer::timeout, this, &TakeTracker::closeWindow);
    if (view)
        connect(view, &GroupView::tileCreated, this, &TakeTracker::onTileCreated);
}

// Ends the connections while the members their handlers use still exist.
TakeTracker::~TakeTracker() {
    stopWatching();
}

void TakeTracker::stopWatching() {
    for (Watch& w : m_watches)
        disconnect(w.connection);
    m_watches.clear();
}

// Finds the name of a source by what a station reported. Port 0 matches on the address alone, and
// the first tile that fits wins; an empty result means that no source tile fits.
QString TakeTracker::sourceNameFor(const QString& address, qint32 port) const {
    if (address.isEmpty() || !m_view)
        return QString();
    for (int i = 1; i <= m_view->highestSourceIndex(); ++i) {
        const uEndPoint* tile = m_view->sourceTile(i);
        const cEndpoint* r = tile ? tile->Endpoint() : nullptr;
        if (r && r->IPAddress().compare(address, Qt::CaseInsensitive) == 0 && (port == 0 || r->IPPort() == port))
            return r->endpointName();
    }
    return QString();
}

// Starts the record of a new take. The old take must be closed first, because closeWindow writes
// its outcome line from m_take, which is replaced further down.
void TakeTracker::begin(const TakeAttempt& attempt) {
    if (m_has && !m_settled)
        closeWindow(); // the previous take's outcomes are final now
    stopWatching();
    m_window.stop();

    const TakeContext context = m_context ? m_context() : TakeContext{};
    m_has = true;
    m_settled = false;
    m_groupIndex = context.groupIndex;
    m_targets = attempt.targets;

    TakeHistory::Take take;
    take.id = TakeHistory::newId();
    take.kind = attempt.undo ? QStringLiteral("undo") : QStringLiteral("take");
    // m_take is still the previous take here, so its id can be linked. It must be read before the
    // new record is moved in.
    if (attempt.undo && m_take.kind == QLatin1String("take"))
        take.undoOf = m_take.id;
    take.time = TakeHistory::now();
    take.operatorName = TakeHistory::operatorName();
    take.host = QSysInfo::machineHostName();
    take.profile = context.profile;
    take.group = context.group;
    take.source = {attempt.sourceName, attempt.sourceAddress, attempt.sourcePort};
    take.refused = attempt.refused;
    take.cannotUndo = attempt.cannotUndo;
    for (const TakeTarget& t : attempt.targets) {
        TakeHistory::Destination d;
        d.station = {t.name, t.address, t.port};
        d.before = {sourceNameFor(t.beforeAddress, t.beforePort), t.beforeAddress, t.beforePort};
        d.target = {t.targetName, t.targetAddress, t.targetPort};
        // Refused takes and displays are final from the start; only the destinations left waiting
        // are watched below.
        d.outcome = (attempt.refused || t.mode == modeDisplay) ? Outcome::NotSent : Outcome::Waiting;
        take.destinations.push_back(std::move(d));
    }
    m_take = std::move(take);
    // Listening starts before the first command: an answer may come while the others go out.
    for (size_t i = 0; i < m_targets.size(); ++i)
        if (m_take.destinations[i].outcome == Outcome::Waiting)
            watch(i, m_targets[i].tile);
}

// While m_starting is set, settleIfDone does nothing. Otherwise a quick answer from the first
// station could close the take before the other commands are out and before its take line is
// written.
void TakeTracker::onTakeStarting(const TakeAttempt& attempt) {
    begin(attempt);
    m_starting = true;
}

void TakeTracker::onTakeFinished(const TakeAttempt& attempt) {
    // An attempt that finishes without a start call still gets its record here.
    if (!m_starting)
        begin(attempt);
    m_starting = false;
    // What actually went out decides "not sent".
    for (size_t i = 0; i < m_targets.size() && i < attempt.targets.size(); ++i) {
        m_targets[i].sent = attempt.targets[i].sent;
        if (!attempt.targets[i].sent)
            m_take.destinations[i].outcome = Outcome::NotSent;
    }
    // The take line goes out before settling, since settling may write the outcome line at once.
    // The timer runs only if something is still open after that.
    writeRecord(TakeHistory::takeLine(m_take));
    settleIfDone();
    if (!m_settled)
        m_window.start(m_answerWindowMs);
    emit changed();
}

void TakeTracker::watch(size_t index, uEndPoint* tile) {
    if (!tile)
        return;
    Watch w;
    w.tile = tile;
    w.record = m_targets[index].record;
    w.number = m_targets[index].number;
    // The handler keeps the index and not the target, so stopWatching must run before m_targets is
    // replaced; a late reply would otherwise be credited to a destination of the next take.
    w.connection = connect(tile, &uEndPoint::DataRecieved, this, [this, index](const QString&) { onReply(index); });
    m_watches.push_back(std::move(w));
}

void TakeTracker::onTileCreated(uEndPoint* tile, bool isSource, int) {
    // A new drawing makes new tiles for the same records: keep listening to them.
    if (isSource || m_settled || !tile)
        return;
    for (size_t i = 0; i < m_targets.size(); ++i) {
        const Outcome o = m_take.destinations[i].outcome;
        // Diverged destinations are followed as well, because a later report can still confirm
        // them. Tiles are matched by record, as the new tile has no other tie to the take.
        if ((o == Outcome::Waiting || o == Outcome::Diverged) && m_targets[i].record &&
            tile->Endpoint() == m_targets[i].record)
            watch(i, tile);
    }
}

void TakeTracker::onReply(size_t index) {
    if (m_settled || index >= m_targets.size())
        return;

    TakeHistory::Destination& d = m_take.destinations[index];
    // Confirmed is final, so a station that later moves to another source does not change this
    // take. Diverged is not: a station may first report its old source, become diverged, and turn
    // confirmed with its next report.
    if (d.outcome == Outcome::Confirmed || d.outcome == Outcome::NotSent)
        return;
    const cEndpoint* r = m_targets[index].record;
    if (!r)
        return;
    // The station reports its source: on the one it was sent, or (for now) on another.
    const Outcome now = reportsTarget(*r, m_targets[index]) ? Outcome::Confirmed : Outcome::Diverged;
    if (now == d.outcome)
        return;
    d.outcome = now;
    settleIfDone();
    emit changed();
}

// Closes the take early once nothing can change. One diverged destination is enough to keep it
// open until the timer ends; a take without destinations closes at once.
void TakeTracker::settleIfDone() {
    if (m_settled || m_starting)
        return;
    for (const TakeHistory::Destination& d : m_take.destinations)
        if (d.outcome == Outcome::Waiting || d.outcome == Outcome::Diverged)
            return;
    // Everything is final before the window closed.
    m_window.stop();
    closeWindow();
}

void TakeTracker::closeWindow() {
    if (m_settled)
        return;
    // Set first, so that a reply or a second call arriving during the steps below returns early.
    m_settled = true;
    m_window.stop();
    stopWatching();
    bool any = false;
    for (TakeHistory::Destination& d : m_take.destinations) {
        // Silence becomes no answer, while a diverged outcome stands as it is.
        if (d.outcome == Outcome::Waiting)
            d.outcome = Outcome::NoAnswer;
        any = any || d.outcome != Outcome::NotSent;
    }
    // When nothing was sent there is nothing to add to the take line.
    if (any)
        writeRecord(TakeHistory::outcomeLine(m_take.id, TakeHistory::now(), m_take.destinations));
    emit changed();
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
    if (!m_has)
        return QString();
    if (m_take.refused)
        return QStringLiteral("Refused: nothing was sent");
    // Indexed by the value of Outcome, so the array must grow if an outcome is added, and the list
    // further down must name it to have it shown.
    int counts[5] = {};
    for (const TakeHistory::Destination& d : m_take.destinations)
        ++counts[static_cast<int>(d.outcome)];
    const int n = int(m_take.destinations.size());
    const QString head = m_take.kind == QLatin1String("undo")
                             ? QStringLiteral("Undo")
                             : (m_take.source.name.isEmpty() ? QStringLiteral("No source") : m_take.source.name);
    QString text = head + QStringLiteral(" \u2192 %1 destination%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
    QStringList parts;
    for (Outcome o : {Outcome::Confirmed, Outcome::Diverged, Outcome::NoAnswer, Outcome::NotSent, Outcome::Waiting})
        if (const int c = counts[static_cast<int>(o)])
            parts << QStringLiteral("%1 %2").arg(c).arg(TakeHistory::outcomeText(o));
    if (!parts.isEmpty())
        text += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    if (!m_take.cannotUndo.isEmpty())
        text += QStringLiteral("; %1 cannot be put back").arg(m_take.cannotUndo.size());
    return text;
}

// The checks run from the general to the particular, and the first that fails gives the reason. An
// undo cannot itself be undone.
bool TakeTracker::canUndo(int currentGroupIndex, QString* why) const {
    auto no = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!m_has)
        return no(QStringLiteral("There is no take to undo yet"));
    if (m_take.kind == QLatin1String("undo"))
        return no(QStringLiteral("The last take was an undo"));
    if (m_take.refused)
        return no(QStringLiteral("The last take was refused: nothing was sent"));
    if (currentGroupIndex != m_groupIndex)
        return no(QStringLiteral("The last take was made in group \u201c%1\u201d").arg(m_take.group));
    QStringList cannot;
    // A trial run of the plan: one destination that can be put back is enough, even if others
    // cannot.
    if (undoPlan(cannot).empty())
        return no(QStringLiteral("No destination of the last take can be put back"));
    if (why)
        *why = QStringLiteral("Puts the destinations of the last take back on the sources they reported before");
    return true;
}

// Looks everything up in the view as it is now, so the result holds only until the tiles are drawn
// again.
std::vector<RouteBack> TakeTracker::undoPlan(QStringList& cannot) const {
    std::vector<RouteBack> plan;
    if (!m_has || !m_view)
        return plan;
    for (size_t i = 0; i < m_targets.size(); ++i) {
        const TakeHistory::Destination& d = m_take.destinations[i];
        if (!m_targets[i].sent)
            continue; // nothing was changed there
        // Its tile now: the same record, maybe drawn again.
        int number = 0;
        uEndPoint* tile = nullptr;
        // Destination tiles are numbered from 2, source tiles from 1.
        for (int n = 2; n <= m_view->highestDestinationIndex(); ++n) {
            uEndPoint* t = m_view->destinationTile(n);
            if (t && m_targets[i].record && t->Endpoint() == m_targets[i].record) {
                tile = t;
                number = n;
                break;
            }
        }
        const cEndpoint* source = nullptr;
        // Without an earlier address the loop does not run, and the destination ends up among
        // those that cannot be put back.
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
        // Name, port and mode come from the source's present record, not from what was stored with
        // the take.
        plan.push_back({tile, number, source->endpointName(), source->IPAddress(), source->IPPort(),
                        source->EndpointMode()});
    }
    return plan;
}
