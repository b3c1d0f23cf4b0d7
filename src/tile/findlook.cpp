#include "tile/findlook.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRect>

#include "outside/widgets/renderer.h"

void paintFindLook(QPainter& painter, const QRect& tile, FindLook look) {
    if (look == FindLook::Plain || tile.width() < 8 || tile.height() < 8)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (look == FindLook::Dimmed) {
        // A veil of the picture's own background: the tile fades, its colours still show.
        static const QColor veil = [] {
            QColor c = RendererFactory().DefaultRenderer()->BackColour();
            c.setAlpha(170);
            return c;
        }();
        painter.fillRect(tile, veil);
    } else {
        // Amber, unlike any state colour and unlike the blue focus frame, with a dark edge that
        // stands out from a light background.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(255, 160, 0), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawRect(tile.adjusted(1, 1, -2, -2));
        painter.setPen(QPen(QColor(110, 60, 0), 1));
        painter.drawRect(tile.adjusted(0, 0, -1, -1));
    }
    painter.restore();
}
