#pragma once
// Application-wide values set by start-up and read by the rest of the program.

#include <QString>

// Name of the loaded profile ("" before a profile is chosen).
QString CurrentProfileName();
void setCurrentProfileName(const QString& name);
// Full path of the profile's folder, without a trailing separator.
QString ProfileFolder();
void setProfileFolder(const QString& folder);
// For tests: back to the values of a fresh start.
void resetAppValuesForTests();
