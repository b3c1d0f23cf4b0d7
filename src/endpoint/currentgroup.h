#pragma once
// The main window's current group, seen through a narrow interface so the record stays free of
// widgets.

class cGroup;

class iCurrentGroupSource {
public:
    virtual ~iCurrentGroupSource() = default;
    // nullptr when there is no current group.
    virtual cGroup* CurrentGroup() const = 0;
};

// Installs the source (not owned); nullptr removes it.
void setCurrentGroupSource(iCurrentGroupSource* source);
iCurrentGroupSource* currentGroupSource();
// The current group, or nullptr when there is no source or no current group.
cGroup* currentGroupOrNull();
