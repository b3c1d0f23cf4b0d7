#pragma once
// What the benchmarks against stations in other processes share: the simulator program serving
// a number of stations, and a probe of the longest stall of the event loop.

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// The simulator program serving count stations on ports of its own choosing. A program holds
// two descriptors a station (the listener and the accepted link): past a few thousand stations
// they are shared out over several programs.
class SimProgram {
public:
    static constexpr int kStationsPerProgram = 4000;

    SimProgram(
        int count, const std::function<int(int)>& modeOf,
        const std::function<QString(int)>& addressOf = [](int) { return QStringLiteral("127.0.0.1"); }) {
        ports.assign(size_t(count), 0);
        for (int first = 0; first < count; first += kStationsPerProgram) {
            auto process = std::make_unique<QProcess>();
            QStringList args{QStringLiteral("--quiet")};
            for (int i = first; i < std::min(count, first + kStationsPerProgram); ++i)
                args << QStringLiteral("--station")
                     << QStringLiteral("S%1,%2,%3,0").arg(i).arg(modeOf(i)).arg(addressOf(i));
            process->start(QStringLiteral(KONVEL_STATIONSIM_PROGRAM), args);
            m_processes.push_back(std::move(process));
        }
        const QRegularExpression at(QStringLiteral(R"re(station "S(\d+)".* at [\d.]+:(\d+))re"));
        for (auto& process : m_processes) {
            QByteArray out;
            QElapsedTimer clock;
            clock.start();
            while (!out.contains("ready") && process->state() != QProcess::NotRunning &&
                   clock.elapsed() < 60000) {
                process->waitForReadyRead(100);
                out += process->readAllStandardOutput();
            }
            for (const QString& line : QString::fromLatin1(out).split(QLatin1Char('\n'))) {
                const QRegularExpressionMatch m = at.match(line);
                if (m.hasMatch())
                    ports[size_t(m.captured(1).toInt())] = quint16(m.captured(2).toUInt());
            }
        }
    }
    ~SimProgram() {
        for (auto& process : m_processes)
            process->terminate();
        for (auto& process : m_processes)
            if (!process->waitForFinished(10000))
                process->kill();
        for (auto& process : m_processes)
            process->waitForFinished(5000);
    }
    bool ready() const {
        return std::none_of(ports.begin(), ports.end(), [](quint16 p) { return p == 0; });
    }
    std::vector<quint16> ports;

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// The longest gap between two firings of a 10 ms timer since the last reset.
class StallProbe {
public:
    StallProbe() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    void reset() {
        m_last = m_clock.elapsed();
        m_longest = 0;
    }
    qint64 longestMs() const { return std::max(m_longest, m_clock.elapsed() - m_last); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
