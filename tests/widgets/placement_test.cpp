// Window placement through the HKEY_CURRENT_USER store file.
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "qtprint.h"

#include "outside/settingsstore.h"
#include "outside/widgets/windowplacement.h"

namespace {
// Checks that a window's place survives a trip through the settings store: SavePlacement writes
// left, top, width, height and a maximized flag as text under a key, and RestorePlacement reads
// them back into another widget. Some tests look at the stored text between the two steps, or
// write it themselves to feed in places that a save would not produce. The last test calls the
// clamping rule, pulledInside, directly with fixed rectangles, so it needs no real screen. Each
// test that touches the store adds its own subkey to this one, which keeps one test's values out
// of another's restore.
const QString kKey = QStringLiteral("Software\\Quillon\\Ondera Network v3\\Tools\\Konvel");
}

TEST(WindowPlacement, RoundTripThroughTheStoreFile) {
    const QString key = kKey + QStringLiteral("\\RoundTrip");
    {
        QWidget window;
        window.setGeometry(40, 50, 420, 310);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        WindowPlacement::SavePlacement(key, &window);
    }
    // Reading the hive file directly, not through the store, proves that the save has already
    // reached the disk by this point.
    QFile file(SettingsStore::hiveFilePath(Hive::HKEY_CURRENT_USER));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("WindowWidth=420"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("WindowMaximized=0")));

    QWidget restored;
    // Starts from a different geometry, so a restore that did nothing would fail the comparison
    // below.
    restored.setGeometry(0, 0, 100, 100);
    WindowPlacement::RestorePlacement(key, &restored);
    EXPECT_EQ(restored.geometry(), QRect(40, 50, 420, 310));
    EXPECT_FALSE(restored.windowState() & Qt::WindowMaximized);
}

TEST(WindowPlacement, APlacePartlyOffTheScreenIsSavedInsideIt) {
    const QString key = kKey + QStringLiteral("\\PartlyOff");
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    // Only the leftmost 101 pixel columns of the 420 wide window lie on the screen here.
    window.setGeometry(available.right() - 100, available.top() + 50, 420, 310);
    WindowPlacement::SavePlacement(key, &window);
    QWidget restored;
    WindowPlacement::RestorePlacement(key, &restored);
    // QRect::right() is left + width - 1, so a 420 wide window touching the right edge starts at
    // right - 419. The top already fits and stays.
    EXPECT_EQ(restored.geometry(), QRect(available.right() - 419, available.top() + 50, 420, 310));
}

TEST(WindowPlacement, MaximizedWindowKeepsItsNormalPlace) {
    const QString key = kKey + QStringLiteral("\\Maximized");
    {
        QWidget window;
        window.setGeometry(30, 40, 300, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.showMaximized();
        // The window system may apply the maximized state later, so saving before it arrives could
        // record an ordinary window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }, 2000));
        WindowPlacement::SavePlacement(key, &window);
    }
    auto& store = SettingsStore::instance();
    EXPECT_EQ(store.ReadRegistryString(Hive::HKEY_CURRENT_USER, key, QStringLiteral("WindowMaximized"), {}),
              QStringLiteral("1"));
    // 300 is the width from before maximizing; the full-screen width must not replace it.
    EXPECT_EQ(store.ReadRegistryString(Hive::HKEY_CURRENT_USER, key, QStringLiteral("WindowWidth"), {}),
              QStringLiteral("300"));

    QWidget restored;
    WindowPlacement::RestorePlacement(key, &restored);
    EXPECT_TRUE(restored.windowState() & Qt::WindowMaximized);
}

TEST(WindowPlacement, NothingSavedLeavesTheWindowAloneAndAPlaceOffScreenIsPulledInside) {
    QWidget window;
    window.setGeometry(10, 20, 200, 100);
    WindowPlacement::RestorePlacement(kKey + QStringLiteral("\\NeverSaved"), &window);
    EXPECT_EQ(window.geometry(), QRect(10, 20, 200, 100));

    const QString key = kKey + QStringLiteral("\\FarAway");
    auto& store = SettingsStore::instance();
    // The virtual geometry spans all screens of the desktop, so 5000 past its right edge is off
    // every one.
    const QRect screens = QGuiApplication::primaryScreen()->virtualGeometry();
    const struct {
        const char* name;
        QString value;
    } values[] = {{"WindowLeft", QString::number(screens.right() + 5000)},
                  {"WindowTop", QStringLiteral("0")},
                  {"WindowWidth", QStringLiteral("200")},
                  {"WindowHeight", QStringLiteral("100")}};
    for (const auto& v : values)
        store.WriteRegistryString(Hive::HKEY_CURRENT_USER, key, QString::fromLatin1(v.name), v.value);
    WindowPlacement::RestorePlacement(key, &window);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window.geometry(), QRect(available.right() - 199, available.top(), 200, 100))
        << "a place off every screen comes back at the nearest edge of the primary screen";

    // Puts back a known place, so the check below can tell an untouched window from one moved by
    // the previous restore.
    window.setGeometry(10, 20, 200, 100);
    // The other three values are still valid numbers: one unreadable value is enough to cancel the
    // whole restore.
    store.WriteRegistryString(Hive::HKEY_CURRENT_USER, key, QStringLiteral("WindowLeft"),
                              QStringLiteral("x7"));
    WindowPlacement::RestorePlacement(key, &window);
    EXPECT_EQ(window.geometry(), QRect(10, 20, 200, 100)) << "a damaged value restores nothing";
}

TEST(WindowPlacement, PulledInsideKeepsWhatFitsAndMovesOrShrinksTheRest) {
    const QRect area(0, 0, 1600, 1000);
    // Size is cut only when it exceeds the area; otherwise the place just moves. In the second
    // case the width 1600 fits only at x = 0, and the height 981 fits only up to y = 1000 - 981 =
    // 19.
    const struct {
        const char* what;
        QRect place;
        QRect expected;
    } cases[] = {
        {"inside stays", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
        {"below the bottom edge", QRect(700, 457, 1600, 981), QRect(0, 19, 1600, 981)},
        {"left of the screen", QRect(-500, 10, 400, 300), QRect(0, 10, 400, 300)},
        {"larger than the screen", QRect(-10, -10, 2000, 1400), QRect(0, 0, 1600, 1000)},
        {"far off to the right", QRect(9000, 9000, 300, 200), QRect(1300, 800, 300, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowPlacement::pulledInside(c.place, area), c.expected);
    }
}
