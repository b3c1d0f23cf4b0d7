/*
 * Holds one program-wide pointer to the installed source and queries it afresh for each group
 * lookup.
 */
#include "currentgroup.h"

namespace {
iCurrentGroupSource* g_source = nullptr;
}

void setCurrentGroupSource(iCurrentGroupSource* source) {
    g_source = source;
}

iCurrentGroupSource* currentGroupSource() {
    return g_source;
}

cGroup* currentGroupOrNull() {
    return g_source ? g_source->CurrentGroup() : nullptr;
}
