/*
 * Watches destination tiles for source changes that this panel did not send. A tile's replies lead
 * to onReply, which compares the record's newest report with the last one kept for it. A
 * difference that the tracker does not claim goes on to flag, which badges the tile, notes the
 * change and announces it. Both tables are keyed by the record, not the tile, so a pending badge
 * survives a redraw and ends when it is acknowledged or the record is destroyed.
 */
#include "mainwindow/changewatch.h"

#include <QSysInfo>

#include "endpoint/endpoint.h"
#include "general/takehistory.h"
#include "mainwindow/groupview.h"
#include "mainwindow/takereport.h"
#include "support/debuglog.h"
#include "tile/endpointtile.h"

namespace {

// The dialects whose stations report a source.
bool reportsSource(const cEndpoint& r) {
    const qint32 mode = r.EndpointMode();
    return !r.IPAddress().isEmpty() &&
           (mode == modeOnderaNet35 || mode == modeRAZSplitMaster || mode == modeRAZSplitSlave);
}

// An empty address and the "No Conn found" text count as the same state, so passing from one to
// the other is no change.
bool namesNoSource(const QString& address) {
    return address.isEmpty() || address == QLatin1String("No Conn found");
}

// A text station names a port only for a split master; its reports are told apart by the address
// alone.
qint32 reportedPort(const cEndpoint& r) {
    return r.EndpointMode() == modeOnderaNet35 ? 0 : r.SourcePort();
}

// The address is lower-cased, so a report that differs only in case compares equal: "Cam1" with
// port 9000 gives "cam1:9000". No source gives an empty key.
QString reportKey(const cEndpoint& r) {
    if (namesNoSource(r.SourceName()))
        return QString();
    return r.SourceName().toLower() + QLatin1Char(':') + QString::number(reportedPort(r));
}

QString clock(const QDateTime& at) {
    return at.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

QString ExternalChange::text() const {
    return QStringLiteral("%1 \u2192 %2, not from this panel (%3)").arg(destination, to, clock(at));
}

QString ExternalChange::description() const {
    return QStringLiteral("Changed elsewhere at %1: from %2 to %3, not from this panel. A click on the "
                          "badge, or \u201cAcknowledge changes\u201d in the fleet list, acknowledges it.")
        .arg(clock(at), from, to);
}

ChangeWatch::ChangeWatch(GroupView* view, TakeTracker* tracker, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_tracker(tracker) {
    if (view)
        connect(view, &GroupView::tileCreated, this, &ChangeWatch::onTileCreated);
}

void ChangeWatch::onTileCreated(uEndPoint* tile, bool isSource, int) {
    if (isSource || !tile)
        return;
    // The connections live as long as this object and the tile do, so the slots test a guarded
    // pointer instead of holding a raw one.
    const QPointer<uEndPoint> guard(tile);
    connect(tile, &uEndPoint::DataRecieved, this, [this, guard](const QString&) {
        if (guard)
            onReply(guard);
    });
    connect(tile, &uEndPoint::changeBadgeClicked, this, [this, guard] {
        if (guard)
            acknowledge(guard->Endpoint());
    });
    // The record is bound right after the tile is announced: a drawing made again shows the
    // badges that are not acknowledged yet.
    connect(
        tile, &uEndPoint::connectedStateChanged, this,
        [this, guard] {
            if (!guard || !guard->Endpoint())
                return;
            const auto it = m_flagged.find(guard->Endpoint());
            if (it == m_flagged.end())
                return;
            // Acknowledging clears the badge through this pointer, so it has to follow the record
            // to its new tile.
            it->tile = guard;
            guard->setChangeBadge(it->description);
        },
        Qt::SingleShotConnection);
}

void ChangeWatch::onReply(uEndPoint* tile) {
    cEndpoint* r = tile->Endpoint();
    if (!r || !reportsSource(*r))
        return;
    auto it = m_seen.find(r);
    if (it == m_seen.end()) {
        it = m_seen.insert(r, Seen{});
        // The keys are raw pointers: a record created later at the same address must not inherit
        // this state. Connected once per record, on its first entry.
        connect(r, &QObject::destroyed, this, [this, r] {
            m_seen.remove(r);
            m_flagged.remove(r);
        });
    }
    Seen& seen = *it;
    // Another tile, or the same one linked again: a new link, whose first report is no change.
    if (seen.tile != tile || seen.session != tile->linkSession()) {
        seen.tile = tile;
        seen.session = tile->linkSession();
        // Only the baseline mark is dropped. The report count stays, so the new link's baseline
        // waits for a report that moves the count.
        seen.baseline = false;
    }
    if (r->SourceReports() == seen.reports)
        return; // an answer, no report of a source
    seen.reports = r->SourceReports();
    const QString key = reportKey(*r);
    // Without a baseline even an equal key goes on, because the baseline still has to be set
    // below.
    if (seen.baseline && key == seen.key)
        return;
    // Copied before the fields are overwritten, since flag needs the old and the new values.
    const Seen before = seen;
    seen.key = key;
    seen.address = namesNoSource(r->SourceName()) ? QString() : r->SourceName();
    seen.port = reportedPort(*r);
    if (!before.baseline) {
        seen.baseline = true;
        return;
    }
    // The new values are already stored, so a change sent from here becomes the base of the next
    // comparison. Without a tracker, each change counts as external.
    if (m_tracker && m_tracker->sentLately(*r))
        return; // what this panel sent it
    flag(tile, r, before);
}

void ChangeWatch::flag(uEndPoint* tile, cEndpoint* r, const Seen& before) {
    const Seen& now = m_seen[r];
    ExternalChange change;
    change.at = QDateTime::currentDateTime();
    change.destination = r->endpointName();
    change.from = m_tracker ? m_tracker->reportedText(before.address, before.port) : before.address;
    change.to = m_tracker ? m_tracker->reportedText(now.address, now.port) : now.address;
    change.record = r;
    m_recent.push_front(change);
    while (m_recent.size() > size_t(kRecentKept))
        m_recent.pop_back();
    const QString description = change.description();
    // Replaces an earlier flag of the same record: after A to B to C the badge tells only of B to
    // C, while the recent list gets both.
    m_flagged.insert(r, {r, tile, description});
    tile->setChangeBadge(description);
    DebugPrint(QStringLiteral("Changed elsewhere: ") + change.destination + QStringLiteral(" reports ") + change.to +
                   QStringLiteral(" (was ") + change.from + QStringLiteral(")"),
               dbmNormal);

    if (m_tracker) {
        const TakeContext context = m_tracker->context();
        TakeHistory::Take record;
        record.id = TakeHistory::newId();
        record.kind = QStringLiteral("external");
        record.time = TakeHistory::now();
        record.host = QSysInfo::machineHostName();
        record.profile = context.profile;
        record.group = context.group;
        const TakeHistory::Station to{m_tracker->sourceNameFor(now.address, now.port), now.address, now.port};
        record.source = to;
        TakeHistory::Destination d;
        d.station = {r->endpointName(), r->IPAddress(), r->IPPort()};
        d.outcome = TakeHistory::Outcome::Reported;
        d.before = {m_tracker->sourceNameFor(before.address, before.port), before.address, before.port};
        d.target = to;
        record.destinations.push_back(std::move(d));
        m_tracker->record(record);
    }
    // Raised last, so handlers find the badge, the recent list and the history already updated.
    emit changeSeen(change);
}

void ChangeWatch::acknowledge(const cEndpoint* record) {
    const auto it = m_flagged.find(record);
    if (it == m_flagged.end())
        return;
    if (it->tile)
        it->tile->setChangeBadge(QString());
    // Erased only after the badge is cleared, as the iterator is invalid from here on.
    m_flagged.erase(it);
    emit acknowledged();
}

void ChangeWatch::acknowledgeAll() {
    if (m_flagged.isEmpty())
        return;
    for (const Flag& f : std::as_const(m_flagged))
        if (f.tile)
            f.tile->setChangeBadge(QString());
    m_flagged.clear();
    // One signal covers the whole set, and none is raised when nothing was flagged.
    emit acknowledged();
}
