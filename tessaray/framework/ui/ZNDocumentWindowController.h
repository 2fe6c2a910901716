// The window side of the framework's documents: loads the document's
// interface file as its owner, owns the window and is its delegate (the
// window becoming key makes the document current; closing an edited
// document asks "Save changes to %@" first and then frees the document).
// Main thread only.
#pragma once

#include "tessaray/framework/ZNDocumentWindowBase.h"
#include "platform/core/Object.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Window.h"

#include <string>

namespace tessaray {

class ZNDocumentWindowController : public platform::Object,
                                   public ZNDocumentWindowBase,
                                   public platform::ui::WindowDelegate,
                                   public platform::ui::InterfaceAwaking {
public:
    ZNDocumentWindowController() = default;
    // The window goes with its document.
    ~ZNDocumentWindowController() override;

    bool loadInterface(const std::string& nibName, ZNDocumentClass& document, std::string* error) override;
    void awakeFromInterface(platform::ui::InterfaceFile& file) override;
    platform::Ref<platform::ui::Window> window() const override { return window_; }
    std::string frameText() const override;
    void setFrameText(const std::string& text, bool display) override;
    void setTitle(const std::string& path) override;

    // "%d. %d. %d. %d.": x, y, width and height truncated toward zero, each
    // followed by a point; and back (missing numbers are 0).
    static std::string frameText(const platform::ui::Rect& frame);
    static platform::ui::Rect frameFromText(const std::string& text);

    // Window delegate.
    void windowDidBecomeKey(platform::ui::Window& window) override;
    bool windowShouldClose(platform::ui::Window& window) override;
    void windowDidResize(platform::ui::Window& window) override;
    void windowDidUpdate(platform::ui::Window& window) override;

private:
    platform::Ref<ZNDocumentClass> document() const;

    // The document owns this side, so it is not retained here.
    platform::Weak<platform::Object> document_;
    platform::Ref<platform::ui::Window> window_;
    platform::Ref<platform::ui::InterfaceFile> interface_;
};

}   // namespace tessaray
