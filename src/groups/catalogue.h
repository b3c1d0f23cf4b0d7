#pragma once
// The group catalogue: the profile's group files, a first group from the template, the group
// tabs and the group chooser. It owns the groups and the tab state; the tab strip, the "More"
// button, the chooser and the drawing of a group are reached through iGroupTabs only.

#include <QString>
#include <future>
#include <memory>
#include <vector>

#include "endpoint/currentgroup.h"
#include "groups/cgroups.h"

class QObject;
class cGroup;
class cSettings;

// What the catalogue needs from the window that shows its groups.
class iGroupTabs {
public:
    virtual ~iGroupTabs() = default;
    // The tab strip, tabs numbered from 1. Writing SelectedTab selects at once (and raises the
    // strip's TabSelected).
    virtual short TabCount() const = 0;
    virtual void setTabCount(short count) = 0;
    virtual QString TabCaption(short tab) const = 0;
    virtual void setTabCaption(short tab, const QString& caption) = 0;
    virtual short SelectedTab() const = 0;
    virtual void setSelectedTab(short tab) = 0;
    virtual QString Tag() const = 0;
    virtual void setTag(const QString& tag) = 0;
    // The "More" button beside the tabs.
    virtual void setMoreGroupsVisible(bool visible) = 0;
    // The group chooser over the callback's entries, preselect offered first: the chosen entry's
    // name, "" when nothing was chosen.
    virtual QString chooseGroup(iDBCallback& callback, const QString& preselect) = 0;
    virtual void drawGroup(qint16 index) = 0;
    // The owner of a progress window (the template copy).
    virtual QObject* owner() const = 0;
};

class GroupCatalogue : public iCurrentGroupSource, public iGroupList {
public:
    explicit GroupCatalogue(iGroupTabs& tabs);
    ~GroupCatalogue() override;

    // Loads every group file of the current profile (copying the template into an empty
    // profile) and lays out the tabs; group 1 becomes current. False, with the operator told
    // where it applies, when no catalogue could be built.
    bool BuildGroupCatalogue(const cSettings* settings);
    // At start-up, for a profile named on the command line: starts reading its group files on
    // worker threads while the application starts and the window is made; the first build takes
    // the reads over. Reports nothing: the build lists and loads the files as always. Callable
    // before the application exists, on the thread that will run it. The files are listed at once;
    // with startWhen, the reading waits for it (two seconds at most).
    static void readAheadForcedProfile(const QString& commandLine, std::shared_future<void> startWhen = {});
    void tbsGroups_TabSelected();
    void cmdMoreGroups_Click();
    // A click on the tab already selected: the selected "Other" tab opens the chooser.
    void selectedTabClicked();
    // Selects, without drawing, the tab that stands for the group with this index (the last tab
    // takes the group's name when the group has no tab of its own).
    void selectTabOfGroup(qint16 index);
    // A drawing of index is done: the records of an earlier catalogue are no longer shown.
    void groupDrawn(bool indexWasInRange);

    // The group at CurrentGroupIndex; nullptr when the catalogue is empty or the index lies outside.
    cGroup* CurrentGroup() const override;
    int GroupCount() const override { return int(GroupList.size()); }
    cGroup* GroupAt(int index) const override;

    // The catalogue, numbered from 1 through GroupAt().
    std::vector<std::unique_ptr<cGroup>> GroupList;
    // Groups of an earlier catalogue whose records the tiles on screen still show; released by
    // the next drawing, which replaces those tiles.
    std::vector<std::unique_ptr<cGroup>> RetiredGroups;
    qint16 CurrentGroupIndex = 0;
    qint16 GroupTabCount = 0;
    bool OtherTabShown = false;
    // The group shown under its own name on the last tab after a choice in the chooser; 0 when
    // the last tab shows "Other" or its own group.
    qint16 LastTabGroupIndex = 0;
    // The tab that stands for the group on show; selected again when the chooser is cancelled.
    short TabOnShow = 1;
    // The name of the group whose tiles are on show (they outlive a rebuilt catalogue).
    QString ShownGroupName;

private:
    iGroupTabs& m_tabs;
};
