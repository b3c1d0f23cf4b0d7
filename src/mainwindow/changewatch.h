#pragma once
// Changes made elsewhere: a destination whose station reports another source than it last
// reported on the same link, one that this panel did not send it within the take's answer window
// (another panel did, or the station's own desk). Learned from the reports the panel receives
// anyway; nothing goes on the wire for it.
//
// The first source report of every link (also after a reconnect) only says where the station
// stands. A flagged destination keeps a badge on its tile until the operator acknowledges it;
// each change is also kept in a short list of recent changes and written to the history as an
// "external" record. Only linkable destinations (those whose stations report a source) count.

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>

class GroupView;
class TakeTracker;
class cEndpoint;
class uEndPoint;

struct ExternalChange {
    QDateTime at;        // the local time the report arrived
    QString destination; // the destination's name
    QString from;        // what it reported before, as a report is named ("no source" for none)
    QString to;          // what it reports now
    QPointer<cEndpoint> record;
    // "North FM → Studio B, not from this panel (14:03:12)"
    QString text() const;
    // What the badge says to assistive tools and in the tile's tooltip.
    QString description() const;
};

class ChangeWatch : public QObject {
    Q_OBJECT
public:
    // The recent changes kept for the fleet list; the history keeps them all.
    static constexpr int kRecentKept = 500;

    ChangeWatch(GroupView* view, TakeTracker* tracker, QObject* parent = nullptr);

    // Newest first.
    const std::deque<ExternalChange>& recent() const { return m_recent; }
    // Destinations flagged and not acknowledged yet.
    int unacknowledged() const { return int(m_flagged.size()); }
    bool flagged(const cEndpoint* record) const { return record && m_flagged.contains(record); }
    // Takes the badges away; the recent changes and the history stay.
    void acknowledge(const cEndpoint* record);
    void acknowledgeAll();

signals:
    void changeSeen(const ExternalChange& change);
    // A badge went away.
    void acknowledged();

private:
    // What a destination's station has reported on its present link.
    struct Seen {
        QPointer<uEndPoint> tile;
        quint32 session = 0;
        quint32 reports = 0; // the record's count of source reports last looked at
        bool baseline = false;
        QString key;
        QString address;
        qint32 port = 0;
    };
    struct Flag {
        QPointer<cEndpoint> record;
        QPointer<uEndPoint> tile;
        QString description;
    };
    void onTileCreated(uEndPoint* tile, bool isSource, int index);
    void onReply(uEndPoint* tile);
    void flag(uEndPoint* tile, cEndpoint* record, const Seen& before);

    QPointer<GroupView> m_view;
    TakeTracker* m_tracker = nullptr;
    QHash<const cEndpoint*, Seen> m_seen;
    QHash<const cEndpoint*, Flag> m_flagged;
    std::deque<ExternalChange> m_recent;
};
