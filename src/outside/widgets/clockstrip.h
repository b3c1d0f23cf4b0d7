#pragma once
// A strip along the bottom of a window that shows the time and holds child buttons.

#include <QTimer>
#include <memory>

#include "outside/widgets/renderer.h"
#include "outside/widgets/twips.h"

class uClockStrip : public Twips<QWidget> {
    Q_OBJECT
public:
    explicit uClockStrip(QWidget* parent = nullptr);
    ~uClockStrip() override;

    std::shared_ptr<Renderer> StripRenderer() const { return m_renderer; }
    // The time text shown at the right end.
    QString clockText() const;
    // The bold face the time is shown in.
    QFont clockFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<Renderer> m_renderer;
    QTimer m_tick;
};
