// What the operator sees must be what the stations do: "Take Control" on a marked parent, a
// parent's report beside its children's, the look after the first reply, and double-clicks, on
// the running panel against simulated stations.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QToolButton>
#include <QWindow>

#include "mainwindow/takedesk.h"
#include "mainwindow/takereport.h"
#include "outside/widgets/renderer.h"
#include "takeworld.h"

using namespace Take;

namespace {

// Destination tiles: 2 the display root "Network", then the tree below it in file order.
constexpr int kParent = 3;
constexpr int kChildA = 4;
constexpr int kChildB = 5;

// The source "Studio" speaks the text dialect at 127.0.0.1; "Other" at 127.0.0.4. Destinations
// sit at 127.0.0.2, so no station is told to take its own address.
class TakeMends : public ::testing::Test {
protected:
    void SetUp() override {
        studio = w.add(QStringLiteral("Studio"), QStringLiteral("127.0.0.1"), 2);
        other = w.add(QStringLiteral("Other"), QStringLiteral("127.0.0.4"), 2);
        ASSERT_TRUE(studio && other);
    }

    QString sources() const { return source(QStringLiteral("Studio"), studio) + source(QStringLiteral("Other"), other); }

    // Network > Parent > {Child A, Child B}; the parent is a station when parentStation is set.
    void startTree(SimStation* parentStation) {
        childA = w.add(QStringLiteral("Child A"), QStringLiteral("127.0.0.2"), 2);
        childB = w.add(QStringLiteral("Child B"), QStringLiteral("127.0.0.2"), 2);
        ASSERT_TRUE(childA && childB);
        const QString children = destination(QStringLiteral("Child A"), childA) +
                                 destination(QStringLiteral("Child B"), childB);
        const QString parent = parentStation ? destination(QStringLiteral("Parent"), parentStation, children)
                                             : display(QStringLiteral("Parent"), children);
        w.start(sources(), display(QStringLiteral("Network"), parent));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(w.view()->highestDestinationIndex(), kChildB);
        ASSERT_EQ(w.dstRecord(kParent)->endpointName(), QStringLiteral("Parent"));
        ASSERT_EQ(w.dstRecord(kChildB)->endpointName(), QStringLiteral("Child B"));
        ASSERT_TRUE(waitUntil([&] { return w.allAnswering(); })) << "stations did not answer";
    }

    void chooseSource(int i) { click(w.src(i)); }

    // Every record's tile shows it on the chosen source exactly when its record says so.
    bool tileShowsSelected(int n) const {
        return w.dst(n)->GraphicsRenderer() == w.window->mclsGreenRenderer && !w.dstRecord(n)->Highlit();
    }

    static QByteArray textConnect(const QString& address) {
        return QStringLiteral("CFG SYS NM,2,%1\r\n").arg(address).toLatin1();
    }

    World w;
    SimStation* studio = nullptr;
    SimStation* other = nullptr;
    SimStation* childA = nullptr;
    SimStation* childB = nullptr;
};

} // namespace

// Marking the parent marks its subtree; "Take Control" re-routes every destination that shows
// the mark, whether the parent is itself a station or a display that takes no part.
class MarkedParent : public TakeMends, public ::testing::WithParamInterface<bool> {};

TEST_P(MarkedParent, IsReRoutedWithItsWholeSubtree) {
    const bool parentIsStation = GetParam();
    SimStation* parent =
        parentIsStation ? w.add(QStringLiteral("Parent"), QStringLiteral("127.0.0.2"), 2) : nullptr;
    startTree(parent);
    ASSERT_FALSE(HasFatalFailure());

    chooseSource(1);
    click(w.dst(kParent));
    for (int n : {kParent, kChildA, kChildB})
        ASSERT_TRUE(w.dstRecord(n)->Highlit()) << n;

    w.unlock();
    ASSERT_TRUE(w.window->pnlTakeControl->isEnabled());
    w.clearTranscripts();
    w.take();

    QList<SimStation*> commanded{childA, childB};
    if (parent)
        commanded.prepend(parent);
    for (SimStation* s : commanded)
        EXPECT_TRUE(waitUntil([&] { return s->receivedBytes().contains("CFG SYS NM"); }))
            << s->name().toStdString() << " got " << s->receivedBytes().toStdString();
    settle(200);
    for (SimStation* s : commanded) {
        // Exactly one connect command each; later probes may follow it.
        EXPECT_TRUE(s->receivedBytes().startsWith(textConnect(QStringLiteral("127.0.0.1"))))
            << s->name().toStdString() << ": " << s->receivedBytes().toStdString();
        EXPECT_EQ(s->receivedBytes().count("CFG SYS NM"), 1) << s->name().toStdString();
        EXPECT_EQ(s->sourceAddress(), QStringLiteral("127.0.0.1")) << s->name().toStdString();
    }
    EXPECT_FALSE(studio->receivedBytes().contains("CFG"));
    EXPECT_FALSE(other->receivedBytes().contains("CFG"));
    EXPECT_TRUE(w.op.messages.isEmpty()) << w.op.messageTexts().join(QLatin1Char('|')).toStdString();

    // The marks are gone and each station's report brings its green.
    for (int n : {kParent, kChildA, kChildB})
        EXPECT_FALSE(w.dstRecord(n)->Highlit()) << n;
    for (int n : {kChildA, kChildB})
        EXPECT_TRUE(waitUntil([&] { return w.dstRecord(n)->Selected() && tileShowsSelected(n); })) << n;
}

INSTANTIATE_TEST_SUITE_P(ParentKinds, MarkedParent, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AStation" : "ADisplay");
                         });

// A parent's reply decides the parent's mark; the children below keep the marks of their own
// reports, whatever the parent's says.
TEST_F(TakeMends, AParentsReportLeavesEachChildItsOwnMark) {
    SimStation* parent = w.add(QStringLiteral("Parent"), QStringLiteral("127.0.0.2"), 2);
    ASSERT_TRUE(parent);
    startTree(parent);
    ASSERT_FALSE(HasFatalFailure());

    struct Case {
        const char* name;
        SimStation* parentTakes;
        SimStation* aTakes;
        SimStation* bTakes;
    } cases[] = {
        {"parent on another source, child A on the chosen one", other, studio, other},
        {"parent on the chosen source, child B on another", studio, studio, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto setSource = [](SimStation* station, SimStation* takes) {
            station->setSource(2, takes->address(), 0);
        };
        setSource(parent, c.parentTakes);
        setSource(childA, c.aTakes);
        setSource(childB, c.bTakes);
        // Each station's report reaches the panel before the source is chosen.
        for (int n : {kParent, kChildA, kChildB}) {
            SimStation* s = n == kParent ? parent : n == kChildA ? childA : childB;
            QSignalSpy replies(w.dst(n), &uEndPoint::DataRecieved);
            s->sendRaw(s->statusReply());
            ASSERT_TRUE(waitUntil([&] { return !replies.isEmpty(); }));
        }
        chooseSource(1);

        // Only the parent speaks now.
        QSignalSpy parentReplies(w.dst(kParent), &uEndPoint::DataRecieved);
        parent->sendRaw(parent->statusReply());
        ASSERT_TRUE(waitUntil([&] { return !parentReplies.isEmpty(); }));

        const auto onStudio = [&](SimStation* takes) { return takes == studio; };
        EXPECT_EQ(w.dstRecord(kParent)->Selected(), onStudio(c.parentTakes));
        EXPECT_EQ(w.dstRecord(kChildA)->Selected(), onStudio(c.aTakes));
        EXPECT_EQ(w.dstRecord(kChildB)->Selected(), onStudio(c.bTakes));
        for (int n : {kChildA, kChildB})
            EXPECT_EQ(tileShowsSelected(n), w.dstRecord(n)->Selected()) << n;

        // Clicks still spread: choosing no source clears them all.
        click(w.window->pnlSourceCaption);
        for (int n : {kParent, kChildA, kChildB})
            EXPECT_FALSE(w.dstRecord(n)->Selected()) << n;
    }
}

// The first reply gives a tile its answering look at once, also when it raises no event of its
// own (a source's slave count, a text report without a source); the chosen source is green again
// as soon as it answers after a new drawing. No health tick runs meanwhile.
TEST_F(TakeMends, TheFirstReplyBringsTheAnsweringLook) {
    SimStation* idle = w.add(QStringLiteral("Idle"), QStringLiteral("127.0.0.2"), 2); // reports no source
    ASSERT_TRUE(idle);
    w.start(sources(), display(QStringLiteral("Network"), destination(QStringLiteral("Idle"), idle)));
    ASSERT_FALSE(HasFatalFailure());
    QSignalSpy ticks(&w.window->healthMonitor->healthCheckTimer(), &QTimer::timeout);
    const std::shared_ptr<Renderer> base = w.window->mclsGreenRenderer->BaseRenderer();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first drawing" : "drawn again");
        ASSERT_TRUE(waitUntil([&] { return w.allAnswering(); })) << "stations did not answer";
        uEndPoint* studioTile = w.src(1);
        EXPECT_EQ(studioTile->lblSource()->text(), QStringLiteral("Connected (0)"));
        EXPECT_EQ(studioTile->GraphicsRenderer(), round == 0 ? base : w.window->mclsGreenRenderer);
        EXPECT_EQ(w.src(2)->GraphicsRenderer(), base);
        EXPECT_EQ(w.dst(3)->GraphicsRenderer(), base);
        EXPECT_EQ(w.dst(3)->lblSource()->text(), QString());

        chooseSource(1);
        w.window->DrawGroup(1);
        flushDeletes();
    }
    EXPECT_TRUE(ticks.isEmpty()) << "a health tick ran: the look may have come from it";
}

// A text station names a port only for a split master. Taken off one onto a plain source, its
// report is that source's alone: the tile names it, and it is shown on it when it is chosen.
TEST_F(TakeMends, APlainSourceAfterASplitMasterIsNamedAndTaken) {
    SimStation* master = w.add(QStringLiteral("Master"), QStringLiteral("127.0.0.5"), 11);
    SimStation* dest = w.add(QStringLiteral("Dest"), QStringLiteral("127.0.0.2"), 2);
    ASSERT_TRUE(master && dest);
    dest->setSource(2, other->address(), 0);
    w.start(sources() + source(QStringLiteral("Master"), master),
            display(QStringLiteral("Network"), destination(QStringLiteral("Dest"), dest)));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return w.allAnswering(); })) << "stations did not answer";
    constexpr int kDest = 3;
    constexpr int kMaster = 3;
    cEndpoint* record = w.dstRecord(kDest);
    const auto label = [&] { return w.dst(kDest)->lblSource()->text(); };
    const auto takeOnto = [&](int sourceTile) {
        chooseSource(sourceTile);
        click(w.dst(kDest));
        if (!w.window->pnlTakeControl->isEnabled())
            w.unlock();
        w.take();
    };

    takeOnto(kMaster);
    ASSERT_TRUE(waitUntil([&] { return record->SourcePort() == master->port(); }))
        << dest->receivedBytes().toStdString();
    EXPECT_TRUE(waitUntil([&] { return label() == QStringLiteral("Master"); })) << label().toStdString();

    takeOnto(1);
    ASSERT_TRUE(waitUntil([&] { return dest->sourceAddress() == studio->address(); }));
    EXPECT_TRUE(waitUntil([&] { return label() == QStringLiteral("Studio"); })) << label().toStdString();
    EXPECT_EQ(record->SourcePort(), 0);
    for (int chosen : {2, 1}) {
        chooseSource(chosen);
        EXPECT_EQ(record->Selected(), chosen == 1) << chosen;
        EXPECT_EQ(tileShowsSelected(kDest), chosen == 1) << chosen;
    }
}

// Two sources on one address: a report without a port names neither, so the label stays the
// address; the one source on another address is named.
TEST_F(TakeMends, TwoSourcesOnOneAddressLeaveTheLabelTheAddress) {
    SimStation* twin = w.add(QStringLiteral("Twin"), QStringLiteral("127.0.0.1"), 2);
    SimStation* onStudio = w.add(QStringLiteral("On Studio"), QStringLiteral("127.0.0.2"), 2);
    SimStation* onOther = w.add(QStringLiteral("On Other"), QStringLiteral("127.0.0.2"), 2);
    ASSERT_TRUE(twin && onStudio && onOther);
    onStudio->setSource(2, studio->address(), 0);
    onOther->setSource(2, other->address(), 0);
    w.start(sources() + source(QStringLiteral("Twin"), twin),
            display(QStringLiteral("Network"), destination(QStringLiteral("On Studio"), onStudio) +
                                                   destination(QStringLiteral("On Other"), onOther)));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return w.allAnswering(); })) << "stations did not answer";
    const auto label = [&](int n) { return w.dst(n)->lblSource()->text(); };
    EXPECT_TRUE(waitUntil([&] { return label(4) == QStringLiteral("Other"); })) << label(4).toStdString();
    EXPECT_EQ(label(3), QStringLiteral("127.0.0.1"));
    // The take report names them alike.
    const TakeTracker* tracker = w.window->takeDesk->tracker();
    EXPECT_EQ(tracker->reportedText(studio->address(), 0), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(tracker->reportedText(other->address(), 0), QStringLiteral("Other"));
    EXPECT_EQ(tracker->reportedText(twin->address(), twin->port()), QStringLiteral("Twin"));
}

// A double-click on a tile is one click, on its background as on its name.
TEST_F(TakeMends, ADoubleClickOnATileIsOneClick) {
    SimStation* dest = w.add(QStringLiteral("Dest"), QStringLiteral("127.0.0.2"), 2);
    ASSERT_TRUE(dest);
    w.start(sources(), display(QStringLiteral("Network"),
                               destination(QStringLiteral("Dest"), dest) + display(QStringLiteral("Wall"))));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return w.allAnswering(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    chooseSource(1);

    const auto doubleClick = [&](uEndPoint* tile, QPoint at) {
        QWindow* window = w.window->windowHandle();
        QTest::mouseDClick(window, Qt::LeftButton, {}, tile->mapTo(w.window.get(), at));
    };
    for (int n : {3, 4}) {
        uEndPoint* tile = w.dst(n);
        SCOPED_TRACE(w.dstRecord(n)->endpointName().toStdString());
        struct Part {
            const char* name;
            QPoint at;
        } parts[] = {
            {"panel", QPoint(3, tile->pnlMain()->geometry().height() / 2)}, // beside the lines
            {"name", tile->lblName()->geometry().center()},
        };
        for (const Part& part : parts) {
            SCOPED_TRACE(part.name);
            QSignalSpy clicks(tile, &uEndPoint::Click);
            const bool before = w.dstRecord(n)->Highlit();
            doubleClick(tile, part.at);
            EXPECT_EQ(clicks.size(), 1);
            EXPECT_EQ(w.dstRecord(n)->Highlit(), !before);
        }
    }
}

// A group drawn in slices (here eight stations, two tiles a turn) is whole for the first press and
// key that reach it: the mark spreads to every destination, the take commands each one, an arrow
// moves among the new drawing's tiles, and the fleet strip waits for the whole group.
TEST_F(TakeMends, AGroupDrawnInSlicesIsWholeForThePressThatReachesIt) {
    struct Sliced {
        Sliced() { GroupView::setSlicing(4, 2); }
        ~Sliced() { GroupView::setSlicing(GroupView::kSlicedAbove, 0); }
    } sliced;
    QList<SimStation*> stations;
    QString children;
    for (int i = 1; i <= 8; ++i) {
        const QString name = QStringLiteral("Child %1").arg(i);
        stations << w.add(name, QStringLiteral("127.0.0.2"), 2);
        ASSERT_TRUE(stations.last());
        children += destination(name, stations.last());
    }
    w.start(sources(), display(QStringLiteral("Network"), children));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return !w.view()->drawingPending() && w.allAnswering(); }));
    QToolButton* fleet = w.window->takeDesk->fleetButton();
    EXPECT_TRUE(fleet->isVisibleTo(w.window.get()));
    EXPECT_TRUE(fleet->text().startsWith(QStringLiteral("10 stations"))) << fleet->text().toStdString();

    chooseSource(1);
    // Drawn again (the source stays chosen): a part of the group is there, and the strip does not
    // count it as the whole.
    w.window->DrawGroup(1);
    ASSERT_TRUE(w.view()->drawingPending());
    EXPECT_LT(w.view()->highestDestinationIndex(), 10);
    EXPECT_FALSE(fleet->isVisibleTo(w.window.get()));
    click(w.dst(2));
    EXPECT_FALSE(w.view()->drawingPending());
    ASSERT_EQ(w.view()->highestDestinationIndex(), 10);
    for (int n = 2; n <= 10; ++n)
        EXPECT_TRUE(w.dstRecord(n)->Highlit()) << n;
    EXPECT_TRUE(fleet->isVisibleTo(w.window.get()));

    ASSERT_TRUE(waitUntil([&] { return w.allAnswering(); }));
    w.unlock();
    ASSERT_TRUE(w.window->pnlTakeControl->isEnabled());
    w.clearTranscripts();
    w.take();
    for (SimStation* s : stations)
        EXPECT_TRUE(waitUntil([&] { return s->receivedBytes().count("CFG SYS NM") == 1; }))
            << s->name().toStdString() << " got " << s->receivedBytes().toStdString();

    // A key to a tile before the slices are done: the arrow finds its neighbour in the whole group.
    w.window->DrawGroup(1);
    ASSERT_TRUE(w.view()->drawingPending());
    QPointer<uEndPoint> root = w.dst(2);
    ASSERT_TRUE(root);
    root->setFocus();
    QTest::keyClick(root, Qt::Key_Down);
    EXPECT_FALSE(w.view()->drawingPending());
    ASSERT_EQ(w.view()->highestDestinationIndex(), 10);
    const QList<uEndPoint*> tiles = w.view()->liveDestinationTiles();
    auto* focused = qobject_cast<uEndPoint*>(QApplication::focusWidget());
    EXPECT_TRUE(focused && focused != root && tiles.contains(focused));

    // Drawn twice in a row: the first drawing's slices never reach the second's tiles.
    w.window->DrawGroup(1);
    w.window->DrawGroup(1);
    ASSERT_TRUE(waitUntil([&] { return !w.view()->drawingPending() && w.allAnswering(); }));
    flushDeletes();
    ASSERT_EQ(w.view()->highestDestinationIndex(), 10);
    for (int n = 3; n <= 10; ++n)
        EXPECT_EQ(w.dstRecord(n)->endpointName(), QStringLiteral("Child %1").arg(n - 2));
}
