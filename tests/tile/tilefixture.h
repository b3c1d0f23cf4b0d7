#pragma once
// Shared pieces of the tile tests: the window stand-in (TestTileHost), a reader of this test's
// debug log lines (LogCapture), waiting with a deadline, and a record as the loader leaves it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <memory>

#include "endpoint/endpoint.h"
#include "logcapture.h"
#include "testtilehost.h"
#include "testwait.h"

using TestWait::waitUntil;

// A record as the loader would leave it.
inline std::unique_ptr<cEndpoint> makeRecord(const QString& name, qint32 mode, const QString& address,
                                             qint32 port, qint32 type = endpointDestination) {
    auto record = std::make_unique<cEndpoint>();
    record->setEndpointName(name);
    record->setEndpointMode(mode);
    record->setIPAddress(address);
    record->storeIPPort(port);
    record->setEndpointType(type);
    record->isEndpointVisible(1);
    return record;
}
