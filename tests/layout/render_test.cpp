// A drawn group rendered offscreen: tiles, connector lines and colours as the operator sees
// them. The picture is kept as group-render.png in the working folder for a look by eye.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>

#include "groupfixture.h"
#include "outside/appservices.h"

namespace {

const QByteArray kRenderGroup = R"(<group name="Render">
  <sources>
    <source name="Studio 1" visible="1"/>
    <source name="Studio 2" visible="1"/>
    <source name="Outside" visible="1"/>
    <source name="Network" mode="onderanet35" visible="1"/>
  </sources>
  <destinations>
    <destination name="Network" visible="1" childorientation="horizontal">
      <destination name="North" visible="1" childorientation="vertical">
        <destination name="North FM" visible="1"/>
      </destination>
      <destination name="Central" visible="1"/>
      <destination name="South" mode="onderanet35" visible="1"/>
    </destination>
  </destinations>
</group>)";

// Any pixel of the colour within radius of p.
bool colourNear(const QImage& image, QPoint p, const QColor& colour, int radius = 2) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            if (image.rect().contains(q) && image.pixelColor(q).rgb() == colour.rgb())
                return true;
        }
    return false;
}

bool colourInside(const QImage& image, const QRect& area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y) && image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

} // namespace

TEST(GroupRender, TilesAndConnectorsShowOnScreen) {
    auto w = std::make_unique<LayoutWindow>();
    // Tall enough for three rows of destinations.
    w->window.resize(830, 545);
    w->tabs->Move(60, 60, 12255, 7800);
    w->pnlSources->Move(60, 420, 3200, 7300);
    w->pnlNetworks->Move(3300, 420, 9435, 7300);
    w->picDests->Move(60, 60, 7635, 6900);
    cGroup* group = w->list.add(kRenderGroup);
    ASSERT_TRUE(group);
    group->mclsSourceGroup()->ChildEndpoints(1)->setSelected(true);
    w->view->DrawGroup(1);

    const QImage image = w->window.grab().toImage();
    const QString file = QDir::current().absoluteFilePath(QStringLiteral("group-render.png"));
    ASSERT_TRUE(image.save(file)) << file.toStdString();

    auto at = [&](double xTwips, double yTwips) {
        return w->picDests->mapTo(&w->window, QPoint(twipsToPixels(xTwips), twipsToPixels(yTwips)));
    };
    const QColor line = w->picDests->ForeColour();
    const QColor back = w->picDests->BackColour();
    ASSERT_NE(line.rgb(), back.rgb());
    // The root's elbow runs across at 1940 twips between the root (x 3818) and North (x 1264);
    // North's line to North FM runs down at x 893 between North's bottom and North FM's top.
    EXPECT_TRUE(colourNear(image, at(2541, 1940), line));
    EXPECT_TRUE(colourNear(image, at(893, 3850), line));
    EXPECT_TRUE(colourNear(image, at(3818, 1840), line)); // from the root's bottom edge down
    // Clear background beside the lines and below the tree.
    EXPECT_TRUE(colourNear(image, at(2541, 1700), back, 0));
    EXPECT_FALSE(colourNear(image, at(2541, 1700), line, 4));
    EXPECT_TRUE(colourNear(image, at(7000, 6500), back, 0));

    // The chosen source shows the green look; the never-connected linkable one the grey look.
    const uEndPoint* chosen = w->view->sourceTile(1);
    const uEndPoint* silent = w->view->sourceTile(4);
    const QRect chosenArea(chosen->mapTo(&w->window, QPoint(0, 0)), chosen->size());
    const QRect silentArea(silent->mapTo(&w->window, QPoint(0, 0)), silent->size());
    EXPECT_TRUE(colourInside(image, chosenArea, w->tileHost.green->PanelColour()));
    EXPECT_TRUE(colourInside(image, silentArea, w->tileHost.grey->PanelColour()));
    EXPECT_FALSE(colourInside(image, silentArea, w->tileHost.green->PanelColour()));

    w.reset();
    flushDeletes();
    AppServices::instance().resetForTests();
}
