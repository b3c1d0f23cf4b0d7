/*
 * Supplies the colours of the hand-drawn widgets and a palette to match for standard ones. A
 * Renderer keeps a scheme number and looks each colour up in one fixed table when asked, so a new
 * scheme takes effect at the next paint. RendererFactory gives out either one shared neutral
 * renderer or a fresh one based on it. chromePalette builds on the shared one, so changing that
 * renderer's scheme would reach each widget and later palette that uses it.
 */
#include "outside/widgets/renderer.h"

namespace {

// The table fills these fields by position, and they share one type: reordering them would swap
// colours without an error.
struct Scheme {
    QRgb panel;
    QRgb back;
    QRgb fore;
    QRgb text;
    QRgb border;
    QRgb label;
};

// 0 neutral, 1 grey, 2 blue, 3 red, 4 amber, 5 green. Text and label colours keep a contrast of
// at least 4.5:1 on every shade a panel draws of its colour (gradient, hover, pressed).
constexpr Scheme kSchemes[] = {
    {qRgb(236, 233, 226), qRgb(250, 249, 246), qRgb(64, 64, 72), qRgb(24, 24, 32), qRgb(150, 146, 138),
     qRgb(128, 0, 0)},
    {qRgb(160, 162, 166), qRgb(214, 215, 218), qRgb(48, 48, 52), qRgb(16, 16, 20), qRgb(92, 94, 98),
     qRgb(64, 0, 0)},
    {qRgb(36, 84, 160), qRgb(214, 228, 246), qRgb(20, 44, 92), qRgb(255, 255, 255), qRgb(20, 50, 110),
     qRgb(255, 255, 255)},
    {qRgb(176, 28, 28), qRgb(246, 214, 212), qRgb(92, 16, 14), qRgb(255, 255, 255), qRgb(110, 16, 14),
     qRgb(255, 255, 255)},
    {qRgb(236, 170, 48), qRgb(250, 232, 196), qRgb(96, 60, 8), qRgb(32, 20, 0), qRgb(160, 104, 16),
     qRgb(32, 20, 0)},
    {qRgb(72, 182, 72), qRgb(214, 240, 210), qRgb(16, 80, 20), qRgb(16, 16, 20), qRgb(28, 116, 32),
     qRgb(16, 16, 20)},
};
// Counted from the table, so an added row is accepted by schemeOf at once.
constexpr int kSchemeCount = static_cast<int>(sizeof(kSchemes) / sizeof(kSchemes[0]));

// A number outside the table falls back to row 0: -1 and 6 both give the neutral colours.
const Scheme& schemeOf(int scheme) {
    return kSchemes[(scheme >= 0 && scheme < kSchemeCount) ? scheme : 0];
}

} // namespace

Renderer::Renderer(std::shared_ptr<Renderer> base)
    : m_base(std::move(base)) {}

void Renderer::setColourScheme(int scheme) {
    // Kept as given and checked only at lookup. No widget is told, so the caller must repaint
    // those using this renderer.
    m_scheme = scheme;
}

QColor Renderer::PanelColour() const {
    return QColor(schemeOf(m_scheme).panel);
}
QColor Renderer::BackColour() const {
    return QColor(schemeOf(m_scheme).back);
}
QColor Renderer::ForeColour() const {
    return QColor(schemeOf(m_scheme).fore);
}
QColor Renderer::TextColour() const {
    return QColor(schemeOf(m_scheme).text);
}
QColor Renderer::BorderColour() const {
    return QColor(schemeOf(m_scheme).border);
}
QColor Renderer::LabelColour() const {
    return QColor(schemeOf(m_scheme).label);
}

std::shared_ptr<Renderer> Renderer::BaseRenderer() const {
    if (m_base)
        return m_base;
    // A base is its own base. weak_from_this is empty for a renderer not held by a shared_ptr.
    return std::const_pointer_cast<Renderer>(weak_from_this().lock());
}

std::shared_ptr<Renderer> RendererFactory::DefaultRenderer() {
    // Made on the first call and the same object from then on.
    static const std::shared_ptr<Renderer> neutral = std::make_shared<Renderer>();
    return neutral;
}

std::shared_ptr<Renderer> RendererFactory::NewRenderer() {
    return std::make_shared<Renderer>(DefaultRenderer());
}

QColor disabledTextColour() {
    return QColor(80, 80, 80);
}

QPalette chromePalette(const QColor& window) {
    const std::shared_ptr<Renderer> neutral = RendererFactory().DefaultRenderer();
    const QColor panel = neutral->PanelColour();
    const QColor text = neutral->TextColour();
    const QColor base = neutral->BackColour();
    const QColor highlight(36, 84, 160);
    const QColor greyText = disabledTextColour();

    // Qt derives a full palette from these two colours; the loop then replaces the roles named in
    // it.
    QPalette p(panel, window);
    // Active and Inactive get equal colours, so a selection looks the same when its window loses
    // focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor ink = disabled ? greyText : text;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, ink);
        // A disabled field takes the window's colour and so stops looking like a place to type.
        p.setColor(group, QPalette::Base, disabled ? window : base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, ink);
        p.setColor(group, QPalette::Button, panel);
        p.setColor(group, QPalette::ButtonText, ink);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Light, Qt::white);
        p.setColor(group, QPalette::Midlight, panel.lighter(106));
        p.setColor(group, QPalette::Mid, panel.darker(125));
        p.setColor(group, QPalette::Dark, neutral->BorderColour());
        p.setColor(group, QPalette::Shadow, panel.darker(250));
        // Goes with the next line: the disabled highlight is a pale shade, a panel red of 236
        // giving about 197, so its text is dark instead of white.
        p.setColor(group, QPalette::Highlight, disabled ? panel.darker(120) : highlight);
        p.setColor(group, QPalette::HighlightedText, disabled ? text : QColor(Qt::white));
        p.setColor(group, QPalette::ToolTipBase, QColor(255, 255, 225));
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, greyText);
        p.setColor(group, QPalette::Link, QColor(20, 60, 150));
        p.setColor(group, QPalette::LinkVisited, QColor(96, 32, 128));
    }
    return p;
}
