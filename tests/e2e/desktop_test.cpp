// The real program on an X display with a window manager (Xvfb and openbox), driven as an
// operator drives it, with xdotool, and looked at through xprop and xwininfo. Skipped, saying
// why, where those tools are not installed.
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <optional>

#include "contrast.h"
#include "programworld.h"
#include "stationsim.h"

using namespace StationSim;

namespace {

const QString kTitle = QStringLiteral("Quillon Ondera Network Konvel v3");
const QString kProfile = QStringLiteral("Desk");

QString missingTools() {
    QStringList missing;
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            missing << QLatin1String(tool);
    return missing.join(QStringLiteral(", "));
}

// Waits while the test's own event loop runs (the simulated stations answer meanwhile).
bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

// A virtual screen of its own, on a display number the X server picks, with openbox on it.
// A desktop that does not come up (on a loaded machine openbox has once not taken the screen in
// 15 s) is torn down and started afresh, up to three times; the error says what each try saw.
class X11Desktop {
public:
    X11Desktop(int width, int height) {
        QStringList tries;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            const QString failure = bringUp(width, height);
            if (failure.isEmpty()) {
                error.clear();
                return;
            }
            tries << QStringLiteral("try %1: %2").arg(attempt).arg(failure);
            error = tries.join(QStringLiteral("; "));
            tearDown();
        }
    }

    ~X11Desktop() { tearDown(); }

    bool isReady() const { return error.isEmpty(); }
    QString display() const { return m_display; }

    // An X tool's standard output on this display; empty when it fails or hangs.
    QByteArray run(const QString& tool, const QStringList& arguments, int timeoutMs = 5000) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(env);
        p.start(tool, arguments);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished(1000);
            return QByteArray();
        }
        return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
    }

    void xdotool(const QStringList& arguments) const { run(QStringLiteral("xdotool"), arguments); }

    // The program's main window, once it is mapped.
    QString findWindow(const QString& title, int timeoutMs) const {
        QString id;
        waitFor(
            [&] {
                const QList<QByteArray> ids =
                    run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                    QStringLiteral("--name"), title})
                        .split('\n');
                id = QString::fromLatin1(ids.value(0).trimmed());
                return !id.isEmpty();
            },
            timeoutMs);
        return id;
    }

    bool isMaximized(const QString& window) const {
        const QByteArray state =
            run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")});
        return state.contains("_NET_WM_STATE_MAXIMIZED_VERT") &&
               state.contains("_NET_WM_STATE_MAXIMIZED_HORZ");
    }

    // Numbers of a CARDINAL property, of the root window when window is empty.
    QList<int> cardinals(const QString& window, const QString& property) const {
        QStringList args = window.isEmpty() ? QStringList{QStringLiteral("-root")}
                                            : QStringList{QStringLiteral("-id"), window};
        args << property;
        const QByteArray text = run(QStringLiteral("xprop"), args);
        QList<int> numbers;
        const qsizetype eq = text.indexOf('=');
        if (eq < 0)
            return numbers;
        for (const QByteArray& part : text.mid(eq + 1).split(','))
            numbers << part.trimmed().toInt();
        return numbers;
    }

    // The client area of a window on the screen, from xwininfo.
    QRect clientRect(const QString& window) const {
        const QString info =
            QString::fromLatin1(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}));
        const auto field = [&](const char* name) {
            const QRegularExpression re(QLatin1String(name) + QStringLiteral(":\\s*(-?\\d+)"));
            return re.match(info).captured(1).toInt();
        };
        return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                     field("Height"));
    }

    // The window with its frame, from the frame extents the window manager set.
    QRect frameRect(const QString& window) const {
        const QRect client = clientRect(window);
        const QList<int> e =
            cardinals(window, QStringLiteral("_NET_FRAME_EXTENTS")); // left, right, top, bottom
        if (e.size() != 4)
            return client;
        return client.adjusted(-e[0], -e[2], e[1], e[3]);
    }

    QRect workArea() const {
        const QList<int> w = cardinals(QString(), QStringLiteral("_NET_WORKAREA"));
        return w.size() >= 4 ? QRect(w[0], w[1], w[2], w[3]) : QRect();
    }

    // Waits until the window is maximized and has kept one place for a moment.
    bool settlesMaximized(const QString& window, int timeoutMs) const {
        QRect last;
        int steady = 0;
        return waitFor(
            [&] {
                const QRect now = frameRect(window);
                steady = isMaximized(window) && now == last ? steady + 1 : 0;
                last = now;
                return steady >= 3;
            },
            timeoutMs);
    }

private:
    // Empty when the screen is up and openbox manages it; otherwise what went wrong.
    QString bringUp(int width, int height) {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return QStringLiteral("Xvfb did not start");
        QByteArray out;
        QDeadlineTimer deadline(15000);
        while (!out.contains('\n') && !deadline.hasExpired() && m_server.state() == QProcess::Running)
            if (m_server.waitForReadyRead(200))
                out += m_server.readAllStandardOutput();
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (!ok)
            return QStringLiteral("Xvfb gave no display number");
        m_display = QStringLiteral(":%1").arg(number);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        // The window manager's own configuration and theme come from the system folders, not
        // from the test's private ones.
        env.remove(QStringLiteral("XDG_CONFIG_DIRS"));
        env.remove(QStringLiteral("XDG_DATA_DIRS"));
        m_wm.setProcessEnvironment(env);
        m_wm.setProcessChannelMode(QProcess::MergedChannels);
        m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QByteArray lastAnswer;
        const bool managed = waitFor(
            [&] {
                if (m_wm.state() == QProcess::NotRunning)
                    return true;
                lastAnswer =
                    run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
                return lastAnswer.contains(',');
            },
            15000);
        const QByteArray said = m_wm.readAll().trimmed().right(400);
        if (m_wm.state() == QProcess::NotRunning)
            return QStringLiteral("openbox ended (exit code %1) on %2, saying: %3")
                .arg(m_wm.exitCode())
                .arg(m_display, QString::fromLocal8Bit(said));
        if (!managed)
            return QStringLiteral(
                       "openbox did not take the screen %1 in 15 s (xprop: \"%2\"; openbox: \"%3\")")
                .arg(m_display, QString::fromLocal8Bit(lastAnswer.trimmed()), QString::fromLocal8Bit(said));
        return QString();
    }

    void tearDown() {
        for (QProcess* p : {&m_wm, &m_server}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QProcess m_server;
    QProcess m_wm;
    QString m_display;

public:
    QString error;
};

QByteArray endpoint(const char* element, const QByteArray& attributes, const SimStation* at,
                    const QByteArray& children = QByteArray()) {
    QByteArray xml = QByteArray("<") + element + " " + attributes + ">";
    if (at)
        xml += "<address>" + at->address().toUtf8() + "</address><port>" + QByteArray::number(at->port()) +
               "</port>";
    return xml + children + "</" + element + ">\n";
}

QByteArray groupFile(const QByteArray& name, const QByteArray& sources, const QByteArray& destinations) {
    return "<?xml version=\"1.0\"?>\n<GROUP name=\"" + name + "\">\n<Sources>\n" + sources +
           "</Sources>\n<Destinations>\n" + destinations + "</Destinations>\n</GROUP>\n";
}

QByteArray settings(const QByteArray& password) {
    return "[Display]\r\nMaxNumberOfTabs=3\r\n[Security]\r\nPassword=" + password +
           "\r\n[General]\r\nCloseControlAfterTake=0\r\n";
}

// The saved placement of the window, from the per-user store.
std::optional<QRect> savedPlace(const ProgramWorld& world) {
    QFile file(world.root() + QStringLiteral("/config/Quillon/Registry.ini"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    const auto value = [&](const char* key) {
        const QRegularExpression re(QStringLiteral("(?m)^") + QLatin1String(key) +
                                    QStringLiteral("=(-?\\d+)"));
        return re.match(text).captured(1).toInt();
    };
    return QRect(value("WindowLeft"), value("WindowTop"), value("WindowWidth"), value("WindowHeight"));
}

// A picture of a window as it is on the screen (ImageMagick's import); null when it fails.
QImage screenshot(const X11Desktop& desk, const QString& window) {
    return QImage::fromData(desk.run(QStringLiteral("import"),
                                     {QStringLiteral("-window"), window, QStringLiteral("png:-")}, 10000),
                            "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

int colourCount(const QImage& picture) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    return int(counts.size());
}

#define SKIP_WITHOUT_X11()                                                                                   \
    do {                                                                                                     \
        const QString missing = missingTools();                                                              \
        if (!missing.isEmpty())                                                                              \
            GTEST_SKIP() << "not installed: " << missing.toStdString() << " (scripts/setup installs them)";  \
    } while (false)

} // namespace

// Comes up maximized inside the work area although the saved place lies off the screen, stays
// maximized after a double-click on its title bar, carries its icon and desktop name, and an
// operator's close ends it with status 0 and saves a place on the screen.
TEST(Desktop, MaximizedInsideTheWorkAreaAndStaysSo) {
    SKIP_WITHOUT_X11();
    ASSERT_TRUE(QFileInfo(ProgramWorld::programPath()).isExecutable()) << "build the konvel target first";
    X11Desktop desk(1600, 1000);
    ASSERT_TRUE(desk.isReady()) << desk.error.toStdString();

    ProgramWorld world;
    ASSERT_TRUE(world.isValid());
    const QByteArray group =
        groupFile("Desk", endpoint("source", R"(name="Alpha" visible="1")", nullptr),
                  endpoint("destination", R"(name="Root" visible="1")", nullptr,
                           endpoint("destination", R"(name="Child" visible="1")", nullptr)));
    ASSERT_TRUE(world.writeFile(world.profileFolder(kProfile) + QStringLiteral("/desk.xml"), group));
    ASSERT_TRUE(
        world.writeFile(world.profileFolder(kProfile) + QStringLiteral("/Settings.ini"), settings("x")));
    ASSERT_TRUE(world.writeFile(world.root() + QStringLiteral("/config/Quillon/Registry.ini"),
                                "[Software/Quillon/Ondera Network v3/Tools/Konvel]\nWindowLeft=3100\n"
                                "WindowTop=2200\nWindowWidth=900\nWindowHeight=700\nWindowMaximized=0\n"));

    world.setDisplay(desk.display());
    world.start({QStringLiteral("/Profile=") + kProfile});
    ASSERT_TRUE(world.process().waitForStarted(10000));
    const QString window = desk.findWindow(kTitle, 20000);
    ASSERT_FALSE(window.isEmpty()) << "no window; stderr: " << world.standardError().toStdString();

    const QRect area = desk.workArea();
    ASSERT_TRUE(area.isValid());
    ASSERT_TRUE(desk.settlesMaximized(window, 10000)) << "not maximized";
    const QRect frame = desk.frameRect(window);
    EXPECT_TRUE(area.contains(frame))
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_GE(frame.width() * frame.height(), area.width() * area.height() * 9 / 10)
        << "covers the work area";

    // The desktop's view of the program.
    const QByteArray icon = desk.run(QStringLiteral("xprop"),
                                     {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ICON")}, 10000);
    EXPECT_TRUE(icon.contains("Icon (64 x 64)")) << "no window icon";
    EXPECT_TRUE(desk.run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_CLASS")})
                    .contains("\"konvel\""));

    // The title bar's double-click would restore the window down; it comes back maximized.
    desk.xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x()),
                  QString::number(frame.top() + (desk.clientRect(window).top() - frame.top()) / 2),
                  QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                  QStringLiteral("--delay"), QStringLiteral("120"), QStringLiteral("1")});
    QTest::qWait(500);
    EXPECT_TRUE(desk.settlesMaximized(window, 10000)) << "not maximized after the double-click";
    EXPECT_TRUE(area.contains(desk.frameRect(window)));

    // File, Exit from the keyboard.
    desk.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    desk.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("200"),
                  QStringLiteral("alt+f"), QStringLiteral("x")});
    ASSERT_TRUE(waitFor([&] { return world.process().state() == QProcess::NotRunning; }, 15000))
        << "File, Exit did not end the program";
    EXPECT_EQ(world.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(world.process().exitCode(), 0);

    const std::optional<QRect> saved = savedPlace(world);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(QRect(0, 0, 1600, 1000).contains(*saved))
        << "saved " << saved->x() << "," << saved->y() << " " << saved->width() << "x" << saved->height();
}

// On a 1024x768 screen, a group taller than the screen: the operator re-routes with the keyboard
// alone (a source, Space, a destination, Space, Select Items, the password, Take Control), after
// reaching the last destination tile by scrolling the picture with the wheel and clicking it.
TEST(Desktop, KeyboardRerouteAndTheLastTileOfATallGroup) {
    SKIP_WITHOUT_X11();
    ASSERT_TRUE(QFileInfo(ProgramWorld::programPath()).isExecutable()) << "build the konvel target first";
    X11Desktop desk(1024, 768);
    ASSERT_TRUE(desk.isReady()) << desk.error.toStdString();

    StationSimulator simulator;
    auto add = [&](const QString& name, const QString& address) {
        StationConfig config;
        config.name = name;
        config.mode = 2;
        config.address = address;
        QString error;
        SimStation* s = simulator.addStation(config, &error);
        EXPECT_NE(s, nullptr) << error.toStdString();
        return s;
    };
    // The source at an address of its own: a destination is never routed to its own address.
    SimStation* source = add(QStringLiteral("Studio"), QStringLiteral("127.0.0.2"));
    constexpr int kChildren = 12;
    QList<SimStation*> children;
    for (int i = 1; i <= kChildren; ++i)
        children << add(QStringLiteral("Dest %1").arg(i), QStringLiteral("127.0.0.1"));
    ASSERT_FALSE(::testing::Test::HasFailure());

    QByteArray sources = endpoint("source", R"(name="Studio" visible="1" mode="OnderaNet35")", source);
    for (int i = 1; i <= 30; ++i) // a source column longer than the screen
        sources += endpoint("source", "name=\"Spare " + QByteArray::number(i) + "\" visible=\"1\"", nullptr);
    QByteArray stack;
    for (int i = 0; i < kChildren; ++i)
        stack +=
            endpoint("destination",
                     "name=\"Dest " + QByteArray::number(i + 1) + "\" visible=\"1\" mode=\"OnderaNet35\"",
                     children[i]);
    const QByteArray destinations =
        endpoint("destination", R"(name="Rack" visible="1" childorientation="Vertical")", nullptr, stack);

    ProgramWorld world;
    ASSERT_TRUE(world.isValid());
    const QByteArray password = "Keys-4410";
    ASSERT_TRUE(world.writeFile(world.profileFolder(kProfile) + QStringLiteral("/tall.xml"),
                                groupFile("Tall", sources, destinations)));
    ASSERT_TRUE(
        world.writeFile(world.profileFolder(kProfile) + QStringLiteral("/Settings.ini"), settings(password)));
    world.setDisplay(desk.display());
    // With the debug log, which tells what the keys and the click reached; its console takes
    // 1500 twips and a 60 twip gap above the window's bottom edge.
    world.start({QStringLiteral("/DEBUG=MAX"), QStringLiteral("/Profile=") + kProfile});
    ASSERT_TRUE(world.process().waitForStarted(10000));
    const QString window = desk.findWindow(kTitle, 20000);
    ASSERT_FALSE(window.isEmpty()) << "no window; stderr: " << world.standardError().toStdString();
    ASSERT_TRUE(desk.settlesMaximized(window, 10000));
    const auto logTail = [&] {
        const QByteArray log = world.logBytes();
        return log.right(4000).toStdString();
    };

    // Every station linked and asked for its status: the tiles take clicks now.
    QList<SimStation*> all = children;
    all << source;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const SimStation* s : all)
                if (!s->receivedBytes().contains("get sys nm"))
                    return false;
            return true;
        },
        20000))
        << "not every station was linked";
    for (SimStation* s : all)
        s->clearTranscript();

    desk.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    QTest::qWait(500);
    const auto keys = [&](const QStringList& names) {
        QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("250")};
        desk.xdotool(args + names);
        QTest::qWait(300);
    };
    // The focus starts on the group tabs: Tab reaches the first source, Tab again the first
    // destination (the rack), Down its first child.
    // Each step waits for the panel to have done the one before: on a loaded machine keys sent
    // while it is still busy may reach it before it has the focus where the last key put it.
    const auto clicks = [&](const char* unit) {
        return world.logBytes().count(QByteArray("Finish ") + unit);
    };
    keys({QStringLiteral("Tab"), QStringLiteral("space")});
    ASSERT_TRUE(waitFor([&] { return clicks("ctlSource_Click") >= 1; }, 10000)) << logTail();
    keys({QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("space")});
    ASSERT_TRUE(waitFor([&] { return clicks("ctlEndPoint_Click") >= 1; }, 10000)) << logTail();

    // The last child lies below the screen: the wheel scrolls the picture to its end, where the
    // tile sits in the picture's bottom margin, its left edge on the rack's centre line.
    const QRect client = desk.clientRect(window);
    const int picLeft = client.left() + 3440 / 15;
    const int picRight = client.right() - 240 / 15;
    const int picBottom = client.bottom() - (1245 + 1560) / 15;
    const int scrollBar = 16;
    const int lastX = picLeft + (picRight - picLeft - scrollBar) / 2 + 50;
    const int lastY = picBottom - 4 - 1455 / 30;
    // A loaded machine may not have scrolled all the way when the click comes: a click that hit
    // no tile is tried again after more wheel turns (at the end of the picture they do nothing).
    bool lastClicked = false;
    for (int attempt = 0; attempt < 3 && !lastClicked; ++attempt) {
        desk.xdotool({QStringLiteral("mousemove"), QString::number((picLeft + picRight) / 2),
                      QString::number(picBottom - 150)});
        desk.xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("40"),
                      QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("5")});
        QTest::qWait(300 + 700 * attempt);
        desk.xdotool({QStringLiteral("mousemove"), QString::number(lastX), QString::number(lastY),
                      QStringLiteral("click"), QStringLiteral("1")});
        lastClicked = waitFor([&] { return clicks("ctlEndPoint_Click") >= 2; }, 5000);
    }
    ASSERT_TRUE(lastClicked) << logTail();
    QTest::qWait(300);

    // Select Items, the password, then Take Control.
    keys({QStringLiteral("Tab"), QStringLiteral("space")});
    const QString prompt = desk.findWindow(QStringLiteral("Input password"), 10000);
    ASSERT_FALSE(prompt.isEmpty()) << "no password prompt; the log ends:\n" << logTail();
    desk.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), prompt});
    desk.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                  QString::fromLatin1(password)});
    keys({QStringLiteral("Return")});
    QTest::qWait(500);
    desk.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    keys({QStringLiteral("Tab"), QStringLiteral("space")});

    const QByteArray command = "CFG SYS NM,";
    const bool routed = waitFor(
        [&] {
            return children.first()->receivedBytes().contains(command) &&
                   children.last()->receivedBytes().contains(command);
        },
        10000);
    EXPECT_TRUE(routed) << "first: " << escapeBytes(children.first()->receivedBytes()).toStdString()
                        << "\nlast: " << escapeBytes(children.last()->receivedBytes()).toStdString()
                        << "\nthe log ends:\n"
                        << logTail();
    for (int i = 1; i < kChildren - 1; ++i)
        EXPECT_FALSE(children[i]->receivedBytes().contains(command)) << "Dest " << i + 1 << " was not marked";

    // The focus stayed on "Take Control" (the profile keeps it unlocked): Space takes again. The
    // marks went with the first take, so the log tells: a second "Take Control" ran.
    ASSERT_TRUE(waitFor([&] { return clicks("pnlTakeControl_Click") >= 1; }, 10000)) << logTail();
    keys({QStringLiteral("space")});
    EXPECT_TRUE(waitFor([&] { return clicks("pnlTakeControl_Click") >= 2; }, 10000))
        << "the focus left \"Take Control\"; the log ends:\n"
        << logTail();

    desk.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    keys({QStringLiteral("alt+f"), QStringLiteral("x")});
    EXPECT_TRUE(waitFor([&] { return world.process().state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(world.process().exitCode(), 0);
}

// The desktop entry passes the validator without a hint, and the icon ships in several sizes
// and as a scalable picture, all installed under the names the entry uses.
TEST(Desktop, EntryValidatesAndTheIconShipsInEverySize) {
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "not installed: desktop-file-validate (scripts/setup installs it)";
    const QString entry = QStringLiteral(KONVEL_RESOURCES_DIR "/konvel.desktop");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(validator, {entry});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAll().trimmed(), QByteArray()) << "errors or hints";

    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\nIcon=konvel\n"));
    EXPECT_TRUE(text.contains("\nStartupWMClass=konvel\n"));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage icon(QStringLiteral(KONVEL_RESOURCES_DIR "/icons/konvel-%1.png").arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size));
    }
    QFile svg(QStringLiteral(KONVEL_RESOURCES_DIR "/icons/konvel.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg"));
}

// Under the desktop's light look and under GTK's dark theme, at 1366x768: every text of the
// chrome's menu bar and status strip stands out from its background by 4.5:1 on the screen, and
// the button row is where the first paint put it twelve seconds later.
TEST(Desktop, ChromeLegibleUnderLightAndDarkThemesAndTheButtonRowSteady) {
    SKIP_WITHOUT_X11();
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        GTEST_SKIP() << "not installed: import (ImageMagick; scripts/setup installs it)";
    ASSERT_TRUE(QFileInfo(ProgramWorld::programPath()).isExecutable()) << "build the konvel target first";
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platformthemes/libqgtk3.so")))
        GTEST_SKIP() << "not installed: qt6-gtk-platformtheme (scripts/setup installs it)";
    const struct {
        const char* name;
        QList<std::pair<QString, QString>> environment;
    } themes[] = {
        {"light", {}},
        {"GTK dark",
         {{QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3")},
          {QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita:dark")}}},
    };
    for (const auto& theme : themes) {
        SCOPED_TRACE(theme.name);
        X11Desktop desk(1366, 768);
        ASSERT_TRUE(desk.isReady()) << desk.error.toStdString();
        StationSimulator simulator;
        StationConfig config;
        config.name = QStringLiteral("Studio");
        config.mode = 2;
        config.address = QStringLiteral("127.0.0.2");
        QString error;
        SimStation* studio = simulator.addStation(config, &error);
        ASSERT_TRUE(studio) << error.toStdString();

        ProgramWorld world;
        ASSERT_TRUE(world.isValid());
        const QByteArray group =
            groupFile("Themes", endpoint("source", R"(name="Studio" visible="1" mode="OnderaNet35")", studio),
                      endpoint("destination", R"(name="Root" visible="1")", nullptr,
                               endpoint("destination", R"(name="Child" visible="1")", nullptr)));
        ASSERT_TRUE(world.writeFile(world.profileFolder(kProfile) + QStringLiteral("/themes.xml"), group));
        ASSERT_TRUE(
            world.writeFile(world.profileFolder(kProfile) + QStringLiteral("/Settings.ini"), settings("x")));
        world.setDisplay(desk.display());
        for (const auto& [name, value] : theme.environment)
            world.setEnvironment(name, value);
        world.start({QStringLiteral("/Profile=") + kProfile});
        ASSERT_TRUE(world.process().waitForStarted(10000));
        const QString window = desk.findWindow(kTitle, 20000);
        ASSERT_FALSE(window.isEmpty()) << "no window; stderr: " << world.standardError().toStdString();

        // The first picture that shows the button row, then one twelve seconds later: the row
        // (the bottom left corner of the window: the buttons, the clock strip, the status strip
        // without its counts) is the same.
        const auto buttonRow = [](const QImage& shot) {
            return shot.copy(QRect(0, shot.height() - 110, 300, 110));
        };
        QImage first;
        ASSERT_TRUE(waitFor(
            [&] {
                first = screenshot(desk, window);
                return !first.isNull() && colourCount(buttonRow(first)) > 20;
            },
            20000))
            << "the button row never showed";
        QTest::qWait(12000);
        const QImage later = screenshot(desk, window);
        ASSERT_EQ(later.size(), first.size()) << "the window changed size";
        EXPECT_TRUE(buttonRow(later) == buttonRow(first)) << "the button row moved";

        // The menu bar's captions and the status strip's station count.
        ASSERT_TRUE(waitFor([&] { return studio->receivedBytes().contains("get sys nm"); }, 10000));
        const QImage shot = screenshot(desk, window);
        const QImage menu = shot.copy(QRect(0, 0, 260, 20));
        const QImage counts = shot.copy(QRect(shot.width() / 2, shot.height() - 20, shot.width() / 2, 18));
        EXPECT_GT(colourCount(counts), 4) << "no station count in the status strip";
        EXPECT_GE(Contrast::ofText(menu), Contrast::kBodyText) << "menu bar";
        EXPECT_GE(Contrast::ofText(counts), Contrast::kBodyText) << "status strip";
        if (::testing::Test::HasFailure())
            shot.save(QStringLiteral("%1/desktop-%2.png")
                          .arg(QStringLiteral(KONVEL_BINARY_DIR),
                               QString::fromLatin1(theme.name).replace(QLatin1Char(' '), QLatin1Char('-'))));

        desk.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        desk.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("200"),
                      QStringLiteral("alt+f"), QStringLiteral("x")});
        EXPECT_TRUE(waitFor([&] { return world.process().state() == QProcess::NotRunning; }, 15000));
    }
}
