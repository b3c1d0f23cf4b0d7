#pragma once
// A drawing surface: straight lines in twips, kept in a list and painted again on every repaint
// until Cls() erases them.

#include <QColor>
#include <QList>
#include <QWidget>

#include "outside/widgets/twips.h"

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

    // Inner width and height in twips (the area has no border).
    double ScaleWidth() const { return Width(); }
    double ScaleHeight() const { return Height(); }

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

signals:
    void Resize();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<LineItem> m_lines;
    QColor m_foreColour = Qt::black;
    QColor m_backColour = Qt::white;
    int m_drawWidth = 1;
};
