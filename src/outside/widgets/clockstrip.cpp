#include "outside/widgets/clockstrip.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTime>

#include "outside/widgets/accessibility.h"

namespace {
constexpr int kClockWidth = 90; // px reserved at the right end for the time
constexpr int kPastTheSecondMs = 5; // the repaint comes just after the second turns, never before

int msToNextSecond() {
    return 1000 - QTime::currentTime().msec() + kPastTheSecondMs;
}
} // namespace

uClockStrip::uClockStrip(QWidget* parent)
    : Twips<QWidget>(parent)
    , m_renderer(RendererFactory().NewRenderer()) {
    // The time shown turns with the second: each tick is set for just past the next whole second,
    // not a free-running second that could show the last one for most of the next.
    m_tick.setSingleShot(true);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        update(QRect(width() - kClockWidth, 0, kClockWidth, height()));
        m_tick.start(msToNextSecond());
    });
    m_tick.start(msToNextSecond());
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
