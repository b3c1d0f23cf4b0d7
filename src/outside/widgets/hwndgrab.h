#pragma once
// Holds a window's outer size between limits (twips). Of each pair of limits the smaller is the
// smallest size and the larger the largest size; a pair whose larger limit is 0 or less leaves
// that dimension free.
//
// A maximized window held at one size is not given equal minimum and maximum sizes: window
// managers take those for a fixed-size window and drop the maximize. It is held by maximizing it
// again whenever it leaves the maximized state (a title-bar double-click, a restore).

#include <QObject>
#include <QPointer>
#include <QWidget>

class uHWndGrab : public QObject {
    Q_OBJECT
public:
    explicit uHWndGrab(QWidget* window);
    ~uHWndGrab() override;

    bool LimitSize() const { return m_limitSize; }
    void setLimitSize(bool on);
    qint32 WidthLimitA() const { return m_widthA; }
    qint32 WidthLimitB() const { return m_widthB; }
    qint32 HeightLimitA() const { return m_heightA; }
    qint32 HeightLimitB() const { return m_heightB; }
    void setWidthLimitA(qint32 twips);
    void setWidthLimitB(qint32 twips);
    void setHeightLimitA(qint32 twips);
    void setHeightLimitB(qint32 twips);
    // True while the window is held by re-maximizing instead of by size limits.
    bool holdsMaximized() const { return m_holdMaximized; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void clearLimits();

    QPointer<QWidget> m_window;
    bool m_limitSize = false;
    qint32 m_widthA = 0;
    qint32 m_widthB = 0;
    qint32 m_heightA = 0;
    qint32 m_heightB = 0;
    bool m_holdMaximized = false;
    bool m_remaximizePending = false;
};
