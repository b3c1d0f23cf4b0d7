#pragma once
// Accessible roles for the custom controls: a control states its role here once, and assistive
// tools then see it with that role and with its accessible name and description.

#include <QAccessible>

class QWidget;

void setAccessibleRole(QWidget* widget, QAccessible::Role role);
// Makes the factory behind the roles answer from now on; it also leaves the blocks that hold tiles
// (TileBlocks) out of what assistive tools see.
void installAccessibleRoles();
// The role stated for a widget; QAccessible::NoRole when none was.
QAccessible::Role statedAccessibleRole(const QWidget* widget);
