/*
 * A button painted by hand in the default renderer's colours, showing its picture or, without one,
 * its caption. The event handlers only keep the pressed and hovered flags and ask for a repaint;
 * paintEvent derives the look from them. Click comes from a left press and release on the button,
 * or from Space, Return or Enter.
 */
#include "outside/widgets/hoverbutton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "outside/widgets/accessibility.h"
#include "outside/widgets/renderer.h"

uHoverButton::uHoverButton(QWidget* parent)
    : Twips<QWidget>(parent) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleRole(this, QAccessible::Button);
}

uHoverButton::~uHoverButton() = default;

void uHoverButton::setCaption(const QString& caption) {
    m_caption = caption;
    // Assistive tools get the name without the marker: "&Save" is announced as "Save".
    setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    update();
}

void uHoverButton::setPicture(const QPixmap& picture) {
    m_picture = picture;
    update();
}

void uHoverButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const std::shared_ptr<Renderer> look = RendererFactory().DefaultRenderer();
    const QRect r = rect();
    QColor face = look->PanelColour();
    // The order matters: disabled beats pressed, and pressed beats hovered or focused.
    if (!isEnabled())
        face = face.lighter(104);
    else if (m_down && m_hover)
        face = face.darker(115);
    else if (m_hover || hasFocus())
        face = face.lighter(110);
    p.fillRect(r, face);
    if (isEnabled() && (m_hover || hasFocus())) {
        p.setPen(look->BorderColour());
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    const QPoint shift = (m_down && m_hover) ? QPoint(1, 1) : QPoint();
    if (!m_picture.isNull()) {
        // Fits the picture 2 px inside each edge but never enlarges it. On a 40x30 button the room
        // is 36x26: a 64x32 picture shrinks to 36x18, a 16x16 one stays 16x16.
        const QSize size =
            m_picture.size().scaled(r.size() - QSize(4, 4), Qt::KeepAspectRatio).boundedTo(m_picture.size());
        QRect target(QPoint(), size);
        target.moveCenter(r.center() + shift);
        if (!isEnabled())
            p.setOpacity(0.4);
        p.drawPixmap(target, m_picture);
        p.setOpacity(1);
    } else {
        p.setPen(isEnabled() ? look->TextColour() : disabledTextColour());
        p.setFont(font());
        p.drawText(r.translated(shift), Qt::AlignCenter | Qt::TextSingleLine, m_caption);
    }
}

void uHoverButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_down = true;
        update();
    }
}

void uHoverButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Read before m_down is cleared; a release outside the button cancels the click.
    const bool click = m_down && rect().contains(event->position().toPoint());
    m_down = false;
    update();
    if (click && isEnabled())
        emit Click();
}

void uHoverButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit Click();
        return;
    }
    Twips<QWidget>::keyPressEvent(event);
}

void uHoverButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    Twips<QWidget>::enterEvent(event);
}

void uHoverButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    Twips<QWidget>::leaveEvent(event);
}

void uHoverButton::changeEvent(QEvent* event) {
    // A disabled widget gets no mouse release, so a press under way would otherwise still show
    // when the button is enabled again.
    if (event->type() == QEvent::EnabledChange) {
        m_down = false;
        update();
    }
    Twips<QWidget>::changeEvent(event);
}
