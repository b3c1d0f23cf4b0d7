/*
 * Finds the optional sound module at run time and returns a player that the caller owns, or null
 * when no module can be used.
 */
#include "dialogs/aboutsound.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QStringList>

std::unique_ptr<AboutSound> loadAboutSound() {
    // Looked up once; a library once loaded stays loaded.
    static const CreateAboutSound create = []() -> CreateAboutSound {
        const QString name = QStringLiteral("/konvel-sound.so");
        const QString programFolder = QCoreApplication::applicationDirPath();
        // The folders are tried in order and the first module with the entry point wins. A failed
        // search is remembered as well, so later calls return null without looking again.
        for (const QString& folder :
             {programFolder, programFolder + QStringLiteral("/" KONVEL_LIBDIR_FROM_BINDIR),
              QStringLiteral(KONVEL_INSTALL_LIBDIR)}) {
            QLibrary module(folder + name);
            if (!module.load())
                continue;
            if (auto entry = reinterpret_cast<CreateAboutSound>(module.resolve(kCreateAboutSound)))
                return entry;
        }
        return nullptr;
    }();
    return std::unique_ptr<AboutSound>(create ? create() : nullptr);
}
