/*
 * Gives widgets a role of their own for assistive tools and hides the tile blocks from the tree
 * those tools walk. setAccessibleRole stores the role as a dynamic property; roleFactory reads it
 * when Qt asks for an interface and builds a BlockFreeWidget. That class takes both the way up and
 * the way down from TileBlocks, so a tile's parent and the surface's children agree.
 */
#include "outside/widgets/accessibility.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

#include "outside/widgets/tileblocks.h"

namespace {

constexpr const char* kRoleProperty = "konvelAccessibleRole";

// A widget as assistive tools see it, with the blocks that hold tiles left out: a tile's parent is
// its surface, and a surface's children are its tiles, in their order.
class BlockFreeWidget : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    QAccessibleInterface* parent() const override {
        const QWidget* w = widget();
        // A window stays out even when a block is its parent; children() drops windows too, so the
        // two directions match.
        if (w && !w->isWindow() && TileBlocks::isBlock(w->parentWidget()))
            return QAccessible::queryAccessibleInterface(TileBlocks::surfaceOf(w));
        return QAccessibleWidget::parent();
    }
    int childCount() const override {
        return holdsBlocks() ? int(children().size()) : QAccessibleWidget::childCount();
    }
    QAccessibleInterface* child(int index) const override {
        if (!holdsBlocks())
            return QAccessibleWidget::child(index);
        const QList<QWidget*> all = children();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all.at(index))
                                                : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!holdsBlocks())
            return QAccessibleWidget::indexOfChild(child);
        // An interface that stands for no widget on the surface gives -1, as a null one does.
        return child ? int(children().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!holdsBlocks())
            return QAccessibleWidget::childAt(x, y);
        // Where rectangles overlap, the first in list order wins.
        for (QWidget* w : children()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            if (iface && iface->isValid() && iface->rect().contains(x, y))
                return iface;
        }
        return nullptr;
    }

private:
    bool holdsBlocks() const { return TileBlocks::of(widget()) != nullptr; }
    QList<QWidget*> children() const {
        QList<QWidget*> all = TileBlocks::widgetsOn(widget());
        all.removeIf([](const QWidget* w) { return w->isWindow(); });
        return all;
    }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // The role is read once, here, and fixed in the new interface, so state it before anything
    // asks for one.
    const QVariant role = object->property(kRoleProperty);
    if (role.isValid())
        return new BlockFreeWidget(widget, QAccessible::Role(role.toInt()));
    if (TileBlocks::of(widget) || TileBlocks::isBlock(widget->parentWidget()))
        return new BlockFreeWidget(widget);
    // Null leaves the object to the other factories.
    return nullptr;
}

} // namespace

void installAccessibleRoles() {
    // The static makes repeated calls install the factory once.
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    (void)installed;
}

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    installAccessibleRoles();
    if (widget)
        widget->setProperty(kRoleProperty, int(role));
}

QAccessible::Role statedAccessibleRole(const QWidget* widget) {
    const QVariant role = widget ? widget->property(kRoleProperty) : QVariant();
    return role.isValid() ? QAccessible::Role(role.toInt()) : QAccessible::NoRole;
}
