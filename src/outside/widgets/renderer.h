#pragma once
// Renderers give the controls their colour scheme. They are shared between controls through
// std::shared_ptr; two controls use "the same renderer" when they hold the same object.
//
// Schemes: 0 neutral (the base look), 1 grey, 2 blue, 3 red, 4 amber, 5 green. Unknown schemes
// look neutral.

#include <QColor>
#include <QPalette>
#include <memory>

class Renderer : public std::enable_shared_from_this<Renderer> {
public:
    // A renderer without a base is a base itself. Create renderers with RendererFactory.
    explicit Renderer(std::shared_ptr<Renderer> base = nullptr);

    void setColourScheme(int scheme);
    int ColourScheme() const { return m_scheme; }

    QColor PanelColour() const;  // the scheme's main colour
    QColor BackColour() const;   // a background for drawing surfaces
    QColor ForeColour() const;   // a drawing colour (lines) on BackColour
    QColor TextColour() const;   // text drawn on PanelColour
    QColor BorderColour() const; // the outline of a panel
    QColor LabelColour() const;  // secondary text (a tile's second line) on PanelColour

    // The neutral renderer this one derives from; the base of a base is itself.
    std::shared_ptr<Renderer> BaseRenderer() const;

private:
    int m_scheme = 0;
    std::shared_ptr<Renderer> m_base;
};

class RendererFactory {
public:
    // The process-wide neutral renderer; every new renderer derives from it.
    std::shared_ptr<Renderer> DefaultRenderer();
    // A new renderer (scheme 0); the caller then sets its ColourScheme.
    std::shared_ptr<Renderer> NewRenderer();
};

// The palette of the window's chrome (menus, status strip, dock, dialogs, tooltips), made from
// the neutral scheme so that it matches the panels, the tabs and the clock strip, whatever
// palette the desktop offers: a dark desktop theme would otherwise put its light texts on the
// panels' light faces. window is the window's background colour. Every text role keeps a
// contrast of at least 4.5:1 on the backgrounds it is drawn on, disabled texts included.
QPalette chromePalette(const QColor& window);
// Text on a disabled panel, tab or button: greyed, yet legible (4.5:1) on the washed face.
QColor disabledTextColour();
