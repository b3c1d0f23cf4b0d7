/*
 * Holds two process-wide strings behind getters and setters; both start empty, and a getter
 * returns a copy that later sets leave unchanged.
 */
#include "profile/appvalues.h"

namespace {
QString g_profileName;
QString g_profileFolder;
} // namespace

QString CurrentProfileName() {
    return g_profileName;
}
void setCurrentProfileName(const QString& name) {
    g_profileName = name;
}
QString ProfileFolder() {
    return g_profileFolder;
}
void setProfileFolder(const QString& folder) {
    g_profileFolder = folder;
}

void resetAppValuesForTests() {
    g_profileName.clear();
    g_profileFolder.clear();
}
