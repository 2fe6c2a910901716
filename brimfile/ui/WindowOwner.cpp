#include "brimfile/ui/WindowOwner.h"

#include "brimfile/ui/CWindow.h"

#include "platform/core/RunLoop.h"

#include <algorithm>

namespace brimfile {

namespace {

using Windows = std::vector<std::unique_ptr<CWindow>>;

Windows::iterator Find(Windows& windows, const CWindow* window) {
    return std::find_if(windows.begin(), windows.end(), [window](const auto& w) { return w.get() == window; });
}

bool Contains(const Windows& windows, const CWindow* window) {
    return std::any_of(windows.begin(), windows.end(), [window](const auto& w) { return w.get() == window; });
}

}   // namespace

WindowOwner& WindowOwner::Shared() {
    static auto* owner = new WindowOwner;   // outlives the program's end on purpose
    return *owner;
}

bool WindowOwner::Holds(const CWindow* window) const {
    return window && (Contains(fOpen, window) || Contains(fClosing, window));
}

bool WindowOwner::Closing(const CWindow* window) const { return window && Contains(fClosing, window); }

void WindowOwner::CloseLater(CWindow* window) {
    auto it = Find(fOpen, window);
    if (!window || it == fOpen.end()) return;
    fClosing.push_back(std::move(*it));
    fOpen.erase(it);
    // The owner is never destroyed, so the call may name it.
    platform::RunLoop::main().post([this] { DestroyClosing(); });
}

bool WindowOwner::Destroy(CWindow* window) {
    std::unique_ptr<CWindow> taken;
    for (Windows* list : {&fOpen, &fClosing}) {
        if (auto it = Find(*list, window); it != list->end()) {
            taken = std::move(*it);
            list->erase(it);
            break;
        }
    }
    // Out of the lists first: a destructor that destroys another window
    // finds the lists whole.
    bool held = taken != nullptr;
    taken.reset();
    return held;
}

void WindowOwner::DestroyClosing() {
    // A destructor may ask for more closes: they are taken in turn.
    while (!fClosing.empty()) {
        std::unique_ptr<CWindow> first = std::move(fClosing.front());
        fClosing.erase(fClosing.begin());
        first.reset();
    }
}

void WindowOwner::DestroyAll() {
    DestroyClosing();
    while (!fOpen.empty()) {
        std::unique_ptr<CWindow> last = std::move(fOpen.back());
        fOpen.pop_back();
        last.reset();
    }
}

}   // namespace brimfile
