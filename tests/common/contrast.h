#pragma once
// WCAG 2 contrast ratio of two colours: 1 (same luminance) to 21 (black on white). Body text
// needs at least 4.5.

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <map>

namespace Contrast {

inline double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline double luminance(const QColor& colour) {
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

inline double ratio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

constexpr double kBodyText = 4.5;

// The contrast of the text in a picture: its most common colour is taken as the background, the
// colour farthest from it as the text's.
inline double ofText(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (const auto& [colour, count] : counts)
        if (count > most)
            background = colour, most = count;
    double best = 1;
    for (const auto& [colour, count] : counts)
        best = std::max(best, ratio(QColor(colour), QColor(background)));
    return best;
}

} // namespace Contrast
