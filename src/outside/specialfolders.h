#pragma once
// Folders and files, with the platform's special folders mapped onto this machine.

#include <QString>

class QObject;

namespace SpecialFolder {
constexpr int CommonAppData = 35; // CSIDL_COMMON_APPDATA: writable generic data folder
constexpr int Windows = 36;       // CSIDL_WINDOWS: only its "drive" is used, for the log default
} // namespace SpecialFolder

class SpecialFolders {
public:
    static SpecialFolders& instance();

    // The folder's path without a trailing separator. 35: the writable generic data location
    // ($XDG_DATA_HOME, default ~/.local/share). 36: the user's state folder ($XDG_STATE_HOME,
    // default ~/.local/state), whose "first two characters" rule is replaced by the whole path.
    QString SpecialFolderPath(int csidl) const;
    bool EnsureFolder(const QString& folder) const;
    static QString FolderOfPath(const QString& path);
    static bool FileExists(const QString& path);
    static qint64 FileTestValue(const QString& path); // > 0 exactly when the file exists
    // 0 on success, non-zero otherwise. Never overwrites an existing target.
    int CopyFileWithProgress(const QString& source, const QString& target, const QString& title,
                             QObject* owner) const;

private:
    SpecialFolders() = default;
};
