/*
 * Keeps a list of lines and replays it onto a scrollable child canvas whenever Qt asks for a
 * repaint. Line() and Cls() change the list and request an update; the canvas's paint event then
 * calls back into paintPicture(), which fills the background and draws the lines in the order they
 * were added. Sizes are held in twips and turned into pixels for the scrolled view.
 */
#include "mainwindow/picturearea.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPen>

#include "outside/widgets/accessibility.h"
#include "outside/widgets/scrolledcanvas.h"

namespace {

// The picture's surface: paints what the area holds, in the picture's coordinates.
class PictureCanvas : public QWidget {
public:
    explicit PictureCanvas(const uPictureArea* owner)
        : m_owner(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("picture"));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        m_owner->paintPicture(painter, event->rect());
    }

private:
    const uPictureArea* m_owner;
};

} // namespace

uPictureArea::uPictureArea(QWidget* parent)
    : Twips<QWidget>(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_view = new ScrolledCanvas(this, new PictureCanvas(this));
    m_view->setObjectName(QStringLiteral("pictureView"));
    m_view->setAreaGeometry(rect());
    connect(m_view, &ScrolledCanvas::canvasResized, this, &uPictureArea::Resize);
    setAccessibleRole(this, QAccessible::Canvas);
}

uPictureArea::~uPictureArea() = default;

QWidget* uPictureArea::canvas() const {
    return m_view->canvas();
}

QSize uPictureArea::pictureContentPixels() const {
    return QSize(twipsToPixels(m_pictureWidth), twipsToPixels(m_pictureHeight));
}

// QSize holds whole pixels, so converting a canvas length back to twips could miss the value it
// came from; the known twips are returned where the pixels agree.
double uPictureArea::scaleOf(int canvasPixels, int areaPixels, double areaTwips, double contentTwips) const {
    // Exact twips where the picture is the area, or the content, to the pixel.
    if (canvasPixels == areaPixels)
        return areaTwips;
    if (canvasPixels == twipsToPixels(contentTwips))
        return contentTwips;
    return pixelsToTwips(canvasPixels);
}

double uPictureArea::ScaleWidth() const {
    const QSize canvas = m_view->fittedCanvasSize(pictureContentPixels(), size());
    return scaleOf(canvas.width(), width(), Width(), m_pictureWidth);
}

double uPictureArea::ScaleHeight() const {
    const QSize canvas = m_view->fittedCanvasSize(pictureContentPixels(), size());
    return scaleOf(canvas.height(), height(), Height(), m_pictureHeight);
}

void uPictureArea::setPictureSize(double widthTwips, double heightTwips) {
    // A negative size becomes 0, which asks for no more than the area itself.
    m_pictureWidth = std::max(0.0, widthTwips);
    m_pictureHeight = std::max(0.0, heightTwips);
    m_view->setContentSize(pictureContentPixels());
}

void uPictureArea::Cls() {
    m_lines.clear();
    canvas()->update();
}

void uPictureArea::setBackColour(const QColor& colour) {
    m_backColour = colour;
    // This widget and the canvas both paint the colour, so each needs its own update.
    update();
    canvas()->update();
}

void uPictureArea::Line(double x1, double y1, double x2, double y2) {
    // Colour and width are copied into the item, so a later setForeColour() or setDrawWidth()
    // leaves existing lines alone.
    m_lines.append({x1, y1, x2, y2, m_foreColour, m_drawWidth});
    canvas()->update();
}

void uPictureArea::paintPicture(QPainter& painter, const QRect& area) const {
    painter.fillRect(area, m_backColour);
    for (const LineItem& line : m_lines) {
        QPen pen(line.colour, line.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawLine(QPointF(line.x1 / kTwipsPerPixel, line.y1 / kTwipsPerPixel),
                         QPointF(line.x2 / kTwipsPerPixel, line.y2 / kTwipsPerPixel));
    }
}

void uPictureArea::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), m_backColour);
}

void uPictureArea::resizeEvent(QResizeEvent* event) {
    Twips<QWidget>::resizeEvent(event);
    // The view is fitted before the signal, so a Resize() handler meets the new geometry.
    m_view->setAreaGeometry(rect());
    emit Resize();
}
