#pragma once
// A panel drawn by a renderer: a container, a caption bar, a push button or a latching button.
// Besides the renderer's look it shows a second colour, StateColour, as a band inside its border.

#include <QColor>
#include <QList>
#include <QString>
#include <memory>

class QPainter;

#include "outside/widgets/renderer.h"
#include "outside/widgets/twips.h"

class uPanel3 : public Twips<QWidget> {
    Q_OBJECT
public:
    enum Style { Plain = 0, Push = 1, Latching = 2 };

    explicit uPanel3(QWidget* parent = nullptr);
    ~uPanel3() override;

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    // Plain, Push or Latching. (Hides QWidget::setStyle(QStyle*), which panels do not use.)
    void setStyle(int style);
    int ButtonStyle() const { return m_style; }
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }

    std::shared_ptr<Renderer> PanelRenderer() const { return m_renderer; }
    // Repaints at once; an empty renderer is ignored.
    void setPanelRenderer(std::shared_ptr<Renderer> renderer);
    QColor StateColour() const { return m_stateColour; }
    void setStateColour(const QColor& colour);
    QColor TextColour() const;
    // The colours the enabled panel's background runs between, in every look it draws (gradient
    // ends; for buttons also hovered and pressed): where its text must stay legible.
    QList<QColor> BackgroundShades() const;

    // Latching style: 0 released, non-zero pressed. A click flips it before Click is emitted.
    int PressedState() const { return m_pressedState; }
    void setPressedState(int state);

signals:
    void Click();
    void Resize();
    // button: 1 left, 2 right, 4 middle; shift: 1 Shift, 2 Ctrl, 4 Alt; x, y in twips.
    void MouseDown(int button, int shift, double x, double y);
    void MouseUp(int button, int shift, double x, double y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class uPanel3Accessible;
    void activate();
    void announceChecked();
    bool isButton() const { return m_style == Push || m_style == Latching; }

    QString m_caption;
    int m_style = Plain;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    std::shared_ptr<Renderer> m_renderer;
    QColor m_stateColour;
    int m_pressedState = 0;
    bool m_mouseDown = false; // left button went down on the panel
    bool m_mouseInside = false;
    bool m_hover = false;
};

// The keyboard focus frame of tiles, buttons and tabs: a 3-pixel ring in colour (the palette's
// highlight) with a dotted white line inside it, so the focus reads the same on every control.
void paintFocusFrame(QPainter& painter, const QRect& rect, const QColor& colour);

// How a panel's face is drawn at one moment.
struct PanelFace {
    bool button = false; // a push or latching button: bevelled, stronger gradient
    bool sunken = false;
    bool hover = false;
    bool enabled = true;
};

// Paints a panel's background, state band, bevel and border over the whole rectangle (opaque);
// returns the colour its caption takes. Panels and the tiles that draw themselves share it.
QColor paintPanelFace(QPainter& painter, const QRect& rect, const Renderer& look, const QColor& stateColour,
                      const PanelFace& face);
// The colours a face in this look runs between, in every state it is drawn in.
QList<QColor> panelBackgroundShades(const Renderer& look, bool button);

// Mouse button and modifier codes of the MouseDown/MouseUp events.
int panelButtonCode(Qt::MouseButton button);
int panelShiftCode(Qt::KeyboardModifiers modifiers);
