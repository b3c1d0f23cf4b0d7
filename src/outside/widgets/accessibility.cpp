/*
 * Keeps a widget's role in a dynamic property, which a factory reads when Qt asks for the widget's
 * accessible interface. Widgets without the property are left to Qt's other factories.
 */
#include "outside/widgets/accessibility.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* kRoleProperty = "konvelAccessibleRole";

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    // The static initialiser installs the factory once, however many widgets state a role.
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    (void)installed;
    if (widget)
        widget->setProperty(kRoleProperty, int(role));
}

QAccessible::Role statedAccessibleRole(const QWidget* widget) {
    const QVariant role = widget ? widget->property(kRoleProperty) : QVariant();
    // An invalid variant covers both a null widget and an unstated role.
    return role.isValid() ? QAccessible::Role(role.toInt()) : QAccessible::NoRole;
}
