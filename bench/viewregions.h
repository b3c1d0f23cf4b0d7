#pragma once
// The window regions a GroupView draws into, laid out in twips as the main window lays them
// out, for the benchmarks that draw groups without a whole frmMain, and the tile host they share.
#include "mainwindow/groupview.h"
#include "mainwindow/picturearea.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/renderer.h"
#include "tile/tilehost.h"
#include <QWidget>
#include <memory>

struct ViewRegionSizes {
    QSize window;     // pixels
    double tabsWidth; // twips, from here on
    double tabsHeight;
    double regionHeight; // the sources and the destinations region
    double networksWidth;
    double pictureWidth;
    double pictureHeight;
};

inline constexpr ViewRegionSizes kStartingRegions{{830, 480}, 12255, 6825, 6315, 9435, 7635, 5175};
// The window maximized on a 1600 x 1000 screen, as the program shows it.
inline constexpr ViewRegionSizes kMaximizedRegions{{1600, 1000}, 23000, 14000, 13000, 19000, 18000, 12000};

struct ViewRegions {
    uPanel3* pnlSources = nullptr;
    uPanel3* pnlSourceCaption = nullptr;
    uPictureArea* picDests = nullptr;
    std::unique_ptr<GroupView> view;
};

inline ViewRegions buildViewRegions(QWidget& window, const iGroupList* groups, const ViewRegionSizes& sizes) {
    ViewRegions r;
    window.resize(sizes.window);
    auto* tabs = new uPanel3(&window);
    tabs->Move(60, 60, sizes.tabsWidth, sizes.tabsHeight);
    r.pnlSources = new uPanel3(tabs);
    r.pnlSources->Move(60, 420, 3200, sizes.regionHeight);
    r.pnlSourceCaption = new uPanel3(r.pnlSources);
    r.pnlSourceCaption->Move(60, 60, 1575, 255);
    auto* pnlNetworks = new uPanel3(tabs);
    pnlNetworks->Move(3300, 420, sizes.networksWidth, sizes.regionHeight);
    r.picDests = new uPictureArea(pnlNetworks);
    r.picDests->Move(60, 60, sizes.pictureWidth, sizes.pictureHeight);
    GroupViewHost host;
    host.groups = groups;
    host.setCurrentGroupIndex = [](qint16) {};
    host.picDests = r.picDests;
    host.pnlSources = r.pnlSources;
    host.pnlSourceCaption = r.pnlSourceCaption;
    r.view = std::make_unique<GroupView>(host);
    return r;
}

// The three renderers and a profile name, as the main window hands them to its tiles.
class BenchTileHost : public iTileHost {
public:
    BenchTileHost() {
        RendererFactory factory;
        for (auto [renderer, scheme] : {std::pair{&green, 5}, {&grey, 1}, {&red, 3}}) {
            *renderer = factory.NewRenderer();
            (*renderer)->setColourScheme(scheme);
        }
    }
    std::shared_ptr<Renderer> greenRenderer() const override { return green; }
    std::shared_ptr<Renderer> greyRenderer() const override { return grey; }
    std::shared_ptr<Renderer> redRenderer() const override { return red; }
    QString currentProfileName() const override { return QStringLiteral("Bench"); }
    std::shared_ptr<Renderer> green, grey, red;
};
