#pragma once
// Twips geometry for any widget. The stored Left/Top/Width/Height read back exactly as set; the
// real widget sits at the nearest whole pixel. When Qt moves or resizes the widget on its own (a
// layout, a top-level window), the values follow the real geometry.

#include <QRect>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cmath>

constexpr double kTwipsPerPixel = 15.0;

inline int twipsToPixels(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}
inline double pixelsToTwips(int pixels) {
    return pixels * kTwipsPerPixel;
}
// A rectangle designed in twips, as the pixel rectangle a plain Qt widget is given.
inline QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

template <class Base> class Twips : public Base {
public:
    using Base::Base;

    double Left() const { return pick(m_left, Base::x()); }
    double Top() const { return pick(m_top, Base::y()); }
    double Width() const { return pick(m_width, Base::width()); }
    double Height() const { return pick(m_height, Base::height()); }

    void setLeft(double left) { Move(left, Top()); }
    void setTop(double top) { Move(Left(), top); }
    void setWidth(double width) { Move(Left(), Top(), width, Height()); }
    void setHeight(double height) { Move(Left(), Top(), Width(), height); }

    void Move(double left, double top) {
        m_left = left;
        m_top = top;
        Base::move(twipsToPixels(left), twipsToPixels(top));
    }
    void Move(double left, double top, double width, double height) {
        Move(left, top);
        m_width = width;
        m_height = height;
        Base::resize(std::max(0, twipsToPixels(width)), std::max(0, twipsToPixels(height)));
    }

    QString Tag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }

private:
    // The stored value while the widget still sits where it put it; else the real position.
    static double pick(double stored, int pixels) {
        if (!std::isnan(stored) && twipsToPixels(stored) == pixels)
            return stored;
        return pixelsToTwips(pixels);
    }

    double m_left = std::nan("");
    double m_top = std::nan("");
    double m_width = std::nan("");
    double m_height = std::nan("");
    QString m_tag;
};
