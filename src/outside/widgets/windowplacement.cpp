#include "outside/widgets/windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "outside/settingsstore.h"

namespace {

const QString kLeft = QStringLiteral("WindowLeft");
const QString kTop = QStringLiteral("WindowTop");
const QString kWidth = QStringLiteral("WindowWidth");
const QString kHeight = QStringLiteral("WindowHeight");
const QString kMaximized = QStringLiteral("WindowMaximized");

bool readInt(const QString& key, const QString& name, int& value) {
    const QString text =
        SettingsStore::instance().ReadRegistryString(Hive::HKEY_CURRENT_USER, key, name, QString()).trimmed();
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

} // namespace

void WindowPlacement::SavePlacement(const QString& key, QWidget* window) {
    if (!window)
        return;
    const bool maximized = window->isMaximized() || window->isFullScreen();
    // The normal place, so a maximized window comes back to it when restored down.
    QRect place = maximized ? window->normalGeometry() : window->geometry();
    if (!place.isValid())
        place = window->geometry();
    // A window manager that restores down and maximizes again in quick succession can leave the
    // normal place with the maximized size; it is saved inside the screen all the same.
    if (const QScreen* screen = window->screen())
        place = pulledInside(place, screen->availableGeometry());
    SettingsStore& store = SettingsStore::instance();
    store.WriteRegistryString(Hive::HKEY_CURRENT_USER, key, kLeft, QString::number(place.x()));
    store.WriteRegistryString(Hive::HKEY_CURRENT_USER, key, kTop, QString::number(place.y()));
    store.WriteRegistryString(Hive::HKEY_CURRENT_USER, key, kWidth, QString::number(place.width()));
    store.WriteRegistryString(Hive::HKEY_CURRENT_USER, key, kHeight, QString::number(place.height()));
    store.WriteRegistryString(Hive::HKEY_CURRENT_USER, key, kMaximized,
                              maximized ? QStringLiteral("1") : QStringLiteral("0"));
}

QRect WindowPlacement::pulledInside(const QRect& place, const QRect& area) {
    if (!area.isValid())
        return place;
    const int width = std::min(place.width(), area.width());
    const int height = std::min(place.height(), area.height());
    const int left = std::clamp(place.left(), area.left(), area.left() + area.width() - width);
    const int top = std::clamp(place.top(), area.top(), area.top() + area.height() - height);
    return QRect(left, top, width, height);
}

void WindowPlacement::RestorePlacement(const QString& key, QWidget* window) {
    if (!window)
        return;
    int left = 0, top = 0, width = 0, height = 0, maximized = 0;
    if (!readInt(key, kLeft, left) || !readInt(key, kTop, top) || !readInt(key, kWidth, width) ||
        !readInt(key, kHeight, height) || width <= 0 || height <= 0)
        return;
    const QRect saved(left, top, width, height);
    // A place off every screen, or partly off one, would leave the window (or its title bar and
    // buttons) out of reach: it is pulled inside the available area of its screen.
    const QScreen* best = QGuiApplication::primaryScreen();
    qint64 bestOverlap = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(saved);
        const qint64 overlap = common.isValid() ? qint64(common.width()) * common.height() : 0;
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = screen;
        }
    }
    if (!best)
        return;
    const QRect place = pulledInside(saved, best->availableGeometry());
    window->setGeometry(place);
    if (readInt(key, kMaximized, maximized) && maximized != 0)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    else
        window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
}
