// Find: Ctrl+F or "/" on the tiles opens the bar above the picture; what is typed narrows the
// group shown to the tiles whose name, address or second line contains it, moves the focus from
// match to match and closes on Escape, all as a look over the tiles only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include "../takecontrol/takeworld.h"
#include "mainwindow/findbar.h"
#include "mainwindow/fleetlist.h"
#include "mainwindow/takedesk.h"
#include "outside/widgets/tabstrip3.h"
#include "support/numbers.h"

using namespace Take;

namespace {

QStringList texts(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items)
        out << QString::fromUtf8(item);
    return out;
}

class Find : public ::testing::Test {
protected:
    void SetUp() override {
        studioA = w.add(QStringLiteral("Studio A"), QStringLiteral("127.0.26.1"), 2);
        studioB = w.add(QStringLiteral("Studio B"), QStringLiteral("127.0.26.2"), 2);
        northFm = w.add(QStringLiteral("North FM"), QStringLiteral("127.0.26.3"), 2);
        southAm = w.add(QStringLiteral("South AM"), QStringLiteral("127.0.26.4"), 2);
        southFm = w.add(QStringLiteral("South FM"), QStringLiteral("127.0.26.5"), 2);
        northDab = w.add(QStringLiteral("North DAB"), QStringLiteral("127.0.26.6"), 2);
        ASSERT_TRUE(studioA && studioB && northFm && southAm && southFm && northDab);
        // South FM reports Studio B, so that its second line reads "Studio B".
        southFm->setSource(2, studioB->address(), studioB->port());
        const QString hidden = QStringLiteral(
                                   R"(<destination name="North DAB" mode="onderanet35" visible="0"><address>%1</address><port>%2</port></destination>)")
                                   .arg(northDab->address())
                                   .arg(northDab->port());
        w.start(source(QStringLiteral("Studio A"), studioA) + source(QStringLiteral("Studio B"), studioB),
                display(QStringLiteral("Network"),
                        destination(QStringLiteral("North FM"), northFm) + hidden +
                            destination(QStringLiteral("South AM"), southAm) +
                            destination(QStringLiteral("South FM"), southFm) +
                            display(QStringLiteral("S &lt;i&gt;x&lt;/i&gt;"))));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitUntil([&] { return w.allAnswering(); })) << "stations did not answer";
        ASSERT_TRUE(waitUntil([&] { return tile(QStringLiteral("South FM"))->lblSource()->text() == QLatin1String("Studio B"); }))
            << tile(QStringLiteral("South FM"))->lblSource()->text().toStdString();
        w.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
        bar = w.window->findBar;
        ASSERT_TRUE(bar);
    }

    // The live tile showing that name.
    uEndPoint* tile(const QString& name) const {
        for (uEndPoint* t : tiles())
            if (t->lblName()->text() == name)
                return t;
        return nullptr;
    }
    QList<uEndPoint*> tiles() const {
        QList<uEndPoint*> out;
        for (int i = 1; i <= w.view()->highestSourceIndex(); ++i)
            out << w.src(i);
        for (int n = 2; n <= w.view()->highestDestinationIndex(); ++n)
            out << w.dst(n);
        return out;
    }
    QStringList names(const QList<uEndPoint*>& list) const {
        QStringList out;
        for (const uEndPoint* t : list)
            out << t->lblName()->text();
        return out;
    }
    QString focused() const {
        const auto* t = qobject_cast<const uEndPoint*>(QApplication::focusWidget());
        return t ? t->lblName()->text() : QStringLiteral("(not a tile)");
    }
    void typeFind(const QString& text) {
        bar->field()->clear();
        QTest::keyClicks(bar->field(), text);
    }

    World w;
    FindBar* bar = nullptr;
    SimStation *studioA = nullptr, *studioB = nullptr, *northFm = nullptr, *southAm = nullptr, *southFm = nullptr,
               *northDab = nullptr;
};

} // namespace

TEST(GroupedCount, PutsACommaBetweenGroupsOfThree) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {2100, "2,100"}, {1234567, "1,234,567"}, {-45000, "-45,000"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(groupedCount(n), QLatin1String(text)) << n;
    EXPECT_EQ(FindBar::countText(3, 2100), QStringLiteral("3 of 2,100"));
}

// Typing narrows to the tiles whose name, address (with its port) or second line contains the
// text, in any letter case, sources and destinations alike; the hidden North DAB never matches,
// nor counts. Matches are outlined, the others dimmed; marks and colours stay as they were.
TEST_F(Find, NarrowsAndCountsByNameAddressAndSecondLine) {
    click(w.src(1)); // Studio A chosen: the marks must survive the find
    click(tile(QStringLiteral("North FM")));
    QList<std::tuple<uEndPoint*, bool, bool, std::shared_ptr<Renderer>, QString>> before;
    for (uEndPoint* t : tiles())
        before.append({t, t->Endpoint()->Selected(), t->Endpoint()->Highlit(), t->GraphicsRenderer(), t->accessibleName()});

    QTest::keyClick(w.window->tbsGroups, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isOpen());
    EXPECT_TRUE(bar->field()->hasFocus());
    // Every tile but the hidden one: 2 sources, Network, North FM, South AM, South FM, S <i>x</i>.
    const int shown = 7;
    const struct {
        const char* typed;
        QStringList found;
    } cases[] = {
        {"south a", texts({"South AM"})},
        {"SOUTH", texts({"South AM", "South FM"})},
        {"studio b", texts({"Studio B", "South FM"})}, // South FM by its second line
        {"127.0.26.4", texts({"South AM"})},
        {"north", texts({"North FM"})}, // not the hidden North DAB
        {"<i>x", texts({"S <i>x</i>"})},
        {"nothing like it", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        typeFind(QString::fromUtf8(c.typed));
        EXPECT_EQ(names(bar->matches()), c.found);
        EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("%1 of %2").arg(c.found.size()).arg(shown));
        EXPECT_EQ(bar->tileCount(), shown);
        for (uEndPoint* t : tiles()) {
            const FindLook want = t->isHidden() ? FindLook::Plain
                                  : c.found.contains(t->lblName()->text()) ? FindLook::Match
                                                                           : FindLook::Dimmed;
            EXPECT_EQ(t->findLook(), want) << t->lblName()->text().toStdString();
        }
    }
    // By address and port, as the tooltip gives it.
    typeFind(QStringLiteral(":%1").arg(southAm->port()));
    EXPECT_EQ(names(bar->matches()), QStringList{QStringLiteral("South AM")});
    typeFind(QString());
    EXPECT_EQ(bar->countLabel()->text(), QString());
    for (uEndPoint* t : tiles())
        EXPECT_EQ(t->findLook(), FindLook::Plain);

    typeFind(QStringLiteral("south"));
    for (const auto& [t, selected, highlit, renderer, accessible] : before) {
        EXPECT_EQ(t->Endpoint()->Selected(), selected);
        EXPECT_EQ(t->Endpoint()->Highlit(), highlit);
        EXPECT_EQ(t->GraphicsRenderer(), renderer) << "the state colours stay";
        EXPECT_EQ(t->accessibleName(), accessible);
    }
}

// Enter and F3 go to the next match, Shift+F3 to the previous one, round the ends; Space on the
// match marks it as a click does; Escape closes the bar, lays the looks back and leaves the
// focus on the match.
TEST_F(Find, MovesTheFocusRoundTheMatchesAndSpaceMarks) {
    QTest::keyClick(w.window->tbsGroups, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isOpen());
    typeFind(QStringLiteral("studio"));
    ASSERT_EQ(names(bar->matches()), texts({"Studio A", "Studio B", "South FM"}));

    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(focused(), QStringLiteral("Studio A"));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* then;
    } steps[] = {
        {Qt::Key_F3, Qt::NoModifier, "Studio B"},  {Qt::Key_F3, Qt::NoModifier, "South FM"},
        {Qt::Key_F3, Qt::NoModifier, "Studio A"},  // round the end
        {Qt::Key_F3, Qt::ShiftModifier, "South FM"}, // and back round the start
        {Qt::Key_F3, Qt::ShiftModifier, "Studio B"},
    };
    for (const auto& s : steps) {
        QTest::keyClick(QApplication::focusWidget(), s.key, s.mods);
        EXPECT_EQ(focused(), QLatin1String(s.then));
    }
    // Space on the focused match: Studio B chosen, as a click chooses it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(tile(QStringLiteral("Studio B"))->Endpoint()->Selected());

    // Shift+Enter in the field goes back; the focus then leaves the field for the match.
    typeFind(QStringLiteral("north fm"));
    bar->field()->setFocus();
    QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(focused(), QStringLiteral("North FM"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(tile(QStringLiteral("North FM"))->Endpoint()->Highlit());

    // Escape on the tile closes the bar; the focus stays on the tile, every look is plain.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isOpen());
    EXPECT_EQ(focused(), QStringLiteral("North FM"));
    for (uEndPoint* t : tiles())
        EXPECT_EQ(t->findLook(), FindLook::Plain);
    EXPECT_TRUE(tile(QStringLiteral("North FM"))->Endpoint()->Highlit());

    // "/" on a tile opens it again; Escape in the field closes it and the focus goes back.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("/"));
    ASSERT_TRUE(bar->isOpen());
    EXPECT_TRUE(bar->field()->hasFocus());
    EXPECT_EQ(bar->field()->selectedText(), QStringLiteral("north fm")) << "the last text, selected";
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isOpen());
    EXPECT_EQ(focused(), QStringLiteral("North FM"));
    // F3 does nothing while the bar is closed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    EXPECT_EQ(focused(), QStringLiteral("North FM"));
}

// "/" is text wherever text is typed: in the find field and in the fleet list's filter. Typed
// markup is text, and the count is plain text too.
TEST_F(Find, SlashAndMarkupAreTextWhereTextIsTyped) {
    QTest::keyClick(w.window->tbsGroups, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isOpen());
    QTest::keyClicks(bar->field(), QStringLiteral("<b>a/b</b>"));
    EXPECT_EQ(bar->field()->text(), QStringLiteral("<b>a/b</b>"));
    EXPECT_EQ(bar->countLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("0 of 7"));
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    ASSERT_FALSE(bar->isOpen());

    w.window->takeDesk->refresh();
    w.window->takeDesk->fleetButton()->click();
    FleetList* list = w.window->takeDesk->fleetList();
    ASSERT_TRUE(list);
    QTest::keyClicks(list->filterBox(), QStringLiteral("a/"));
    EXPECT_EQ(list->filterBox()->text(), QStringLiteral("a/"));
    EXPECT_FALSE(bar->isOpen());
    list->close();
}

// A second line that changes while the bar is open, and a group drawn again (a tab switch draws
// one), are matched anew: the tiles get their looks, the count is of the tiles shown, and the
// focus moves among the new tiles.
TEST_F(Find, ChangedTextsAndAGroupDrawnAgainAreMatchedAnew) {
    QTest::keyClick(w.window->tbsGroups, Qt::Key_F, Qt::ControlModifier);
    typeFind(QStringLiteral("studio a"));
    ASSERT_EQ(names(bar->matches()), texts({"Studio A"}));
    // South AM's station now reports Studio A: its second line, and with it the match, follow.
    southAm->setSource(2, studioA->address(), studioA->port());
    tile(QStringLiteral("South AM"))->CheckEndpointStatus();
    EXPECT_TRUE(waitUntil([&] { return names(bar->matches()) == texts({"Studio A", "South AM"}); }))
        << names(bar->matches()).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(tile(QStringLiteral("South AM"))->findLook(), FindLook::Match);
    EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("2 of 7"));

    typeFind(QStringLiteral("south"));
    ASSERT_EQ(bar->matches().size(), 2);
    const QPointer<uEndPoint> old = tile(QStringLiteral("South AM"));
    w.window->DrawGroup(1);
    flushDeletes();
    ASSERT_FALSE(old);
    ASSERT_TRUE(waitUntil([&] {
        const uEndPoint* t = tile(QStringLiteral("South AM"));
        return t && t->findLook() == FindLook::Match && bar->matches().size() == 2;
    }));
    EXPECT_EQ(tile(QStringLiteral("Studio A"))->findLook(), FindLook::Dimmed);
    EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("2 of 7"));
    bar->step(1);
    EXPECT_EQ(focused(), QStringLiteral("South AM"));
}

// Tab goes through the field and the bar's buttons, then on to the source tiles; each of them
// is named for assistive tools, and a button pressed from the keyboard does its work.
TEST_F(Find, TheBarWorksByKeyboardAndIsNamed) {
    QTest::keyClick(w.window->tbsGroups, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isOpen());
    typeFind(QStringLiteral("south"));
    QStringList names;
    for (int i = 0; i < 4; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && bar->isAncestorOf(focus));
        names << focus->accessibleName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(names, texts({"Find a station", "Previous match", "Next match", "Close find"}));
    EXPECT_EQ(focused(), QStringLiteral("Studio A")) << "on to the source tiles";
    EXPECT_EQ(bar->countLabel()->accessibleName(), QStringLiteral("2 of 7 match"));

    // Alt+F, the File menu's key, still opens the File menu with the bar open.
    QMenu* file = nullptr;
    for (QAction* menu : w.window->menuBar()->actions())
        if (menu->text() == QLatin1String("&File"))
            file = menu->menu();
    ASSERT_TRUE(file);
    bar->field()->setFocus();
    QTest::keyClick(bar->field(), Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(waitUntil([&] { return file->isVisible(); }, 2000));
    file->hide();

    // "Next" pressed with Space: the focus on the first match.
    QWidget* next = bar->findChild<QWidget*>(QStringLiteral("cmdFindNext"));
    ASSERT_TRUE(next);
    next->setFocus(Qt::TabFocusReason);
    QTest::keyClick(next, Qt::Key_Space);
    EXPECT_EQ(focused(), QStringLiteral("South AM"));
}
