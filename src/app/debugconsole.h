#pragma once
// What the debug console shows of the log: every line the log writes, cut at kLineLimit
// characters, the last kMaxLines of them. Lines are gathered and added together a few times a
// second, so a flood of lines costs the window one layout per batch, not one per line.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QPlainTextEdit;

class DebugConsoleFeed : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kLineLimit = 4 * 1024;
    static constexpr int kMaxLines = 2000;
    static constexpr int kBatchMs = 100;

    // Takes over the log's echo for the console until destroyed or detach().
    explicit DebugConsoleFeed(QPlainTextEdit* console, QObject* parent = nullptr);
    ~DebugConsoleFeed() override;

    // Stops the echo; lines already taken are still shown by flush().
    void detach();
    // Adds the gathered lines now.
    void flush();
    // Lines taken and not yet shown.
    qsizetype pendingLines() const { return m_pending.size(); }

private:
    void take(const QString& line);

    QPointer<QPlainTextEdit> m_console;
    QStringList m_pending;
    QTimer m_timer;
    bool m_attached = false;
};
