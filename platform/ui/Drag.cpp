/*
 * Runs a drag from its start to its end and decides which view, if any, is its destination. Each
 * pointer move finds the nearest view that takes the pasteboard's types and tells it that the drag
 * entered, moved or left; a release then acts on the answer given to the last move, so moves must
 * come before the drop. The drag's own state and the record of the current destination are kept
 * apart, and both are cleared when a drag started by dragImage ends. Scripts can stand in for the
 * toolkit's loop and send the same moves and drops.
 */
#include "platform/ui/Drag.h"

#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/DragSupport.h"

#include <algorithm>

namespace platform::ui {

// Held keys can only remove operations, never add one. Both keys are tested first, or command
// alone would win: with a mask of copy and generic, shift leaves generic, while command and shift
// together leave 0 because link was not offered.
int narrowDragOperationMask(int mask, unsigned modifierFlags) {
    bool command = modifierFlags & CommandKeyMask;
    bool shift = modifierFlags & ShiftKeyMask;
    if (command && shift) return mask & DragOperationLink;
    if (command) return mask & DragOperationCopy;
    if (shift) return mask & DragOperationGeneric;
    return mask;
}

Ref<Image> DraggingInfo::draggedImage() const { return image_; }

// --- the drag under way and the destination it is over ----------------------

namespace {

std::shared_ptr<DragToken::State> g_drag;
int g_sequence = 0;

// The destination the pointer is over (one drag at a time).
struct Over {
    Weak<View> view;
    View* raw = nullptr;   // compared only, never used when `view` expired
    Window* window = nullptr;
    // What draggingEntered answered, kept for the whole stay over the view and handed to it in
    // each DraggingInfo; `answer` is the latest reply and decides the drop.
    int entered = 0;
    int answer = 0;
    bool trash = false;   // over a toolbar item standing for the Trash
};
Over g_over;

bool acceptsTypes(const View& v, const Pasteboard& pb) {
    const auto& registered = v.registeredDraggedTypes();
    if (registered.empty()) return false;
    return !pb.availableTypeFromArray(registered).empty();
}

View* destinationAt(Window& window, Point location, const Pasteboard& pb) {
    Ref<View> content = window.contentView();
    if (!content) return nullptr;
    // Starts at the deepest view under the point and climbs, so a child without matching types
    // leaves the drag to its nearest ancestor that has them.
    for (View* v = content->hitTest(location); v; v = v->superview())
        if (acceptsTypes(*v, pb)) return v;
    return nullptr;
}

// A drag of the program over the window's Trash item, with the keys held
// leaving it the delete operation.
bool overTrash(Window& window, Point location, unsigned modifiers, const DragToken::State& drag) {
    if (!drag.source) return false;
    Ref<Toolbar> bar = window.toolbar();
    Ref<ToolbarItem> item = bar ? bar->itemAtWindowPoint(location) : nullptr;
    return item && item->isTrashDropTarget() && (detail::dragMask(drag, modifiers) & DragOperationDelete);
}

// Reads g_over.entered, so a caller that wants the destination to see its entered operation must
// build the info before it resets g_over.
DraggingInfo infoFor(const DragToken::State& drag, Window* window, Point location, unsigned modifiers) {
    return DraggingInfo(detail::dragMask(drag, modifiers), location, window, drag.pasteboard, drag.source.get(),
                        drag.image, drag.sequence, g_over.entered);
}

void exitCurrent(DragToken::State& drag, Point location, unsigned modifiers) {
    Ref<View> v = g_over.view.lock();
    Window* w = g_over.window;
    // Cleared before the view is called, so code run from draggingExited finds no current
    // destination and cannot be told of the same exit twice. The strong reference in `v` keeps the
    // view alive through the call.
    g_over = Over();
    if (!v) return;
    DraggingInfo info = infoFor(drag, w, location, modifiers);
    v->draggingExited(info);
}

}   // namespace

DragToken currentDragToken() { return DragToken(g_drag); }

std::optional<std::string> dragDropFolder(const DragToken& token) {
    if (!token) return std::nullopt;
    return token.state()->dropFolder;
}

namespace detail {

std::shared_ptr<DragToken::State> currentDrag() { return g_drag; }

// Makes the state without making it the current drag; beginDrag adds that. The destination record
// is reset here so that the first move of the new drag counts as an entry.
std::shared_ptr<DragToken::State> makeDragState(View* source, Pasteboard* pasteboard, Ref<Image> image, int allowed) {
    auto s = std::make_shared<DragToken::State>();
    s->sequence = ++g_sequence;
    if (source) s->source = source->selfAs<View>();
    s->pasteboard = pasteboard;
    s->image = std::move(image);
    s->allowed = allowed;
    g_over = Over();
    return s;
}

std::shared_ptr<DragToken::State> beginDrag(View* source, Pasteboard* pasteboard, Ref<Image> image, int allowed) {
    g_drag = makeDragState(source, pasteboard, std::move(image), allowed);
    return g_drag;
}

void endDrag() {
    g_drag.reset();
    g_over = Over();
}

int dragMask(const DragToken::State& drag, unsigned modifiers) {
    // A drag with a source asks it again at each call, so its answer may change during the drag;
    // `allowed` counts only for drags without a source.
    int mask = drag.source ? drag.source->draggingSourceOperationMaskForLocal(true) : drag.allowed;
    return narrowDragOperationMask(mask, modifiers);
}

// Turns the target's operation into one the other program permits, which can only be copy or link.
// A generic answer with copy allowed becomes copy, a copy answer with only link allowed becomes
// link, and with neither allowed the result is 0.
int outsideAnswer(int operation, int allowed) {
    if (operation == 0) return 0;
    bool copy = allowed & DragOperationCopy, link = allowed & DragOperationLink;
    if ((operation == DragOperationLink && link) || (!copy && link)) return DragOperationLink;
    return copy ? DragOperationCopy : 0;
}

int dragMovedOver(Window& window, Point location, unsigned modifiers, DragToken::State& drag) {
    if (overTrash(window, location, modifiers, drag)) {
        // Taken on the first move onto the Trash only: the record written below has no view, so
        // later moves over it send no further exit.
        if (g_over.view.lock() || g_over.raw) exitCurrent(drag, location, modifiers);
        g_over = Over();
        g_over.window = &window;
        g_over.trash = true;
        return DragOperationDelete;
    }
    if (g_over.trash) g_over = Over();
    View* dest = destinationAt(window, location, *drag.pasteboard);
    Ref<View> current = g_over.view.lock();
    // A destination that was destroyed leaves `current` null while `raw` is still set; this branch
    // then clears the record and treats whatever is under the pointer as newly entered. Another
    // window counts as a change too.
    if (!current || dest != g_over.raw || &window != g_over.window) {
        if (current || g_over.raw) exitCurrent(drag, location, modifiers);
        if (!dest) return 0;
        Ref<View> keep = dest->selfAs<View>();
        g_over.view = keep;
        g_over.raw = dest;
        g_over.window = &window;
        g_over.entered = 0;
        DraggingInfo info = infoFor(drag, &window, location, modifiers);
        // The entry's reply serves as both values. A view that answers copy here and does not
        // override draggingUpdated goes on answering copy, because the default returns the entered
        // operation.
        g_over.entered = g_over.answer = dest->draggingEntered(info);
        return g_over.answer;
    }
    DraggingInfo info = infoFor(drag, &window, location, modifiers);
    g_over.answer = current->draggingUpdated(info);
    return g_over.answer;
}

void dragLeft(DragToken::State& drag) { exitCurrent(drag, Point{}, 0); }

// Uses the answer of the last move and does not ask the view again. An answer of 0 ends as an
// exit; otherwise prepare, perform and conclude follow in that order, and a false from either of
// the first two stops the sequence with 0 and no exit call.
int dragDropped(Window& window, Point location, unsigned modifiers, DragToken::State& drag) {
    if (g_over.trash) {
        // Released over the Trash: the source carries the operation out.
        const bool here = g_over.window == &window;
        g_over = Over();
        return here ? DragOperationDelete : 0;
    }
    Ref<View> v = g_over.view.lock();
    // The destination has gone, or the last move was in another window: the release counts as
    // leaving, and nothing is dropped.
    if (!v || g_over.window != &window) {
        exitCurrent(drag, location, modifiers);
        return 0;
    }
    int op = g_over.answer;
    // Built before g_over is reset below, so the info still carries the entered operation.
    DraggingInfo info = infoFor(drag, &window, location, modifiers);
    if (op == 0) {
        g_over = Over();
        v->draggingExited(info);
        return 0;
    }
    g_over = Over();
    if (!v->prepareForDragOperation(info)) return 0;
    bool done = v->performDragOperation(info);
    if (done) v->concludeDragOperation(info);
    return done ? op : 0;
}

}   // namespace detail

// --- the view's side -----------------------------------------------------

void View::registerForDraggedTypes(const std::vector<std::string>& types) {
    // Types add up over several calls, and one already registered is not added twice.
    for (const auto& t : types)
        if (std::find(draggedTypes_.begin(), draggedTypes_.end(), t) == draggedTypes_.end()) draggedTypes_.push_back(t);
    if (window_) detail::enableDrops(*window_);
}

void View::unregisterDraggedTypes() { draggedTypes_.clear(); }

int View::draggingEntered(DraggingInfo&) { return DragOperationNone; }
int View::draggingUpdated(DraggingInfo& info) { return info.enteredOperation(); }
void View::draggingExited(DraggingInfo&) {}
bool View::prepareForDragOperation(DraggingInfo&) { return true; }
bool View::performDragOperation(DraggingInfo&) { return false; }
void View::concludeDragOperation(DraggingInfo&) {}

int View::draggingSourceOperationMaskForLocal(bool local) { return local ? DragOperationEvery : DragOperationCopy; }

void View::draggedImage_beganAt(const Ref<Image>&, Point) {}
void View::draggedImage_endedAt_operation(const Ref<Image>&, Point, int) {}

// Does not return until the drag is over. The source hears the beginning and the end around the
// loop; a call made while another drag is under way returns at once and tells the source nothing.
int View::dragImage(const Ref<Image>& image, Point at, Size offset, const Event& event, Pasteboard& pasteboard,
                    View* source, bool /*slideBack: a drop that is refused simply ends*/) {
    // Strong references, since callbacks during the drag may release the source or this view.
    Ref<View> keepSource = (source ? source : this)->selfAs<View>();
    Ref<View> keepThis = selfAs<View>();
    if (g_drag) return DragOperationNone;   // one drag at a time
    // The 0 for `allowed` has no effect here, as this drag has a source whose own mask is asked
    // instead.
    auto drag = detail::beginDrag(keepSource.get(), &pasteboard, image, 0);
    // The point goes to window coordinates, then takes the offset, then goes to the screen;
    // without a window it stays as it is after the offset.
    Point start = convertPointToView(at, nullptr);
    start.x += offset.width;
    start.y += offset.height;
    if (window()) start = window()->convertBaseToScreen(start);
    keepSource->draggedImage_beganAt(image, start);
    int op;
    if (DragScript* script = DragScript::active()) {
        op = script->playInside(*keepSource, pasteboard, image);
    } else {
        op = detail::runToolkitDrag(*this, *drag, event, at, offset);
    }
    // The end is reported before endDrag, so the source can still get the drag through
    // currentDragToken, for instance to read the drop folder. Without a recorded end point it is
    // given the start.
    keepSource->draggedImage_endedAt_operation(image, drag->endedAt.value_or(start), op);
    detail::endDrag();
    return op;
}

// --- scripted drags ---------------------------------------------------------

struct DragScript::Step {
    enum Kind { Move, Modifiers, Drop, Cancel, EndOutside };
    explicit Step(Kind k) : kind(k) {}
    Kind kind;
    // Held as a plain pointer, so a window named in a step must live until the script has played.
    Window* window = nullptr;
    Point location;
    unsigned modifiers = 0;
    int operation = 0;
    std::string folder;
};

namespace {
DragScript* g_script = nullptr;
}

// The newest script is the active one. Destroying an older one leaves it in place, but destroying
// the newest does not bring the older back.
DragScript::DragScript() { g_script = this; }
DragScript::~DragScript() {
    if (g_script == this) g_script = nullptr;
}

DragScript* DragScript::active() { return g_script; }

DragScript& DragScript::moveTo(Window& window, Point locationInWindow) {
    Step s(Step::Move);
    s.window = &window;
    s.location = locationInWindow;
    steps_.push_back(s);
    return *this;
}

// Sends nothing by itself: the flags apply to the moves and the drop that follow, until another
// such step replaces them.
DragScript& DragScript::modifiers(unsigned flags) {
    Step s(Step::Modifiers);
    s.modifiers = flags;
    steps_.push_back(s);
    return *this;
}

DragScript& DragScript::drop() {
    steps_.push_back(Step(Step::Drop));
    return *this;
}

DragScript& DragScript::cancel() {
    steps_.push_back(Step(Step::Cancel));
    return *this;
}

DragScript& DragScript::endOutside(int operation, const std::string& directSaveFolder) {
    Step s(Step::EndOutside);
    s.operation = operation;
    s.folder = directSaveFolder;
    steps_.push_back(s);
    return *this;
}

namespace {
// Plays the steps of one drag; answers the operation it ended with.
int play(std::vector<DragScript::Step> steps, DragToken::State& drag, bool outside) {
    using Step = DragScript::Step;
    unsigned mods = 0;
    Window* window = nullptr;
    Point location;
    for (const Step& s : steps) {
        switch (s.kind) {
        case Step::Move:
            window = s.window;
            location = s.location;
            // Noted at each move, so dragImage reports the last place the pointer reached as the
            // end of the drag.
            drag.endedAt = window->convertBaseToScreen(location);
            detail::dragMovedOver(*window, location, mods, drag);
            break;
        case Step::Modifiers: mods = s.modifiers; break;
        case Step::Drop: {
            // A drop before any move has no window to land in and ends the drag with 0.
            if (!window) return 0;
            int op = detail::dragDropped(*window, location, mods, drag);
            return outside ? detail::outsideAnswer(op, drag.allowed) : op;
        }
        case Step::Cancel: detail::dragLeft(drag); return 0;
        case Step::EndOutside:
            detail::dragLeft(drag);
            // Stored in the drag's state, where dragDropFolder finds it while the source is
            // hearing of the end.
            if (!s.folder.empty()) drag.dropFolder = s.folder;
            return s.operation;
        }
    }
    // Steps that run out without a drop, cancel or outside end count as a cancel, so the current
    // view still hears the exit.
    detail::dragLeft(drag);
    return 0;
}
}   // namespace

int DragScript::playInside(View&, Pasteboard&, const Ref<Image>&) {
    auto drag = detail::currentDrag();
    std::vector<Step> steps;
    // Takes the steps out before playing them: each drag uses up its own, and steps added by
    // callbacks wait for the next drag.
    steps.swap(steps_);
    ended_ = drag ? play(std::move(steps), *drag, false) : 0;
    ++played_;
    return ended_;
}

int DragScript::fromOutside(const std::vector<std::pair<std::string, std::string>>& mimeData, int allowed) {
    std::vector<Pasteboard::Item> items = detail::itemsFromMimeData(mimeData);
    Pasteboard& pb = Pasteboard::withName(DragPboard);
    pb.replaceItems(std::move(items));
    // Made without beginDrag, so this drag does not become the current one and currentDragToken
    // does not show it. With no source, `allowed` sets the mask and the Trash is not considered.
    auto drag = detail::makeDragState(nullptr, &pb, nullptr, allowed);
    std::vector<Step> steps;
    steps.swap(steps_);
    ended_ = play(std::move(steps), *drag, true);
    ++played_;
    return ended_;
}

}   // namespace platform::ui
