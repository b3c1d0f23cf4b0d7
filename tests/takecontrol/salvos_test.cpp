// Salvos on the running panel against simulated stations: what is saved is what the stations
// reported, a recall sends each destination its own source in one take (or nothing to anyone),
// its undo puts each back, and Salvos.json from another hand is read as far as it is sound and
// never written over. The commands in the stations' transcripts are the evidence.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <cerrno>

#include "dialogs/takehistoryviewer.h"
#include "mainwindow/salvodesk.h"
#include "mainwindow/takedesk.h"
#include "outside/wholefile.h"
#include "profile/salvofile.h"
#include "takeworld.h"

using namespace Take;

namespace {

constexpr int kAnswerMs = 1500;
constexpr int kSettleMs = 600;

QByteArray cfg(const SimStation* source) {
    return QStringLiteral("CFG SYS NM,2,%1\r\n").arg(source->address()).toLatin1();
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class SalvoTest : public ::testing::Test {
public:
    void SetUp() override {
        alpha = w.add(QStringLiteral("Alpha"), QStringLiteral("127.0.0.1"), 2);
        bravo = w.add(QStringLiteral("Bravo"), QStringLiteral("127.0.0.3"), 2);
        charlie = w.add(QStringLiteral("Charlie"), QStringLiteral("127.0.0.4"), 2);
        delta = w.add(QStringLiteral("Delta"), QStringLiteral("127.0.0.5"), 2);
        ASSERT_TRUE(alpha && bravo && charlie && delta);
    }

    SimStation* station(const QString& name, const SimStation* on, int mode = 2) {
        SimStation* s = w.add(name, QStringLiteral("127.0.0.2"), mode);
        if (s && on)
            s->setSource(2, on->address(), mode == 2 ? 0 : on->port());
        return s;
    }

    // Sources Alpha, Bravo, Charlie, Delta (tiles 1 to 4); D1 on Alpha, D2 on Bravo, D3 on Charlie below
    // the display "Network" (tile 2), tiles 3 to 5; `more` after them.
    void start(const QString& more = QString(), const QString& moreSources = QString()) {
        d1 = station(QStringLiteral("D1"), alpha);
        d2 = station(QStringLiteral("D2"), bravo);
        d3 = station(QStringLiteral("D3"), charlie);
        ASSERT_TRUE(d1 && d2 && d3);
        w.start(source(QStringLiteral("Alpha"), alpha) + source(QStringLiteral("Bravo"), bravo) +
                    source(QStringLiteral("Charlie"), charlie) + source(QStringLiteral("Delta"), delta) +
                    moreSources,
                display(QStringLiteral("Network"), destination(QStringLiteral("D1"), d1) +
                                                       destination(QStringLiteral("D2"), d2) +
                                                       destination(QStringLiteral("D3"), d3) + more));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitUntil([&] { return w.allAnswering(); })) << "stations did not answer";
        tracker()->setAnswerWindow(kAnswerMs);
        tracker()->setSettleWindow(kSettleMs);
        historyStart = historySize();
    }

    TakeDesk* desk() const { return w.window->takeDesk; }
    SalvoDesk* salvos() const { return w.window->salvoDesk; }
    TakeTracker* tracker() const { return desk()->tracker(); }
    QString file() const { return Salvos::fileIn(KonvelPaths::profileFolder(w.profile)); }
    QString strip() const { return desk()->reportSummary()->text(); }
    void unlockIfLocked() {
        if (!w.window->pnlTakeControl->isEnabled())
            w.unlock();
        ASSERT_TRUE(w.window->pnlTakeControl->isEnabled());
    }
    // Saves with this name; the message the panel gave.
    QString save(const QString& name) {
        w.op.answerInput(name);
        const qsizetype before = w.op.messages.size();
        salvos()->mnuSaveSalvo()->trigger();
        return w.op.messages.size() > before ? w.op.messages.last().text : QString();
    }
    SalvoWindow* open() {
        salvos()->showSalvos();
        return salvos()->salvoWindow();
    }
    // The preview's rows, "destination | now | then | recall".
    QStringList preview() {
        SalvoWindow* win = salvos()->salvoWindow();
        win->refreshPreview();
        QStringList rows;
        const QTableWidget* t = win->previewTable();
        for (int r = 0; r < t->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < t->columnCount(); ++c)
                cells << t->item(r, c)->text();
            rows << cells.join(QStringLiteral(" | "));
        }
        return rows;
    }
    void recall() {
        SalvoWindow* win = salvos()->salvoWindow();
        win->refreshPreview();
        ASSERT_TRUE(win->recallButton()->isEnabled()) << win->recallButton()->toolTip().toStdString();
        win->recallButton()->click();
    }
    bool noCommandTo(const SimStation* s) const { return !s->receivedBytes().contains("CFG"); }

    World w;
    SimStation* alpha = nullptr;
    SimStation* bravo = nullptr;
    SimStation* charlie = nullptr;
    SimStation* delta = nullptr; // a source no destination is on
    SimStation* d1 = nullptr;
    SimStation* d2 = nullptr;
    SimStation* d3 = nullptr;
    qint64 historyStart = 0;
};

} // namespace

// Saved from the stations' reports, re-routed by hand, previewed, recalled and undone.
TEST_F(SalvoTest, SaveThenRecallThenUndo) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    const QString name = QStringLiteral("Morning <b>1</b>");
    click(w.src(4)); // Delta: no destination is on it, every one can be marked
    click(w.dst(3));
    click(w.dst(4));
    click(w.dst(5));
    EXPECT_EQ(
        save(name),
        QStringLiteral("Salvo \u201cMorning <b>1</b>\u201d saved with 3 routes of group \u201cTake\u201d."));
    const Salvos::ReadResult saved = Salvos::read(file());
    ASSERT_TRUE(saved.ok) << saved.problem.toStdString();
    ASSERT_EQ(saved.salvos.size(), 1u);
    EXPECT_EQ(saved.salvos[0].group, QStringLiteral("Take"));
    QStringList routes;
    for (const Salvos::Route& r : saved.salvos[0].routes)
        routes << r.destination + QStringLiteral("=") + r.source;
    EXPECT_EQ(routes, (QStringList{QStringLiteral("D1=Alpha"), QStringLiteral("D2=Bravo"),
                                   QStringLiteral("D3=Charlie")}));
    EXPECT_FALSE(fileBytes(file()).contains("127.0.0")) << "a salvo holds names, not addresses";

    // By hand: D1 and D2 onto Charlie.
    click(w.window->pnlDestinationsCaption);
    click(w.src(3));
    click(w.dst(3));
    click(w.dst(4));
    unlockIfLocked();
    w.take();
    ASSERT_TRUE(waitUntil([&] { return tracker()->settled(); }));

    SalvoWindow* win = open();
    ASSERT_TRUE(win);
    EXPECT_EQ(win->list()->item(0, 0)->text(), name); // text, not markup
    EXPECT_EQ(preview(), (QStringList{QStringLiteral("D1 | Charlie | Alpha | changes"),
                                      QStringLiteral("D2 | Charlie | Bravo | changes"),
                                      QStringLiteral("D3 | Charlie | Charlie | already there")}));
    for (QWidget* control :
         std::initializer_list<QWidget*>{win->list(), win->previewTable(), win->recallButton(),
                                         win->renameButton(), win->deleteButton()}) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus) << control->objectName().toStdString();
    }

    // The same unlock as "Take Control".
    if (w.window->pnlTakeControl->isEnabled())
        w.window->selection->relock(QStringLiteral("test"));
    win->refreshPreview();
    EXPECT_FALSE(win->recallButton()->isEnabled());
    w.unlock();
    w.clearTranscripts();
    const qint64 beforeRecall = historySize();
    recall();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return tracker()->settled(); }));
    EXPECT_TRUE(d1->receivedBytes().contains(cfg(alpha))) << d1->receivedBytes().toStdString();
    EXPECT_TRUE(d2->receivedBytes().contains(cfg(bravo))) << d2->receivedBytes().toStdString();
    EXPECT_EQ(d1->receivedBytes().count("CFG SYS NM"), 1);
    EXPECT_TRUE(noCommandTo(d3));
    EXPECT_EQ(strip(),
              QStringLiteral("Salvo \u201cMorning <b>1</b>\u201d \u2192 2 destinations: 2 confirmed"));
    EXPECT_EQ(w.window->pnlTakeControl->isEnabled(), !w.window->mclsSettings->CloseControlAfterTake());
    const QList<QJsonObject> records = recordsSince(beforeRecall);
    ASSERT_FALSE(records.isEmpty());
    const QJsonObject take = records[0];
    EXPECT_EQ(take.value(QStringLiteral("kind")).toString(), QStringLiteral("salvo"));
    EXPECT_EQ(take.value(QStringLiteral("salvo")).toString(), name);
    const QJsonArray destinations = take.value(QStringLiteral("destinations")).toArray();
    ASSERT_EQ(destinations.size(), 2);
    EXPECT_EQ(
        destinations[0].toObject().value(QStringLiteral("target")).toObject().value(QStringLiteral("name")),
        QStringLiteral("Alpha"));
    EXPECT_EQ(
        destinations[1].toObject().value(QStringLiteral("target")).toObject().value(QStringLiteral("name")),
        QStringLiteral("Bravo"));
    EXPECT_EQ(
        destinations[0].toObject().value(QStringLiteral("before")).toObject().value(QStringLiteral("name")),
        QStringLiteral("Charlie"));
    const QString recallId = take.value(QStringLiteral("id")).toString();
    EXPECT_TRUE(
        TakeHistoryModel::destinationsText(tracker()->take())
            .startsWith(
                QStringLiteral(
                    "D1: confirmed (before: Charlie (127.0.0.4), to: Alpha (127.0.0.1:%1)); D2: confirmed")
                    .arg(alpha->port())))
        << TakeHistoryModel::destinationsText(tracker()->take()).toStdString();

    // Undo puts each back where it was before the recall.
    unlockIfLocked();
    w.clearTranscripts();
    desk()->refresh();
    ASSERT_TRUE(desk()->mnuUndoTake()->isEnabled()) << desk()->mnuUndoTake()->toolTip().toStdString();
    desk()->mnuUndoTake()->trigger();
    ASSERT_TRUE(waitUntil([&] { return tracker()->settled(); }));
    EXPECT_TRUE(d1->receivedBytes().contains(cfg(charlie)));
    EXPECT_TRUE(d2->receivedBytes().contains(cfg(charlie)));
    EXPECT_TRUE(noCommandTo(d3));
    EXPECT_EQ(tracker()->take().kind, QStringLiteral("undo"));
    EXPECT_EQ(tracker()->take().undoOf, recallId);
    EXPECT_EQ(strip(), QStringLiteral("Undo \u2192 2 destinations: 2 confirmed"));
    // The recall's and the undo's own confirmations are no changes made elsewhere.
    for (const QJsonObject& record : recordsSince(beforeRecall))
        EXPECT_NE(record.value(QStringLiteral("kind")).toString(), QStringLiteral("external"));
}

// Two sources on the address a text station reports: the report names neither, so the preview
// says so and a save leaves the destination out rather than pick one.
TEST_F(SalvoTest, AnAddressOfSeveralSourcesNamesNone) {
    SimStation* twin = w.add(QStringLiteral("Twin"), QStringLiteral("127.0.0.1"), 2);
    ASSERT_TRUE(twin);
    start(QString(), source(QStringLiteral("Twin"), twin));
    ASSERT_FALSE(HasFatalFailure());
    const QString said = save(QStringLiteral("All"));
    EXPECT_TRUE(
        said.contains(QStringLiteral("\nD1: reports 127.0.0.1 (several sources of this group there)")))
        << said.toStdString();
    const Salvos::ReadResult saved = Salvos::read(file());
    ASSERT_TRUE(saved.ok);
    ASSERT_EQ(saved.salvos.size(), 1);
    for (const auto& route : saved.salvos[0].routes)
        EXPECT_NE(route.destination, QStringLiteral("D1"));
    ASSERT_TRUE(open());
    EXPECT_TRUE(preview().contains(QStringLiteral("D2 | Bravo | Bravo | already there")))
        << preview().join(QLatin1Char('\n')).toStdString();
}

// Only what a station reported since its link came up is saved; the rest is said to be left out.
TEST_F(SalvoTest, WhatNoStationReportedIsLeftOut) {
    SimStation* idle = station(QStringLiteral("Idle"), nullptr);
    ASSERT_TRUE(idle);
    start(destination(QStringLiteral("Idle"), idle));
    ASSERT_FALSE(HasFatalFailure());
    // D3 comes back on a new link and answers, but never reports its source again: the record's
    // source is the old link's.
    ASSERT_TRUE(d3->setFaults({.garbageReplies = true}));
    d3->dropConnections();
    ASSERT_TRUE(waitUntil([&] { return d3->totalConnections() >= 2 && w.dst(5)->State() == 7; }, 20000));
    settle(300);
    EXPECT_FALSE(w.dstRecord(5)->SourceName().isEmpty()) << "the stale report is still on the record";

    const QString said = save(QStringLiteral("All")); // nothing marked: the whole group
    EXPECT_TRUE(said.startsWith(
        QStringLiteral("Salvo \u201cAll\u201d saved with 2 routes of group \u201cTake\u201d.\nLeft out:\n")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("\nD3: "))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("\nIdle: reports no source"))) << said.toStdString();
    EXPECT_EQ(w.op.inputs.last().request.prompt,
              QStringLiteral("Save the routes of the whole group (4 destinations) of group \u201cTake\u201d "
                             "as the salvo named:"));
    const Salvos::ReadResult saved = Salvos::read(file());
    ASSERT_TRUE(saved.ok);
    ASSERT_EQ(saved.salvos.size(), 1u);
    QStringList names;
    for (const Salvos::Route& r : saved.salvos[0].routes)
        names << r.destination;
    EXPECT_EQ(names, (QStringList{QStringLiteral("D1"), QStringLiteral("D2")}));
}

namespace {

// An operator who takes a while over the name: the stations go on meanwhile.
class SlowTypist : public ScriptedOperator {
public:
    std::function<void()> meanwhile;
    bool inputBox(const InputRequest& request, QString& result) override {
        if (meanwhile)
            meanwhile();
        return ScriptedOperator::inputBox(request, result);
    }
};

} // namespace

// What is saved is what the stations report once the name is given, not what they reported
// when the box opened: a destination re-routed meanwhile is kept on its new source, one whose
// link came up again without a report since is left out.
TEST_F(SalvoTest, SavesWhatIsReportedOnceTheNameIsGiven) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    click(w.src(4)); // Delta: no destination is on it, every one can be marked
    click(w.dst(3));
    click(w.dst(4));
    SlowTypist typist;
    typist.meanwhile = [&] {
        d1->setSource(2, bravo->address(), 0);
        w.dst(3)->CheckEndpointStatus();
        EXPECT_TRUE(waitUntil([&] { return w.dstRecord(3)->SourceName() == bravo->address(); }));
        EXPECT_TRUE(d2->setFaults({.garbageReplies = true}));
        d2->dropConnections();
        EXPECT_TRUE(waitUntil([&] { return d2->totalConnections() >= 2 && w.dst(4)->State() == 7; }, 20000));
    };
    typist.answerInput(QStringLiteral("Meanwhile"));
    salvos()->mnuSaveSalvo()->trigger();
    ASSERT_FALSE(typist.messages.isEmpty());
    EXPECT_TRUE(typist.messages.last().text.contains(QStringLiteral("\nD2: ")))
        << typist.messages.last().text.toStdString();
    const Salvos::ReadResult saved = Salvos::read(file());
    ASSERT_TRUE(saved.ok) << saved.problem.toStdString();
    ASSERT_EQ(saved.salvos.size(), 1u);
    QStringList routes;
    for (const Salvos::Route& r : saved.salvos[0].routes)
        routes << r.destination + QStringLiteral("=") + r.source;
    EXPECT_EQ(routes, QStringList{QStringLiteral("D1=Bravo")});
}

// "Now" says only what the latest report said: a text station names a port only when it has one,
// so the port of an earlier report is not shown with a later address.
TEST_F(SalvoTest, NowShowsNoPortOfAnEarlierReport) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    cEndpoint* record = w.dstRecord(3);
    auto reported = [&](const char* address) {
        w.dst(3)->CheckEndpointStatus();
        return waitUntil([&] { return record->SourceName() == QLatin1String(address); });
    };
    d1->setSource(2, QStringLiteral("127.0.0.9"), 7000);
    ASSERT_TRUE(reported("127.0.0.9"));
    ASSERT_EQ(record->SourcePort(), 7000);
    writeBytes(file(), R"({"salvos": [{"name": "Back", "group": "Take", "routes": [
        {"destination": "D1", "source": "Bravo"}]}]})");
    ASSERT_TRUE(open());
    d1->setSource(2, QStringLiteral("127.0.0.8"), 0);
    ASSERT_TRUE(reported("127.0.0.8"));
    EXPECT_EQ(record->SourcePort(), 0) << "a report without a port keeps no earlier report's port";
    // The open window follows the report by itself.
    const QTableWidget* table = salvos()->salvoWindow()->previewTable();
    EXPECT_TRUE(waitUntil([&] { return table->item(0, 1)->text().startsWith(QStringLiteral("127.0.0.8")); }))
        << table->item(0, 1)->text().toStdString();
    EXPECT_EQ(preview(),
              (QStringList{QStringLiteral("D1 | 127.0.0.8 (not a source of this group) | Bravo | changes")}));
}

// One pair refused: nothing goes to anyone, one message, and the record says so.
TEST_F(SalvoTest, OneRefusalSendsNothingToAnyone) {
    SimStation* master = station(QStringLiteral("Master"), alpha, 11);
    ASSERT_TRUE(master);
    start(destination(QStringLiteral("Master"), master));
    ASSERT_FALSE(HasFatalFailure());
    writeBytes(file(), R"({"salvos": [{"name": "Mixed", "group": "Take", "routes": [
        {"destination": "D1", "source": "Bravo"}, {"destination": "Master", "source": "Charlie"}]}]})");
    ASSERT_TRUE(open());
    w.unlock();
    w.clearTranscripts();
    const qsizetype before = w.op.messages.size();
    recall();
    ASSERT_FALSE(HasFatalFailure());
    settle(300);
    EXPECT_TRUE(noCommandTo(d1));
    EXPECT_FALSE(master->receivedBytes().contains("CONNECT"));
    ASSERT_EQ(w.op.messages.size(), before + 1);
    EXPECT_TRUE(w.op.messages.last().text.contains(QStringLiteral("Master")))
        << w.op.messages.last().text.toStdString();
    EXPECT_EQ(strip(), QStringLiteral("Refused: nothing was sent"));
    const QList<QJsonObject> records = recordsSince(historyStart);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].value(QStringLiteral("kind")).toString(), QStringLiteral("salvo"));
    EXPECT_TRUE(records[0].value(QStringLiteral("refused")).toBool());
}

// Names the group no longer has are skipped; a route already in place is not sent; a recall with
// nothing left to change sends nothing and says so.
TEST_F(SalvoTest, SkippedNamesAndNothingToChange) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    writeBytes(file(), R"({"version": 7, "salvos": [{"name": "Old", "group": "Take", "note": "kept by hand",
        "routes": [{"destination": "D1", "source": "Bravo", "why": 1}, {"destination": "Gone", "source": "Alpha"},
                   {"destination": "D2", "source": "Nowhere"}, {"destination": "D3", "source": "Charlie"},
                   {"destination": "D1", "source": "Alpha"}]}]})");
    ASSERT_TRUE(open());
    EXPECT_EQ(
        preview(),
        (QStringList{
            QStringLiteral("D1 | Alpha | Bravo | changes"),
            QStringLiteral("Gone | \u2014 | Alpha | skipped: the group has no destination of this name"),
            QStringLiteral("D2 | \u2014 | Nowhere | skipped: the group has no source of this name"),
            QStringLiteral("D3 | Charlie | Charlie | already there"),
            QStringLiteral("D1 | \u2014 | Alpha | skipped: listed before in this salvo")}));
    w.unlock();
    w.clearTranscripts();
    recall();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return tracker()->settled(); }));
    EXPECT_TRUE(d1->receivedBytes().contains(cfg(bravo)));
    EXPECT_TRUE(noCommandTo(d2));
    EXPECT_TRUE(noCommandTo(d3));
    EXPECT_EQ(strip(), QStringLiteral("Salvo \u201cOld\u201d \u2192 1 destination: 1 confirmed"));

    const qint64 historyBefore = historySize();
    unlockIfLocked();
    w.clearTranscripts();
    recall();
    ASSERT_FALSE(HasFatalFailure());
    settle(300);
    for (const SimStation* s : {d1, d2, d3})
        EXPECT_TRUE(noCommandTo(s)) << s->name().toStdString();
    EXPECT_EQ(strip(), QStringLiteral(
                           "Salvo \u201cOld\u201d: every destination it still has already reports its source "
                           "(3 skipped); nothing was sent"));
    EXPECT_EQ(historySize(), historyBefore);
}

// Rename and delete apply to the file as it is now: another operator's salvo saved meanwhile stays.
// Delete asks first, and only Yes deletes.
TEST_F(SalvoTest, ChangesApplyToTheFileAsItIsNow) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    save(QStringLiteral("Mine"));
    SalvoWindow* win = open();
    ASSERT_TRUE(win);
    ASSERT_EQ(win->list()->rowCount(), 1);
    // Another panel of the profile adds its own.
    Salvos::ReadResult other = Salvos::read(file());
    ASSERT_TRUE(other.ok);
    other.salvos.push_back({QStringLiteral("Theirs"),
                            QStringLiteral("Take"),
                            {{QStringLiteral("D1"), QStringLiteral("Bravo")}}});
    ASSERT_TRUE(Salvos::write(file(), other.salvos, nullptr));

    win->choose(0);
    w.op.answerInput(QStringLiteral("Mine, renamed"));
    win->renameButton()->click();
    auto names = [&] {
        QStringList out;
        for (const Salvos::Salvo& s : Salvos::read(file()).salvos)
            out << s.name;
        return out;
    };
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Mine, renamed"), QStringLiteral("Theirs")}));
    EXPECT_EQ(win->list()->rowCount(), 2);
    // A name taken already is refused.
    win->choose(0);
    w.op.answerInput(QStringLiteral("theirs"));
    win->renameButton()->click();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Mine, renamed"), QStringLiteral("Theirs")}));
    EXPECT_TRUE(w.op.messages.last().text.contains(QStringLiteral("already has a salvo named")));
    // Delete asks first, naming the salvo and its group; No leaves the file as it was.
    const QByteArray kept = fileBytes(file());
    win->choose(0);
    w.op.answerYesNo(false);
    win->deleteButton()->click();
    ASSERT_EQ(w.op.questions.size(), 1);
    EXPECT_EQ(w.op.questions.last().text,
              QStringLiteral("Delete the salvo \u201cMine, renamed\u201d of group \u201cTake\u201d for "
                             "every operator of this profile?"));
    EXPECT_EQ(w.op.questions.last().title, QStringLiteral("Delete Salvo"));
    EXPECT_EQ(fileBytes(file()), kept);
    EXPECT_EQ(win->list()->rowCount(), 2);
    // Yes deletes it, and only it.
    win->choose(0);
    w.op.answerYesNo(true);
    win->deleteButton()->click();
    EXPECT_EQ(w.op.questions.size(), 2);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Theirs")}));
    EXPECT_EQ(win->list()->rowCount(), 1);
}

namespace {

struct FileCase {
    const char* name;
    std::function<QByteArray()> bytes; // null: no file
    const char* said;                  // in the one message; "" for none
    int listed;
    int failWrites = 0; // the save's write fails with this error
};
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class SalvoFile : public SalvoTest, public ::testing::WithParamInterface<FileCase> {};

} // namespace

// Each Salvos.json, listed as far as it is sound, and a save that never writes over a refused
// file or leaves a half-written one.
TEST_P(SalvoFile, IsListedAndNeverWrittenOver) {
    const FileCase& c = GetParam();
    start();
    ASSERT_FALSE(HasFatalFailure());
    if (c.bytes)
        writeBytes(file(), c.bytes());
    const QByteArray before = fileBytes(file());
    const qsizetype messages = w.op.messages.size();
    SalvoWindow* win = open();
    ASSERT_TRUE(win);
    EXPECT_EQ(win->list()->rowCount(), c.listed);
    const QString said = QLatin1String(c.said);
    if (said.isEmpty()) {
        EXPECT_EQ(w.op.messages.size(), messages)
            << w.op.messageTexts().join(QLatin1Char('\n')).toStdString();
    } else {
        ASSERT_EQ(w.op.messages.size(), messages + 1);
        EXPECT_TRUE(w.op.messages.last().text.contains(file() + QStringLiteral("'") + said))
            << w.op.messages.last().text.toStdString();
        EXPECT_EQ(win->note()->text(), w.op.messages.last().text);
        EXPECT_EQ(win->note()->textFormat(), Qt::PlainText);
    }

    if (c.failWrites)
        WholeFile::failWritesForTesting(c.failWrites);
    const QString saving = save(QStringLiteral("New"));
    WholeFile::failWritesForTesting(0);
    const bool refusedFile = !said.isEmpty();
    if (refusedFile || c.failWrites) {
        EXPECT_EQ(fileBytes(file()), before);
        EXPECT_TRUE(saving.contains(QStringLiteral("was not done"))) << saving.toStdString();
    } else {
        const Salvos::ReadResult now = Salvos::read(file());
        ASSERT_TRUE(now.ok);
        EXPECT_EQ(int(now.salvos.size()), c.listed + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SalvoFile,
    ::testing::Values(
        FileCase{"Missing", nullptr, "", 0},
        FileCase{
            "UnknownFieldsIgnored",
            [] {
                return QByteArray(
                    R"({"x": [1, {"y": null}], "salvos": [{"name": "A", "group": "Other", "colour": 3, "routes": []}]})");
            },
            "", 1},
        FileCase{"Damaged", [] { return QByteArray("{\n  \"salvos\": [\n    {\"name\": \"A\",\n"); },
                 ", line 4: not JSON (the document ends too early)", 0},
        FileCase{
            "WrongType",
            [] {
                return QByteArray(
                    "{\n  \"salvos\": [\n    {\"name\": 5, \"group\": \"Take\", \"routes\": []}\n  ]\n}\n");
            },
            ", line 3: \"name\" must be text, not a number", 0},
        FileCase{"RoutesNotAList",
                 [] {
                     return QByteArray(
                         "{\"salvos\": [{\"name\": \"A\", \"group\": \"Take\",\n\"routes\": {}}]}");
                 },
                 ", line 2: \"routes\" must be a list, not an object", 0},
        FileCase{"FieldGivenTwice",
                 [] {
                     return QByteArray("{\"salvos\": [{\"name\": \"A\", \"group\": \"Take\",\n\"name\": "
                                       "\"B\", \"routes\": []}]}");
                 },
                 ", line 2: \"name\" is given twice", 0},
        FileCase{"TooLarge",
                 [] { return QByteArray("{\"salvos\": []}") + QByteArray(Salvos::kMaxFileBytes, ' '); },
                 " is larger than 10 MB", 0},
        FileCase{"DiskFull", nullptr, "", 0, ENOSPC}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });
