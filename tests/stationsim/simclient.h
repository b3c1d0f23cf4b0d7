#pragma once
// A plain TCP client for talking to simulated stations, and small helpers for the tests.

#include <QByteArray>
#include <QList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>

namespace SimTest {

constexpr int kWaitMs = 5000;

// Runs the event loop until pred holds or the deadline passes.
bool waitFor(const std::function<bool()>& pred, int ms = kWaitMs);

class Client {
public:
    Client();
    // Connects to 127.0.0.1:port; true once connected, false when refused or timed out.
    bool open(quint16 port);
    void send(const QByteArray& bytes);
    // All bytes received so far, and each arrival as it came.
    QByteArray all() const { return m_arrivals.join(); }
    const QList<QByteArray>& arrivals() const { return m_arrivals; }
    qint64 total() const { return m_total; }
    bool waitForBytes(qint64 count, int ms = kWaitMs);
    bool waitForClosed(int ms = kWaitMs);
    QTcpSocket& socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    QList<QByteArray> m_arrivals;
    qint64 m_total = 0;
};

// Free ports on 127.0.0.1, all different (held open together while chosen).
QList<quint16> freePorts(int count);
// fixtures/group.xml with @P1@.. replaced by fresh free ports, written into dir. ports gets them.
QString writeGroupFixture(const QTemporaryDir& dir, QList<quint16>& ports);

} // namespace SimTest
