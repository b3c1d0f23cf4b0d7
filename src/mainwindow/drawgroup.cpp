// Drawing a group: the window hands the work to its GroupView.
#include "app/frmmain.h"
#include "endpoint/group.h"
#include "mainwindow/groupview.h"
#include "tile/endpointtile.h"

void frmMain::DrawGroup(qint16 index) {
    if (!groupView)
        return;
    const bool inRange = !GroupList.empty() && index >= 1 && index <= qint16(GroupList.size());
    groupView->DrawGroup(index);
    // The tiles that showed records of an earlier catalogue are gone now (their QPointers to the
    // records are cleared if they are still on their way out).
    if (inRange)
        RetiredGroups.clear();
}
