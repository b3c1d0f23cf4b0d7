/*
 * Draws a row of tabs with a body below it and turns clicks, keys and calls into a selection. Tabs
 * count from 1 and the caption list from 0, so tab i is entry i - 1, and the selection is 0 only
 * while there are no tabs. Keys, mouse and selectNeighbour() change the tab through
 * setSelectedTab(), which repaints and emits TabSelected. Painting and hit testing both take the
 * header positions from tabRect().
 */
#include "outside/widgets/tabstrip3.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "outside/widgets/accessibility.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/renderer.h"

namespace {
constexpr int kFirstTabX = 4;   // px
constexpr int kTabPadding = 12; // px each side of a caption
constexpr int kMinTabWidth = 64;
constexpr int kRaise = 3; // px the selected tab stands above the others
} // namespace

uTabStrip3::uTabStrip3(QWidget* parent)
    : Twips<QWidget>(parent) {
    // One tab exists from the start, so selection 1 is valid before setTabCount() is called.
    m_captions.append(QString());
    m_selected = 1;
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::PageTabList);
    setAccessibleName(QStringLiteral("Groups"));
}

void uTabStrip3::describeSelection() {
    setAccessibleDescription(TabCaption(m_selected));
}

// The arrow keys stop at the first and last tab, where selectNeighbour() goes round. With no tabs,
// Right and End give 0 and fail the check at the end, while Left and Home give 1, which
// setSelectedTab() refuses.
void uTabStrip3::keyPressEvent(QKeyEvent* event) {
    const int count = static_cast<int>(m_captions.size());
    int tab = 0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        tab = std::max(1, m_selected - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        tab = std::min(count, m_selected + 1);
        break;
    case Qt::Key_Home:
        tab = 1;
        break;
    case Qt::Key_End:
        tab = count;
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_selected >= 1)
            emit SelectedTabClicked();
        return;
    default:
        Twips<QWidget>::keyPressEvent(event);
        return;
    }
    // As a click: only a change of tab selects.
    if (tab >= 1 && tab != m_selected)
        setSelectedTab(static_cast<short>(tab));
}

void uTabStrip3::selectNeighbour(int step) {
    const int count = static_cast<int>(m_captions.size());
    if (count < 1)
        return;
    // The second + count is needed because % keeps a negative sign in C++. With 5 tabs, step -1
    // from tab 1 gives -1, then 4, then tab 5.
    const int tab = ((m_selected - 1 + step) % count + count) % count + 1;
    if (tab != m_selected)
        setSelectedTab(static_cast<short>(tab));
}

uTabStrip3::~uTabStrip3() = default;

void uTabStrip3::setTabCount(short count) {
    const int n = std::max<int>(0, count);
    while (m_captions.size() > n)
        m_captions.removeLast();
    while (m_captions.size() < n)
        m_captions.append(QString());
    // Losing the selected tab selects the last one left, or 0 when none remain; the next test
    // returns to tab 1 once there are tabs again. Neither emits TabSelected.
    if (m_selected > n)
        m_selected = static_cast<short>(n);
    if (m_selected < 1 && n > 0)
        m_selected = 1;
    update();
}

QString uTabStrip3::TabCaption(int i) const {
    if (i < 1 || i > m_captions.size())
        return QString();
    return m_captions.at(i - 1);
}

void uTabStrip3::setTabCaption(int i, const QString& caption) {
    if (i < 1 || i > m_captions.size())
        return;
    m_captions[i - 1] = caption;
    describeSelection();
    update();
}

void uTabStrip3::setSelectedTab(short tab) {
    if (tab < 1 || tab > m_captions.size())
        return;
    m_selected = tab;
    // The selection and its description are set before the signal goes out, so a slot that reads
    // SelectedTab() gets the new tab.
    describeSelection();
    update();
    emit TabSelected();
}

QRect uTabStrip3::tabRect(int i) const {
    if (i < 1 || i > m_captions.size())
        return QRect();
    const int rowHeight = twipsToPixels(kTabRowTwips);
    const QFontMetrics metrics(font());
    // Widths depend on the captions, so the left edge of tab i is the sum of the tabs before it. A
    // caption of 30 pixels needs 54 and gets the least width of 64, which puts the second tab at
    // 68.
    int x = kFirstTabX;
    for (int k = 1; k <= i; ++k) {
        const int w =
            std::max(kMinTabWidth, metrics.horizontalAdvance(m_captions.at(k - 1)) + 2 * kTabPadding);
        if (k == i)
            return QRect(x, kRaise, w, rowHeight - kRaise);
        x += w;
    }
    return QRect();
}

int uTabStrip3::tabAt(const QPoint& pos) const {
    for (int i = 1; i <= m_captions.size(); ++i) {
        QRect r = tabRect(i);
        // The selected tab is painted 3 pixels higher than tabRect() says, and that strip must
        // answer clicks too.
        if (i == m_selected)
            r.adjust(0, -kRaise, 0, 0);
        if (r.contains(pos))
            return i;
    }
    return 0;
}

void uTabStrip3::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const std::shared_ptr<Renderer> look = RendererFactory().DefaultRenderer();
    const QColor panel = look->PanelColour();
    const QColor border = look->BorderColour();
    const int rowHeight = twipsToPixels(kTabRowTwips);

    // Body below the tab row.
    const QRect body = rect().adjusted(0, rowHeight - 1, -1, -1);
    p.fillRect(body, panel);
    p.setPen(border);
    p.drawRect(body);

    p.setFont(font());
    QRect selectedRect;
    for (int i = 1; i <= m_captions.size(); ++i) {
        QRect r = tabRect(i);
        const bool selected = i == m_selected;
        // The selected tab grows on all sides, and its extra row at the bottom lets it run over
        // the body's top border, so the body has to be painted first. With a row of 26 pixels that
        // border lies at y 25, and the selected tab reaches from 0 to 26.
        if (selected)
            r.adjust(-2, -kRaise, 2, 1);
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0, selected ? panel.lighter(112) : panel.darker(104));
        gradient.setColorAt(1, selected ? panel : panel.darker(114));
        p.fillRect(r, gradient);
        p.setPen(border);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.drawLine(r.topRight(), r.bottomRight());
        if (selected) {
            // The selected tab opens into the body.
            p.setPen(panel);
            p.drawLine(r.bottomLeft() + QPoint(1, 0), r.bottomRight() - QPoint(1, 0));
            p.fillRect(QRect(r.left() + 1, r.top(), r.width() - 1, 2), look->BorderColour().darker(110));
        }
        p.setPen(isEnabled() ? look->TextColour() : disabledTextColour());
        QFont f = font();
        f.setBold(selected);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, m_captions.at(i - 1));
        if (selected)
            selectedRect = r;
    }
    // After every tab: the next tab would cover the ring's right edge.
    if (hasFocus() && !selectedRect.isEmpty())
        paintFocusFrame(p, selectedRect, palette().color(QPalette::Highlight));
}

void uTabStrip3::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        Twips<QWidget>::mousePressEvent(event);
        return;
    }
    // A tab of 0 means the press missed the headers, and nothing is emitted.
    const int tab = tabAt(event->position().toPoint());
    if (tab > 0 && tab != m_selected)
        setSelectedTab(static_cast<short>(tab));
    else if (tab > 0)
        emit SelectedTabClicked();
}

void uTabStrip3::resizeEvent(QResizeEvent* event) {
    Twips<QWidget>::resizeEvent(event);
    emit Resize();
}
