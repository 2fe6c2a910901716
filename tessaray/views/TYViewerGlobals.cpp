/*
 * Creates the values on first use; a reset overwrites them in place, so references already taken
 * stay valid.
 */
#include "tessaray/views/TYViewerGlobals.h"

namespace tessaray {

TYViewerGlobals& viewerGlobals() {
    static TYViewerGlobals globals;
    return globals;
}

void resetViewerGlobals() { viewerGlobals() = TYViewerGlobals(); }

}   // namespace tessaray
