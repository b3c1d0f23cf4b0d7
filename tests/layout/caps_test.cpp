// Groups at and just beyond the loader's cap on children, read from generated files and drawn
// with real tiles: every counter and tile number stays in range, and the drawing ends.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "groupfixture.h"
#include "outside/appservices.h"
#include "scriptedoperator.h"

namespace {

// A counter that wraps turns the drawing into an endless loop: end the test run with a message
// instead of hanging until the runner's time-out.
class Watchdog {
public:
    Watchdog(int seconds, std::string what)
        : m_what(std::move(what))
        , m_thread([this, seconds] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) {
                std::fprintf(stderr, "%s did not finish within %d s\n", m_what.c_str(), seconds);
                std::abort();
            }
        }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// A group file with `sources` display sources and a destination root with `children` display
// destinations, written the way an administrator's generator would.
QString writeGroup(const QTemporaryDir& dir, int sources, int children) {
    QByteArray xml = "<?xml version=\"1.0\"?>\n<group name=\"Wide\">\n <sources name=\"all\">\n";
    for (int i = 1; i <= sources; ++i)
        xml += "  <source name=\"S" + QByteArray::number(i) + "\" visible=\"1\"/>\n";
    xml += " </sources>\n <destinations>\n  <destination name=\"Hub\" visible=\"1\">\n";
    for (int i = 1; i <= children; ++i)
        xml += "   <destination name=\"D" + QByteArray::number(i) + "\" visible=\"1\"/>\n";
    xml += "  </destination>\n </destinations>\n</group>\n";
    const QString path = dir.filePath(QStringLiteral("Wide%1x%2.xml").arg(sources).arg(children));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
        return QString();
    return path;
}

QString tooMany(const char* parent) {
    return QStringLiteral("Too many endpoints under %1: only the first %2 are loaded")
        .arg(QLatin1String(parent))
        .arg(cEndpoint::kMaxChildren);
}

// The two trees in groups of their own, as tests of their own: each drawing then has one wide
// loop to get through, and the two run side by side.
class GroupCaps : public ::testing::TestWithParam<bool> {};

} // namespace

TEST_P(GroupCaps, GroupsAtAndBeyondTheCapLoadAndDraw) {
    static_assert(cEndpoint::kMaxChildren < 32767, "a 16-bit counter must be able to pass the cap");
    static_assert(GroupView::kMaxTileNumber < 32767, "a 16-bit counter must be able to pass the cap");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const bool sourceGrid = GetParam();
    for (const int count : {32766, 32767, 32768}) {
        SCOPED_TRACE(testing::Message() << (sourceGrid ? "sources " : "destination children ") << count);
        const QString path = writeGroup(dir, sourceGrid ? count : 0, sourceGrid ? 0 : count);
        ASSERT_FALSE(path.isEmpty());
        ScriptedOperator op;
        auto group = std::make_unique<cGroup>();
        {
            Watchdog dog(120, "loading " + std::to_string(count));
            ASSERT_TRUE(group->LoadFile(path));
        }
        const int kept = std::min(count, cEndpoint::kMaxChildren);
        cEndpoint* parent = sourceGrid ? group->mclsSourceGroup() : group->mclsDestinationGroup();
        ASSERT_TRUE(parent);
        EXPECT_EQ(parent->NumberChildEndPoints(), kept);
        const QString prefix = sourceGrid ? QStringLiteral("S") : QStringLiteral("D");
        ASSERT_TRUE(parent->ChildEndpoints(qint16(kept)));
        EXPECT_EQ(parent->ChildEndpoints(qint16(kept))->endpointName(), prefix + QString::number(kept));
        EXPECT_EQ(parent->ChildEndpoints(qint16(kept + 1)), nullptr);
        EXPECT_EQ(parent->TotalNumberChildEndPoints(), kept);
        EXPECT_EQ(parent->NumberChildGenerations(), kept);
        EXPECT_EQ(parent->MaxNumberHorizSiblings(), kept);
        const QStringList warnings = count > cEndpoint::kMaxChildren
                                         ? QStringList{tooMany(sourceGrid ? "all" : "Hub")}
                                         : QStringList{};
        EXPECT_EQ(op.messageTexts(), warnings);

        // All three files load to the same tree; the widest is drawn.
        if (count != 32768)
            continue;
        LayoutWindow w;
        w.list.groups.push_back(std::move(group));
        {
            Watchdog dog(240, "drawing " + std::to_string(count));
            w.view->DrawGroup(1);
            // So large a group is drawn in slices: the rest at once.
            EXPECT_TRUE(w.view->drawingPending() || sourceGrid);
            w.view->finishDrawing();
            EXPECT_FALSE(w.view->drawingPending());
        }
        EXPECT_EQ(w.currentGroupIndex, 1);
        EXPECT_EQ(op.messageTexts(), warnings) << "drawing shows nothing more";
        if (sourceGrid) {
            // Every source has its tile, the last one in the right column.
            ASSERT_EQ(w.view->highestSourceIndex(), kept);
            const uEndPoint* last = w.view->sourceTile(kept);
            ASSERT_TRUE(last);
            EXPECT_EQ(last->Endpoint(), parent->ChildEndpoints(qint16(kept)));
            EXPECT_EQ(last->Endpoint()->UserCtlIndex(), kept);
            EXPECT_FALSE(last->isHidden());
            EXPECT_DOUBLE_EQ(last->Top(), 345 + 630.0 * (kept / 2 - 1));
        } else {
            // Destination numbers start at 2 (the hub) and end at the tile cap.
            ASSERT_EQ(w.view->highestDestinationIndex(), GroupView::kMaxTileNumber);
            const uEndPoint* last = w.view->destinationTile(GroupView::kMaxTileNumber);
            ASSERT_TRUE(last);
            const cEndpoint* lastDrawn = parent->ChildEndpoints(qint16(GroupView::kMaxTileNumber - 2));
            EXPECT_EQ(last->Endpoint(), lastDrawn);
            EXPECT_EQ(lastDrawn->UserCtlIndex(), GroupView::kMaxTileNumber);
            EXPECT_EQ(parent->ChildEndpoints(qint16(kept))->UserCtlIndex(), 0) << "no tile number left";
            EXPECT_EQ(w.picDests->lines().size(), qsizetype(3 * (GroupView::kMaxTileNumber - 2)));
        }
        // The tiles go with the hidden window, directly: tens of thousands of deferred
        // deletions would each scan the queue of posted events.
        w.window.hide();
        QCoreApplication::sendPostedEvents();
    }
    AppServices::instance().resetForTests();
}

INSTANTIATE_TEST_SUITE_P(Trees, GroupCaps, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SourceGrid" : "DestinationChildren"; });
