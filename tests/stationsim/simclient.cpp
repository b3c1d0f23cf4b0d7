/*
 * Waits by turning the event loop, so that sockets and simulated stations in the same thread can
 * make progress. Client collects what its socket receives through readyRead, which needs a running
 * loop, so its waiting methods go through waitFor(). writeGroupFixture() fills the port
 * placeholders of a template with ports from freePorts() and writes the result for a test to load.
 */
#include "simclient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>
#include <memory>
#include <vector>

#include "testworld.h"

namespace SimTest {

// Sleeps only inside the event loop, so every arrival is handled as it comes (a sleeping
// wait would join fragments that were sent apart).
bool waitFor(const std::function<bool()>& pred, int ms) {
    const QDeadlineTimer deadline(ms);
    QTimer wake;
    // Wakes a quiet loop every 10 ms; otherwise WaitForMoreEvents could sleep past the deadline.
    wake.start(10);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // processEvents() does not by itself delete objects released with deleteLater(), so that
        // is done here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

Client::Client() {
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] {
        const QByteArray bytes = m_socket.readAll();
        if (!bytes.isEmpty()) {
            m_arrivals.append(bytes);
            m_total += bytes.size();
        }
    });
}

bool Client::open(quint16 port) {
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    // A refused connect falls back to UnconnectedState, which ends the wait early.
    waitFor([this] {
        return m_socket.state() == QAbstractSocket::ConnectedState ||
               m_socket.state() == QAbstractSocket::UnconnectedState;
    });
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

void Client::send(const QByteArray& bytes) {
    m_socket.write(bytes);
    // Hands the bytes to the system now rather than at the next turn of the loop.
    m_socket.flush();
}

bool Client::waitForBytes(qint64 count, int ms) {
    return waitFor([this, count] { return m_total >= count; }, ms);
}

bool Client::waitForClosed(int ms) {
    return waitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, ms);
}

QList<quint16> freePorts(int count) {
    std::vector<std::unique_ptr<QTcpServer>> held;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress::LocalHost, 0))
            return {};
        ports.append(server->serverPort());
        held.push_back(std::move(server));
    }
    return ports;
}

QString writeGroupFixture(const QTemporaryDir& dir, QList<quint16>& ports) {
    QFile in(TestWorld::fixture(QStringLiteral("stationsim/fixtures/group.xml")));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = in.readAll();
    ports = freePorts(8);
    // Placeholders count from 1: @P1@ becomes ports.at(0) and @P8@ becomes ports.at(7).
    for (int i = 0; i < ports.size(); ++i)
        text.replace("@P" + QByteArray::number(i + 1) + '@', QByteArray::number(ports.at(i)));
    const QString path = dir.filePath(QStringLiteral("group.xml"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        return {};
    return path;
}

} // namespace SimTest
