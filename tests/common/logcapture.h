#pragma once
// Turns this process's debug log on into a temporary folder and reads its lines back.

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "outside/appservices.h"
#include "support/debuglog.h"

// Turns the debug log on into a folder of its own; lines() gives the messages with their
// indentation (timestamps cut off).
class LogCapture {
public:
    LogCapture() {
        resetDebugLogForTests();
        AppServices::instance().setDebugLevel(5);
        AppServices::instance().setDebugPath(m_dir.path());
    }
    ~LogCapture() {
        AppServices::instance().setDebugLevel(0);
        AppServices::instance().setDebugPath(QString());
        resetDebugLogForTests();
    }
    QStringList lines() const {
        QFile file(currentDebugLogFile());
        QStringList out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QString& line : QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"))) {
            if (line.size() > 9)
                out << line.mid(9); // "hh:mm:ss "
        }
        return out;
    }
    // Messages without indentation.
    QStringList messages() const {
        QStringList out;
        for (const QString& line : lines())
            out << line.trimmed();
        return out;
    }

private:
    QTemporaryDir m_dir;
};
