// A keystroke in the find bar, from the key to the paint that follows, over a group of 100, 1,000
// and 5,000 destination tiles (and ten sources) on the picture of a maximized window: the text
// matched against every tile's name, address and second line, the looks set, the count shown.
// The reference does the same work by hand: a plain line edit whose every change runs the same
// case-insensitive contains over the same strings and repaints the bare widgets, laid out where
// the tiles lie on the same picture, whose look changed. The keys type "leaf 12" and take it
// back again, one key an iteration.

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

#include "benchmain.h"
#include "endpoint/endpoint.h"
#include "endpoint/group.h"
#include "groups/cgroups.h"
#include "mainwindow/findbar.h"
#include "mainwindow/groupview.h"
#include "mainwindow/picturearea.h"
#include "outside/systeminfo.h"
#include "outside/widgets/scrolledcanvas.h"
#include "tile/endpointtile.h"
#include "viewregions.h"

namespace {

class OneGroup : public iGroupList {
public:
    int GroupCount() const override { return group ? 1 : 0; }
    cGroup* GroupAt(int index) const override { return index == 1 ? group.get() : nullptr; }
    std::unique_ptr<cGroup> group;
};

// Ten sources; a display root with ten branches sharing the destinations, each with an address
// and a port (displays: no link is made).
QByteArray groupXml(int destinations) {
    QByteArray xml = "<group name=\"Find\"><sources>";
    for (int i = 1; i <= 10; ++i)
        xml += "<source name=\"Source " + QByteArray::number(i) + "\" visible=\"1\"/>";
    xml += "</sources><destinations><destination name=\"Root\" visible=\"1\">";
    const int leaves = destinations - 11;
    for (int b = 0; b < 10; ++b) {
        xml += "<destination name=\"Branch " + QByteArray::number(b) + "\" visible=\"1\">";
        for (int l = b; l < leaves; l += 10)
            xml += "<destination name=\"Leaf " + QByteArray::number(l) + "\" visible=\"1\"><address>127.0." +
                   QByteArray::number(l / 250) + "." + QByteArray::number(l % 250 + 1) + "</address><port>" +
                   QByteArray::number(20000 + l) + "</port></destination>";
        xml += "</destination>";
    }
    return xml + "</destination></destinations></group>";
}

// The keys: "leaf 12" typed, then taken back.
const QString kTyped = QStringLiteral("leaf 12");

struct Surface {
    Surface() {
        ViewRegions regions = buildViewRegions(window, &groups, kMaximizedRegions);
        picDests = regions.picDests;
        view = std::move(regions.view);
        window.show();
    }
    OneGroup groups;
    QWidget window;
    uPictureArea* picDests = nullptr;
    std::unique_ptr<GroupView> view;
};

Surface* g_surface = nullptr;

void drawGroup(int destinations) {
    g_surface->groups.group = std::make_unique<cGroup>();
    g_surface->groups.group->LoadXml(groupXml(destinations), QStringLiteral("find.xml"));
    g_surface->view->DrawGroup(1);
    g_surface->view->finishDrawing(); // a large group is drawn in slices: all of it
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void clearGroup() {
    g_surface->view->ClearTiles();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Types one key an iteration into the field (a letter, or Backspace on the way back) and runs
// the paint it asked for.
void typeKeys(benchmark::State& state, QLineEdit* field) {
    QApplication::processEvents();
    g_surface->window.repaint();
    int at = 0;
    double worst = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        const int len = int(kTyped.size());
        if (at < len)
            QTest::keyClick(field, kTyped.at(at).toLatin1());
        else
            QTest::keyClick(field, Qt::Key_Backspace);
        at = (at + 1) % (2 * len);
        QApplication::processEvents(); // the paint the looks asked for
        worst = std::max(worst, clock.nsecsElapsed() / 1e6);
    }
    state.counters["worst_ms"] = worst;
}

void BM_FindKeystroke(benchmark::State& state) {
    drawGroup(int(state.range(0)));
    FindBar bar(g_surface->view.get(), g_surface->picDests, &g_surface->window, &g_surface->window);
    bar.open();
    typeKeys(state, bar.field());
    state.counters["tiles"] = double(bar.tileCount());
    bar.close();
    clearGroup();
}

// A bare widget where a tile lies: its panel, two lines and the same looks, painted by hand.
class BareTile : public QWidget {
public:
    BareTile(QWidget* parent, const QRect& place, const QString& name, const QString& address,
             const QString& second)
        : QWidget(parent)
        , name(name)
        , address(address)
        , second(second) {
        setGeometry(place);
        setAttribute(Qt::WA_OpaquePaintEvent);
        show();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(236, 233, 216));
        p.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignHCenter | Qt::AlignTop, name);
        p.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignHCenter | Qt::AlignBottom, second);
        paintFindLook(p, rect(), look);
    }
    QString name, address, second;
    FindLook look = FindLook::Plain;
};

void BM_BareFindKeystroke(benchmark::State& state) {
    // Where the tiles lie, with their strings; no tile is left there.
    drawGroup(int(state.range(0)));
    struct Place {
        QRect rect;
        QWidget* canvas;
        QString name, address, second;
    };
    std::vector<Place> places;
    // In the surfaces' own coordinates: a tile may lie in a container of its surface.
    const auto keep = [&](const uEndPoint* t, QWidget* canvas) {
        if (!t || t->isHidden())
            return;
        const cEndpoint* r = t->Endpoint();
        places.push_back({QRect(t->mapTo(canvas, QPoint(0, 0)), t->size()), canvas, t->lblName()->text(),
                          r->IPAddress() + QLatin1Char(':') + QString::number(r->IPPort()),
                          t->lblSource()->text()});
    };
    for (int i = 1; i <= g_surface->view->highestSourceIndex(); ++i)
        keep(g_surface->view->sourceTile(i), g_surface->view->sourceView()->canvas());
    for (int n = 2; n <= g_surface->view->highestDestinationIndex(); ++n)
        keep(g_surface->view->destinationTile(n), g_surface->picDests->canvas());
    clearGroup();

    std::vector<std::unique_ptr<BareTile>> tiles;
    for (const Place& p : places)
        tiles.push_back(std::make_unique<BareTile>(p.canvas, p.rect, p.name, p.address, p.second));
    QLineEdit field(&g_surface->window);
    QLabel count(&g_surface->window);
    field.show();
    count.show();
    QObject::connect(&field, &QLineEdit::textChanged, [&](const QString& text) {
        int matches = 0;
        for (const auto& t : tiles) {
            const bool matched = !text.isEmpty() && (t->name.contains(text, Qt::CaseInsensitive) ||
                                                     t->second.contains(text, Qt::CaseInsensitive) ||
                                                     t->address.contains(text, Qt::CaseInsensitive));
            matches += matched ? 1 : 0;
            const FindLook look = text.isEmpty() ? FindLook::Plain
                                  : matched      ? FindLook::Match
                                                 : FindLook::Dimmed;
            if (look != t->look) {
                t->look = look;
                t->update();
            }
        }
        count.setText(text.isEmpty() ? QString() : FindBar::countText(matches, int(tiles.size())));
    });
    typeKeys(state, &field);
    state.counters["tiles"] = double(tiles.size());
}

BENCHMARK(BM_FindKeystroke)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();
BENCHMARK(BM_BareFindKeystroke)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    SystemInfo::PlainEventLoop plainLoop;
    QApplication app(argc, argv);
    plainLoop.release();
    BenchTileHost host;
    setTileHost(&host);
    Surface surface;
    g_surface = &surface;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    surface.view.reset();
    setTileHost(nullptr);
    return 0;
}
