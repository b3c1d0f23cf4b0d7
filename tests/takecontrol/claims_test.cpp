// The panel claims only what the stations said: the outcomes of a take, an undo that leaves a
// moved station alone, marks that never command an unmarked station, the empty take, one word for
// one state, and text shown as text. Each case is a station doing what real stations do on a bad
// day, on the running panel against simulated stations; the commands on the wire are the evidence.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTableWidget>
#include <QHelpEvent>
#include <QTableView>
#include <QTime>
#include <QToolButton>
#include <QToolTip>

#include "dialogs/takehistoryviewer.h"

#include "../widgets/qtprint.h"
#include "general/takehistory.h"
#include "localclock.h"
#include "mainwindow/takedesk.h"
#include "takeworld.h"

using namespace Take;

namespace {

// Short windows: an answer within 1.5 s, settled 0.6 s after the last report.
constexpr int kAnswerMs = 1500;
constexpr int kSettleMs = 600;

QByteArray cfg(const SimStation* source) {
    return QStringLiteral("CFG SYS NM,2,%1\r\n").arg(source->address()).toLatin1();
}

// The outcomes of the take with this id in the history, by destination name: the take record's,
// overridden by later outcome records.
QMap<QString, QJsonObject> recordedOutcomes(const QList<QJsonObject>& records, const QString& id) {
    QMap<QString, QJsonObject> out;
    for (const QJsonObject& r : records) {
        const bool mine = r.value(QStringLiteral("type")) == QLatin1String("take")
                              ? r.value(QStringLiteral("id")).toString() == id
                              : r.value(QStringLiteral("take")).toString() == id;
        if (!mine)
            continue;
        for (const QJsonValue& d : r.value(QStringLiteral("destinations")).toArray())
            out.insert(d.toObject().value(QStringLiteral("name")).toString(), d.toObject());
    }
    return out;
}

class Claims;

struct Case {
    const char* name;
    std::function<void(Claims&)> run;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Claims : public ::testing::TestWithParam<Case> {
public:
    void SetUp() override {
        alpha = w.add(QStringLiteral("Alpha"), QStringLiteral("127.0.0.1"), 2);
        bravo = w.add(QStringLiteral("Bravo"), QStringLiteral("127.0.0.3"), 2);
        charlie = w.add(QStringLiteral("Charlie"), QStringLiteral("127.0.0.4"), 2);
        ASSERT_TRUE(alpha && bravo && charlie);
    }

    // A destination station at 127.0.0.2 reporting `on` as its source.
    SimStation* station(const QString& name, const SimStation* on) {
        SimStation* s = w.add(name, QStringLiteral("127.0.0.2"), 2);
        if (s && on)
            s->setSource(2, on->address(), 0);
        return s;
    }

    // Sources Alpha, Bravo, Charlie (tiles 1 to 3); the destinations below the display "Network"
    // (tile 2), numbered from 3 in file order.
    void start(const QString& destinations, const QString& alphaName = QStringLiteral("Alpha")) {
        w.start(source(alphaName, alpha) + source(QStringLiteral("Bravo"), bravo) + source(QStringLiteral("Charlie"), charlie),
                display(QStringLiteral("Network"), destinations));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitUntil([&] { return w.allAnswering(); })) << "stations did not answer";
        tracker()->setAnswerWindow(kAnswerMs);
        tracker()->setSettleWindow(kSettleMs);
        historyStart = historySize();
    }

    TakeDesk* desk() const { return w.window->takeDesk; }
    TakeTracker* tracker() const { return desk()->tracker(); }
    void choose(int source) { click(w.src(source)); }
    void mark(int n) { click(w.dst(n)); }
    void take() {
        if (!w.window->pnlTakeControl->isEnabled())
            w.unlock();
        ASSERT_TRUE(w.window->pnlTakeControl->isEnabled());
        w.take();
    }
    void undo() {
        desk()->refresh();
        ASSERT_TRUE(desk()->mnuUndoTake()->isEnabled()) << desk()->mnuUndoTake()->toolTip().toStdString();
        desk()->mnuUndoTake()->trigger();
    }
    bool settled() const { return tracker()->settled(); }
    QString outcome(const QString& name) const {
        for (const auto& d : tracker()->take().destinations)
            if (d.station.name == name)
                return TakeHistory::outcomeText(d.outcome);
        return QStringLiteral("(absent)");
    }
    // The report's row of a destination: outcome and "Reports now", as the dock shows them.
    QString row(const QString& name) const {
        desk()->reportDock(); // made with the first take
        const QTableWidget* table = desk()->reportTable();
        for (int r = 0; table && r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == name)
                return table->item(r, 2)->text() + QStringLiteral(" | ") + table->item(r, 5)->text();
        return QStringLiteral("(no row)");
    }
    QString strip() const { return desk()->reportSummary()->text(); }

    World w;
    SimStation* alpha = nullptr;
    SimStation* bravo = nullptr;
    SimStation* charlie = nullptr;
    qint64 historyStart = 0;
};

// A station that takes the command without a word and from then on answers the probes only.
void silentAcceptor(Claims& t) {
    SimStation* quiet = t.station(QStringLiteral("Quiet"), t.alpha);
    SimStation* plain = t.station(QStringLiteral("Plain"), t.alpha);
    ASSERT_TRUE(quiet && plain);
    t.start(destination(QStringLiteral("Quiet"), quiet) + destination(QStringLiteral("Plain"), plain));
    ASSERT_FALSE(t.HasFatalFailure());
    ASSERT_TRUE(quiet->setFaults({.quietAfterCommand = true}));
    t.choose(2);
    t.mark(3);
    t.mark(4);
    t.take();
    ASSERT_TRUE(waitUntil([&] { return quiet->receivedBytes().contains(cfg(t.bravo)); }));
    // A health probe: the link answers "+OK", and says nothing about a source.
    const qsizetype before = quiet->sentBytes().size();
    t.w.tick();
    ASSERT_TRUE(waitUntil([&] { return quiet->sentBytes().mid(before).contains("+OK"); }));
    ASSERT_TRUE(waitUntil([&] { return t.settled(); }));
    EXPECT_EQ(t.outcome(QStringLiteral("Quiet")), QStringLiteral("no answer"));
    EXPECT_EQ(t.outcome(QStringLiteral("Plain")), QStringLiteral("confirmed"));
    EXPECT_EQ(t.row(QStringLiteral("Quiet")), QStringLiteral("no answer | answers, but reported no source"));
    const QString id = t.tracker()->take().id;
    EXPECT_EQ(recordedOutcomes(recordsSince(t.historyStart), id)[QStringLiteral("Quiet")].value(QStringLiteral("outcome")),
              QStringLiteral("no answer"));

    // Undo puts back the one that reported our source and leaves the other alone.
    t.w.clearTranscripts();
    t.undo();
    ASSERT_TRUE(waitUntil([&] { return plain->receivedBytes().contains(cfg(t.alpha)); }));
    ASSERT_TRUE(waitUntil([&] { return t.settled(); }));
    EXPECT_FALSE(quiet->receivedBytes().contains("CFG")) << quiet->receivedBytes().toStdString();
    EXPECT_EQ(t.outcome(QStringLiteral("Plain")), QStringLiteral("confirmed"));
    EXPECT_EQ(t.outcome(QStringLiteral("Quiet")), QStringLiteral("(absent)"));
    EXPECT_EQ(t.row(QStringLiteral("Quiet")).section(QStringLiteral(" | "), 0, 0),
              QStringLiteral("no report of our source since the take: left alone"));
    EXPECT_TRUE(t.strip().endsWith(QStringLiteral("; 1 left alone"))) << t.strip().toStdString();
}

// A station that reports the new source and, a moment later, the old one again.
void flipBack(Claims& t) {
    SimStation* flip = t.station(QStringLiteral("Flip"), t.alpha);
    ASSERT_TRUE(flip);
    t.start(destination(QStringLiteral("Flip"), flip));
    ASSERT_FALSE(t.HasFatalFailure());
    ASSERT_TRUE(flip->setFaults({.flipBackMs = 300}));
    t.choose(2);
    t.mark(3);
    t.take();
    ASSERT_TRUE(waitUntil([&] { return t.outcome(QStringLiteral("Flip")) != QLatin1String("waiting"); }));
    ASSERT_TRUE(waitUntil([&] { return t.settled(); }));
    EXPECT_EQ(flip->sourceAddress(), t.alpha->address());
    EXPECT_EQ(t.outcome(QStringLiteral("Flip")), QStringLiteral("diverged"));
    EXPECT_EQ(t.row(QStringLiteral("Flip")), QStringLiteral("diverged | Alpha"));
    // A text report names no port; Alpha is the one source at the address it names.
    EXPECT_EQ(t.w.dst(3)->lblSource()->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(t.strip(), QStringLiteral("Bravo \u2192 1 destination: 1 diverged"));
}

// Taken twice within a second; the station reports late, the first source after the second take.
void doubleTake(Claims& t) {
    SimStation* late = t.station(QStringLiteral("Late"), t.alpha);
    ASSERT_TRUE(late);
    t.start(destination(QStringLiteral("Late"), late));
    ASSERT_FALSE(t.HasFatalFailure());
    ASSERT_TRUE(late->setFaults({.lateMs = 700}));
    t.choose(2);
    t.mark(3);
    t.take();
    const QString first = t.tracker()->take().id;
    t.choose(3);
    t.mark(3);
    t.take();
    const QString second = t.tracker()->take().id;
    ASSERT_NE(first, second);
    ASSERT_TRUE(waitUntil([&] { return late->receivedBytes().count("CFG") == 2; }));
    EXPECT_LT(late->receivedBytes().indexOf(cfg(t.bravo)), late->receivedBytes().indexOf(cfg(t.charlie)));
    ASSERT_TRUE(waitUntil([&] { return t.settled() && t.tracker()->takesSettlingBehind() == 0; }));
    EXPECT_EQ(t.outcome(QStringLiteral("Late")), QStringLiteral("confirmed"));
    const QList<QJsonObject> records = recordsSince(t.historyStart);
    const QJsonObject older = recordedOutcomes(records, first)[QStringLiteral("Late")];
    EXPECT_EQ(older.value(QStringLiteral("outcome")).toString(), QStringLiteral("superseded"));
    EXPECT_EQ(older.value(QStringLiteral("supersededBy")).toString(), second);
    EXPECT_EQ(recordedOutcomes(records, second)[QStringLiteral("Late")].value(QStringLiteral("outcome")).toString(),
              QStringLiteral("confirmed"));
}

// The group is drawn again while the take waits: the new tile's link carries the report.
void redrawWhileWaiting(Claims& t) {
    SimStation* late = t.station(QStringLiteral("Late"), t.alpha);
    ASSERT_TRUE(late);
    t.start(destination(QStringLiteral("Late"), late));
    ASSERT_FALSE(t.HasFatalFailure());
    ASSERT_TRUE(late->setFaults({.lateMs = 300}));
    t.choose(2);
    t.mark(3);
    t.take();
    t.w.window->DrawGroup(1);
    flushDeletes();
    ASSERT_TRUE(waitUntil([&] { return t.w.allAnswering() && late->sourceAddress() == t.bravo->address(); }));
    t.w.tick(); // the probe's answer on the new link reports the source it took
    ASSERT_TRUE(waitUntil([&] { return t.outcome(QStringLiteral("Late")) == QLatin1String("confirmed"); }))
        << t.outcome(QStringLiteral("Late")).toStdString();
    ASSERT_TRUE(waitUntil([&] { return t.settled(); }));
    EXPECT_EQ(t.outcome(QStringLiteral("Late")), QStringLiteral("confirmed"));
}

// Stations that report at once, while the commands are still going out: the take's own record
// says nothing is settled yet; the outcome record says how each one settled.
void takeRecordBeforeOutcomes(Claims& t) {
    QString destinations;
    for (const char* name : {"One", "Two", "Three", "Four"}) {
        SimStation* s = t.station(QString::fromLatin1(name), t.alpha);
        ASSERT_TRUE(s);
        destinations += destination(QString::fromLatin1(name), s);
    }
    t.start(destinations);
    ASSERT_FALSE(t.HasFatalFailure());
    t.choose(2);
    for (int n = 3; n <= 6; ++n)
        t.mark(n);
    t.take();
    ASSERT_TRUE(waitUntil([&] { return t.settled(); }));
    EXPECT_EQ(t.strip(), QStringLiteral("Bravo \u2192 4 destinations: 4 confirmed"));
    const QString id = t.tracker()->take().id;
    const QList<QJsonObject> records = recordsSince(t.historyStart);
    int written = 0;
    for (const QJsonObject& r : records) {
        if (r.value(QStringLiteral("type")) != QLatin1String("take") || r.value(QStringLiteral("id")).toString() != id)
            continue;
        for (const QJsonValue& d : r.value(QStringLiteral("destinations")).toArray()) {
            ++written;
            EXPECT_EQ(d.toObject().value(QStringLiteral("outcome")).toString(), QStringLiteral("waiting"))
                << d.toObject().value(QStringLiteral("name")).toString().toStdString();
        }
    }
    EXPECT_EQ(written, 4);
    const QMap<QString, QJsonObject> settled = recordedOutcomes(records, id);
    for (const QString& name : settled.keys())
        EXPECT_EQ(settled[name].value(QStringLiteral("outcome")).toString(), QStringLiteral("confirmed")) << name.toStdString();
    EXPECT_EQ(settled.size(), 4);
}

// Another panel moves a destination after our take: the report shows it, Undo leaves it alone.
void movedOnUnderUndo(Claims& t) {
    const ZoneAhead zone;
    SimStation* stays = t.station(QStringLiteral("Stays"), t.alpha);
    SimStation* moved = t.station(QStringLiteral("Moved"), t.alpha);
    ASSERT_TRUE(stays && moved);
    t.start(destination(QStringLiteral("Stays"), stays) + destination(QStringLiteral("Moved"), moved));
    ASSERT_FALSE(t.HasFatalFailure());
    t.choose(2);
    t.mark(3);
    t.mark(4);
    t.take();
    ASSERT_TRUE(waitUntil([&] { return t.settled(); }));
    EXPECT_EQ(t.strip(), QStringLiteral("Bravo \u2192 2 destinations: 2 confirmed"));
    // Another panel's command: the station reports its new source unasked.
    moved->setSource(2, t.charlie->address(), 0);
    moved->sendRaw(moved->statusReply());
    ASSERT_TRUE(waitUntil([&] { return t.w.dstRecord(4)->SourceName() == t.charlie->address(); }));
    const QString movedRow = t.row(QStringLiteral("Moved"));
    EXPECT_TRUE(movedRow.startsWith(QStringLiteral("confirmed | since changed to Charlie ("))) << movedRow.toStdString();
    EXPECT_TRUE(endsWithLocalTime(movedRow)) << movedRow.toStdString();
    // The same report again, a second later: it changed when it first said so, not at each poll.
    const int second = QTime::currentTime().second();
    ASSERT_TRUE(waitUntil([&] { return QTime::currentTime().second() != second; }));
    const quint32 reports = t.w.dstRecord(4)->SourceReports();
    moved->sendRaw(moved->statusReply());
    ASSERT_TRUE(waitUntil([&] { return t.w.dstRecord(4)->SourceReports() != reports; }));
    EXPECT_EQ(t.row(QStringLiteral("Moved")), movedRow);

    t.w.clearTranscripts();
    t.undo();
    ASSERT_TRUE(waitUntil([&] { return stays->receivedBytes().contains(cfg(t.alpha)); }));
    ASSERT_TRUE(waitUntil([&] { return t.settled(); }));
    EXPECT_FALSE(moved->receivedBytes().contains("CFG")) << moved->receivedBytes().toStdString();
    EXPECT_EQ(moved->sourceAddress(), t.charlie->address());
    EXPECT_EQ(t.row(QStringLiteral("Moved")).section(QStringLiteral(" | "), 0, 0),
              QStringLiteral("changed since the take (now Charlie): left alone"));
    const QList<QJsonObject> records = recordsSince(t.historyStart);
    ASSERT_FALSE(records.isEmpty());
    QJsonObject undoRecord;
    for (const QJsonObject& r : records)
        if (r.value(QStringLiteral("kind")) == QLatin1String("undo"))
            undoRecord = r;
    EXPECT_EQ(undoRecord.value(QStringLiteral("leftAlone")).toArray().first().toObject().value(QStringLiteral("name")),
              QStringLiteral("Moved"));
}

// After the take settled, a destination falls back to no source at all: that is a move too.
void movedToNoSource(Claims& t) {
    SimStation* moved = t.station(QStringLiteral("Moved"), t.alpha);
    ASSERT_TRUE(moved);
    t.start(destination(QStringLiteral("Moved"), moved));
    ASSERT_FALSE(t.HasFatalFailure());
    t.choose(2);
    t.mark(3);
    t.take();
    ASSERT_TRUE(waitUntil([&] { return t.settled(); }));
    EXPECT_EQ(t.strip(), QStringLiteral("Bravo \u2192 1 destination: 1 confirmed"));
    const quint32 reports = t.w.dstRecord(3)->SourceReports();
    moved->setSource(0, QString(), 0);
    moved->sendRaw(moved->statusReply());
    ASSERT_TRUE(waitUntil([&] { return t.w.dstRecord(3)->SourceReports() != reports; }));
    const QString row = t.row(QStringLiteral("Moved"));
    EXPECT_TRUE(row.startsWith(QStringLiteral("confirmed | since changed to no source ("))) << row.toStdString();
}

// Parent (a station) on one source, its two children on another; nothing is marked.
void parentAndChildren(Claims& t, bool parentOnChosen) {
    SimStation* chosen = t.bravo;
    SimStation* otherSource = t.charlie;
    SimStation* parent = t.station(QStringLiteral("Parent"), parentOnChosen ? chosen : otherSource);
    SimStation* a = t.station(QStringLiteral("A"), parentOnChosen ? otherSource : chosen);
    SimStation* b = t.station(QStringLiteral("B"), parentOnChosen ? otherSource : chosen);
    ASSERT_TRUE(parent && a && b);
    t.start(destination(QStringLiteral("Parent"), parent,
                        destination(QStringLiteral("A"), a) + destination(QStringLiteral("B"), b)));
    ASSERT_FALSE(t.HasFatalFailure());
    t.choose(2);
    // Each is green exactly when its own station reports the chosen source.
    EXPECT_EQ(t.w.dstRecord(3)->Selected(), parentOnChosen);
    EXPECT_EQ(t.w.dstRecord(4)->Selected(), !parentOnChosen);
    EXPECT_EQ(t.w.dstRecord(5)->Selected(), !parentOnChosen);
    EXPECT_EQ(t.w.dst(3)->GraphicsRenderer() == t.w.window->mclsGreenRenderer, parentOnChosen);
    // A report of the parent's own changes nothing below it.
    QSignalSpy replies(t.w.dst(3), &uEndPoint::DataRecieved);
    parent->sendRaw(parent->statusReply());
    ASSERT_TRUE(waitUntil([&] { return !replies.isEmpty(); }));
    EXPECT_EQ(t.w.dstRecord(4)->Selected(), !parentOnChosen);

    t.w.clearTranscripts();
    t.take();
    // Those on the chosen source get it again; the others nothing.
    QList<SimStation*> commanded = parentOnChosen ? QList<SimStation*>{parent} : QList<SimStation*>{a, b};
    QList<SimStation*> untouched = parentOnChosen ? QList<SimStation*>{a, b} : QList<SimStation*>{parent};
    for (SimStation* s : commanded)
        EXPECT_TRUE(waitUntil([&] { return s->receivedBytes().contains(cfg(chosen)); })) << s->name().toStdString();
    settle(300);
    for (SimStation* s : untouched) {
        EXPECT_FALSE(s->receivedBytes().contains("CFG")) << s->name().toStdString() << ": " << s->receivedBytes().toStdString();
        EXPECT_EQ(s->sourceAddress(), otherSource->address()) << s->name().toStdString();
    }
}

void emptyTake(Claims& t) {
    SimStation* d = t.station(QStringLiteral("D"), t.alpha);
    ASSERT_TRUE(d);
    t.start(destination(QStringLiteral("D"), d));
    ASSERT_FALSE(t.HasFatalFailure());
    t.choose(2);
    t.w.clearTranscripts();
    t.take();
    settle(300);
    for (SimStation* s : t.w.sim.stations())
        EXPECT_FALSE(s->receivedBytes().contains("CFG")) << s->name().toStdString();
    EXPECT_EQ(t.strip(), QStringLiteral("Nothing is marked: nothing was sent"));
    EXPECT_FALSE(t.tracker()->hasTake());
    EXPECT_EQ(historySize(), t.historyStart);
    EXPECT_TRUE(t.w.window->pnlTakeControl->isEnabled());
}

void markupInTheStrip(Claims& t) {
    SimStation* d = t.station(QStringLiteral("D"), t.alpha);
    ASSERT_TRUE(d);
    // The group file escapes it; the record holds the name as written.
    t.start(destination(QStringLiteral("D"), d), QStringLiteral("S &lt;i&gt;x&lt;/i&gt;"));
    ASSERT_FALSE(t.HasFatalFailure());
    ASSERT_EQ(t.w.srcRecord(1)->endpointName(), QStringLiteral("S <i>x</i>"));
    t.choose(1);
    // D is on the chosen source: taken again.
    t.take();
    ASSERT_TRUE(waitUntil([&] { return t.settled(); }));
    QLabel* label = t.desk()->reportSummary();
    EXPECT_EQ(label->text(), QStringLiteral("S <i>x</i> \u2192 1 destination: 1 confirmed"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // The history viewer: a tooltip would read markup too; it shows the name as written.
    TakeHistoryViewer viewer(TakeHistory::defaultFiles(QDate::currentDate()));
    auto* table = viewer.findChild<QTableView*>(QStringLiteral("tblTakes"));
    ASSERT_TRUE(table);
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() > 0; }));
    const QString tip = table->model()->index(0, TakeHistoryModel::Source).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains(QStringLiteral("S &lt;i&gt;x&lt;/i&gt;"))) << tip.toStdString();
}

// A station whose link is open and that stopped answering, and one that never answered: the
// tile, the strip, the list and the report use the same word, the strip in the same pass.
void oneStateOneWord(Claims& t) {
    SimStation* stops = t.station(QStringLiteral("Stops"), t.alpha);
    ASSERT_TRUE(stops);
    t.start(destination(QStringLiteral("Stops"), stops));
    ASSERT_FALSE(t.HasFatalFailure());
    EXPECT_EQ(t.desk()->fleetButton()->text(), QStringLiteral("4 stations: 4 Connected"));
    // Drawn again: the old tiles, not yet deleted, count no more.
    t.w.window->DrawGroup(1);
    EXPECT_TRUE(t.desk()->fleetButton()->text().startsWith(QStringLiteral("4 stations: ")))
        << t.desk()->fleetButton()->text().toStdString();
    flushDeletes();
    ASSERT_TRUE(waitUntil([&] { return t.w.allAnswering(); }));
    EXPECT_EQ(t.desk()->fleetButton()->text(), QStringLiteral("4 stations: 4 Connected"));
    t.choose(2);
    t.mark(3);
    ASSERT_TRUE(stops->setFaults({.silent = true}));
    t.take();
    t.w.tick(); // it answered before: still answering
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 1; i <= 3; ++i)
            if (!t.w.srcRecord(i)->isHealthy())
                return false;
        return true;
    }));
    t.w.tick(); // nothing since: "No Response", in the tile, its name for assistive tools and the strip at
                // once
    EXPECT_EQ(t.w.dst(3)->lblSource()->text(), QStringLiteral("No Response"));
    EXPECT_EQ(t.w.dst(3)->accessibleName(), QStringLiteral("Stops, No Response"));
    EXPECT_EQ(t.desk()->fleetButton()->text(), QStringLiteral("4 stations: 3 Connected, 1 No Response"));
    ASSERT_EQ(t.desk()->notAnswering().size(), 1);
    EXPECT_TRUE(t.desk()->notAnswering()[0].startsWith(QStringLiteral("Stops \u2014 No Response, ")));
    QHelpEvent help(QEvent::ToolTip, QPoint(3, 3), t.w.dst(3)->mapToGlobal(QPoint(3, 3)));
    QCoreApplication::sendEvent(t.w.dst(3), &help);
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("No Response: the station answered before")))
        << QToolTip::text().toStdString();
    EXPECT_EQ(t.row(QStringLiteral("Stops")).section(QStringLiteral(" | "), 1), QStringLiteral("No Response")); // at once, too
    ASSERT_TRUE(waitUntil([&] { return t.settled(); }));
    EXPECT_EQ(t.row(QStringLiteral("Stops")), QStringLiteral("no answer | No Response"));

    // A new link to a station that never answers: "Updating" on the tile and in the strip.
    ASSERT_TRUE(t.bravo->setFaults({.silent = true}));
    t.bravo->dropConnections();
    ASSERT_TRUE(waitUntil([&] { return t.w.srcRecord(2)->connstatus() == 3; }));
    EXPECT_EQ(t.w.src(2)->lblSource()->text(), QStringLiteral("Updating"));
    EXPECT_EQ(t.desk()->fleetButton()->text(), QStringLiteral("4 stations: 2 Connected, 1 No Response, 1 Updating"));

    // The station closes that link before it ever answered and refuses the next: no link waits
    // any more, so the tile and the strip no longer say "Updating".
    ASSERT_TRUE(t.bravo->setFaults({.refuse = true, .silent = true}));
    ASSERT_TRUE(waitUntil([&] { return t.w.srcRecord(2)->connstatus() != 3; }));
    EXPECT_EQ(t.w.src(2)->lblSource()->text(), QStringLiteral("Not Connected"));
    EXPECT_TRUE(t.w.src(2)->accessibleName().endsWith(QStringLiteral(", Not Connected")))
        << t.w.src(2)->accessibleName().toStdString();
    EXPECT_EQ(t.desk()->fleetButton()->text(),
              QStringLiteral("4 stations: 2 Connected, 1 No Response, 1 Not Connected"));
    t.w.tick(); // a tick without data leaves it so
    EXPECT_EQ(t.w.src(2)->lblSource()->text(), QStringLiteral("Not Connected"));
}

} // namespace

TEST_P(Claims, OnlyWhatTheStationsSaid) {
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(
    BadDays, Claims,
    ::testing::Values(Case{"SilentAcceptor", silentAcceptor}, Case{"FlipBack", flipBack},
                      Case{"DoubleTake", doubleTake}, Case{"RedrawWhileWaiting", redrawWhileWaiting},
                      Case{"MovedOnUnderUndo", movedOnUnderUndo}, Case{"MovedToNoSource", movedToNoSource},
                      Case{"TakeRecordBeforeOutcomes", takeRecordBeforeOutcomes},
                      Case{"ParentOnOtherChildrenOnChosen", [](Claims& t) { parentAndChildren(t, false); }},
                      Case{"ParentOnChosenChildrenOnOther", [](Claims& t) { parentAndChildren(t, true); }},
                      Case{"EmptyTake", emptyTake}, Case{"MarkupInTheStrip", markupInTheStrip},
                      Case{"OneStateOneWord", oneStateOneWord}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
