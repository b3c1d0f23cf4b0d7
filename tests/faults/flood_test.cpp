// With the debug log at its most detailed, one loud station (a megabyte or ten without a line
// end, or a hundred thousand empty messages a second) served by a simulator process of its own:
// the window keeps answering, another station is still probed, and the log and the console stay
// bounded per line.
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <ctime>
#include <gtest/gtest.h>

#include "app/debugconsole.h"
#include "faultworld.h"

using namespace Faults;
using StationSim::SimStation;

namespace {

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Posts a zero-timer every 20 ms and keeps the longest wait before one ran, twice: as time on
// the clock, and as time this (the GUI) thread spent working meanwhile. The second is what the
// program itself holds the window up for; a loaded machine that does not run us adds only to
// the first.
class ResponsivenessProbe {
public:
    ResponsivenessProbe() {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            if (m_pending)
                return;
            m_pending = true;
            m_posted.start();
            m_postedCpu = threadCpuMs();
            QTimer::singleShot(0, &m_timer, [this] {
                m_pending = false;
                m_longestMs = qMax(m_longestMs, m_posted.elapsed());
                m_longestBusyMs = qMax(m_longestBusyMs, threadCpuMs() - m_postedCpu);
                ++m_fired;
            });
        });
        m_timer.start();
    }
    qint64 longestMs() const { return m_longestMs; }
    double longestBusyMs() const { return m_longestBusyMs; }
    int fired() const { return m_fired; }

private:
    QTimer m_timer;
    QElapsedTimer m_posted;
    double m_postedCpu = 0;
    bool m_pending = false;
    qint64 m_longestMs = 0;
    double m_longestBusyMs = 0;
    int m_fired = 0;
};

// One station served by the simulator program, so its bytes are made outside our thread.
class LoudStation {
public:
    LoudStation(int mode, const QString& fault) {
        const QString program =
            QLatin1String(KONVEL_BINARY_DIR) + QStringLiteral("/tools/station-sim/konvel-station-sim");
        m_process.setProgram(program);
        m_process.setArguments({QStringLiteral("--quiet"), QStringLiteral("--station"),
                                QStringLiteral("Loud,%1,127.0.0.1,0").arg(mode), QStringLiteral("--fault"),
                                fault});
        m_process.start();
        QByteArray out;
        QDeadlineTimer deadline(10000);
        static const QRegularExpression at(QStringLiteral("at 127\\.0\\.0\\.1:(\\d+)"));
        while (!deadline.hasExpired() && !out.contains("ready")) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
        }
        const QRegularExpressionMatch m = at.match(QString::fromLatin1(out));
        if (m.hasMatch())
            port = quint16(m.captured(1).toUInt());
    }
    ~LoudStation() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    quint16 port = 0;

private:
    QProcess m_process;
};

struct FloodCase {
    const char* what;
    int mode;
    const char* fault;
    int debugLevel = 10; // as /DEBUG=MAX
};

const FloodCase kCases[] = {
    {"1 MiB without a line end", 2, "flood:1M"},
    {"10 MB without an element end", 11, "flood:10000000"},
    {"100,000 empty lines a second", 2, "chatter:100K"},
    {"100,000 \"/>\" a second", 12, "chatter:100K"},
    {"100,000 \"/>\" a second, no log", 12, "chatter:100K", 0},
};

#ifdef KONVEL_SANITIZED
constexpr double kBusyBoundMs = 600; // the sanitizers make every step about three times dearer
#else
constexpr double kBusyBoundMs = 200;
#endif

class FloodTest : public ::testing::TestWithParam<FloodCase> {};

} // namespace

TEST_P(FloodTest, WindowAnswersAndTheOtherStationIsStillProbed) {
    const FloodCase& c = GetParam();
    World w;
    QTemporaryDir logFolder;
    AppServices::instance().setDebugLevel(c.debugLevel);
    AppServices::instance().setDebugPath(logFolder.path() + QLatin1Char('/'));

    SimStation* quiet = w.add(QStringLiteral("Quiet"), QStringLiteral("127.0.0.1"), 2);
    ASSERT_TRUE(quiet);
    LoudStation loud(c.mode, QString::fromLatin1(c.fault));
    ASSERT_NE(loud.port, 0) << "the simulator program did not start";
    GroupText group;
    group.destination(QStringLiteral("Quiet"), quiet);
    group.destination(QStringLiteral("Loud"), QStringLiteral("127.0.0.1"), loud.port, c.mode);
    w.start(group);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(w.window->debugConsole->isVisible(), c.debugLevel != 0);
    uEndPoint* quietTile = w.dst(3);
    uEndPoint* loudTile = w.dst(4);
    ASSERT_TRUE(quietTile && loudTile);

    ResponsivenessProbe probe;
    ASSERT_TRUE(waitUntil([&] { return World::answering(quietTile) && World::answering(loudTile); }, 20000));

    // Health ticks while the loud station goes on: each reaches the quiet one, whose tile keeps
    // answering.
    for (int tick = 0; tick < 4; ++tick) {
        SCOPED_TRACE(tick);
        quiet->clearTranscript();
        w.tick();
        EXPECT_TRUE(waitUntil([&] { return !quiet->messages().isEmpty(); }, 10000))
            << "the probe did not reach the quiet station";
        settle(250);
        EXPECT_TRUE(World::answering(quietTile));
    }
    EXPECT_GT(probe.fired(), 10);
    EXPECT_LT(probe.longestBusyMs(), kBusyBoundMs)
        << c.what << ": the window was held up for " << probe.longestBusyMs() << " ms of work ("
        << probe.longestMs() << " ms on the clock)";
    if (c.debugLevel == 0)
        return;

    // Console lines are cut at 4 KiB and kept to a bounded number (a chattering station keeps
    // adding lines: what was gathered is shown now).
    w.window->consoleFeed->flush();
    const QPlainTextEdit* console = w.window->debugConsole;
    EXPECT_LE(console->blockCount(), DebugConsoleFeed::kMaxLines);
    for (QTextBlock b = console->document()->begin(); b.isValid(); b = b.next())
        ASSERT_LE(b.length(), DebugConsoleFeed::kLineLimit + 40) << b.text().left(80).toStdString();

    // The file's lines of received data are cut at 64 KiB, with the number cut off.
    QFile log(currentDebugLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    static const QRegularExpression cut(QStringLiteral("\u2026 \\(\\+(\\d+) characters\\)$"));
    int dataLines = 0;
    while (!log.atEnd()) {
        const QString line = QString::fromUtf8(log.readLine()).chopped(2);
        const qsizetype at = line.indexOf(QLatin1String("RaiseEvent DataRecieved:MainIP: "));
        if (at < 0)
            continue;
        ++dataLines;
        const qsizetype data = line.size() - at - 32;
        // A flood's bytes are written as they are; an empty message's line end as its escape.
        const int widest = QByteArray(c.fault).startsWith("flood") ? 1 : 2;
        const QRegularExpressionMatch m = cut.match(line);
        if (m.hasMatch() && widest == 1)
            EXPECT_EQ(data - m.capturedLength(0), 64 * 1024);
        else
            EXPECT_LE(data - m.capturedLength(0), widest * 64 * 1024);
    }
    EXPECT_GT(dataLines, 0);
}

INSTANTIATE_TEST_SUITE_P(Loud, FloodTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    return std::string(info.param.fault).substr(0, std::string(info.param.fault).find(':')) +
           std::to_string(info.index);
});
