// What the tile shows: renderer and state colour, logo search, layout, clicks and mouse buttons.
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "outside/konvelpaths.h"
#include "outside/widgets/panel3.h"
#include "contrast.h"
#include "scriptedoperator.h"
#include "stationsim.h"
#include "tile/endpointtile.h"
#include "tilefixture.h"

namespace {

// The format follows from the path's suffix. The single flat colour lets a drawing test compare
// one pixel of the logo exactly. A failed ASSERT here leaves only this helper: the calling test is
// marked failed but runs on.
void writeImage(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path));
}

} // namespace

// Gives each test its own temporary app folder with a profile folder inside reach, three renderers
// from the tile host, and an operator that records messages instead of showing them. AppServices
// is one instance for the whole process, so it is reset on both sides of a test. TearDown runs
// before the members are destroyed, so the reset comes while the temporary folder still exists.
class TileDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        AppServices::instance().resetForTests();
        AppServices::instance().setAppFolder(m_appFolder.path());
        QDir().mkpath(profileFolder());
    }
    void TearDown() override { AppServices::instance().resetForTests(); }

    QString profileFolder() const { return KonvelPaths::profileFolder(m_host.profile); }
    QString nologoPath() const { return m_appFolder.path() + QStringLiteral("/nologo.gif"); }
    void installNologo() {
        // QFile::copy refuses to overwrite, so an earlier copy has to go first. The result of the
        // removal is ignored because there may be none.
        QFile::remove(nologoPath());
        ASSERT_TRUE(QFile::copy(QStringLiteral(KONVEL_RESOURCES_DIR "/nologo.gif"), nologoPath()));
    }
    QStringList warnings() const { return m_operator.messageTexts(); }

    TestTileHost m_host{QStringLiteral("TileProfile")};
    ScriptedOperator m_operator;
    QTemporaryDir m_appFolder;
};

TEST_F(TileDisplay, RendererAndStateColourFollowTheRecord) {
    // Indexes the expected array below, so both must keep the same order.
    enum Pick { Base, Green, Grey, Red };
    // Indexes the colours array below in the same order. Own means the panel colour of whichever
    // renderer the row expects.
    enum Colour { Own, GreyColour, GreenBaseColour };
    // The rows fix the precedence. Modes 0 and 1 ignore the status; for 2, 11 and 12 status 1 is
    // normal, 2 gives red, and the other values tried give grey. Highlit beats all of these and
    // always gives green. Selected gives green only where the status does not already ask for red
    // or grey: mode 11 selected is green at status 1, red at 2 and grey at 3. No row sets selected
    // and highlit together.
    struct Row {
        int mode;
        int connstatus;
        bool selected;
        bool highlit;
        Pick renderer;
        Colour colour;
    } rows[] = {
        {0, -1, false, false, Base, Own},        {0, 2, false, false, Base, Own},
        {1, 1, false, false, Base, Own},         {0, 2, true, false, Green, Own},
        {1, -1, true, false, Green, Own},        {0, 1, false, true, Green, GreyColour},
        {1, 1, false, true, Green, GreyColour},  {2, 1, false, false, Base, Own},
        {11, 1, true, false, Green, Own},        {12, 1, false, true, Green, GreenBaseColour},
        {2, 2, false, false, Red, Own},          {11, 2, true, false, Red, Own},
        {12, 2, false, true, Green, GreyColour}, {2, -1, false, false, Grey, Own},
        {11, 3, true, false, Grey, Own},         {12, 0, false, false, Grey, Own},
        {2, 3, false, true, Green, GreyColour},  {11, 7, false, true, Green, GreyColour},
    };
    // The Base rows start with the red renderer and still expect green's base, so they hold only
    // while both looks share one base renderer.
    const std::shared_ptr<Renderer> base = m_host.green->BaseRenderer();
    for (const Row& r : rows) {
        SCOPED_TRACE(QStringLiteral("mode %1 status %2 selected %3 highlit %4")
                         .arg(r.mode)
                         .arg(r.connstatus)
                         .arg(r.selected)
                         .arg(r.highlit)
                         .toStdString());
        auto record = makeRecord(QStringLiteral("R"), r.mode, QString(), 0);
        uEndPoint tile;
        tile.setEndpoint(record.get());
        // Starting from red also makes a missed update visible: a row expecting base, green or
        // grey fails if the renderer is left as it was.
        tile.setGraphicsRenderer(m_host.red); // the base is taken from whatever the panel shows
        record->setConnstatus(r.connstatus);
        record->setSelected(r.selected);
        record->setHighlit(r.highlit);
        // Called after the last setter, so the outcome rests on the finished record and not on
        // which setters redraw by themselves.
        tile.UpdateConnectedState();

        const std::shared_ptr<Renderer> expected[] = {base, m_host.green, m_host.grey, m_host.red};
        // Compares shared pointers, so it must be the very same renderer object, not one that
        // looks alike.
        EXPECT_EQ(tile.GraphicsRenderer(), expected[r.renderer]);
        // Highlighting separates the state colour from the renderer. For mode 12, status 1,
        // highlit, the renderer is green but the colour is the base's; with status 2 the renderer
        // is still green and the colour turns to grey's.
        const QColor colours[] = {expected[r.renderer]->PanelColour(), m_host.grey->PanelColour(),
                                  base->PanelColour()};
        EXPECT_EQ(tile.pnlMain()->StateColour(), colours[r.colour]);

        // Both lines stay legible on every shade of the look chosen.
        for (const TilePart* line : {tile.lblName(), tile.lblSource()}) {
            const QColor text = line->colour();
            // A line may lie over any shade of the panel, so the text colour has to reach the
            // ratio against each one, not just on average.
            for (const QColor& shade : tile.pnlMain()->BackgroundShades())
                EXPECT_GE(Contrast::ratio(text, shade), Contrast::kBodyText)
                    << (line == tile.lblName() ? "name " : "second line ") << text.name().toStdString()
                    << " on " << shade.name().toStdString();
        }
    }
}

TEST_F(TileDisplay, RecordEventsRedrawTheTile) {
    auto record = makeRecord(QStringLiteral("Studio"), 0, QString(), 0);
    uEndPoint tile;
    tile.setEndpoint(record.get());
    // Nothing calls UpdateConnectedState in this test: the setters alone must reach the bound
    // tile.
    record->setSelected(true);
    EXPECT_EQ(tile.GraphicsRenderer(), m_host.green);
    record->setSelected(false);
    EXPECT_EQ(tile.GraphicsRenderer(), m_host.green->BaseRenderer());
    record->setHighlit(true);
    EXPECT_EQ(tile.GraphicsRenderer(), m_host.green);
    // Mode 0 highlit takes the grey state colour on the green renderer, as in the table of the
    // test above.
    EXPECT_EQ(tile.pnlMain()->StateColour(), m_host.grey->PanelColour());

    // A status reply that changes the record's display fields refreshes the labels.
    auto slave = makeRecord(QStringLiteral("Slave"), 12, QString(), 0);
    uEndPoint slaveTile;
    slaveTile.setEndpoint(slave.get());
    // The label is read only after the status reply below, so this does not establish that a
    // rename alone refreshes it.
    slave->setEndpointName(QStringLiteral("Renamed"));
    slave->setConnstatus(1); // as the data handler does before handing over the text
    slave->processReturnConnectionString(QStringLiteral("<status slaves=\"2\" host=\"10.1.1.7\" />"));
    EXPECT_EQ(slaveTile.lblName()->text(), QStringLiteral("Renamed"));
    EXPECT_EQ(slaveTile.lblSource()->text(), slave->labelText());
}

TEST_F(TileDisplay, GraphicsRendererIgnoresAnEmptyOne) {
    uEndPoint tile;
    tile.setGraphicsRenderer(m_host.grey);
    // A null renderer must leave both the tile and its panel on the last real one, since drawing
    // needs a renderer to ask for colours.
    tile.setGraphicsRenderer(nullptr);
    EXPECT_EQ(tile.GraphicsRenderer(), m_host.grey);
    EXPECT_EQ(tile.pnlMain()->PanelRenderer(), m_host.grey);
}

TEST_F(TileDisplay, PartsAreSetUpAsDesigned) {
    uEndPoint tile;
    // Sizes are in twips at 15 to the pixel, so the default tile is 101 by 89 pixels.
    EXPECT_EQ(tile.Width(), 1515);
    EXPECT_EQ(tile.Height(), 1335);
    EXPECT_EQ(tile.lblName()->text(), QStringLiteral("<Name>"));
    EXPECT_EQ(tile.lblSource()->text(), QStringLiteral("<Description>"));
    // Dark red on the neutral look; other looks give the line a colour of their own.
    EXPECT_EQ(tile.lblSource()->colour(), QColor(128, 0, 0));
    EXPECT_EQ(tile.lblName()->colour(), tile.pnlMain()->TextColour());
    EXPECT_EQ(uEndPoint::tileFont().family(), QStringLiteral("Arial"));
    EXPECT_TRUE(uEndPoint::tileFont().bold());
    EXPECT_DOUBLE_EQ(uEndPoint::tileFont().pointSizeF(), 9.75);
    // Without a record the name goes blank and the description stays.
    tile.UpdateDisplay();
    EXPECT_EQ(tile.lblName()->text(), QString());
    EXPECT_EQ(tile.lblSource()->text(), QStringLiteral("<Description>"));
}

TEST_F(TileDisplay, LayoutFollowsTheTileSize) {
    installNologo();
    auto record = makeRecord(QStringLiteral("D"), 0, QString(), 0);
    uEndPoint tile;
    tile.setEndpoint(record.get());
    ASSERT_EQ(tile.imgLogo()->Width(), 64 * 15);
    struct Size {
        double width, height;
    } sizes[] = {{1515, 1335}, {3000, 1500}, {1515, 1455}};
    // The sizes are applied to one tile in turn, so each layout also starts from the one before
    // it.
    for (const Size& s : sizes) {
        tile.Move(0, 0, s.width, s.height);
        EXPECT_EQ(tile.pnlMain()->Left(), 0);
        EXPECT_EQ(tile.pnlMain()->Width(), s.width);
        EXPECT_EQ(tile.pnlMain()->Height(), s.height);
        EXPECT_EQ(tile.lblName()->Left(), 60);
        EXPECT_EQ(tile.lblName()->Top(), 60);
        EXPECT_EQ(tile.lblName()->Width(), s.width - 120);
        EXPECT_EQ(tile.lblSource()->Left(), 60);
        // The second line hangs from the bottom edge: a margin of 60 and its own height of 255 are
        // taken off. At 1335 that gives 1020, at 1500 it gives 1185.
        EXPECT_EQ(tile.lblSource()->Top(), s.height - 60 - 255);
        EXPECT_EQ(tile.lblSource()->Width(), s.width - 120);
        // Centring keeps fractions: (1515 - 960) / 2 is 277.5 twips, which is not a whole pixel.
        // Halves are exact in a double, so plain equality works.
        EXPECT_EQ(tile.imgLogo()->Left(), (s.width - 960) / 2);
        EXPECT_EQ(tile.imgLogo()->Top(), (s.height - 600) / 2);
    }
    // Returning to the first size must give the first layout again. Positions adjusted by
    // differences instead of computed from the size could drift here.
    tile.Move(0, 0, 1515, 1335);
    EXPECT_EQ(tile.lblName()->Width(), 1395);
    EXPECT_EQ(tile.lblSource()->Top(), 1020);
}

TEST_F(TileDisplay, LogoSearchAndFallbacks) {
    writeImage(profileFolder() + QStringLiteral("/present.png"), 20, 10);
    QFile broken(profileFolder() + QStringLiteral("/broken.gif"));
    // Only the first bytes look like a GIF, so the file is found but cannot be decoded. That is a
    // different case from a missing file.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("GIF89a not really");
    // Closing writes out the buffered bytes before a tile reads the file.
    broken.close();
    // Lies outside the profile folder, to show that an absolute logo path is used as it stands and
    // not joined to that folder.
    QTemporaryDir elsewhere;
    const QString absolute = elsewhere.path() + QStringLiteral("/abs.png");
    writeImage(absolute, 30, 12);

    const QString inProfile = profileFolder() + QLatin1Char('/');
    struct Case {
        QString logo;
        int type;
        bool nologo;
        QString tag;  // the path asked for ("" for none)
        int width;    // picture width in pixels, 0 for none
        bool warning; // one warning for tag
    } cases[] = {
        {QString(), endpointDestination, true, nologoPath(), 64, false},
        {QString(), endpointDestination, false, QString(), 0, false},
        {QStringLiteral("present.png"), endpointDestination, true, inProfile + QStringLiteral("present.png"),
         20, false},
        {QStringLiteral("missing.png"), endpointDestination, true, nologoPath(), 64, false},
        {QStringLiteral("missing.png"), endpointDestination, false, inProfile + QStringLiteral("missing.png"),
         0, true},
        {QStringLiteral("broken.gif"), endpointDestination, true, inProfile + QStringLiteral("broken.gif"), 0,
         true},
        {absolute, endpointDestination, true, absolute, 30, false},
        {QStringLiteral("present.png"), endpointSource, true, QString(), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logo.toStdString() + (c.nologo ? " with nologo" : " without nologo"));
        QFile::remove(nologoPath());
        if (c.nologo)
            installNologo();
        // The operator is shared by all cases, so old warnings would spoil the count of one
        // expected below.
        m_operator.messages.clear();
        auto record = makeRecord(QStringLiteral("Dest"), 0, QString(), 0, c.type);
        // Set before the tile is bound, because binding already looks for the logo.
        record->setLogoFilename(c.logo);
        uEndPoint tile;
        tile.setEndpoint(record.get());
        // With a failing path this second pass would add a second warning if the path were tried
        // again, and the count below would be 2.
        tile.UpdateDisplay(); // the same path is not tried twice
        EXPECT_EQ(tile.imgLogo()->Tag(), c.tag);
        const QPixmap picture = tile.imgLogo()->pixmap();
        EXPECT_EQ(picture.isNull() ? 0 : picture.width(), c.width);
        if (c.width > 0) {
            // The logo takes its size from the picture: 20 pixels become 300 twips, 30 become 450.
            EXPECT_EQ(tile.imgLogo()->Width(), c.width * 15);
        }
        if (c.warning) {
            // Stops here on an empty list, since first() needs at least one entry.
            ASSERT_EQ(warnings().size(), 1);
            EXPECT_TRUE(warnings().first().startsWith(
                QStringLiteral("There was a problem loading a logo from '") + c.tag + QStringLiteral("'")))
                << warnings().first().toStdString();
        } else {
            EXPECT_TRUE(warnings().isEmpty()) << warnings().join(u'|').toStdString();
        }
    }
}

// Inside a lookup scope (a group being drawn) the stand-in is looked up once for every tile;
// once the scope ends, the next tile looks again and finds it gone.
TEST_F(TileDisplay, StandInLogoLookedUpOncePerScope) {
    installNologo();
    auto first = makeRecord(QStringLiteral("One"), 0, QString(), 0, endpointDestination);
    auto second = makeRecord(QStringLiteral("Two"), 0, QString(), 0, endpointDestination);
    uEndPoint a, b;
    {
        const uEndPoint::LogoLookupScope scope;
        a.setEndpoint(first.get());
        // Deleting the file between the two bindings tells a remembered answer from a fresh look:
        // without the scope's memory the second tile would find nothing.
        ASSERT_TRUE(QFile::remove(nologoPath()));
        b.setEndpoint(second.get());
    }
    EXPECT_EQ(a.imgLogo()->Tag(), nologoPath());
    // Only the path is compared; whether the second tile also holds the picture is not checked.
    EXPECT_EQ(b.imgLogo()->Tag(), nologoPath());
    auto third = makeRecord(QStringLiteral("Three"), 0, QString(), 0, endpointDestination);
    uEndPoint c;
    c.setEndpoint(third.get());
    EXPECT_TRUE(c.imgLogo()->Tag().isEmpty()) << c.imgLogo()->Tag().toStdString();
}

TEST_F(TileDisplay, LogoIsLoadedOncePerPath) {
    const QString path = profileFolder() + QStringLiteral("/once.png");
    writeImage(path, 20, 10);
    auto record = makeRecord(QStringLiteral("Dest"), 0, QString(), 0);
    record->setLogoFilename(QStringLiteral("once.png"));
    uEndPoint tile;
    tile.setEndpoint(record.get());
    ASSERT_EQ(tile.imgLogo()->pixmap().width(), 20);
    // Same path, new width. The tile compares paths and not contents, so it keeps showing 20
    // pixels after the update. Each write uses a width different from the last, so the width tells
    // which version was read.
    writeImage(path, 40, 10);
    tile.UpdateDisplay();
    EXPECT_EQ(tile.imgLogo()->pixmap().width(), 20);
    // A new path is loaded.
    writeImage(profileFolder() + QStringLiteral("/other.png"), 40, 10);
    record->setLogoFilename(QStringLiteral("other.png"));
    tile.UpdateDisplay();
    EXPECT_EQ(tile.imgLogo()->pixmap().width(), 40);
    // Tiles share what was decoded, but a new tile sees the file as it is now.
    auto again = makeRecord(QStringLiteral("Again"), 0, QString(), 0);
    again->setLogoFilename(QStringLiteral("once.png"));
    uEndPoint later;
    later.setEndpoint(again.get());
    EXPECT_EQ(later.imgLogo()->pixmap().width(), 40);
    // The file changes again right after a tile has read it. Sharing decoded pictures must not
    // hand the 40 pixel version to the next new tile.
    writeImage(path, 30, 10);
    uEndPoint latest;
    latest.setEndpoint(again.get());
    EXPECT_EQ(latest.imgLogo()->pixmap().width(), 30);
}

// The tile draws its parts itself: what the operator sees on screen, read back from the pixels.
TEST_F(TileDisplay, TheDrawnTileShowsBandLinesLogoAndFocusFrame) {
    writeImage(profileFolder() + QStringLiteral("/drawn.png"), 20, 10);
    // Twenty wide letters are far more than the name line's 93 pixels can hold, which the check
    // for cut-off text below relies on.
    auto record = makeRecord(QStringLiteral("WWWWWWWWWWWWWWWWWWWW"), 0, QString(), 0);
    record->setLogoFilename(QStringLiteral("drawn.png"));
    QWidget surface;
    surface.resize(300, 200);
    // Owned by the surface. The record is declared before the surface, so it outlives the tile
    // that is bound to it.
    auto* tile = new uEndPoint(&surface);
    tile->setEndpoint(record.get());
    tile->Move(150, 150, 1515, 1335);
    record->setSelected(true);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));

    // Near enough: the lines' edges are smoothed, their strokes carry the colour itself.
    const auto shows = [](const QImage& image, const QRect& box, const QColor& colour) {
        // QRect's bottom() and right() are the last row and column inside the box, hence the
        // inclusive loops.
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) <= 24)
                    return true;
            }
        return false;
    };
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        if (focused)
            tile->setFocus();
        else
            tile->clearFocus(); // a shown window gives its first tile the focus
        // The checks below compare against this flag, so they mean nothing if the focus did not
        // move.
        ASSERT_EQ(tile->hasFocus(), focused);
        // The positions below are widget coordinates used directly as image pixels, which fits a
        // device pixel ratio of 1.
        const QImage image = tile->grab().toImage();
        const int middle = image.height() / 2;
        // The state band inside the border, the frame over it on the focused tile.
        const QColor band = tile->pnlMain()->StateColour();
        ASSERT_TRUE(band.isValid());
        EXPECT_EQ(image.pixelColor(4, middle), band);
        // One pixel in from the edge the highlight colour must appear when focused and be absent
        // otherwise; the comparison with the flag covers both.
        EXPECT_EQ(image.pixelColor(1, middle) == surface.palette().color(QPalette::Highlight), focused);
        // Looks at the three leftmost columns over the full height. Unfocused, the band reaches
        // into them; focused, the frame must cover it there, while the pixel at 4 above stays band
        // in both states.
        EXPECT_EQ(shows(image, QRect(0, 0, 3, image.height()), band), !focused);
        EXPECT_EQ(tile->focusFrameShown(), focused);
        EXPECT_TRUE(shows(image, tile->lblName()->geometry(), tile->lblName()->colour()));
        EXPECT_TRUE(shows(image, tile->lblSource()->geometry(), tile->lblSource()->colour()));
        // The logo at its place, and the long name cut off at its line's rectangle.
        EXPECT_EQ(image.pixelColor(tile->imgLogo()->geometry().center()), QColor(Qt::darkCyan));
        // Six rows directly under the name, kept 6 pixels clear of the sides so that the band and
        // frame stay out. A name that wrapped or ran over would leave its colour here.
        const QRect belowName(6, tile->lblName()->geometry().bottom() + 1, image.width() - 12, 6);
        EXPECT_FALSE(shows(image, belowName, tile->lblName()->colour()));
    }
}

// What reaches the screen, not a fresh rendering: a change on a shown tile is painted there.
TEST_F(TileDisplay, AChangeOnAShownTileReachesTheScreen) {
    auto record = makeRecord(QStringLiteral("Shown"), 0, QString(), 0);
    QWidget surface;
    surface.resize(300, 200);
    auto* tile = new uEndPoint(&surface);
    tile->setEndpoint(record.get());
    tile->Move(600, 600, 1515, 1335);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    // In surface coordinates: the tile sits at 600 twips, or 40 pixels, so the point is (44, 84),
    // inside the band at mid-height.
    const QPoint band = tile->geometry().topLeft() + QPoint(4, tile->height() / 2);
    const QRect name = tile->lblName()->geometry().translated(tile->geometry().topLeft());
    // Takes a new grab on each call, which lets the waits below poll until a paint has arrived.
    const auto screen = [&] { return surface.screen()->grabWindow(surface.winId()).toImage(); };
    const auto onScreen = [&](const QPoint& at) { return screen().pixelColor(at); };
    // An exposed window need not have its final pixels yet. Without this wait the colour stored
    // next could be one from before the first paint.
    ASSERT_TRUE(waitUntil([&] { return onScreen(band) == tile->pnlMain()->StateColour(); }));
    const QColor before = onScreen(band);

    record->setSelected(true);
    // If both states had the same colour, the wait below would succeed at once without any
    // repaint.
    ASSERT_NE(tile->pnlMain()->StateColour(), before);
    EXPECT_TRUE(waitUntil([&] { return onScreen(band) == tile->pnlMain()->StateColour(); }));

    // A new name is painted over the old one.
    const QImage nameBefore = screen().copy(name);
    record->setEndpointName(QString());
    tile->UpdateDisplay();
    EXPECT_TRUE(waitUntil([&] { return screen().copy(name) != nameBefore; }));
}

class TileMouse : public TileDisplay {
protected:
    // A failed wait returns from this helper only, and the test continues with the failure
    // recorded.
    void show(uEndPoint& tile) {
        tile.Move(0, 0, 1515, 1335);
        tile.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    }
    // Returns how many Click signals came from one click on each of the four parts, so 4 means
    // every part passes its click on exactly once.
    int clicksOnEveryPart(uEndPoint& tile) {
        QSignalSpy clicks(&tile, &uEndPoint::Click);
        // The events go to the tile itself, which must find the part under the pointer. Three
        // pixels in, the panel's click lands at (3, 3), just short of the name line that starts at
        // 4 pixels. The cast gives the braced list the single element type it needs.
        for (const TilePart* part : {static_cast<const TilePart*>(tile.pnlMain()), tile.lblName(),
                                     tile.lblSource(), tile.imgLogo()})
            QTest::mouseClick(&tile, Qt::LeftButton, {}, part->geometry().topLeft() + QPoint(3, 3));
        return static_cast<int>(clicks.size());
    }
};

TEST_F(TileMouse, ClicksCountOnlyWhereTheTileMayBeChosen) {
    installNologo();
    StationSim::StationSimulator sim;
    StationSim::StationConfig config;
    config.mode = 11;
    // The station accepts the connection but does not answer, so being connected is enough for the
    // clicks to count; no status reply is needed.
    config.faults.silent = true;
    StationSim::SimStation* station = sim.addStation(config);
    ASSERT_NE(station, nullptr);

    // Mode 1 takes clicks without waiting for a link, although a port is given. Mode 11 depends on
    // the link alone: the same mode gives 0 clicks without one and 4 with it.
    struct Case {
        int mode;
        quint16 port;
        int clicks;
    } cases[] = {
        {0, 0, 4},
        {1, station->port(), 4},
        {11, 0, 0},               // linkable, not connected
        {11, station->port(), 4}, // linkable and connected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto record = makeRecord(QStringLiteral("C"), c.mode, QStringLiteral("127.0.0.1"), c.port);
        uEndPoint tile;
        tile.setEndpoint(record.get());
        show(tile);
        if (c.mode == 11 && c.port != 0) {
            // Connecting finishes in the event loop, so clicking straight away would find the tile
            // still unlinked and count 0.
            ASSERT_TRUE(waitUntil([&] { return tile.ConnectedToRemote(); }));
        }
        EXPECT_EQ(clicksOnEveryPart(tile), c.clicks);
    }
}

TEST_F(TileMouse, ButtonsOnThePartsArriveInTileTwips) {
    installNologo();
    auto record = makeRecord(QStringLiteral("M"), 0, QString(), 0);
    uEndPoint tile;
    tile.setEndpoint(record.get());
    show(tile);
    struct Event {
        bool down;
        short button, shift;
        float x, y;
    };
    QList<Event> events;
    // The signals pass their values by reference, so each event is stored as a copy for checking
    // later.
    QObject::connect(&tile, &uEndPoint::MouseDown, [&](short& b, short& s, float& x, float& y) {
        events.append({true, b, s, x, y});
    });
    QObject::connect(&tile, &uEndPoint::MouseUp, [&](short& b, short& s, float& x, float& y) {
        events.append({false, b, s, x, y});
    });

    // Turns a pixel offset inside a part into a position on the tile, since the tile is what
    // receives the mouse events.
    const auto in = [](const TilePart* part, QPoint at) { return part->geometry().topLeft() + at; };
    QTest::mousePress(&tile, Qt::LeftButton, Qt::ShiftModifier, in(tile.imgLogo(), QPoint(2, 3)));
    QTest::mouseRelease(&tile, Qt::LeftButton, Qt::ShiftModifier, in(tile.imgLogo(), QPoint(2, 3)));
    QTest::mousePress(&tile, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier,
                      in(tile.lblSource(), QPoint(10, 1)));
    QTest::mouseRelease(&tile, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier,
                        in(tile.lblSource(), QPoint(10, 1)));
    QTest::mousePress(&tile, Qt::LeftButton, {}, QPoint(1, 1)); // the panel's own: not passed on

    // Two presses and two releases. A fifth entry would mean that the press on the panel was
    // passed on; the check also guards the indexing below.
    ASSERT_EQ(events.size(), 4);
    const double logoLeft = tile.imgLogo()->Left();
    const double logoTop = tile.imgLogo()->Top();
    EXPECT_TRUE(events[0].down);
    EXPECT_EQ(events[0].button, 1);
    EXPECT_EQ(events[0].shift, 1);
    // The offset inside the logo is converted and then added to the logo's exact position: 2
    // pixels are 30 twips, plus 277.5 makes 307.5. Converting the whole tile pixel instead would
    // give a multiple of 15 and miss it.
    EXPECT_FLOAT_EQ(events[0].x, static_cast<float>(30 + logoLeft));
    EXPECT_FLOAT_EQ(events[0].y, static_cast<float>(45 + logoTop));
    EXPECT_FALSE(events[1].down);
    EXPECT_FLOAT_EQ(events[1].x, events[0].x);
    EXPECT_EQ(events[2].button, 2);
    // Modifiers add up as bits: Shift alone gives 1 above, Ctrl and Alt together give 6. The
    // buttons are plain numbers, 1 for left and 2 for right.
    EXPECT_EQ(events[2].shift, 6);
    EXPECT_FLOAT_EQ(events[2].x, 150 + 60);
    // One pixel down is 15 twips, added to the second line's top of 1020 at this tile height.
    EXPECT_FLOAT_EQ(events[2].y, 15 + 1020);
    EXPECT_FALSE(events[3].down);
    EXPECT_EQ(events[3].button, 2);
    EXPECT_FLOAT_EQ(events[3].x, events[2].x);
}
