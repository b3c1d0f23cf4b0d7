#include "app/debugconsole.h"

#include <QPlainTextEdit>

#include "support/debuglog.h"

DebugConsoleFeed::DebugConsoleFeed(QPlainTextEdit* console, QObject* parent)
    : QObject(parent)
    , m_console(console) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kBatchMs);
    connect(&m_timer, &QTimer::timeout, this, &DebugConsoleFeed::flush);
    if (m_console) {
        m_console->setMaximumBlockCount(kMaxLines);
        m_console->setLineWrapMode(QPlainTextEdit::NoWrap); // a cut line still fills one row only
    }
    m_attached = true;
    setDebugEcho([this](const QString& line) { take(line); });
}

DebugConsoleFeed::~DebugConsoleFeed() {
    detach();
}

void DebugConsoleFeed::detach() {
    if (m_attached)
        setDebugEcho({});
    m_attached = false;
}

void DebugConsoleFeed::take(const QString& line) {
    m_pending.append(cutForLog(line, kLineLimit));
    // Only the last kMaxLines can be shown: older ones are not even laid out (dropped in
    // batches, so a long burst does not move the list for every line).
    if (m_pending.size() >= 2 * kMaxLines)
        m_pending.remove(0, m_pending.size() - kMaxLines);
    if (!m_timer.isActive())
        m_timer.start();
}

void DebugConsoleFeed::flush() {
    m_timer.stop();
    if (m_pending.isEmpty())
        return;
    QStringList lines = std::exchange(m_pending, QStringList());
    if (lines.size() > kMaxLines)
        lines.remove(0, lines.size() - kMaxLines);
    if (m_console)
        m_console->appendPlainText(lines.join(QLatin1Char('\n')));
}
