#pragma once
// Application-wide values and small text helpers shared by every module.

#include <QString>
#include <QStringList>

class QCoreApplication;

// The core library has no Qt Gui; this is the same type as Gui's QRgb (0xAARRGGBB).
typedef unsigned int QRgb;

class AppServices {
public:
    static AppServices& instance();

    // Remembers the running application: its executable name, folder and arguments. A name or
    // folder already set (by a test) is kept.
    void AttachApplication(QCoreApplication* app);
    QString appName() const;   // executable file name without extension, e.g. "konvel"
    QString appFolder() const; // folder of the executable ("the program's own folder")
    void setAppFolder(const QString& folder) { m_appFolder = folder; } // tests
    void setAppName(const QString& name) { m_appName = name; }         // tests
    QString versionText() const;                                       // major.minor.revision of this build
    int versionMajor() const;
    int versionMinor() const;
    int versionRevision() const;

    // The command line as one text, the way the original platform hands it over.
    void setCommandLine(const QString& commandLine) { m_commandLine = commandLine; }
    QString CommandLine() const { return m_commandLine; }
    // Joins argv (without the program) into one command-line text: an argument holding a blank
    // has its value (after the first "=") or the whole argument put in double quotes, unless that
    // value is already one quoted text.
    static QString joinArguments(const QStringList& args);
    // The raw command line of this process, joined as above.
    QString rawCommandLine() const { return m_rawCommandLine; }
    void setRawCommandLine(const QString& text) { m_rawCommandLine = text; }

    bool ExitRequested() const { return m_exitRequested; }
    void setExitRequested(bool on) { m_exitRequested = on; }

    // The debug log's level and folder: the log holds them, so it needs nothing of ours.
    int DebugLevel() const;
    void setDebugLevel(int level);
    QString DebugPath() const;
    void setDebugPath(const QString& path);

    QRgb DeriveColour(QRgb colour) const;
    static QString PadText(const QString& text, int width = 10, QChar fill = QLatin1Char(' '));
    // Text from start (1-based) up to, not including, the next delimiter. found gets the
    // delimiter's 1-based position, or 0 when there is none (the result is then the rest).
    static QString ExtractText(const QString& text, int start, const QString& delimiter, int& found,
                               bool option1 = true, bool option2 = true);
    static int Clamp(int value, int low, int high);
    void Notify(const QString& text);
    QStringList notices() const { return m_notices; }

    // For tests: back to the state of a fresh start.
    void resetForTests();

private:
    AppServices() = default;
    QString m_commandLine;
    QString m_rawCommandLine;
    bool m_exitRequested = false;
    QString m_appName;
    QString m_appFolder;
    QStringList m_notices;
};
