/*
 * Steers the keyboard focus between parts of a window and puts it back after an interruption.
 * Focus changes reach onFocusChanged, which remembers the focused control under its region; move
 * later finds the current region, walks the list as a ring and asks entryOf, which consults that
 * memory, for a target. Until setRegions has run, move finds no region and returns false.
 */
#include "mainwindow/keyboardnav.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "outside/widgets/tabstrip3.h"
#include "outside/widgets/tileblocks.h"

FocusRegions::FocusRegions(QWidget* window)
    : QObject(window)
    , m_window(window) {
    // The signal covers the whole application, so controls of other windows arrive too; regionOf
    // gives nullptr for those outside the regions.
    connect(qApp, &QApplication::focusChanged, this, &FocusRegions::onFocusChanged);
}

FocusRegions::~FocusRegions() = default;

void FocusRegions::setRegions(const QList<QWidget*>& regions) {
    m_regions.clear();
    for (QWidget* region : regions)
        m_regions.append(region);
}

bool FocusRegions::takesFocus(const QWidget* widget) const {
    // isVisibleTo ignores whether the window itself is shown. The policy test is a bit mask:
    // StrongFocus passes, ClickFocus does not.
    return widget && m_window && widget->isVisibleTo(m_window) && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus);
}

QWidget* FocusRegions::regionOf(const QWidget* widget) const {
    // The innermost region: the tile surfaces lie inside the tab strip, itself a region.
    for (const QWidget* up = widget; up; up = up->parentWidget())
        for (const QPointer<QWidget>& region : m_regions)
            if (region == up)
                return region;
    return nullptr;
}

QWidget* FocusRegions::entryOf(QWidget* region) const {
    if (!region)
        return nullptr;
    if (takesFocus(region))
        return region;
    const QPointer<QWidget> last = m_lastFocus.value(region);
    // The remembered control may have been destroyed, hidden or disabled since, so it is checked
    // again; a region with no entry yields a null pointer.
    if (last && TileBlocks::surfaceOf(last) == region && takesFocus(last))
        return last;
    // The first in reading order: top row first, then from the left.
    QWidget* first = nullptr;
    QPoint firstAt;
    for (QWidget* widget : TileBlocks::widgetsOn(region)) {
        if (!takesFocus(widget))
            continue;
        const QPoint at = TileBlocks::rectOnSurface(widget).topLeft();
        if (!first || at.y() < firstAt.y() || (at.y() == firstAt.y() && at.x() < firstAt.x()))
            first = widget, firstAt = at;
    }
    return first;
}

bool FocusRegions::move(bool next) {
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* current = regionOf(focus);
    if (!current)
        return false;
    const int count = int(m_regions.size());
    int at = 0;
    while (at < count && m_regions[at] != current)
        ++at;
    for (int step = 1; step <= count; ++step) {
        // The second modulo keeps the index non-negative: with 5 regions, going back from 0 gives
        // -1 % 5 = -1, then (-1 + 5) % 5 = 4. The last step, equal to count, comes round to the
        // starting region.
        const int i = ((at + (next ? step : -step)) % count + count) % count;
        if (QWidget* target = entryOf(m_regions[i])) {
            target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true; // nowhere else to go: the focus stays
}

void FocusRegions::onFocusChanged(QWidget*, QWidget* now) {
    if (!now)
        return;
    // A region that is itself the focused control needs no entry, as entryOf returns it directly.
    if (QWidget* region = regionOf(now); region && region != now)
        m_lastFocus.insert(region, now);
}

FocusReturn::FocusReturn(const QList<QWidget*>& fallbacks)
    : m_had(QApplication::focusWidget()) {
    for (QWidget* w : fallbacks)
        m_fallbacks.append(w);
}

FocusReturn::~FocusReturn() {
    if (!m_had && m_fallbacks.isEmpty())
        return;
    QWidget* target = canTake(m_had) ? m_had.data() : nullptr;
    // The null test on target keeps list order: the first usable fallback wins.
    for (const QPointer<QWidget>& w : m_fallbacks)
        if (!target && canTake(w))
            target = w;
    if (target && QApplication::focusWidget() != target)
        target->setFocus(Qt::OtherFocusReason);
}

bool FocusReturn::canTake(const QWidget* widget) {
    return widget && widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

void installGroupTabKeys(QWidget* window, uTabStrip3* tabs) {
    // The shortcuts outlive this call, so each lambda copies a QPointer that turns null once the
    // strip is destroyed.
    const QPointer<uTabStrip3> strip(tabs);
    const auto bind = [&](const QKeySequence& keys, int step) {
        auto* shortcut = new QShortcut(keys, window);
        QObject::connect(shortcut, &QShortcut::activated, window, [strip, step] {
            if (strip && strip->isEnabled())
                strip->selectNeighbour(step);
        });
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Tab), 1);
    bind(QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1);
    // Qt usually reports Shift+Tab as Key_Backtab, so both forms are bound.
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1);
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1);
    bind(QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1);
}
