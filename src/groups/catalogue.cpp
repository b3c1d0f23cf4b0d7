// The group catalogue: the profile's group files, the first group from the template, the group
// tabs and the group chooser.
#include "groups/catalogue.h"

#include <QDir>
#include <QThread>
#include <chrono>
#include <cmath>
#include <limits>

#include "endpoint/group.h"
#include "endpoint/groupprefetch.h"
#include "general/qngeneral.h"
#include "groups/cgroups.h"
#include "outside/appservices.h"
#include "outside/konvelpaths.h"
#include "outside/operatorservice.h"
#include "outside/regularfile.h"
#include "outside/specialfolders.h"
#include "profile/appvalues.h"
#include "profile/settings.h"
#include "support/debuglog.h"
#include "support/numbers.h"

namespace {

const QString kOther = QStringLiteral("Other");

// The profile's group files, "*.XML" in any letter case. Listed by name, ignoring case, so the
// tabs come in the same order on every file system. Only regular files are group files: a FIFO
// or a device (or a link to one) would hang or flood the load, so each is named in a warning
// and skipped, never opened.
QStringList groupFiles(const QString& folder, bool warn) {
    QDir dir(folder);
    QStringList files;
    for (const QString& name : dir.entryList({QStringLiteral("*.XML")}, QDir::Files | QDir::System,
                                             QDir::Name | QDir::IgnoreCase)) {
        const RegularFile::Kind kind = RegularFile::kindOf(dir.filePath(name));
        if (kind == RegularFile::Kind::Regular) {
            files << name;
            continue;
        }
        if (!warn)
            continue;
        const QString text = QStringLiteral("The group file '") + name + QStringLiteral("' was skipped: ") +
                             RegularFile::problemOf(kind);
        DebugPrint(text, dbmNormal);
        operatorService().messageBox(text, MsgIcon::Warning);
    }
    return files;
}

// The number at the start of a text, as the chooser and the tab strip's Tag hand them over.
int leadingInt(const QString& text) {
    return int(scanLeadingNumber(text.trimmed())
                   .wholeValue(std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

GroupCatalogue::GroupCatalogue(iGroupTabs& tabs)
    : m_tabs(tabs) {}

GroupCatalogue::~GroupCatalogue() = default;

bool GroupCatalogue::BuildGroupCatalogue(const cSettings* settings) {
    // The tiles on screen keep showing records of this catalogue until the next drawing.
    for (auto& group : GroupList)
        RetiredGroups.push_back(std::move(group));
    GroupList.clear();
    const QString folder = ProfileFolder();
    QStringList files = groupFiles(folder, true);

    if (files.isEmpty()) {
        const QString groupTemplate = KonvelPaths::findResource(QStringLiteral("GroupTemplate.xml"));
        if (groupTemplate.isEmpty() || !SpecialFolders::FileExists(groupTemplate)) {
            operatorService().messageBox(QStringLiteral("There were no configuration files found in:\n\n") +
                                             folder,
                                         MsgIcon::Exclamation);
            return false;
        }
        if (SpecialFolders::instance().CopyFileWithProgress(
                groupTemplate, folder + QStringLiteral("/Group.xml"),
                QStringLiteral("Copying group template..."), m_tabs.owner()) != 0) {
            operatorService().messageBox(
                QStringLiteral("The group template file could not be copied into:\n\n") + folder,
                MsgIcon::Exclamation);
            return false;
        }
        files = groupFiles(folder, false);
        // A copy that reported success but left no group file: no catalogue to offer.
        if (files.isEmpty())
            return false;
    }

    // Worker threads read and parse the files ahead; each is loaded here, in file order.
    QStringList paths;
    for (const QString& file : files)
        paths << KonvelPaths::profileFolder(CurrentProfileName()) + QLatin1Char('/') + file;
    std::unique_ptr<GroupFilePrefetch> prefetch = GroupFilePrefetch::claim(paths);
    if (!prefetch)
        prefetch = std::make_unique<GroupFilePrefetch>(paths);
    for (int i = 0; i < int(files.size()); ++i) {
        auto group = std::make_unique<cGroup>();
        const PreparedGroupFilePtr prepared = prefetch->take(i);
        if (!group->ReadSettings(CurrentProfileName(), files[i], prepared.get()))
            return false;
        GroupList.push_back(std::move(group));
    }

    CurrentGroupIndex = 1;
    const int groupCount = int(GroupList.size());
    const int maxTabs = settings ? settings->MaxNumberGroupTabs() : 3;
    // At least one tab: the tab count itself is never bounded by the settings object.
    GroupTabCount = qint16(std::max(1, std::min(maxTabs, groupCount)));
    m_tabs.setTabCount(GroupTabCount);
    LastTabGroupIndex = 0;

    if (groupCount > GroupTabCount) {
        for (int i = 1; i < GroupTabCount; ++i)
            m_tabs.setTabCaption(short(i), GroupAt(i)->GroupName());
        m_tabs.setTabCaption(GroupTabCount, kOther);
        OtherTabShown = true;
        m_tabs.setMoreGroupsVisible(true);
    } else {
        for (int i = 1; i <= GroupTabCount; ++i)
            m_tabs.setTabCaption(short(i), GroupAt(i)->GroupName());
        m_tabs.setMoreGroupsVisible(false);
    }
    // A rebuild keeps the tiles on show: the tab of their group is selected again, so no selected
    // tab names a group other than the one shown.
    for (int i = 1; !ShownGroupName.isEmpty() && i <= GroupCount(); ++i) {
        if (GroupAt(i)->GroupName() == ShownGroupName) {
            selectTabOfGroup(qint16(i));
            break;
        }
    }
    return true;
}

void GroupCatalogue::readAheadForcedProfile(const QString& commandLine, std::shared_future<void> startWhen) {
    const QString forced =
        GetCommandLineValue(commandLine, QStringLiteral("/Profile"), QStringLiteral("="), QStringLiteral(" "));
    if (!KonvelPaths::isSafeProfileName(forced))
        return;
    // Listed and started on a thread: the listing and the workers' start would otherwise hold up
    // the window's making by a millisecond or two. The records are for the thread asking.
    const QString folder = KonvelPaths::profileFolder(forced);
    QThread* const gui = QThread::currentThread();
    GroupFilePrefetch::offer(std::async(std::launch::async, [folder, gui, startWhen]() -> std::unique_ptr<GroupFilePrefetch> {
        QStringList paths;
        for (const QString& file : groupFiles(folder, false))
            paths << folder + QLatin1Char('/') + file;
        if (paths.isEmpty())
            return nullptr;
        if (startWhen.valid())
            startWhen.wait_for(std::chrono::seconds(2));
        return std::make_unique<GroupFilePrefetch>(paths, 0, gui);
    }));
}

void GroupCatalogue::tbsGroups_TabSelected() {
    if (leadingInt(m_tabs.Tag()) != 0)
        return;
    const short selected = m_tabs.SelectedTab();
    const short last = m_tabs.TabCount();
    if (selected == last && OtherTabShown) {
        if (m_tabs.TabCaption(last) == kOther) {
            cmdMoreGroups_Click();
            return;
        }
        // The last tab shows a group chosen in the chooser: draw the group it names.
        if (LastTabGroupIndex > 0) {
            TabOnShow = selected;
            m_tabs.drawGroup(LastTabGroupIndex);
            return;
        }
    }
    TabOnShow = selected;
    m_tabs.drawGroup(selected);
}

void GroupCatalogue::selectedTabClicked() {
    if (leadingInt(m_tabs.Tag()) != 0)
        return;
    const short last = m_tabs.TabCount();
    if (OtherTabShown && m_tabs.SelectedTab() == last && m_tabs.TabCaption(last) == kOther)
        cmdMoreGroups_Click();
}

void GroupCatalogue::selectTabOfGroup(qint16 index) {
    if (index < 1 || index > GroupCount())
        return;
    m_tabs.setTag(QStringLiteral("1"));
    const short last = m_tabs.TabCount();
    m_tabs.setSelectedTab(short(AppServices::Clamp(index, 1, last)));
    // Only a catalogue with more groups than tabs has an "Other" tab to restore.
    if (GroupCount() > last) {
        if (m_tabs.SelectedTab() == last) {
            m_tabs.setTabCaption(last, GroupAt(index)->GroupName());
            LastTabGroupIndex = index;
        } else {
            m_tabs.setTabCaption(last, kOther);
            LastTabGroupIndex = 0;
        }
    }
    TabOnShow = m_tabs.SelectedTab();
    m_tabs.setTag(QStringLiteral("0"));
}

void GroupCatalogue::cmdMoreGroups_Click() {
    cGroups callback(*this);
    const QString chosen = m_tabs.chooseGroup(callback, QString::number(CurrentGroupIndex));
    const int index = leadingInt(chosen);
    if (index <= 0 || index > GroupCount()) {
        // Nothing chosen: the tab of the group on show is selected again, not "Other".
        if (TabOnShow >= 1 && TabOnShow <= m_tabs.TabCount() && m_tabs.SelectedTab() != TabOnShow) {
            m_tabs.setTag(QStringLiteral("1"));
            m_tabs.setSelectedTab(TabOnShow);
            m_tabs.setTag(QStringLiteral("0"));
        }
        return;
    }
    m_tabs.drawGroup(qint16(index));
    selectTabOfGroup(qint16(index));
}

void GroupCatalogue::groupDrawn(bool indexWasInRange) {
    // The tiles that showed records of an earlier catalogue are gone now (their QPointers to the
    // records are cleared if they are still on their way out).
    if (indexWasInRange) {
        RetiredGroups.clear();
        if (const cGroup* shown = CurrentGroup())
            ShownGroupName = shown->GroupName();
    }
}

cGroup* GroupCatalogue::GroupAt(int index) const {
    if (index < 1 || index > int(GroupList.size()))
        return nullptr;
    return GroupList[size_t(index - 1)].get();
}

cGroup* GroupCatalogue::CurrentGroup() const {
    return GroupAt(CurrentGroupIndex);
}
