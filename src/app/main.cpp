#include <QApplication>
#include <QTextStream>

#include "app/firstpaintmark.h"
#include "app/frmmain.h"
#include "outside/appservices.h"
#include "outside/operatorservice.h"
#include "dialogs/qtoperator.h"
#include "outside/systeminfo.h"

namespace {

// Looked at before the application exists, so that the usage prints without a display.
bool wantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QLatin1String arg(argv[i]);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h") || arg == QLatin1String("/?"))
            return true;
    }
    return false;
}

void printUsage() {
    QTextStream out(stdout);
    out << "Usage: konvel [/Profile=Name] [/DEBUG[=MAX|NORMAL|MEDIUM|NONE|OFF]]\n"
           "\n"
           "  /Profile=Name   open the named profile without the profile chooser;\n"
           "                  write a name with spaces in double quotes: /Profile=\"My Profile\"\n"
           "  /DEBUG[=level]  write the debug log: MAX (or no level) writes everything,\n"
           "                  NORMAL and MEDIUM the usual lines, NONE and OFF nothing\n"
           "  --help          show this text\n"
           "\n"
           "Switches ignore letter case. With KONVEL_HEADLESS_OPERATOR=1 in the environment no\n"
           "dialog is shown: messages go to standard error and questions are cancelled.\n";
}

} // namespace

int main(int argc, char** argv) {
    if (wantsHelp(argc, argv)) {
        printUsage();
        return 0;
    }
    // Every linked tile holds a socket: allow as many as the system lets this process have.
    SystemInfo::raiseOpenFileLimit();
    QApplication app(argc, argv);
    AppServices::instance().AttachApplication(&app);
    installFirstPaintMark(app);

    QStringList args = app.arguments();
    if (!args.isEmpty())
        args.removeFirst();
    AppServices::instance().setRawCommandLine(AppServices::joinArguments(args));

    // KONVEL_HEADLESS_OPERATOR=1 keeps the built-in headless operator: messages go to standard
    // error and every question is answered with a cancel. For unattended runs (end-to-end tests).
    QtOperatorService realOperator;
    if (qEnvironmentVariableIntValue("KONVEL_HEADLESS_OPERATOR") != 1)
        setOperatorService(&realOperator);

    int result = 0;
    {
        frmMain window;
        if (window.Form_Load())
            result = app.exec();
        window.Form_Unload();
    }
    setOperatorService(nullptr);
    return result;
}
