// The bare reference for start-up: a minimal Qt program that shows a maximized window with 110
// tiles (plain widgets with two labels, 10 sources in two columns and 100 destinations in rows),
// and says so on standard error once the first tile has been painted, as the panel does with
// KONVEL_MARK_FIRST_PAINT=1. bench/startup-window.sh measures both from outside.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        const QObject* parent = watched->parent();
        const bool tile = watched->objectName() == QLatin1String("tile") ||
                          (parent && parent->objectName() == QLatin1String("tile"));
        if (tile) {
            qApp->removeEventFilter(this);
            // After the whole paint pass, which the first tile's paint is part of, and ahead of
            // anything queued before it, as the panel marks it.
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
        }
        return false;
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        std::fputs("first group painted\n", stderr);
        std::fflush(stderr);
        return true;
    }
};

QWidget* tile(QWidget* parent, const QString& name, int x, int y) {
    auto* t = new QWidget(parent);
    t->setObjectName(QStringLiteral("tile"));
    t->setGeometry(x, y, 101, 89);
    t->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(t);
    layout->addWidget(new QLabel(name, t));
    layout->addWidget(new QLabel(QStringLiteral("Not Connected"), t));
    return t;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstPaint mark;
    app.installEventFilter(&mark);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    for (int i = 0; i < 10; ++i)
        tile(&window, QStringLiteral("S%1").arg(i + 1), 10 + (i % 2) * 105, 40 + (i / 2) * 42);
    for (int i = 0; i < 100; ++i)
        tile(&window, QStringLiteral("D%1").arg(i + 1), 240 + (i % 12) * 105, 40 + (i / 12) * 95);
    window.showMaximized();
    return app.exec();
}
