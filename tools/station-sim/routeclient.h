#pragma once
// A second client of a station: it links to the station as a panel does, greets it, sends it the
// connect command a panel sends for a source (the same bytes), and hands back the station's answer.
// The demo uses it to re-route a station behind the panel's back; tests use it the same way.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <optional>

namespace StationSim {

struct Route {
    QString destination; // names, for messages
    QString source;
    QString destinationAddress;
    quint16 destinationPort = 0;
    int destinationMode = 2;
    QString sourceAddress;
    int sourcePort = 0;
    int sourceMode = 2;
};

// The destination (anywhere in a destination tree) and the source (among the sources) of the
// group files with these names; nothing with a message when either is missing or has no station.
std::optional<Route> findRoute(const QStringList& groupFiles, const QString& destination, const QString& source,
                               QString* error);

// The connect command a panel sends the destination for the source; nothing when a panel sends
// none (a source mode without a command, a destination that does not report a source).
std::optional<QByteArray> routeCommand(const Route& route, const QString& localAddress);

class RouteClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 5000;

    explicit RouteClient(QObject* parent = nullptr);
    // Links, greets, sends the command; answered or failed follows, once.
    void send(const Route& route);
    QByteArray sentCommand() const { return m_command; }

signals:
    // The station's first complete reply to the command (a report line or a status element).
    void answered(const QByteArray& reply);
    void failed(const QString& why);

private:
    void fail(const QString& why);

    QTcpSocket m_socket;
    QTimer m_timeout;
    Route m_route;
    QByteArray m_command;
    QByteArray m_reply;
    bool m_done = false;
};

} // namespace StationSim
