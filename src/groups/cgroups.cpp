/*
 * Answers the chooser from the live group list: listing hands out index texts, and the information
 * call turns such a text back into a group. Nothing is cached between the two, so an index means
 * whichever group holds that place when it is asked about. The remaining calls return false or 0
 * and leave any Handled flag as it came.
 */
#include "groups/cgroups.h"

#include "endpoint/group.h"

bool cGroups::CreateDatabase(int, const QString&, const QString&, const QString&, const QString&, bool&) {
    return false;
}

bool cGroups::CopyDatabase(int, const QString&, const QString&, const QString&, const QString&, bool&) {
    return false;
}

bool cGroups::DeleteDatabase(int, const QString&, const QString&, const QString&, bool&) {
    return false;
}

bool cGroups::RenameDatabase(int, const QString&, const QString&, const QString&, const QString&, bool&) {
    return false;
}

bool cGroups::ReTitleDatabase(int, const QString&, const QString&, const QString&, const QString&, bool&) {
    return false;
}

bool cGroups::GetAllDatabaseNames(const QString&, const QString&, QStringList* aryDatabases, bool& Handled) {
    if (!aryDatabases)
        return false;
    // Set before the loop, so an empty catalogue still counts as answered, with nothing appended.
    Handled = true;
    const int count = m_groups.GroupCount();
    for (int i = 1; i <= count; ++i)
        aryDatabases->append(QString::number(i));
    return false;
}

std::unique_ptr<DatabaseInfo> cGroups::GetDatabaseInformation(const QString&, const QString&,
                                                              const QString& DBName, bool, bool& Handled) {
    bool numeric = false;
    const int index = DBName.trimmed().toInt(&numeric);
    // With three groups, " 3 " is trimmed and finds the third, while "abc" fails the conversion
    // and "0" or "4" gets nullptr from GroupAt().
    const cGroup* group = numeric ? m_groups.GroupAt(index) : nullptr;
    if (!group)
        return nullptr;
    auto info = std::make_unique<DatabaseInfo>();
    info->Location = group->XMLFilename();
    info->Name = DBName;
    info->Title = group->GroupName();
    Handled = true;
    return info;
}

qint32 cGroups::GetNumberDatabases(int, const QString&, const QString&, int, int) {
    return 0;
}

bool cGroups::ValidateDatabase(int, const QString&, const QString&, const QString&, const QString&, bool) {
    return false;
}

bool cGroups::CompactRepairDatabase(const QString&, const QString&, const QString&, bool&) {
    return false;
}
