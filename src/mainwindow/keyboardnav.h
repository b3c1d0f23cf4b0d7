#pragma once
// The window's keyboard: Tab and Shift+Tab move between regions (the tab strip, the "More"
// button, the source tiles, the destination tiles, the buttons), the arrows move between the
// tiles of a region, and Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp switch group tabs.
// Entering a region of tiles goes back to the tile last focused there, else to its first tile.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;
class uTabStrip3;

class FocusRegions : public QObject {
    Q_OBJECT
public:
    explicit FocusRegions(QWidget* window);
    ~FocusRegions() override;

    // The regions in Tab order: single controls, or surfaces whose child controls take the focus.
    void setRegions(const QList<QWidget*>& regions);
    // Moves the focus to the next (or previous) region that can take it. False when the focus is
    // in none of the regions, so the toolkit's own order applies.
    bool move(bool next);
    // The region holding the widget, or nullptr.
    QWidget* regionOf(const QWidget* widget) const;
    // Where the focus goes on entering the region; nullptr when nothing there can take it.
    QWidget* entryOf(QWidget* region) const;

private:
    bool takesFocus(const QWidget* widget) const;
    void onFocusChanged(QWidget* old, QWidget* now);

    QPointer<QWidget> m_window;
    QList<QPointer<QWidget>> m_regions;
    QHash<const QWidget*, QPointer<QWidget>> m_lastFocus;
};

// Puts the keyboard focus back, when it goes out of scope, on the control that had it when it
// was made, or on the first of the fallbacks that can take it when that control cannot (it was
// disabled, hidden or destroyed meanwhile). A take disables the buttons while it runs, and a
// disabled control gives its focus away: without this the focus would end up elsewhere.
class FocusReturn {
public:
    explicit FocusReturn(const QList<QWidget*>& fallbacks = {});
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

    // Visible, enabled and reachable with Tab.
    static bool canTake(const QWidget* widget);

private:
    QPointer<QWidget> m_had;
    QList<QPointer<QWidget>> m_fallbacks;
};

// Ctrl+Tab / Ctrl+PgDn select the next group tab, Ctrl+Shift+Tab / Ctrl+PgUp the previous one,
// round the ends, anywhere in the window.
void installGroupTabKeys(QWidget* window, uTabStrip3* tabs);
