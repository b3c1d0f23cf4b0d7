/*
 * Keeps a window's size within two pairs of limits by setting Qt's minimum and maximum sizes. Each
 * limit setter stores its value and runs apply, which does nothing until limiting is switched on.
 * For a maximized window apply removes the size limits and, if both dimensions are fixed, sets a
 * hold flag instead. The event filter reads that flag and maximizes the window again once it has
 * returned to the normal state.
 */
#include "outside/widgets/hwndgrab.h"

#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "outside/widgets/twips.h"

uHWndGrab::uHWndGrab(QWidget* window)
    : QObject(window)
    , m_window(window) {
    if (window)
        window->installEventFilter(this);
}

uHWndGrab::~uHWndGrab() = default;

void uHWndGrab::setLimitSize(bool on) {
    if (on == m_limitSize)
        return;
    m_limitSize = on;
    if (!m_window)
        return;
    if (on)
        apply();
    else
        clearLimits();
}

void uHWndGrab::clearLimits() {
    m_holdMaximized = false;
    if (!m_window)
        return;
    m_window->setMinimumSize(0, 0);
    m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

bool uHWndGrab::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window || event->type() != QEvent::WindowStateChange || !m_limitSize)
        return QObject::eventFilter(watched, event);
    const Qt::WindowStates state = m_window->windowState();
    const bool left = !(state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    if (m_holdMaximized && left) {
        if (!m_remaximizePending) {
            // After the state change has been handled, not inside it.
            m_remaximizePending = true;
            // With this as its context the timer's call is dropped if the object is destroyed
            // first. The conditions are tested again because the hold may have ended, or the
            // window may have been hidden or minimized, in the meantime.
            QTimer::singleShot(0, this, [this] {
                m_remaximizePending = false;
                if (m_window && m_holdMaximized && m_window->isVisible() && !m_window->isMinimized())
                    m_window->showMaximized();
            });
        }
    } else if (!m_holdMaximized && !(state & Qt::WindowMaximized)) {
        apply();
    }
    return QObject::eventFilter(watched, event);
}

void uHWndGrab::setWidthLimitA(qint32 twips) {
    m_widthA = twips;
    apply();
}
void uHWndGrab::setWidthLimitB(qint32 twips) {
    m_widthB = twips;
    apply();
}
void uHWndGrab::setHeightLimitA(qint32 twips) {
    m_heightA = twips;
    apply();
}
void uHWndGrab::setHeightLimitB(qint32 twips) {
    m_heightB = twips;
    apply();
}

void uHWndGrab::apply() {
    if (!m_limitSize || !m_window)
        return;
    // The limits are outer sizes; Qt's limits are for the inside of the frame.
    const QSize frame = m_window->frameGeometry().size() - m_window->geometry().size();
    const auto range = [](qint32 a, qint32 b, int frameExtra) {
        const qint32 hi = std::max(a, b);
        if (hi <= 0)
            return std::pair<int, int>(0, QWIDGETSIZE_MAX);
        // Either limit may be the larger. If the two convert to 400 and 600 pixels and the frame
        // takes 16, the inside may run from 384 to 584. A negative smaller limit counts as 0, and
        // the maximum never falls below the minimum.
        const int lo = std::max(0, twipsToPixels(std::max(0, std::min(a, b))) - frameExtra);
        return std::pair<int, int>(lo, std::max(lo, twipsToPixels(hi) - frameExtra));
    };
    const auto [minW, maxW] = range(m_widthA, m_widthB, std::max(0, frame.width()));
    const auto [minH, maxH] = range(m_heightA, m_heightB, std::max(0, frame.height()));
    const bool fixedSize = minW == maxW && minH == maxH && maxW != QWIDGETSIZE_MAX && maxH != QWIDGETSIZE_MAX;
    if (m_window->windowState() & Qt::WindowMaximized) {
        // No size hints on a maximized window, not even while the limits are being set one by one.
        clearLimits();
        // Must follow clearLimits, which resets this flag.
        m_holdMaximized = fixedSize;
        return;
    }
    m_holdMaximized = false;
    m_window->setMinimumSize(minW, minH);
    m_window->setMaximumSize(maxW, maxH);
}
