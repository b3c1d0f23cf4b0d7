/*
 * Gives each test a clean start and end: the process-wide application services and the debug log
 * are reset and the machine registry file is removed, so no setting leaks into the next test. A
 * test calls logInto to send the log to this fixture's temporary folder, then reads the day's file
 * back through lines() and cuts off the times with afterTime.
 */
#pragma once
// A fresh debug log for each test: level 0, no folder, no registry values, no indentation.

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "general/qngeneral.h"
#include "outside/appservices.h"
#include "outside/settingsstore.h"
#include "support/debuglog.h"
#include "testworld.h"

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppServices::instance().resetForTests();
        resetDebugLogForTests();
        QFile::remove(TestWorld::machineRegistryFile());
    }
    void TearDown() override {
        AppServices::instance().resetForTests();
        resetDebugLogForTests();
        QFile::remove(TestWorld::machineRegistryFile());
    }

    static void setMachineRegistry(const QByteArray& text) {
        QFile f(TestWorld::machineRegistryFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // Logging at the level into the temporary folder.
    void logInto(int level) {
        AppServices::instance().setDebugLevel(level);
        AppServices::instance().setDebugPath(dir.path() + QLatin1Char('/'));
    }

    QString logFile() const {
        return dir.path() + QLatin1Char('/') + AppServices::instance().appName() + QLatin1Char('.') +
               QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
    }

    static QStringList linesOf(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromLocal8Bit(f.readAll());
        // The last line end is dropped first, so "a\r\nb\r\n" gives two lines and not an empty
        // third one.
        if (text.endsWith(QStringLiteral("\r\n")))
            text.chop(2);
        return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
    }
    QStringList lines() const { return linesOf(logFile()); }

    // The message part of a line at a level below 10: "hh:mm:ss" + indentation + " " + message.
    static QString afterTime(const QString& line) {
        static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d"));
        // "hh:mm:ss" is 8 characters, so mid(8) keeps the indentation and the message. A line
        // without a time comes back marked, so that a comparison fails visibly.
        return time.match(line).hasMatch() ? line.mid(8) : QStringLiteral("<no time>") + line;
    }

    QTemporaryDir dir;
};
