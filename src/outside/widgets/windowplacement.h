#pragma once
// Saves and restores a window's position, size and maximized state as text values under a key
// of the HKEY_CURRENT_USER store.

#include <QRect>
#include <QString>

class QWidget;

class WindowPlacement {
public:
    // Puts the window where it was saved under the key, pulled inside the available area of the
    // screen it lies on most (the primary screen when it lies on none). Nothing happens when
    // nothing usable was saved.
    static void RestorePlacement(const QString& key, QWidget* window);
    // Saves the window's normal place (also while maximized), inside its screen's available area.
    static void SavePlacement(const QString& key, QWidget* window);
    // The place moved, and shrunk where it must be, to lie inside the area.
    static QRect pulledInside(const QRect& place, const QRect& area);
};
