// The operation object of shell sites: one file operation or transfer run
// through an interactive shell session. This first part carries what the
// session channel needs: the uuencoded data streams in both directions.
// The command dispatcher and the transfers build on it.
//
// Threads: an upload runs encode() on a writer thread of its own while the
// transfer thread reads the shell's replies; both share connStatus, and
// either may set it to 0. The transfer thread waits until isEncoding() is 0.
// decodeStream() runs on the transfer thread itself.
#pragma once

#include "tessaray/framework/ZNFileHandle.h"
#include "tessaray/operations/TYConnection.h"
#include "platform/core/Process.h"
#include "tessaray/remote/shell/TYCommandArgument.h"

#include <atomic>
#include <vector>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tessaray {

class TYRexecOperation : public TYConnection {
public:
    TYRexecOperation();
    ~TYRexecOperation() override;

    // --- uuencoded streams (remote/shell/TYRexecOperationStreams.cpp) ----------
    // The body of an upload's writer thread: isEncoding() becomes 1, the
    // local file is streamed to targetHandle() (encodeStream), the end lines
    // "end\nDDDendDDD\n" follow, and isEncoding() becomes 0. A failed local
    // read ends the stream without its end lines and stops the operation.
    void encode(const platform::Ref<ZNFileHandle>& localFile);
    // Encodes the whole local file (read through its descriptor) as data
    // lines written to the session, ending with the zero-length line. Runs
    // only while connStatus is 1; a connStatus other than 1 ends the stream
    // at once without the end line. A failed write adds "Failed to write
    // data:\n%@" to errorString and sets connStatus to 0.
    void encodeStream(const platform::Ref<ZNFileHandle>& localFile, const platform::Ref<ZNFileHandle>& target);
    // Reads a remote encoder's output from the session (text before the
    // "begin" line is skipped), writes the decoded bytes to the local
    // descriptor target and adds them to the progress counters. With an end
    // text (the prompt) the stream is complete once the decoder reached its
    // zero-length line and the end text was seen. Nothing on success, else
    // the error text ("Decode Error", "Failed to write data, operation
    // failed").
    std::optional<std::string> decodeStream(const platform::Ref<ZNFileHandle>& session, int target,
                                            const std::optional<std::string>& endSequence);

    // 1 while the writer thread of an upload is streaming.
    int isEncoding() const { return _encoding.load(); }
    void isEncoding(int flag) { _encoding.store(flag); }

    // --- transfer primitives (T share: TYRexecOperationLinks.cpp) ---------------
    // The rep a link's text names: a child of its own folder for a bare name
    // (no command), else a child of the target folder, listing only that
    // entry ("linkresolve") when the folder is not loaded; none when unknown.
    RepRef loadSingleLinktarget(const RepRef& rep) override;
    int resolveLinkRep(const RepRef& rep) override;
    TYRetCode synchronousValidate(const RepRef& rep) override;
    TYRetCode cdToDir(const std::string& path, const HandleRef& handle) override;
    int checkLinkFor(const RepRef& rep) override;
    TYRetCode createSymbolicLinkFor(const RepRef& rep) override;
    std::optional<std::string> backupFileTransfer(const platform::Ref<TYFileTransfer>& node) override;
    TYRetCode removeBackupFile(const std::string& path) override;
    TYRetCode restoreBackup(const std::string& path, const RepRef& rep) override;
    TYRetCode makeRemoteDirectory(const std::string& path) override;
    void updateErrorString() override {}

    // --- file transfers (T share: TYRexecOperationTransfer.cpp) -----------------
    TYRetCode transferLocalToRemote(const RepRef& rep, TYOpCode op, double size, int isNewEmpty) override;
    TYRetCode transferRemoteToLocal(const RepRef& rep, TYOpCode op) override;
    TYRetCode transferRemoteToRemote(const RepRef& rep, TYOpCode op) override;
    // The pump of a remote-to-remote copy (op 32, a thread of its own).
    void readWriteLoop();
    // Reads targetHandle() up to the prompt: 1, or 2 with "\nDecode error..."
    // added when the remote decoder complained (or the read failed).
    int readDecodeReturn();
    // 1 while the pump runs.
    int writeLoop() const { return _writeLoop.load(); }
    // Serialises the starts of local child processes.
    static std::mutex& forkLock();

    // --- needed by the transfers from the dispatcher share ----------------------
    int setupTempAndErrorFiles();                              // defined by the dispatcher share
    std::string tmpFile() const;                               // defined by the dispatcher share
    void tmpFile(const std::string& name);                     // defined by the dispatcher share
    std::string srcErrorFile() const;                          // defined by the dispatcher share
    void srcErrorFile(const std::string& quotedPath);          // defined by the dispatcher share
    std::string targetErrorFile() const;                       // defined by the dispatcher share
    void targetErrorFile(const std::string& quotedPath);       // defined by the dispatcher share
    std::string localCompressErrorFile() const;                // defined by the dispatcher share
    platform::Ref<ZNFileHandle> compressErrorHandle() const;   // defined by the dispatcher share
    int modifyDateIndex() const;                               // defined by the dispatcher share
    void modifyDateIndex(int index);                           // defined by the dispatcher share
    // The decimal identity number of this operation object (scratch names).
    int identityNumber() const;   // defined by the dispatcher share

    // --- the dispatcher (D share: TYRexecOperation.cpp) ----------------------------
    // The worker body: op 31 runs encode() with the argument (a local file
    // handle), op 32 runs readWriteLoop(); both answer ThreadEnded. Any other
    // op goes through runCommand(), then the sessions go back to the pool.
    TYRetCode executeThreadCommand(const std::string& key, TYOpCode op, const platform::Ref<platform::Object>& arg,
                                   platform::Ref<platform::Object>* returnObject) override;
    // Turns the op into runs of command templates on a pooled session. An
    // unknown op, and an exception inside, end with Failed and a line in
    // errorString.
    TYRetCode runCommand(TYOpCode op, platform::Ref<platform::Object>* returnObject) override;
    // connStatus 0, then the base cancel.
    void deallocateHandle() override;
    // A shell command may work long in silence (a copy of a large tree):
    // sessions wait without a time-out, except while a file's data streams.
    double handleWaitTimeout() const override { return 0; }
    // Closes srcHandle, then the base's hard stop.
    void reallyDeallocateHandle() override;
    // The scratch names (see setupTempAndErrorFiles).
    std::string tmpFilePattern() const;
    std::string targetErrorFilePattern() const;
    std::string localCompressErrorFilePattern() const;
    void localCompressErrorFile(const std::string& path);
    void compressErrorHandle(const platform::Ref<ZNFileHandle>& handle);
    // The items of a link operation (ops 15 and 57), set by the front-end.
    std::vector<RepRef> fileEnumerator() const;
    void fileEnumerator(const std::vector<RepRef>& items);
    // The running local compressor or uncompressor of a transfer, or none.
    std::shared_ptr<platform::Process> compressTask() const;
    void compressTask(const std::shared_ptr<platform::Process>& task);
    // The per-user local temporary folder (mode 0700, ours), made on first
    // use; replaceable for tests (an empty path restores the default).
    static std::string localTempDir();
    static void localTempDir(const std::string& path);

protected:
    // The per-file transfer starts the writer and the pump and waits on them.
    friend class TYRexecFileTransfer;
    std::atomic<int> _encoding{0};
    std::atomic<int> _writeLoop{0};   // T share

private:
    // D share: the dispatcher's steps and fields.
    int runTemplate(const std::string& command, platform::Ref<platform::Object>* reply,
                    const std::vector<TYCommandArgument>& arguments);
    int emptyReplyResult(int runResult, const platform::Ref<platform::Object>& reply);
    int errorTextResult() const;
    TYRetCode dispatch(TYOpCode op, platform::Ref<platform::Object>* returnObject);
    // Puts the error text into the returned object; the result unchanged.
    TYRetCode withErrors(TYRetCode result, platform::Ref<platform::Object>* returnObject);
    // One op (or one family of ops) each, as the dispatcher runs them.
    TYRetCode emptyReplyOp(const std::string& command, const std::vector<TYCommandArgument>& arguments,
                           platform::Ref<platform::Object>* returnObject);
    TYRetCode permissionsOp(platform::Ref<platform::Object>* returnObject);
    TYRetCode mountPointInfoOp(platform::Ref<platform::Object>* returnObject);
    TYRetCode renameOp(platform::Ref<platform::Object>* returnObject);
    TYRetCode sizeOp(platform::Ref<platform::Object>* returnObject);
    TYRetCode copyOp(TYOpCode op, platform::Ref<platform::Object>* returnObject);
    TYRetCode newItemOp(TYOpCode op, platform::Ref<platform::Object>* returnObject);
    TYRetCode ownershipOp(TYOpCode op, platform::Ref<platform::Object>* returnObject);
    TYRetCode resolveLinksOp();
    // The passes of a transfer that take a session.
    TYRetCode passOp(TYOpCode op, platform::Ref<platform::Object>* returnObject);
    TYRetCode loadFolderOp(platform::Ref<platform::Object>* returnObject);
    TYRetCode itemLoopOp(TYOpCode op);
    TYRetCode linkOp(TYOpCode op);
    TYRetCode archiveOp(TYOpCode op, bool erase);
    TYRetCode preparePass(TYOpCode op);
    TYRetCode transferPass(TYOpCode op);

    const int identityNumber_;
    mutable std::mutex scratchLock_;
    std::string tmpFile_;
    std::string srcErrorFile_;
    std::string targetErrorFile_;
    std::string localCompressErrorFile_;
    std::vector<RepRef> fileEnumerator_;
    std::shared_ptr<platform::Process> compressTask_;
    platform::Ref<ZNFileHandle> compressErrorHandle_;
    std::atomic<int> modifyDateIndex_{0};
};

}   // namespace tessaray
