// Hostile text from stations and group files reaches the tile as text: shown literally, never
// rendered as markup, and no file it names (a FIFO, a device, a picture) is ever opened.
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "endpoint/group.h"
#include "fifowatch.h"
#include "outside/widgets/plaintext.h"
#include "scriptedoperator.h"
#include "showntext.h"
#include "stationsim.h"
#include "tile/endpointtile.h"
#include "tilefixture.h"

namespace {

// Bundles the temporary directory, the files in it and the markup naming them. dir has to stay the
// first member: fifo and picture are initialised in declaration order and both call dir.filePath.
// The directory goes with the object, so each test keeps it alive as long as its tiles and its
// FifoWatch.
struct Hostile {
    QTemporaryDir dir;
    QString fifo = dir.filePath(QStringLiteral("pipe"));
    QString picture = dir.filePath(QStringLiteral("big.png"));

    Hostile() {
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(makeFifo(fifo));
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(picture));
    }

    // Markup of every kind; none holds ',' ':' '"' or "/>", so both dialects carry it whole.
    QStringList texts() const {
        // The FIFO and picture paths are spliced in here, so an image load from these strings
        // would hit files that really exist.
        return {
            QStringLiteral("<img src='") + fifo + QStringLiteral("'>"),
            QStringLiteral("<img src='") + picture + QStringLiteral("'>"),
            QStringLiteral("<img src='/dev/null'>"),
            QStringLiteral("<font color=green>FAKE OK</font>"),
            QStringLiteral("<b>bold</b> &amp; <i>italic</i>"),
            QStringLiteral("<qt><h1>big</h1></qt>"),
            QStringLiteral("<table><tr><td>cell</td></tr></table>"),
            QStringLiteral("<a href='#x'>link</a>"),
            QStringLiteral("&lt;entity&gt; &#65;"),
            QStringLiteral("<!DOCTYPE html><p>document"),
        };
    }
};

// Paints the tile, as the screen would: markup taken for rich text loads its images here.
void paint(uEndPoint& tile) {
    // grab() renders the widget synchronously although it was never shown, so any load caused by
    // painting has happened when this function returns.
    tile.resize(400, 200);
    (void)tile.grab();
}

} // namespace

class TilePlainText : public ::testing::Test {
protected:
    // The members below are already constructed when this runs, so the reset comes after the host,
    // operator and simulator exist.
    void SetUp() override { AppServices::instance().resetForTests(); }

    TestTileHost m_host{QStringLiteral("TileProfile")};
    ScriptedOperator m_operator;
    StationSim::StationSimulator m_sim;
};

TEST_F(TilePlainText, StationRepliesInBothDialectsAreShownAsTheyStand) {
    Hostile hostile;
    // Starts before any tile receives text and is read after the last paint, so it covers parsing
    // as well as drawing.
    const FifoWatch watch(hostile.fifo);
    for (const int mode : {2, 11}) {
        SCOPED_TRACE(mode);
        StationSim::StationConfig config;
        config.mode = mode;
        config.faults.silent = true; // every reply below is ours
        StationSim::SimStation* station = m_sim.addStation(config);
        ASSERT_NE(station, nullptr);
        // Declared before the tile, which gets only a raw pointer: the tile is destroyed first and
        // the record outlives it.
        auto record = makeRecord(QStringLiteral("dest"), mode, QStringLiteral("127.0.0.1"), station->port());
        uEndPoint tile;
        tile.setEndpoint(record.get());
        // Both ends must agree on the connection, otherwise sendRaw could run before the station
        // has a socket to write to.
        ASSERT_TRUE(waitUntil([&] { return tile.ConnectedToRemote() && station->connectionCount() == 1; }));

        for (const QString& text : hostile.texts()) {
            SCOPED_TRACE(text.toStdString());
            // The spy must exist before the reply is sent or the signal could be missed. A new one
            // per text keeps earlier signals out.
            QSignalSpy data(&tile, &uEndPoint::DataRecieved);
            // The text goes out unescaped. In mode 2 the bold sample becomes "SET SYS
            // NM,2,<b>bold</b> &amp; <i>italic</i>" plus CR LF; in mode 11 the same characters
            // stand raw inside the host attribute.
            const QByteArray reply = mode == 2 ? "SET SYS NM,2," + text.toLatin1() + "\r\n"
                                               : "<status slaves=\"0\" status=\"OK\" host=\"" + text.toLatin1() +
                                                     "\" port=\"7\" uid=\"u\" />";
            station->sendRaw(reply);
            ASSERT_TRUE(data.wait(3000));
            // Checked before painting, so a parsing failure is not mistaken for a display failure.
            ASSERT_EQ(record->SourceName(), text);
            paint(tile);
            EXPECT_EQ(tile.lblSource()->text(), text);
            EXPECT_EQ(tile.accessibleName(), QStringLiteral("dest, ") + text);
        }
    }
    EXPECT_FALSE(watch.opened());
}

TEST_F(TilePlainText, GroupFileNamesAndLogosAreShownAsTextAndOnlyRegularLogosAreLoaded) {
    Hostile hostile;
    const FifoWatch watch(hostile.fifo);
    const QStringList names = hostile.texts();
    // Here the names are escaped, since the group file is real XML. The sample "&lt;entity&gt;" is
    // written as "&amp;lt;entity&amp;gt;", and decoding it once gives the sample back. Apostrophes
    // stay as they are, which double-quoted attributes allow.
    QByteArray xml = "<group name=\"" + names.first().toHtmlEscaped().toUtf8() + "\"><sources>";
    for (const QString& name : names)
        xml += "<source name=\"" + name.toHtmlEscaped().toUtf8() + "\" visible=\"1\"/>";
    // Logos named by the file: a FIFO and a device are never opened.
    xml += "</sources><destinations><destination name=\"root\" visible=\"1\">"
           "<destination name=\"fifo\" visible=\"1\"><logofile>" +
           hostile.fifo.toUtf8() +
           "</logofile></destination>"
           "<destination name=\"device\" visible=\"1\"><logofile>/dev/zero</logofile></destination>"
           "</destination></destinations></group>";
    cGroup group;
    ASSERT_TRUE(group.LoadXml(xml, QStringLiteral("hostile.xml")));
    EXPECT_EQ(group.GroupName(), names.first());

    cEndpoint* sources = group.mclsSourceGroup();
    ASSERT_NE(sources, nullptr);
    ASSERT_EQ(sources->NumberChildEndPoints(), names.size());
    // Child endpoints count from 1 and the name list from 0, hence names.at(i - 1).
    for (qint16 i = 1; i <= sources->NumberChildEndPoints(); ++i) {
        const QString& name = names.at(i - 1);
        SCOPED_TRACE(name.toStdString());
        uEndPoint tile;
        tile.setEndpoint(sources->ChildEndpoints(i));
        paint(tile);
        EXPECT_EQ(tile.lblName()->text(), name);
    }

    cEndpoint* root = group.mclsDestinationGroup();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->NumberChildEndPoints(), 2);
    for (qint16 i = 1; i <= 2; ++i) {
        uEndPoint tile;
        tile.setEndpoint(root->ChildEndpoints(i));
        paint(tile);
        // A null pixmap shows that neither logo reached the label; the stream names the file that
        // did.
        EXPECT_TRUE(tile.imgLogo()->pixmap().isNull()) << root->ChildEndpoints(i)->LogoFilename().toStdString();
    }
    // Each refused logo is reported as a picture that could not be loaded.
    const QString warnings = m_operator.messageTexts().join(QLatin1Char('\n'));
    for (const QString& logo : {hostile.fifo, QStringLiteral("/dev/zero")})
        EXPECT_TRUE(warnings.contains(QStringLiteral("loading a logo from '") + logo + QLatin1Char('\'')))
            << warnings.toStdString();
    EXPECT_FALSE(watch.opened());
}

TEST(PlainToolTip, ShowsEveryCharacterLiterally) {
    const QString texts[] = {
        QStringLiteral("Remote Address: <img src='/dev/null'>:7 (OndNet)"),
        QStringLiteral("<font color=green>FAKE OK</font>"),
        QStringLiteral("a &amp; b  two  blanks"),
        QStringLiteral("plain"),
    };
    for (const QString& text : texts) {
        QWidget widget;
        widget.setToolTip(plainToolTip(text));
        EXPECT_EQ(shownToolTip(&widget), text);
    }
    // An empty text must stay empty, because Qt shows no tip for an empty string but would show a
    // box for wrapped markup.
    EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}
