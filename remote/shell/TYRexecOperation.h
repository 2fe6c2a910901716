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

#include "framework/ZNFileHandle.h"
#include "operations/TYConnection.h"

#include <atomic>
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

protected:
    std::atomic<int> _encoding{0};
};

} // namespace tessaray
