/*
 * Sizes the canvas to the larger of its content and the room the scroll bars leave. A new content
 * size, a resize event and setAreaGeometry() all end in fit(), which works out that room through
 * roomFor() and resizes the canvas only when its size differs. The canvas's own resize comes back
 * through the event filter as canvasResized().
 */
#include "outside/widgets/scrolledcanvas.h"

#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

ScrolledCanvas::ScrolledCanvas(QWidget* parent, QWidget* canvas)
    : QScrollArea(parent)
    , m_canvas(canvas ? canvas : new QWidget) {
    setFrameShape(QFrame::NoFrame);
    // fit() alone sets the canvas size; a resizable widget would be sized by the scroll area.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_canvas->setObjectName(QStringLiteral("canvas"));
    m_canvas->setAutoFillBackground(false);
    // Focus moves through the tiles on the canvas, never to the area itself.
    setFocusPolicy(Qt::NoFocus);
    setWidget(m_canvas);
    m_canvas->installEventFilter(this);
    fit();
}

ScrolledCanvas::~ScrolledCanvas() = default;

void ScrolledCanvas::setContentSize(const QSize& pixels) {
    m_content = pixels.expandedTo(QSize(0, 0));
    fit();
}

QSize ScrolledCanvas::fittedCanvasSize(const QSize& content, const QSize& area) const {
    return content.expandedTo(roomFor(content, area));
}

QSize ScrolledCanvas::roomFor(const QSize& content, const QSize& area) const {
    // The area has no frame: the room without any scroll bar is the whole area.
    QSize room = area;
    const int barWidth = verticalScrollBar()->sizeHint().width();
    const int barHeight = horizontalScrollBar()->sizeHint().height();
    // Each bar takes room from the other direction, so the height is tested again. With 15-pixel
    // bars and an area of 100 by 100, content of 105 by 95 needs the horizontal bar, which leaves
    // 85 of height, so the vertical one comes too.
    bool vertical = content.height() > room.height();
    bool horizontal = content.width() > room.width() - (vertical ? barWidth : 0);
    vertical = vertical || content.height() > room.height() - (horizontal ? barHeight : 0);
    if (vertical)
        room.rwidth() -= barWidth;
    if (horizontal)
        room.rheight() -= barHeight;
    return room.expandedTo(QSize(0, 0));
}

void ScrolledCanvas::setAreaGeometry(const QRect& geometry) {
    setGeometry(geometry);
    fit();
}

void ScrolledCanvas::fit() {
    const QSize size = fittedCanvasSize(m_content, this->size());
    if (m_canvas->size() != size)
        m_canvas->resize(size);
}

void ScrolledCanvas::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fit();
}

bool ScrolledCanvas::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_canvas && event->type() == QEvent::Resize)
        emit canvasResized();
    // The base class must still see the event: QScrollArea updates its scroll bars when its widget
    // is resized.
    return QScrollArea::eventFilter(watched, event);
}
