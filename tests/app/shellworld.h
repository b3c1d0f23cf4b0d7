/*
 * Brings the program's shared state to a known start and back again around one test. The
 * constructor hands the program folder to ProgramState and then copies the chosen resources into
 * it; the destructor ends that state while both folders still exist, since members are destroyed
 * after its body. Declare it before windows and settings objects, so that they are gone before the
 * state ends.
 */
#pragma once
// A fresh start for shell tests: program folder with the shipped resources, empty registry,
// optional debug log in a temporary folder, and a scripted operator.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include "profile/appvalues.h"
#include "endpoint/currentgroup.h"
#include "outside/appservices.h"
#include "outside/konvelpaths.h"
#include "outside/settingsstore.h"
#include "programstate.h"
#include "scriptedoperator.h"
#include "support/debuglog.h"

struct ShellWorld {
    // Bit values to be combined: 3 installs both files, 0 neither.
    enum Resource { Conf = 1, Template = 2 };

    explicit ShellWorld(int resources = Conf | Template) {
        ProgramState::start(programFolder);
        if (resources & Conf)
            installResource(QStringLiteral("konvel.conf"));
        if (resources & Template)
            installResource(QStringLiteral("GroupTemplate.xml"));
    }
    ~ShellWorld() { ProgramState::end(); }

    void installResource(const QString& name) {
        ProgramState::installShipped(programFolder, name);
    }
    void writeProgramFile(const QString& name, const QByteArray& content) {
        QFile file(programFolder.filePath(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
    }
    void logEverything() {
        AppServices::instance().setDebugLevel(-1);
        AppServices::instance().setDebugPath(logFolder.path() + QLatin1Char('/'));
    }
    QString logText() const {
        QString text;
        // Joins the log files in the order of their names.
        for (const QString& name : QDir(logFolder.path()).entryList(QDir::Files)) {
            QFile file(logFolder.filePath(name));
            file.open(QIODevice::ReadOnly);
            text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    static QString fileText(const QString& path) {
        QFile file(path);
        // An unreadable file gives the same result as an empty one.
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }
    // A profile name no other test of this process uses.
    static QString uniqueProfile(const QString& stem) {
        // Shared by all stems and not reset by a new world, so "Locked" asked for twice gives,
        // say, Locked7 and Locked8.
        static int counter = 0;
        return stem + QString::number(++counter);
    }

    QTemporaryDir programFolder;
    QTemporaryDir logFolder;
    ScriptedOperator op;
};
