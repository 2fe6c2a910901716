// What a site asks of its connection preference pane. The preference panes
// of the site kinds derive from this.
#pragma once

#include "model/TYModelTypes.h"
#include "platform/core/Object.h"

namespace tessaray {

class TYConnPrefManagerBase {
public:
    virtual ~TYConnPrefManagerBase() = default;

    // The site is closing: a pane that shows it marks itself as closing.
    virtual void connectionAboutToClose(const platform::Ref<TYFileSystemRep>& site) = 0;
};

} // namespace tessaray
