// More linked tiles than this process may open files: the window under a lowered limit on open
// files, its stations served by the simulator program in a process of its own.
#include <QProcess>
#include <QRegularExpression>
#include <sys/resource.h>

#include "faultworld.h"
#include "link/endpointlink.h"

using namespace Faults;

namespace {

// The station simulator program serving one text-dialect station on a port of its own.
class SimProgram {
public:
    SimProgram() {
        m_process.setProgram(QStringLiteral(KONVEL_BINARY_DIR "/tools/station-sim/konvel-station-sim"));
        m_process.setArguments(
            {QStringLiteral("--quiet"), QStringLiteral("--station"), QStringLiteral("Crowd,2,127.0.0.1,0")});
        m_process.start();
    }
    ~SimProgram() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    // The port once the program is ready, 0 when it did not start.
    quint16 port() {
        QByteArray out;
        waitUntil(
            [&] {
                out += m_process.readAllStandardOutput();
                return out.contains("ready") || m_process.state() == QProcess::NotRunning;
            },
            10000);
        const QRegularExpression at(QStringLiteral(R"(at 127\.0\.0\.1:(\d+))"));
        return quint16(at.match(QString::fromLatin1(out)).captured(1).toUInt());
    }

private:
    QProcess m_process;
};

// Lowers this process's soft limit on open files for the life of the guard.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = soft;
        ok = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool ok = false;

private:
    rlimit m_saved{};
};

int countLines(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        count += QString::fromLatin1(line).contains(text); // after the time and memory columns
    return count;
}

} // namespace

TEST(Descriptors, ThreeHundredTilesUnderALimitOf256) {
    constexpr int kTiles = 300;
    constexpr rlim_t kLimit = 256;
    SimProgram program; // started before the limit falls: its descriptors are its own
    const quint16 port = program.port();
    ASSERT_NE(port, 0) << "the simulator program did not start";

    World w;
    EndpointLink::resetNoSocketNoticeForTests();
    QString destinations;
    for (int i = 1; i <= kTiles; ++i)
        destinations += QStringLiteral(R"(<destination name="D%1" mode="onderanet35" visible="1">)"
                                       R"(<address>127.0.0.1</address><port>%2</port></destination>)")
                            .arg(i)
                            .arg(port);
    const QString profile = QStringLiteral("Descriptors");
    const QString folder = KonvelPaths::profileFolder(profile);
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/Crowd.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((QStringLiteral("<group name=\"Crowd\"><sources/><destinations>"
                               "<destination name=\"Network\" visible=\"1\">") +
                destinations + QStringLiteral("</destination></destinations></group>"))
                   .toUtf8());
    file.close();
    AppServices::instance().setRawCommandLine(
        AppServices::joinArguments({QStringLiteral("/Profile=") + profile, QStringLiteral("/DEBUG")}));

    OpenFileLimit limit(kLimit);
    ASSERT_TRUE(limit.ok);
    w.window = std::make_unique<frmMain>();
    ASSERT_TRUE(w.window->Form_Load());
    // The group is drawn inside Form_Load: no box opened while the tiles were made.
    EXPECT_TRUE(w.op.messages.isEmpty()) << w.op.messages.first().text.toStdString();
    ASSERT_EQ(w.view()->highestDestinationIndex(), kTiles + 2);

    auto starved = [&](const uEndPoint* t) {
        return t->PortOpen() && t->State() == 0 && t->Endpoint()->connstatus() == -1;
    };
    int answering = 0, failed = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            answering = failed = 0;
            for (int n = 3; n <= kTiles + 2; ++n) {
                answering += World::answering(w.dst(n));
                failed += starved(w.dst(n));
            }
            return answering + failed == kTiles && !w.op.messages.isEmpty();
        },
        20000))
        << answering << " answering, " << failed << " without a socket";
    EXPECT_GT(answering, 100);
    EXPECT_GT(failed, 50);

    // One message for the run; each tile without a socket shows it and the log says why.
    ASSERT_EQ(w.op.messages.size(), 1);
    EXPECT_TRUE(w.op.messages.first().text.contains(u"Too many open files"));
    for (int n = 3; n <= kTiles + 2; ++n) {
        if (starved(w.dst(n))) {
            EXPECT_EQ(w.dst(n)->lblSource()->text(), QStringLiteral("Not Connected")) << n;
        }
    }
    ASSERT_FALSE(currentDebugLogFile().isEmpty());
    EXPECT_EQ(
        countLines(currentDebugLogFile(),
                   QStringLiteral("SCKOutboundConnError 10024,Too many open files: the program may have "
                                  "256 open at once")),
        failed);

    // The window stays up and keeps the linked tiles going.
    w.tick();
    settle(300);
    EXPECT_EQ(w.op.messages.size(), 1);
    int still = 0;
    for (int n = 3; n <= kTiles + 2; ++n)
        still += World::answering(w.dst(n));
    EXPECT_EQ(still, answering);
}
