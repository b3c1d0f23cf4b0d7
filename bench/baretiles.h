#pragma once
// The bare reference for linked tiles: per station a plain widget with two labels, side by side
// in rows across the picture as tiles lie (most of them out of sight), and a socket that connects
// to the same station, greets it and asks its status as a tile does, reads the answer with the
// same record parser and shows it in its second label.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTcpSocket>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "endpoint/endpoint.h"
#include "endpoint/wiremessages.h"

// A plain widget with two labels, the name and the second line, placed and shown where a tile lies.
inline QWidget* newBareTile(QWidget* parent, const QRect& geometry, const QString& secondLine,
                            QLabel** second = nullptr) {
    auto* w = new QWidget(parent);
    auto* name = new QLabel(QStringLiteral("Name"), w);
    auto* description = new QLabel(secondLine, w);
    name->setGeometry(4, 4, geometry.width() - 8, 17);
    description->setGeometry(4, geometry.height() - 21, geometry.width() - 8, 17);
    w->setGeometry(geometry);
    w->show();
    if (second)
        *second = description;
    return w;
}

class BareTiles {
public:
    explicit BareTiles(QWidget* parent)
        : m_parent(parent) {}
    ~BareTiles() { clear(); }
    BareTiles(const BareTiles&) = delete;
    BareTiles& operator=(const BareTiles&) = delete;

    // One tile per port; modeOf(i) the station's dialect (2 the text one).
    void replace(const std::vector<quint16>& ports, const std::function<int(int)>& modeOf) {
        clear();
        const int columns = std::max(1, m_parent->width() / 110);
        for (size_t i = 0; i < ports.size(); ++i) {
            QLabel* description = nullptr;
            QWidget* w = newBareTile(
                m_parent, QRect(int(i % size_t(columns)) * 110, int(i / size_t(columns)) * 100, 101, 89),
                QStringLiteral("Not Connected"), &description);
            m_records.push_back(std::make_unique<cEndpoint>());
            cEndpoint* record = m_records.back().get();
            record->setEndpointMode(modeOf(int(i)));
            record->setIPAddress(QStringLiteral("127.0.0.1"));
            auto* socket = new QTcpSocket(w);
            QObject::connect(socket, &QTcpSocket::connected, socket, [socket, record] {
                socket->write(WireMessages::toWire(WireMessages::greeting()));
                socket->write(WireMessages::toWire(record->EndpointMode() == 2
                                                       ? WireMessages::textStatusRequest()
                                                       : WireMessages::xmlStatusRequest()));
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, record, description] {
                const bool first = !record->isHealthy();
                record->setIsHealthy(true);
                record->processReturnConnectionString(QString::fromLatin1(socket->readAll()));
                description->setText(record->SourceName());
                if (first)
                    ++m_answered;
            });
            socket->connectToHost(QStringLiteral("127.0.0.1"), ports[i]);
            m_widgets.push_back(w);
        }
    }
    void clear() {
        for (QWidget* w : m_widgets)
            w->deleteLater();
        m_widgets.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_records.clear();
        m_answered = 0;
    }
    bool allAnswered() const { return !m_widgets.empty() && m_answered == int(m_widgets.size()); }
    bool waitUntilAnswering(int timeoutMs = 10000) {
        QElapsedTimer clock;
        clock.start();
        while (!allAnswered() && clock.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return allAnswered();
    }

private:
    QWidget* m_parent;
    std::vector<QWidget*> m_widgets;
    std::vector<std::unique_ptr<cEndpoint>> m_records;
    int m_answered = 0;
};
