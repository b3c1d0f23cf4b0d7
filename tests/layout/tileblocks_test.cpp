// A group of a thousand destinations, whose tiles the picture holds in several blocks: the blocks
// part the tiles without overlapping, the pointer, the arrow keys, Tab and assistive tools reach
// every tile across the blocks' borders as on one surface, and a layout for a new size keeps that
// true and the focus where it was.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QSet>
#include <QTest>
#include <QWindow>
#include <cmath>

#include "groupfixture.h"
#include "mainwindow/keyboardnav.h"
#include "outside/appservices.h"
#include "outside/widgets/scrolledcanvas.h"
#include "outside/widgets/tileblocks.h"

namespace {

// A root with a row of ten branches, each stacking its share of the leaves: ten columns.
QByteArray bigGroup(int destinations) {
    QByteArray xml = R"(<group name="Big"><sources><source name="S1" visible="1"/></sources>)"
                     R"(<destinations><destination name="Root" visible="1">)";
    const int leaves = destinations - 11;
    for (int b = 0; b < 10; ++b) {
        xml += "<destination name=\"Branch " + QByteArray::number(b) +
               "\" visible=\"1\" childorientation=\"vertical\">";
        for (int l = b; l < leaves; l += 10)
            xml += "<destination name=\"Leaf " + QByteArray::number(l) + "\" visible=\"1\"/>";
        xml += "</destination>";
    }
    return xml + "</destination></destinations></group>";
}

class TileBlocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        w->window.resize(1300, 900);
        w->tabs->Move(60, 60, 19000, 13000);
        w->pnlNetworks->Move(3300, 420, 15500, 12400);
        w->picDests->Move(60, 60, 15300, 12200);
        ASSERT_TRUE(w->list.add(bigGroup(kTiles)));
        w->view->DrawGroup(1);
        ASSERT_EQ(w->view->liveDestinationTiles().size(), kTiles);
        w->window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w->window));
    }
    void TearDown() override {
        w.reset();
        flushDeletes();
        AppServices::instance().resetForTests();
    }

    uEndPoint* tile(const QString& name) const {
        for (uEndPoint* t : w->view->liveDestinationTiles())
            if (t->Endpoint() && t->Endpoint()->endpointName() == name)
                return t;
        return nullptr;
    }

    // Every tile in exactly one block, inside the block's box; blocks at the canvas's origin,
    // apart from each other, none holding more than it may.
    void expectSoundBlocks() const {
        QWidget* canvas = w->picDests->canvas();
        const QList<TileBlock*> blocks = w->view->destinationBlocks()->blocks();
        ASSERT_GE(blocks.size(), 4);
        const int most = std::max(TileBlocks::kLeastBlock, int(std::ceil(std::sqrt(double(kTiles)))));
        int held = 0;
        for (int i = 0; i < blocks.size(); ++i) {
            const TileBlock* block = blocks[i];
            EXPECT_EQ(block->parentWidget(), canvas);
            EXPECT_EQ(block->pos(), QPoint(0, 0));
            EXPECT_FALSE(block->isHidden());
            const QRect box = block->mask().boundingRect();
            for (int j = i + 1; j < blocks.size(); ++j)
                EXPECT_FALSE(box.intersects(blocks[j]->mask().boundingRect()))
                    << "blocks " << i << " and " << j;
            int count = 0;
            for (QObject* child : block->children())
                if (auto* t = qobject_cast<uEndPoint*>(child)) {
                    ++count;
                    EXPECT_TRUE(box.contains(t->geometry())) << t->objectName().toStdString();
                }
            EXPECT_LE(count, most);
            held += count;
        }
        EXPECT_EQ(held, kTiles);
        for (uEndPoint* t : w->view->liveDestinationTiles()) {
            EXPECT_TRUE(TileBlocks::isBlock(t->parentWidget())) << t->objectName().toStdString();
            EXPECT_EQ(TileBlocks::surfaceOf(t), canvas);
            EXPECT_EQ(GroupView::rectOnCanvas(t), t->geometry()) << "the tiles keep the canvas's coordinates";
        }
    }

    static constexpr int kTiles = 1000;
    std::unique_ptr<LayoutWindow> w = std::make_unique<LayoutWindow>();
};

} // namespace

TEST_F(TileBlocksTest, BlocksPartTheTilesAndTheyStayApartWhenLaidOutAgain) {
    expectSoundBlocks();
    // Laid out for another size, the tiles are parted again; the focus stays.
    uEndPoint* focused = tile(QStringLiteral("Leaf 987"));
    ASSERT_TRUE(focused);
    focused->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(focused->hasFocus());
    const QRect before = focused->geometry();
    w->picDests->Move(60, 60, 9000, 12200);
    flushDeletes();
    ASSERT_NE(focused->geometry(), before) << "laid out anew";
    expectSoundBlocks();
    EXPECT_TRUE(focused->hasFocus());
}

// The window finds the tile under the pointer through the blocks, in every block; where a block
// holds no tile the press goes on to the canvas.
TEST_F(TileBlocksTest, ThePointerReachesTilesInEveryBlockAndTheCanvasBetweenThem) {
    QWidget* canvas = w->picDests->canvas();
    struct CanvasPresses : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::MouseButtonPress;
            return false;
        }
        int count = 0;
    } presses;
    canvas->installEventFilter(&presses);
    const auto click = [&](QPoint onCanvas) {
        QTest::mouseClick(w->window.windowHandle(), Qt::LeftButton, {}, canvas->mapTo(&w->window, onCanvas));
    };
    int between = 0;
    for (TileBlock* block : w->view->destinationBlocks()->blocks()) {
        // The block's last tile, scrolled into view.
        uEndPoint* t = nullptr;
        for (QObject* child : block->children())
            if (auto* tile = qobject_cast<uEndPoint*>(child))
                t = tile;
        ASSERT_TRUE(t);
        SCOPED_TRACE(t->objectName().toStdString());
        w->picDests->view()->ensureWidgetVisible(t, 20, 20);
        int down = 0;
        const QMetaObject::Connection counting =
            QObject::connect(t, &uEndPoint::MouseDown, [&](short&, short&, float&, float&) { ++down; });
        click(t->geometry().center());
        QObject::disconnect(counting);
        EXPECT_EQ(down, 1);
        EXPECT_EQ(presses.count, between);

        // Just above it, in the gap of its column, on no tile.
        const QPoint gap(t->geometry().center().x(), t->geometry().top() - 3);
        if (!block->mask().contains(gap))
            continue;
        bool onTile = false;
        for (QObject* child : block->children())
            if (auto* tile = qobject_cast<QWidget*>(child); tile && tile->geometry().contains(gap))
                onTile = true;
        ASSERT_FALSE(onTile);
        click(gap);
        ++between;
        EXPECT_EQ(presses.count, between) << "the canvas has the press";
    }
    EXPECT_GE(between, 2);
}

TEST_F(TileBlocksTest, KeysAndAssistiveToolsGoAcrossBlocks) {
    // The row of branches and the columns under them lie across blocks; the arrows go along the
    // row and down and up each column wherever its tiles are held.
    int crossings = 0;
    for (int b = 0; b < 10; ++b) {
        SCOPED_TRACE(b);
        uEndPoint* branch = tile(QStringLiteral("Branch %1").arg(b));
        ASSERT_TRUE(branch);
        if (b < 9) {
            uEndPoint* next = tile(QStringLiteral("Branch %1").arg(b + 1));
            EXPECT_EQ(branch->neighbourTile(Qt::Key_Right), next);
            EXPECT_EQ(next->neighbourTile(Qt::Key_Left), branch);
            crossings += branch->parentWidget() != next->parentWidget();
        }
        EXPECT_EQ(branch->neighbourTile(Qt::Key_Up), tile(QStringLiteral("Root")));
        uEndPoint* above = branch;
        for (int l = b; l < kTiles - 11; l += 10) {
            uEndPoint* leaf = tile(QStringLiteral("Leaf %1").arg(l));
            ASSERT_EQ(above->neighbourTile(Qt::Key_Down), leaf) << l;
            ASSERT_EQ(leaf->neighbourTile(Qt::Key_Up), above) << l;
            crossings += leaf->parentWidget() != above->parentWidget();
            above = leaf;
        }
    }
    EXPECT_GE(crossings, 10) << "the moves cross blocks";

    // Tab leaves the picture and comes back to the tile last focused, in whatever block.
    FocusRegions regions(&w->window);
    regions.setRegions({w->view->sourceView()->canvas(), w->picDests->canvas()});
    uEndPoint* last = tile(QStringLiteral("Leaf 500"));
    ASSERT_NE(last->parentWidget(), tile(QStringLiteral("Root"))->parentWidget());
    EXPECT_EQ(regions.entryOf(w->picDests->canvas()), tile(QStringLiteral("Root")))
        << "the first in reading order";
    last->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(regions.move(true));
    EXPECT_EQ(QApplication::focusWidget(), w->view->sourceTile(1));
    ASSERT_TRUE(regions.move(true));
    EXPECT_EQ(QApplication::focusWidget(), last);

    // Assistive tools see the tiles on the canvas, in number order after the hidden template, and
    // no block.
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(w->picDests->canvas());
    ASSERT_TRUE(canvas);
    ASSERT_EQ(canvas->childCount(), kTiles + 1);
    EXPECT_EQ(canvas->child(0)->object(), w->view->destinationTemplate());
    const QList<uEndPoint*> tiles = w->view->liveDestinationTiles();
    for (int i = 0; i < kTiles; i += 97) {
        QAccessibleInterface* child = canvas->child(i + 1);
        ASSERT_TRUE(child);
        EXPECT_EQ(child->object(), tiles[i]);
        EXPECT_EQ(canvas->indexOfChild(child), i + 1);
        EXPECT_EQ(child->parent(), canvas);
        EXPECT_EQ(child->role(), QAccessible::Button);
    }
    const QPoint centre = tiles[500]->mapToGlobal(tiles[500]->rect().center());
    QAccessibleInterface* hit = canvas->childAt(centre.x(), centre.y());
    EXPECT_EQ(hit ? hit->object() : nullptr, tiles[500]);
}
