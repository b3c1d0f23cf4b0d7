#pragma once
// The profile's Settings.ini: unlock password, number of group tabs and the "close control after
// Take" switch.
//
// The password a new profile starts with is an installation value: "DefaultPassword" of section
// "Security" in konvel.conf beside the program (or in the installed data folder). When that value
// cannot be had (file missing or unreadable, key missing or empty), a new profile gets a random
// 16-character password instead, so that it is never left unlocked; the operator sets a real one by
// editing Settings.ini. The password never goes to the debug log.
//
// A Settings.ini that exists but cannot be read faithfully (not a regular file, unreadable,
// larger than 1 MiB, not text) is never written: the read fails with the reason in FileProblem(),
// the object keeps the defaults, and "Take Control" stays locked (FileSound() is false) until a
// new object reads a sound file.

#include <QString>

class cSettings {
public:
    cSettings() = default;

    // Success is true when the file's values were read. ProfileName is not changed.
    void ReadSettings(const QString& ProfileName, bool& Success);
    // An empty ProfileName is replaced by the profile last read (the caller's variable receives
    // it). Success is true when the folder exists and all three keys were written.
    void WriteSettings(QString& ProfileName, bool& Success);
    // Shorthands for the calls above, returning the success.
    bool ReadSettings(const QString& ProfileName);
    bool WriteSettings();

    QString IniFile() const { return m_iniFile; }
    qint16 PasswordLength() const { return qint16(m_password.size()); }
    QString Password() const { return m_password; }
    void setPassword(const QString& password) { m_password = password; }
    qint16 MaxNumberGroupTabs() const { return m_tabCount; }
    // Stored as given; only a read bounds the value.
    void setMaxNumberGroupTabs(qint16 count) { m_tabCount = count; }
    bool CloseControlAfterTake() const { return m_closeAfterTake; }
    void setCloseControlAfterTake(bool on) { m_closeAfterTake = on; }
    // [Security] RelockAfterSeconds: 0 never. Read, never written, so the file keeps its keys.
    int RelockAfterSeconds() const { return m_relockAfterSeconds; }
    void setRelockAfterSeconds(int seconds) { m_relockAfterSeconds = seconds; }

    // False after a read that found the file but could not read it faithfully; FileProblem() then
    // says why ("it holds a NUL byte", ...). Such an object never writes the file.
    bool FileSound() const { return m_fileProblem.isEmpty(); }
    QString FileProblem() const { return m_fileProblem; }
    // The operator's message about such a file, naming it and the reason.
    QString FileProblemMessage() const;

    // The installation's default unlock password. ok is false when it cannot be read.
    static QString InstallationDefaultPassword(bool& ok);
    // The path of Settings.ini for a profile.
    static QString settingsFilePath(const QString& profileName);
    // True when the text starts with a number that is not zero ("1", "-1", " 2.5"; not "True").
    static bool leadingNumberIsNonZero(const QString& text);

private:
    bool provideFolder(const QString& profileName);

    QString m_password;
    qint16 m_tabCount = 0;
    bool m_closeAfterTake = false;
    int m_relockAfterSeconds = 0;
    QString m_profileName;
    QString m_iniFile;
    QString m_fileProblem;
};
