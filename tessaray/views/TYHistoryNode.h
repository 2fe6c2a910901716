// One folder of a viewer's history: a singly linked chain in which each node
// owns the folder shown after it.
#pragma once

#include "tessaray/model/TYFileRep.h"
#include "platform/core/Object.h"

#include <string>

namespace tessaray {

class TYHistoryNode : public platform::Object {
public:
    // A node for the folder path, without a child.
    static platform::Ref<TYHistoryNode> newWithPath(const std::string& path);
    // A node for the rep's folder; names the rep when it is not that folder.
    static platform::Ref<TYHistoryNode> newWithRep(const platform::Ref<TYFileRep>& rep);
    ~TYHistoryNode() override;

    const std::string& folderPath() const { return folderPath_; }
    void folderPath(const std::string& path) { folderPath_ = path; }
    const std::string& selectedFileName() const { return selectedFileName_; }
    void selectedFileName(const std::string& name) { selectedFileName_ = name; }
    platform::Ref<TYHistoryNode> childNode() const { return childNode_; }
    void childNode(const platform::Ref<TYHistoryNode>& node) { childNode_ = node; }

private:
    std::string folderPath_;
    std::string selectedFileName_;
    platform::Ref<TYHistoryNode> childNode_;
};

}   // namespace tessaray
