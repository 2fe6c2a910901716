// The window side of a document: the window loaded from the document's
// interface file (which it owns and whose delegate it is), the window's
// frame as the document file keeps it, and its title. The document reaches
// its window only through this base; the framework's window code implements
// it (ZNDocumentWindowController, registered with platform::ClassRegistry
// under that name by ZNAppController::registerFrameworkClasses), so that the
// documents, and the sites built on them, need no window system. Main
// thread only.
#pragma once

#include "platform/core/Object.h"

#include <string>

namespace platform::ui {
class Window;
}

namespace tessaray {

class ZNDocumentClass;

class ZNDocumentWindowBase {
public:
    virtual ~ZNDocumentWindowBase() = default;

    // The class name the implementation is registered under.
    static constexpr const char* kImplementationClass = "ZNDocumentWindowController";

    // Loads the interface file with this side as owner for the document
    // (not retained: the document owns its side) and takes its "window"
    // outlet; the document's awakeFromNib() follows. False, with the
    // reason, when the file cannot be loaded.
    virtual bool loadInterface(const std::string& nibName, ZNDocumentClass& document, std::string* error) = 0;
    // The window (null when the file has none).
    virtual platform::Ref<platform::ui::Window> window() const = 0;
    // The window frame as the document file keeps it: "%d. %d. %d. %d."
    // (x, y, width and height truncated toward zero); zeros without a window.
    virtual std::string frameText() const = 0;
    // Sets the frame from that text (missing numbers are 0); display redraws.
    virtual void setFrameText(const std::string& text, bool display) = 0;
    // Titles the window as the represented file at the path.
    virtual void setTitle(const std::string& path) = 0;
};

}   // namespace tessaray
