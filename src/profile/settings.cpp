/*
 * Moves one profile's settings between this object's fields and the INI file in the profile's
 * folder. A read works from a snapshot of the file, fills gaps with defaults and bounds the tab
 * count; a write sends three of the fields back under the same keys. The recorded file problem
 * links the two: an unreadable file sets it, writes are refused while it stands, and the next
 * sound read clears it. A write without a name goes to the profile last read.
 */
#include "profile/settings.h"

#include <QRandomGenerator>

#include "outside/appservices.h"
#include "outside/konvelpaths.h"
#include "outside/settingsstore.h"
#include "outside/specialfolders.h"
#include "support/debuglog.h"
#include "support/numbers.h"
#include "general/qngeneral.h"

namespace {

const QString kDisplay = QStringLiteral("Display");
const QString kSecurity = QStringLiteral("Security");
const QString kGeneral = QStringLiteral("General");
const QString kTabsKey = QStringLiteral("MaxNumberOfTabs");
const QString kPasswordKey = QStringLiteral("Password");
const QString kCloseKey = QStringLiteral("CloseControlAfterTake");

// An INI value never holds a line break, so this default tells "missing" from any stored text.
const QString kMissing = QStringLiteral("\n");

// The alphabet's 57 characters leave out I, O, l, 0 and 1, which are easily misread, and each
// index is drawn from 0 to 56 by the system's generator.
QString randomPassword() {
    static const QLatin1String alphabet("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    QString text;
    for (int i = 0; i < 16; ++i)
        text += QLatin1Char(alphabet[int(QRandomGenerator::system()->bounded(quint32(alphabet.size())))]);
    return text;
}

} // namespace

QString cSettings::settingsFilePath(const QString& profileName) {
    return KonvelPaths::profileFolder(profileName) + QStringLiteral("/Settings.ini");
}

QString cSettings::InstallationDefaultPassword(bool& ok) {
    ok = false;
    const QString conf = KonvelPaths::findResource(QStringLiteral("konvel.conf"));
    if (conf.isEmpty())
        return QString();
    const QString value =
        SettingsStore::instance().ReadIniString(kSecurity, QStringLiteral("DefaultPassword"), kMissing, conf);
    // A missing and an empty value both leave ok false, so ReadSettings falls back to a random
    // password instead of an empty one.
    if (value == kMissing || value.isEmpty())
        return QString();
    ok = true;
    return value;
}

bool cSettings::leadingNumberIsNonZero(const QString& text) {
    return scanLeadingNumber(text, u" \t").nonZero();
}

bool cSettings::provideFolder(const QString& profileName) {
    // A name that would leave the profiles folder never gets a file.
    if (!KonvelPaths::isSafeProfileName(profileName))
        return false;
    // Set before the folder is made, so IniFile() names the path even when that fails; a refused
    // name leaves the earlier path.
    m_iniFile = settingsFilePath(profileName);
    return SpecialFolders::instance().EnsureFolder(SpecialFolders::FolderOfPath(m_iniFile));
}

void cSettings::ReadSettings(const QString& ProfileName, bool& Success) {
    Success = false;
    if (ProfileName.isEmpty())
        return;
    m_profileName = ProfileName;
    if (!provideFolder(ProfileName))
        return;

    // One read of the whole file, so the three values come from the same state of it.
    const IniSnapshot file = SettingsStore::instance().ReadIniFile(m_iniFile);
    if (!file.ok()) {
        // The defaults stand in, but the file is not theirs: nothing may unlock or write with them.
        m_fileProblem = file.problem();
        m_tabCount = 3;
        m_password.clear();
        m_closeAfterTake = false;
        m_relockAfterSeconds = 0;
        DebugPrint(QStringLiteral("Settings file not read: '") + m_iniFile + QStringLiteral("': ") + m_fileProblem,
                   dbmNormal);
        return;
    }
    m_fileProblem.clear();
    // Clamped before narrowing: 40000 becomes 10, whereas a cast to qint16 first would turn it
    // negative and give 1.
    m_tabCount = qint16(AppServices::Clamp(file.readInt(kDisplay, kTabsKey, 3), 1, 10));

    bool haveDefault = false;
    QString defaultPassword = InstallationDefaultPassword(haveDefault);
    if (!haveDefault)
        defaultPassword = randomPassword();
    // A generated password lives only in this object until WriteSettings stores it, so a second
    // read of a file without the key draws another.
    m_password = file.readString(kSecurity, kPasswordKey, defaultPassword);
    if (!haveDefault && m_password == defaultPassword)
        DebugPrint(QStringLiteral("The installation's default unlock password could not be read from "
                                  "konvel.conf: profile '") +
                       ProfileName + QStringLiteral("' gets a random password until one is set in ") +
                       m_iniFile,
                   dbmNormal);

    // Only a leading number switches this on: the "1" that WriteSettings stores does, while "True"
    // and the default "False" count as off.
    m_closeAfterTake = leadingNumberIsNonZero(file.readString(kGeneral, kCloseKey, QStringLiteral("False")));
    // Read only: absent, empty, 0 or no number means never.
    m_relockAfterSeconds = qMax(0, file.readInt(kSecurity, QStringLiteral("RelockAfterSeconds"), 0));
    Success = true;
}

void cSettings::WriteSettings(QString& ProfileName, bool& Success) {
    Success = false;
    if (ProfileName.isEmpty())
        ProfileName = m_profileName;
    if (ProfileName.isEmpty())
        return;
    // The values in hand are defaults standing in for a file that could not be read.
    if (!FileSound())
        return;
    if (!provideFolder(ProfileName))
        return;

    // Each result goes into its own variable so that a failed write does not skip the next ones,
    // as chaining the calls with && would; a false Success can therefore mean that some keys were
    // updated.
    const bool tabs =
        WriteIniValue(kDisplay, kTabsKey, QString::number(m_tabCount), m_iniFile, QString()) != 0;
    const bool password =
        SettingsStore::instance().WriteIniString(kSecurity, kPasswordKey, m_password, m_iniFile) != 0;
    const bool closeAfter =
        WriteIniValue(kGeneral, kCloseKey, m_closeAfterTake ? QStringLiteral("1") : QStringLiteral("0"),
                      m_iniFile, QString()) != 0;
    Success = tabs && password && closeAfter;
}

QString cSettings::FileProblemMessage() const {
    return QStringLiteral("The settings file '") + m_iniFile + QStringLiteral("' could not be read: ") +
           m_fileProblem +
           QStringLiteral(".\n\nIt has been left as it is. \"Take Control\" stays locked until \"Reload "
                          "Settings\" reads the file.");
}

bool cSettings::ReadSettings(const QString& ProfileName) {
    bool ok = false;
    ReadSettings(ProfileName, ok);
    return ok;
}

// The empty name makes the full version use the profile last read, so this fails until a read has
// been given a name.
bool cSettings::WriteSettings() {
    QString name;
    bool ok = false;
    WriteSettings(name, ok);
    return ok;
}
