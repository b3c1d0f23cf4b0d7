#include "settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "outside/regularfile.h"
#include "outside/wholefile.h"
#include "support/debuglog.h"
#include "support/numbers.h"

// The lines of one INI file, kept as they are. Reading follows the private-profile rules: blanks
// (space, tab) around names and values do not count; ';' and '#' start a comment; a "[name]"
// line starts a section (text after "]" does not count) and keys before the first one belong to
// the section ""; a "[" line without "]", a line without "=" and a line with an empty key carry
// nothing. Of two sections with the same name only the first counts, and in it the first of two
// keys with the same name; a write changes that line and keeps every other one. Names compare
// ignoring ASCII letter case. A private-profile file (not the hives) also reads a value in
// matching double or single quotes without them, and writes a value that would not read back
// as it is (quotes or blanks at its ends) in double quotes.
class IniDocument {
public:
    explicit IniDocument(bool unquote = false)
        : m_unquote(unquote) {}
    void parse(const QString& text);
    QString text() const;

    // The value of the key's line that counts; nullptr when the key is missing.
    const QString* value(QStringView section, QStringView key) const;
    void set(const QString& section, const QString& key, const QString& value);
    // Removes the key's lines from the section that counts; false when there were none.
    bool remove(QStringView section, QStringView key);

private:
    enum class Kind { Blank, Comment, Section, Key, Other };
    struct Line {
        QString text;
        QString ending; // "\r\n", "\n", "\r" or "" (last line)
        Kind kind = Kind::Other;
        QString section; // section name (Section) or the section the line is in
        QString key;     // Key lines
        QString value;   // Key lines
    };
    void classify(Line& line, const QString& currentSection) const;
    QString newLine() const;
    // The lines [first, second) of the section that counts; first is -1 when there is none.
    std::pair<qsizetype, qsizetype> sectionLines(QStringView section) const;
    // Index of the key's line that counts, or -1.
    qsizetype keyLine(QStringView section, QStringView key) const;
    // The value as a line holds it, and as that line reads.
    QString written(const QString& value) const;
    QString asRead(QStringView text) const;

    bool m_unquote = false;
    std::vector<Line> m_lines;
};

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QStringView trimmedBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Letter case is ignored for ASCII letters only, byte by byte as the reader always did.
bool sameName(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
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

enum class Encoding { System, Utf8Bom, Utf16LE, Utf16BE };

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kUtf16LEBom("\xFF\xFE");
const QByteArray kUtf16BEBom("\xFE\xFF");

QString encodingName(Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf8Bom:
        return QStringLiteral("UTF-8");
    case Encoding::Utf16LE:
        return QStringLiteral("UTF-16 LE");
    case Encoding::Utf16BE:
        return QStringLiteral("UTF-16 BE");
    case Encoding::System:
        break;
    }
    return QStringLiteral("the system's 8-bit encoding");
}

QStringConverter::Encoding converterFor(Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf8Bom:
        return QStringConverter::Utf8;
    case Encoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case Encoding::Utf16BE:
        return QStringConverter::Utf16BE;
    case Encoding::System:
        break;
    }
    return QStringConverter::System;
}

QByteArray bomOf(Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf8Bom:
        return kUtf8Bom;
    case Encoding::Utf16LE:
        return kUtf16LEBom;
    case Encoding::Utf16BE:
        return kUtf16BEBom;
    case Encoding::System:
        break;
    }
    return QByteArray();
}

// Control characters other than tab, line and page breaks are not text.
bool isTextCharacter(QChar c) {
    const char16_t u = c.unicode();
    return u >= 0x20 || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == '\v';
}

// One INI file as read from disk: its lines and the encoding a write must keep.
struct IniFile {
    // privateProfile: a file of the private-profile functions (quotes count), not a hive.
    explicit IniFile(bool privateProfile)
        : document(std::make_shared<IniDocument>(privateProfile)) {}
    std::shared_ptr<IniDocument> document;
    Encoding encoding = Encoding::System;
    bool existed = false;
    QString problem; // why a file that exists cannot be read faithfully

    // False when the file exists but cannot be read faithfully; the reason is kept and logged.
    bool load(const QString& path) {
        const RegularFile::Kind kind = RegularFile::kindOf(path);
        existed = kind != RegularFile::Kind::Missing;
        if (!existed)
            return true;
        QFile file;
        QString reason;
        if (!RegularFile::openForReading(file, path, &reason))
            return refuse(path, reason);
        // One byte past the limit, so a file that grows or reports no size is caught too.
        const QByteArray data = file.read(SettingsStore::kMaxIniBytes + 1);
        if (file.error() != QFileDevice::NoError)
            return refuse(path, QStringLiteral("it cannot be read: ") + file.errorString());
        if (data.size() > SettingsStore::kMaxIniBytes)
            return refuse(path, QStringLiteral("it is larger than 1 MiB"));

        QByteArray body = data;
        if (data.startsWith(kUtf8Bom))
            encoding = Encoding::Utf8Bom;
        else if (data.startsWith(kUtf16LEBom))
            encoding = Encoding::Utf16LE;
        else if (data.startsWith(kUtf16BEBom))
            encoding = Encoding::Utf16BE;
        body.remove(0, bomOf(encoding).size());
        if (encoding != Encoding::Utf16LE && encoding != Encoding::Utf16BE && body.contains('\0'))
            return refuse(path, QStringLiteral("it holds a NUL byte"));

        QStringDecoder decoder(converterFor(encoding), QStringConverter::Flag::ConvertInitialBom |
                                                           QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(body);
        if (decoder.hasError() || !text.isValidUtf16())
            return refuse(path, QStringLiteral("it holds bytes that are not text in ") + encodingName(encoding));
        if (text.contains(QChar(0)))
            return refuse(path, QStringLiteral("it holds a NUL character"));
        if (!std::all_of(text.cbegin(), text.cend(), isTextCharacter))
            return refuse(path, QStringLiteral("it holds control characters that are not text"));
        // A file whose text does not come back as the same bytes could not be written faithfully.
        if (encode(text) != body)
            return refuse(path, QStringLiteral("its bytes do not read back the same in ") + encodingName(encoding));
        document->parse(text);
        return true;
    }

    // The text in the file's encoding, without the byte-order mark; null when it does not fit.
    QByteArray encode(const QString& text) const {
        QStringEncoder encoder(converterFor(encoding), QStringConverter::Flag::Stateless);
        QByteArray bytes = encoder.encode(text);
        if (encoder.hasError())
            return QByteArray();
        if (bytes.isNull())
            bytes = QByteArray("");
        return bytes;
    }

    // Replaces the file whole or leaves it as it was. A file created here is readable by its owner
    // only. A failure is logged and, the first time in a run, told to the operator.
    bool save(const QString& path) {
        const QByteArray body = encode(document->text());
        if (body.isNull()) {
            note(QStringLiteral("'") + path + QStringLiteral("' not written: the text does not fit its encoding (") +
                 encodingName(encoding) + QLatin1Char(')'));
            return false;
        }
        const QFileDevice::Permissions permissions = existed
                                                         ? QFile::permissions(path)
                                                         : (QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ReadUser | QFileDevice::WriteUser);
        QString reason;
        if (!WholeFile::replace(path, bomOf(encoding) + body, permissions, &reason)) {
            WholeFile::reportFailure(path, reason);
            return false;
        }
        return true;
    }

    const QString* value(const QString& section, const QString& key) const {
        return document->value(section, key);
    }

private:
    bool refuse(const QString& path, const QString& reason) {
        problem = reason;
        note(QStringLiteral("'") + path + QStringLiteral("' is left as it is: ") + reason);
        return false;
    }
};

} // namespace

void IniDocument::classify(Line& line, const QString& currentSection) const {
    line.section = currentSection;
    const QStringView text = trimmedBlanks(line.text);
    if (text.isEmpty()) {
        line.kind = Kind::Blank;
    } else if (text.front() == u';' || text.front() == u'#') {
        line.kind = Kind::Comment;
    } else if (text.front() == u'[') {
        const qsizetype close = text.indexOf(u']');
        if (close < 0) {
            line.kind = Kind::Other;
        } else {
            line.kind = Kind::Section;
            line.section = trimmedBlanks(text.mid(1, close - 1)).toString();
        }
    } else {
        const qsizetype equals = text.indexOf(u'=');
        if (equals <= 0) {
            line.kind = Kind::Other;
        } else {
            line.kind = Kind::Key;
            line.key = trimmedBlanks(text.left(equals)).toString();
            line.value = asRead(text.mid(equals + 1));
        }
    }
}

QString IniDocument::asRead(QStringView text) const {
    QStringView value = trimmedBlanks(text);
    if (m_unquote && value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.toString();
}

QString IniDocument::written(const QString& value) const {
    if (!m_unquote || value.isEmpty())
        return value;
    const QChar first = value.front();
    const bool quoted = value.size() >= 2 && (first == u'"' || first == u'\'') && value.back() == first;
    if (quoted || isBlank(first) || isBlank(value.back()))
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

std::pair<qsizetype, qsizetype> IniDocument::sectionLines(QStringView section) const {
    const qsizetype n = qsizetype(m_lines.size());
    qsizetype first = -1;
    if (section.isEmpty()) {
        first = 0; // the keys before the first section
    } else {
        for (qsizetype i = 0; i < n; ++i) {
            if (m_lines[size_t(i)].kind == Kind::Section && sameName(m_lines[size_t(i)].section, section)) {
                first = i + 1;
                break;
            }
        }
    }
    if (first < 0)
        return {-1, -1};
    qsizetype end = first;
    while (end < n && m_lines[size_t(end)].kind != Kind::Section)
        ++end;
    return {first, end};
}

qsizetype IniDocument::keyLine(QStringView section, QStringView key) const {
    const auto [first, end] = sectionLines(section);
    for (qsizetype i = first; i >= 0 && i < end; ++i)
        if (m_lines[size_t(i)].kind == Kind::Key && sameName(m_lines[size_t(i)].key, key))
            return i;
    return -1;
}

void IniDocument::parse(const QString& text) {
    m_lines.clear();
    QString section;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        qsizetype next = end;
        if (next < n)
            next += (text[next] == u'\r' && next + 1 < n && text[next + 1] == u'\n') ? 2 : 1;
        Line line;
        line.text = text.mid(start, end - start);
        line.ending = text.mid(end, next - end);
        classify(line, section);
        section = line.section;
        m_lines.push_back(std::move(line));
        start = next;
    }
}

QString IniDocument::text() const {
    QString out;
    for (const Line& line : m_lines)
        out += line.text + line.ending;
    return out;
}

QString IniDocument::newLine() const {
    for (const Line& line : m_lines)
        if (!line.ending.isEmpty())
            return line.ending;
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

const QString* IniDocument::value(QStringView section, QStringView key) const {
    const qsizetype line = keyLine(section, key);
    return line < 0 ? nullptr : &m_lines[size_t(line)].value;
}

void IniDocument::set(const QString& section, const QString& key, const QString& value) {
    const QString text = written(value);
    // The line that counts takes the new value, under the name it already had.
    const qsizetype existing = keyLine(section, key);
    if (existing >= 0) {
        Line& line = m_lines[size_t(existing)];
        line.text = line.key + QLatin1Char('=') + text;
        line.value = asRead(text);
        return;
    }
    const QString eol = newLine();
    auto lineOf = [&](const QString& text, Kind kind) {
        Line line;
        line.text = text;
        line.ending = eol;
        line.kind = kind;
        line.section = section;
        if (kind == Kind::Key) {
            line.key = key;
            line.value = asRead(text);
        }
        return line;
    };
    // A new key goes after the last line with content of the section that counts.
    const auto [first, end] = sectionLines(section);
    if (first >= 0) {
        qsizetype after = first - 1; // the header, or before the first line for the section ""
        for (qsizetype i = first; i < end; ++i)
            if (m_lines[size_t(i)].kind == Kind::Key || m_lines[size_t(i)].kind == Kind::Other)
                after = i;
        if (after >= 0 && m_lines[size_t(after)].ending.isEmpty())
            m_lines[size_t(after)].ending = eol;
        m_lines.insert(m_lines.begin() + after + 1, lineOf(key + QLatin1Char('=') + text, Kind::Key));
        return;
    }
    // A new section goes at the end, after a blank line when the file has text.
    if (!m_lines.empty()) {
        if (m_lines.back().ending.isEmpty())
            m_lines.back().ending = eol;
        if (m_lines.back().kind != Kind::Blank)
            m_lines.push_back(lineOf(QString(), Kind::Blank));
    }
    m_lines.push_back(lineOf(QLatin1Char('[') + section + QLatin1Char(']'), Kind::Section));
    m_lines.push_back(lineOf(key + QLatin1Char('=') + text, Kind::Key));
}

bool IniDocument::remove(QStringView section, QStringView key) {
    // Every line of the key in the section that counts, so that no later duplicate takes its
    // place; a later section of the same name is not read and stays as it is.
    const auto [first, end] = sectionLines(section);
    if (first < 0)
        return false;
    const auto matches = [&](const Line& line) { return line.kind == Kind::Key && sameName(line.key, key); };
    const auto begin = m_lines.begin() + first;
    const auto stop = m_lines.begin() + end;
    const auto kept = std::remove_if(begin, stop, matches);
    const bool removed = kept != stop;
    m_lines.erase(kept, stop);
    return removed;
}

QString IniSnapshot::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    if (!m_document)
        return defaultValue;
    const QString* v = m_document->value(section, key);
    return v ? *v : defaultValue;
}

namespace {

QString sectionOfKey(QString key) {
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (key.startsWith(QLatin1Char('/')))
        key.remove(0, 1);
    while (key.endsWith(QLatin1Char('/')))
        key.chop(1);
    return key;
}

// Linux has no System Information entry in the machine hive: the lookup of its program is
// answered with the desktop's own system information program, the first found on PATH (the one
// of the running desktop first). A value in the machine file still wins.
QString systemInformationStandIn(Hive hive, const QString& key, const QString& valueName) {
#if defined(Q_OS_WIN)
    Q_UNUSED(hive);
    Q_UNUSED(key);
    Q_UNUSED(valueName);
    return QString();
#else
    if (hive != Hive::HKEY_LOCAL_MACHINE ||
        sectionOfKey(key).compare(QLatin1String("SOFTWARE/Microsoft/Shared Tools/MSINFO"),
                                  Qt::CaseInsensitive) != 0 ||
        valueName.compare(QLatin1String("PATH"), Qt::CaseInsensitive) != 0)
        return QString();
    static const struct {
        const char* program;
        const char* desktop; // as XDG_CURRENT_DESKTOP names it
    } programs[] = {{"kinfocenter", "KDE"},
                    {"hardinfo2", ""},
                    {"hardinfo", ""},
                    {"gnome-system-monitor", "GNOME"},
                    {"mate-system-monitor", "MATE"}};
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const bool ofThisDesktop : {true, false}) {
        for (const auto& p : programs) {
            const bool matches =
                *p.desktop && desktops.contains(QLatin1String(p.desktop), Qt::CaseInsensitive);
            if (matches != ofThisDesktop)
                continue;
            const QString found = QStandardPaths::findExecutable(QLatin1String(p.program));
            if (!found.isEmpty())
                return found;
        }
    }
    return QString();
#endif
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
qint64 iniInteger(const QString& text, qint64 low, qint64 high) {
    return scanLeadingNumber(text.trimmed()).wholeValue(low, high);
}

// A line break or NUL would end the line and let the rest of a value turn into keys or sections
// of its own; '=' in a key or ']' in a section would be read back differently.
bool writable(const QString& section, const QString& key, const QString& value) {
    // Other control characters would make the file one that is no longer read as text.
    auto breaks = [](const QString& t) {
        return t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r')) ||
               !std::all_of(t.cbegin(), t.cend(), isTextCharacter) || !t.isValidUtf16();
    };
    if (breaks(section) || breaks(key) || breaks(value) || key.contains(QLatin1Char('=')) ||
        section.contains(QLatin1Char(']'))) {
        note(QStringLiteral("refused to write '") + key + QStringLiteral("' in [") + section +
             QStringLiteral("]: line break, control character or separator inside"));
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

int IniSnapshot::readInt(const QString& section, const QString& key, int defaultValue) const {
    if (!m_document)
        return defaultValue;
    const QString* v = m_document->value(section, key);
    if (!v)
        return defaultValue;
    return int(iniInteger(*v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

SettingsStore& SettingsStore::instance() {
    static SettingsStore store;
    return store;
}

QString SettingsStore::hiveFilePath(Hive hive) {
    const QString base = hive == Hive::HKEY_CURRENT_USER ? configHome() : firstConfigDir();
    return base + QStringLiteral("/Quillon/Registry.ini");
}

IniSnapshot SettingsStore::ReadIniFile(const QString& filePath) {
    return readFile(filePath, true);
}

IniSnapshot SettingsStore::readFile(const QString& filePath, bool privateProfile) {
    IniSnapshot snapshot;
    if (filePath.isEmpty())
        return snapshot;
    IniFile file(privateProfile);
    if (file.load(filePath))
        snapshot.m_document = file.document;
    else
        snapshot.m_problem = file.problem;
    snapshot.m_existed = file.existed;
    return snapshot;
}

QString SettingsStore::ReadRegistryString(Hive hive, const QString& key, const QString& valueName,
                                          const QString& defaultValue) {
    const QString missing = QStringLiteral("\n");
    const QString value = readFile(hiveFilePath(hive), false).readString(sectionOfKey(key), valueName, missing);
    if (value != missing)
        return value;
    const QString standIn = systemInformationStandIn(hive, key, valueName);
    return standIn.isEmpty() ? defaultValue : standIn;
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
    IniFile file(false);
    if (!file.load(path))
        return false;
    file.document->set(sectionOfKey(key), valueName, text);
    return file.save(path);
}

qint64 SettingsStore::ReadRegistryNumber(Hive hive, const QString& key, const QString& valueName,
                                         qint64 defaultValue) {
    const QString missing = QStringLiteral("\n");
    const QString value = readFile(hiveFilePath(hive), false).readString(sectionOfKey(key), valueName, missing);
    if (value == missing)
        return defaultValue;
    const QString text = value.trimmed();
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
    IniFile file(false);
    if (file.load(hiveFilePath(hive)) && file.value(sectionOfKey(key), valueName) != nullptr)
        return true;
    return !systemInformationStandIn(hive, key, valueName).isEmpty();
}

QString SettingsStore::ReadIniString(const QString& section, const QString& key, const QString& defaultValue,
                                     const QString& filePath) {
    return ReadIniFile(filePath).readString(section, key, defaultValue);
}

int SettingsStore::ReadIniInt(const QString& section, const QString& key, int defaultValue,
                              const QString& filePath) {
    return ReadIniFile(filePath).readInt(section, key, defaultValue);
}

int SettingsStore::WriteIniString(const QString& section, const QString& key, const QString& value,
                                  const QString& filePath) {
    if (filePath.isEmpty() || section.isEmpty() || key.isEmpty() || !writable(section, key, value))
        return 0;
    IniFile file(true);
    if (!file.load(filePath))
        return 0; // never replace a file we could not read
    const QString* old = file.value(section, key);
    if (file.existed && old && *old == value)
        return 1;
    file.document->set(section, key, value);
    return file.save(filePath) ? 1 : 0;
}

int SettingsStore::DeleteIniKey(const QString& section, const QString& key, const QString& filePath) {
    if (filePath.isEmpty() || section.isEmpty() || key.isEmpty())
        return 0;
    IniFile file(true);
    if (!file.load(filePath))
        return 0;
    if (!file.document->remove(section, key))
        return 1; // nothing to delete: the file stays as it is
    return file.save(filePath) ? 1 : 0;
}
