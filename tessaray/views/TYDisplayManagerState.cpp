// The viewer's entry in its site document: what stateDict writes when the
// site saves and what loadFromDict reads to rebuild the window, its view,
// shelf, toolbar visibility and position when the site opens again.
#include "tessaray/views/TYDisplayManager.h"

#include "tessaray/framework/ZNUtil.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYFSView.h"
#include "tessaray/views/TYShelfMatrix.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include "tessaray/foundation/NSStringAdditions.h"

namespace tessaray {

namespace {
constexpr const char* kClass = "TYDisplayManager";
// Documents from this stored version on keep home-only paths relative to
// the home folder.
constexpr std::uint32_t kHomeRelativeVersion = 2970;

// A missing key and an empty text give the same result, so callers test for empty where they need
// a default.
std::string text(const platform::Dictionary& dict, const char* key) {
    auto it = dict.find(key);
    return it == dict.end() ? std::string() : it->second.stringValue();
}

// The text of a float as the document keeps it: no trailing zeros.
std::string floatText(double value) {
    // "%f" writes six decimals: 412.5 becomes 412.500000 and is cut back to 412.5, while 400
    // becomes 400.000000 and ends as 400. snprintf keeps within the buffer.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    std::string s = buffer;
    // Zeros are cut only after a point, so the zeros of a whole number such as 100 are never
    // touched.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        // The point goes only when all the decimals before it were zeros.
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

std::string yesNo(int flag) { return flag ? "YES" : "NO"; }
}   // namespace

// Returns a function that builds the shelf for a frame. setupWindow calls it and so does not name
// the shelf's class itself.
TYDisplayManager::ShelfMatrixFactory TYDisplayManager::shelfMatrixClass() const {
    return [](const platform::ui::Rect& frame) { return platform::make<TYShelfMatrix>(frame); };
}

// Writes flags as YES or NO and numbers as text, the form loadFromDictAnswer reads back. Parts
// that do not exist are left out or written as 0, so it also works without a window, a shelf or a
// viewer.
platform::Dictionary TYDisplayManager::stateDict() const {
    using platform::Value;
    platform::Dictionary d;
    auto site = fileSystemRep();
    auto shown = currentViewer_ ? currentViewer_->directoryRep() : nullptr;
    // With no folder on show, the viewer's root stands in for it.
    if (!shown) shown = viewerRoot_;
    d["TYNeedsToolbarDisplay"] = Value(yesNo(toolbarVisible()));
    // A home-only site gets a path relative to its home folder, which loadFromDictAnswer joins to
    // the home path again.
    if (shown) d["TYViewerPath"] = Value(site && site->homeOnly() ? shown->homeOnlyFullPath() : shown->fullPath());
    if (currentFileRep_) d["TYCurrentFileRep"] = Value(currentFileRep_->fullPath());
    // The height of the content, not of the window frame, because setupWindow takes a content
    // height. Saving the frame would make the window grow by its title bar at each opening.
    const double height = window_ && window_->contentView() ? window_->contentView()->frame().size.height : 0;
    d["TYViewerHeight"] = Value(floatText(height));
    if (shelfMatrix_) d["TYViewerShelf"] = Value(shelfMatrix_->stateDict());
    if (viewerRoot_) d["TYViewerRoot"] = Value(viewerRoot_->fullPath());
    d["TYViewerShelfRows"] = Value(std::to_string(shelfMatrix_ ? shelfMatrix_->shelfRows() : 0));
    d["TYViewerShelfMaxCols"] = Value(std::to_string(shelfMatrix_ ? shelfMatrix_->shelfCols() : 0));
    d["TYViewerVisibleColumns"] = Value(std::to_string(numVisibleCols_));
    d["TYNeedsStatusbarDisplay"] = Value(yesNo(isStatusBarVisible()));
    d["TYDisplayId"] = Value(displayID_);
    const auto origin = window_ ? window_->frame().origin : platform::ui::Point{};
    d["TYViewerOriginX"] = Value(std::to_string(static_cast<int>(origin.x)));
    d["TYViewerOriginY"] = Value(std::to_string(static_cast<int>(origin.y)));
    d["TYViewerType"] = Value(std::to_string(viewerType_));
    return d;
}

// Rebuilds the viewer from its entry and returns 1. It returns 0 when there is no site, no path or
// no folder to show. A terminated viewer has nothing to rebuild and also answers 1.
int TYDisplayManager::loadFromDictAnswer(const platform::Dictionary& d) {
    if (hasTerminated_) return 1;
    auto site = fileSystemRep();
    auto& defaults = platform::UserDefaults::standard();
    std::string path = text(d, "TYViewerPath");
    // An entry without a path opens the home folder.
    if (path.empty() && site) path = site->homePath();
    if (path.empty() || !site) {
        platform::log(0, kClass, "loadFromDict:", "No Viewer Path, cannot load Viewer");
        return 0;
    }
    int needsStatusbar = 1;
    // Without the key the status bar is shown.
    if (d.count("TYNeedsStatusbarDisplay")) needsStatusbar = truthValue(text(d, "TYNeedsStatusbarDisplay")) ? 1 : 0;
    int style = static_cast<int>(defaults.integer("TYDefaultViewerStyle"));

    // A rep given beforehand in initRep_ takes the place of the stored path.
    RepRef folder = initRep_;
    if (!folder) {
        // On a home-only site the stored path is joined to the home path: docs under /home/u
        // becomes /home/u/docs. Entries stored before kHomeRelativeVersion open the home folder
        // whatever path they hold.
        if (site->homeOnly()) {
            const std::string home = site->homePath();
            // The separator alone stands for the home folder itself.
            if (site->storedVersion() >= kHomeRelativeVersion && path != site->separatorString())
                path = stringByAppendingPathComponent(home, path, site->separatorChar());
            else
                path = home;
        }
        folder = site->directoryForPath(path);
    }
    if (!folder) {
        platform::log(0, kClass, "loadFromDict:", "No Rep, cannot load Viewer");
        return 0;
    }
    // Up to here only local values have been set, so the failures above leave the viewer's own
    // fields as they were.
    if (const std::string id = text(d, "TYDisplayId"); !id.empty()) displayID_ = id;
    if (const std::string type = text(d, "TYViewerType"); !type.empty()) {
        const int value = platform::Value(type).intValue();
        // A stored style outside the known range is passed over and the user's default style
        // stays.
        if (value >= TYViewerStyleColumns && value <= TYViewerStyleIcons) style = value;
    }
    tag_ = viewerGlobals().viewerCounter++;
    // The home folder is the root of a home-only site, whatever root was stored. Other sites
    // without a stored root have none.
    if (site->homeOnly())
        viewerRoot_ = site->homeDirectoryRep();
    else if (const std::string root = text(d, "TYViewerRoot"); !root.empty())
        viewerRoot_ = site->directoryForPath(root);
    else
        viewerRoot_.reset();

    // At least 100, which also keeps columnWidth_ positive for the divisions made while resizing.
    const int width = std::max(100, static_cast<int>(defaults.integer("TYBrowserColumnWidth")));
    auto number = [&d](const char* key) { return platform::Value(text(d, key)).intValue(); };
    setupWindow(platform::Value(text(d, "TYViewerHeight")).doubleValue(), 4.0, 4.0, style, width,
                number("TYViewerShelfRows"), number("TYViewerVisibleColumns"), needsStatusbar, site);
    if (shelfMatrix_) {
        auto shelf = d.find("TYViewerShelf");
        // Anything but a dictionary under this key is passed to the shelf as null.
        shelfMatrix_->loadFromDict(shelf != d.end() && shelf->second.isDictionary() ? &shelf->second.asDictionary()
                                                                                    : nullptr);
    }
    // The folder can be loaded only now, as setupWindow has just made the view that shows it. The
    // range is then moved to the column that the loading made current.
    loadRepAnswer(folder);
    setLastColumn(currentCol_);
    // Used once: a later load goes by the stored path again.
    initRep_.reset();
    // The text is not used; passing it picks the form that also restores the toolbar's display
    // mode. It must come before toolbarVisible, which acts on the window's toolbar.
    setupToolbar("");
    if (const std::string toolbar = text(d, "TYNeedsToolbarDisplay"); !toolbar.empty())
        toolbarVisible(truthValue(toolbar) ? 1 : 0);
    else
        toolbarVisible(defaults.boolean("TYNeedsToolbarDisplay") ? 1 : 0);
    // Replaces the fixed position that setupWindow gave the window. An entry without an X origin
    // keeps that position.
    if (d.count("TYViewerOriginX") && window_)
        window_->setFrameOrigin(platform::ui::Point{platform::Value(text(d, "TYViewerOriginX")).doubleValue(),
                                                    platform::Value(text(d, "TYViewerOriginY")).doubleValue()});
    updateDisplays();
    // Only windows of remote sites are shown from here.
    if (!site->isLocal()) displayWindow(1);
    return 1;
}

}   // namespace tessaray
