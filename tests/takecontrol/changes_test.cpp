// Changes made elsewhere: a second client re-routes a station behind the panel's back, on the
// running panel against simulated stations. The panel flags it once (badge, strip, recent
// changes, one history record) and lets the operator acknowledge it; the first report of a new
// link, its own take's confirmations and nothing else pass unflagged.
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include "contrast.h"
#include "dialogs/takehistoryviewer.h"
#include "mainwindow/changewatch.h"
#include "mainwindow/fleetlist.h"
#include "mainwindow/takedesk.h"
#include "routeclient.h"
#include "takeworld.h"

using namespace Take;

namespace {

constexpr int kAnswerMs = 1500;
constexpr int kSettleMs = 600;

QList<QJsonObject> externalRecordsSince(qint64 from) {
    QList<QJsonObject> out;
    for (const QJsonObject& r : recordsSince(from))
        if (r.value(QStringLiteral("kind")) == QLatin1String("external"))
            out << r;
    return out;
}

class Changes : public ::testing::Test {
public:
    // Sources Alpha, Bravo, Charlie (tiles 1 to 3); "North FM" on Alpha (tile 3, below the
    // display "Network"), a station of the given mode.
    void start(int mode = 2) {
        alpha = w.add(QStringLiteral("Alpha"), QStringLiteral("127.0.0.1"), 2);
        bravo = w.add(QStringLiteral("Bravo"), QStringLiteral("127.0.0.3"), 2);
        charlie = w.add(QStringLiteral("Charlie"), QStringLiteral("127.0.0.4"), 2);
        north = w.add(QStringLiteral("North FM"), QStringLiteral("127.0.0.2"), mode);
        ASSERT_TRUE(alpha && bravo && charlie && north);
        if (mode == 2)
            north->setSource(2, alpha->address(), 0);
        else
            north->setSource(3, alpha->address(), alpha->port());
        w.start(source(QStringLiteral("Alpha"), alpha) + source(QStringLiteral("Bravo"), bravo) +
                    source(QStringLiteral("Charlie"), charlie),
                display(QStringLiteral("Network"), destination(QStringLiteral("North FM"), north)));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitUntil([&] { return w.allAnswering() && reports() > 0; })) << "stations did not answer";
        desk()->tracker()->setAnswerWindow(kAnswerMs);
        desk()->tracker()->setSettleWindow(kSettleMs);
        historyStart = historySize();
    }

    TakeDesk* desk() const { return w.window->takeDesk; }
    ChangeWatch* changes() const { return desk()->changes(); }
    uEndPoint* tile() const { return w.dst(3); }
    quint32 reports() const { return w.dstRecord(3) ? w.dstRecord(3)->SourceReports() : 0; }

    // Another client links to North FM and sends it the connect command a panel sends for `to`.
    void reroute(const SimStation* to) {
        StationSim::Route route;
        route.destination = north->name();
        route.source = to->name();
        route.destinationAddress = north->address();
        route.destinationPort = north->port();
        route.destinationMode = north->mode();
        route.sourceAddress = to->address();
        route.sourcePort = to->port();
        route.sourceMode = to->mode();
        StationSim::RouteClient client;
        QByteArray answer;
        QString failure;
        QObject::connect(&client, &StationSim::RouteClient::answered, [&](const QByteArray& a) { answer = a; });
        QObject::connect(&client, &StationSim::RouteClient::failed, [&](const QString& why) { failure = why; });
        client.send(route);
        ASSERT_TRUE(waitUntil([&] { return !answer.isEmpty() || !failure.isEmpty(); }));
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        ASSERT_TRUE(answer.contains(to->address().toLatin1())) << answer.toStdString();
        ASSERT_EQ(north->sourceAddress(), to->address());
    }
    // A health tick; returns once the panel has North FM's answer to the probe.
    void poll() {
        const quint32 before = reports();
        w.tick();
        ASSERT_TRUE(waitUntil([&] { return reports() > before; }));
    }
    void unlock() {
        if (!w.window->pnlTakeControl->isEnabled())
            w.unlock();
        ASSERT_TRUE(w.window->pnlTakeControl->isEnabled());
    }
    void take(int sourceTile) {
        click(w.src(sourceTile));
        click(tile());
        unlock();
        ASSERT_FALSE(HasFatalFailure());
        w.take();
    }
    void expectNothingFlagged() {
        EXPECT_FALSE(tile()->hasChangeBadge());
        EXPECT_TRUE(changes()->recent().empty());
        EXPECT_FALSE(desk()->changeNote()->isVisible());
        EXPECT_TRUE(externalRecordsSince(historyStart).isEmpty());
    }

    World w;
    SimStation* alpha = nullptr;
    SimStation* bravo = nullptr;
    SimStation* charlie = nullptr;
    SimStation* north = nullptr;
    qint64 historyStart = 0;
};

struct Dialect {
    const char* name;
    int mode;
    bool acknowledgeByBadge; // else by "Acknowledge changes" in the fleet list
};
void PrintTo(const Dialect& d, std::ostream* os) {
    *os << d.name;
}

class ChangedElsewhere : public Changes, public ::testing::WithParamInterface<Dialect> {};

TEST_P(ChangedElsewhere, FlaggedOnceAndAcknowledged) {
    start(GetParam().mode);
    ASSERT_FALSE(HasFatalFailure());
    w.window->show();
    expectNothingFlagged();

    reroute(bravo);
    ASSERT_FALSE(HasFatalFailure());
    poll();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return tile()->hasChangeBadge(); }));

    // The strip, in the words of the issue, at the local time the report came.
    const QString note = desk()->changeNote()->text();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^North FM \u2192 Bravo, not from this panel \\(\\d\\d:\\d\\d:\\d\\d\\)$"))
                    .match(note)
                    .hasMatch())
        << note.toStdString();
    EXPECT_TRUE(desk()->changeNote()->isVisible());
    EXPECT_EQ(desk()->changeNote()->textFormat(), Qt::PlainText);
    // The badge as drawn, in a light and a dark look: its mark stands out from its fill.
    for (const QColor& window : {QColor(239, 239, 239), QColor(53, 53, 53)}) {
        tile()->setPalette(QPalette(window));
        const QImage badge = tile()->grab(tile()->changeBadgeRect()).toImage();
        EXPECT_EQ(badge.pixelColor(badge.rect().center() + QPoint(-3, 0)), uEndPoint::badgeFill());
        EXPECT_GE(Contrast::ofText(badge), Contrast::kBodyText);
    }
    // What assistive tools read of the tile, and its tooltip.
    EXPECT_TRUE(tile()->accessibleDescription().contains(QStringLiteral("from Alpha to Bravo, not from this panel")))
        << tile()->accessibleDescription().toStdString();
    QHelpEvent help(QEvent::ToolTip, QPoint(3, 3), tile()->mapToGlobal(QPoint(3, 3)));
    QCoreApplication::sendEvent(tile(), &help);
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Changed elsewhere at"))) << QToolTip::text().toStdString();

    // The same report again (the next probe) is no new change.
    poll();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(changes()->recent().size(), 1u);
    const QList<QJsonObject> records = externalRecordsSince(historyStart);
    ASSERT_EQ(records.size(), 1);
    const QJsonObject d = records[0].value(QStringLiteral("destinations")).toArray().at(0).toObject();
    EXPECT_EQ(d.value(QStringLiteral("name")).toString(), QStringLiteral("North FM"));
    EXPECT_EQ(d.value(QStringLiteral("outcome")).toString(), QStringLiteral("reported"));
    EXPECT_EQ(d.value(QStringLiteral("before")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(d.value(QStringLiteral("target")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Bravo"));
    EXPECT_EQ(records[0].value(QStringLiteral("type")).toString(), QStringLiteral("take"));
    EXPECT_EQ(records[0].value(QStringLiteral("group")).toString(), QStringLiteral("Take"));

    // The fleet list's "Recent changes": time, destination, from, to.
    click(desk()->fleetButton());
    FleetList* list = desk()->fleetList();
    ASSERT_TRUE(list);
    const QTreeWidget* rows = list->changesList();
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = rows->topLevelItem(0);
    EXPECT_EQ(row->text(0), changes()->recent().front().at.toString(QStringLiteral("HH:mm:ss")));
    EXPECT_EQ(QStringList({row->text(1), row->text(2), row->text(3)}),
              QStringList({QStringLiteral("North FM"), QStringLiteral("Alpha"), QStringLiteral("Bravo")}));
    EXPECT_TRUE(list->acknowledgeButton()->isEnabled());

    // Acknowledged: the badge and the strip's line go; the list and the history keep it.
    if (GetParam().acknowledgeByBadge) {
        list->close();
        const QPoint centre = tile()->changeBadgeRect().center();
        QSignalSpy clicks(tile(), &uEndPoint::Click);
        QTest::mouseClick(tile(), Qt::LeftButton, {}, centre);
        EXPECT_EQ(clicks.count(), 0) << "a click on the badge is no click on the tile";
    } else {
        // By keyboard: the counts (a region of Tab's round), Space, Ctrl+Tab, Tab, Space.
        list->close();
        flushDeletes();
        w.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
        w.window->pnlTakeControl->setFocus();
        for (int i = 0; i < 4 && QApplication::focusWidget() != desk()->fleetButton(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), desk()->fleetButton());
        QTest::keyClick(desk()->fleetButton(), Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return desk()->fleetList() && desk()->fleetList()->isVisible(); }));
        list = desk()->fleetList();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(list->views()->currentIndex(), 1);
        ASSERT_EQ(QApplication::focusWidget(), list->changesList());
        QTest::keyClick(list->changesList(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), list->acknowledgeButton());
        QTest::keyClick(list->acknowledgeButton(), Qt::Key_Space);
        EXPECT_FALSE(list->acknowledgeButton()->isEnabled());
        EXPECT_EQ(list->changesList()->topLevelItemCount(), 1);
    }
    EXPECT_FALSE(tile()->hasChangeBadge());
    EXPECT_TRUE(tile()->accessibleDescription().isEmpty());
    EXPECT_FALSE(desk()->changeNote()->isVisible());
    EXPECT_EQ(changes()->unacknowledged(), 0);
    EXPECT_EQ(changes()->recent().size(), 1u);
    EXPECT_EQ(externalRecordsSince(historyStart).size(), 1);

    // The history viewer lists it as a kind of its own.
    TakeHistoryViewer viewer(TakeHistory::defaultFiles(QDate::currentDate()));
    ASSERT_TRUE(waitUntil([&] { return viewer.loaded() && viewer.model()->rowCount() > 0; }));
    const QAbstractItemModel* model = viewer.table()->model();
    EXPECT_EQ(model->index(0, TakeHistoryModel::Kind).data().toString(), QStringLiteral("external"));
    EXPECT_EQ(model->index(0, TakeHistoryModel::Operator).data().toString(), QStringLiteral("(not this panel)"));
    EXPECT_TRUE(model->index(0, TakeHistoryModel::Destinations)
                    .data()
                    .toString()
                    .startsWith(QStringLiteral("North FM: changed elsewhere from Alpha (")))
        << model->index(0, TakeHistoryModel::Destinations).data().toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dialects, ChangedElsewhere,
                         ::testing::Values(Dialect{"TextAckByBadge", 2, true}, Dialect{"XmlAckFromFleetList", 11, false}),
                         [](const ::testing::TestParamInfo<Dialect>& info) { return std::string(info.param.name); });

struct Case {
    const char* name;
    std::function<void(Changes&)> run;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ChangeRules : public Changes, public ::testing::WithParamInterface<Case> {};

// The station moved while its link was down: the first report of the new link says where it
// stands, no more.
void reconnect(Changes& t) {
    t.start();
    ASSERT_FALSE(t.HasFatalFailure());
    const quint32 session = t.tile()->linkSession();
    t.north->dropConnections();
    t.north->setSource(2, t.charlie->address(), 0);
    ASSERT_TRUE(waitUntil([&] { return t.tile()->linkSession() > session && t.reports() > 0 &&
                                       t.w.dstRecord(3)->SourceName() == t.charlie->address(); },
                          15000));
    t.poll();
    ASSERT_FALSE(t.HasFatalFailure());
    t.expectNothingFlagged();
    // And a change after that is one.
    t.reroute(t.bravo);
    ASSERT_FALSE(t.HasFatalFailure());
    t.poll();
    ASSERT_TRUE(waitUntil([&] { return t.tile()->hasChangeBadge(); }));
    EXPECT_EQ(t.changes()->recent().front().from, QStringLiteral("Charlie"));
}

// Our own take, and its undo: their confirmations are ours, however often the probes repeat them.
void ownTake(Changes& t) {
    t.start();
    ASSERT_FALSE(t.HasFatalFailure());
    t.take(2);
    ASSERT_FALSE(t.HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return t.desk()->tracker()->settled(); }));
    ASSERT_EQ(t.north->sourceAddress(), t.bravo->address());
    t.poll();
    ASSERT_FALSE(t.HasFatalFailure());
    t.unlock();
    ASSERT_FALSE(t.HasFatalFailure());
    t.desk()->undoTake();
    ASSERT_TRUE(waitUntil([&] { return t.north->sourceAddress() == t.alpha->address(); }));
    ASSERT_TRUE(waitUntil([&] { return t.desk()->tracker()->settled(); }));
    t.poll();
    ASSERT_FALSE(t.HasFatalFailure());
    t.expectNothingFlagged();
}

// The station reports our source, then goes back by itself: that move is not ours.
void flipBack(Changes& t) {
    t.start();
    ASSERT_FALSE(t.HasFatalFailure());
    ASSERT_TRUE(t.north->setFaults({.flipBackMs = 300}));
    t.take(2);
    ASSERT_FALSE(t.HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return t.tile()->hasChangeBadge(); }));
    ASSERT_EQ(t.changes()->recent().size(), 1u);
    EXPECT_EQ(t.changes()->recent().front().from, QStringLiteral("Bravo"));
    EXPECT_EQ(t.changes()->recent().front().to, QStringLiteral("Alpha"));
    ASSERT_TRUE(waitUntil([&] { return t.desk()->tracker()->settled(); }));
    EXPECT_EQ(externalRecordsSince(t.historyStart).size(), 1);
}

TEST_P(ChangeRules, OnlyWhatOthersDid) {
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangeRules,
                         ::testing::Values(Case{"FirstReportAfterReconnect", reconnect}, Case{"OwnTakeAndUndo", ownTake},
                                           Case{"FlipBackAfterOurTake", flipBack}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
