// Several selected reps of one folder handled as one rep: the viewers, the
// drops and the file actions work on it like on any rep. Its answers are
// aggregated over its members ("%d items", summed sizes, a common owner and
// group, the members as the files of an operation), and it asks its own
// questions for deleting, replacing and opening several items.
//
// A selection is never a child of a folder; its members stay children of
// their folders. Its status is always Valid. Main thread only, like the
// actions that make it.
#pragma once

#include "tessaray/model/TYFileRep.h"

#include <string>
#include <vector>

namespace tessaray {

class TYMultipleRep : public TYFileRep {
public:
    // An empty selection named "Multiple Selection".
    TYMultipleRep();

    // A new selection of class T holding the reps (none for no reps): named
    // "%d items", type Multiple, its parent the first member's parent.
    template <class T = TYMultipleRep>
    static platform::Ref<T> newWithReps(const RepArray& reps, const platform::Ref<TYFileSystemRep>& site) {
        if (reps.empty()) return nullptr;
        auto rep = TYFileRep::newWithType<T>(TYFileType::Folder, itemsName(reps.size()), site);
        rep->setUpSelection(reps);
        return rep;
    }
    // The same with the class named by a site's multipleRepClass ("TYMultipleRep"
    // or "TYLocalMultipleRep"); none for an unknown name.
    static platform::Ref<TYMultipleRep> newWithReps(const std::string& className, const RepArray& reps,
                                                    const platform::Ref<TYFileSystemRep>& site);
    // Registers the selection classes under their names (once).
    static void registerClasses();

    // --- members ------------------------------------------------------------------
    RepArray selectedArray() override;
    void selectedArray(const RepArray& reps);
    RepArray filesToOpen() const;
    void filesToOpen(const RepArray& reps);
    bool includesRep(const platform::Ref<TYFileRep>& rep) const;

    // --- aggregated answers ---------------------------------------------------------
    bool isMultiple() const override { return true; }
    TYFileRepClass ownRepClass() const override { return repClass<TYMultipleRep>(); }
    // Always Valid; the argument is ignored.
    void repStatus(TYRepStatus status) override;
    using TYFileRep::repStatus;
    int numberOfReps() const override;
    int fileCount() const override { return numberOfReps(); }
    std::string localOpenPath() const override;
    std::string fullPath() const override;
    platform::Ref<platform::Object> fileIcon() override;
    std::string longDataString() override;
    // "" while some member's size is unknown; else the text of the sum.
    std::string sizeString() override;
    double collectRecursiveSize() override;
    bool isDirectory() const override;
    bool isDeleted() const override;
    bool isReadable() const override;
    bool isWritable() const override;
    bool isOpenable() override;
    std::string fileOwner() const override;
    std::string fileGroup() const override;
    RepArray assembleFiles() override { return selectedArray(); }
    StringArray fileNameArray() const override;
    std::string fileNameList() const override;
    StringArray filePathArray() const override;
    std::string filePathList() const override;
    std::string assembleFileNames() const override;
    StringArray duplicateNameList() const override;
    int validateRep() override;
    void invalidateStatus() override;
    void getSizeInfo() override;
    void deleteSelf() override;

    // --- operations -------------------------------------------------------------------
    // Deleting asks the selection's question; new folder and new file do
    // nothing; the rest is the file rep's.
    void fileOp(TYOpCode op, const platform::Ref<TYFileRep>& source) override;
    // The members to work on, asking about each one whose name exists in
    // the target (Replace, Skip, Stop; the check box applies the answer to
    // the rest); none when the user stopped.
    std::optional<RepArray> assembleFilesForOp(TYOpCode op, const platform::Ref<TYFileRep>& target,
                                               RepArray* filesToReplace, const std::string& key) override;
    using TYFileRep::assembleFilesForOp;
    // Hands the openable members to the document monitor, after asking when
    // some cannot be opened. Answers 0.
    int openDocumentInApp(const std::string& application) override;

    void unload() override;

protected:
    // The openable members in order; *someNot tells whether any is not.
    RepArray openableMembers(bool* someNot);

private:
    static std::string itemsName(std::size_t count);
    void setUpSelection(const RepArray& reps);
    // Shared value of a field; "Multiple Selection" when members differ.
    std::string sharedValue(std::string (TYFileRep::*field)() const) const;

    // Guarded by the tree lock.
    RepArray selectedArray_;
    RepArray filesToOpen_;
};

}   // namespace tessaray
