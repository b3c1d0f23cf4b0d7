// INI files of any content and encoding: a file that cannot be read faithfully is never changed;
// one that can is read as an independent INI reader (SimpleIni) reads its text, with the
// private-profile rules on top (the first of two sections or keys of one name counts, a value in
// matching double or single quotes reads without them); a value read and written back changes no
// byte; a write reads back exactly, quotes and blanks included, keeps the file's byte-order mark
// and encoding and every other line, and a write or delete of one key leaves every other key as
// it was.
//
// Input: byte 0 picks the file's encoding (0 the bytes as they are, 1 UTF-8 with its mark, 2 and 3
// the text as UTF-16 LE and BE with their marks, 4 a UTF-16 LE mark before the raw bytes); then
// the section, key and value to write, a delete flag and the file's content.

#include <fuzzer/FuzzedDataProvider.h>

#include <QFile>
#include <QList>
#include <QPair>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <string>

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "fuzzsupport.h"
#include "outside/settingsstore.h"

namespace {

const QString kMissing = QStringLiteral("\x01missing\x01");
constexpr int kMaxKeysChecked = 64;

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kUtf16LEBom("\xFF\xFE");
const QByteArray kUtf16BEBom("\xFE\xFF");

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's bytes for the chosen encoding.
QByteArray fileFor(int encoding, const QByteArray& content) {
    const QString text = QString::fromUtf8(content);
    switch (encoding) {
    case 1:
        return kUtf8Bom + content;
    case 2: {
        QStringEncoder encoder(QStringConverter::Utf16LE);
        return kUtf16LEBom + QByteArray(encoder.encode(text));
    }
    case 3: {
        QStringEncoder encoder(QStringConverter::Utf16BE);
        return kUtf16BEBom + QByteArray(encoder.encode(text));
    }
    case 4:
        return kUtf16LEBom + content;
    default:
        return content;
    }
}

QByteArray bomOf(const QByteArray& bytes) {
    for (const QByteArray& bom : {kUtf8Bom, kUtf16LEBom, kUtf16BEBom})
        if (bytes.startsWith(bom))
            return bom;
    return QByteArray();
}

// The file's text, decoded as the store decodes it (the store has already found it sound).
QString textOf(const QByteArray& bytes) {
    const QByteArray bom = bomOf(bytes);
    const QStringConverter::Encoding encoding = bom == kUtf8Bom       ? QStringConverter::Utf8
                                                : bom == kUtf16LEBom ? QStringConverter::Utf16LE
                                                : bom == kUtf16BEBom ? QStringConverter::Utf16BE
                                                                     : QStringConverter::System;
    QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decoder.decode(bytes.mid(bom.size()));
}

QByteArray blankTrimmed(const QByteArray& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text.at(begin) == ' ' || text.at(begin) == '\t'))
        ++begin;
    while (end > begin && (text.at(end - 1) == ' ' || text.at(end - 1) == '\t'))
        --end;
    return text.mid(begin, end - begin);
}

QByteArray foldedBytes(QByteArray name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}

// A "[" line without its "]" carries nothing; SimpleIni would take the keys below it into a
// broken section, so the reference gets such lines as comments. SimpleIni merges two sections of
// one name, where only the first counts: a later one, header and lines, becomes comments too.
QByteArray withUnclosedAndRepeatedSectionsCommented(const QByteArray& data) {
    QByteArray out;
    QList<QByteArray> seen{QByteArray()}; // the keys before the first header are the section ""
    bool repeated = false;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = start;
        while (end < data.size() && data.at(end) != '\n' && data.at(end) != '\r')
            ++end;
        const QByteArray line = data.mid(start, end - start);
        const QByteArray trimmed = line.trimmed();
        const QByteArray blank = blankTrimmed(line);
        if (blank.startsWith('[') && blank.contains(']')) {
            const QByteArray name = foldedBytes(blankTrimmed(blank.mid(1, blank.indexOf(']') - 1)));
            repeated = seen.contains(name);
            if (!repeated)
                seen.append(name);
        }
        if ((trimmed.startsWith('[') && !trimmed.contains(']')) || repeated)
            out.append(';');
        out.append(line);
        out.append(data.mid(end, 1));
        start = end + 1;
    }
    return out;
}

// A value in matching double or single quotes reads without them.
QString unquoted(const QString& value) {
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// The lines of a text, without their endings.
QList<QByteArray> linesOf(const QByteArray& text) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != '\n' && text.at(end) != '\r')
            ++end;
        lines.append(text.mid(start, end - start));
        start = end + (end + 1 < text.size() && text.at(end) == '\r' && text.at(end + 1) == '\n' ? 2 : 1);
    }
    return lines;
}

// A write replaces one line or inserts lines at one place: how many lines of before are not in
// after, once the lines both begin and end with are set aside.
qsizetype linesLost(const QList<QByteArray>& before, const QList<QByteArray>& after) {
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before.at(head) == after.at(head))
        ++head;
    qsizetype tail = 0;
    while (head + tail < shorter && before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
        ++tail;
    return before.size() - head - tail;
}

struct Entry {
    QString section;
    QString key;
    QString value;
};

// QString::fromUtf8 drops a leading U+FEFF; in a name or value it is a character like any other.
QString utf8Name(const char* text) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decoder.decode(QByteArrayView(text));
}

// Sections, keys and values as the reference reader finds them in the text, the first of each
// key. A leading line break keeps it from taking a U+FEFF at the start of the text for a mark of
// its own.
QList<Entry> referenceEntries(const QString& text) {
    const QByteArray data = "\n" + withUnclosedAndRepeatedSectionsCommented(text.toUtf8());
    CSimpleIniA ini(false, true, false);
    FUZZ_CHECK(ini.LoadData(data.constData(), size_t(data.size())) >= 0, "the reference cannot parse the text");
    QList<Entry> entries;
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const auto& section : sections) {
        CSimpleIniA::TNamesDepend names;
        ini.GetAllKeys(section.pItem, names);
        for (const auto& name : names) {
            if (entries.size() >= kMaxKeysChecked)
                return entries;
            entries.append({utf8Name(section.pItem), utf8Name(name.pItem),
                            unquoted(utf8Name(ini.GetValue(section.pItem, name.pItem, "")))});
        }
    }
    return entries;
}

// Sections and keys ignore letter case the way the file reader does: ASCII letters only.
QString folded(const QString& name) {
    QString out = name;
    for (QChar& c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() - 'A' + 'a');
    return out;
}
bool sameName(const QString& a, const QString& b) {
    return folded(a) == folded(b);
}

void checkOthersKept(SettingsStore& store, const QList<Entry>& entries, const QString& section,
                     const QString& key, const QString& path, const char* what) {
    for (const Entry& e : entries) {
        if (sameName(e.section, section) && sameName(e.key, key))
            continue;
        const QString after = store.ReadIniString(e.section, e.key, kMissing, path);
        FUZZ_CHECK(after == e.value, "%s of [%s] %s changed [%s] %s from '%s' to '%s'", what, qPrintable(section),
                   qPrintable(key), qPrintable(e.section), qPrintable(e.key), qPrintable(e.value),
                   qPrintable(after));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzInitialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int encoding = input.ConsumeIntegralInRange(0, 4);
    const QString section = QString::fromUtf8(input.ConsumeRandomLengthString(64));
    const QString key = QString::fromUtf8(input.ConsumeRandomLengthString(64));
    const QString value = QString::fromUtf8(input.ConsumeRandomLengthString(512));
    const bool deleteAfter = input.ConsumeBool();
    const std::string content = input.ConsumeRemainingBytesAsString();
    const QByteArray bytes = fileFor(encoding, QByteArray::fromStdString(content));

    const QString path = fuzzScratchFolder() + QStringLiteral("/Settings.ini");
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the scratch file");
        file.write(bytes);
    }
    SettingsStore& store = SettingsStore::instance();
    const IniSnapshot snapshot = store.ReadIniFile(path);
    if (!snapshot.ok()) {
        FUZZ_CHECK(!snapshot.problem().isEmpty(), "a refused file without a reason");
        FUZZ_CHECK(store.WriteIniString(section, key, value, path) == 0, "wrote into a file that could not be read");
        FUZZ_CHECK(store.DeleteIniKey(section, key, path) == 0, "deleted from a file that could not be read");
        FUZZ_CHECK(fileBytes(path) == bytes, "a file that could not be read was changed");
        return 0;
    }

    // The store reads what the reference reads.
    const QList<Entry> entries = referenceEntries(textOf(bytes));
    for (const Entry& e : entries) {
        const QString read = store.ReadIniString(e.section, e.key, kMissing, path);
        FUZZ_CHECK(read == e.value, "[%s] %s read '%s', the reference '%s'", qPrintable(e.section),
                   qPrintable(e.key), qPrintable(read), qPrintable(e.value));
        (void)store.ReadIniInt(e.section, e.key, -7, path);
    }
    // What was read, written back, changes nothing: quotes and later duplicates stay.
    if (!entries.isEmpty()) {
        const Entry& e = entries.first();
        (void)store.WriteIniString(e.section, e.key, e.value, path);
        FUZZ_CHECK(fileBytes(path) == bytes, "writing back [%s] %s as read changed the file", qPrintable(e.section),
                   qPrintable(e.key));
    }

    const int written = store.WriteIniString(section, key, value, path);
    const QByteArray afterWrite = fileBytes(path);
    if (!written) {
        FUZZ_CHECK(afterWrite == bytes, "a refused write changed the file");
        return 0;
    }
    FUZZ_CHECK(bomOf(afterWrite) == bomOf(bytes), "a write changed the byte-order mark");
    FUZZ_CHECK(store.ReadIniFile(path).ok(), "the written file can no longer be read");
    const QString readBack = store.ReadIniString(section, key, kMissing, path);
    FUZZ_CHECK(readBack == value, "wrote '%s' to [%s] %s, read back '%s'", qPrintable(value),
               qPrintable(section), qPrintable(key), qPrintable(readBack));
    // One line changed at most (the key's line that counted); every other line is still there.
    FUZZ_CHECK(linesLost(linesOf(textOf(bytes).toUtf8()), linesOf(textOf(afterWrite).toUtf8())) <= 1,
               "a write of [%s] %s lost more than its own line", qPrintable(section), qPrintable(key));
    checkOthersKept(store, entries, section, key, path, "a write");
    // The reference agrees on the written file too.
    for (const Entry& e : referenceEntries(textOf(afterWrite)))
        FUZZ_CHECK(store.ReadIniString(e.section, e.key, kMissing, path) == e.value,
                   "after the write, [%s] %s disagrees with the reference", qPrintable(e.section),
                   qPrintable(e.key));

    if (deleteAfter) {
        FUZZ_CHECK(store.DeleteIniKey(section, key, path) != 0, "deleting a key just written failed");
        FUZZ_CHECK(store.ReadIniString(section, key, kMissing, path) == kMissing, "a deleted key still reads");
        FUZZ_CHECK(bomOf(fileBytes(path)) == bomOf(bytes), "a delete changed the byte-order mark");
        checkOthersKept(store, entries, section, key, path, "a delete");
    }
    return 0;
}
