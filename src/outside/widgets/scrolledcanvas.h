#pragma once
// A scroll area over a canvas widget whose children keep their own coordinates. The canvas is
// always at least as large as the visible area and grows to the content size it is given; scroll
// bars (and the mouse wheel) appear only while the content is larger than the area. The frame,
// the viewport and the canvas draw nothing, so the parent's look shows through.

#include <QScrollArea>
#include <QSize>

class ScrolledCanvas : public QScrollArea {
    Q_OBJECT
public:
    // Takes the canvas (a plain widget when none is given).
    explicit ScrolledCanvas(QWidget* parent = nullptr, QWidget* canvas = nullptr);
    ~ScrolledCanvas() override;

    QWidget* canvas() const { return m_canvas; }
    // The smallest canvas the content needs, in pixels; the canvas is never smaller than the
    // area left for it.
    void setContentSize(const QSize& pixels);
    QSize contentSize() const { return m_content; }
    // The canvas size for a content size in an area of the given outer size: a scroll bar takes
    // its room only when its direction needs it.
    QSize fittedCanvasSize(const QSize& content, const QSize& area) const;
    // What is seen of the canvas: the area less the scroll bars the content needs.
    QSize visibleSize() const { return roomFor(m_content, size()); }
    // Moves and sizes the area and fits the canvas at once, also while hidden (when Qt holds
    // back the resize event until the area is shown).
    void setAreaGeometry(const QRect& geometry);

signals:
    void canvasResized();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize roomFor(const QSize& content, const QSize& area) const;
    void fit();

    QWidget* m_canvas = nullptr;
    QSize m_content{0, 0};
};
