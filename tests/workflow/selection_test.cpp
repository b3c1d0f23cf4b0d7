// Choosing a source, marking destinations, the unlock and "Take Control", end to end: real tiles
// under the offscreen platform, linked over loopback to simulated stations; the password dialog
// is answered by the scripted operator.
#include <gtest/gtest.h>

#include <QTimer>
#include <map>

#include "workflowworld.h"

using namespace Workflow;

namespace {

const QString kRefusal =
    QStringLiteral("You can't connect RAZ Split Slave (%1) to Ondera Network (127.0.0.1)");

QByteArray xmlConnect(quint16 port, const QString& id) {
    return QStringLiteral(R"(<Control cmd="CONNECT" port="%1" host="127.0.0.1" id="%2" />)")
        .arg(port)
        .arg(id)
        .toLatin1();
}

class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        w.startStations();
        ASSERT_FALSE(HasFatalFailure());
    }
    void chooseSource(int i) { click(w.tile(true, i)); }
    void clickDestination(int n) { click(w.tile(false, n)); }
    std::vector<int> highlit() const {
        std::vector<int> out;
        for (int n = 2; n <= w.view->highestDestinationIndex(); ++n)
            if (w.dst(n)->Highlit())
                out.push_back(n);
        return out;
    }
    std::vector<int> selected() const {
        std::vector<int> out;
        for (int n = 2; n <= w.view->highestDestinationIndex(); ++n)
            if (w.dst(n)->Selected())
                out.push_back(n);
        return out;
    }

    World w;
};

using Ints = std::vector<int>;

} // namespace

TEST_F(SelectionTest, ClicksSetAndClearTheMarks) {
    // No source chosen: a destination click changes nothing.
    clickDestination(SlaveDest);
    clickDestination(Network);
    EXPECT_EQ(highlit(), Ints{});

    // A linked tile reports its clicks (it is connected); clicking twice marks and unmarks.
    chooseSource(TextSource);
    EXPECT_TRUE(w.src(TextSource)->Selected());
    EXPECT_EQ(selected(), Ints{}) << "Master Dest takes the other source at 127.0.0.1";
    clickDestination(SlaveDest);
    EXPECT_EQ(highlit(), Ints{SlaveDest});
    clickDestination(SlaveDest);
    EXPECT_EQ(highlit(), Ints{});
    clickDestination(MasterDest);
    EXPECT_EQ(highlit(), Ints{MasterDest});

    // Choosing the source Master Dest takes: it turns Selected and loses its mark; exactly one
    // source stays chosen.
    chooseSource(MasterSource);
    EXPECT_FALSE(w.src(TextSource)->Selected());
    EXPECT_TRUE(w.src(MasterSource)->Selected());
    EXPECT_EQ(selected(), Ints{MasterDest});
    EXPECT_EQ(highlit(), Ints{});
    // A destination that takes the chosen source cannot be marked.
    clickDestination(MasterDest);
    EXPECT_EQ(highlit(), Ints{});
    EXPECT_EQ(selected(), Ints{MasterDest});

    // Marking the parent marks everything below it but the selected destination; the parent
    // counts as marked since each child is marked or selected.
    clickDestination(Network);
    EXPECT_EQ(highlit(), (Ints{Network, TextDest, SlaveDest, Screen, Backstage}));
    clickDestination(Network);
    EXPECT_EQ(highlit(), Ints{});

    // "Destinations" clears the target marks only.
    clickDestination(TextDest);
    clickDestination(Screen);
    click(w.pnlDestinationsCaption);
    EXPECT_EQ(highlit(), Ints{});
    EXPECT_TRUE(w.src(MasterSource)->Selected());
    EXPECT_EQ(selected(), Ints{MasterDest});

    // "Sources" clears everything.
    clickDestination(SlaveDest);
    click(w.pnlSourceCaption);
    EXPECT_FALSE(w.src(TextSource)->Selected());
    EXPECT_FALSE(w.src(MasterSource)->Selected());
    EXPECT_EQ(selected(), Ints{});
    EXPECT_EQ(highlit(), Ints{});

    // With no source chosen, "Take Control" sends nothing and only restores the buttons.
    w.settings->setPassword(QStringLiteral("pw"));
    w.unlock();
    ASSERT_TRUE(w.pnlTakeControl->isEnabled());
    w.clearTranscripts();
    click(w.pnlTakeControl);
    settle();
    for (auto* s : w.stations())
        EXPECT_EQ(s->receivedBytes(), QByteArray()) << s->name().toStdString();
    EXPECT_TRUE(w.pnlSelectItems->isEnabled());
    EXPECT_TRUE(w.pnlTakeControl->isEnabled());
    EXPECT_TRUE(w.op.messages.isEmpty());
}

TEST_F(SelectionTest, AClickArrivingWhileOneOfItsKindIsHandledIsDropped) {
    // Handlers of the marks' events click again, as a handler running inside a send could.
    QObject hooks;
    QObject::connect(w.src(TextSource), &cEndpoint::SelectedRaised, &hooks,
                     [this] { w.selection->sourceTileClick(MasterSource); });
    chooseSource(TextSource);
    EXPECT_TRUE(w.src(TextSource)->Selected());
    EXPECT_FALSE(w.src(MasterSource)->Selected());

    QObject::connect(w.dst(SlaveDest), &cEndpoint::HighlitRaised, &hooks,
                     [this] { w.selection->destinationTileClick(TextDest); });
    clickDestination(SlaveDest);
    EXPECT_EQ(highlit(), Ints{SlaveDest});
}

struct TakeCase {
    const char* name;
    int source;
    Ints marked;
    bool closeControlAfterTake;
    // What each station must have received, exactly.
    std::function<std::map<StationSim::SimStation*, QByteArray>(const World&)> expected;
    Ints selectedAfter;
    Ints highlitAfter;
};

void PrintTo(const TakeCase& c, std::ostream* os) {
    *os << c.name;
}

class TakeControlTest : public SelectionTest, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(TakeControlTest, SendsEachDestinationItsConnectCommand) {
    const TakeCase& c = GetParam();
    chooseSource(c.source);
    for (int n : c.marked)
        clickDestination(n);
    ASSERT_EQ(highlit(), c.marked);

    w.settings->setPassword(QStringLiteral("Secret"));
    w.settings->setCloseControlAfterTake(c.closeControlAfterTake);
    w.unlock();
    ASSERT_TRUE(w.pnlTakeControl->isEnabled());
    w.clearTranscripts();
    click(w.pnlTakeControl);

    // The destinations take the source once their stations report it.
    ASSERT_TRUE(waitUntil([&] { return selected() == c.selectedAfter; }))
        << "selected: " << ::testing::PrintToString(selected());
    settle(200);
    for (auto* s : w.stations()) {
        const auto want = c.expected(w);
        const auto it = want.find(s);
        const QByteArray bytes = it == want.end() ? QByteArray() : it->second;
        EXPECT_EQ(s->receivedBytes().toStdString(), bytes.toStdString()) << s->name().toStdString();
    }
    EXPECT_EQ(highlit(), c.highlitAfter);
    EXPECT_TRUE(w.op.messages.isEmpty());

    EXPECT_TRUE(w.pnlSelectItems->isEnabled());
    if (c.closeControlAfterTake) {
        EXPECT_FALSE(w.pnlTakeControl->isEnabled());
        EXPECT_EQ(w.pnlSelectItems->PressedState(), 0);
    } else {
        EXPECT_TRUE(w.pnlTakeControl->isEnabled());
        EXPECT_NE(w.pnlSelectItems->PressedState(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Routes, TakeControlTest,
    ::testing::Values(TakeCase{"TextSourceToTextDestination",
                               TextSource,
                               {TextDest},
                               true,
                               [](const World& w) {
                                   return std::map<StationSim::SimStation*, QByteArray>{
                                       {w.textDest, QByteArrayLiteral("CFG SYS NM,2,127.0.0.1\r\n")}};
                               },
                               {TextDest},
                               {}},
                      // Master Dest already takes the master source: it is sent the command again. The
                      // display is never asked nor commanded and keeps its mark.
                      TakeCase{"MasterSourceToXmlTextAndDisplayDestinations",
                               MasterSource,
                               {TextDest, SlaveDest, Screen},
                               false,
                               [](const World& w) {
                                   const quint16 p = w.masterSource->port();
                                   return std::map<StationSim::SimStation*, QByteArray>{
                                       {w.textDest,
                                        QStringLiteral("CFG SYS NM,3,127.0.0.1:%1\r\n").arg(p).toLatin1()},
                                       {w.slaveDest, xmlConnect(p, w.slaveDest->lastConnectId())},
                                       {w.masterDest, xmlConnect(p, w.masterDest->lastConnectId())}};
                               },
                               {TextDest, SlaveDest, MasterDest},
                               {Screen}}),
    [](const ::testing::TestParamInfo<TakeCase>& info) { return std::string(info.param.name); });

TEST_F(SelectionTest, ARefusalSendsNothingToAnyone) {
    chooseSource(TextSource);
    for (int n : {TextDest, SlaveDest, MasterDest})
        clickDestination(n);
    w.settings->setPassword(QStringLiteral("pw"));
    w.unlock();
    w.clearTranscripts();
    click(w.pnlTakeControl);
    settle(600);

    for (auto* s : w.stations())
        EXPECT_EQ(s->receivedBytes().toStdString(), "") << s->name().toStdString();
    // Every refusing destination was asked, also after the first refusal, and the refusals are
    // one message.
    EXPECT_EQ(w.op.messageTexts(),
              (QStringList{kRefusal.arg(QStringLiteral("Slave Dest")) + QLatin1Char('\n') +
                           kRefusal.arg(QStringLiteral("Master Dest"))}));
    EXPECT_EQ(highlit(), (Ints{TextDest, SlaveDest, MasterDest}));
    EXPECT_TRUE(w.pnlSelectItems->isEnabled());
    EXPECT_TRUE(w.pnlTakeControl->isEnabled());
}

// A redraw replaces the tiles while "Take Control" walks them: the replaced tiles get nothing
// more, whether they are already destroyed (redraw inside a send) or only on their way out
// (redraw straight from a mark's event), and the new tiles were never asked, so they get nothing.
class RedrawDuringTakeTest : public SelectionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RedrawDuringTakeTest, LeavesTheOldTilesAlone) {
    const bool insideSend = GetParam();
    chooseSource(MasterSource);
    clickDestination(TextDest);
    clickDestination(SlaveDest);
    w.unlock();
    w.clearTranscripts();

    // Text Dest loses its mark just before its command goes out.
    bool redrawn = false;
    bool redrawnWhileTaking = false;
    QObject hook;
    auto redraw = [&] {
        redrawnWhileTaking = !w.pnlSelectItems->isEnabled();
        w.view->DrawGroup(1);
    };
    QObject::connect(w.dst(TextDest), &cEndpoint::HighlitRaised, &hook, [&] {
        if (redrawn || w.dst(TextDest)->Highlit())
            return;
        redrawn = true;
        if (insideSend)
            QTimer::singleShot(0, &hook, redraw);
        else
            redraw();
    });
    click(w.pnlTakeControl);
    ASSERT_TRUE(redrawn);
    EXPECT_TRUE(redrawnWhileTaking);
    flushDeletes();

    ASSERT_TRUE(waitUntil([&] { return w.allAnswering(); }));
    settle(200);
    const QByteArray command =
        QStringLiteral("CFG SYS NM,3,127.0.0.1:%1\r\n").arg(w.masterSource->port()).toLatin1();
    EXPECT_EQ(w.textDest->receivedBytes().startsWith(command), insideSend)
        << w.textDest->receivedBytes().toStdString();
    EXPECT_FALSE(w.slaveDest->receivedBytes().contains("CONNECT"))
        << w.slaveDest->receivedBytes().toStdString();
    EXPECT_TRUE(w.pnlSelectItems->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Redraws, RedrawDuringTakeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "InsideASend" : "FromAMarkEvent");
                         });

// --- the unlock, without stations

struct UnlockCase {
    const char* name;
    const char* password;
    enum { Type, Cancel } answer;
    const char* typed;
    bool dialog;
    bool unlocked;
    QStringList messages;
};

void PrintTo(const UnlockCase& c, std::ostream* os) {
    *os << c.name;
}

class UnlockTest : public ::testing::TestWithParam<UnlockCase> {
protected:
    World w;
};

TEST_P(UnlockTest, SelectItemsAsksForThePassword) {
    const UnlockCase& c = GetParam();
    w.settings->setPassword(QLatin1String(c.password));
    if (c.answer == UnlockCase::Cancel)
        w.op.cancelInput();
    else
        w.op.answerInput(QLatin1String(c.typed));

    click(w.pnlSelectItems);

    ASSERT_EQ(w.op.inputs.size(), c.dialog ? 1 : 0);
    if (c.dialog) {
        const InputRequest& r = w.op.inputs.first().request;
        EXPECT_EQ(r.prompt, QStringLiteral("Please enter the unlock Password:"));
        EXPECT_EQ(r.title, QStringLiteral("Input password"));
        EXPECT_EQ(r.defaultText, QString());
        EXPECT_EQ(r.maxLength, 255);
        EXPECT_EQ(r.passwordChar.size(), 1);
        EXPECT_TRUE(r.modal);
        EXPECT_EQ(r.owner, w.window.get());
    }
    EXPECT_EQ(w.pnlTakeControl->isEnabled(), c.unlocked);
    EXPECT_EQ(w.pnlSelectItems->PressedState() != 0, c.unlocked);
    EXPECT_EQ(w.op.messageTexts(), c.messages);
    for (const auto& m : w.op.messages) {
        EXPECT_EQ(m.icon, MsgIcon::Exclamation);
        EXPECT_FALSE(m.text.contains(QLatin1String(c.password)));
    }

    // Releasing the button locks again.
    if (c.unlocked) {
        click(w.pnlSelectItems);
        EXPECT_EQ(w.pnlSelectItems->PressedState(), 0);
        EXPECT_FALSE(w.pnlTakeControl->isEnabled());
    }
}

const QStringList kWrong{QStringLiteral("Password has been entered incorrectly")};

INSTANTIATE_TEST_SUITE_P(
    Answers, UnlockTest,
    ::testing::Values(
        UnlockCase{"RightPassword", "Open Sesame", UnlockCase::Type, "Open Sesame", true, true, {}},
        UnlockCase{"WrongPassword", "Open Sesame", UnlockCase::Type, "guess", true, false, kWrong},
        UnlockCase{"LetterCaseDiffers", "Open Sesame", UnlockCase::Type, "open sesame", true, false, kWrong},
        UnlockCase{"EmptyAnswer", "Open Sesame", UnlockCase::Type, "", true, false, kWrong},
        UnlockCase{"Cancelled", "Open Sesame", UnlockCase::Cancel, "", true, false, {}},
        UnlockCase{"NoPasswordSet", "", UnlockCase::Type, "", false, true, {}}),
    [](const ::testing::TestParamInfo<UnlockCase>& info) { return std::string(info.param.name); });

TEST(UnlockSettingsTest, ThePasswordIsReadFromTheSettingsInForceNow) {
    World w;
    w.settings->setPassword(QStringLiteral("first"));
    w.unlock();
    ASSERT_TRUE(w.pnlTakeControl->isEnabled());
    click(w.pnlSelectItems); // release

    // "Reload Settings" replaces the settings object.
    w.settings = std::make_unique<cSettings>();
    w.settings->setPassword(QStringLiteral("second"));
    w.op.answerInput(QStringLiteral("first"));
    click(w.pnlSelectItems);
    EXPECT_FALSE(w.pnlTakeControl->isEnabled());
    w.unlock();
    EXPECT_TRUE(w.pnlTakeControl->isEnabled());

    // Without settings there is nothing to check the password against: it stays locked.
    click(w.pnlSelectItems);
    w.settings.reset();
    click(w.pnlSelectItems);
    EXPECT_EQ(w.pnlSelectItems->PressedState(), 0);
    EXPECT_FALSE(w.pnlTakeControl->isEnabled());
}
