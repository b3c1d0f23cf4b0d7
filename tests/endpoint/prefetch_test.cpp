// Group files read ahead by worker threads load into the same groups, with the same messages and
// log lines in the same order, as files read one by one.

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <tuple>

#include "endpoint/group.h"
#include "endpoint/groupprefetch.h"
#include "endpointtesthelpers.h"
#include "outside/appservices.h"
#include "outside/konvelpaths.h"
#include "scriptedoperator.h"
#include "testwait.h"
#include "testworld.h"

namespace {

struct Loaded {
    QStringList groups; // name and tree shape per group, or "failed"
    QStringList messages;
    QStringList log;
};

// Good files, and among them every way a file can fail: missing, malformed, without a group name,
// with an unknown element (a message inside a good load), a folder in the file's place.
QStringList installProfile(const QString& profile) {
    const QStringList fixtures = {u"basic.xml"_qs,     u"not_well_formed.xml"_qs, u"elements.xml"_qs,
                                  u"missing_name.xml"_qs, u"containers.xml"_qs,   u"ports.xml"_qs,
                                  u"external_dtd.xml"_qs, u"visible_mode.xml"_qs};
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        for (const QString& fixture : fixtures) {
            const QString name = QStringLiteral("G%1_%2").arg(files.size(), 2, 10, QLatin1Char('0')).arg(fixture);
            TestWorld::installGroupFile(profile, u"endpoint/fixtures/"_qs + fixture, name);
            files << name;
        }
    }
    QDir(KonvelPaths::profileFolder(profile)).mkdir(u"G98_folder.xml"_qs);
    files << u"G98_folder.xml"_qs << u"G99_missing.xml"_qs;
    return files;
}

Loaded load(const QString& profile, const QStringList& files, int workers) {
    Loaded out;
    ScriptedOperator op;
    LogCapture log;
    QStringList paths;
    for (const QString& file : files)
        paths << KonvelPaths::profileFolder(profile) + QLatin1Char('/') + file;
    GroupFilePrefetch prefetch(paths, std::max(workers, 1)); // 1: no threads
    for (int i = 0; i < int(files.size()); ++i) {
        cGroup group;
        const PreparedGroupFilePtr prepared = workers > 0 ? prefetch.take(i) : nullptr;
        if (group.ReadSettings(profile, files[i], prepared.get()))
            out.groups << group.GroupName() + u": "_qs + shape(group.mclsSourceGroup()) + u" / "_qs +
                              shape(group.mclsDestinationGroup());
        else
            out.groups << u"failed"_qs;
    }
    out.messages = op.messageTexts();
    out.log = log.lines();
    return out;
}

TEST(GroupFilePrefetch, LoadsAsFilesReadOneByOne) {
    const QString profile = QStringLiteral("Prefetch");
    const QStringList files = installProfile(profile);
    const Loaded plain = load(profile, files, 0);
    ASSERT_TRUE(plain.groups.contains(u"failed"_qs));
    ASSERT_FALSE(plain.messages.isEmpty());
    ASSERT_GT(plain.log.size(), files.size());
    for (int workers : {1, 2, 8}) {
        const Loaded ahead = load(profile, files, workers);
        EXPECT_EQ(ahead.groups, plain.groups) << workers << " workers";
        EXPECT_EQ(ahead.messages, plain.messages) << workers << " workers";
        EXPECT_EQ(ahead.log, plain.log) << workers << " workers";
    }
}

// Every value the loader sets, and where each record lives, for the whole tree.
QString detail(const cEndpoint* record, const cEndpoint* parent = nullptr) {
    if (!record)
        return QStringLiteral("<none>");
    QString text = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                       .arg(record->endpointName())
                       .arg(record->EndpointType())
                       .arg(record->EndpointMode())
                       .arg(record->VisibleState())
                       .arg(record->ChildOrientation())
                       .arg(record->IPAddress())
                       .arg(record->IPPort())
                       .arg(record->LogoFilename())
                       .arg(record->ParentEndpoint() == parent ? u"parent"_qs : u"WRONG PARENT"_qs);
    if (record->thread() != QThread::currentThread())
        text += u" ON ANOTHER THREAD"_qs;
    for (int i = 1; i <= record->NumberChildEndPoints(); ++i)
        text += u" ("_qs + detail(record->ChildEndpoints(i), record) + u')';
    return text;
}

// The workers build the records of a file whose load shows no box, and the load takes them and
// writes the log lines their making kept: the same groups, values, messages and log lines as files
// read one by one, with the log off and on. A file whose load shows a box is built again here, so
// its messages come in order.
TEST(GroupFilePrefetch, RecordsBuiltAheadLoadAsFilesReadOneByOne) {
    const QString profile = QStringLiteral("Prefetch Quiet");
    const QStringList files = installProfile(profile);
    QStringList paths;
    for (const QString& file : files)
        paths << KonvelPaths::profileFolder(profile) + QLatin1Char('/') + file;
    for (const bool logOn : {false, true}) {
        ASSERT_EQ(AppServices::instance().DebugLevel(), 0);
        const auto loadAll = [&](int workers, QStringList* built) {
            ScriptedOperator op;
            std::optional<LogCapture> log;
            if (logOn)
                log.emplace();
            GroupFilePrefetch prefetch(paths, workers);
            // On a loaded machine the loop below can overtake the workers, and a file it takes
            // first is read here without records built ahead: let the workers finish first.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (int i = 0; workers > 0 && i < int(files.size()); ++i)
                while (!prefetch.isRead(i) && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QStringList groups;
            for (int i = 0; i < int(files.size()); ++i) {
                cGroup group;
                const PreparedGroupFilePtr prepared = workers > 0 ? prefetch.take(i) : nullptr;
                if (built && prepared && cGroup::preparedHasRecords(*prepared))
                    *built << files[i];
                if (group.ReadSettings(profile, files[i], prepared.get()))
                    groups << group.GroupName() + u": "_qs + detail(group.mclsSourceGroup()) + u" / "_qs +
                                  detail(group.mclsDestinationGroup());
                else
                    groups << u"failed"_qs;
            }
            return std::tuple(groups, op.messageTexts(), log ? log->lines() : QStringList());
        };
        const auto plain = loadAll(0, nullptr);
        ASSERT_FALSE(std::get<1>(plain).isEmpty());
        ASSERT_EQ(std::get<2>(plain).isEmpty(), !logOn);
        for (int workers : {2, 8}) {
            QStringList built;
            EXPECT_EQ(loadAll(workers, &built), plain) << workers << " workers, log on: " << logOn;
            // A plain file is built ahead, records and all.
            EXPECT_FALSE(built.filter(u"_basic.xml"_qs).isEmpty()) << built.join(u' ').toStdString();
            // Its unknown element is a log line only: kept, and written when the records are taken.
            EXPECT_FALSE(built.filter(u"_containers.xml"_qs).isEmpty()) << built.join(u' ').toStdString();
            for (const char* troubled : {"_elements.xml", "_missing_name.xml", "_not_well_formed.xml"})
                EXPECT_TRUE(built.filter(QLatin1String(troubled)).isEmpty()) << troubled << ": its load shows a box";
        }
    }
}

TEST(GroupFilePrefetch, APreparationOfAnotherFileIsNotUsed) {
    ScriptedOperator op;
    const QString profile = QStringLiteral("Prefetch Other");
    TestWorld::installGroupFile(profile, u"endpoint/fixtures/basic.xml"_qs, u"A.xml"_qs);
    TestWorld::installGroupFile(profile, u"endpoint/fixtures/ports.xml"_qs, u"B.xml"_qs);
    const PreparedGroupFilePtr other =
        cGroup::prepareFile(KonvelPaths::profileFolder(profile) + u"/B.xml"_qs);
    cGroup viaOther;
    ASSERT_TRUE(viaOther.ReadSettings(profile, u"A.xml"_qs, other.get()));
    cGroup direct;
    ASSERT_TRUE(direct.ReadSettings(profile, u"A.xml"_qs));
    EXPECT_EQ(viaOther.GroupName(), direct.GroupName());
    EXPECT_EQ(shape(viaOther.mclsDestinationGroup()), shape(direct.mclsDestinationGroup()));
}

// A read begun before the catalogue asks (at start-up) is taken over only by a build of exactly
// its files, once; a file rewritten after it was read ahead is read again.
TEST(GroupFilePrefetch, AnEarlyReadServesOnlyItsOwnFilesAndNotAFileChangedSince) {
    ScriptedOperator op;
    const QString profile = QStringLiteral("Prefetch Offered");
    const QStringList paths = {
        TestWorld::installGroupFile(profile, u"endpoint/fixtures/basic.xml"_qs, u"A.xml"_qs),
        TestWorld::installGroupFile(profile, u"endpoint/fixtures/basic.xml"_qs, u"B.xml"_qs)};
    GroupFilePrefetch::offer(std::make_unique<GroupFilePrefetch>(paths, 2));
    EXPECT_EQ(GroupFilePrefetch::claim({paths[0]}), nullptr);
    EXPECT_EQ(GroupFilePrefetch::claim(paths), nullptr) << "a claim ends the offer";

    GroupFilePrefetch::offer(std::make_unique<GroupFilePrefetch>(paths, 2));
    std::unique_ptr<GroupFilePrefetch> early = GroupFilePrefetch::claim(paths);
    ASSERT_NE(early, nullptr);
    ASSERT_TRUE(TestWait::waitUntil([&] { return early->isRead(0) && early->isRead(1); }));
    QFile::remove(paths[1]);
    TestWorld::installGroupFile(profile, u"endpoint/fixtures/ports.xml"_qs, u"B.xml"_qs);
    cGroup direct;
    ASSERT_TRUE(direct.ReadSettings(profile, u"B.xml"_qs));
    for (int i = 0; i < 2; ++i) {
        const PreparedGroupFilePtr prepared = early->take(i);
        cGroup group;
        ASSERT_TRUE(group.ReadSettings(profile, QFileInfo(paths[i]).fileName(), prepared.get()));
        if (i == 1)
            EXPECT_EQ(shape(group.mclsSourceGroup()), shape(direct.mclsSourceGroup()));
        else
            EXPECT_NE(shape(group.mclsSourceGroup()), shape(direct.mclsSourceGroup()));
    }
}

TEST(GroupFilePrefetch, StopsEarlyWithoutWaitingForEveryFile) {
    const QString profile = QStringLiteral("Prefetch Early");
    QStringList paths;
    for (int i = 0; i < 40; ++i)
        paths << TestWorld::installGroupFile(profile, u"endpoint/fixtures/basic.xml"_qs,
                                             QStringLiteral("G%1.xml").arg(i));
    {
        GroupFilePrefetch prefetch(paths, 4);
        EXPECT_NE(prefetch.take(0), nullptr);
        EXPECT_NE(prefetch.take(39), nullptr); // out of order: waits for a worker to reach it
    } // the rest are dropped unread or as they finish
}

} // namespace
