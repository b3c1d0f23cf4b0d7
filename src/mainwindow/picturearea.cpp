#include "mainwindow/picturearea.h"

#include <QPainter>
#include <QPen>

uPictureArea::uPictureArea(QWidget* parent)
    : Twips<QWidget>(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

uPictureArea::~uPictureArea() = default;

void uPictureArea::Cls() {
    m_lines.clear();
    update();
}

void uPictureArea::setBackColour(const QColor& colour) {
    m_backColour = colour;
    update();
}

void uPictureArea::Line(double x1, double y1, double x2, double y2) {
    m_lines.append({x1, y1, x2, y2, m_foreColour, m_drawWidth});
    update();
}

void uPictureArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_backColour);
    for (const LineItem& line : m_lines) {
        QPen pen(line.colour, line.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawLine(QPointF(line.x1 / kTwipsPerPixel, line.y1 / kTwipsPerPixel),
                         QPointF(line.x2 / kTwipsPerPixel, line.y2 / kTwipsPerPixel));
    }
}

void uPictureArea::resizeEvent(QResizeEvent* event) {
    Twips<QWidget>::resizeEvent(event);
    emit Resize();
}
