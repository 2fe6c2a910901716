/*
 * Loads the window and docks it at its parent's lower right corner, and turns a close into hiding,
 * so that the object keeps its place in the count until it is destroyed.
 */
#include "brimfile/ui/CLocProgWnd.h"

#include "platform/ui/Window.h"

namespace brimfile {

int CLocProgWnd::sLocProgCount = 0;

bool CLocProgWnd::Create(WindowRef parent) {
    if (!CWindow::Create("LocalProgress", nullptr, 0)) return false;
    if (parent) {
        // Right edges meet; each other such window raises it by one height.
        platform::ui::Rect p = parent->frame();
        platform::ui::Rect f = fWindow->frame();
        f.origin.x = p.maxX() - f.size.width;
        // The constructor has counted this window already: the first gets an offset of 0, the
        // third one of two heights.
        f.origin.y = p.minY() + f.size.height * (sLocProgCount - 1);
        fWindow->setFrame(f);
    }
    return true;
}

OSStatus CLocProgWnd::HandleEvent(platform::ui::CommandEvent& event) {
    if ((event.kind() == platform::ui::CommandEventKind::WindowClose) ||
        (event.kind() == platform::ui::CommandEventKind::Command && event.command() == kCmdClose)) {
        if (fWindow) fWindow->orderOut();
        return noErr;
    }
    return CWindow::HandleEvent(event);
}

}   // namespace brimfile
