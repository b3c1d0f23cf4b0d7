// The konvel-station-sim program, started as a process.
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

#include "simclient.h"

using SimTest::Client;
using SimTest::waitFor;

namespace {

QString programPath() {
    return QLatin1String(KONVEL_BINARY_DIR) + QStringLiteral("/tools/station-sim/konvel-station-sim");
}

// Runs the program to its end; the exit code, or -1 when it did not end in time.
int runToEnd(const QStringList& arguments, QByteArray* errorText = nullptr) {
    QProcess process;
    process.start(programPath(), arguments);
    // Also false when the program could not be started, so that case ends in -1 like a timeout.
    // The second wait lets the killed process be collected before QProcess is destroyed.
    if (!process.waitForFinished(SimTest::kWaitMs)) {
        process.kill();
        process.waitForFinished(SimTest::kWaitMs);
        return -1;
    }
    if (errorText)
        *errorText = process.readAllStandardError();
    // A crash has no meaningful exit code; -1 keeps it apart from the codes 1 and 2 the tests
    // expect.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Gives each test its own directory, group file, ports and process. start() launches the program
// and gathers its output in out; stdoutContains() goes on reading into the same buffer, so a test
// calls start() first.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build konvel-station-sim first";
        path = SimTest::writeGroupFixture(dir, ports);
        ASSERT_FALSE(path.isEmpty());
    }
    void TearDown() override {
        // A test that failed early, or that does not stop the program itself, leaves it running;
        // it is killed and waited for before its directory is removed.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(SimTest::kWaitMs);
        }
    }
    // Starts the program and waits for its "ready" line; the standard output so far.
    QString start(const QStringList& arguments) {
        process.start(programPath(), arguments);
        if (!process.waitForStarted(SimTest::kWaitMs))
            return {};
        // Reading empties QProcess's buffer, so the pieces are appended to out and the search
        // covers them all, even when "ready" is split over two. Checking the state too ends the
        // wait early when the program quits.
        waitFor([this] {
            out += process.readAllStandardOutput();
            return out.contains("ready") || process.state() == QProcess::NotRunning;
        });
        return QString::fromUtf8(out);
    }
    bool stdoutContains(const QByteArray& text) {
        return waitFor([&] {
            out += process.readAllStandardOutput();
            return out.contains(text);
        });
    }

    QTemporaryDir dir;
    QList<quint16> ports;
    QString path;
    QProcess process;
    QByteArray out;
};

} // namespace

TEST_F(ProgramTest, ServesAGroupFileAndStopsCleanlyOnSigterm) {
    const QString transcript = dir.filePath(QStringLiteral("transcript.log"));
    const QString summary = start({path, QStringLiteral("--transcript"), transcript});
    ASSERT_TRUE(summary.contains(QLatin1String("ready"))) << summary.toStdString();

    // One summary line per station: name, mode, address:port, dialect.
    const QRegularExpression line(QStringLiteral("station \"([^\"]+)\" mode (\\d+) \\((\\w+)\\) at "
                                                 "127\\.0\\.0\\.1:(\\d+), (text|xml) dialect"));
    QStringList seen;
    // Group 3, the word in parentheses, is left out. With port 40001, the first station's line
    // becomes "Text Source|2|40001|text".
    for (auto it = line.globalMatch(summary); it.hasNext();) {
        const auto match = it.next();
        seen.append(match.captured(1) + QLatin1Char('|') + match.captured(2) + QLatin1Char('|') +
                    match.captured(4) + QLatin1Char('|') + match.captured(5));
    }
    const QStringList expected = {
        QStringLiteral("Text Source|2|%1|text").arg(ports.at(0)),
        QStringLiteral("Split Master|11|%1|xml").arg(ports.at(1)),
        QStringLiteral("Master Dest|11|%1|xml").arg(ports.at(2)),
        QStringLiteral("Text Dest|2|%1|text").arg(ports.at(3)),
        QStringLiteral("Slave Dest|12|%1|xml").arg(ports.at(4)),
    };
    EXPECT_EQ(seen, expected) << summary.toStdString();

    Client client;
    ASSERT_TRUE(client.open(ports.at(0)));
    client.send("get sys nm\r\n");
    // "SET SYS NM,0" is 12 bytes, and CR LF makes 14.
    ASSERT_TRUE(client.waitForBytes(14));
    EXPECT_EQ(client.all(), QByteArray("SET SYS NM,0\r\n"));
    // The traffic line shows CR and LF as escapes, hence the doubled backslashes. It may come
    // after the reply, so the test waits for it.
    EXPECT_TRUE(stdoutContains("Text Source (127.0.0.1:" + QByteArray::number(ports.at(0)) +
                               ") <- \"get sys nm\\r\\n\""))
        << out.constData();

    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    // SIGTERM's default action would end the process by signal, which QProcess reports as
    // CrashExit. NormalExit with code 0 therefore needs the program to handle the signal and
    // return.
    ASSERT_TRUE(process.waitForFinished(SimTest::kWaitMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    QFile log(transcript);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("<- \"get sys nm\\r\\n\""));
}

TEST_F(ProgramTest, AppliesFaultsToNamedStations) {
    const QString summary =
        start({path, QStringLiteral("--quiet"), QStringLiteral("--fault"), QStringLiteral("Text Dest=refuse"),
               QStringLiteral("--fault"), QStringLiteral("Text Source=garbage-replies")});
    ASSERT_TRUE(summary.contains(QLatin1String("ready"))) << summary.toStdString();

    Client refused;
    // A refusal puts the socket back to unconnected, so open() returns false without using up the
    // full wait.
    EXPECT_FALSE(refused.open(ports.at(3)));
    Client garbage;
    ASSERT_TRUE(garbage.open(ports.at(0)));
    garbage.send("?\r\n");
    // 32 is more than the 14 bytes of a normal reply without a source, so such a reply alone could
    // not end the wait.
    ASSERT_TRUE(garbage.waitForBytes(32));
    EXPECT_FALSE(garbage.all().startsWith("SET"));
    Client fine;
    ASSERT_TRUE(fine.open(ports.at(2)));
    fine.send("<control cmd=\"STATUS?\" />");
    ASSERT_TRUE(fine.waitForBytes(10));
    EXPECT_TRUE(fine.all().startsWith("<status slaves=\"0\""));
    // Quiet: the summary, but no traffic on standard output.
    out += process.readAllStandardOutput();
    EXPECT_FALSE(out.contains("<-"));
}

TEST_F(ProgramTest, GoesOnWithTheOthersWhenAPortIsTaken) {
    QTcpServer holder;
    // Has to hold the port before start(), and stays in scope for the whole test so the program
    // cannot get it.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, ports.at(0)));
    const QString summary = start({path});
    ASSERT_TRUE(summary.contains(QLatin1String("ready"))) << summary.toStdString();
    EXPECT_FALSE(summary.contains(QLatin1String("\"Text Source\"")));
    EXPECT_TRUE(summary.contains(QLatin1String("\"Text Dest\"")));
    EXPECT_TRUE(process.readAllStandardError().contains("Text Source"));
}

// The cases tell two exit codes apart: 2 for arguments that cannot be used, 1 for well-formed
// arguments whose station or file cannot be served.
TEST(Program, ExitsNonZeroWhenNothingCanBeServed) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build konvel-station-sim first";
    struct Case {
        const char* what;
        QStringList arguments;
        int code;
        const char* errorPart;
    };
    // The bad fault comes with a valid station, so the fault alone causes the error and not the
    // lack of something to serve.
    const Case cases[] = {
        {"nothing to serve", {}, 2, "give a group file"},
        {"a non-loopback station",
         {QStringLiteral("--station"), QStringLiteral("Far,2,192.0.2.1,4000")},
         1,
         "not a loopback address"},
        {"a bad station option",
         {QStringLiteral("--station"), QStringLiteral("Far,7,127.0.0.1,4000")},
         2,
         "the mode must be"},
        {"a bad fault",
         {QStringLiteral("--fault"), QStringLiteral("split:x"), QStringLiteral("--station"),
          QStringLiteral("A,2,127.0.0.1,0")},
         2,
         "split:x"},
        {"a missing group file", {QStringLiteral("/nonexistent/group.xml")}, 1, "could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray errorText;
        EXPECT_EQ(runToEnd(c.arguments, &errorText), c.code);
        EXPECT_TRUE(errorText.contains(c.errorPart)) << errorText.constData();
    }
}
