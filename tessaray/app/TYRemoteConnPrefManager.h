// The base of the connection preference panes of remote sites (the shell
// and FTP panes): the common site settings of TYConnPrefManager, with the
// site class the pane edits deciding the default port.
//
// Threads: main thread only.
#pragma once

#include "tessaray/app/TYConnPrefManager.h"

namespace tessaray {

class TYRemoteConnPrefManager : public TYConnPrefManager {};

}   // namespace tessaray
