#include "outside/widgets/clockstrip.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTime>

#include "outside/widgets/accessibility.h"

namespace {
constexpr int kClockWidth = 90; // px reserved at the right end for the time
}

uClockStrip::uClockStrip(QWidget* parent)
    : Twips<QWidget>(parent)
    , m_renderer(RendererFactory().NewRenderer()) {
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this,
            [this] { update(QRect(width() - kClockWidth, 0, kClockWidth, height())); });
    m_tick.start();
    setAccessibleRole(this, QAccessible::ToolBar);
}

uClockStrip::~uClockStrip() = default;

QFont uClockStrip::clockFont() const {
    QFont f = font();
    f.setBold(true);
    return f;
}

QString uClockStrip::clockText() const {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

void uClockStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    const QColor panel = m_renderer->PanelColour();
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, panel.lighter(108));
    gradient.setColorAt(1, panel.darker(110));
    p.fillRect(r, gradient);
    p.setPen(m_renderer->BorderColour());
    p.drawLine(r.topLeft(), r.topRight());

    p.setFont(clockFont());
    p.setPen(m_renderer->TextColour());
    p.drawText(QRect(r.right() - kClockWidth, r.top(), kClockWidth - 8, r.height()),
               Qt::AlignRight | Qt::AlignVCenter, clockText());
}
