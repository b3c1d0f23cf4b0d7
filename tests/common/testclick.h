#pragma once
// A left click on a widget, the way the operator clicks a panel or a tile.

#include <QTest>
#include <QWidget>

namespace TestClick {

inline void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(3, 3));
}

} // namespace TestClick
