// The group catalogue: the profile's group files, the first group from the template, the group
// tabs and the group chooser.
#include <QDir>
#include <cmath>

#include "profile/appvalues.h"
#include "app/frmmain.h"
#include "profile/settings.h"
#include "endpoint/group.h"
#include "groups/cgroups.h"
#include "outside/appservices.h"
#include "outside/databasechooser.h"
#include "outside/konvelpaths.h"
#include "outside/operatorservice.h"
#include "outside/regularfile.h"
#include "outside/specialfolders.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/tabstrip3.h"
#include "support/debuglog.h"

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
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (ok)
        return int(std::lround(value));
    const QString trimmed = text.trimmed();
    int end = 0;
    if (end < trimmed.size() && (trimmed.at(end) == QLatin1Char('-') || trimmed.at(end) == QLatin1Char('+')))
        ++end;
    while (end < trimmed.size() && trimmed.at(end).isDigit())
        ++end;
    return trimmed.left(end).toInt();
}

} // namespace

bool frmMain::BuildGroupCatalogue() {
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
                QStringLiteral("Copying group template..."), this) != 0) {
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

    for (const QString& file : files) {
        auto group = std::make_unique<cGroup>();
        if (!group->ReadSettings(CurrentProfileName(), file))
            return false;
        GroupList.push_back(std::move(group));
    }

    CurrentGroupIndex = 1;
    const int groupCount = int(GroupList.size());
    const int maxTabs = mclsSettings ? mclsSettings->MaxNumberGroupTabs() : 3;
    // At least one tab: the tab count itself is never bounded by the settings object.
    GroupTabCount = qint16(std::max(1, std::min(maxTabs, groupCount)));
    tbsGroups->setTabCount(GroupTabCount);
    LastTabGroupIndex = 0;

    if (groupCount > GroupTabCount) {
        for (int i = 1; i < GroupTabCount; ++i)
            tbsGroups->setTabCaption(i, GroupAt(i)->GroupName());
        tbsGroups->setTabCaption(GroupTabCount, kOther);
        OtherTabShown = true;
        cmdMoreGroups->show();
    } else {
        for (int i = 1; i <= GroupTabCount; ++i)
            tbsGroups->setTabCaption(i, GroupAt(i)->GroupName());
        cmdMoreGroups->hide();
    }
    return true;
}

void frmMain::tbsGroups_TabSelected() {
    if (leadingInt(tbsGroups->Tag()) != 0)
        return;
    const short selected = tbsGroups->SelectedTab();
    const short last = tbsGroups->TabCount();
    if (selected == last && OtherTabShown) {
        if (tbsGroups->TabCaption(last) == kOther) {
            cmdMoreGroups_Click();
            return;
        }
        // The last tab shows a group chosen in the chooser: draw the group it names.
        if (LastTabGroupIndex > 0) {
            DrawGroup(LastTabGroupIndex);
            return;
        }
    }
    DrawGroup(selected);
}

void frmMain::cmdMoreGroups_Click() {
    DatabaseChooser chooser;
    cGroups callback(*this);
    const QString chosen = chooser.ChooseDatabase(0, QString(), QString(), 0, this, &callback,
                                                  QString::number(CurrentGroupIndex));
    const int index = leadingInt(chosen);
    if (index <= 0 || index > GroupCount())
        return;
    DrawGroup(qint16(index));

    tbsGroups->setTag(QStringLiteral("1"));
    const short last = tbsGroups->TabCount();
    tbsGroups->setSelectedTab(short(AppServices::Clamp(index, 1, last)));
    // Only a catalogue with more groups than tabs has an "Other" tab to restore.
    if (GroupCount() > last) {
        if (tbsGroups->SelectedTab() == last) {
            tbsGroups->setTabCaption(last, GroupAt(index)->GroupName());
            LastTabGroupIndex = qint16(index);
        } else {
            tbsGroups->setTabCaption(last, kOther);
            LastTabGroupIndex = 0;
        }
    }
    tbsGroups->setTag(QStringLiteral("0"));
}

void frmMain::tbsGroups_Resize() {
    pnlSources->Move(pnlSources->Left(), pnlSources->Top(), pnlSources->Width(),
                     tbsGroups->Height() - 90 - pnlSources->Top());
    const double left = std::round(pnlSources->Left() + pnlSources->Width() + 60);
    pnlNetworks->Move(left, pnlSources->Top(), tbsGroups->Width() - 120 - left, pnlSources->Height());
}
