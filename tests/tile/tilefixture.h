#pragma once
// Shared pieces of the tile tests: the window stand-in (TestTileHost), a reader of this test's
// debug log lines, and waiting with a deadline.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "endpoint/endpoint.h"
#include "outside/appservices.h"
#include "support/debuglog.h"
#include "testtilehost.h"
#include "testwait.h"

// Turns the debug log on into a folder of its own; lines() gives the messages with their
// indentation (timestamps cut off).
class LogCapture {
public:
    LogCapture() {
        resetDebugLogForTests();
        AppServices::instance().setDebugLevel(5);
        AppServices::instance().setDebugPath(m_dir.path());
    }
    ~LogCapture() {
        AppServices::instance().setDebugLevel(0);
        AppServices::instance().setDebugPath(QString());
        resetDebugLogForTests();
    }
    QStringList lines() const {
        QFile file(currentDebugLogFile());
        QStringList out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QString& line : QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"))) {
            if (line.size() > 9)
                out << line.mid(9); // "hh:mm:ss "
        }
        return out;
    }
    // Messages without indentation.
    QStringList messages() const {
        QStringList out;
        for (const QString& line : lines())
            out << line.trimmed();
        return out;
    }

private:
    QTemporaryDir m_dir;
};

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
