// A remote-family double backed by a real folder: the folder plays the
// server, a site's remote path "/a/b" is the folder's "a/b", and the
// family's primitives (list, change folder, make folder, copy, remove,
// permissions, the three transfers) are plain file calls. Tests inject
// failures per primitive and name, and can look at the disk while a file is
// being transferred.
//
// FolderSite is the site (its tree starts at a root rep "/"; it lends no
// connections; a test that needs two sessions gives the operation two
// handles of its own). FolderConnection is its operation object: the engine of the
// operation base runs on top of these primitives. Local targets are written
// without following links (O_NOFOLLOW), as a family must.
#pragma once

#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/operations/TYConnection.h"
#include "platform/core/CalendarDate.h"
#include "platform/core/FileManager.h"
#include "platform/core/Object.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// The site is built in two steps because its root rep needs a counted reference to the finished
// site: create makes and inits the object, then hands that reference to the rep "/". The object's
// public fields are settings that a test may change after create. No remote state is kept here
// beyond the folder's path, so every path question is answered by realPath, and what the server
// "holds" is whatever lies on the disk at that moment.
class FolderSite : public tessaray::TYFileSystemRep {
public:
    // A site serving the folder (an absolute path), with its root rep.
    static platform::Ref<FolderSite> create(const std::string& folder) {
        auto site = platform::make<FolderSite>();
        site->init();
        site->serverRoot = folder;
        site->rootRep(tessaray::TYFileRep::newWithType<tessaray::TYFileRep>(tessaray::TYFileType::Folder, "/", site));
        return site;
    }
    std::string protocolName() const override { return protocol; }
    int hasSymbolicLinks() const override { return symbolicLinks; }
    int hasPermissions() const override { return permissionBits; }

    // The real path of a remote path.
    std::string realPath(const std::string& remote) const {
        // With serverRoot "/tmp/s", both "" and "/" give "/tmp/s" without a trailing slash, and
        // "/a/b" and "a/b" both give "/tmp/s/a/b". A relative path therefore counts from the root,
        // not from a session's current folder; callers join that folder themselves.
        if (remote.empty() || remote == "/") return serverRoot;
        return remote.front() == '/' ? serverRoot + remote : serverRoot + "/" + remote;
    }

    std::string serverRoot;
    std::string protocol = "Folder";
    // Set to 0, these make the site answer that it has no symbolic links or no permissions. They
    // change only the answers: the primitives of FolderConnection do not look at them.
    int symbolicLinks = 1;
    int permissionBits = 1;
};

// Each primitive records its call before it asks fail, so calls() also holds the attempts that
// were made to fail. cdToDir remembers a folder per handle, and makeRemoteDirectory, copyRep,
// transferLocalToRemote and transferRemoteToRemote place names in the folder of the target handle,
// so a change of folder has to come before them. Failures go through failed, which adds the text
// to the operation's error string.
class FolderConnection : public tessaray::TYConnection {
public:
    using Rep = platform::Ref<tessaray::TYFileRep>;
    using Code = tessaray::TYRetCode;

    // Answers true when the primitive ("list", "cd", "mkdir", "copy",
    // "remove", "perms", "get", "put", "between") should fail for the name
    // (the rep's name, or the path for "cd" and "mkdir").
    std::function<bool(const std::string& primitive, const std::string& name)> fail;
    // Runs when a download of the rep starts, before anything is written.
    std::function<void(const Rep& rep)> duringTransfer;
    int resumable = 0;

    // What the engine asked, in order: "primitive name".
    std::vector<std::string> calls() const {
        // The list is copied under the lock, so a test can walk through it while another thread
        // goes on recording.
        std::lock_guard guard(mutex_);
        return calls_;
    }
    int count(const std::string& primitive) const {
        int n = 0;
        // The space belongs to the match: count("get") takes "get a.txt" but would not take a
        // primitive whose name merely starts with "get".
        for (const auto& call : calls())
            if (call.rfind(primitive + " ", 0) == 0) ++n;
        return n;
    }

    // Null when the operation's site is of another family, which the primitives report as a
    // failure. The pointer holds no reference, so it is good only while something else keeps the
    // site alive.
    FolderSite* site() const { return dynamic_cast<FolderSite*>(connectionObject().get()); }
    FolderSite* siteOf(const Rep& rep) const {
        auto s = rep ? rep->fsRep() : nullptr;
        return dynamic_cast<FolderSite*>(s.get());
    }

    int canResumeTransfer() override { return resumable; }

    // Reads the real folder and gives the rep a fresh dictionary of children. The ways to fail all
    // return before the loop, so a failed listing leaves the former children and status as they
    // were. The call is recorded with the full path, but fail is asked with the name: for "/a/b"
    // the record is "list /a/b" and fail sees "b".
    Code synchronousValidate(const Rep& rep) override {
        if (!rep) return Code::Failed;
        record("list", rep->fullPath());
        auto* server = siteOf(rep);
        if (!server || failing("list", rep->filename())) return failed("list failed: " + rep->filename());
        const std::string folder = server->realPath(rep->fullPath());
        const auto names = platform::FileManager::contentsOfDirectory(folder);
        if (!names) return failed("cannot list " + rep->fullPath());
        tessaray::TYFileRep::FileDict children;
        for (const auto& name : *names) {
            const auto own = platform::FileManager::attributes(folder + "/" + name, false);
            // An item can vanish between the listing and this look at it; it is left out and the
            // listing goes on.
            if (!own) continue;
            tessaray::TYFileType type = tessaray::TYFileType::PlainFile;
            std::string link;
            if (own->isDirectory()) {
                type = tessaray::TYFileType::Folder;
            } else if (own->isSymbolicLink()) {
                link = own->linkTarget;
                bool folderTarget = false;
                // The item itself is a link here, so a second look asks what is behind it.
                // folderTarget starts as false, so the link counts as a file link unless a folder
                // is reported.
                platform::FileManager::exists(folder + "/" + name, &folderTarget);
                type = folderTarget ? tessaray::TYFileType::FolderLink : tessaray::TYFileType::FileLink;
            }
            // A child known from an earlier listing is kept and brought up to date, so whoever
            // holds that rep sees the new type, size and date instead of keeping a stale twin.
            Rep child = rep->fileWithCSName(name);
            if (!child) {
                child = tessaray::TYFileRep::newWithType<tessaray::TYFileRep>(type, name, rep->fsRep());
                child->parent(rep);
            } else {
                child->fileType(type);
            }
            child->linkTo(link);
            child->fSize(static_cast<double>(own->size));
            child->permissions(static_cast<int>(own->permissions));
            child->modifyDate(platform::CalendarDate(own->modificationDate));
            children[name] = child;
        }
        // The dictionary is replaced as a whole, which is how names that are gone from the disk
        // drop out.
        rep->fileDict(std::move(children));
        rep->repStatus(tessaray::TYRepStatus::Valid);
        return Code::Done;
    }

    // Checks that the path is a folder and stores it for this handle only, so two sessions can
    // stand in different folders. A failed change keeps the former folder. The path is stored as
    // given and not joined to the former one.
    Code cdToDir(const std::string& path, const HandleRef& handle) override {
        record("cd", path);
        // The source session of a copy between two sites is the source site's.
        auto* server =
            handle && handle == srcHandle() ? dynamic_cast<FolderSite*>(srcConnectionObject().get()) : site();
        bool folder = false;
        if (!server || failing("cd", path) || !platform::FileManager::exists(server->realPath(path), &folder) ||
            !folder)
            return failed("cd: " + path + ": No such directory");
        std::lock_guard guard(mutex_);
        cwd_[handle.get()] = path;
        return Code::Done;
    }

    Code makeRemoteDirectory(const std::string& path) override {
        record("mkdir", path);
        auto* server = site();
        if (!server || failing("mkdir", path)) return failed("mkdir failed: " + path);
        // A relative path is made in the target handle's folder: after a cd to "/a", "b" becomes
        // "/a/b". A folder that exists already makes mkdir fail, and so the primitive.
        const std::string remote = path.starts_with('/') ? path : joined(currentFolder(targetHandle()), path);
        return ::mkdir(server->realPath(remote).c_str(), 0777) == 0 ? Code::Done : failed("mkdir: " + path);
    }

    // Copies or moves within one site, as the operation's code says. With the target handle in
    // "/dst", "a.txt" and the new name "b.txt" end as "/dst/b.txt"; an empty new name keeps
    // "a.txt".
    Code copyRep(const Rep& rep, const std::string& newName) override {
        record("copy", rep->filename());
        auto* server = site();
        if (!server || failing("copy", rep->filename())) return failed("copy failed: " + rep->filename());
        const std::string to =
            server->realPath(joined(currentFolder(targetHandle()), newName.empty() ? rep->filename() : newName));
        const bool ok = op() == tessaray::TYOpCode::Move
                            ? platform::FileManager::move(server->realPath(rep->fullPath()), to)
                            : platform::FileManager::copy(server->realPath(rep->fullPath()), to);
        return ok ? Code::Done : failed("copy: " + rep->filename());
    }

    Code removeRep(const Rep& rep, const HandleRef& /*handle*/) override {
        record("remove", rep->filename());
        auto* server = siteOf(rep);
        if (!server || failing("remove", rep->filename())) return failed("remove failed: " + rep->filename());
        const std::string path = server->realPath(rep->fullPath());
        const auto own = platform::FileManager::attributes(path, false);
        // The attributes are those of the item itself, so a link to a folder is unlinked and its
        // target stays. rmdir takes only an empty folder: the contents have to be removed first.
        const int rc = own && own->isDirectory() ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
        return rc == 0 ? Code::Done : failed("remove: " + rep->filename());
    }

    Code setPermissions(int bits, const Rep& rep) override {
        record("perms", rep->filename());
        auto* server = siteOf(rep);
        if (!server || failing("perms", rep->filename())) return failed("chmod failed: " + rep->filename());
        // The mask drops file type bits and keeps the permission, set-id and sticky bits: 0100644
        // becomes 0644.
        return ::chmod(server->realPath(rep->fullPath()).c_str(), static_cast<mode_t>(bits & 07777)) == 0
                   ? Code::Done
                   : failed("chmod: " + rep->filename());
    }

    Code transferRemoteToLocal(const Rep& rep, tessaray::TYOpCode op) override {
        record("get", rep->filename());
        // The hook runs before the local file is opened, so a test sees the disk as the engine
        // prepared it.
        if (duringTransfer) duringTransfer(rep);
        auto* server = siteOf(rep);
        if (!server) return Code::Failed;
        const bool resume = op == tessaray::TYOpCode::RemoteToLocal2;
        const std::string local = targetDir() + "/" + rep->filename();
        const int in = ::open(server->realPath(rep->fullPath()).c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) return failed("cannot open " + rep->filename());
        const int out =
            ::open(local.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (resume ? O_APPEND : O_TRUNC), 0644);
        if (out < 0) {
            ::close(in);
            return failed("cannot write " + local);
        }
        if (resume) {
            struct stat st {};
            // A resumed download skips what is there already: with 100 bytes in the local file,
            // reading starts at offset 100 and O_APPEND puts the rest behind them.
            if (::fstat(out, &st) == 0) ::lseek(in, st.st_size, SEEK_SET);
        }
        setCurrentFile(rep->filename(), rep->fSize());
        // Asked only after both files are open, so that an injected failure leaves a partial local
        // file, as a lost connection does.
        const bool broken = failing("get", rep->filename());
        const Code result = pump(in, out, broken);
        ::close(in);
        ::close(out);
        if (result == Code::Done) fileTransferFinished();
        return result;
    }

    Code transferLocalToRemote(const Rep& rep, tessaray::TYOpCode op, double /*size*/, int /*isNewEmpty*/) override {
        record("put", rep->filename());
        auto* server = site();
        if (!server) return Code::Failed;
        const bool resume = op == tessaray::TYOpCode::LocalToRemote2;
        // The rep is a local one here: its full path is opened as it is, and only its name is used
        // for the remote side, in the target handle's folder.
        const std::string remote = server->realPath(joined(currentFolder(targetHandle()), rep->filename()));
        const int in = ::open(rep->fullPath().c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) return failed("cannot open " + rep->filename());
        const int out = ::open(remote.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (resume ? O_APPEND : O_TRUNC), 0644);
        if (out < 0) {
            ::close(in);
            return failed("cannot write " + remote);
        }
        setCurrentFile(rep->filename(), rep->fSize());
        const Code result = pump(in, out, failing("put", rep->filename()));
        ::close(in);
        ::close(out);
        return result;
    }

    Code transferRemoteToRemote(const Rep& rep, tessaray::TYOpCode /*op*/) override {
        record("between", rep->filename());
        auto* from = siteOf(rep);
        auto* to = site();
        if (!from || !to || failing("between", rep->filename())) return failed("copy failed: " + rep->filename());
        const std::string target = to->realPath(joined(currentFolder(targetHandle()), rep->filename()));
        // An existing target is replaced. The result is ignored because there is often nothing to
        // remove; an injected failure returns earlier and leaves the old target in place.
        platform::FileManager::remove(target);
        return platform::FileManager::copy(from->realPath(rep->fullPath()), target)
                   ? Code::Done
                   : failed("copy: " + rep->filename());
    }

private:
    // "" and "x" give "x", "/" and "x" give "/x", "/a" and "x" give "/a/x".
    static std::string joined(const std::string& folder, const std::string& name) {
        if (folder.empty() || folder.ends_with('/')) return folder + name;
        return folder + "/" + name;
    }
    std::string currentFolder(const HandleRef& handle) const {
        std::lock_guard guard(mutex_);
        auto it = cwd_.find(handle.get());
        // A session that has not changed folder yet stands at the root.
        return it == cwd_.end() ? std::string("/") : it->second;
    }
    void record(const std::string& primitive, const std::string& name) {
        std::lock_guard guard(mutex_);
        calls_.push_back(primitive + " " + name);
    }
    // An unset fail means that nothing fails; calling an empty std::function would throw. The lock
    // is not held here, so the test's function may itself call calls() or count().
    bool failing(const std::string& primitive, const std::string& name) const { return fail && fail(primitive, name); }
    Code failed(const std::string& text) {
        addToErrorString("\n" + text);
        return Code::Failed;
    }
    // Copies in to out; a broken transfer writes a part and fails.
    Code pump(int in, int out, bool broken) {
        char buffer[65536];
        for (;;) {
            // A broken transfer reads a single byte, writes and counts it, and then fails.
            // Otherwise a 200000 byte file usually goes in three full blocks of 65536 and a last
            // one of 3392.
            const ssize_t n = ::read(in, buffer, broken ? 1 : sizeof buffer);
            if (n < 0) return failed("read error");
            if (n == 0) return Code::Done;
            if (::write(out, buffer, static_cast<std::size_t>(n)) != n) return failed("write error");
            addToBytesTransferred(static_cast<double>(n));
            if (broken) return failed("connection lost");
            // A stop is noticed between blocks, after the block was written and counted, so the
            // part already copied stays on the disk.
            if (connStatus() == tessaray::TYConnStatus::Stopped) return Code::Cancelled;
        }
    }

    // Guards calls_ and cwd_. It is not recursive: a method that holds it must not call record,
    // calls or currentFolder.
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    // The key is the handle's address, which does not keep the handle alive.
    std::map<const void*, std::string> cwd_;
};

}   // namespace testsupport
