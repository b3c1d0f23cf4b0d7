// Minimal drawing of a group: remembers which group is shown. Tiles come with the layout code.
#include "app/frmmain.h"

void frmMain::DrawGroup(qint16 index) {
    if (GroupList.empty() || index < 1 || index > qint16(GroupList.size()))
        return;
    CurrentGroupIndex = index;
}

void frmMain::PlaceSources() {}
