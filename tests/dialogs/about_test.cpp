// The About box against a temporary program folder: version line, logo, sound pointer, links and
// System Information through the scripted operator.
#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <ostream>

#include "dialogs/about.h"
#include "dialogs/aboutsound.h"
#include "outside/appservices.h"
#include "outside/widgets/hoverbutton.h"
#include "scriptedoperator.h"
#include "testworld.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Put together from the build's version constants, so the expected text moves with them. Each
// arg() fills the lowest-numbered marker still left, so major, minor and patch have to be passed
// in that order.
const QString kVersion = QStringLiteral("Version %1.%2.%3")
                             .arg(KONVEL_VERSION_MAJOR)
                             .arg(KONVEL_VERSION_MINOR)
                             .arg(KONVEL_VERSION_PATCH);

// A failed open ends only this helper, because ASSERT_TRUE returns from the function it stands in:
// the failure is recorded and the calling test runs on. The file is closed, and its bytes flushed,
// when f goes out of scope, so callers can read it at once.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Whether the process has mapped Qt Multimedia (it is read from the process's own map).
bool multimediaLoaded() {
    // A map that cannot be opened gives false, the same answer as a library that is not loaded.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

// A short silent mono wave file.
QByteArray silentWave() {
    QByteArray data;
    QDataStream s(&data, QIODevice::WriteOnly);
    // RIFF numbers are little-endian, while QDataStream writes big-endian unless told otherwise.
    // The four-letter tags go through writeRawData because the stream operator would put a length
    // before them.
    s.setByteOrder(QDataStream::LittleEndian);
    const quint32 samples = 800;
    s.writeRawData("RIFF", 4);
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of format chunk and 8 of
    // data header make 36, and 800 samples of 2 bytes add 1600. The field holds 1636 and the file
    // is 1644 bytes long.
    s << quint32(36 + samples * 2);
    s.writeRawData("WAVEfmt ", 8);
    // A 16-byte format chunk: PCM, one channel, 8000 samples a second, 16000 bytes a second, 2
    // bytes a sample, 16 bits. The rates must agree with each other, and they make the 800 samples
    // a tenth of a second.
    s << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2)
      << quint16(16);
    s.writeRawData("data", 4);
    s << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        s << qint16(0);
    return data;
}

// GoogleTest builds a new fixture for each test, so the folder and the operator start out empty.
// AppServices is one instance for the whole process, so its folder and name are saved and put
// back. The executable's path is the folder plus the application name, and nothing exists there
// until a test writes it.
class AboutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        AppServices& app = AppServices::instance();
        savedFolder = app.appFolder();
        savedName = app.appName();
        app.setAppFolder(folder.path());
        app.setAppName(QStringLiteral("konvel-under-test"));
        // The machine file belongs to the process, not to the fixture, so keys written by an
        // earlier test would otherwise still be found here.
        QFile::remove(TestWorld::machineRegistryFile());
    }
    void TearDown() override {
        AppServices::instance().setAppFolder(savedFolder);
        AppServices::instance().setAppName(savedName);
        QFile::remove(TestWorld::machineRegistryFile());
        // Override cursors form a stack; null means that each one set during the test was also
        // restored.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "pointer changes left unbalanced";
    }
    QString inFolder(const QString& name) const { return folder.path() + QLatin1Char('/') + name; }
    QString executable() const { return inFolder(QStringLiteral("konvel-under-test")); }

    QTemporaryDir folder;
    QString savedFolder;
    QString savedName;
    // Keeps the messages, program starts and opened addresses the box asks for, so a test can read
    // them back. failStarts(true) makes those starts fail.
    ScriptedOperator op;
};

TEST_F(AboutTest, VersionLineWithAndWithoutExecutable) {
    {
        frmAbout about;
        EXPECT_EQ(about.windowTitle(), QStringLiteral("About Konvel"));
        EXPECT_EQ(about.lblProductNameDesc->text(), QStringLiteral("Konvel"));
        EXPECT_EQ(about.lblVersion->text(), kVersion);
    }
    writeFile(executable(), "#!/bin/sh\n");
    // The minutes read 37 on a 12-hour and a 24-hour clock alike, while the hour would be 2 or 14.
    // That is why only the minutes are checked later, whatever the locale.
    const QDateTime built(QDate(2023, 11, 7), QTime(14, 37, 52));
    {
        // setFileTime needs an open file, and the block closes it again before the box is made.
        QFile exe(executable());
        ASSERT_TRUE(exe.open(QIODevice::ReadWrite));
        ASSERT_TRUE(exe.setFileTime(built, QFileDevice::FileModificationTime));
    }
    frmAbout about;
    const QString text = about.lblVersion->text();
    EXPECT_TRUE(text.startsWith(kVersion + QStringLiteral(" (Build Date: "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QLatin1Char(')'))) << text.toStdString();
    // The date is formatted with the system locale here too, so the check holds under whichever
    // locale the tests run.
    EXPECT_TRUE(text.contains(QLocale::system().toString(built.date(), QLocale::ShortFormat)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("37"))) << "minutes of the build time: " << text.toStdString();
}

// The build date stays on the version's line, whatever the font: at the default font and at a
// large one, the text fits the label's width and is not wrapped.
TEST_F(AboutTest, BuildDateFitsOnOneLine) {
    writeFile(executable(), "#!/bin/sh\n");
    {
        QFile exe(executable());
        ASSERT_TRUE(exe.open(QIODevice::ReadWrite));
        // Month, day, hour, minute and second all have two digits, which makes for a long build
        // date.
        ASSERT_TRUE(exe.setFileTime(QDateTime(QDate(2027, 12, 28), QTime(23, 58, 59)),
                                    QFileDevice::FileModificationTime));
    }
    const QFont saved = QApplication::font();
    for (const double points : {saved.pointSizeF(), 15.0}) {
        SCOPED_TRACE(points);
        QFont font = saved;
        font.setPointSizeF(points);
        // Set before the box is made, so the box is built with this font.
        QApplication::setFont(font);
        frmAbout about;
        const QLabel* label = about.lblVersion;
        ASSERT_TRUE(label->text().contains(QStringLiteral("Build Date")));
        EXPECT_FALSE(label->wordWrap());
        // Measured in the label's own font, not the application's, so a font the box gives the
        // label is the one that counts.
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
            << label->text().toStdString();
    }
    // The application font is shared by the whole process and would carry over into later tests.
    QApplication::setFont(saved);
}

// Every text of the box shows whole whatever the font: a one-line text fits its label's width and
// height, a wrapped one its height at that width, and every part stays inside the box and clear
// of the others. At the usual font the box keeps its designed size.
TEST_F(AboutTest, EveryTextShowsWholeAtAnyFont) {
    writeFile(executable(), "#!/bin/sh\n");
    const QFont saved = QApplication::font();
    for (const double points : {saved.pointSizeF(), 11.0, 13.0, 16.0}) {
        SCOPED_TRACE(points);
        QFont font = saved;
        font.setPointSizeF(points);
        QApplication::setFont(font);
        frmAbout about;
        about.show();
        // Comparing doubles exactly is sound here: the first value of the list comes from the same
        // expression. The exact geometry is asked for at that font only.
        if (points == saved.pointSizeF()) {
            EXPECT_EQ(about.size(), QSize(400, 296));
            EXPECT_EQ(about.lblCopyright->geometry(), QRect(108, 86, 276, 18));
        }
        const QList<QWidget*> parts = {about.picLogo,
                                       about.lblProductNameDesc,
                                       about.lblVersion,
                                       about.lblCopyright,
                                       about.lblSupportDesc,
                                       about.lblSupportWeb,
                                       about.lblSupportEmailDesc,
                                       about.lblSupportEmail,
                                       about.lblWarning,
                                       about.cmdSysInfo,
                                       about.cmdOK};
        for (QWidget* part : parts) {
            SCOPED_TRACE(part->objectName().toStdString());
            EXPECT_TRUE(about.rect().contains(part->geometry())) << part->geometry().bottom();
            for (QWidget* other : parts) {
                // The designed rows share a one-pixel seam; nothing more.
                const QRect shared = part->geometry().intersected(other->geometry());
                if (other != part && !shared.isEmpty()) {
                    EXPECT_LE(qMin(shared.width(), shared.height()), 1) << other->objectName().toStdString();
                }
            }
            auto* label = qobject_cast<QLabel*>(part);
            // Buttons and labels without text get the geometry checks above and no text
            // measurements.
            if (!label || label->text().isEmpty())
                continue;
            const QFontMetrics metrics(label->font());
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height());
                // The wrapped text is measured a second time, apart from the label's own
                // heightForWidth. The rectangle is 100000 high so that only the width limits the
                // layout.
                const QRect needed = metrics.boundingRect(QRect(0, 0, label->width(), 100000),
                                                          Qt::TextWordWrap, label->text());
                EXPECT_LE(needed.height(), label->height());
            } else {
                EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width());
                EXPECT_LE(metrics.height(), label->height());
            }
            // Nothing shrinks out of reading.
            EXPECT_GE(label->font().pointSizeF(), 6.0);
        }
    }
    QApplication::setFont(saved);
}

TEST_F(AboutTest, LogoIsReplacedByAboutBmpOnlyWhenPresent) {
    {
        frmAbout about;
        EXPECT_FALSE(about.logoReplaced());
        EXPECT_EQ(about.picLogo->pixmap().size(), about.picLogo->size()) << "the designed logo fills the box";
    }
    // An unusual size, so the pixmap's size alone tells that this picture is shown, and shown
    // unscaled.
    QImage bmp(21, 13, QImage::Format_RGB32);
    bmp.fill(Qt::green);
    ASSERT_TRUE(bmp.save(inFolder(QStringLiteral("about.bmp")), "BMP"));
    frmAbout about;
    EXPECT_TRUE(about.logoReplaced());
    EXPECT_EQ(about.picLogo->pixmap().size(), QSize(21, 13));
    // The top byte of a pixel without transparency need not be 0xff, but QColor::rgb() always has
    // it so. Setting it on the left leaves only red, green and blue to compare.
    EXPECT_EQ(about.picLogo->pixmap().toImage().pixel(5, 5) | 0xff000000u, QColor(Qt::green).rgb());
}

TEST_F(AboutTest, BrokenAboutBmpKeepsTheDesignedLogo) {
    // The file is present but cannot be decoded, so finding it is not enough to replace the logo.
    writeFile(inFolder(QStringLiteral("about.bmp")), "not a picture");
    frmAbout about;
    EXPECT_FALSE(about.logoReplaced());
    EXPECT_FALSE(about.picLogo->pixmap().isNull());
}

// The order matters: a silent click without a sound file comes first, then the check that the
// library is not mapped, then the click that loads it. The map is that of the whole process, so a
// test that loaded the library earlier in the same run would make the middle check fail.
TEST_F(AboutTest, SoundFileDecidesPointerAndClick) {
    {
        frmAbout about;
        EXPECT_FALSE(about.picLogo->testAttribute(Qt::WA_SetCursor));
        EXPECT_EQ(about.picLogo->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseClick(about.picLogo, Qt::LeftButton);
        EXPECT_EQ(about.sound(), nullptr) << "nothing to play";
    }
    // The sound is looked up by the application's name with the ending .abt, in the application
    // folder.
    const QString sound = inFolder(QStringLiteral("konvel-under-test.abt"));
    writeFile(sound, silentWave());
    frmAbout about;
    about.show();
    EXPECT_EQ(about.picLogo->cursor().shape(), Qt::PointingHandCursor);
    // The player and the multimedia libraries are loaded by the first click, not with the program.
    EXPECT_FALSE(multimediaLoaded());
    QTest::mouseClick(about.picLogo, Qt::LeftButton);
    ASSERT_NE(about.sound(), nullptr);
    EXPECT_TRUE(multimediaLoaded());
    EXPECT_EQ(about.sound()->source(), QUrl::fromLocalFile(sound));
    about.close();
    EXPECT_FALSE(about.sound()->isPlaying());
    // Let the player finish loading in its own thread and release what it loaded, so nothing
    // of it is left over when the process ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !about.sound()->isLoading(); }, 5000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(AboutTest, SystemInformationLookups) {
    const QString tools = inFolder(QStringLiteral("tools"));
    ASSERT_TRUE(QDir().mkpath(tools));
    writeFile(tools + QStringLiteral("/MSINFO32.EXE"), "x");
    // Nothing creates this path. The cases that expect it show that the PATH value is started as
    // written, without a check that the file exists.
    const QString direct = QStringLiteral("/opt/sysinfo/msinfo");
    const QString pathKey =
        QStringLiteral("[SOFTWARE/Microsoft/Shared Tools/MSINFO]\nPATH=") + direct + u'\n';
    // This value names a folder, not a program: the box adds MSINFO32.EXE to it, and the entry
    // counts only if that file is there.
    const auto locationKey = [](const QString& folder) {
        return QStringLiteral("[SOFTWARE/Microsoft/Shared Tools Location]\nMSINFO=") + folder + u'\n';
    };
    // The desktop's system information programs, on a PATH of the test's own.
    const QString bin = inFolder(QStringLiteral("bin"));
    const QString onlyHardinfo = inFolder(QStringLiteral("bin-hardinfo"));
    const QString none = inFolder(QStringLiteral("bin-none"));
    for (const QString& folder : {bin, onlyHardinfo, none})
        ASSERT_TRUE(QDir().mkpath(folder));
    const auto program = [](const QString& folder, const char* name) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        writeFile(path, "#!/bin/sh\n");
        // A newly written file has no execute permission, and a search for programs on PATH passes
        // over such files.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    };
    const QString hardinfo = program(bin, "hardinfo");
    const QString gnome = program(bin, "gnome-system-monitor");
    const QString onlyOne = program(onlyHardinfo, "hardinfo");
    program(none, "msinfo32"); // not one of the desktop's programs
    // Puts the environment back from a destructor, so it also happens when an ASSERT leaves the
    // test early.
    struct Restore {
        QByteArray path = qgetenv("PATH");
        QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
        ~Restore() {
            qputenv("PATH", path);
            qputenv("XDG_CURRENT_DESKTOP", desktop);
        }
    } restore;

    struct Case {
        const char* name;
        QString machineFile; // empty: no machine file at all
        bool failStart;
        QString started; // empty: nothing started, the message shows
        // PATH while it runs (the test's empty folder when not given), XDG_CURRENT_DESKTOP.
        QString path = QString();
        QByteArray desktop = QByteArray();
    };
    // The order of precedence, read from the cases: the PATH value, then the location folder, then
    // a program on the search path. With both programs in bin, XFCE gets hardinfo and ubuntu:GNOME
    // gets gnome-system-monitor, so the running desktop changes the choice.
    const Case cases[] = {
        {"no keys", QString(), false, QString()},
        {"path value", pathKey, false, direct},
        {"path value wins over location", pathKey + locationKey(tools), false, direct},
        {"location with the program", locationKey(tools), false, tools + QStringLiteral("/MSINFO32.EXE")},
        {"location without the program", locationKey(inFolder(QStringLiteral("empty"))), false, QString()},
        {"start fails", pathKey, true, QString()},
        {"the desktop's program on PATH", QString(), false, onlyOne, onlyHardinfo},
        {"the first of several", QString(), false, hardinfo, none + u':' + bin, "XFCE"},
        {"the running desktop's own first", QString(), false, gnome, bin, "ubuntu:GNOME"},
        {"the machine file wins over PATH", pathKey, false, direct, bin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("PATH", (c.path.isEmpty() ? none : c.path).toLocal8Bit());
        qputenv("XDG_CURRENT_DESKTOP", c.desktop);
        // Removed first, because a case with an empty machineFile writes none and would see the
        // keys of the case before it.
        QFile::remove(TestWorld::machineRegistryFile());
        if (!c.machineFile.isEmpty())
            writeFile(TestWorld::machineRegistryFile(), c.machineFile.toUtf8());
        op.messages.clear();
        op.starts.clear();
        op.failStarts(c.failStart);
        frmAbout about;
        about.show();
        QTest::mouseClick(about.cmdSysInfo, Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // A failed start is recorded as well. "start fails" therefore expects one start, of
        // direct, and the message too, while "no keys" expects the message and no start.
        const bool attempted = !c.started.isEmpty() || c.failStart;
        ASSERT_EQ(op.starts.size(), attempted ? 1 : 0);
        if (attempted) {
            EXPECT_EQ(op.starts[0].program, c.failStart ? direct : c.started);
            EXPECT_TRUE(op.starts[0].arguments.isEmpty());
        }
        if (c.started.isEmpty()) {
            ASSERT_EQ(op.messages.size(), 1);
            EXPECT_EQ(op.messages[0].text, QStringLiteral("System Information Is Unavailable At This Time"));
            EXPECT_EQ(op.messages[0].icon, MsgIcon::None);
        } else {
            EXPECT_TRUE(op.messages.isEmpty());
        }
    }
    op.failStarts(false);
}

TEST_F(AboutTest, SupportLinksOpenWebAndMail) {
    // Gives the version text its build date, so the mail subject contains spaces, brackets and
    // colons that have to survive encoding.
    writeFile(executable(), "#!/bin/sh\n");
    frmAbout about;
    about.show();
    ASSERT_TRUE(about.lblVersion->text().contains(QStringLiteral("Build Date")));

    QTest::mouseClick(about.lblSupportWeb, Qt::LeftButton);
    QTest::mouseClick(about.lblSupportEmail, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_EQ(op.openedUrls.size(), 2);
    EXPECT_EQ(op.openedUrls[0], about.lblSupportWeb->text());
    EXPECT_TRUE(QUrl(op.openedUrls[0]).isValid());

    // Strict mode refuses an address with badly encoded characters, which the default tolerant
    // mode would quietly repair.
    const QUrl mail(op.openedUrls[1], QUrl::StrictMode);
    ASSERT_TRUE(mail.isValid()) << op.openedUrls[1].toStdString();
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), about.lblSupportEmail->text());
    EXPECT_FALSE(op.openedUrls[1].contains(QLatin1Char(' ')));
    // Decoding the subject has to give back the exact text of the label, so nothing may be lost or
    // encoded twice.
    EXPECT_EQ(QUrlQuery(mail).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Konvel ") + about.lblVersion->text());
}

TEST_F(AboutTest, EnterAnswersOkNotSystemInformation) {
    frmAbout about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    about.activateWindow();
    EXPECT_TRUE(about.cmdOK->hasFocus());
    // The key goes to whichever widget has the focus, not straight to OK. If System Information
    // held it, Return would press that button and leave an entry in op.starts.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_TRUE(op.starts.isEmpty()) << "System Information was started";
}

TEST_F(AboutTest, ALinkNothingCanOpenIsShownWithItsAddress) {
    frmAbout about;
    about.show();
    // The same switch makes opening an address fail, which brings up the message.
    op.failStarts(true);
    QTest::mouseClick(about.lblSupportWeb, Qt::LeftButton);
    op.failStarts(false);
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_TRUE(op.messages[0].text.endsWith(QStringLiteral("\n\n") + about.lblSupportWeb->text()))
        << op.messages[0].text.toStdString();
}

TEST_F(AboutTest, OkButtonClosesTheBox) {
    frmAbout about;
    about.show();
    ASSERT_TRUE(about.isVisible());
    QTest::mouseClick(about.cmdOK, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    // A new QDialog's result is Rejected, so Accepted shows that the button accepted the box and
    // did not merely hide it.
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

} // namespace
