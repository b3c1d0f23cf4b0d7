// INI files of any content: reads never fail hard, a write reads back, and a write or delete of
// one key leaves every other key as it was.

#include <fuzzer/FuzzedDataProvider.h>

#include <QFile>
#include <QList>
#include <QPair>
#include <string>

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "fuzzsupport.h"
#include "outside/settingsstore.h"

namespace {

const QString kMissing = QStringLiteral("\x01missing\x01");
constexpr int kMaxKeysChecked = 64;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sections and keys as the file names them, through the same reader the store uses.
QList<QPair<QString, QString>> keysOf(const QByteArray& bytes, bool* parsed) {
    CSimpleIniA ini(false, false, false);
    *parsed = ini.LoadData(bytes.constData(), size_t(bytes.size())) >= 0;
    QList<QPair<QString, QString>> keys;
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const auto& section : sections) {
        CSimpleIniA::TNamesDepend names;
        ini.GetAllKeys(section.pItem, names);
        for (const auto& name : names) {
            if (keys.size() >= kMaxKeysChecked)
                return keys;
            const QString s = QString::fromLocal8Bit(section.pItem);
            const QString k = QString::fromLocal8Bit(name.pItem);
            // Names that do not survive the 8-bit conversion (a byte-order mark inside, say)
            // cannot be asked for through the store at all.
            if (s.toLocal8Bit() != QByteArray(section.pItem) || k.toLocal8Bit() != QByteArray(name.pItem))
                continue;
            keys.append({s, k});
        }
    }
    return keys;
}

// Values lose blanks at both ends when read, as the platform's private-profile read does; the
// rest comes back through the same 8-bit conversion (which drops a byte-order mark that ends up
// at the start of the text).
QString asRead(const QString& value) {
    const QByteArray bytes = value.toLocal8Bit();
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (begin < end && blank(bytes[begin]))
        ++begin;
    while (end > begin && blank(bytes[end - 1]))
        --end;
    return QString::fromLocal8Bit(bytes.mid(begin, end - begin));
}

// Sections and keys ignore letter case the way the file reader does: byte by byte, ASCII only.
bool sameName(const QString& a, const QString& b) {
    return a.toLocal8Bit().toLower() == b.toLocal8Bit().toLower();
}

QList<QString> readAll(SettingsStore& store, const QList<QPair<QString, QString>>& keys,
                       const QString& path) {
    QList<QString> values;
    for (const auto& [section, key] : keys) {
        values.append(store.ReadIniString(section, key, kMissing, path));
        (void)store.ReadIniInt(section, key, -7, path);
    }
    return values;
}

void checkOthersKept(SettingsStore& store, const QList<QPair<QString, QString>>& keys,
                     const QList<QString>& before, const QString& section, const QString& key,
                     const QString& path, const char* what) {
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (sameName(keys[i].first, section) && sameName(keys[i].second, key))
            continue;
        const QString after = store.ReadIniString(keys[i].first, keys[i].second, kMissing, path);
        FUZZ_CHECK(after == before[i], "%s of [%s] %s changed [%s] %s from '%s' to '%s'", what,
                   qPrintable(section), qPrintable(key), qPrintable(keys[i].first),
                   qPrintable(keys[i].second), qPrintable(before[i]), qPrintable(after));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzInitialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const QString section = QString::fromLocal8Bit(input.ConsumeRandomLengthString(64));
    const QString key = QString::fromLocal8Bit(input.ConsumeRandomLengthString(64));
    const QString value = QString::fromLocal8Bit(input.ConsumeRandomLengthString(512));
    const bool deleteAfter = input.ConsumeBool();
    const std::string content = input.ConsumeRemainingBytesAsString();

    const QString path = fuzzScratchFolder() + QStringLiteral("/Settings.ini");
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the scratch file");
        file.write(content.data(), qint64(content.size()));
    }
    SettingsStore& store = SettingsStore::instance();
    bool parsed = false;
    const auto keys = keysOf(QByteArray::fromStdString(content), &parsed);
    const QList<QString> before = readAll(store, keys, path);

    const int written = store.WriteIniString(section, key, value, path);
    const QByteArray afterWrite = fileBytes(path);
    if (!written) {
        FUZZ_CHECK(afterWrite == QByteArray::fromStdString(content), "a refused write changed the file");
        return 0;
    }
    FUZZ_CHECK(parsed, "a write replaced a file that could not be read");
    const QString readBack = store.ReadIniString(section, key, kMissing, path);
    FUZZ_CHECK(readBack == asRead(value), "wrote '%s' to [%s] %s, read back '%s'", qPrintable(value),
               qPrintable(section), qPrintable(key), qPrintable(readBack));
    bool stillParsed = false;
    keysOf(afterWrite, &stillParsed);
    FUZZ_CHECK(stillParsed, "the written file no longer parses");
    checkOthersKept(store, keys, before, section, key, path, "a write");

    if (deleteAfter) {
        FUZZ_CHECK(store.DeleteIniKey(section, key, path) != 0, "deleting a key just written failed");
        FUZZ_CHECK(store.ReadIniString(section, key, kMissing, path) == kMissing,
                   "a deleted key still reads");
        checkOthersKept(store, keys, before, section, key, path, "a delete");
    }
    return 0;
}
