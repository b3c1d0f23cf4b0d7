// The take report, the history of takes, undo, relock and the fleet counts, on the running panel
// against simulated stations; the answer window is shortened, never waited out at 20 s.
#include <gtest/gtest.h>

#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSysInfo>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QToolTip>
#include <csignal>
#include <functional>
#include <sys/stat.h>

#include "../widgets/qtprint.h"
#include "dialogs/takehistoryviewer.h"
#include "general/takehistory.h"
#include "localclock.h"
#include "mainwindow/fleetlist.h"
#include "mainwindow/takedesk.h"
#include "takeworld.h"

using namespace Take;

namespace {

// Milliseconds a take waits for answers in these tests. A station that says nothing is settled as
// "no answer" after this time.
constexpr int kWindowMs = 400;

class TakeReport : public ::testing::Test {
protected:
    void SetUp() override {
        studio = w.add(QStringLiteral("Studio"), QStringLiteral("127.0.0.1"), 2);
        other = w.add(QStringLiteral("Other"), QStringLiteral("127.0.0.4"), 2);
        ASSERT_TRUE(studio && other);
    }
    QString sources() const {
        return source(QStringLiteral("Studio"), studio) + source(QStringLiteral("Other"), other);
    }
    void start(const QString& destinations, const QByteArray& ini = {}) {
        w.start(sources(), display(QStringLiteral("Network"), destinations), ini);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitUntil([&] { return w.allAnswering(); })) << "stations did not answer";
        desk()->tracker()->setAnswerWindow(kWindowMs);
        historyStart = historySize();
    }
    TakeDesk* desk() const { return w.window->takeDesk; }
    TakeTracker* tracker() const { return desk()->tracker(); }
    void chooseSource(int i) { click(w.src(i)); }
    void mark(int n) { click(w.dst(n)); }
    QString outcomeOf(const QString& name) const {
        for (const auto& d : tracker()->take().destinations)
            if (d.station.name == name)
                return TakeHistory::outcomeText(d.outcome);
        return QStringLiteral("(absent)");
    }
    // Two takes from Studio to one destination, Dest, with the history pointed at `path`: the
    // command reaches Dest and both takes settle. `warnings` gets the messages starting with `prefix`.
    void takeTwiceWithHistoryAt(const QString& path, const QString& prefix, QStringList* warnings) {
        SimStation* dest = w.add(QStringLiteral("Dest"), QStringLiteral("127.0.0.2"), 2);
        ASSERT_TRUE(dest);
        start(destination(QStringLiteral("Dest"), dest));
        ASSERT_FALSE(HasFatalFailure());
        tracker()->setHistoryFile([path] { return path; });
        chooseSource(1);
        mark(3);
        w.unlock();
        dest->clearTranscript();
        w.take();
        EXPECT_TRUE(waitUntil([&] { return dest->receivedBytes().contains("CFG SYS NM,2,127.0.0.1"); }));
        ASSERT_TRUE(waitUntil([&] { return tracker()->settled(); }));
        w.take();
        ASSERT_TRUE(waitUntil([&] { return tracker()->settled(); }));
        for (const QString& m : w.op.messageTexts())
            if (m.startsWith(prefix))
                *warnings << m;
    }

    World w;
    SimStation* studio = nullptr;
    SimStation* other = nullptr;
    qint64 historyStart = 0;
};

} // namespace

// One destination confirms, one reports another source, one stays silent, one has its link down
// and one is a display: the four outcomes, in the strip, the details and the history.
TEST_F(TakeReport, TheFourOutcomesOfATake) {
    SimStation* confirming = w.add(QStringLiteral("Confirming"), QStringLiteral("127.0.0.2"), 2);
    SimStation* diverging = w.add(QStringLiteral("Diverging"), QStringLiteral("127.0.0.2"), 2);
    SimStation* silent = w.add(QStringLiteral("Silent"), QStringLiteral("127.0.0.2"), 2);
    SimStation* down = w.add(QStringLiteral("Down"), QStringLiteral("127.0.0.2"), 2);
    ASSERT_TRUE(confirming && diverging && silent && down);
    for (SimStation* s : {confirming, diverging, down})
        s->setSource(2, other->address(), 0);
    start(destination(QStringLiteral("Confirming"), confirming) + destination(QStringLiteral("Diverging"), diverging) +
          destination(QStringLiteral("Silent"), silent) + destination(QStringLiteral("Down"), down) +
          display(QStringLiteral("Wall")));
    ASSERT_FALSE(HasFatalFailure());

    chooseSource(1);
    for (int n = 3; n <= 7; ++n)
        mark(n);
    // Diverging takes no command and keeps reporting the other source; Silent says nothing more;
    // Down's link is gone by the time of the take.
    ASSERT_TRUE(diverging->setFaults({.silent = true}));
    QObject::connect(diverging, &SimStation::messageReceived, diverging, [diverging](const QByteArray& m) {
        if (m.startsWith("CFG"))
            diverging->sendRaw("SET SYS NM,2,127.0.0.4\r\n");
    });
    ASSERT_TRUE(silent->setFaults({.silent = true}));
    ASSERT_TRUE(down->setFaults({.refuse = true}));
    ASSERT_TRUE(waitUntil([&] { return w.dst(6)->State() != 7; }));

    w.unlock();
    w.take();
    ASSERT_TRUE(tracker()->hasTake());
    EXPECT_EQ(outcomeOf(QStringLiteral("Down")), QStringLiteral("not sent"));
    EXPECT_EQ(outcomeOf(QStringLiteral("Wall")), QStringLiteral("not sent"));
    EXPECT_TRUE(waitUntil([&] { return outcomeOf(QStringLiteral("Confirming")) == QLatin1String("confirmed"); }))
        << outcomeOf(QStringLiteral("Confirming")).toStdString();
    EXPECT_TRUE(waitUntil([&] { return outcomeOf(QStringLiteral("Diverging")) == QLatin1String("diverged"); }))
        << outcomeOf(QStringLiteral("Diverging")).toStdString();
    EXPECT_EQ(outcomeOf(QStringLiteral("Silent")), QStringLiteral("waiting"));
    ASSERT_TRUE(waitUntil([&] { return tracker()->settled(); }));
    EXPECT_EQ(outcomeOf(QStringLiteral("Silent")), QStringLiteral("no answer"));

    const QString summary = QStringLiteral("Studio \u2192 5 destinations: 1 confirmed, 1 diverged, 1 no answer, 2 not sent");
    EXPECT_EQ(tracker()->summary().toStdString(), summary.toStdString());
    EXPECT_EQ(desk()->reportSummary()->text().toStdString(), summary.toStdString());
    // The details, on demand: not filled while hidden, filled when shown.
    EXPECT_FALSE(desk()->reportDock()->isVisible());
    const auto* hiddenTable = w.window->findChild<QTableWidget*>(QStringLiteral("tblTakeReport"));
    ASSERT_TRUE(hiddenTable);
    EXPECT_EQ(hiddenTable->rowCount(), 0);
    w.window->findChild<QToolButton*>(QStringLiteral("cmdTakeDetails"))->click();
    EXPECT_TRUE(desk()->reportDock()->isVisible());
    QTableWidget* table = desk()->reportTable();
    ASSERT_EQ(table->rowCount(), 5);
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r)
        rows << table->item(r, 0)->text() + QLatin1Char('=') + table->item(r, 2)->text() + QLatin1Char('/') +
                    table->item(r, 3)->text();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Confirming=confirmed/Other (127.0.0.4)"),
                                 QStringLiteral("Diverging=diverged/Other (127.0.0.4)"),
                                 QStringLiteral("Silent=no answer/unknown"),
                                 QStringLiteral("Down=not sent/Other (127.0.0.4)"),
                                 QStringLiteral("Wall=not sent/unknown")}));

    // The history: the take, then its outcomes as a later record that names it.
    const QList<QJsonObject> records = recordsSince(historyStart);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].value(QStringLiteral("type")).toString(), QStringLiteral("take"));
    EXPECT_EQ(records[1].value(QStringLiteral("type")).toString(), QStringLiteral("outcome"));
    EXPECT_EQ(records[1].value(QStringLiteral("take")), records[0].value(QStringLiteral("id")));
    QStringList later;
    for (const QJsonValue& d : records[1].value(QStringLiteral("destinations")).toArray())
        later << d.toObject().value(QStringLiteral("outcome")).toString();
    EXPECT_EQ(later, (QStringList{QStringLiteral("confirmed"), QStringLiteral("diverged"), QStringLiteral("no answer"),
                                  QStringLiteral("not sent"), QStringLiteral("not sent")}));
}

// With the details shown the table follows the replies as they come: the waiting row turns to
// confirmed, the silent one stays waiting until the window closes.
TEST_F(TakeReport, ShownDetailsFollowTheReplies) {
    SimStation* confirming = w.add(QStringLiteral("Confirming"), QStringLiteral("127.0.0.2"), 2);
    SimStation* silent = w.add(QStringLiteral("Silent"), QStringLiteral("127.0.0.2"), 2);
    ASSERT_TRUE(confirming && silent);
    start(destination(QStringLiteral("Confirming"), confirming) +
          destination(QStringLiteral("Silent"), silent));
    ASSERT_FALSE(HasFatalFailure());
    tracker()->setAnswerWindow(1500);
    chooseSource(1);
    mark(3);
    mark(4);
    ASSERT_TRUE(silent->setFaults({.silent = true}));
    w.unlock();
    w.take();
    w.window->findChild<QToolButton*>(QStringLiteral("cmdTakeDetails"))->click();
    QTableWidget* table = desk()->reportTable();
    ASSERT_TRUE(table && desk()->reportDock()->isVisible());
    auto outcomes = [table] {
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r)
            out << table->item(r, 0)->text() + QLatin1Char('=') + table->item(r, 2)->text();
        return out;
    };
    EXPECT_TRUE(waitUntil([&] {
        return outcomes() ==
               QStringList{QStringLiteral("Confirming=confirmed"), QStringLiteral("Silent=waiting")};
    })) << outcomes().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return outcomes() ==
               QStringList{QStringLiteral("Confirming=confirmed"), QStringLiteral("Silent=no answer")};
    })) << outcomes().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(desk()->reportSummary()->text(), tracker()->summary());
}

// A refused take sends nothing; its report and its record say so.
TEST_F(TakeReport, ARefusedTakeIsReportedAndRecorded) {
    // A destination of kind 11 asked to take Studio, which was added with kind 2, is the take that
    // gets refused here.
    SimStation* master = w.add(QStringLiteral("Master"), QStringLiteral("127.0.0.2"), 11);
    ASSERT_TRUE(master);
    start(destination(QStringLiteral("Master"), master));
    ASSERT_FALSE(HasFatalFailure());
    chooseSource(1);
    mark(3);
    w.unlock();
    // Cleared just before the take, so the bytes checked below can only have arrived after it.
    master->clearTranscript();
    w.take();
    // There is no event to wait for when nothing should arrive, so a fixed pause gives a wrongly
    // sent command the time to show up.
    settle(200);
    EXPECT_FALSE(master->receivedBytes().contains("CONNECT"));
    EXPECT_EQ(w.op.messageTexts().size(), 1);
    EXPECT_EQ(desk()->reportSummary()->text(), QStringLiteral("Refused: nothing was sent"));
    EXPECT_EQ(outcomeOf(QStringLiteral("Master")), QStringLiteral("not sent"));
    const QList<QJsonObject> records = recordsSince(historyStart);
    // One record and not two: nothing was sent, so there are no answers to wait for and no outcome
    // record follows.
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].value(QStringLiteral("refused")).toBool());
    QString why;
    // A refused take changed no station, so there is nothing to put back, and the menu entry has
    // to agree with the tracker.
    EXPECT_FALSE(tracker()->canUndo(w.window->CurrentGroupIndex, &why));
    EXPECT_FALSE(desk()->mnuUndoTake()->isEnabled());
}

// Every field of a take record, and no trace of the password.
TEST_F(TakeReport, TheHistoryRecordHoldsTheTakeAndNeverThePassword) {
    SimStation* dest = w.add(QStringLiteral("Dest"), QStringLiteral("127.0.0.2"), 2);
    ASSERT_TRUE(dest);
    dest->setSource(2, other->address(), 0);
    start(destination(QStringLiteral("Dest"), dest), QByteArrayLiteral("[Security]\r\nPassword=Sesame-4711\r\n"));
    ASSERT_FALSE(HasFatalFailure());
    chooseSource(1);
    mark(3);
    w.unlock();
    w.take();
    ASSERT_TRUE(waitUntil([&] { return tracker()->settled(); }));

    QFile file(historyFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw bytes of the whole file are searched rather than the parsed fields, so the password
    // would be found under any key. It holds no character that JSON would escape, so a plain
    // search is enough.
    EXPECT_FALSE(file.readAll().contains("Sesame-4711"));
    const QList<QJsonObject> records = recordsSince(historyStart);
    ASSERT_EQ(records.size(), 2);
    const QJsonObject take = records[0];
    const QDateTime time = QDateTime::fromString(take.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    EXPECT_TRUE(time.isValid());
    EXPECT_LT(std::abs(time.secsTo(QDateTime::currentDateTime())), 60);
    // The text must end in "Z" or in an offset such as "+02:00". A local time without a zone would
    // still parse as valid above, so the ending is checked on its own.
    EXPECT_TRUE(take.value(QStringLiteral("time")).toString().contains(QRegularExpression(QStringLiteral("(Z|[+-]\\d\\d:\\d\\d)$"))))
        << take.value(QStringLiteral("time")).toString().toStdString();
    EXPECT_EQ(take.value(QStringLiteral("operator")).toString(), TakeHistory::operatorName());
    EXPECT_FALSE(take.value(QStringLiteral("operator")).toString().isEmpty());
    EXPECT_EQ(take.value(QStringLiteral("host")).toString(), QSysInfo::machineHostName());
    EXPECT_EQ(take.value(QStringLiteral("profile")).toString(), w.profile);
    EXPECT_EQ(take.value(QStringLiteral("group")).toString(), QStringLiteral("Take"));
    const QJsonObject src = take.value(QStringLiteral("source")).toObject();
    EXPECT_EQ(src.value(QStringLiteral("name")).toString(), QStringLiteral("Studio"));
    EXPECT_EQ(src.value(QStringLiteral("address")).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(src.value(QStringLiteral("port")).toInt(), studio->port());
    const QJsonArray destinations = take.value(QStringLiteral("destinations")).toArray();
    ASSERT_EQ(destinations.size(), 1);
    const QJsonObject d = destinations[0].toObject();
    EXPECT_EQ(d.value(QStringLiteral("name")).toString(), QStringLiteral("Dest"));
    EXPECT_EQ(d.value(QStringLiteral("address")).toString(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(d.value(QStringLiteral("port")).toInt(), dest->port());
    // The take record is written when the take goes out, before any answer, so it says "waiting"
    // for good. The final "confirmed" stands only in the second record.
    EXPECT_EQ(d.value(QStringLiteral("outcome")).toString(), QStringLiteral("waiting"));
    const QJsonObject before = d.value(QStringLiteral("before")).toObject();
    EXPECT_EQ(before.value(QStringLiteral("name")).toString(), QStringLiteral("Other"));
    EXPECT_EQ(before.value(QStringLiteral("address")).toString(), QStringLiteral("127.0.0.4"));
    EXPECT_EQ(records[1].value(QStringLiteral("destinations")).toArray()[0].toObject().value(QStringLiteral("outcome")).toString(),
              QStringLiteral("confirmed"));
    // The settings file never gains the relock key.
    QFile ini(w.window->mclsSettings->IniFile());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains("Relock"));
}

// Undo puts two destinations back on the sources they reported before and names the one whose
// previous source is not in this group; then it is greyed out.
TEST_F(TakeReport, UndoPutsBackWhatItCanAndListsTheRest) {
    SimStation* a = w.add(QStringLiteral("A"), QStringLiteral("127.0.0.2"), 2);
    SimStation* b = w.add(QStringLiteral("B"), QStringLiteral("127.0.0.2"), 2);
    SimStation* c = w.add(QStringLiteral("C"), QStringLiteral("127.0.0.2"), 2);
    ASSERT_TRUE(a && b && c);
    // A was on "Other", B on "Master" (reported with its port), C on a station of no source here.
    SimStation* master = w.add(QStringLiteral("Master"), QStringLiteral("127.0.0.5"), 11);
    ASSERT_TRUE(master);
    a->setSource(2, other->address(), 0);
    b->setSource(3, master->address(), master->port());
    c->setSource(2, QStringLiteral("127.0.0.9"), 0);
    w.start(sources() + source(QStringLiteral("Master"), master),
            display(QStringLiteral("Network"), destination(QStringLiteral("A"), a) + destination(QStringLiteral("B"), b) +
                                                   destination(QStringLiteral("C"), c)));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return w.allAnswering(); }));
    tracker()->setAnswerWindow(kWindowMs);
    historyStart = historySize();

    EXPECT_FALSE(desk()->mnuUndoTake()->isEnabled());
    chooseSource(1);
    for (int n = 3; n <= 5; ++n)
        mark(n);
    w.unlock();
    w.take();
    ASSERT_TRUE(waitUntil([&] { return tracker()->settled(); }));
    // B's report of "Studio" names no port; the one it had from "Master" must not count against it.
    EXPECT_EQ(tracker()->summary().toStdString(), "Studio \u2192 3 destinations: 3 confirmed");
    ASSERT_EQ(studio->address(), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitUntil([&] { return a->sourceAddress() == studio->address() && c->sourceAddress() == studio->address(); }));
    desk()->refresh();
    EXPECT_TRUE(desk()->mnuUndoTake()->isEnabled()) << desk()->mnuUndoTake()->toolTip().toStdString();
    EXPECT_EQ(desk()->mnuUndoTake()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));

    w.clearTranscripts();
    desk()->mnuUndoTake()->trigger();
    EXPECT_TRUE(waitUntil([&] { return a->receivedBytes().contains("CFG SYS NM,2,127.0.0.4\r\n"); }))
        << a->receivedBytes().toStdString();
    const QByteArray backToMaster = QStringLiteral("CFG SYS NM,3,127.0.0.5:%1\r\n").arg(master->port()).toLatin1();
    EXPECT_TRUE(waitUntil([&] { return b->receivedBytes().contains(backToMaster); })) << b->receivedBytes().toStdString();
    settle(200);
    EXPECT_FALSE(c->receivedBytes().contains("CFG")) << c->receivedBytes().toStdString();
    ASSERT_TRUE(waitUntil([&] { return tracker()->settled(); }));
    EXPECT_EQ(tracker()->summary(), QStringLiteral("Undo \u2192 2 destinations: 2 confirmed; 1 cannot be put back"));
    EXPECT_EQ(tracker()->take().cannotUndo, QStringList{QStringLiteral("C")});
    EXPECT_EQ(a->sourceAddress(), QStringLiteral("127.0.0.4"));

    const QList<QJsonObject> records = recordsSince(historyStart);
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[2].value(QStringLiteral("kind")).toString(), QStringLiteral("undo"));
    EXPECT_EQ(records[2].value(QStringLiteral("undoOf")), records[0].value(QStringLiteral("id")));

    // Undoing again would redo: greyed, with the reason.
    desk()->refresh();
    EXPECT_FALSE(desk()->mnuUndoTake()->isEnabled());
    EXPECT_TRUE(desk()->mnuUndoTake()->toolTip().contains(QStringLiteral("The last take was an undo")))
        << desk()->mnuUndoTake()->toolTip().toStdString();
}

// After RelockAfterSeconds without input, "Take Control" locks again; the last seconds show on it.
TEST_F(TakeReport, AnUnlockedPanelRelocksAfterInactivity) {
    SimStation* dest = w.add(QStringLiteral("Dest"), QStringLiteral("127.0.0.2"), 2);
    ASSERT_TRUE(dest);
    start(destination(QStringLiteral("Dest"), dest),
          QByteArrayLiteral("[Security]\r\nPassword=pw\r\nRelockAfterSeconds=2\r\n"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(w.window->mclsSettings->RelockAfterSeconds(), 2);
    w.unlock();
    ASSERT_TRUE(w.window->pnlTakeControl->isEnabled());
    // Unlocking leaves this button pressed. The relock has to release it as well as disable "Take
    // Control", which is why it is compared with 0 further down.
    ASSERT_NE(w.window->pnlSelectItems->PressedState(), 0);
    desk()->refresh();
    // Only the beginning is compared, since the seconds in the brackets depend on when the caption
    // is read.
    EXPECT_TRUE(w.window->pnlTakeControl->Caption().startsWith(QStringLiteral("Take Control (")))
        << w.window->pnlTakeControl->Caption().toStdString();
    // The limit of 6000 ms is three times the configured 2 seconds, which leaves room for a slow
    // machine.
    ASSERT_TRUE(waitUntil([&] { return !w.window->pnlTakeControl->isEnabled(); }, 6000));
    EXPECT_EQ(w.window->pnlSelectItems->PressedState(), 0);
    EXPECT_EQ(w.window->pnlTakeControl->Caption(), QStringLiteral("Take Control"));
    // Once the panel is locked no countdown runs, and -1 says so; 0 would read as a countdown that
    // has just ended.
    EXPECT_EQ(desk()->secondsUntilRelock(), -1);
    // Read, never written: the file still has the key as it was.
    QFile ini(w.window->mclsSettings->IniFile());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // Exactly one match shows that the key was neither dropped, changed nor written a second time.
    EXPECT_EQ(ini.readAll().count("RelockAfterSeconds=2"), 1);
}

// The status strip counts the group's stations by state; the list names the silent one with
// its last reply, and its tile's tooltip tells the reply's age.
TEST_F(TakeReport, TheFleetCountsFollowAStationThatFallsSilent) {
    const ZoneAhead zone;
    SimStation* dest = w.add(QStringLiteral("Dest"), QStringLiteral("127.0.0.2"), 2);
    SimStation* quiet = w.add(QStringLiteral("Quiet"), QStringLiteral("127.0.0.2"), 12);
    ASSERT_TRUE(dest && quiet);
    start(destination(QStringLiteral("Dest"), dest) + destination(QStringLiteral("Quiet"), quiet) +
          display(QStringLiteral("Wall")));
    ASSERT_FALSE(HasFatalFailure());
    desk()->refresh();
    EXPECT_EQ(desk()->fleetButton()->text(), QStringLiteral("4 stations: 4 Connected"));

    ASSERT_TRUE(quiet->setFaults({.silent = true}));
    w.tick();
    settle(300);
    w.tick();
    desk()->refresh();
    EXPECT_EQ(desk()->fleetButton()->text(), QStringLiteral("4 stations: 3 Connected, 1 No Response"));
    const QStringList list = desk()->notAnswering();
    ASSERT_EQ(list.size(), 1);
    EXPECT_TRUE(list[0].startsWith(QStringLiteral("Quiet \u2014 No Response, last reply "))) << list[0].toStdString();
    // The button opens the list of them, which a filter narrows.
    desk()->fleetButton()->click();
    ASSERT_TRUE(desk()->fleetList());
    EXPECT_TRUE(desk()->fleetList()->isVisible());
    EXPECT_EQ(desk()->fleetList()->shownEntries(), list);
    desk()->fleetList()->filterBox()->setText(QStringLiteral("dest"));
    EXPECT_TRUE(desk()->fleetList()->shownEntries().isEmpty());
    desk()->fleetList()->filterBox()->setText(QStringLiteral("QUIET"));
    EXPECT_EQ(desk()->fleetList()->shownEntries(), list);
    // While open, the list follows the stations: one that answers again leaves it.
    ASSERT_TRUE(quiet->setFaults({}));
    w.tick();
    ASSERT_TRUE(waitUntil([&] { return w.dstRecord(4)->connstatus() == 1; }));
    desk()->refresh();
    ASSERT_TRUE(desk()->fleetList());
    EXPECT_TRUE(desk()->fleetList()->shownEntries().isEmpty())
        << desk()->fleetList()->shownEntries().join(QLatin1Char('\n')).toStdString();
    desk()->fleetList()->close();
    flushDeletes();
    EXPECT_FALSE(desk()->fleetList());

    QWidget* part = w.dst(4);
    QHelpEvent help(QEvent::ToolTip, QPoint(3, 3), part->mapToGlobal(QPoint(3, 3)));
    QCoreApplication::sendEvent(part, &help);
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("last reply"))) << QToolTip::text().toStdString();
    EXPECT_TRUE(endsWithLocalTime(QToolTip::text())) << QToolTip::text().toStdString();
    EXPECT_TRUE(QToolTip::text().startsWith(part->toolTip())) << QToolTip::text().toStdString();
    EXPECT_TRUE(part->toolTip().contains(QStringLiteral("Remote Address: 127.0.0.2:")));
}

// The list holds any count: every entry is in it (none cut off as a menu's were), the filter
// finds one among thousands, and an empty list says that every station answers.
TEST(FleetListTest, HoldsAnyCountAndFilters) {
    QStringList entries;
    for (int i = 0; i < 5000; ++i)
        entries << QStringLiteral("Station %1 \u2014 Not Connected, no reply yet").arg(i);
    FleetList list;
    list.setEntries(entries);
    EXPECT_EQ(list.shownEntries(), entries);
    EXPECT_EQ(list.findChild<QLabel*>(QStringLiteral("lblFleetCount"))->text(),
              QStringLiteral("5000 stations"));
    list.filterBox()->setText(QStringLiteral("station 4999 "));
    EXPECT_EQ(list.shownEntries(), QStringList{entries.last()});
    EXPECT_EQ(list.findChild<QLabel*>(QStringLiteral("lblFleetCount"))->text(),
              QStringLiteral("1 of 5000 stations"));

    // Filled again while open (the ages move on, a thousand stations above the chosen one answer
    // again): the chosen station stays chosen at its place on screen; a new filter starts at its
    // first match.
    list.filterBox()->clear();
    list.resize(FleetList::kWidth, FleetList::kHeight);
    list.show();
    QCoreApplication::processEvents();
    list.list()->setCurrentIndex(list.list()->model()->index(2500, 0));
    list.list()->scrollTo(list.list()->currentIndex(), QAbstractItemView::PositionAtTop);
    list.list()->verticalScrollBar()->setValue(list.list()->verticalScrollBar()->value() - 3);
    const int onScreen = list.list()->visualRect(list.list()->currentIndex()).top();
    ASSERT_GT(onScreen, 0);
    QStringList later;
    for (int i = 1000; i < 5000; ++i)
        later << QStringLiteral("Station %1 \u2014 No Response, last reply 3 s ago (12:00:00)").arg(i);
    list.setEntries(later);
    EXPECT_EQ(list.list()->currentIndex().data().toString(), later[1500]);
    EXPECT_EQ(list.list()->visualRect(list.list()->currentIndex()).top(), onScreen);
    list.filterBox()->setText(QStringLiteral("station 4"));
    EXPECT_EQ(list.list()->verticalScrollBar()->value(), 0);
    list.hide();
    list.setEntries({});
    list.filterBox()->clear();
    EXPECT_TRUE(list.shownEntries().isEmpty());
    ASSERT_EQ(list.list()->model()->rowCount(), 1);
    EXPECT_EQ(list.list()->model()->index(0, 0).data().toString(), QStringLiteral("Every station answers"));
}

// The viewer: newest first with later outcomes applied, damaged lines skipped with a note,
// filtered by any text.
TEST(TakeHistoryViewerTest, NewestFirstFilterableAndDamagedLinesSkipped) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("takes.jsonl"));
    auto take = [](const QString& id, const QString& source, const QString& dest, int minutes) {
        TakeHistory::Take t;
        t.id = id;
        t.time = QDateTime::currentDateTime().addSecs(minutes * 60);
        t.operatorName = QStringLiteral("op");
        t.group = QStringLiteral("Network");
        t.source = {source, QStringLiteral("127.0.1.1"), 47101};
        TakeHistory::Destination d;
        d.station = {dest, QStringLiteral("127.0.0.1"), 47121};
        d.before = {QStringLiteral("Studio A"), QStringLiteral("127.0.1.1"), 0};
        t.destinations.push_back(d);
        return t;
    };
    QByteArray text = TakeHistory::takeLine(take(QStringLiteral("t1"), QStringLiteral("Studio B"), QStringLiteral("North"), 0));
    text += "{\"type\":\"take\",\"id\":\"broken\n"; // cut off by a full disk
    text += TakeHistory::takeLine(take(QStringLiteral("t2"), QStringLiteral("Studio C"), QStringLiteral("South"), 1));
    TakeHistory::Destination confirmed;
    confirmed.station = {QStringLiteral("North"), QStringLiteral("127.0.0.1"), 47121};
    confirmed.outcome = TakeHistory::Outcome::Confirmed;
    text += TakeHistory::outcomeLine(QStringLiteral("t1"), QDateTime::currentDateTime(), {confirmed});
    text += "not json at all\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    TakeHistoryViewer viewer({path});
    ASSERT_TRUE(waitUntil([&] { return viewer.loaded(); }));
    ASSERT_EQ(viewer.model()->rowCount(), 2);
    EXPECT_EQ(viewer.model()->takeAt(0).id, QStringLiteral("t2"));
    EXPECT_EQ(viewer.model()->takeAt(1).id, QStringLiteral("t1"));
    EXPECT_EQ(viewer.model()->takeAt(1).destinations[0].outcome, TakeHistory::Outcome::Confirmed);
    EXPECT_EQ(viewer.damagedLines(), 2);
    EXPECT_TRUE(viewer.note()->text().contains(QStringLiteral("2 damaged lines skipped"))) << viewer.note()->text().toStdString();
    EXPECT_EQ(TakeHistoryModel::destinationsText(viewer.model()->takeAt(1)),
              QStringLiteral("North: confirmed (before: Studio A (127.0.1.1))"));

    const struct {
        const char* text;
        int rows;
        const char* firstId;
    } filters[] = {{"south", 1, "t2"}, {"CONFIRMED", 1, "t1"}, {"", 2, "t2"}};
    for (const auto& f : filters) {
        SCOPED_TRACE(f.text);
        viewer.filterEdit()->setText(QLatin1String(f.text));
        ASSERT_TRUE(waitUntil([&] { return viewer.settled(); }));
        ASSERT_EQ(viewer.model()->rowCount(), f.rows);
        EXPECT_EQ(viewer.model()->takeAt(0).id, QLatin1String(f.firstId));
    }
}

// 50,000 takes: the index holds them all, the rows are read from the file when shown, and the
// filter finds the two that match and says how many of all.
TEST(TakeHistoryViewerTest, FiftyThousandTakesFilteredToTwo) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("takes.jsonl"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    TakeHistory::Take t;
    t.time = QDateTime::currentDateTime();
    t.operatorName = QStringLiteral("op");
    t.source = {QStringLiteral("Studio B"), QStringLiteral("127.0.1.1"), 47101};
    TakeHistory::Destination d;
    d.station = {QStringLiteral("North"), QStringLiteral("127.0.0.1"), 47121};
    t.destinations.push_back(d);
    QByteArray text;
    for (int i = 0; i < 50000; ++i) {
        t.id = QString::number(i);
        t.destinations[0].station.name =
            i == 17 || i == 42000 ? QStringLiteral("Harbour") : QStringLiteral("North");
        text += TakeHistory::takeLine(t);
        if (i % 3 == 0) {
            TakeHistory::Destination done = t.destinations[0];
            done.outcome = TakeHistory::Outcome::Confirmed;
            text += TakeHistory::outcomeLine(t.id, t.time, {done});
        }
    }
    file.write(text);
    file.close();

    TakeHistoryViewer viewer({path});
    ASSERT_TRUE(waitUntil([&] { return viewer.loaded(); }, 60000));
    EXPECT_EQ(viewer.model()->rowCount(), 50000);
    EXPECT_EQ(viewer.note()->text(), QStringLiteral("50,000 takes"));
    EXPECT_EQ(viewer.model()->takeAt(0).id, QStringLiteral("49999"));
    EXPECT_EQ(viewer.model()->takeAt(49999 - 42000).destinations[0].outcome, TakeHistory::Outcome::Confirmed);
    EXPECT_EQ(viewer.model()->takeAt(49999 - 17).destinations[0].outcome, TakeHistory::Outcome::Waiting);

    viewer.filterEdit()->setText(QStringLiteral("harbour"));
    ASSERT_TRUE(waitUntil([&] { return viewer.settled(); }, 120000));
    ASSERT_EQ(viewer.model()->rowCount(), 2);
    EXPECT_EQ(viewer.model()->takeAt(0).id, QStringLiteral("42000"));
    EXPECT_EQ(viewer.model()->takeAt(1).id, QStringLiteral("17"));
    EXPECT_EQ(viewer.note()->text(), QStringLiteral("2 of 50,000 takes"));
}

// A history file that cannot be written: one message per run, a log line, and the take goes out.
TEST_F(TakeReport, AnUnwritableHistoryWarnsOnceAndTheTakeStillHappens) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("takes")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    QStringList warnings;
    takeTwiceWithHistoryAt(dir.filePath(QStringLiteral("takes/takes.jsonl")),
                           QStringLiteral("The take history could not be written"), &warnings);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(warnings.size(), 1) << w.op.messageTexts().join(QLatin1Char('|')).toStdString();
}

namespace {

// What a careless administrator or a planted trap leaves where the history goes.
struct PlantedCase {
    const char* what;
    std::function<bool(const QString& dir)> plant; // dir: where "takes/" goes
    const char* reason;                            // in the one message
};

const PlantedCase kPlanted[] = {
    {"a file where the folder should be",
     [](const QString& dir) {
         QFile blocker(dir + QStringLiteral("/takes"));
         return blocker.open(QIODevice::WriteOnly);
     },
     "' is not a folder"},
    // Without a reader an open for writing would wait for one; with one, the records would go
    // into the pipe.
    {"a FIFO at the file",
     [](const QString& dir) {
         return QDir(dir).mkdir(QStringLiteral("takes")) &&
                ::mkfifo(QFile::encodeName(dir + QStringLiteral("/takes/takes.jsonl")).constData(), 0600) ==
                    0;
     },
     "it is not a regular file (a FIFO, device or socket)"},
    {"a symbolic link at the file",
     [](const QString& dir) {
         return QDir(dir).mkdir(QStringLiteral("takes")) &&
                QFile::link(dir + QStringLiteral("/victim"), dir + QStringLiteral("/takes/takes.jsonl"));
     },
     "it is a symbolic link"},
    {"the folder a symbolic link",
     [](const QString& dir) {
         return QDir(dir).mkdir(QStringLiteral("elsewhere")) &&
                QFile::link(dir + QStringLiteral("/elsewhere"), dir + QStringLiteral("/takes"));
     },
     "/takes' is a symbolic link"},
};

void PrintTo(const PlantedCase& c, std::ostream* os) {
    *os << c.what;
}

class PlantedHistory : public TakeReport, public ::testing::WithParamInterface<PlantedCase> {};

} // namespace

// Each is refused with the one message of an unwritable history, never blocks, never writes
// through the trap, and the take still goes out.
TEST_P(PlantedHistory, IsRefusedWithOneMessageAndTheTakeStillHappens) {
    const PlantedCase& c = GetParam();
    QTemporaryDir dir;
    QFile victim(dir.filePath(QStringLiteral("victim")));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep\n");
    victim.close();
    ASSERT_TRUE(c.plant(dir.path()));
    const QString history = dir.filePath(QStringLiteral("takes/takes.jsonl"));
    QStringList warnings;
    takeTwiceWithHistoryAt(history,
                           QStringLiteral("The take history could not be written to '") + history +
                               QStringLiteral("' ("),
                           &warnings);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(warnings.size(), 1) << w.op.messageTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(warnings[0].contains(QLatin1String(c.reason))) << warnings[0].toStdString();
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("keep\n"));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("elsewhere"))).isEmpty());

    // "Take History…" on the same file neither blocks nor reads through the trap.
    TakeHistoryViewer viewer({dir.filePath(QStringLiteral("takes/takes.jsonl"))});
    ASSERT_TRUE(waitUntil([&] { return viewer.loaded(); }));
    EXPECT_EQ(viewer.model()->rowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Traps, PlantedHistory, ::testing::ValuesIn(kPlanted), [](const auto& info) {
    QString name = QString::fromLatin1(info.param.what);
    name.remove(QLatin1Char(' '));
    return name.toStdString();
});

// What the history makes is its owner's alone, whatever the umask; a file that is there is
// appended to as it is.
TEST(TakeHistoryFiles, FoldersAndFilesItMakesAreOwnerOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Konvel/takes/takes.jsonl"));
    const mode_t oldMask = ::umask(0);
    QString error;
    const bool written = TakeHistory::append(path, "{}\n", &error);
    ::umask(oldMask);
    ASSERT_TRUE(written) << error.toStdString();
    struct stat info {};
    for (const char* level : {"Konvel", "Konvel/takes"}) {
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(QLatin1String(level))).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode_t(0700)) << level;
    }
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0600));
    ASSERT_TRUE(TakeHistory::append(path, "{}\n", &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{}\n{}\n"));
}

namespace {
// Environment variable through which the parent test hands the writer child its file path.
const char* const kWriterVariable = "KONVEL_TAKES_WRITER_FILE";
}

// Run only as the child of the test below (it never ends by itself).
TEST(TakeHistoryKill, DISABLED_AppendUntilKilled) {
    const QString path = qEnvironmentVariable(kWriterVariable);
    // Even in a run that includes disabled tests the writer must not start without a path, because
    // its loop has no end.
    if (path.isEmpty())
        GTEST_SKIP() << "only run as the writer child";
    TakeHistory::Take t;
    t.time = TakeHistory::now();
    t.source = {QStringLiteral("Studio C"), QStringLiteral("127.0.1.3"), 47103};
    // 200 destinations make each record long, so a kill is more likely to fall in the middle of a
    // write.
    for (int i = 0; i < 200; ++i) {
        TakeHistory::Destination d;
        d.station = {QStringLiteral("Destination %1").arg(i), QStringLiteral("127.0.0.1"), 47000 + i};
        t.destinations.push_back(d);
    }
    bool announced = false;
    // Each child counts from 0 again, so ids repeat in the file over the rounds. The count at the
    // end of the parent test expects every such record as a take of its own.
    for (quint64 n = 0;; ++n) {
        t.id = QString::number(n);
        ASSERT_TRUE(TakeHistory::append(path, TakeHistory::takeLine(t), nullptr));
        if (!announced) {
            // Said only after the first append has returned. The flush is needed because output to
            // a pipe is buffered, and the parent would otherwise wait for this word until its time
            // limit.
            std::fputs("writing\n", stdout);
            std::fflush(stdout);
            announced = true;
        }
    }
}

// Kills in the middle of writing: every record written whole reads back, a record the kill cut
// off stays on a line of its own (skipped as damaged), and the next record is whole again.
TEST(TakeHistoryKill, AKillNeverSpoilsAnotherRecord) {
    QTemporaryDir dir;
    // The folder "takes" does not exist in the new temporary folder, so the first append has to
    // create it.
    const QString path = dir.filePath(QStringLiteral("takes/takes.jsonl"));
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kWriterVariable), path);
        child.setProcessEnvironment(env);
        // Starts this same test program again with the writer as its only test. Both arguments are
        // needed: the filter alone would not run a test whose name begins with DISABLED_.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=TakeHistoryKill.DISABLED_AppendUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Its first record is whole before it says so.
        QByteArray said;
        // The output is gathered over the calls, because the word may arrive in pieces and after
        // the test framework's own lines.
        ASSERT_TRUE(waitUntil([&] { return (said += child.readAllStandardOutput()).contains("writing"); }, 30000));
        // Waits 50, 90 and 130 ms in the three rounds, so the kills do not all fall at the same
        // point of the writing.
        QThread::msleep(50 + 40 * round);
        ::kill(pid_t(child.processId()), SIGKILL);
        // The killed writer must be gone before the next round or the last append, so that two
        // processes never write to the file at once.
        ASSERT_TRUE(child.waitForFinished(10000));
    }
    TakeHistory::Take last;
    last.id = QStringLiteral("after the kills");
    last.time = TakeHistory::now();
    // If the last kill left a fragment without a newline, this append has to begin on a new line;
    // otherwise its own record would be lost with the fragment.
    ASSERT_TRUE(TakeHistory::append(path, TakeHistory::takeLine(last), nullptr));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    EXPECT_TRUE(all.endsWith('\n'));
    int whole = 0;
    int cut = 0;
    for (const QByteArray& line : all.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        QJsonDocument::fromJson(line, &error);
        if (error.error == QJsonParseError::NoError) {
            ++whole;
            continue;
        }
        ++cut;
        // A fragment is the start of one record (a kill may cut it after any byte, even before
        // its type), never two records glued together.
        EXPECT_TRUE(line.startsWith('{')) << line.left(80).toStdString();
        EXPECT_LE(line.count("{\"type\""), 1) << line.left(80).toStdString();
    }
    // One kill can cut off at most one record, so three rounds leave at most 3 fragments. The
    // first record of each round and the one appended afterwards make at least 4 whole ones, hence
    // more than kRounds.
    EXPECT_LE(cut, kRounds);
    EXPECT_GT(whole, kRounds);
    const TakeHistory::ReadResult read = TakeHistory::read({path});
    // The reader has to come to the same numbers as the count by hand above, for the damaged lines
    // here and for the takes below.
    EXPECT_EQ(read.damagedLines, cut);
    ASSERT_FALSE(read.takes.empty());
    // Takes are returned newest first, and this one got its time after all the writers had ended.
    EXPECT_EQ(read.takes.front().id, QStringLiteral("after the kills"));
    EXPECT_EQ(int(read.takes.size()), whole);
}
