#include "settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// 8-bit text only: no wide-character converter is needed.
#define SI_NO_CONVERSION
// This packaging keeps the template bodies behind SI_IMPLEMENTATION; this is the one user.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <limits>
#include <string>

#include "support/debuglog.h"

namespace {

// Text in the files is 8-bit, in this machine's local encoding (the platform's ANSI forms).
std::string toFile(const QString& text) {
    return text.toLocal8Bit().toStdString();
}
QString fromFile(const char* text) {
    return QString::fromLocal8Bit(text);
}

// A log line about a file; never recurses when the log itself reads the registry.
void note(const QString& text) {
    static bool busy = false;
    if (busy)
        return;
    busy = true;
    DebugPrint(QStringLiteral("SettingsStore : ") + text);
    busy = false;
}

// A section line without its "]" would make the parser file the keys below it under a broken
// section name, and every save would move them further. Such a line is read as a comment: it
// stays in the file and the keys below it keep the section they were in.
QByteArray withUnclosedSectionsCommented(const QByteArray& data) {
    QByteArray out;
    out.reserve(data.size() + 16);
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = start;
        while (end < data.size() && data.at(end) != '\n' && data.at(end) != '\r')
            ++end;
        const QByteArray line = data.mid(start, end - start);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[') && !trimmed.contains(']'))
            out.append(';');
        out.append(line);
        // Keep the line ending as it was: CR LF, LF or CR.
        qsizetype next = end;
        if (next < data.size())
            next += (data.at(next) == '\r' && next + 1 < data.size() && data.at(next + 1) == '\n') ? 2 : 1;
        out.append(data.mid(end, next - end));
        start = next;
    }
    return out;
}

// CSimpleIniA compares sections and keys ignoring letter case (CSimpleIniCaseA would not).
struct IniFile {
    CSimpleIniA ini{false, false, false};
    bool existed = false;

    IniFile() { ini.SetSpaces(false); }

    // False when the file exists but cannot be read or parsed; the reason goes to the log.
    bool load(const QString& path) {
        const QFileInfo info(path);
        existed = info.exists();
        if (!existed)
            return true;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            note(QStringLiteral("cannot read '") + path + QStringLiteral("': ") + file.errorString());
            return false;
        }
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            note(QStringLiteral("cannot read '") + path + QStringLiteral("': ") + file.errorString());
            return false;
        }
        if (data.contains('\0'))
            note(QStringLiteral("'") + path + QStringLiteral("' holds NUL bytes; the rest is ignored"));
        const QByteArray text = withUnclosedSectionsCommented(data);
        const SI_Error rc = ini.LoadData(text.constData(), size_t(text.size()));
        if (rc < 0) {
            note(QStringLiteral("cannot parse '") + path + QStringLiteral("' (") + QString::number(rc) +
                 QLatin1Char(')'));
            return false;
        }
        return true;
    }

    // Replaces the file atomically. A file created here is readable by its owner only.
    bool save(const QString& path) {
        std::string text;
        if (ini.Save(text, false) < 0) {
            note(QStringLiteral("cannot format '") + path + QLatin1Char('\''));
            return false;
        }
        const QFileDevice::Permissions permissions = existed
                                                         ? QFile::permissions(path)
                                                         : (QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ReadUser | QFileDevice::WriteUser);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            note(QStringLiteral("cannot write '") + path + QStringLiteral("': ") + file.errorString());
            return false;
        }
        file.write(text.data(), qint64(text.size()));
        file.setPermissions(permissions);
        if (!file.commit()) {
            note(QStringLiteral("cannot write '") + path + QStringLiteral("': ") + file.errorString());
            return false;
        }
        return true;
    }

    const char* value(const QString& section, const QString& key) const {
        return ini.GetValue(toFile(section).c_str(), toFile(key).c_str(), nullptr);
    }
};

QString sectionOfKey(QString key) {
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (key.startsWith(QLatin1Char('/')))
        key.remove(0, 1);
    while (key.endsWith(QLatin1Char('/')))
        key.chop(1);
    return key;
}

QString configHome() {
    const QString value = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString firstConfigDir() {
    const QStringList dirs =
        qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& dir : dirs)
        if (QDir::isAbsolutePath(dir))
            return dir;
    return QStringLiteral("/etc/xdg");
}

// The platform's integer read: optional sign, then leading decimal digits; 0 when none.
qint64 leadingInteger(const QString& text, qint64 low, qint64 high) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < t.size() && t.at(i) >= QLatin1Char('0') && t.at(i) <= QLatin1Char('9'); ++i) {
        if (value <= high)
            value = value * 10 + (t.at(i).unicode() - '0');
    }
    if (negative)
        value = -value;
    return std::clamp(value, low, high);
}

// A line break or NUL would end the line and let the rest of a value turn into keys or sections
// of its own; '=' in a key or ']' in a section would be read back differently.
bool writable(const QString& section, const QString& key, const QString& value) {
    auto breaks = [](const QString& t) {
        return t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r')) || t.contains(QChar(0));
    };
    if (breaks(section) || breaks(key) || breaks(value) || key.contains(QLatin1Char('=')) ||
        section.contains(QLatin1Char(']'))) {
        note(QStringLiteral("refused to write '") + key + QStringLiteral("' in [") + section +
             QStringLiteral("]: line break, NUL or separator inside"));
        return false;
    }
    // Names that the reader would take for a comment or a section, or trim, never read back.
    auto padded = [](const QString& t) {
        return !t.isEmpty() && (t.front().isSpace() || t.back().isSpace());
    };
    const bool commentLike = key.startsWith(QLatin1Char(';')) || key.startsWith(QLatin1Char('#')) ||
                             key.startsWith(QLatin1Char('['));
    if (commentLike || padded(key) || padded(section)) {
        note(QStringLiteral("refused to write '") + key + QStringLiteral("' in [") + section +
             QStringLiteral("]: the name could not be read back"));
        return false;
    }
    return true;
}

} // namespace

SettingsStore& SettingsStore::instance() {
    static SettingsStore store;
    return store;
}

QString SettingsStore::hiveFilePath(Hive hive) {
    const QString base = hive == Hive::HKEY_CURRENT_USER ? configHome() : firstConfigDir();
    return base + QStringLiteral("/Quillon/Registry.ini");
}

QString SettingsStore::ReadRegistryString(Hive hive, const QString& key, const QString& valueName,
                                          const QString& defaultValue) {
    IniFile file;
    if (!file.load(hiveFilePath(hive)))
        return defaultValue;
    const char* v = file.value(sectionOfKey(key), valueName);
    return v ? fromFile(v) : defaultValue;
}

bool SettingsStore::WriteRegistryString(Hive hive, const QString& key, const QString& valueName,
                                        const QString& text) {
    if (hive != Hive::HKEY_CURRENT_USER) {
        note(QStringLiteral("the machine hive is read only; '") + valueName +
             QStringLiteral("' not written"));
        return false;
    }
    if (!writable(sectionOfKey(key), valueName, text))
        return false;
    const QString path = hiveFilePath(hive);
    QDir().mkpath(QFileInfo(path).path());
    IniFile file;
    if (!file.load(path))
        return false;
    if (file.ini.SetValue(toFile(sectionOfKey(key)).c_str(), toFile(valueName).c_str(),
                          toFile(text).c_str()) < 0)
        return false;
    return file.save(path);
}

qint64 SettingsStore::ReadRegistryNumber(Hive hive, const QString& key, const QString& valueName,
                                         qint64 defaultValue) {
    IniFile file;
    if (!file.load(hiveFilePath(hive)))
        return defaultValue;
    const char* v = file.value(sectionOfKey(key), valueName);
    if (!v)
        return defaultValue;
    const QString text = fromFile(v).trimmed();
    bool ok = false;
    const qint64 number = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                              ? text.mid(2).toLongLong(&ok, 16)
                              : text.toLongLong(&ok, 10);
    if (!ok) {
        note(QStringLiteral("'") + valueName + QStringLiteral("' is not a number: '") + text +
             QLatin1Char('\''));
        return defaultValue;
    }
    return number;
}

bool SettingsStore::RegistryValueExists(Hive hive, const QString& key, const QString& valueName) {
    IniFile file;
    return file.load(hiveFilePath(hive)) && file.value(sectionOfKey(key), valueName) != nullptr;
}

QString SettingsStore::ReadIniString(const QString& section, const QString& key, const QString& defaultValue,
                                     const QString& filePath) {
    IniFile file;
    if (filePath.isEmpty() || !file.load(filePath))
        return defaultValue;
    const char* v = file.value(section, key);
    return v ? fromFile(v) : defaultValue;
}

int SettingsStore::ReadIniInt(const QString& section, const QString& key, int defaultValue,
                              const QString& filePath) {
    IniFile file;
    if (filePath.isEmpty() || !file.load(filePath))
        return defaultValue;
    const char* v = file.value(section, key);
    if (!v)
        return defaultValue;
    return int(leadingInteger(fromFile(v), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int SettingsStore::WriteIniString(const QString& section, const QString& key, const QString& value,
                                  const QString& filePath) {
    if (filePath.isEmpty() || section.isEmpty() || key.isEmpty() || !writable(section, key, value))
        return 0;
    IniFile file;
    if (!file.load(filePath))
        return 0; // never replace a file we could not read
    const char* old = file.value(section, key);
    if (file.existed && old && fromFile(old) == value)
        return 1;
    if (file.ini.SetValue(toFile(section).c_str(), toFile(key).c_str(), toFile(value).c_str()) < 0)
        return 0;
    return file.save(filePath) ? 1 : 0;
}

int SettingsStore::DeleteIniKey(const QString& section, const QString& key, const QString& filePath) {
    if (filePath.isEmpty() || section.isEmpty() || key.isEmpty())
        return 0;
    IniFile file;
    if (!file.load(filePath))
        return 0;
    if (!file.value(section, key))
        return 1; // nothing to delete: the file stays as it is
    file.ini.Delete(toFile(section).c_str(), toFile(key).c_str(), false);
    return file.save(filePath) ? 1 : 0;
}
