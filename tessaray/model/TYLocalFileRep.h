// The reps of the local disk: TYLocalFileRep for every entry that is not a
// folder, TYLocalDirRep for folders. A folder reads its entries straight
// from the disk, synchronously, except the first read of a large folder for
// a viewer, which runs on a worker; a file is always valid.
#pragma once

#include "tessaray/model/TYFileRep.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace tessaray {

class TYLocalFileRep : public TYFileRep {
public:
    int isLocal() const override { return 1; }
    // Nothing to load.
    int validateRep() override { return 1; }
    // A link always counts as readable; else whether the file can be read.
    bool isReadable() const override;
    bool isWritable() const override;

    // Kind, type, creator and alias target from the Finder information.
    bool setHFSInfo();
    // The Finder kind text, read on the first request.
    using TYFileRep::kindString;
    std::string kindString() const override;
    // Whether the file is an alias, its kind read first.
    using TYFileRep::isAlias;
    int isAlias() const override;
    // The creation date, read once from the file system (none when it has
    // none; then the next request tries again).
    using TYFileRep::creationDate;
    Date creationDate() const override;
    // Whether an upload should send the file as text, and its line end (13
    // for a TEXT/ttro type, 10 for a text extension of the type table).
    bool isTextFile(char* lineEnd) const;
    // The rep the link leads to: each folder on the way is read before it is
    // searched; a link that leads to itself answers none.
    platform::Ref<TYFileRep> linkTargetPath(std::string* outFullPath) const override;
    std::uint32_t stringToOSType(const std::string& text) const override;
    // Sets the code and reads the parent folder again; 0 when done, else the
    // File Manager result.
    int setTypeCode(const std::string& code) override;
    int setCreatorCode(const std::string& code) override;
    TYFileRepClass ownRepClass() const override { return repClass<TYLocalFileRep>(); }
    // Opens the file in the application ("" for its default one) through
    // the workspace: a site document opens as a site, an application is
    // started, an extension of TYSelfOpenCompressedExtensions is expanded
    // here (op 29). 1 when an application was started, else 0.
    int openDocumentInApp(const std::string& application) override;
    // No placeholder for a duplicate: the copy appears with the next read of
    // its folder. Other operations as the base.
    platform::Ref<TYFileRep> setupForFileOp(TYOpCode op, const platform::Ref<TYFileRep>& source,
                                            const platform::Ref<TYInfoDictionary>& info) override;

private:
    std::atomic<bool> hfsInfoRead_{false};
};

class TYLocalDirRep : public TYLocalFileRep {
public:
    // Reads the folder from disk now.
    void reloadSelf() override;
    // The first read of a folder of more than kViewerReadNow entries runs on
    // a worker: the folder is loading meanwhile (answer 0), the worker makes
    // the reps of the entries and the main thread takes them over at once
    // when it is done, then tells the viewers. Any other read is
    // validateRep(). Main thread.
    int loadForViewer();
    // What a viewer asks before it shows a folder: loadForViewer() of a local
    // folder, validateRep() of any other rep.
    static int loadForViewer(const platform::Ref<TYFileRep>& rep);
    static constexpr std::size_t kViewerReadNow = 2000;
    TYFileRepClass ownRepClass() const override { return repClass<TYLocalDirRep>(); }
    // Reads now (the folder itself, or the parent of anything else); 1 when
    // the rep is valid afterwards.
    int validateRep() override;
    // Attaches volume information when the path is a mount point of the list,
    // detaches it when it is not any more.
    void resetFSInfo(const std::vector<std::string>& mountPaths);
    // A folder with the bundle bit is a package shown as a file.
    void resetFilePackage() override;
    // A folder with the bundle bit is an application; else the base rule.
    bool isApplication() const override;
    // The custom icon (the child named by TY_DIR_IMAGE_NAME), kept once
    // loaded; "computer" for "/"; else the icon by type.
    platform::Ref<platform::Object> fileIcon() override;
    // Reads the folder first when it is not valid, then starts the size operation.
    void getSizeInfo() override;
    platform::Ref<platform::Object> dirImage() const { return dirImage_; }
    void dirImage(platform::Ref<platform::Object> image) { dirImage_ = std::move(image); }

    int loadAlways() const { return loadAlways_; }
    void loadAlways(int flag) { loadAlways_ = flag; }
    int isBundle() const { return isBundle_.load(); }

private:
    struct WorkerRead;
    // Reads the folder; with mayDefer a first read of a large folder goes to
    // a worker. 1 when the folder was read now.
    int readFolder(bool mayDefer);
    // The worker's result taken over on the main thread, unless a later read
    // or the folder's end made it stale.
    void finishWorkerRead(WorkerRead& read);
    // The end of every read: the children, the folder's own attributes, the
    // owners; then the viewers are told.
    void finishRead(FileDict children, const StringArray& owners, const std::vector<std::string>& mountPaths);

    platform::Ref<platform::Object> dirImage_;
    // Counts the reads begun; a worker's read older than the last one is dropped.
    std::atomic<unsigned> readGeneration_{0};
    int loadAlways_ = 0;   // main thread only
    std::atomic<int> isBundle_{0};
};

}   // namespace tessaray
