// Inputs the INI fuzzer found, replayed through the settings store.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "outside/settingsstore.h"

namespace {

class IniFound : public ::testing::Test {
protected:
    QString path() const { return m_dir.path() + QStringLiteral("/Settings.ini"); }
    void writeFile(const QByteArray& bytes) const {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray fileBytes() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    SettingsStore& store = SettingsStore::instance();

private:
    QTemporaryDir m_dir;
};

// A section line without its closing "]" made every later save rewrite the next line into a
// header: the file grew by a line on each write and the keys below it moved section.
TEST_F(IniFound, UnclosedSectionLineIsStableAcrossWrites) {
    writeFile("[Ad\r\nx=1\r\n[a]\r\ny=2\r\n");
    ASSERT_EQ(store.WriteIniString(QStringLiteral("Paths"), QStringLiteral("Log"),
                                   QStringLiteral("/var/log/a"), path()),
              1);
    const QByteArray first = fileBytes();
    ASSERT_EQ(store.WriteIniString(QStringLiteral("Paths"), QStringLiteral("Log"),
                                   QStringLiteral("/var/log/b"), path()),
              1);
    const QByteArray second = fileBytes();

    EXPECT_EQ(second.size(), first.size()) << second.constData();
    EXPECT_FALSE(second.contains("x]")) << second.constData();
    EXPECT_EQ(store.ReadIniString(QStringLiteral("a"), QStringLiteral("y"), QString(), path()),
              QStringLiteral("2"));
    EXPECT_EQ(
        store.ReadIniString(QStringLiteral("Paths"), QStringLiteral("Log"), QString(), path()).toStdString(),
        "/var/log/b");
}

// A write reported as done must read back; names the file format cannot hold (a comment
// character first, blanks at either end) must be refused instead.
TEST_F(IniFound, WrittenNamesReadBackOrAreRefused) {
    struct Case {
        const char* section;
        const char* key;
    };
    const Case cases[] = {
        {"Settings", "#assword"}, {"Settings", ";key"}, {"Settings", "[key"}, {"Settings", " key"},
        {"Settings", "key "},     {" Settings", "key"}, {"Settings ", "key"}, {"[Settings", "key"},
    };
    for (const Case& c : cases) {
        writeFile("[Settings]\nPassword=sec\n");
        const QString section = QString::fromLatin1(c.section);
        const QString key = QString::fromLatin1(c.key);
        const int written = store.WriteIniString(section, key, QStringLiteral("n3w pass"), path());
        if (written) {
            EXPECT_EQ(store.ReadIniString(section, key, QStringLiteral("<missing>"), path()).toStdString(),
                      "n3w pass")
                << "[" << c.section << "] " << c.key;
        }
        EXPECT_EQ(
            store.ReadIniString(QStringLiteral("Settings"), QStringLiteral("Password"), QString(), path()),
            QStringLiteral("sec"))
            << "[" << c.section << "] " << c.key;
    }
}

} // namespace
