#pragma once
// The catalogue's view of the main window: its tab strip, its "More" button, the group chooser
// and the drawing of a group.

#include <functional>

#include "groups/catalogue.h"

class QWidget;
class uPanel3;
class uTabStrip3;

class WindowGroupTabs : public iGroupTabs {
public:
    // Nothing is owned; attach() hands over the controls once they exist.
    explicit WindowGroupTabs(std::function<void(qint16)> drawGroup)
        : m_drawGroup(std::move(drawGroup)) {}
    void attach(uTabStrip3* tabs, uPanel3* moreGroups, QWidget* owner);

    short TabCount() const override;
    void setTabCount(short count) override;
    QString TabCaption(short tab) const override;
    void setTabCaption(short tab, const QString& caption) override;
    short SelectedTab() const override;
    void setSelectedTab(short tab) override;
    QString Tag() const override;
    void setTag(const QString& tag) override;
    void setMoreGroupsVisible(bool visible) override;
    QString chooseGroup(iDBCallback& callback, const QString& preselect) override;
    void drawGroup(qint16 index) override;
    QObject* owner() const override;

private:
    std::function<void(qint16)> m_drawGroup;
    uTabStrip3* m_tabs = nullptr;
    uPanel3* m_moreGroups = nullptr;
    QWidget* m_owner = nullptr;
};
