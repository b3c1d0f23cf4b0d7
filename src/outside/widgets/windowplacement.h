#pragma once
// Saves and restores a window's position, size and maximized state as text values under a key
// of the HKEY_CURRENT_USER store.

#include <QString>

class QWidget;

class WindowPlacement {
public:
    // Puts the window where it was saved under the key. Nothing happens when nothing was saved,
    // or when the saved place lies on no screen.
    static void RestorePlacement(const QString& key, QWidget* window);
    static void SavePlacement(const QString& key, QWidget* window);
};
