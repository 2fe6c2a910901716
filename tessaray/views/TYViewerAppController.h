// What the viewer windows ask of the application controller beyond
// TYAppControllerBase. The program's controller implements both; the views
// reach it through viewerAppController().
#pragma once

#include "tessaray/model/TYAppControllerBase.h"
#include "platform/core/Object.h"
#include "platform/ui/Font.h"

#include <string>
#include <vector>

namespace platform::ui {
class Menu;
class View;
}   // namespace platform::ui

namespace tessaray {

class TYDisplayManager;

class TYViewerAppController {
public:
    virtual ~TYViewerAppController() = default;

    // Records the viewer in which the user acted last; operations added
    // afterwards carry it as their source viewer.
    virtual void currentDisplayID(const std::string& displayID) = 0;
    // Makes the viewer current (its recent folders go into the Go menu). The
    // controller does not keep the viewer alive: a closed viewer goes.
    virtual void setCurrentDoc(const platform::Ref<TYDisplayManager>& manager) = 0;
    // The current viewer, or null.
    virtual platform::Ref<TYDisplayManager> currentDisplayManager() = 0;
    // The viewers' font and the font of links.
    virtual platform::ui::Font font() = 0;
    virtual platform::ui::Font italicFont() = 0;
    // Shows the operations panel (a sender marks it as opened by hand) and the
    // inspector.
    virtual void getProcessPanel(const platform::Ref<platform::Object>& sender) = 0;
    virtual void getInspectorPanel(const platform::Ref<platform::Object>& sender) = 0;
    // The drag state of drags inside the program.
    virtual platform::Ref<platform::Object> globalDragSource() = 0;
    virtual void globalDragSource(const platform::Ref<platform::Object>& rep) = 0;
    virtual platform::Ref<platform::Object> globalDragTarget() = 0;
    virtual void globalDragTarget(const platform::Ref<platform::Object>& rep) = 0;
    virtual std::vector<std::string> externalDraggedPaths() = 0;
    virtual void externalDraggedPaths(const std::vector<std::string>& paths) = 0;
    virtual void clearDragPaths() = 0;
    // The shared context menu for the rep (null without a rep).
    virtual platform::Ref<platform::ui::Menu> menuForRep(const platform::Ref<TYFileRep>& rep,
                                                         const platform::Ref<TYDisplayManager>& manager,
                                                         const platform::Ref<platform::ui::View>& view) = 0;
};

// The program's controller as the views see it; null when there is none or
// it does not serve viewers.
inline platform::Ref<TYViewerAppController> viewerAppController() {
    return std::dynamic_pointer_cast<TYViewerAppController>(tyGlobals().appDelegate);
}

}   // namespace tessaray
