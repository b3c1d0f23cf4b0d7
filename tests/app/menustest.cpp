/*
 * Triggers the main window's menu commands and keys and checks what they leave in the settings
 * file, the controls and the recorded desktop calls. RunningWindow sets up the world, installs the
 * group files and puts the profile on the command line, so it has to stand before frmMain, whose
 * Form_Load starts on that profile. The tests then trigger the window's actions directly and read
 * back the file text or the lists in world.op. Each test unloads the window at its end, by
 * Form_Unload or through Exit, and the window, declared last, is destroyed before the world.
 */
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/frmmain.h"
#include "dialogs/about.h"
#include "mainwindow/groupview.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/tabstrip3.h"
#include "profile/settings.h"
#include "shellworld.h"
#include "testworld.h"
#include "tile/endpointtile.h"

namespace {

QString settingsFile(const QString& profile) {
    return cSettings::settingsFilePath(profile);
}

// A failed ASSERT returns from this helper, not from the calling test. The text is flushed when
// the local QFile is destroyed, so it is on disk before the caller triggers a reload.
void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A running window on a profile with the given number of copies of a small group file.
struct RunningWindow {
    // The world member is already built when this body runs. With groups = 4 the profile gets
    // g1.xml to g4.xml, all copies of one fixture, so the tests can tell the groups apart by index
    // and not by content.
    explicit RunningWindow(int groups) {
        profile = ShellWorld::uniqueProfile(QStringLiteral("Menus"));
        for (int i = 1; i <= groups; ++i)
            TestWorld::installGroupFile(profile, QStringLiteral("groups/fixtures/alpha.xml"),
                                        QStringLiteral("g%1.xml").arg(i));
        AppServices::instance().setRawCommandLine(QStringLiteral("/Profile=") + profile);
    }
    ShellWorld world;
    QString profile;
};

} // namespace

TEST(Menus, CaptionsAndAccessKeysInOrder) {
    RunningWindow run(1);
    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    QStringList captions;
    // Every top-level action has to carry a menu here. Its items follow it directly in the list
    // and separators become "-", so one comparison fixes the order, the grouping and the access
    // keys.
    for (QAction* menu : window.menuBar()->actions()) {
        captions << menu->text();
        for (QAction* item : menu->menu()->actions())
            captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    }
    EXPECT_EQ(captions, (QStringList{QStringLiteral("&File"), QStringLiteral("E&xit"),
                                     QStringLiteral("&Settings"), QStringLiteral("Close control after Take"),
                                     QStringLiteral("-"), QStringLiteral("&Edit Settings"),
                                     QStringLiteral("&Reload Settings"), QStringLiteral("-"),
                                     QStringLiteral("&Open Settings Folder"), QStringLiteral("&Take"),
                                     QStringLiteral("&Undo Take"), QStringLiteral("Take &History\u2026"),
                                     QStringLiteral("Save &Salvo\u2026"), QStringLiteral("&Salvos\u2026"),
                                     QStringLiteral("&Help"), QStringLiteral("&About")}));
    EXPECT_TRUE(window.mnuCloseControlAfterTake->isCheckable());
    window.Form_Unload();
}

// Form_Load must already have left the switch in the file, as the first assertion requires. The
// first trigger turns 0 into 1 and must keep the other keys; the second turns it back to 0.
TEST(Menus, CloseControlAfterTakeTwiceReturnsCheckAndFileToTheirFirstState) {
    RunningWindow run(1);
    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    const QString path = settingsFile(run.profile);
    const QString first = ShellWorld::fileText(path);
    ASSERT_TRUE(first.contains(QStringLiteral("CloseControlAfterTake=0")));

    window.mnuCloseControlAfterTake->trigger();
    EXPECT_TRUE(window.mnuCloseControlAfterTake->isChecked());
    EXPECT_TRUE(window.mclsSettings->CloseControlAfterTake());
    const QString second = ShellWorld::fileText(path);
    EXPECT_TRUE(second.contains(QStringLiteral("CloseControlAfterTake=1")));
    EXPECT_TRUE(second.contains(QStringLiteral("MaxNumberOfTabs=3")));
    EXPECT_TRUE(second.contains(QStringLiteral("Password=lumen")));

    // Written again even though the file is then as it was at first.
    QFile::remove(path);
    // With the file gone, the write has to rebuild it from the values in memory. Comparing the
    // whole text, not just the switch, also fixes the order of sections and keys.
    window.mnuCloseControlAfterTake->trigger();
    EXPECT_FALSE(window.mnuCloseControlAfterTake->isChecked());
    EXPECT_EQ(ShellWorld::fileText(path), first);
    window.Form_Unload();
}

// Four groups against the default limit of 3 tabs give 3 tabs at first, so a raised limit shows up
// as a fourth tab.
TEST(Menus, ReloadSettingsAppliesEditedValuesAndRewritesADeletedFile) {
    RunningWindow run(4);
    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    ASSERT_EQ(window.tbsGroups->TabCount(), 3);
    const QString path = settingsFile(run.profile);

    writeFile(path, "[Display]\r\nMaxNumberOfTabs=25\r\n[Security]\r\nPassword=New One\r\n"
                    "[General]\r\nCloseControlAfterTake=1\r\n");
    window.mnuReloadSettings->trigger();
    EXPECT_EQ(window.tbsGroups->TabCount(), 4); // bounded to 10, then to the four groups
    EXPECT_EQ(window.mclsSettings->Password(), QStringLiteral("New One"));
    EXPECT_TRUE(window.mnuCloseControlAfterTake->isChecked());
    // The bounded value is written back: 25 in the edited file becomes 10 after the reload.
    EXPECT_TRUE(ShellWorld::fileText(path).contains(QStringLiteral("MaxNumberOfTabs=10")));
    EXPECT_EQ(window.CurrentGroupIndex, 1);

    QFile::remove(path);
    // A missing file is no error for a reload: the values return to the defaults, the file is
    // written anew, and the tab count falls from 4 to 3.
    window.mnuReloadSettings->trigger();
    const QString rewritten = ShellWorld::fileText(path);
    EXPECT_TRUE(rewritten.contains(QStringLiteral("MaxNumberOfTabs=3")));
    EXPECT_TRUE(rewritten.contains(QStringLiteral("Password=lumen")));
    EXPECT_TRUE(rewritten.contains(QStringLiteral("CloseControlAfterTake=0")));
    EXPECT_FALSE(window.mnuCloseControlAfterTake->isChecked());
    EXPECT_EQ(window.tbsGroups->TabCount(), 3);
    window.Form_Unload();
}

TEST(Menus, EditAndOpenFolderGoToTheDesktopAndExitUnloads) {
    RunningWindow run(1);
    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    window.mnuEditSettings->trigger();
    window.mnuOpenFolder->trigger();
    // The list is compared whole, so each command must open exactly one target, the file first and
    // then the folder with its closing slash. The empty starts list shows that no program was
    // launched directly.
    EXPECT_EQ(run.world.op.openedUrls, (QStringList{ProfileFolder() + QStringLiteral("/Settings.ini"),
                                                    ProfileFolder() + QLatin1Char('/')}));
    EXPECT_TRUE(run.world.op.starts.isEmpty());
    EXPECT_TRUE(run.world.op.messages.isEmpty());

    // Exit does the unloading itself, so no Form_Unload follows. The window is a local object and
    // can still be asked for its state afterwards.
    window.mnuExit->trigger();
    EXPECT_TRUE(window.isUnloaded());
    EXPECT_FALSE(window.isVisible());
}

TEST(Menus, WithNothingToOpenWithTheOperatorIsShownThePath) {
    RunningWindow run(1);
    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    // Makes both opening attempts fail, so each command has to fall back to a message with the
    // path. The setting is taken back before the messages are compared.
    run.world.op.failStarts(true);
    window.mnuEditSettings->trigger();
    window.mnuOpenFolder->trigger();
    run.world.op.failStarts(false);
    const QString prefix =
        QStringLiteral("There is no program to open this with. Please open it by hand:\n\n");
    EXPECT_EQ(run.world.op.messageTexts(),
              (QStringList{prefix + ProfileFolder() + QStringLiteral("/Settings.ini"),
                           prefix + ProfileFolder() + QLatin1Char('/')}));
    window.Form_Unload();
}

TEST(Menus, AboutIsShownModallyOwnedByTheWindow) {
    RunningWindow run(1);
    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    QPointer<frmAbout> seen;
    bool modal = false;
    // The timer is set before the trigger because the modal dialog keeps control until it is
    // closed. The callback runs inside the dialog's event loop and ends it with accept. If another
    // widget were modal, the cast would give null and modal would stay false, which the check
    // after the trigger catches; a null seen alone would not tell.
    QTimer::singleShot(0, [&] {
        seen = qobject_cast<frmAbout*>(QApplication::activeModalWidget());
        if (seen) {
            modal = seen->isModal();
            EXPECT_EQ(seen->parentWidget(), &window);
            seen->accept();
        }
    });
    window.mnuAbout->trigger();
    EXPECT_TRUE(modal);
    EXPECT_TRUE(seen.isNull()); // gone again once closed
    window.Form_Unload();
}

// Tab and Shift+Tab go from region to region (the locked "Take Control" and the hidden "More"
// are passed by); Ctrl+Tab and Ctrl+PgUp switch the group tabs from anywhere in the window.
TEST(WindowKeyboard, TabMovesBetweenRegionsAndCtrlTabSwitchesGroups) {
    RunningWindow run(2);
    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    window.activateWindow();
    // Without an active window QApplication::focusWidget() is null, and the key helper below would
    // have nothing to send to.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(window.tbsGroups->hasFocus());
    // Sends the key to whatever has the focus now and returns the widget that has it afterwards,
    // so each call is one step round the window. Shift+Tab arrives in Qt as Key_Backtab with the
    // Shift modifier.
    const auto tab = [](bool back) {
        QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
        return QApplication::focusWidget();
    };
    QWidget* source = window.groupView->sourceTile(1);
    QWidget* destination = window.groupView->destinationTile(2);
    ASSERT_TRUE(source && destination);
    EXPECT_EQ(tab(false), source);
    EXPECT_EQ(tab(false), destination);
    EXPECT_EQ(tab(false), window.pnlSelectItems);
    EXPECT_EQ(tab(false), window.tbsGroups) << "round past the locked Take Control";
    EXPECT_EQ(tab(true), window.pnlSelectItems);
    EXPECT_EQ(tab(true), destination);
    EXPECT_EQ(tab(true), source);

    // Sent to the window itself and not to a focused region. From group 1 Ctrl+Tab goes to 2, and
    // Ctrl+PgUp goes back to 1; the strip and CurrentGroupIndex must agree each time.
    QTest::keyClick(&window, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(window.tbsGroups->SelectedTab(), 2);
    EXPECT_EQ(window.CurrentGroupIndex, 2);
    QTest::keyClick(&window, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(window.tbsGroups->SelectedTab(), 1);
    EXPECT_EQ(window.CurrentGroupIndex, 1);
    window.Form_Unload();
}
