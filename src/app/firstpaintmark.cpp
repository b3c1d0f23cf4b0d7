#include "app/firstpaintmark.h"

#include <QApplication>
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
            // Written after the whole paint pass that this first tile's paint belongs to, ahead
            // of the work queued before it (the first connection attempts): that is not painting.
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

} // namespace

void installFirstPaintMark(QApplication& app) {
    if (qEnvironmentVariableIntValue("KONVEL_MARK_FIRST_PAINT") != 1)
        return;
    app.installEventFilter(new FirstPaintMark(&app));
}
