/*
 * Ties one document to its window. loadInterface notes the document and loads the file, and
 * awakeFromInterface then takes the window and wakes the document. Afterwards the window's events
 * drive the application controller: becoming key makes the document current, and closing offers to
 * save it and queues its release. The document is held weakly, so document() can answer null and
 * is tested before use.
 */
#include "tessaray/framework/ui/ZNDocumentWindowController.h"

#include "tessaray/framework/ZNDocumentClass.h"
#include "tessaray/framework/ui/ZNAppController.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/ui/Alert.h"

#include <cstdio>

namespace tessaray {

using namespace platform;
using namespace platform::ui;

namespace {

std::string L(const std::string& text) { return mainBundle().localizedString(text); }

}   // namespace

ZNDocumentWindowController::~ZNDocumentWindowController() {
    if (window_ && window_->isVisible()) window_->orderOut();
}

bool ZNDocumentWindowController::loadInterface(const std::string& nibName, ZNDocumentClass& document,
                                               std::string* error) {
    // Set before loading, because awakeFromInterface needs document() to reach the document.
    document_ = document.self();
    interface_ = InterfaceFile::load(nibName, self(), error);
    return interface_ != nullptr;
}

void ZNDocumentWindowController::awakeFromInterface(InterfaceFile& file) {
    if (auto w = file.outlet<Window>("window")) window_ = w;
    if (auto doc = document()) doc->awakeFromNib();
}

Ref<ZNDocumentClass> ZNDocumentWindowController::document() const {
    return std::dynamic_pointer_cast<ZNDocumentClass>(document_.lock());
}

std::string ZNDocumentWindowController::frameText() const { return frameText(window_ ? window_->frame() : Rect()); }

void ZNDocumentWindowController::setFrameText(const std::string& text, bool display) {
    if (window_) window_->setFrame(frameFromText(text), display);
}

void ZNDocumentWindowController::setTitle(const std::string& path) {
    if (window_) window_->setTitleWithRepresentedFilename(path);
}

std::string ZNDocumentWindowController::frameText(const Rect& f) {
    // Fractions are cut off, so a frame at 10.7, 20 of size 640 by 480 becomes "10. 20. 640.
    // 480.".
    return format("%d. %d. %d. %d.", int(f.origin.x), int(f.origin.y), int(f.size.width), int(f.size.height));
}

Rect ZNDocumentWindowController::frameFromText(const std::string& text) {
    float v[4] = {0, 0, 0, 0};
    // Reads the points written by frameText as part of the numbers. Values that cannot be read
    // stay 0, so an empty text gives an empty rectangle.
    std::sscanf(text.c_str(), "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]);
    return Rect(v[0], v[1], v[2], v[3]);
}

void ZNDocumentWindowController::windowDidBecomeKey(Window&) {
    if (auto* controller = ZNAppController::shared())
        if (auto doc = document()) controller->setCurrentDoc(doc);
    ZNAppController::queueUpdateWindows();
}

bool ZNDocumentWindowController::windowShouldClose(Window& window) {
    auto doc = document();
    if (!doc) return true;
    // Keeps this controller alive until the method returns, whatever happens during the alert or
    // the save.
    Ref<Object> keep = self();
    if (window.isDocumentEdited()) {
        int answer = Alert::runPanel(L("Close"), format(L("Save changes to %@"), doc->documentName()), L("Save"),
                                     L("Discard"), L("Cancel"));
        // Cancel keeps the window open. Discard falls through and closes without saving.
        if (answer == Alert::OtherReturn) return false;
        if (answer == Alert::DefaultReturn) doc->saveDocument();
    }
    // Only queued, since the window is still in the middle of closing.
    if (auto* controller = ZNAppController::shared()) controller->queueFreeDoc(doc);
    ZNAppController::queueUpdateWindows();
    return true;
}

void ZNDocumentWindowController::windowDidResize(Window&) { ZNAppController::queueUpdateWindows(); }

void ZNDocumentWindowController::windowDidUpdate(Window&) {}

}   // namespace tessaray
