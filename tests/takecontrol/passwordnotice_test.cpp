// A profile still on the installation's default password says so in the status strip at each
// unlock, for as long as the unlock lasts; the password itself is left as it is.
#include <gtest/gtest.h>

#include <QLabel>

#include "mainwindow/selection.h"
#include "mainwindow/takedesk.h"
#include "takeworld.h"

using namespace Take;

namespace {

// Compared as a whole by noticeShown, so a new wording in the panel fails the case that expects
// the notice, while the cases that expect none would still pass.
const QString kNotice = QStringLiteral(
    "This profile still uses the installation's default password: change it with Settings > Edit Settings");

// isVisibleTo asks whether the label would show if the window did, so the answer does not depend
// on the window being on screen. It takes a non-const widget, hence the cast; nothing is changed
// through it.
bool noticeShown(const frmMain& window) {
    const QLabel* notice = window.takeDesk->passwordNotice();
    return notice && notice->isVisibleTo(const_cast<frmMain*>(&window)) && notice->text() == kNotice;
}

// A file that cannot be opened gives empty bytes, the same as an empty file.
QByteArray settingsFile(const QString& profile) {
    QFile file(KonvelPaths::profileFolder(profile) + QStringLiteral("/Settings.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(DefaultPasswordNotice, ShownAtEachUnlockOnTheDefaultOnly) {
    // The shipped konvel.conf, which every World installs beside its program.
    const QByteArray installationDefault = "lumen";
    // The second password is the default plus one letter, so a match on its beginning alone would
    // fail that case.
    const struct {
        const char* what;
        QByteArray settings;
        bool notice;
    } cases[] = {
        {"the default", "[Security]\r\nPassword=" + installationDefault + "\r\n", true},
        {"a password of its own", "[Security]\r\nPassword=" + installationDefault + "x\r\n", false},
        {"an empty password", "[Security]\r\nPassword=\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        bool haveDefault = false;
        // Without a default to compare with, the two cases that expect no notice would prove
        // nothing.
        ASSERT_EQ(cSettings::InstallationDefaultPassword(haveDefault),
                  QString::fromLatin1(installationDefault));
        ASSERT_TRUE(haveDefault);
        SimStation* studio = w.add(QStringLiteral("Studio"), QStringLiteral("127.0.0.1"), 2);
        SimStation* relay = w.add(QStringLiteral("Relay"), QStringLiteral("127.0.0.2"), 2);
        ASSERT_TRUE(studio && relay);
        w.start(source(QStringLiteral("Studio"), studio), destination(QStringLiteral("Relay"), relay),
                c.settings);
        w.window->show();
        // Read after the start, so that only writes made from here on count as a change.
        const QByteArray before = settingsFile(w.profile);
        EXPECT_FALSE(noticeShown(*w.window)) << "nothing before the first unlock";

        // The second round shows that the first unlock does not use the notice up.
        for (int unlock = 1; unlock <= 2; ++unlock) {
            SCOPED_TRACE(unlock);
            w.unlock();
            ASSERT_TRUE(w.window->selection->isUnlocked());
            EXPECT_EQ(noticeShown(*w.window), c.notice);
            EXPECT_TRUE(w.op.messages.isEmpty()) << "a line in the strip, not a message";
            // The unlock ends: the line goes with it.
            w.window->selection->relock(QStringLiteral("test"));
            w.window->takeDesk->refresh();
            ASSERT_FALSE(w.window->selection->unlocked());
            // Waits for the line to go, so the next round's notice can only come from its own
            // unlock.
            ASSERT_TRUE(waitUntil([&] { return !noticeShown(*w.window); }, 4000));
        }
        EXPECT_EQ(settingsFile(w.profile), before) << "the password is left as it is";
    }
}
