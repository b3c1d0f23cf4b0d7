/*
 * Paints panels and turns mouse, keyboard and assistive input into their signals. The handlers
 * change flags and ask for a repaint; paintEvent packs the flags into a PanelFace and leaves the
 * face to paintPanelFace, which needs no uPanel3 and so serves other tiles too. A mouse click, a
 * key and an accessible press all end in activate(), which flips a latching panel and emits Click.
 * gradientEnds feeds both the painting and the list of shades, so the two stay in step.
 */
#include "outside/widgets/panel3.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

namespace {
constexpr int kStateBand = 4; // px of the state colour band inside the border

// Returns the top colour first, then the bottom one. For a grey of 100 a raised button runs from
// about 118 down to 89, a plain panel from 110 to 96, and a sunken face from 85 up to 104.
std::pair<QColor, QColor> gradientEnds(const QColor& panel, bool button, bool sunken) {
    if (sunken)
        return {panel.darker(118), panel.lighter(104)};
    return {panel.lighter(button ? 118 : 110), panel.darker(button ? 112 : 104)};
}
} // namespace

// Gives two shades for a plain panel and six for a button. The hover factor 108 must equal the one
// in paintPanelFace, or text colours would be judged against shades that are not drawn. The
// pressed pair starts from the unlightened colour because a sunken face ignores hover.
QList<QColor> panelBackgroundShades(const Renderer& look, bool button) {
    const QColor panel = look.PanelColour();
    QList<QColor> shades;
    auto add = [&shades](const std::pair<QColor, QColor>& ends) {
        shades << ends.first << ends.second;
    };
    add(gradientEnds(panel, button, false));
    if (button) {
        add(gradientEnds(panel.lighter(108), true, false)); // hover
        add(gradientEnds(panel, true, true));               // pressed
    }
    return shades;
}

QList<QColor> uPanel3::BackgroundShades() const {
    return panelBackgroundShades(*m_renderer, isButton());
}

QColor paintPanelFace(QPainter& p, const QRect& r, const Renderer& look, const QColor& stateColour,
                      const PanelFace& face) {
    QColor panel = look.PanelColour();
    QColor border = look.BorderColour();
    QColor text = look.TextColour();
    if (!face.enabled) {
        // Washed out towards light grey, text greyed.
        const QColor wash(226, 226, 226);
        // One third panel colour, two thirds wash: a red of 36 becomes (36 + 452) / 3 = 162.
        panel = QColor((panel.red() + 2 * wash.red()) / 3, (panel.green() + 2 * wash.green()) / 3,
                       (panel.blue() + 2 * wash.blue()) / 3);
        border = QColor(170, 170, 170);
        text = disabledTextColour();
    } else if (face.button && face.hover && !face.sunken) {
        panel = panel.lighter(108);
    }

    // Background: a gentle vertical gradient; pressed buttons invert it.
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    const auto [top, bottom] = gradientEnds(panel, face.button, face.sunken);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    p.fillRect(r, gradient);

    // State colour: a band inside the border.
    QRect inner = r.adjusted(1, 1, -1, -1);
    // The band needs more than 8 px each way inside the border, so a face under 11 px wide or high
    // shows none.
    if (stateColour.isValid() && inner.width() > 2 * kStateBand && inner.height() > 2 * kStateBand) {
        QColor band = stateColour;
        if (!face.enabled)
            band.setAlpha(110);
        // The ring as four rectangles: the same pixels as the ring's path, without rasterizing
        // a path for every tile that is painted.
        const int w = inner.width();
        // The side pieces fill only the height between the top and bottom pieces. Overlapping
        // corners would be blended twice when the band is translucent on a disabled panel. A 40x30
        // face has an inner 38x28, so the sides are 4x20.
        const int side = inner.height() - 2 * kStateBand;
        p.fillRect(QRect(inner.left(), inner.top(), w, kStateBand), band);
        // QRect::bottom() is the last row inside, hence the + 1: with a last row of 28 the band
        // covers rows 25 to 28.
        p.fillRect(QRect(inner.left(), inner.bottom() - kStateBand + 1, w, kStateBand), band);
        p.fillRect(QRect(inner.left(), inner.top() + kStateBand, kStateBand, side), band);
        p.fillRect(QRect(inner.right() - kStateBand + 1, inner.top() + kStateBand, kStateBand, side), band);
    }

    // Bevel for buttons: light top-left and dark bottom-right, swapped when pressed.
    if (face.button) {
        // Drawn after the band, so the bevel stays visible on its outer edge.
        const QColor light = face.sunken ? panel.darker(150) : panel.lighter(150);
        const QColor dark = face.sunken ? panel.lighter(130) : panel.darker(150);
        const QRect b = r.adjusted(1, 1, -2, -2);
        p.setPen(light);
        p.drawLine(b.topLeft(), b.topRight());
        p.drawLine(b.topLeft(), b.bottomLeft());
        p.setPen(dark);
        p.drawLine(b.bottomLeft(), b.bottomRight());
        p.drawLine(b.topRight(), b.bottomRight());
    }
    p.setPen(border);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    return text;
}

// Other buttons give 0; MouseDown and MouseUp are still emitted for them.
int panelButtonCode(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// The bits add up: Shift with Alt gives 1 + 4 = 5. Other modifiers are left out.
int panelShiftCode(Qt::KeyboardModifiers modifiers) {
    int code = 0;
    if (modifiers & Qt::ShiftModifier)
        code |= 1;
    if (modifiers & Qt::ControlModifier)
        code |= 2;
    if (modifiers & Qt::AltModifier)
        code |= 4;
    return code;
}

// What assistive tools see of a panel: a pane named by its caption, or, for a push or latching
// panel, a button they can press (a latching one is also checkable). The role is read each time it
// is asked for: a panel is named before its style is set, and the interface made for the name's
// change would otherwise stay a pane.
class uPanel3Accessible : public QAccessibleWidget {
public:
    explicit uPanel3Accessible(uPanel3* panel)
        : QAccessibleWidget(panel, QAccessible::Pane) {}

    QAccessible::Role role() const override {
        return panel()->isButton() ? QAccessible::Button : QAccessible::Pane;
    }
    // A name from the base class wins; the caption only fills in for an empty one.
    QString text(QAccessible::Text t) const override {
        const QString text = QAccessibleWidget::text(t);
        return t == QAccessible::Name && text.isEmpty() ? panel()->Caption() : text;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (panel()->ButtonStyle() == uPanel3::Latching) {
            s.checkable = true;
            s.checked = panel()->PressedState() != 0;
        }
        return s;
    }
    // The press is offered only while the panel is enabled, and the toggle only on a latching one.
    QStringList actionNames() const override {
        QStringList names;
        if (panel()->isButton() && panel()->isEnabled()) {
            names << pressAction();
            if (panel()->ButtonStyle() == uPanel3::Latching)
                names << toggleAction();
        }
        return names + QAccessibleWidget::actionNames();
    }
    // Press and toggle lead to the same activate(), so a tool's press emits Click like a mouse
    // click.
    void doAction(const QString& action) override {
        if (panel()->isButton() && (action == pressAction() || action == toggleAction()))
            panel()->activate(); // a disabled panel ignores it, as it ignores a click
        else
            QAccessibleWidget::doAction(action);
    }

private:
    // The cast holds because the constructor accepts nothing but a uPanel3.
    uPanel3* panel() const { return static_cast<uPanel3*>(widget()); }
};

namespace {
QAccessibleInterface* panelAccessibleFactory(const QString&, QObject* object) {
    auto* panel = qobject_cast<uPanel3*>(object);
    return panel ? new uPanel3Accessible(panel) : nullptr;
}
} // namespace

uPanel3::uPanel3(QWidget* parent)
    : Twips<QWidget>(parent)
    , m_renderer(RendererFactory().DefaultRenderer()) {
    setAttribute(Qt::WA_Hover);
    // The panel fills its whole rectangle: nothing behind it needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // The first panel made installs the factory, once for the whole run.
    static const bool accessible = [] {
        QAccessible::installFactory(panelAccessibleFactory);
        return true;
    }();
    (void)accessible;
}

uPanel3::~uPanel3() = default;

void uPanel3::setCaption(const QString& caption) {
    if (caption == m_caption)
        return;
    // Stored before the accessible name is set: that call notifies assistive tools, which may ask
    // for the text at once.
    m_caption = caption;
    setAccessibleName(caption);
    update();
}

void uPanel3::setStyle(int style) {
    // An unknown number becomes Plain. m_pressedState is kept through a change of style, but shows
    // only while the style is Latching.
    m_style = (style == Push || style == Latching) ? style : Plain;
    // Buttons take focus by Tab but not by a click, so clicking one leaves the keyboard focus
    // where it was.
    setFocusPolicy(isButton() ? Qt::TabFocus : Qt::NoFocus);
    if (isButton())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

void uPanel3::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void uPanel3::setPanelRenderer(std::shared_ptr<Renderer> renderer) {
    // Refusing null keeps m_renderer set from the constructor on; painting and TextColour() use it
    // unchecked.
    if (!renderer || renderer == m_renderer)
        return;
    m_renderer = std::move(renderer);
    update();
}

void uPanel3::setStateColour(const QColor& colour) {
    if (colour == m_stateColour)
        return;
    m_stateColour = colour;
    update();
}

QColor uPanel3::TextColour() const {
    return m_renderer->TextColour();
}

// Setting the state from code emits no Click, so a handler may call this without setting itself
// off again.
void uPanel3::setPressedState(int state) {
    if (state == m_pressedState)
        return;
    m_pressedState = state;
    announceChecked();
    update();
}

void uPanel3::announceChecked() {
    if (m_style != Latching)
        return;
    QAccessible::State changed;
    // The event's flag says which state changed, not its new value. Tools read the value through
    // state(), so m_pressedState must be set before this is called.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void uPanel3::activate() {
    // Also covers a panel that a MouseUp handler has just disabled: the release then gives no
    // Click.
    if (!isEnabled())
        return;
    if (m_style == Latching) {
        // Any non-zero state counts as pressed, so 5 goes to 0, and 0 goes to 1.
        m_pressedState = m_pressedState ? 0 : 1;
        announceChecked();
    }
    update();
    emit Click();
}

void uPanel3::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect r = rect();
    if (r.isEmpty())
        return;

    // A latched panel stays sunken while it is pressed again and rises only when activate() clears
    // its state. Other presses sink only while the pointer is inside.
    const bool sunken =
        isButton() && ((m_style == Latching && m_pressedState != 0) || (m_mouseDown && m_mouseInside));
    const QColor text = paintPanelFace(p, r, *m_renderer, m_stateColour,
                                       PanelFace{isButton(), sunken, m_hover, isEnabled()});

    if (!m_caption.isEmpty()) {
        p.setPen(text);
        p.setFont(font());
        QRect textRect = r.adjusted(6, 2, -6, -2);
        if (sunken)
            textRect.translate(1, 1);
        p.drawText(textRect, static_cast<int>(m_alignment) | Qt::TextSingleLine, m_caption);
    }
    if (hasFocus() && isButton())
        paintFocusFrame(p, r, palette().color(QPalette::Highlight));
}

void paintFocusFrame(QPainter& painter, const QRect& rect, const QColor& colour) {
    // Below 8 px the two frames would leave no room inside.
    if (rect.width() < 8 || rect.height() < 8)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // drawRect reaches one pixel past the rectangle's last column, hence the -2. On a 40 px wide
    // control the 3 px pen covers columns 0 to 2 and 37 to 39; the dotted line follows at 3 and
    // 36.
    painter.drawRect(rect.adjusted(1, 1, -2, -2));
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter.drawRect(rect.adjusted(3, 3, -4, -4));
    painter.restore();
}

void uPanel3::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_mouseDown = true;
        // Set here because mouseMoveEvent updates it only while the button is down.
        m_mouseInside = true;
        update();
    }
    const QPointF pos = event->position();
    emit MouseDown(panelButtonCode(event->button()), panelShiftCode(event->modifiers()),
                   pos.x() * kTwipsPerPixel, pos.y() * kTwipsPerPixel);
}

void uPanel3::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double-click: the first press and release were the click. Left
    // unarmed, the release that follows is no click either.
    m_mouseDown = false;
    const QPointF pos = event->position();
    // The second press is still reported, so a double-click gives down, up, down, up with a single
    // Click.
    emit MouseDown(panelButtonCode(event->button()), panelShiftCode(event->modifiers()),
                   pos.x() * kTwipsPerPixel, pos.y() * kTwipsPerPixel);
    event->accept();
}

void uPanel3::mouseMoveEvent(QMouseEvent* event) {
    if (!m_mouseDown)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    // Dragging out raises the button and dragging back sinks it again, with a repaint only on
    // crossing the edge.
    if (inside != m_mouseInside) {
        m_mouseInside = inside;
        update();
    }
}

void uPanel3::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    // Worked out before m_mouseDown is cleared below. The signals then go out in the order
    // MouseUp, Click.
    const bool click = event->button() == Qt::LeftButton && m_mouseDown && rect().contains(pos.toPoint());
    if (event->button() == Qt::LeftButton) {
        m_mouseDown = false;
        update();
    }
    emit MouseUp(panelButtonCode(event->button()), panelShiftCode(event->modifiers()),
                 pos.x() * kTwipsPerPixel, pos.y() * kTwipsPerPixel);
    if (click)
        activate();
}

void uPanel3::keyPressEvent(QKeyEvent* event) {
    // A plain panel passes these keys on to the base class.
    if (isButton() &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        activate();
        return;
    }
    Twips<QWidget>::keyPressEvent(event);
}

void uPanel3::resizeEvent(QResizeEvent* event) {
    Twips<QWidget>::resizeEvent(event);
    emit Resize();
}

void uPanel3::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Disarms a press under way, whose release a disabled widget does not receive.
        m_mouseDown = false;
        update();
    }
    Twips<QWidget>::changeEvent(event);
}

void uPanel3::enterEvent(QEnterEvent* event) {
    // Kept for plain panels too, so one that becomes a button under the pointer already knows it
    // is hovered.
    m_hover = true;
    if (isButton())
        update();
    Twips<QWidget>::enterEvent(event);
}

void uPanel3::leaveEvent(QEvent* event) {
    m_hover = false;
    if (isButton())
        update();
    Twips<QWidget>::leaveEvent(event);
}
