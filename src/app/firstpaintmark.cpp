#include "app/firstpaintmark.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "tile/endpointtile.h"

namespace {

// A tile of a drawn group (or anything inside one). The hidden templates, bound to no
// endpoint, do not count.
bool insideTile(const QObject* object) {
    for (; object; object = object->parent()) {
        if (const auto* tile = qobject_cast<const uEndPoint*>(object))
            return tile->Endpoint() != nullptr;
    }
    return false;
}

class FirstPaintMark : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && insideTile(watched)) {
            qApp->removeEventFilter(this);
            // Written after the whole paint pass that this first tile's paint belongs to.
            QTimer::singleShot(0, this, [] {
                std::fputs("first group painted\n", stderr);
                std::fflush(stderr);
            });
        }
        return false;
    }
};

} // namespace

void installFirstPaintMark(QApplication& app) {
    if (qEnvironmentVariableIntValue("KONVEL_MARK_FIRST_PAINT") != 1)
        return;
    app.installEventFilter(new FirstPaintMark(&app));
}
