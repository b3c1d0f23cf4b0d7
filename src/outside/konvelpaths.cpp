/*
 * Builds profile folder paths, judges profile names and looks up shipped files. The profiles root
 * is worked out from SpecialFolders on each call, and profileFolder appends the name to it as
 * given, so check the name with isSafeProfileName first. findResource depends on the folder set in
 * AppServices: while that is empty, only the configured data folder is searched.
 */
#include "konvelpaths.h"

#include <QDir>
#include <QFileInfo>

#include "appservices.h"
#include "specialfolders.h"

namespace KonvelPaths {

QString profilesRoot() {
    return SpecialFolders::instance().SpecialFolderPath(SpecialFolder::CommonAppData) +
           QStringLiteral("/Quillon/Ondera Network v3/Tools/Konvel/Profiles");
}

QString profileFolder(const QString& profileName) {
    return profilesRoot() + QLatin1Char('/') + profileName;
}

bool isSafeProfileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || QDir::isAbsolutePath(name))
        return false;
    // Qt does not count "C:work" as absolute, so the check above lets it through; the letter
    // followed by a colon refuses it here.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

QString findResource(const QString& fileName) {
    if (fileName.isEmpty())
        return QString();
    const QString appFolder = AppServices::instance().appFolder();
    if (!appFolder.isEmpty()) {
        const QString beside = appFolder + QLatin1Char('/') + fileName;
        // A folder of the same name fails isFile, so the search moves on to the next place.
        if (QFileInfo(beside).isFile())
            return beside;
        // An installed tree moved or copied elsewhere keeps bin/ and share/konvel/ together.
        const QString relocated =
            QDir::cleanPath(appFolder + QLatin1Char('/') + QLatin1String(KONVEL_DATADIR_FROM_BINDIR) +
                            QLatin1Char('/') + fileName);
        if (QFileInfo(relocated).isFile())
            return relocated;
    }
    const QString installed = QLatin1String(KONVEL_INSTALL_DATADIR) + QLatin1Char('/') + fileName;
    if (QFileInfo(installed).isFile())
        return installed;
    return QString();
}

} // namespace KonvelPaths
