#pragma once
// Where profiles live: common application data + "Quillon/Ondera Network v3/Tools/Konvel/Profiles".

#include <QString>

namespace KonvelPaths {
QString profilesRoot();
QString profileFolder(const QString& profileName);
// False for a name that would leave the profiles folder: empty, "." or "..", holding a path
// separator or a control character, absolute, or starting with a drive such as "C:".
bool isSafeProfileName(const QString& name);
// A file shipped with the program: in the program's own folder (the build copies resources/
// beside the executable), then in share/konvel of the tree the program lies in (bin/../share/
// konvel, wherever that tree was installed or moved to), then in the data folder of the
// configured prefix. "" when not found.
QString findResource(const QString& fileName);
} // namespace KonvelPaths
