#pragma once
// Runs the built konvel executable in a world of its own: temporary XDG folders passed in its
// environment, the offscreen platform, and the headless operator (messages on standard error,
// questions cancelled), so that no dialog can block a run.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class ProgramWorld {
public:
    ProgramWorld();
    ~ProgramWorld();
    ProgramWorld(const ProgramWorld&) = delete;
    ProgramWorld& operator=(const ProgramWorld&) = delete;

    static QString programPath();

    bool isValid() const { return m_world.isValid() && m_aside.isValid(); }
    QString root() const { return m_world.path(); }
    QString profileFolder(const QString& profile) const;
    QString logFolder() const;

    // Writes a file below the world (folders are made); false when it could not be written.
    bool writeFile(const QString& path, const QByteArray& bytes) const;

    // Runs on this X display with the real dialogs instead of offscreen and headless; empty
    // restores the offscreen default. Extra variables go into the program's environment.
    void setDisplay(const QString& display) { m_display = display; }
    void setEnvironment(const QString& name, const QString& value) { m_extraEnv.insert(name, value); }

    // Another konvel executable than the build's (an installed copy).
    void setProgram(const QString& path) { m_program = path; }

    void start(const QStringList& arguments);
    QProcess& process() { return m_process; }
    // Waits while the program runs until the file at `path` exists; true when it does.
    bool waitForFile(const QString& path, int timeoutMs);
    // Ends the program if it still runs (terminate, then kill) and collects its output.
    void stop();
    QByteArray standardError();

    // Every debug log file of the program, concatenated in name order.
    QByteArray logBytes() const;
    // Every file the program can have written: the data, configuration and state folders,
    // as paths relative to the world.
    QStringList files() const;

private:
    QTemporaryDir m_world;
    QTemporaryDir m_aside; // cache and runtime folders: the toolkit's, not the program's
    QProcess m_process;
    QByteArray m_stderr;
    QString m_display;
    QString m_program = programPath();
    QProcessEnvironment m_extraEnv;
};
