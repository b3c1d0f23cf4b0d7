/*
 * Passes the catalogue's calls straight on to the window's tab strip, "More" panel, chooser and
 * drawing function, keeping no tab state of its own. attach() must come before any call that
 * reaches the strip or the panel, because both pointers start out null.
 */
#include "groups/grouptabs.h"

#include <QWidget>

#include "outside/databasechooser.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/tabstrip3.h"

void WindowGroupTabs::attach(uTabStrip3* tabs, uPanel3* moreGroups, QWidget* owner) {
    m_tabs = tabs;
    m_moreGroups = moreGroups;
    m_owner = owner;
}

short WindowGroupTabs::TabCount() const {
    return m_tabs->TabCount();
}

void WindowGroupTabs::setTabCount(short count) {
    m_tabs->setTabCount(count);
}

QString WindowGroupTabs::TabCaption(short tab) const {
    return m_tabs->TabCaption(tab);
}

void WindowGroupTabs::setTabCaption(short tab, const QString& caption) {
    m_tabs->setTabCaption(tab, caption);
}

short WindowGroupTabs::SelectedTab() const {
    return m_tabs->SelectedTab();
}

void WindowGroupTabs::setSelectedTab(short tab) {
    m_tabs->setSelectedTab(tab);
}

QString WindowGroupTabs::Tag() const {
    return m_tabs->Tag();
}

void WindowGroupTabs::setTag(const QString& tag) {
    m_tabs->setTag(tag);
}

void WindowGroupTabs::setMoreGroupsVisible(bool visible) {
    if (visible)
        m_moreGroups->show();
    else
        m_moreGroups->hide();
}

QString WindowGroupTabs::chooseGroup(iDBCallback& callback, const QString& preselect) {
    // The chooser lives for this one call; the callback is lent to it by address and stays the
    // caller's.
    DatabaseChooser chooser;
    return chooser.ChooseDatabase(0, QString(), QString(), 0, m_owner, &callback, preselect);
}

void WindowGroupTabs::drawGroup(qint16 index) {
    // Calling an empty std::function throws std::bad_function_call, so without a drawing function
    // the request is dropped.
    if (m_drawGroup)
        m_drawGroup(index);
}

QObject* WindowGroupTabs::owner() const {
    return m_owner;
}
