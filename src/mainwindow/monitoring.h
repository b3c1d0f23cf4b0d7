#pragma once
// Keeps the tiles of the drawn group up to date: a health tick every 10 seconds turns "did the
// station send anything since the last tick" into the record's responding state and probes every
// station again; a link that connects is asked for its status at once.

#include <QObject>
#include <QPointer>
#include <QTimer>

class GroupView;
class uEndPoint;

class HealthMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr int kHealthCheckIntervalMs = 10000;

    // The timer starts here and is never stopped, restarted or changed.
    explicit HealthMonitor(GroupView* view, QObject* parent = nullptr);
    ~HealthMonitor() override;

    // One health-check tick: sources from 1, then destinations from 2, in number order.
    void tick();

    const QTimer& healthCheckTimer() const { return tmrHealthCheck; }

private:
    void onTileCreated(uEndPoint* tile, bool isSource, int index);
    void visit(uEndPoint* tile);

    QPointer<GroupView> m_view;
    QTimer tmrHealthCheck;
    bool m_ticking = false;
};
