// The control kit under the offscreen platform: twips geometry, renderers, panels, tab strip,
// hover button and the size grab.
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTime>
#include <gtest/gtest.h>

#include "contrast.h"
#include "qtprint.h"

#include "outside/widgets/clockstrip.h"
#include "outside/widgets/hoverbutton.h"
#include "outside/widgets/hwndgrab.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/renderer.h"
#include "outside/widgets/tabstrip3.h"

namespace {

// The factory is a temporary that is gone by the time the caller uses the result, so the shared
// pointer alone keeps the renderer alive. The scheme is set before the return, which lets tests
// chain straight into PanelColour().
std::shared_ptr<Renderer> schemeRenderer(int scheme) {
    auto r = RendererFactory().NewRenderer();
    r->setColourScheme(scheme);
    return r;
}

} // namespace

TEST(Twips, GeometryReadsBackAsSetAndSitsAtTwipsOverFifteen) {
    struct Case {
        double left, top, width, height;
    };
    // The third row straddles the half-pixel point on purpose: 7.4 / 15 is 0.49 and rounds to 0,
    // 7.6 / 15 is 0.51 and rounds to 1, while 22.4 and 22.6 land on 1 and 2.
    const Case cases[] = {
        {1234.5, 60, 1515, 1335}, {0, 0, 0, 0}, {7.4, 7.6, 22.4, 22.6}, {3300, 420, 9435, 6315}};
    Twips<QWidget> parent;
    auto* label = new Twips<QLabel>(&parent);
    for (const Case& c : cases) {
        label->Move(c.left, c.top, c.width, c.height);
        // Exact comparison of doubles works because the getters must hand back the value that was
        // set. A value recomputed from pixels would fail: 1234.5 twips sit at pixel 82, and 82 *
        // 15 is only 1230.
        EXPECT_EQ(label->Left(), c.left);
        EXPECT_EQ(label->Top(), c.top);
        EXPECT_EQ(label->Width(), c.width);
        EXPECT_EQ(label->Height(), c.height);
        EXPECT_EQ(label->geometry(), QRect(qRound(c.left / 15), qRound(c.top / 15), qRound(c.width / 15),
                                           qRound(c.height / 15)));
    }
    label->setLeft(1234.5);
    label->setTop(99.9);
    EXPECT_EQ(label->Left(), 1234.5);
    EXPECT_EQ(label->Top(), 99.9);
    // 1234.5 / 15 is 82.3 and gives 82; 99.9 / 15 is 6.66 and gives 7. Setting one coordinate must
    // leave the other alone.
    EXPECT_EQ(label->pos(), QPoint(82, 7));

    // Qt resizing the widget on its own: the values follow the real size.
    label->resize(100, 40);
    // 100 and 40 pixels times 15. Only the size is derived again from the pixels; had the position
    // been too, Left() would now read 1230 instead of 1234.5.
    EXPECT_EQ(label->Width(), 1500);
    EXPECT_EQ(label->Height(), 600);
    EXPECT_EQ(label->Left(), 1234.5); // position untouched

    label->setTag(QStringLiteral("1"));
    EXPECT_EQ(label->Tag(), QStringLiteral("1"));
}

TEST(Renderer, SchemesLookGreenGreyRedAndTheBaseIsNeutral) {
    RendererFactory factory;
    const QColor green = schemeRenderer(5)->PanelColour();
    const QColor grey = schemeRenderer(1)->PanelColour();
    const QColor red = schemeRenderer(3)->PanelColour();
    const QColor base = factory.DefaultRenderer()->PanelColour();

    // Colours are checked by how far one channel leads the others, not by exact values, so a shade
    // can be tuned without touching the test as long as it still reads as green or red.
    EXPECT_GT(green.green(), green.red() + 60);
    EXPECT_GT(green.green(), green.blue() + 60);
    EXPECT_GT(red.red(), red.green() + 80);
    EXPECT_GT(red.red(), red.blue() + 80);
    // Qt gives saturation on a scale of 0 to 255, so below 30 is close to pure grey. Both neutral
    // colours pass this, which is why the next check separates them by brightness.
    EXPECT_LT(grey.hsvSaturation(), 30);
    EXPECT_LT(base.hsvSaturation(), 30);
    EXPECT_GT(base.value(), grey.value() + 40) << "base and grey must be told apart";
    const QColor all[] = {green, grey, red, base};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_NE(all[i], all[j]) << i << " " << j;
    // Text stays readable on every panel colour; the destination area draws dark on light.
    for (int scheme : {0, 1, 3, 5}) {
        const auto r = schemeRenderer(scheme);
        // The absolute difference lets a scheme use light text on a dark panel or the reverse. The
        // check after the loop is signed, because there the background has to be the lighter one.
        EXPECT_GT(std::abs(r->TextColour().lightness() - r->PanelColour().lightness()), 90) << scheme;
    }
    EXPECT_GT(factory.DefaultRenderer()->BackColour().lightness(),
              factory.DefaultRenderer()->ForeColour().lightness() + 100);
}

// Goes through schemes 0 to 5 in two styles, twelve panels in all, and pairs both text colours
// with each background shade the panel reports. The shades are read only after style and renderer
// are set, so they belong to the combination under test.
TEST(Renderer, EveryTextIsLegibleOnEveryShadeOfItsScheme) {
    for (int scheme = 0; scheme <= 5; ++scheme) {
        for (int style : {uPanel3::Plain, uPanel3::Push}) {
            uPanel3 panel;
            panel.setStyle(style);
            const auto look = schemeRenderer(scheme);
            panel.setPanelRenderer(look);
            const QList<QColor> shades = panel.BackgroundShades();
            // Without this stop an empty list would let the loops below pass with nothing
            // compared.
            ASSERT_GE(shades.size(), 2);
            for (const QColor& text : {look->TextColour(), look->LabelColour()})
                for (const QColor& shade : shades)
                    EXPECT_GE(Contrast::ratio(text, shade), Contrast::kBodyText)
                        << "scheme " << scheme << " style " << style << ": " << text.name().toStdString()
                        << " on " << shade.name().toStdString();
        }
    }
}

// Compares shared pointers, so equality means the same object and not merely the same colours. Two
// separate factories must hand out one base renderer, and renderers of different schemes must lead
// back to it.
TEST(Renderer, BaseIdentityIsSharedAndTheBaseOfABaseIsItself) {
    RendererFactory factory;
    const auto base = factory.DefaultRenderer();
    EXPECT_EQ(factory.DefaultRenderer(), base);
    EXPECT_EQ(RendererFactory().DefaultRenderer(), base);
    // The chain of bases ends in a renderer that is its own base, not in null. Code that walks up
    // the chain has to stop when the base equals the renderer itself, or it would loop forever.
    EXPECT_EQ(base->BaseRenderer(), base);

    const auto green = schemeRenderer(5);
    const auto grey = schemeRenderer(1);
    EXPECT_NE(green, grey);
    EXPECT_EQ(green->ColourScheme(), 5);
    EXPECT_EQ(green->BaseRenderer(), base);
    EXPECT_EQ(grey->BaseRenderer(), base);
    EXPECT_EQ(green->BaseRenderer()->BaseRenderer(), base);
    EXPECT_EQ(base->ColourScheme(), 0);
}

// Gives each test a fresh panel inside a shown window. The window owns the panel as its Qt parent,
// so no test deletes it, and a fatal failure while waiting for exposure keeps the test body from
// running.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(300, 100);
        panel = new uPanel3(&window);
        // In pixels this is 141 by 21 at (10, 10). The mouse positions and sampled pixels in the
        // tests below depend on that size.
        panel->Move(150, 150, 2115, 315);
        panel->setCaption(QStringLiteral("Select Items"));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    uPanel3* panel = nullptr;
};

TEST_F(PanelTest, LatchingClickFlipsPressedStateBeforeClick) {
    panel->setStyle(uPanel3::Latching);
    QList<int> seen;
    // The slot reads the state while the signal is being emitted, so the list shows what a
    // listener sees. Flipping after the signal would record 0, 1 instead of 1, 0.
    QObject::connect(panel, &uPanel3::Click, panel, [&] { seen << panel->PressedState(); });
    QTest::mouseClick(panel, Qt::LeftButton);
    QTest::mouseClick(panel, Qt::LeftButton);
    EXPECT_EQ(seen, (QList<int>{1, 0}));

    // Writing 0 releases; a click then presses again.
    QTest::mouseClick(panel, Qt::LeftButton);
    // The third click left the panel pressed. Without this release the fourth click would let it
    // go and record 0, so the final 1 proves that the write took effect.
    panel->setPressedState(0);
    EXPECT_EQ(panel->PressedState(), 0);
    QTest::mouseClick(panel, Qt::LeftButton);
    EXPECT_EQ(seen.last(), 1);
}

TEST_F(PanelTest, DisabledPanelEmitsNoClickAndKeepsItsState) {
    for (int style : {uPanel3::Plain, uPanel3::Push, uPanel3::Latching}) {
        panel->setStyle(style);
        panel->setEnabled(false);
        // A new spy in each pass starts again from zero. The click after enabling shows that the
        // spy and the mouse position work, so the zero counted before it means something.
        QSignalSpy clicks(panel, &uPanel3::Click);
        QTest::mouseClick(panel, Qt::LeftButton);
        QTest::keyClick(panel, Qt::Key_Space);
        EXPECT_EQ(clicks.count(), 0) << style;
        EXPECT_EQ(panel->PressedState(), 0) << style;
        panel->setEnabled(true);
        QTest::mouseClick(panel, Qt::LeftButton);
        EXPECT_EQ(clicks.count(), 1) << style;
        EXPECT_EQ(panel->PressedState(), style == uPanel3::Latching ? 1 : 0) << style;
        // Only the latching style is still pressed here; the reset keeps one pass from leaking
        // into the next if styles are added or reordered.
        panel->setPressedState(0);
    }
}

TEST_F(PanelTest, MouseEventsCarryButtonShiftAndTwips) {
    QSignalSpy downs(panel, &uPanel3::MouseDown);
    QSignalSpy ups(panel, &uPanel3::MouseUp);
    QSignalSpy clicks(panel, &uPanel3::Click);
    QTest::mouseClick(panel, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(10, 4));
    ASSERT_EQ(downs.count(), 1);
    ASSERT_EQ(ups.count(), 1);
    // The signal arguments are button, modifiers, x and y. The right button reads 2 and the left
    // one 1, Shift and Ctrl held together read 3, and the point (10, 4) arrives as 10 * 15 = 150
    // and 4 * 15 = 60 twips.
    EXPECT_EQ(downs.at(0).at(0).toInt(), 2);
    EXPECT_EQ(downs.at(0).at(1).toInt(), 3);
    EXPECT_DOUBLE_EQ(downs.at(0).at(2).toDouble(), 150.0);
    EXPECT_DOUBLE_EQ(downs.at(0).at(3).toDouble(), 60.0);
    EXPECT_EQ(clicks.count(), 0) << "only the left button clicks";

    // Pressed on the panel, released outside it: no click.
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(5, 5));
    // x = 400 is well beyond the panel's 141 pixels. The full click that follows shows that the
    // abandoned press leaves nothing behind that would block or double the next one.
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(400, 5));
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(ups.last().at(0).toInt(), 1);
}

TEST_F(PanelTest, RendererAndStateColourChangesRepaintAndTheBandShows) {
    QSignalSpy resized(panel, &uPanel3::Resize);
    // 3000 twips are 200 pixels, a real change from 141, so Resize has to be emitted. It also
    // happens before the first grab, so the images compared below share one size.
    panel->setWidth(3000);
    EXPECT_GE(resized.count(), 1);

    const QImage neutral = panel->grab().toImage();
    const auto green = schemeRenderer(5);
    panel->setPanelRenderer(green);
    EXPECT_EQ(panel->PanelRenderer(), green);
    const QImage greenLook = panel->grab().toImage();
    EXPECT_NE(greenLook, neutral);
    EXPECT_EQ(panel->TextColour(), green->TextColour());

    panel->setPanelRenderer(nullptr); // ignored
    EXPECT_EQ(panel->PanelRenderer(), green);

    const QColor grey = schemeRenderer(1)->PanelColour();
    panel->setStateColour(grey);
    EXPECT_EQ(panel->StateColour(), grey);
    const QImage banded = panel->grab().toImage();
    EXPECT_NE(banded, greenLook);
    // The band inside the border is the state colour; the middle keeps the renderer's look.
    EXPECT_EQ(banded.pixelColor(2, banded.height() / 2), grey);
    // 20 pixels in is past the band, which is sampled at 2. A margin is tested here instead of an
    // exact colour because the panel background is made of more than one shade.
    const QColor middle = banded.pixelColor(20, banded.height() / 2);
    EXPECT_GT(middle.green(), middle.red() + 40);
}

TEST_F(PanelTest, PressedAndDisabledButtonsLookDifferent) {
    panel->setStyle(uPanel3::Latching);
    const QImage released = panel->grab().toImage();
    panel->setPressedState(1);
    const QImage pressed = panel->grab().toImage();
    // Released again before disabling, so the third image differs from the first by the enabled
    // flag alone.
    panel->setPressedState(0);
    panel->setEnabled(false);
    const QImage disabled = panel->grab().toImage();
    EXPECT_NE(released, pressed);
    EXPECT_NE(released, disabled);
    EXPECT_NE(pressed, disabled);
}

// Draws ten panels on one sheet and saves it in the working directory for viewing by eye, which
// therefore has to be writable. Only the plain looks at the start of the table are also compared
// by the code.
TEST(PanelLook, RowOfRenderersAndStateColoursSavedAsPicture) {
    struct Look {
        int scheme; // -1: the base renderer
        int stateScheme;
        int style;
        int pressed;
        bool enabled;
        const char* caption;
    };
    // The first four rows must stay the plain base, green, grey and red looks, since the check at
    // the end picks panels by index 0 to 3. More than ten rows would not fit the five by two grid.
    const Look looks[] = {
        {-1, -1, uPanel3::Plain, 0, true, "base"},        {5, 5, uPanel3::Plain, 0, true, "green"},
        {1, 1, uPanel3::Plain, 0, true, "grey"},          {3, 3, uPanel3::Plain, 0, true, "red"},
        {5, -1, uPanel3::Plain, 0, true, "green+base"},   {5, 1, uPanel3::Plain, 0, true, "green+grey"},
        {-1, -1, uPanel3::Push, 0, true, "Take Control"}, {-1, -1, uPanel3::Push, 0, false, "disabled"},
        {-1, -1, uPanel3::Latching, 0, true, "released"}, {-1, -1, uPanel3::Latching, 1, true, "pressed"},
    };
    RendererFactory factory;
    QWidget row;
    row.setAutoFillBackground(true);
    row.resize(5 * 110 + 10, 2 * 100 + 10);
    QList<uPanel3*> panels;
    int i = 0;
    for (const Look& look : looks) {
        auto* panel = new uPanel3(&row);
        // Cells are 110 by 100 pixels with a margin of 10, and panels are 100 by 89. Entry 7 falls
        // in column 2 of row 1, at pixel (230, 110); the factor 15 turns that into twips.
        panel->Move(15.0 * (10 + (i % 5) * 110), 15.0 * (10 + (i / 5) * 100), 1500, 1335);
        const auto renderer = look.scheme < 0 ? factory.DefaultRenderer() : schemeRenderer(look.scheme);
        panel->setPanelRenderer(renderer);
        panel->setStateColour(look.stateScheme < 0 ? factory.DefaultRenderer()->PanelColour()
                                                   : schemeRenderer(look.stateScheme)->PanelColour());
        panel->setStyle(look.style);
        panel->setPressedState(look.pressed);
        panel->setEnabled(look.enabled);
        panel->setCaption(QString::fromLatin1(look.caption));
        panels << panel;
        ++i;
    }
    const QImage picture = row.grab().toImage();
    ASSERT_TRUE(picture.save(QStringLiteral("panel-looks.png")));
    // Centres of the four plain looks differ from one another.
    QList<QColor> centres;
    for (int k = 0; k < 4; ++k)
        centres << picture.pixelColor(panels[k]->geometry().center() + QPoint(0, -20));
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            EXPECT_NE(centres[a], centres[b]) << a << " " << b;
}

class TabStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        strip.Move(60, 60, 12255, 6825);
        // The count comes first because a caption written to a tab beyond the count is dropped.
        // Tabs are numbered from 1.
        strip.setTabCount(3);
        strip.setTabCaption(1, QStringLiteral("North"));
        strip.setTabCaption(2, QStringLiteral("South"));
        strip.setTabCaption(3, QStringLiteral("Other"));
        strip.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    }
    uTabStrip3 strip;
};

TEST_F(TabStripTest, CountAndCaptions) {
    EXPECT_EQ(strip.TabCount(), 3);
    EXPECT_EQ(strip.TabCaption(2), QStringLiteral("South"));
    EXPECT_EQ(strip.TabCaption(0), QString());
    EXPECT_EQ(strip.TabCaption(4), QString());
    strip.setTabCaption(4, QStringLiteral("ignored"));
    EXPECT_EQ(strip.TabCount(), 3);

    strip.setSelectedTab(3);
    strip.setTabCount(2); // the selection follows a shrinking strip
    EXPECT_EQ(strip.SelectedTab(), 2);
    EXPECT_EQ(strip.TabCaption(2), QStringLiteral("South"));
    strip.setTabCount(4);
    // The caption written to tab 4 while only three tabs existed was discarded, not kept for
    // later, so the tab starts out empty when the strip grows.
    EXPECT_EQ(strip.TabCaption(4), QString());
    EXPECT_EQ(strip.SelectedTab(), 2);
}

TEST_F(TabStripTest, WritingSelectedTabEmitsAtOnce) {
    QList<short> seen;
    QObject::connect(&strip, &uTabStrip3::TabSelected, &strip, [&] { seen << strip.SelectedTab(); });
    strip.setSelectedTab(2);
    EXPECT_EQ(seen, (QList<short>{2})) << "emitted inside the write, with the new value";
    strip.setSelectedTab(2);
    EXPECT_EQ(seen, (QList<short>{2, 2})) << "a write of the same tab emits too";
    // With three tabs, 0 and 4 lie just outside the valid range at either end. Such writes neither
    // emit nor move the selection.
    strip.setSelectedTab(0);
    strip.setSelectedTab(4);
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(strip.SelectedTab(), 2);
}

TEST_F(TabStripTest, OperatorClickSelectsAndEmits) {
    QSignalSpy selected(&strip, &uTabStrip3::TabSelected);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.tabRect(3).center());
    EXPECT_EQ(strip.SelectedTab(), 3);
    EXPECT_EQ(selected.count(), 1);
    // Unlike a write of the same tab from code, which emits again, a repeated mouse click stays
    // silent.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.tabRect(3).center());
    EXPECT_EQ(selected.count(), 1) << "clicking the selected tab changes nothing";
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(strip.width() / 2, strip.height() / 2));
    EXPECT_EQ(selected.count(), 1) << "a click on the body is no tab";
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.tabRect(1).center());
    EXPECT_EQ(strip.SelectedTab(), 1);
    EXPECT_EQ(selected.count(), 2);
    // Tabs sit side by side inside the tab row.
    EXPECT_LT(strip.tabRect(1).right(), strip.tabRect(2).left());
    EXPECT_LE(strip.tabRect(3).bottom(), qRound(uTabStrip3::kTabRowTwips / 15));
}

TEST(HoverButton, ClickOnlyWhenEnabled) {
    uHoverButton button;
    button.Move(0, 0, 1200, 450);
    button.setCaption(QStringLiteral("OK"));
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicks(&button, &uHoverButton::Click);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(HWndGrab, HoldsTheWindowBetweenItsLimits) {
    QWidget window;
    window.resize(500, 500);
    auto* grab = new uHWndGrab(&window);
    // 6000 and 4500 twips are 400 and 300 pixels. With both limits of a pair equal, the window has
    // exactly one permitted size.
    grab->setWidthLimitA(6000);
    grab->setWidthLimitB(6000);
    grab->setHeightLimitA(4500);
    grab->setHeightLimitB(4500);
    EXPECT_EQ(window.size(), QSize(500, 500)) << "no effect until limitsize is on";
    grab->setLimitSize(true);
    EXPECT_EQ(window.size(), QSize(400, 300));
    window.resize(1000, 100);
    EXPECT_EQ(window.size(), QSize(400, 300));

    // Either limit of a pair may be the larger one.
    grab->setWidthLimitA(9000);
    grab->setWidthLimitB(3000);
    window.resize(1000, 300);
    EXPECT_EQ(window.width(), 600);
    window.resize(10, 300);
    EXPECT_EQ(window.width(), 200);

    grab->setLimitSize(false);
    window.resize(1000, 700);
    EXPECT_EQ(window.size(), QSize(1000, 700));
}

// Equal limits on a maximized window are no fixed-size hints (a window manager would drop the
// maximize for them): the window is held by being maximized again when it leaves the state.
TEST(HWndGrab, HoldsAMaximizedWindowByMaximizingItAgain) {
    QWidget window;
    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }, 2000));
    auto* grab = new uHWndGrab(&window);
    grab->setLimitSize(true);
    // The limits are taken from the frame of the maximized window, converted to twips, so they
    // match the size it already has.
    const qint32 width = qint32(window.frameGeometry().width() * 15);
    const qint32 height = qint32(window.frameGeometry().height() * 15);
    grab->setWidthLimitA(width);
    grab->setWidthLimitB(width);
    grab->setHeightLimitA(height);
    grab->setHeightLimitB(height);
    EXPECT_TRUE(grab->holdsMaximized());
    // Zero and QWIDGETSIZE_MAX are Qt's defaults, meaning that no size constraint is set on the
    // window.
    EXPECT_EQ(window.minimumSize(), QSize(0, 0));
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    window.showNormal(); // a title-bar double-click
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }, 2000));
    window.showMinimized(); // minimizing is left alone
    // The short wait runs the event loop, giving a delayed maximize the chance to show up before
    // the state is checked.
    QTest::qWait(50);
    EXPECT_TRUE(window.isMinimized());

    grab->setLimitSize(false);
    window.showNormal();
    QTest::qWait(50);
    EXPECT_FALSE(window.isMaximized());
}

// The clock's time turns with the second: started mid-second, its repaints still come just after
// each whole second, so it never shows the last second for most of the next.
TEST(ClockStrip, RepaintsAsTheSecondTurns) {
    // Starting near the middle of a second is what gives the test its force: a plain one-second
    // timer started at 500 ms would keep repainting around 500 and fail the limit of 250.
    while (QTime::currentTime().msec() < 400 || QTime::currentTime().msec() > 600)
        QTest::qWait(5);
    uClockStrip strip;
    strip.resize(400, 40);
    struct Paints : QObject {
        QList<int> msec; // where in its second each paint came
        // Returning false passes the event on, so the strip still paints as usual while being
        // observed.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                msec << QTime::currentTime().msec();
            return false;
        }
    } paints;
    strip.show();
    QTest::qWait(50); // the first paint of the shown strip
    // Installed only after the first paint, which comes mid-second and would break the limit.
    strip.installEventFilter(&paints);
    // Long enough for three turns of the second: from 550 ms they come 450, 1450 and 2450 ms into
    // the wait.
    QTest::qWait(3200);
    ASSERT_GE(paints.msec.size(), 3);
    for (int ms : paints.msec)
        EXPECT_LT(ms, 250) << "a repaint came " << ms << " ms into its second";
}
