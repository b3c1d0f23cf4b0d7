// TileBlocks on plain widgets: how rectangles are parted, and widgets moved between blocks keep
// their focus, their stacking and whether they are shown.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "outside/widgets/tileblocks.h"

TEST(PartitionRects, PartsOnlyWhereNoRectangleIsCut) {
    // Two columns of two; a pair laid over each other; one rectangle across both columns.
    const std::vector<QRect> columns{{0, 0, 10, 10}, {20, 0, 10, 10}, {0, 20, 10, 10}, {20, 20, 10, 10}};
    EXPECT_EQ(partitionRects(columns, 2), (std::vector<std::vector<int>>{{0, 1}, {2, 3}}));
    EXPECT_EQ(partitionRects(columns, 4), (std::vector<std::vector<int>>{{0, 1, 2, 3}}));
    EXPECT_EQ(partitionRects(columns, 1), (std::vector<std::vector<int>>{{0}, {1}, {2}, {3}}));
    // Touching edges part (a rectangle's right edge is not inside it); an overlap does not.
    EXPECT_EQ(partitionRects({{0, 0, 10, 10}, {10, 0, 10, 10}}, 1),
              (std::vector<std::vector<int>>{{0}, {1}}));
    EXPECT_EQ(partitionRects({{0, 0, 10, 10}, {9, 5, 10, 10}}, 1), (std::vector<std::vector<int>>{{0, 1}}));
    const std::vector<QRect> spanned{{0, 0, 10, 10}, {20, 0, 10, 10}, {0, 20, 30, 10}};
    EXPECT_EQ(partitionRects(spanned, 2), (std::vector<std::vector<int>>{{0, 1}, {2}}));
    EXPECT_TRUE(partitionRects({}, 3).empty());
}

TEST(TileBlocks, WidgetsMovedToAnotherBlockKeepFocusAndShownState) {
    QWidget surface;
    surface.resize(2000, 200);
    TileBlocks blocks(&surface);
    QList<QWidget*> widgets;
    for (int i = 0; i < 300; ++i) {
        auto* w = new QWidget(&surface);
        w->setFocusPolicy(Qt::StrongFocus);
        w->setGeometry(i * 6, 0, 5, 5);
        widgets.append(w);
    }
    widgets[5]->hide();
    surface.show();
    surface.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&surface));
    blocks.arrange(widgets);
    const auto blockOf = [](const QWidget* w) { return w->parentWidget(); };
    ASSERT_EQ(blocks.blocks().size(), 4); // a row of 300 in blocks of at most 128, cut near the middle
    EXPECT_EQ(blockOf(widgets[3]), blockOf(widgets[4]));
    widgets[3]->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(widgets[3]->hasFocus());

    // Two rows, the odd ones below: 3 and 4 part.
    for (int i = 0; i < 300; ++i)
        widgets[i]->move((i / 2) * 6, (i % 2) * 10);
    blocks.arrange(widgets);
    EXPECT_NE(blockOf(widgets[3]), blockOf(widgets[4]));
    EXPECT_EQ(blockOf(widgets[3]), blockOf(widgets[1]));
    EXPECT_TRUE(widgets[3]->hasFocus());
    EXPECT_TRUE(widgets[5]->isHidden());
    for (int i : {1, 3, 4, 299})
        EXPECT_TRUE(widgets[i]->isVisible()) << i;
    EXPECT_EQ(TileBlocks::widgetsOn(&surface), widgets) << "in their order";
    for (TileBlock* block : blocks.blocks()) {
        int last = -1;
        for (QObject* child : block->children()) {
            const int at = int(widgets.indexOf(static_cast<QWidget*>(child)));
            EXPECT_GT(at, last) << "stacked in their order";
            last = at;
        }
    }
}
