// The local disk as a site: the whole file system rooted at "/", starting at
// the user's home folder. Folders are read synchronously on the main thread;
// a 10-second check of the reps on screen and the mount and unmount events
// keep the tree in step with the disk; file operations go to the operation
// class registered as "TYLocalConnection".
#pragma once

#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Timer.h"
#include "platform/workspace/Volumes.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaray {

class TYLocalFileSystemRep : public TYFileSystemRep {
public:
    TYLocalFileSystemRep();
    // Stops observing the workspace and the timer.
    ~TYLocalFileSystemRep() override;
    // The base set-up, the fixed names, the workspace observers and the
    // repeating 10 s change-check timer. Main thread.
    bool init() override;

    // --- fixed answers -----------------------------------------------------------------
    std::string protocolName() const override { return "Local File Viewer"; }
    int isLocal() const override { return 1; }
    TYSiteKind siteKind() const override { return TYSiteKind::Local; }
    platform::Ref<TYDisplayManagerClass> displayManagerClass() const override;
    std::string multipleRepClass() const override { return "TYLocalMultipleRep"; }
    StringArray namedGroups() override;
    // "Local File Viewer" in the support folder, with no extension.
    std::string documentFilePath() const override;
    // The operation class's folder reps, else TYLocalDirRep.
    TYFileRepClass folderRepClass() const override;

    // --- file operations, handed to the operation class ("TYLocalConnection") ----------
    int fileOp(TYOpCode op, const platform::Ref<TYFileRep>& target, const platform::Ref<TYGenericRep>& source,
               const std::string& key) override;
    int changeName(const platform::Ref<TYGenericRep>& rep, const std::string& newName, const std::string& key) override;
    int setPerms(int mode, const platform::Ref<TYGenericRep>& rep, int recursive, int changedFlag, int directories,
                 int files, const std::string& key) override;
    int getSizeInfoFor(const platform::Ref<TYGenericRep>& rep, const std::string& key) override;
    int setGroup(const std::string& group, const platform::Ref<TYGenericRep>& rep, const std::string& key,
                 int recursive) override;
    int setOwner(const std::string& owner, const platform::Ref<TYGenericRep>& rep, const std::string& key,
                 int recursive) override;
    int localToRemote(const platform::Ref<TYGenericRep>& source, const platform::Ref<TYFileRep>& target, TYOpCode op,
                      const std::string& key) override;

    // --- tree -----------------------------------------------------------------------------
    // The rep of the file or folder at the path after reading the disk; none
    // when the disk has no such entry.
    platform::Ref<TYFileRep> repForPath(const std::string& path) override;
    // The root, named after this computer (its full path stays "/").
    void allocateRootRep();

    // --- the site's own operation ---------------------------------------------------------
    // Root, home, groups and block size. Always done.
    int loadHomeDirectory(std::string* error) override;
    // The names of the user's groups (the whole group list) and the root
    // volume's block size; none when either cannot be read, or (after an
    // alert) when no group has a name.
    std::optional<StringArray> groupsForCurrentUser(gid_t* primaryGroup, std::uint32_t* blockSize);

    // --- volumes and refresh -----------------------------------------------------------------
    // Volume information of the root; the local mount points (while
    // TYScansLocalMountPoints is on).
    void setMountPaths();
    int loadFromDict(const platform::Dictionary& dict) override;
    void updateViewers() override;
    // One tick of the change check.
    void softUpdate();
    void invalidateModifiedReps(const std::vector<platform::Ref<TYFileRep>>& reps) override;
    void WMDidMount(const platform::Notification& notification);
    void WMDidUnmount(const platform::Notification& notification);
    void closeConnection() override;
    void unload() override;

    // The mount table the volumes are read from (the system's unless a test
    // gives a copy).
    std::string mountTablePath() const { return mountTablePath_; }
    void mountTablePath(std::string path) { mountTablePath_ = std::move(path); }
    std::vector<std::string> localMountPaths() const;
    void localMountPaths(std::vector<std::string> paths);
    platform::Ref<platform::Timer> invalidationTimer() const { return invalidationTimer_; }
    void invalidationTimer(platform::Ref<platform::Timer> timer) { invalidationTimer_ = std::move(timer); }

protected:
    bool usesHomeShortCut() const override { return false; }

private:
    void stopObserving();
    std::vector<std::string> localMountPaths_;   // main thread only
    std::string mountTablePath_ = platform::kSystemMountInfoPath;
    platform::Ref<platform::Timer> invalidationTimer_;
    platform::NotificationCenter::Token mountToken_ = 0;
    platform::NotificationCenter::Token unmountToken_ = 0;
};

}   // namespace tessaray
