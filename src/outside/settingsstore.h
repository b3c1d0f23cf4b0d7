#pragma once
// Registry hives and private-profile INI files.
//
// The two hives are INI-format files: HKEY_CURRENT_USER is $XDG_CONFIG_HOME/Quillon/Registry.ini,
// HKEY_LOCAL_MACHINE is Quillon/Registry.ini under the first $XDG_CONFIG_DIRS folder (read only
// for us). A key path such as "Software\Quillon\Ondera v3\Tools" is the section
// "Software/Quillon/Ondera v3/Tools". A read never falls back from one hive to the other.
//
// INI files follow the platform's private-profile rules: sections and keys ignore case, missing
// files and sections are created in the order written, lines are "key=value", and every write
// replaces the file atomically.

#include <QString>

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
};
