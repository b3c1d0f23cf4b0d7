#pragma once
// The take report: what became of each destination of the last "Take Control" (or undo), learned
// from the replies the panel receives anyway, and the record of it in the history of takes.
//
// A destination is confirmed when its station reports the source it was sent after the command,
// diverged when it reports another one, no answer when it reports nothing within the answer
// window (two health ticks), not sent when its command never went out (link down, a display, a
// refused take).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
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

    TakeTracker(GroupView* view, std::function<TakeContext()> context, QObject* parent = nullptr);
    ~TakeTracker() override;

    void setAnswerWindow(int milliseconds) { m_answerWindowMs = milliseconds; }
    // Where records go; by default the month's file under the state folder.
    void setHistoryFile(std::function<QString()> file) { m_historyFile = std::move(file); }

    void onTakeStarting(const TakeAttempt& attempt);
    void onTakeFinished(const TakeAttempt& attempt);

    bool hasTake() const { return m_has; }
    const TakeHistory::Take& take() const { return m_take; }
    int groupIndex() const { return m_groupIndex; }
    // "Studio C → 5 destinations: 4 confirmed, 1 no answer", "Refused: nothing was sent".
    QString summary() const;
    bool settled() const { return m_settled; }

    // Whether the last take can be put back now, and if not, why.
    bool canUndo(int currentGroupIndex, QString* why) const;
    // The destinations to send back, and the names of those that cannot be.
    std::vector<RouteBack> undoPlan(QStringList& cannot) const;

signals:
    void changed();
    // The history could not be written: once per run.
    void historyFailed(const QString& message);

private:
    struct Watch {
        QPointer<uEndPoint> tile;
        QPointer<cEndpoint> record;
        int number = 0;
        QMetaObject::Connection connection;
    };
    void watch(size_t index, uEndPoint* tile);
    void onReply(size_t index);
    void onTileCreated(uEndPoint* tile, bool isSource, int number);
    void closeWindow();
    void settleIfDone();
    void writeRecord(const QByteArray& line);
    QString sourceNameFor(const QString& address, qint32 port) const;
    void stopWatching();
    void begin(const TakeAttempt& attempt);

    QPointer<GroupView> m_view;
    std::function<TakeContext()> m_context;
    std::function<QString()> m_historyFile;
    int m_answerWindowMs = kAnswerWindowMs;
    QTimer m_window;

    bool m_has = false;
    bool m_settled = true;
    bool m_starting = false; // the commands are going out
    int m_groupIndex = 0;
    TakeHistory::Take m_take;
    std::vector<TakeTarget> m_targets;
    std::vector<Watch> m_watches;
    bool m_historyFailureShown = false;
};
