// The window of the framework's documents. Keys that reach it are
// swallowed; miniaturising asks the application to update its windows.
#pragma once

#include "platform/ui/Window.h"

namespace tessaray {

class ZNDocumentWindow : public platform::ui::Window {
public:
    ZNDocumentWindow();
    explicit ZNDocumentWindow(const platform::ui::Rect& contentRect,
                              unsigned styleMask = platform::ui::Window::kDefaultStyle);

    void miniaturize(const platform::Ref<platform::Object>& sender = nullptr) override;
    void keyDown(const platform::ui::Event& event) override;
};

}   // namespace tessaray
