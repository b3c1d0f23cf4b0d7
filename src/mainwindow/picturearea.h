#pragma once
// A drawing surface: straight lines in twips, kept in a list and painted again on every repaint
// until Cls() erases them.
//
// The area shows a picture that is at least as large as the area and may be larger: the lines
// and the widgets placed on canvas() use the picture's coordinates, and the picture scrolls
// (scroll bars, mouse wheel) while it is larger than the area. ScaleWidth and ScaleHeight are the
// picture's inner size.

#include <QColor>
#include <QList>
#include <QWidget>

#include "outside/widgets/twips.h"

class ScrolledCanvas;

class uPictureArea : public Twips<QWidget> {
    Q_OBJECT
public:
    struct LineItem {
        double x1, y1, x2, y2; // twips
        QColor colour;
        int width; // pixels
    };

    explicit uPictureArea(QWidget* parent = nullptr);
    ~uPictureArea() override;

    // Inner width and height of the picture in twips (the area has no border).
    double ScaleWidth() const;
    double ScaleHeight() const;
    // The smallest picture the content needs, in twips; the picture never gets smaller than the
    // area. 0 by 0 makes the picture the area's size again.
    void setPictureSize(double widthTwips, double heightTwips);
    // Where the tiles go: the picture's own surface.
    QWidget* canvas() const;
    ScrolledCanvas* view() const { return m_view; }

    void Cls();
    void setDrawWidth(int pixels) { m_drawWidth = pixels < 1 ? 1 : pixels; }
    int DrawWidth() const { return m_drawWidth; }
    void setForeColour(const QColor& colour) { m_foreColour = colour; }
    QColor ForeColour() const { return m_foreColour; }
    void setBackColour(const QColor& colour);
    QColor BackColour() const { return m_backColour; }
    // A line in the current fore colour and draw width.
    void Line(double x1, double y1, double x2, double y2);
    const QList<LineItem>& lines() const { return m_lines; }

    // Paints the background and the lines; the canvas calls it.
    void paintPicture(QPainter& painter, const QRect& area) const;

signals:
    // The area or the picture changed size.
    void Resize();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize pictureContentPixels() const;
    double scaleOf(int canvasPixels, int areaPixels, double areaTwips, double contentTwips) const;

    ScrolledCanvas* m_view = nullptr;
    QList<LineItem> m_lines;
    QColor m_foreColour = Qt::black;
    QColor m_backColour = Qt::white;
    int m_drawWidth = 1;
    double m_pictureWidth = 0; // twips
    double m_pictureHeight = 0;
};
