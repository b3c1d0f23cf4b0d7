#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextStream>
#include <QThreadPool>
#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <future>

#include "app/firstpaintmark.h"
#include "app/frmmain.h"
#include "app/switches.h"
#include "outside/appservices.h"
#include "outside/operatorservice.h"
#include "dialogs/qtoperator.h"
#include "endpoint/groupprefetch.h"
#include "general/qngeneral.h"
#include "groups/catalogue.h"
#include "outside/systeminfo.h"
#include "tile/endpointtile.h"

namespace {

// Looked at before the application exists, so that they work without a display.
bool hasSwitch(int argc, char** argv, std::initializer_list<const char*> names) {
    for (int i = 1; i < argc; ++i)
        for (const char* name : names)
            if (QLatin1String(argv[i]) == QLatin1String(name))
                return true;
    return false;
}

// Without a display Qt's default platform aborts (status 134, advising a reinstall). A platform
// named in QT_QPA_PLATFORM or with -platform is left to Qt: offscreen needs no display.
bool displayMissing(int argc, char** argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    for (int i = 1; i < argc; ++i)
        if (QLatin1String(argv[i]) == QLatin1String("-platform") || QLatin1String(argv[i]) == QLatin1String("--platform"))
            return false;
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return false;
#endif
}

void printVersion() {
    QTextStream out(stdout);
    out << "konvel " << KONVEL_VERSION_MAJOR << '.' << KONVEL_VERSION_MINOR << '.' << KONVEL_VERSION_PATCH
        << '\n';
}

// The window's own icon, up to 128 pixels: the window manager is handed every size when the
// window is created, and the 256-pixel picture alone would be three quarters of that work. The
// desktop takes the larger sizes from the installed icon theme (konvel.desktop, Icon=konvel).
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128};

// The icon's pictures, decoded on a thread of their own while the window is made. The tiles'
// stand-in logo is read there once too: the first tile that shows it then finds the picture
// format's plugin loaded and the file read.
std::future<QList<QImage>> decodeIconPictures(const QString& standInLogo) {
    return std::async(std::launch::async, [standInLogo] {
        QList<QImage> pictures;
        for (int size : kIconSizes)
            pictures << QImage(QStringLiteral(":/icons/konvel-%1.png").arg(size));
        if (!standInLogo.isEmpty())
            (void)QImageReader(standInLogo).read();
        return pictures;
    });
}

QIcon programIcon(const QList<QImage>& pictures) {
    QIcon icon;
    for (const QImage& picture : pictures)
        if (!picture.isNull())
            icon.addPixmap(QPixmap::fromImage(picture));
    return icon;
}

// The arguments as the application will see them, before it exists. Qt's own options (-display
// and the like) are still among them: a read-ahead of a profile the start-up does not open is
// simply not taken.
QStringList argumentsOf(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// Fontconfig reads its whole configuration the first time a font is asked for, and the window's
// making would wait for that; it is loaded here on a thread while the application connects to
// the display.
std::shared_future<void> loadFontConfiguration() {
    return std::async(std::launch::async, [] { FcInit(); });
}

// Qt's font database is filled, and the application font matched, the first time a widget needs
// a font; a thread does it as soon as the application exists (the database is thread-safe), and
// the window's making then finds it done or nearly so. filled is kept when it is done.
std::future<void> fillFontDatabase(std::shared_future<void> fontConfiguration, std::promise<void> filled) {
    return std::async(std::launch::async, [fontConfiguration, filled = std::move(filled)]() mutable {
        fontConfiguration.wait();
        (void)QFontDatabase::families();
        (void)QFontMetrics(QGuiApplication::font()).height();
        filled.set_value();
    });
}

// The accessibility bridge asks for the session bus on the GUI thread as soon as the first
// widget is named, and waits for it; where there is no session bus, that wait is a failed
// autolaunch of several milliseconds. Connecting here, on a thread of its own, takes the wait
// off start-up: the bridge then finds the connection made (or refused).
std::future<void> connectSessionBus() {
    return std::async(std::launch::async, [] { (void)QDBusConnection::sessionBus().isConnected(); });
}

void printUsage() {
    QTextStream out(stdout);
    out << "Usage: konvel [/Profile=Name] [/DEBUG[=MAX|NORMAL|MEDIUM|NONE|OFF]]\n"
           "\n"
           "  /Profile=Name   open the named profile without the profile chooser;\n"
           "                  write a name with spaces in double quotes: /Profile=\"My Profile\"\n"
           "  /DEBUG[=level]  write the debug log: MAX (or no level) writes everything,\n"
           "                  NORMAL and MEDIUM the usual lines, NONE and OFF nothing\n"
           "  --help, -h      show this text\n"
           "  --version, -v   show the version\n"
           "\n"
           "Switches ignore letter case. With KONVEL_HEADLESS_OPERATOR=1 in the environment no\n"
           "dialog is shown: messages go to standard error and questions are cancelled. Any\n"
           "other switch is named on standard error and in the debug log, and ignored.\n"
           "\n"
           "Exit status: 0 when the window is closed or no profile is chosen, 1 when start-up\n"
           "fails (no display, a refused profile name, no group file, a group file that cannot\n"
           "be loaded).\n";
}

} // namespace

int main(int argc, char** argv) {
    if (hasSwitch(argc, argv, {"--help", "-h", "/?"})) {
        printUsage();
        return 0;
    }
    if (hasSwitch(argc, argv, {"--version", "-v"})) {
        printVersion();
        return 0;
    }
    if (displayMissing(argc, argv)) {
        QTextStream err(stderr);
        err << "konvel: no display: neither DISPLAY nor WAYLAND_DISPLAY is set. Start it in a desktop "
               "session, or name a platform, for example -platform offscreen.\n";
        return 1;
    }
    // Every linked tile holds a socket: allow as many as the system lets this process have.
    SystemInfo::raiseOpenFileLimit();
    const std::shared_future<void> fontConfiguration = loadFontConfiguration();
    // The group files of a profile named on the command line are read while the window is made.
    // Asked on this thread before any other touches Qt's objects, so that this one is Qt's main
    // thread. They are listed at once and read once the fonts are in: until then the window's
    // making waits for the fonts, and the reading would only compete with them for the cores.
    std::promise<void> fontsFilled;
    GroupCatalogue::readAheadForcedProfile(AppServices::joinArguments(argumentsOf(argc, argv)),
                                           fontsFilled.get_future().share());
    SystemInfo::PlainEventLoop plainLoop;
    QApplication app(argc, argv);
    plainLoop.release();
    const std::future<void> sessionBus = connectSessionBus();
    const std::future<void> fontDatabase = fillFontDatabase(fontConfiguration, std::move(fontsFilled));
    // Qt splits every fill of more than a few dozen spans (a scroll bar, a long outline, a curved
    // connector) over the global thread pool and waits for it. With a thread per core the
    // hand-overs cost more than the pixels; two threads keep large fills parallel and small
    // ones cheap. The program itself runs nothing on this pool.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    AppServices::instance().AttachApplication(&app);
    installFirstPaintMark(app);
    // The desktop matches the window to konvel.desktop and shows the program's icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("konvel"));
    std::future<QList<QImage>> iconPictures = decodeIconPictures(uEndPoint::standInLogo());

    QStringList args = app.arguments();
    if (!args.isEmpty())
        args.removeFirst();
    AppServices::instance().setRawCommandLine(AppServices::joinArguments(args));
    // A switch the program does not know is named, not dropped in silence; start-up goes on.
    const QStringList unknownSwitches = Switches::unknown(args);
    for (const QString& argument : unknownSwitches)
        std::fputs((QStringLiteral("konvel: ") + Switches::unknownLine(argument) + QLatin1Char('\n'))
                       .toLocal8Bit()
                       .constData(),
                   stderr);
    Switches::remember(unknownSwitches);

    // KONVEL_HEADLESS_OPERATOR=1 keeps the built-in headless operator: messages go to standard
    // error and every question is answered with a cancel. For unattended runs (end-to-end tests).
    QtOperatorService realOperator;
    if (qEnvironmentVariableIntValue("KONVEL_HEADLESS_OPERATOR") != 1)
        setOperatorService(&realOperator);
    realOperator.setOpenFailureHandler(ReportOpenFailure);

    int result = 0;
    {
        fontConfiguration.wait();
        frmMain window;
        QApplication::setWindowIcon(programIcon(iconPictures.get()));
        if (window.Form_Load())
            result = app.exec();
        else
            result = window.exitStatus();
        window.Form_Unload();
    }
    GroupFilePrefetch::claim({}); // a read ahead that no build took over ends here
    setOperatorService(nullptr);
    return result;
}
