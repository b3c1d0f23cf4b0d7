// The tile and the tab strip from the keyboard: Space and Enter are the click, with its guards;
// the arrows move between tiles; the focus shows; assistive tools read a name and a role.
#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "outside/widgets/accessibility.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/tabstrip3.h"
#include "scriptedoperator.h"
#include "tile/endpointtile.h"
#include "tilefixture.h"

namespace {

// Drives real widgets with synthetic key and mouse events and checks the signals, focus and
// accessible text that come out. The tile tests share this fixture: tileAt makes a record, binds a
// tile to it and places the tile on one common surface, where focus and neighbour lookup can work
// between tiles. The tests that use focus show the surface and wait for its exposure before
// sending keys. The tab strip's key test needs no tiles, so it runs outside the fixture on a strip
// of its own.
class TileKeyboard : public ::testing::Test {
protected:
    void SetUp() override { AppServices::instance().resetForTests(); }
    void TearDown() override { AppServices::instance().resetForTests(); }

    // A tile on the surface at a place in pixels, bound to a record of the mode.
    uEndPoint* tileAt(int x, int y, qint32 mode, const QString& name) {
        // The tile gets a plain pointer to the record, so records holds unique_ptrs: the vector
        // may grow and move its elements without moving the records themselves.
        records.push_back(makeRecord(name, mode, QStringLiteral("127.0.0.1"), 9, endpointDestination));
        auto* tile = new uEndPoint(&surface);
        tile->setEndpoint(records.back().get());
        // Move takes fifteen units to the pixel: x = 10 becomes 150, and 1515 by 1455 is a tile of
        // 101 by 97 pixels.
        tile->Move(x * 15.0, y * 15.0, 1515, 1455);
        // A child added to a window that is already visible stays hidden until shown itself.
        tile->show();
        return tile;
    }

    TestTileHost host{QStringLiteral("KeyProfile")};
    ScriptedOperator op;
    std::vector<std::unique_ptr<cEndpoint>> records;
    // Declared after records so that it is destroyed first: its child tiles go while the records
    // they point to still exist.
    QWidget surface;
};

} // namespace

TEST_F(TileKeyboard, SpaceAndEnterAreTheClickWithItsGuards) {
    surface.resize(800, 600);
    surface.show();
    uEndPoint* display = tileAt(10, 10, modeDisplay, QStringLiteral("Wall"));
    // A station's tile takes clicks only while linked; this one never links (port 9 is closed).
    uEndPoint* station = tileAt(200, 10, modeOnderaNet35, QStringLiteral("Relay"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));

    const struct {
        uEndPoint* tile;
        Qt::Key key;
        int clicks;
    } cases[] = {
        {display, Qt::Key_Space, 1}, {display, Qt::Key_Return, 1}, {display, Qt::Key_Enter, 1},
        {display, Qt::Key_A, 0},     {station, Qt::Key_Space, 0},  {station, Qt::Key_Return, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh spy for each row, so the counts are per key press and not running totals.
        QSignalSpy keyClicks(c.tile, &uEndPoint::Click);
        c.tile->setFocus();
        QTest::keyClick(c.tile, c.key);
        EXPECT_EQ(keyClicks.count(), c.clicks);
        // The mouse on the tile's panel says the same.
        QSignalSpy mouseClicks(c.tile, &uEndPoint::Click);
        QTest::mouseClick(c.tile, Qt::LeftButton, {}, QPoint(3, 3));
        // The expected mouse count depends on the tile alone, so the Key_A row still expects one
        // click here.
        EXPECT_EQ(mouseClicks.count(), c.tile == display ? 1 : 0);
    }
}

TEST_F(TileKeyboard, ArrowsMoveToTheNearestTileAndTheFrameFollowsTheFocus) {
    surface.resize(900, 700);
    surface.show();
    // A parent, two children in a row below it, and a third child further down on the left.
    uEndPoint* parent = tileAt(300, 10, modeDisplay, QStringLiteral("Parent"));
    uEndPoint* left = tileAt(100, 200, modeDisplay, QStringLiteral("Left"));
    uEndPoint* right = tileAt(500, 200, modeDisplay, QStringLiteral("Right"));
    uEndPoint* below = tileAt(100, 400, modeDisplay, QStringLiteral("Below"));
    uEndPoint* hidden = tileAt(100, 300, modeDisplay, QStringLiteral("Hidden"));
    // At y = 300 it lies between left (200) and below (400), so Down from left would meet it first
    // if hidden tiles counted.
    hidden->hide();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    // Keyboard focus, and so hasFocus below, needs the window to be active.
    surface.activateWindow();

    // Parent at x = 300 is 200 pixels from both left (100) and right (500), so its Down row also
    // fixes the tie: left wins.
    const struct {
        uEndPoint* from;
        Qt::Key key;
        uEndPoint* to; // nullptr: none that way, the focus stays
    } moves[] = {
        {parent, Qt::Key_Down, left},  {left, Qt::Key_Right, right},   {right, Qt::Key_Left, left},
        {left, Qt::Key_Down, below},   {below, Qt::Key_Up, left},      {left, Qt::Key_Up, parent},
        {parent, Qt::Key_Up, nullptr}, {below, Qt::Key_Left, nullptr},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.from->Endpoint()->endpointName().toStdString() + " " + std::to_string(m.key));
        EXPECT_EQ(m.from->neighbourTile(m.key), m.to);
        // Each row sets its own start, so it does not depend on where the row before left the
        // focus.
        m.from->setFocus();
        QTest::keyClick(m.from, m.key);
        uEndPoint* focused = m.to ? m.to : m.from;
        EXPECT_TRUE(focused->hasFocus());
        EXPECT_TRUE(focused->focusFrameShown());
        for (uEndPoint* other : {parent, left, right, below}) {
            if (other != focused) {
                EXPECT_FALSE(other->focusFrameShown());
            }
        }
    }
}

TEST_F(TileKeyboard, AssistiveToolsReadNamesAndRoles) {
    // A tile: its name and its second line.
    uEndPoint* tile = tileAt(10, 10, modeOnderaNet35, QStringLiteral("North FM"));
    tile->UpdateDisplay();
    // Qt keeps the interface in its own cache; the caller must not delete it.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(tile);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Button);
    // Without a second line the name check below would prove nothing about the part after the
    // comma.
    ASSERT_FALSE(tile->lblSource()->text().isEmpty());
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("North FM, ") + tile->lblSource()->text());

    uTabStrip3 tabs;
    tabs.setTabCount(2);
    tabs.setTabCaption(1, QStringLiteral("Network"));
    tabs.setTabCaption(2, QStringLiteral("Studios"));
    // Tabs count from 1. Selecting the second lets the description check tell the selected caption
    // from the first one.
    tabs.setSelectedTab(2);
    uPanel3 button;
    // The style is what sets this panel apart from the caption panel below: Latching reads as a
    // button, the default as a pane.
    button.setStyle(uPanel3::Latching);
    button.setCaption(QStringLiteral("Select Items"));
    uPanel3 caption;
    caption.setCaption(QStringLiteral("Sources"));
    const struct {
        QWidget* widget;
        QAccessible::Role role;
        QString name;
    } controls[] = {
        {&tabs, QAccessible::PageTabList, QStringLiteral("Groups")},
        {&button, QAccessible::Button, QStringLiteral("Select Items")},
        {&caption, QAccessible::Pane, QStringLiteral("Sources")},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name.toStdString());
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_TRUE(i);
        EXPECT_EQ(i->role(), c.role);
        EXPECT_EQ(i->text(QAccessible::Name), c.name);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&tabs)->text(QAccessible::Description),
              QStringLiteral("Studios"));
}

// A panel that acts as a button is a button to assistive tools, named by its caption and
// pressable, whatever order the window names and styles it in and even when its interface was
// asked for before the style was set; a plain panel stays a pane with no action.
TEST(PanelAccessibility, ButtonPanelsArePressableButtonsAndPlainPanelsPanes) {
    const struct {
        int style;
        bool askFirst; // the interface exists before the style is set
        QAccessible::Role role;
        bool checkable;
    } cases[] = {
        {uPanel3::Push, false, QAccessible::Button, false},
        {uPanel3::Push, true, QAccessible::Button, false},
        {uPanel3::Latching, true, QAccessible::Button, true},
        {uPanel3::Plain, true, QAccessible::Pane, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style * 10 + c.askFirst);
        uPanel3 panel;
        panel.setCaption(QStringLiteral("Take Control")); // named first, as the window does
        if (c.askFirst) {
            ASSERT_TRUE(QAccessible::queryAccessibleInterface(&panel));
        }
        panel.setStyle(c.style);
        QSignalSpy clicks(&panel, &uPanel3::Click);
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(&panel);
        ASSERT_TRUE(i);
        EXPECT_EQ(i->role(), c.role);
        EXPECT_EQ(i->text(QAccessible::Name), QStringLiteral("Take Control"));
        EXPECT_EQ(bool(i->state().checkable), c.checkable);
        QAccessibleActionInterface* actions = i->actionInterface();
        ASSERT_TRUE(actions);
        const bool button = c.role == QAccessible::Button;
        EXPECT_EQ(actions->actionNames().contains(QAccessibleActionInterface::pressAction()), button);
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(clicks.count(), button ? 1 : 0);
        EXPECT_EQ(bool(i->state().checked), c.checkable); // a latching panel is now down
        // A disabled button offers no press, and a press asked for anyway does nothing.
        panel.setEnabled(false);
        EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(clicks.count(), button ? 1 : 0);
        // Back to a plain panel: a pane again.
        panel.setStyle(uPanel3::Plain);
        EXPECT_EQ(i->role(), QAccessible::Pane);
    }
}

TEST(TabStripKeys, ArrowsHomeAndEndSelectLikeAClickAndSpaceOnTheSelectedTabIsAClickOnIt) {
    uTabStrip3 tabs;
    tabs.setTabCount(3);
    QSignalSpy selected(&tabs, &uTabStrip3::TabSelected);
    QSignalSpy again(&tabs, &uTabStrip3::SelectedTabClicked);
    // The selections are running totals: Right at tab 3 and Left at tab 1 leave both the tab and
    // the total as they were.
    const struct {
        Qt::Key key;
        short tab;
        int selections;
    } keys[] = {
        {Qt::Key_Right, 2, 1}, {Qt::Key_Right, 3, 2}, {Qt::Key_Right, 3, 2}, // no wrap, no event
        {Qt::Key_Home, 1, 3},  {Qt::Key_Left, 1, 3},  {Qt::Key_End, 3, 4},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        QTest::keyClick(&tabs, k.key);
        EXPECT_EQ(tabs.SelectedTab(), k.tab);
        EXPECT_EQ(selected.count(), k.selections);
    }
    QTest::keyClick(&tabs, Qt::Key_Space);
    // A count of 1 also shows that none of the earlier keys raised this signal, not even those
    // stopped at an end.
    EXPECT_EQ(again.count(), 1);
    EXPECT_EQ(selected.count(), 4);

    // Ctrl+Tab's step goes round the ends.
    tabs.selectNeighbour(1);
    EXPECT_EQ(tabs.SelectedTab(), 1);
    // Tab 1 steps back to 3, where the Left key stayed on 1.
    tabs.selectNeighbour(-1);
    EXPECT_EQ(tabs.SelectedTab(), 3);
}
