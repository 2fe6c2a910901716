// The viewer's drops, its Copy action and its Services answers: what a drop
// on a rep of the window starts, and the current rep written to a pasteboard
// as file names, text and an address.
#include "tessaray/views/TYDisplayManager.h"

#include "tessaray/model/TYMultipleRep.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "tessaray/views/TYIconMatrix.h"
#include "tessaray/views/TYShelfMatrix.h"
#include "tessaray/views/TYViewerAppController.h"

#include <algorithm>

namespace tessaray {

namespace ui = platform::ui;
using platform::Ref;
using platform::Value;

// Returns 0 when nothing was started: the viewer has terminated, there is no target, or there is
// neither a dragged rep nor an external path. Otherwise it returns 1, even when op is none between
// reps of one file system. The order of the tests matters, since the file systems can be compared
// only once a dragged rep is known to exist.
int TYDisplayManager::iconDropped(const RepRef& dragged, const RepRef& target, unsigned op) {
    if (hasTerminated_) return 0;
    auto controller = viewerAppController();
    // Operations started next record this viewer as their source.
    if (controller) controller->currentDisplayID(displayID_);
    if (!target) return 0;
    if (!dragged) {
        // No dragged rep means the files came from outside the viewer, and the controller holds
        // their paths. Without a controller the list is empty and the drop ends here.
        const std::vector<std::string> paths =
            controller ? controller->externalDraggedPaths() : std::vector<std::string>{};
        if (paths.empty()) return 0;
        target->copyLocalPath(paths, TYOpCode::LocalToRemotePrepare);
    } else if (dragged->fsRep() != target->fsRep()) {
        // Download, upload or a copy between two servers: the target decides,
        // with the operation as it came (none included).
        target->remoteFileDropped(dragged, static_cast<int>(op));
    } else if (op == TYDragOperationCopy) {
        target->fileOp(TYOpCode::Copy, dragged);
    } else if (op == TYDragOperationLink) {
        target->fileOp(TYOpCode::DropLink, dragged);
    } else if (op != TYDragOperationNone) {
        // Whatever is not copy, link or none ends as a move, which includes the generic operation
        // that shelfOpForMenuTag gives for Move.
        target->fileOp(TYOpCode::Move, dragged);
    }
    // The paths are used up. Left in place, the next drop without a dragged rep would copy them
    // again.
    if (controller) controller->externalDraggedPaths({});
    return 1;
}

// The menu tags are file operation codes, while the shelf takes drag operations. Any tag outside
// these three gives none.
unsigned TYDisplayManager::shelfOpForMenuTag(int tag) {
    switch (tag) {
    case TYOpCode::Move: return TYDragOperationGeneric;
    case TYOpCode::Copy: return TYDragOperationCopy;
    case TYOpCode::DropLink: return TYDragOperationLink;
    default: return TYDragOperationNone;
    }
}

// An argument that is no menu item counts as tag 0. The result is only stored in the shelf as its
// current operation; no file operation starts here.
void TYDisplayManager::dragMenuCallBack(const Ref<platform::Object>& argument) {
    auto item = std::dynamic_pointer_cast<ui::MenuItem>(argument);
    const unsigned op = shelfOpForMenuTag(item ? item->tag() : 0);
    if (auto shelf = std::dynamic_pointer_cast<TYIconMatrix>(shelfMatrix_)) shelf->currentOp(op);
}

// --- pasteboard ----------------------------------------------------------------------------

namespace {

// A rep without a file system counts as not local, so copy offers no file URL for it.
bool isLocalRep(const TYFileRep& rep) {
    auto site = rep.fsRep();
    return site && site->isLocal();
}

// Lets callers treat one rep and a multiple selection alike. Entries can be null, so each caller
// checks them.
TYFileRep::RepArray membersOf(const Ref<TYFileRep>& rep) {
    if (rep->isMultiple()) return rep->selectedArray();
    return {rep};
}

}   // namespace

// Builds the value for one pasteboard type from the current rep. A null Value means there is
// nothing to offer: no current rep, an unknown type, or an address asked for a multiple selection
// or a rep without a file system.
Value TYDisplayManager::pasteboardDataForType(const std::string& type) const {
    const RepRef rep = currentFileRep_;
    if (!rep) return Value();
    if (type == ui::FilenamesPboardType) {
        platform::Array paths;
        for (const auto& member : membersOf(rep))
            if (member) paths.push_back(Value(member->fullPath()));
        return Value(std::move(paths));
    }
    if (type == ui::StringPboardType) {
        // A single path goes out bare; only the paths of a multiple selection are quoted.
        if (!rep->isMultiple()) return Value(rep->fullPath());
        auto& defaults = platform::UserDefaults::standard();
        // The user default replaces the single space between paths. With the space, /a/x and /a/y
        // become "/a/x" "/a/y".
        const std::string separator =
            defaults.hasKey("TYPBoardPathSeparatorString") ? defaults.string("TYPBoardPathSeparatorString") : " ";
        std::string text;
        bool first = true;
        for (const auto& member : membersOf(rep)) {
            if (!member) continue;
            // The flag is cleared only after a member that exists, so skipped null entries leave
            // no stray separator.
            if (!first) text += separator;
            first = false;
            text += '"' + member->fullPath() + '"';
        }
        return Value(text);
    }
    if (type == ui::URLPboardType) {
        if (rep->isMultiple()) return Value();
        auto site = rep->fsRep();
        if (!site) return Value();
        // The path goes in as it is: one that starts with a slash makes two.
        const bool local = site->isLocal();
        const std::string protocol = local ? "file" : site->protocolName();
        const std::string host = local ? "localhost" : site->remoteHostName();
        return Value(protocol + "://" + host + "/" + rep->fullPath());
    }
    return Value();
}

void TYDisplayManager::copy(const Ref<platform::Object>&) {
    const RepRef rep = currentFileRep_;
    if (!rep) return;
    const Value names = pasteboardDataForType(ui::FilenamesPboardType);
    const Value text = pasteboardDataForType(ui::StringPboardType);
    const Value url = pasteboardDataForType(ui::URLPboardType);
    // Other programs get file URLs only for files of this machine: a remote
    // path would pass for a local file there.
    bool localFiles = !names.asArray().empty();
    // One missing or remote member is enough to withhold file URLs for the whole selection. An
    // empty selection has already failed the test above.
    for (const auto& member : membersOf(rep))
        if (!member || !isLocalRep(*member)) localFiles = false;
    std::vector<std::string> types{ui::FilenamesPboardType};
    if (localFiles) types.push_back(ui::FileURLPboardType);
    if (!url.isNull()) types.push_back(ui::URLPboardType);
    types.push_back(ui::StringPboardType);

    auto& board = ui::Pasteboard::general();
    // The types are declared before any data is set, and the list holds just the types that get
    // data below. The address is left out when it is null, as it is for a multiple selection.
    board.declareTypes(types, self());
    board.setPropertyList(names, ui::FilenamesPboardType);
    if (localFiles) board.setPropertyList(names, ui::FileURLPboardType);
    if (!url.isNull()) board.setString(url.asString(), ui::URLPboardType);
    board.setString(text.asString(), ui::StringPboardType);
}

Ref<platform::Object> TYDisplayManager::validRequestorForSendType(const std::string& sendType,
                                                                  const std::string& returnType) {
    // This object can only send: a request that also expects data back is refused by the test on
    // returnType. The current rep is not looked at here, so writeSelectionToPasteboard may still
    // find nothing to write.
    const bool sendable =
        sendType == ui::FilenamesPboardType || sendType == ui::StringPboardType || sendType == ui::URLPboardType;
    if (sendable && returnType.empty()) return self();
    return nullptr;
}

// Returns true if at least one requested type was written. Types it does not know are declared
// with the others but get no data.
bool TYDisplayManager::writeSelectionToPasteboard(ui::Pasteboard& pasteboard, const std::vector<std::string>& types) {
    pasteboard.declareTypes(types, self());
    bool wrote = false;
    for (const auto& type : types) {
        if (type == ui::FilenamesPboardType) {
            const Value names = pasteboardDataForType(type);
            if (!names.isNull() && pasteboard.setPropertyList(names, type)) wrote = true;
        } else if (type == ui::URLPboardType || type == ui::StringPboardType) {
            const Value text = pasteboardDataForType(type);
            // The address can be a null Value, so the type is tested before asString.
            if (text.isString() && pasteboard.setString(text.asString(), type)) wrote = true;
        }
    }
    return wrote;
}

void TYDisplayManager::dropRepInAvailableCell(const platform::Ref<TYFileRep>& rep) {
    if (shelfMatrix_) shelfMatrix_->dropRepInAvailableCell(rep);
}

}   // namespace tessaray
