// A sized window with picture buttons: controls drawn with one picture
// normally and another while pressed (PNGs of the bundle named "PICT_<id>"),
// calling PBPressed when they are pressed.
#pragma once

#include "brimfile/ui/CSizedWindow.h"

#include "platform/core/Object.h"

#include <memory>

namespace platform::ui {
class Image;
}   // namespace platform::ui

namespace brimfile {

using PicHandle = platform::Ref<platform::ui::Image>;

// The picture of a 'PICT' number; null when the bundle has none.
PicHandle GetPicture(std::int16_t id);

struct PBHandlerInfo {
    ControlRef fControl = nullptr;
    PicHandle fPressed;
    PicHandle fNormal;
    bool fLatched = false;
    bool fToggle = false;
    std::unique_ptr<PBHandlerInfo> fNext;
};

class CSizedWindowPB : public CSizedWindow {
public:
    explicit CSizedWindowPB(bool limitWhileResizing);
    ~CSizedWindowPB() override;

    // CSizedWindow::Create, and the window hears of activation,
    // deactivation and mouse downs.
    WindowRef Create(const char* name, const SCtrls* controls, int count, const char* nibName = nullptr,
                     const platform::ui::CommandEventKind* extraEvents = nullptr, int extraCount = 0) override;
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;
    // A picture button was pressed.
    virtual void PBPressed(ControlRef control) = 0;

    bool AddPBHandler(ControlRef control, std::int16_t pressedID, std::int16_t normalID, bool toggle);
    bool ChangePBHandler(ControlRef control, std::int16_t pressedID, std::int16_t normalID);
    void RemoveAllPBHandlers();
    PBHandlerInfo* GetHandlerInfoForCtrl(ControlRef control) const;
    static void SetPictureButton(ControlRef control, const PicHandle& picture);
    void UnpressControls();
    void DisableControl(ControlRef control);

private:
    // Picture buttons under a mouse down; true when the click was claimed.
    bool ServeMouseClass(platform::ui::CommandEvent& event);
    // Redraws everything in the window's new state; never claims the event.
    bool ServeWindowClass(platform::ui::CommandEvent& event);

    std::unique_ptr<PBHandlerInfo> fPictureButtons;
};

}   // namespace brimfile
