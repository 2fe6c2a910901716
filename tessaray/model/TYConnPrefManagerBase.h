// What a site asks of its connection preference pane. The preference panes
// of the site kinds derive from this.
#pragma once

#include "tessaray/model/TYModelTypes.h"
#include "platform/core/Object.h"

#include <functional>

namespace tessaray {

class TYConnPrefManagerBase {
public:
    virtual ~TYConnPrefManagerBase() = default;

    // The site is closing: a pane that shows it marks itself as closing.
    virtual void connectionAboutToClose(const platform::Ref<TYFileSystemRep>& site) = 0;

    // How a site reaches the shared pane of its class. The panes live above
    // the model, so the application side installs this; until then every
    // site answers that it has no pane.
    struct Lookup {
        // The shared pane of the site's class, made on first use; nullptr
        // when the class has none.
        std::function<platform::Ref<TYConnPrefManagerBase>(const TYFileSystemRep&)> prefManager;
        // Whether the shared pane exists and shows the site (makes nothing).
        std::function<int(const TYFileSystemRep&)> hasLoadedPrefManager;
    };
    static void lookup(Lookup found) { lookupStorage() = std::move(found); }
    static const Lookup& lookup() { return lookupStorage(); }

private:
    // Main thread only, like the panes.
    static Lookup& lookupStorage() {
        static Lookup stored;
        return stored;
    }
};

}   // namespace tessaray
