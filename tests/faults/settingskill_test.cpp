// Settings.ini survives the program being killed while writing it: a child process (this test
// program, running the hidden writer below) rewrites the file in a tight loop and is killed at
// random moments; each time the file must still read, with every value one that was written.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

#include "profile/settings.h"
#include "outside/appservices.h"
#include "outside/settingsstore.h"

namespace {

const char* const kWriterDataVariable = "KONVEL_FAULTS_WRITER_DATA";
const QString kProfile = QStringLiteral("KillProfile");

struct Values {
    qint16 tabs;
    QString password;
    bool closeAfterTake;
};

// Two sets the writer alternates between; long passwords make each write take a while.
Values valuesA() {
    return {3, QStringLiteral("alpha-") + QString(400, QLatin1Char('a')), true};
}
Values valuesB() {
    return {7, QStringLiteral("bravo-") + QString(900, QLatin1Char('b')), false};
}

void apply(cSettings& settings, const Values& v) {
    settings.setMaxNumberGroupTabs(v.tabs);
    settings.setPassword(v.password);
    settings.setCloseControlAfterTake(v.closeAfterTake);
}

} // namespace

// Run only as the child of the test below (it never ends by itself).
TEST(SettingsKill, DISABLED_WriteSettingsUntilKilled) {
    const QByteArray dataHome = qgetenv(kWriterDataVariable);
    if (dataHome.isEmpty())
        GTEST_SKIP() << "only run as the writer child";
    qputenv("XDG_DATA_HOME", dataHome);
    cSettings settings;
    settings.ReadSettings(kProfile);
    bool announced = false;
    for (quint64 round = 0;; ++round) {
        apply(settings, round % 2 ? valuesB() : valuesA());
        ASSERT_TRUE(settings.WriteSettings());
        if (!announced) {
            std::fputs("writing\n", stdout);
            std::fflush(stdout);
            announced = true;
        }
    }
}

TEST(SettingsKill, AKillDuringWritesLeavesAWholeFileWithWrittenValues) {
    QTemporaryDir childTemp; // the child's own temporary world lands here and goes with it
    ASSERT_TRUE(childTemp.isValid());
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    cSettings first;
    first.ReadSettings(kProfile);
    apply(first, valuesA());
    ASSERT_TRUE(first.WriteSettings());
    const QString iniFile = cSettings::settingsFilePath(kProfile);
    const QString folder = QFileInfo(iniFile).absolutePath();

    const Values a = valuesA();
    const Values b = valuesB();
    int mixed = 0;
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kWriterDataVariable), dataHome);
        env.insert(QStringLiteral("TMPDIR"), childTemp.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SettingsKill.DISABLED_WriteSettingsUntilKilled"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted(5000));
        QByteArray output;
        while (!output.contains("writing\n")) {
            ASSERT_TRUE(child.waitForReadyRead(10000))
                << "the writer never started writing: " << child.readAllStandardError().toStdString();
            output += child.readAllStandardOutput();
        }
        // The moment of the kill is the point of the test.
        QThread::usleep(QRandomGenerator::global()->bounded(200, 40000));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(5000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the writer ended by itself";

        QFile file(iniFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "Settings.ini is gone";
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& line : lines) {
            const QByteArray l = line.trimmed();
            EXPECT_TRUE(l.isEmpty() || (l.startsWith('[') && l.endsWith(']')) || l.contains('='))
                << "torn line: " << l.left(80).toStdString();
        }
        SettingsStore& store = SettingsStore::instance();
        const QString tabs = store.ReadIniString(QStringLiteral("Display"), QStringLiteral("MaxNumberOfTabs"),
                                                 QStringLiteral("?"), iniFile);
        const QString password = store.ReadIniString(QStringLiteral("Security"), QStringLiteral("Password"),
                                                     QStringLiteral("?"), iniFile);
        const QString close = store.ReadIniString(
            QStringLiteral("General"), QStringLiteral("CloseControlAfterTake"), QStringLiteral("?"), iniFile);
        const bool tabsA = tabs == QString::number(a.tabs);
        const bool passwordA = password == a.password;
        const bool closeA = close == QStringLiteral("1");
        EXPECT_TRUE(tabsA || tabs == QString::number(b.tabs)) << tabs.toStdString();
        EXPECT_TRUE(passwordA || password == b.password)
            << password.left(40).toStdString() << "... of " << password.size();
        EXPECT_TRUE(closeA || close == QStringLiteral("0")) << close.toStdString();
        if (tabsA != passwordA || passwordA != closeA)
            ++mixed;
    }
    // Each key is its own whole-file replacement, so a kill between two of them leaves keys of
    // both sets; that is expected, a torn value is not.
    std::printf("kills between two keys of one WriteSettings: %d of %d\n", mixed, kRounds);

    // A kill between writing the finished copy under a temporary name and renaming it over
    // Settings.ini leaves that copy behind: at most one per kill, a hidden file named after it.
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    std::printf("files in the profile folder after %d kills: %s\n", kRounds,
                files.join(QStringLiteral(", ")).toLocal8Bit().constData());
    const QRegularExpression leftover(QStringLiteral("^\\.Settings\\.ini\\.[A-Za-z0-9]{6}$"));
    int leftovers = 0;
    for (const QString& name : files) {
        if (name == QLatin1String("Settings.ini"))
            continue;
        EXPECT_TRUE(leftover.match(name).hasMatch()) << "unexpected file " << name.toStdString();
        ++leftovers;
    }
    EXPECT_LE(leftovers, kRounds);
    EXPECT_TRUE(files.contains(QStringLiteral("Settings.ini")));
}
