/*
 * The pointer starts null, and each set replaces the last without deleting it.
 */
#include "tile/tilehost.h"

namespace {
iTileHost* g_tileHost = nullptr;
}

void setTileHost(iTileHost* host) {
    g_tileHost = host;
}

iTileHost* tileHost() {
    return g_tileHost;
}
