#include "mainwindow/monitoring.h"

#include <QCoreApplication>

#include "endpoint/endpoint.h"
#include "link/endpointlink.h"
#include "mainwindow/groupview.h"
#include "support/debuglog.h"
#include "tile/endpointtile.h"

HealthMonitor::HealthMonitor(GroupView* view, QObject* parent)
    : QObject(parent)
    , m_view(view) {
    Q_ASSERT(view);
    connect(view, &GroupView::tileCreated, this, &HealthMonitor::onTileCreated);
    tmrHealthCheck.setObjectName(QStringLiteral("tmrHealthCheck"));
    tmrHealthCheck.setInterval(kHealthCheckIntervalMs);
    connect(&tmrHealthCheck, &QTimer::timeout, this, &HealthMonitor::tick);
    tmrHealthCheck.start();
}

HealthMonitor::~HealthMonitor() = default;

void HealthMonitor::onTileCreated(uEndPoint* tile, bool, int) {
    // Every connection, reconnections included, is followed by a status request. The tile raises
    // the event itself, so it is alive while the handler runs.
    connect(tile, &uEndPoint::ConnectionConnected, this, [tile] { tile->CheckEndpointStatus(); });
}

void HealthMonitor::visit(uEndPoint* tile) {
    const QPointer<uEndPoint> guard(tile);
    const QPointer<cEndpoint> r = tile->Endpoint();
    if (!r)
        return;
    // Read and clear before probing, so a reply to this probe counts at the next tick.
    const bool healthy = r->isHealthy();
    r->SetRespondingState(healthy);
    if (!r)
        return;
    r->setIsHealthy(false);
    if (!guard)
        return;
    guard->HealthCheck();
    if (guard)
        guard->UpdateConnectedState();
}

void HealthMonitor::tick() {
    // The tick runs pending events; a tick due meanwhile would judge part of the tiles over a
    // shortened interval and probe them twice. It is dropped: the next one comes in 10 seconds.
    if (m_ticking)
        return;
    m_ticking = true;
    DebugPrint(QStringLiteral("Start tmrHealthCheck_Timer"), dbmNormal, qnIndent);
    // One event pass after all the probes, not one per probe: each pass polls every socket,
    // and a pass per send froze the window for seconds on large networks.
    bool passOwed = false;
    {
        const EndpointLink::DeferredEventPass deferred;
        for (int i = 1; m_view && i <= m_view->highestSourceIndex(); ++i) {
            if (uEndPoint* tile = m_view->sourceTile(i))
                visit(tile);
        }
        for (int n = 2; m_view && n <= m_view->highestDestinationIndex(); ++n) {
            if (uEndPoint* tile = m_view->destinationTile(n))
                visit(tile);
        }
        passOwed = deferred.owed();
    }
    if (passOwed) {
        const QPointer<HealthMonitor> self(this);
        QCoreApplication::processEvents(); // anything may run here, a redraw or the window's end
        if (!self)
            return;
    }
    DebugPrint(QStringLiteral("Finish tmrHealthCheck_Timer"), dbmNormal, qnOutdent);
    m_ticking = false;
}
