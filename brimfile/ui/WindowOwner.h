// The owner of the program's modeless windows: the main windows, the site
// list, the find windows and the information windows. A window never
// destroys itself: when the user closes it, its handler hides it and asks
// the owner, which destroys it on the main run loop once the event that
// asked has returned. The windows' destructors write their settings, so
// destroying a window is what saves it. Main thread only.
#pragma once

#include <memory>
#include <vector>

namespace brimfile {

class CWindow;

class WindowOwner {
public:
    // The application's owner. It is never destroyed: windows still open
    // when the program ends stay as they are (see BrimfileMain).
    static WindowOwner& Shared();

    WindowOwner() = default;
    WindowOwner(const WindowOwner&) = delete;
    WindowOwner& operator=(const WindowOwner&) = delete;

    // Takes the window over; answers it.
    template <class W> W* Adopt(std::unique_ptr<W> window) {
        W* raw = window.get();
        if (raw) fOpen.push_back(std::move(window));
        return raw;
    }
    // Whether the window is held, open or waiting to be destroyed.
    bool Holds(const CWindow* window) const;
    // Whether the window has asked to be closed and is not destroyed yet.
    bool Closing(const CWindow* window) const;

    // Asked by the window from inside its own handler, as the handler's last
    // step: the window is destroyed on the main run loop after the handler
    // has returned. Nothing for a window that is not held.
    void CloseLater(CWindow* window);
    // Destroys a held window now (open or closing). Never called from inside
    // that window's own handler. False for a window that is not held.
    bool Destroy(CWindow* window);
    // Destroys the windows that asked to be closed, in the order they asked.
    void DestroyClosing();
    // Destroys every held window, the newest first (tests).
    void DestroyAll();

private:
    std::vector<std::unique_ptr<CWindow>> fOpen;      // in the order they came
    std::vector<std::unique_ptr<CWindow>> fClosing;   // in the order they asked
};

}   // namespace brimfile
