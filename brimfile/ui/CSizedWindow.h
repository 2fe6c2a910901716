// A window with a minimum size (the interface file's size) and a layout
// call after every size change.
#pragma once

#include "brimfile/ui/CWindow.h"

namespace brimfile {

class CSizedWindow : public CWindow {
public:
    explicit CSizedWindow(bool limitWhileResizing);
    ~CSizedWindow() override;

    // CWindow::Create, then the interface file's content size becomes the
    // minimum, and the window hears of bounds changes (and, limiting while
    // resizing, of bounds changing: the frame never shows smaller).
    WindowRef Create(const char* name, const SCtrls* controls, int count, const char* nibName = nullptr,
                     const platform::ui::CommandEventKind* extraEvents = nullptr, int extraCount = 0) override;
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;
    // Lays the controls out after a size change.
    virtual void RecalcWindowControls() = 0;

    void SetMinSize(std::uint16_t width, std::uint16_t height);
    // Widens or heightens the rectangle to the minimum; true when it changed.
    bool BoundsMustHaveBeenChanged(Rect& rect) const;
    OSStatus ControlMaxMinSize(platform::ui::CommandEvent& event);

protected:
    Rect fInitialBounds;
    std::uint16_t fMinWidth = 0;
    std::uint16_t fMinHeight = 0;
    bool fLimitWhileResizing;
};

}   // namespace brimfile
