#pragma once
// Registry hives and private-profile INI files.
//
// The two hives are INI-format files: HKEY_CURRENT_USER is $XDG_CONFIG_HOME/Quillon/Registry.ini,
// HKEY_LOCAL_MACHINE is Quillon/Registry.ini under the first $XDG_CONFIG_DIRS folder (read only
// for us). A key path such as "Software\Quillon\Ondera v3\Tools" is the section
// "Software/Quillon/Ondera v3/Tools". A read never falls back from one hive to the other.
//
// INI files follow the platform's private-profile rules: sections and keys ignore case, the first
// of two sections of one name counts and the first of two keys of one name in it, a value in
// matching double or single quotes reads without them (the hives keep their values as they are),
// missing files and sections are created in the order written, lines are "key=value". A write
// changes only the line of its key that counts: every other line, comment and section stays as
// it was, lines without "=" and later duplicates included. Every write replaces the file whole
// or leaves it byte for byte as it was; a failed one is logged and told to the operator once a
// run (see WholeFile).
//
// A file is read only when it can be read faithfully: a regular file of at most 1 MiB whose bytes
// are text in its encoding. The encoding is UTF-8 after a UTF-8 byte-order mark, UTF-16 after a
// UTF-16 one (either byte order), the system's 8-bit encoding otherwise; a write keeps it, mark
// included. A file that cannot be read so is never written: reads give the defaults and writes
// fail, and the file stays exactly as it is.

#include <QString>
#include <memory>

class IniDocument;

// One faithful read of a whole INI file, for callers that need several keys from the same state.
class IniSnapshot {
public:
    // False when the file exists but cannot be read faithfully; problem() says why.
    bool ok() const { return m_problem.isEmpty(); }
    QString problem() const { return m_problem; }
    bool existed() const { return m_existed; }
    // The key's text; the default when the key is missing or the file could not be read.
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // The platform's integer read (see SettingsStore::ReadIniInt).
    int readInt(const QString& section, const QString& key, int defaultValue) const;

private:
    friend class SettingsStore;
    std::shared_ptr<const IniDocument> m_document;
    QString m_problem;
    bool m_existed = false;
};

enum class Hive { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

class SettingsStore {
public:
    static SettingsStore& instance();

    QString ReadRegistryString(Hive hive, const QString& key, const QString& valueName,
                               const QString& defaultValue);
    bool WriteRegistryString(Hive hive, const QString& key, const QString& valueName, const QString& text);
    qint64 ReadRegistryNumber(Hive hive, const QString& key, const QString& valueName, qint64 defaultValue);
    // True when the value exists (used for lookups that must tell "absent" from "empty").
    bool RegistryValueExists(Hive hive, const QString& key, const QString& valueName);

    // The whole file as it stands now.
    IniSnapshot ReadIniFile(const QString& filePath);
    // Files larger than this are not read (nor written).
    static constexpr qint64 kMaxIniBytes = 1024 * 1024;

    // The key's text; the default only when the key is missing.
    QString ReadIniString(const QString& section, const QString& key, const QString& defaultValue,
                          const QString& filePath);
    // The platform's integer read: leading decimal digits (after an optional sign), 0 when there
    // are none; the default when the key is missing.
    int ReadIniInt(const QString& section, const QString& key, int defaultValue, const QString& filePath);
    // Private-profile write. Returns non-zero on success.
    int WriteIniString(const QString& section, const QString& key, const QString& value,
                       const QString& filePath);
    // Private-profile delete of one key. Returns non-zero on success.
    int DeleteIniKey(const QString& section, const QString& key, const QString& filePath);

    // Files behind the hives (tests point XDG_* at temporary folders).
    static QString hiveFilePath(Hive hive);

private:
    SettingsStore() = default;
    // privateProfile: read by the private-profile rules (quoted values), not as a hive.
    static IniSnapshot readFile(const QString& filePath, bool privateProfile);
};
