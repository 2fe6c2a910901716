// Drag and drop.
//
// Views take part as destinations (registerForDraggedTypes and the
// dragging... calls of View) and as sources (View::dragImage and the
// draggedImage... calls). Drags run through the toolkit, which speaks the
// X11 drag protocol with other programs (file URLs as text/uri-list).
//
// Operation masks: a drag inside the program offers what its source allows
// for local drops (every operation, -1, by default); a drag from another
// program offers the actions that program allows (copy 1, link 2, move 4).
// Either is narrowed by the keys held, the desktop's way: Control (the
// Command key) copy, Shift move, both link.
//
// Answers to other programs are copy or link, never move: a move asked by
// the program's own operation happens there, and a source deleting on
// "move" would delete a second time. A drag to another program offers copy
// and move; ending in move, the program deletes nothing.
#pragma once

#include "platform/core/Object.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class Event;
class Image;
class Pasteboard;
class View;
class Window;

// Drag operations (bits of a mask; a mask of -1 is every operation).
enum DragOperation : int {
    DragOperationNone = 0,
    DragOperationCopy = 1,
    DragOperationLink = 2,
    DragOperationGeneric = 4,
    DragOperationPrivate = 8,
    DragOperationMove = 16,
    DragOperationDelete = 32,
    DragOperationEvery = -1,
};

// The mask after the keys held (modifier flags of Event.h): Command alone
// copy, Shift alone move (generic), both link; other keys leave it.
int narrowDragOperationMask(int mask, unsigned modifierFlags);

// What a destination learns of the drag over it.
class DraggingInfo {
public:
    // What the source allows, narrowed by the keys held.
    int draggingSourceOperationMask() const { return mask_; }
    // The pointer in the destination window's coordinates.
    Point draggingLocation() const { return location_; }
    Window* draggingDestinationWindow() const { return window_; }
    // The dragged data: types and data as the source put them.
    Pasteboard& draggingPasteboard() const { return *pasteboard_; }
    // The view that started the drag; nullptr for a drag from another program.
    View* draggingSource() const { return source_; }
    Ref<Image> draggedImage() const;
    // Counts the drags of the program; the same for every call of one drag.
    int draggingSequenceNumber() const { return sequence_; }
    // The answer of the last draggingEntered (what draggingUpdated answers
    // for a view that does not override it).
    int enteredOperation() const { return entered_; }

    DraggingInfo(int mask, Point location, Window* window, Pasteboard* pasteboard, View* source, Ref<Image> image,
                 int sequence, int entered)
        : mask_(mask), location_(location), window_(window), pasteboard_(pasteboard), source_(source),
          image_(std::move(image)), sequence_(sequence), entered_(entered) {}

private:
    int mask_;
    Point location_;
    Window* window_;
    Pasteboard* pasteboard_;
    View* source_;
    Ref<Image> image_;
    int sequence_;
    int entered_;
};

// An opaque token of a running drag of the program (empty when none).
class DragToken {
public:
    DragToken() = default;
    explicit operator bool() const { return static_cast<bool>(state_); }
    bool operator==(const DragToken& o) const { return state_ == o.state_; }

    struct State;
    explicit DragToken(std::shared_ptr<State> s) : state_(std::move(s)) {}
    const std::shared_ptr<State>& state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};

// The drag of the program under way (empty when none).
DragToken currentDragToken();
// The folder another program named for saving the dragged item (the
// X11 direct-save protocol, offered for pasteboards with
// DirectSavePboardType); nothing when the drag did not end so, or where
// the protocol cannot be offered (no X11 display). A file manager's Trash
// names no folder but the desktop's Trash (a "trash:" address): the drop
// folder is then DesktopTrashDropFolder and the drag ends with
// DragOperationDelete, for the source to carry out.
std::optional<std::string> dragDropFolder(const DragToken& token);
inline constexpr const char* DesktopTrashDropFolder = "trash:///";

// Plays drags from a script, for tests without a pointer. While a
// DragScript lives, View::dragImage plays its steps instead of a drag
// through the toolkit; fromOutside() plays a drag of another program.
//
//   DragScript script;
//   script.moveTo(*window, {40, 200}).moveTo(*window, {40, 180}).drop();
//   view->dragImage(...);   // began, entered, updated, updated, prepare, perform, conclude, ended
class DragScript {
public:
    DragScript();
    ~DragScript();
    DragScript(const DragScript&) = delete;
    DragScript& operator=(const DragScript&) = delete;

    // The pointer moves to the point of the window (window coordinates).
    DragScript& moveTo(Window& window, Point locationInWindow);
    // The keys held from the next step on (modifier flags of Event.h).
    DragScript& modifiers(unsigned flags);
    // The button is released over the place reached.
    DragScript& drop();
    // The drag is given up (Escape).
    DragScript& cancel();
    // The pointer leaves the program and another program ends the drag
    // with the operation (copy, link, move; delete for a trash), or with a
    // direct save into the folder when one is given.
    DragScript& endOutside(int operation, const std::string& directSaveFolder = "");

    // The operation the last played drag ended with.
    int endedOperation() const { return ended_; }
    // Drags played so far.
    int played() const { return played_; }

    // Plays the steps as a drag of another program that allows `allowed`
    // (copy, link, move bits) and carries the pasteboard items; answers the
    // operation it ended with (0 when nothing was dropped).
    int fromOutside(const std::vector<std::pair<std::string, std::string>>& mimeData, int allowed);

    static DragScript* active();

    struct Step;
    // For the layer: plays the steps for a drag of the program.
    int playInside(View& source, Pasteboard& pasteboard, const Ref<Image>& image);

private:
    std::vector<Step> steps_;
    int ended_ = 0;
    int played_ = 0;
};

}   // namespace platform::ui
