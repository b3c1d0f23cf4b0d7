// INI files of any content and encoding: a file that cannot be read faithfully is never changed;
// one that can is read as an independent INI reader (SimpleIni) reads its text, a write reads
// back, keeps the file's byte-order mark and encoding, and a write or delete of one key leaves
// every other key as it was.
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

// A "[" line without its "]" carries nothing; SimpleIni would take the keys below it into a
// broken section, so the reference gets such lines as comments.
QByteArray withUnclosedSectionsCommented(const QByteArray& data) {
    QByteArray out;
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
        out.append(data.mid(end, 1));
        start = end + 1;
    }
    return out;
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

// Sections, keys and values as the reference reader finds them in the text. A leading line break
// keeps it from taking a U+FEFF at the start of the text for a mark of its own.
QList<Entry> referenceEntries(const QString& text) {
    const QByteArray data = "\n" + withUnclosedSectionsCommented(text.toUtf8());
    CSimpleIniA ini(false, false, false);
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
                            utf8Name(ini.GetValue(section.pItem, name.pItem, ""))});
        }
    }
    return entries;
}

// Values lose blanks at both ends when read, as the platform's private-profile read does.
QString asRead(const QString& value) {
    qsizetype begin = 0;
    qsizetype end = value.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(value[begin]))
        ++begin;
    while (end > begin && blank(value[end - 1]))
        --end;
    return value.mid(begin, end - begin);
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

    const int written = store.WriteIniString(section, key, value, path);
    const QByteArray afterWrite = fileBytes(path);
    if (!written) {
        FUZZ_CHECK(afterWrite == bytes, "a refused write changed the file");
        return 0;
    }
    FUZZ_CHECK(bomOf(afterWrite) == bomOf(bytes), "a write changed the byte-order mark");
    FUZZ_CHECK(store.ReadIniFile(path).ok(), "the written file can no longer be read");
    const QString readBack = store.ReadIniString(section, key, kMissing, path);
    FUZZ_CHECK(readBack == asRead(value), "wrote '%s' to [%s] %s, read back '%s'", qPrintable(value),
               qPrintable(section), qPrintable(key), qPrintable(readBack));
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
