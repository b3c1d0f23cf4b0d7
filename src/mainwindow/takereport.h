#pragma once
// The take report: what became of each destination of the last "Take Control" (or undo), learned
// from the replies the panel receives anyway, and the record of it in the history of takes.
//
// Only a source report that arrives after a destination's command was written counts for it (a
// probe's "+OK" is an answer of the link, not a report of a source):
// - confirmed: the latest such report names the source it was sent;
// - diverged: the latest such report names another source (or none);
// - no answer: no such report within the answer window (two health ticks);
// - superseded: a newer take re-targeted it before this one settled;
// - not sent: its command never went out (link down, a display, a refused take).
// A take settles once every destination has reported and none has reported again for the settle
// window, or when the answer window closes. A take that a newer one replaces in the report keeps
// settling in the background and writes its outcomes when it does. After settling, the report
// keeps following what the stations report now.

#include <QDateTime>
#include <QElapsedTimer>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "mainwindow/selection.h"
#include "general/takehistory.h"

class GroupView;
class uEndPoint;

struct TakeContext {
    QString profile;
    QString group;
    int groupIndex = 0;
};

class TakeTracker : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnswerWindowMs = 20000;
    static constexpr int kSettleWindowMs = 3000;

    TakeTracker(GroupView* view, std::function<TakeContext()> context, QObject* parent = nullptr);
    ~TakeTracker() override;

    // For takes that start from now on.
    void setAnswerWindow(int milliseconds) { m_answerWindowMs = milliseconds; }
    void setSettleWindow(int milliseconds) { m_settleWindowMs = milliseconds; }
    // Where records go; by default the month's file under the state folder.
    void setHistoryFile(std::function<QString()> file) { m_historyFile = std::move(file); }

    void onTakeStarting(const TakeAttempt& attempt);
    void onCommandGoing(uEndPoint* tile);
    void onTakeFinished(const TakeAttempt& attempt);

    bool hasTake() const { return m_run != nullptr; }
    const TakeHistory::Take& take() const;
    int groupIndex() const;
    // "Studio C → 5 destinations: 4 confirmed, 1 no answer", "Refused: nothing was sent".
    QString summary() const;
    bool settled() const;
    // Older takes still settling behind the one reported.
    int takesSettlingBehind() const;

    // What the station of destination row i reports now, from reports received after its command:
    // the source, "answers, but reported no source", the state word when it does not answer,
    // or "since changed to X (hh:mm:ss)" when it moved after the take settled.
    QString reportsNow(size_t row) const;
    // Whether the record is a destination of the take reported.
    bool concerns(const cEndpoint* record) const;

    // Whether the last take can be put back now, and if not, why.
    bool canUndo(int currentGroupIndex, QString* why) const;
    // The destinations to send back; the names of those that cannot be; those whose stations
    // report something else than the take sent, which are left alone.
    std::vector<RouteBack> undoPlan(QStringList& cannot, std::vector<TakeHistory::LeftAlone>* leftAlone = nullptr) const;

    // Whether the record's latest report names a source this panel sent that destination within
    // the answer window: a take's, an undo's, any command that went out through commandGoing.
    bool sentLately(const cEndpoint& record) const;
    // A reported source as the report names it: the group's source name, else the address (and
    // port), "no source" for none.
    QString reportedText(const QString& address, qint32 port) const;
    // The name of the group's source at that address and port; for port 0, of the one source at
    // the address. Empty for none, or several without a port.
    QString sourceNameFor(const QString& address, qint32 port) const;
    TakeContext context() const { return m_context ? m_context() : TakeContext{}; }
    // Appends a record to the history by the same writer as the takes' records.
    void record(const TakeHistory::Take& take);

signals:
    void changed();
    // The history could not be written: once per run.
    void historyFailed(const QString& message);

private:
    struct Follow;
    struct Run;
    void watch(Run* run, size_t index, uEndPoint* tile);
    void onReply(Run* run, size_t index);
    void onTileCreated(uEndPoint* tile, bool isSource, int number);
    void settle(Run* run);
    void settleIfDone(Run* run);
    void armSettle(Run* run);
    void writeRecord(const QByteArray& line);
    void begin(const TakeAttempt& attempt);
    void prune();

    QPointer<GroupView> m_view;
    std::function<TakeContext()> m_context;
    std::function<QString()> m_historyFile;
    int m_answerWindowMs = kAnswerWindowMs;
    int m_settleWindowMs = kSettleWindowMs;

    std::unique_ptr<Run> m_run;                  // the take reported
    std::vector<std::unique_ptr<Run>> m_behind;  // older takes still settling
    bool m_historyFailureShown = false;

    // What this panel sent each destination lately, until when it counts as ours (m_clock).
    struct Sent {
        QPointer<cEndpoint> record;
        TakeTarget target;
        qint64 until = 0;
    };
    QMultiHash<const cEndpoint*, Sent> m_sent;
    QElapsedTimer m_clock;
};
