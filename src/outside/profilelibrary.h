#pragma once
// The profile chooser: offers the existing profile folders, with the suggestion first, and lets
// the operator pick one or type a new name.

#include <QString>
#include <QStringList>

class iDBCallback;

class ProfileLibrary {
public:
    void SuggestProfile(const QString& name) { m_suggested = name; }
    QString SuggestedProfile() const { return m_suggested; }

    // The chosen profile's name, or "" when none was chosen. A typed name that cannot be a
    // single folder name is refused with a message and the chooser is shown again. Nothing is
    // kept under registryKey; the callback is not needed for profile folders.
    QString ChooseProfile(const QString& registryKey, iDBCallback* callback = nullptr);

    // Names of the existing profile folders, sorted ignoring case.
    static QStringList existingProfiles();
    // True for a name that can be one folder under the profiles root.
    static bool isValidProfileName(const QString& name);

private:
    QString m_suggested;
};
