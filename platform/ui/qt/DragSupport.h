// Private to platform/ui: pasteboard contents as the toolkit's data, the
// state of a running drag and the dispatch of the destination calls.
#pragma once

#include "platform/ui/Drag.h"
#include "platform/ui/Pasteboard.h"

#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace platform::ui {

struct DragToken::State {
    int sequence = 0;
    Ref<View> source;   // held while the drag runs; null for another program's drag
    Pasteboard* pasteboard = nullptr;
    Ref<Image> image;
    int allowed = 0;   // another program's allowed operations
    std::optional<std::string> dropFolder;
    std::optional<Point> endedAt;   // screen coordinates of the release, when known
    // A drop inside the program: the operation it was done with.
    std::optional<int> insideOperation;
};

namespace detail {

// The toolkit's data other programs see for the items (file URLs only for
// FileURLPboardType, never the private file names). `inside` adds the
// marker of the program's own drags.
QMimeData* mimeDataForItems(const std::vector<Pasteboard::Item>& items, bool withDirectSave);
// The items of another program's data: file names (and file URLs) for
// local file URLs, text.
std::vector<Pasteboard::Item> itemsFromMimeData(const QMimeData& data);
// The same for pairs of a format and its bytes.
std::vector<Pasteboard::Item> itemsFromMimeData(const std::vector<std::pair<std::string, std::string>>& data);

// The state of the drag under way (null when none).
std::shared_ptr<DragToken::State> currentDrag();
// A new drag (the destination the pointer is over is forgotten).
std::shared_ptr<DragToken::State> makeDragState(View* source, Pasteboard* pasteboard, Ref<Image> image, int allowed);
// A new drag of the program, the one under way.
std::shared_ptr<DragToken::State> beginDrag(View* source, Pasteboard* pasteboard, Ref<Image> image, int allowed);
void endDrag();

// The destination calls for the pointer at a point of a window (window
// coordinates) with the keys held; answers the operation (0: none).
int dragMovedOver(Window& window, Point location, unsigned modifiers, DragToken::State& drag);
// The pointer left the windows of the program (or the drag was given up).
void dragLeft(DragToken::State& drag);
// The release at the point: the operation done (0 when nothing was dropped).
int dragDropped(Window& window, Point location, unsigned modifiers, DragToken::State& drag);
// The mask a destination sees.
int dragMask(const DragToken::State& drag, unsigned modifiers);
// The answer to another program for an operation of ours: copy or link,
// never move; 0 when the program allows neither.
int outsideAnswer(int operation, int allowed);

// The window's widget takes drops (a view of it registered types).
void enableDrops(Window& window);
// Runs the drag through the toolkit; answers the operation it ended with.
int runToolkitDrag(View& source, DragToken::State& drag, const Event& event, Point at, Size offset);

}   // namespace detail
}   // namespace platform::ui
