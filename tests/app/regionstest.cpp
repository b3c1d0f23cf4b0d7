/*
 * Checks where the main window puts its regions, what its controls and menus are before Form_Load,
 * and how the picture area keeps its lines. The layout test works down from the client area: the
 * debug console, if shown, takes the bottom, the clock strip sits above it, and the group strip
 * with its panels fills the rest. Expected positions are in units of 15 to the pixel and, for
 * nested controls, relative to the parent. Events have to be processed after each resize before a
 * position is read.
 */
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/frmmain.h"
#include "mainwindow/picturearea.h"
#include "outside/widgets/clockstrip.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/tabstrip3.h"
#include "shellworld.h"

namespace {

// Shows the window at a fixed size; the resize handlers then run as in the program.
void showAt(frmMain& window, int width, int height) {
    window.resize(width, height);
    window.show();
    QCoreApplication::processEvents();
}

} // namespace

TEST(WindowRegions, ResizeChainPlacesEveryRegionFromTheClientArea) {
    // Level 0 runs without the console and level 5 with it. The level is set before the window is
    // built, and each pass has a world of its own.
    for (int level : {0, 5}) {
        SCOPED_TRACE(level);
        ShellWorld world;
        AppServices::instance().setDebugLevel(level);
        frmMain window;
        if (level != 0)
            window.debugConsole->show();
        showAt(window, 1000, 700);
        window.resize(1100, 760); // a second size: every handler must follow again
        QCoreApplication::processEvents();

        const double innerW = window.clientArea->width() * 15.0;
        const double innerH = window.clientArea->height() * 15.0;
        ASSERT_GT(innerH, 5000);
        // The console takes 1500 units and a gap of 60 is left above it. With innerH = 10500,
        // bottom is 8940 with the console and 10440 without.
        const double bottom = level != 0 ? innerH - 1500 - 60 : innerH - 60;
        if (level != 0) {
            EXPECT_EQ(window.debugConsole->Top(), innerH - 1500);
            EXPECT_EQ(window.debugConsole->Width(), innerW - 120);
        }
        EXPECT_EQ(window.ctlClockStrip->Left(), 60);
        EXPECT_EQ(window.ctlClockStrip->Top(), bottom - 855 - 60);
        EXPECT_EQ(window.ctlClockStrip->Width(), innerW - 120);

        // Space left for the group strip between its top margin and the clock strip. A bottom of
        // 8940 gives 8940 - 855 - 60 - 240 = 7785, and the source panel below is then 7785 - 90 -
        // 420 = 7275 high.
        const double stripH = bottom - 855 - 60 - 240;
        EXPECT_EQ(window.tbsGroups->Left(), 60);
        EXPECT_EQ(window.tbsGroups->Top(), 120);
        EXPECT_EQ(window.tbsGroups->Width(), innerW - 120);
        EXPECT_EQ(window.tbsGroups->Height(), stripH);
        EXPECT_EQ(window.cmdMoreGroups->Left(), innerW - 120 - 120 - 915);
        EXPECT_EQ(window.cmdMoreGroups->Top(), 60);

        EXPECT_EQ(window.pnlSources->Left(), 60);
        EXPECT_EQ(window.pnlSources->Width(), 3200);
        EXPECT_EQ(window.pnlSources->Height(), stripH - 90 - 420);
        EXPECT_EQ(window.pnlSourceCaption->Width(), 3200 - 120);
        // The left edge is 60 + 3200 + 60, just right of the sources. With innerW = 16500 the
        // width is 16500 - 240 - 3320 = 12940, and the destination area inside is 120 narrower.
        EXPECT_EQ(window.pnlNetworks->Left(), 3320);
        EXPECT_EQ(window.pnlNetworks->Top(), 420);
        EXPECT_EQ(window.pnlNetworks->Width(), innerW - 120 - 120 - 3320);
        EXPECT_EQ(window.pnlNetworks->Height(), stripH - 90 - 420);
        EXPECT_EQ(window.picDests->Left(), 60);
        EXPECT_EQ(window.picDests->Width(), innerW - 120 - 120 - 3320 - 120);
        EXPECT_EQ(window.picDests->Height(), stripH - 90 - 420 - 120);
        EXPECT_EQ(window.pnlDestinationsCaption->Width(), window.picDests->ScaleWidth());
        EXPECT_EQ(window.pnlDestinationsCaption->Height(), 255);
    }
}

// Form_Load is not called, so this is the state the constructor alone leaves: "Take Control" is
// disabled and the console hidden.
TEST(WindowRegions, StartingControlsAndMenus) {
    ShellWorld world;
    frmMain window;
    EXPECT_EQ(window.pnlSelectItems->Caption(), QStringLiteral("Select Items"));
    EXPECT_EQ(window.pnlSelectItems->ButtonStyle(), int(uPanel3::Latching));
    EXPECT_EQ(window.pnlSelectItems->parentWidget(), window.ctlClockStrip);
    EXPECT_EQ(window.pnlTakeControl->Left(), 2160);
    EXPECT_FALSE(window.pnlTakeControl->isEnabled());
    EXPECT_EQ(window.cmdMoreGroups->parentWidget(), window.tbsGroups);
    EXPECT_EQ(window.pnlDestinationsCaption->parentWidget(), window.picDests);
    EXPECT_EQ(window.pnlSourceCaption->Caption(), QStringLiteral("Sources"));
    EXPECT_TRUE(window.debugConsole->isHidden());

    QStringList menus;
    for (QAction* action : window.menuBar()->actions()) {
        menus << action->text();
        for (QAction* item : action->menu()->actions())
            menus << (item->isSeparator() ? QStringLiteral("-") : QStringLiteral("  ") + item->text());
    }
    EXPECT_EQ(menus,
              (QStringList{QStringLiteral("&File"), QStringLiteral("  E&xit"), QStringLiteral("&Settings"),
                           QStringLiteral("  Close control after Take"), QStringLiteral("-"),
                           QStringLiteral("  &Edit Settings"), QStringLiteral("  &Reload Settings"),
                           QStringLiteral("-"), QStringLiteral("  &Open Settings Folder"),
                           QStringLiteral("&Take"), QStringLiteral("  &Undo Take"),
                           QStringLiteral("  Take &History\u2026"), QStringLiteral("  Save &Salvo\u2026"),
                           QStringLiteral("  &Salvos\u2026"),
                           QStringLiteral("&Help"), QStringLiteral("  &About")}));
}

TEST(PictureArea, LinesSurviveRepaintsUntilErased) {
    uPictureArea area;
    // 1500 by 600 units are 100 by 40 pixels, which bounds the pixels that can be sampled below.
    area.Move(0, 0, 1500, 600);
    area.setBackColour(Qt::white);
    area.setForeColour(Qt::red);
    area.setDrawWidth(3);
    area.Line(150, 150, 1350, 150); // 10..90 px along y = 10
    area.Line(150, 150, 150, 450);
    EXPECT_EQ(area.ScaleWidth(), 1500);

    // Grabbing twice forces two paints, so the lines must be kept and drawn again, not lost after
    // the first. A width of 3 centred on y = 10 covers rows 9 to 11; the pixel at (50, 30) lies
    // off both lines.
    for (int repaint = 0; repaint < 2; ++repaint) {
        const QImage image = area.grab().toImage();
        EXPECT_EQ(image.pixelColor(50, 10), QColor(Qt::red));
        EXPECT_EQ(image.pixelColor(50, 11), QColor(Qt::red)); // 3 pixels wide
        EXPECT_EQ(image.pixelColor(10, 25), QColor(Qt::red));
        EXPECT_EQ(image.pixelColor(50, 30), QColor(Qt::white));
    }

    area.Cls();
    EXPECT_TRUE(area.lines().isEmpty());
    EXPECT_EQ(area.grab().toImage().pixelColor(50, 10), QColor(Qt::white));

    QSignalSpy resized(&area, &uPictureArea::Resize);
    // Qt holds back the resize event of a hidden widget until it is shown. Showing may itself
    // count as a resize, hence at least one and not exactly one.
    area.show();
    area.Move(0, 0, 3000, 600);
    EXPECT_GE(resized.count(), 1);
    EXPECT_EQ(area.ScaleWidth(), 3000);
}
