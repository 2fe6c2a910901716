/*
 * Makes history nodes from a path or a rep, and takes a chain apart from its head when a node
 * dies.
 */
#include "tessaray/views/TYHistoryNode.h"

namespace tessaray {

platform::Ref<TYHistoryNode> TYHistoryNode::newWithPath(const std::string& path) {
    auto node = platform::make<TYHistoryNode>();
    node->folderPath_ = path;
    return node;
}

// A rep without a directory ancestor gives its own path and selects nothing.
platform::Ref<TYHistoryNode> TYHistoryNode::newWithRep(const platform::Ref<TYFileRep>& rep) {
    if (!rep) return nullptr;
    auto folder = rep->directoryAncestor();
    auto node = newWithPath(folder ? folder->fullPath() : rep->fullPath());
    if (folder && folder != rep) node->selectedFileName_ = rep->filename();
    return node;
}

// A long chain is let go node by node, not by recursion.
TYHistoryNode::~TYHistoryNode() {
    // Stops at the first node somebody else holds; that one keeps its tail.
    auto next = std::move(childNode_);
    while (next && next.use_count() == 1) next = std::move(next->childNode_);
}

}   // namespace tessaray
