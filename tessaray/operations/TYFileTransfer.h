// One node of a transfer plan: a file or folder to move, what the transfer
// pass does with it, whether it continues a partial copy, its children (for
// a folder) and the backup taken of the item it replaces.
//
// The preparing pass builds the plan on a worker, the assembly completes it
// on the main thread, the transfer pass carries it out on a worker: the
// fields are guarded so that any of them may read and write them.
#pragma once

#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYModelTypes.h"
#include "platform/core/Object.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessaray {

class TYFileTransfer : public platform::Object {
public:
    using NodeRef = platform::Ref<TYFileTransfer>;
    using RepRef = platform::Ref<TYFileRep>;

    // A new node for the rep: opNeeded Copy (transfer it), no resume, no
    // children, no backup.
    static NodeRef newWithRep(const RepRef& rep);

    // A null node is refused and logged as "NO TRANSFER ERROR".
    void addTransferObject(const NodeRef& node);
    void removeTransferObject(const NodeRef& node);
    void clearTransferObjects();
    // The children in the order they were added; none when there are none.
    std::optional<std::vector<NodeRef>> transferEnumerator() const;
    // The children (empty when there are none).
    std::vector<NodeRef> transferObjects() const;

    // The rep is kept alive by the node: the site's tree may drop it while a
    // plan still refers to it.
    RepRef fileRep() const;
    void fileRep(const RepRef& rep);
    // Copy: transfer it; DropLink or MenuLink: recreate it as a link at the
    // target; SkipMark: skip it.
    TYOpCode opNeeded() const { return opNeeded_.load(); }
    void opNeeded(TYOpCode op) { opNeeded_.store(op); }
    int resumeTransfer() const { return resumeTransfer_.load(); }
    void resumeTransfer(int flag) { resumeTransfer_.store(flag); }
    std::optional<std::string> backupName() const;
    void backupName(const std::optional<std::string>& path);

    // The description of its rep.
    std::string description() const override;

private:
    mutable std::mutex mutex_;
    RepRef fileRep_;
    std::vector<NodeRef> transferObjects_;
    std::optional<std::string> backupName_;
    std::atomic<TYOpCode> opNeeded_{TYOpCode::Copy};
    std::atomic<int> resumeTransfer_{0};
};

}   // namespace tessaray
