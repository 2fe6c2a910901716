// One entry (file, folder or link) of an FTP site's tree. It derives from
// the shell site's entry and replaces the reading of listings: LIST output
// arrives as plain bytes (no encoding around it), a "total" line is skipped
// where the server prints one, and every line is cut by the tokenizer of
// the site's listing style (TYFTPListing.h).
//
// Threads: as the shell entry: completions on the main thread; parseData
// and tokenize also on the worker of an operation that reloads a folder.
#pragma once

#include "tessaray/remote/shell/TYRexecFileRep.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tessaray {

class TYFTPFileRep : public TYRexecFileRep {
public:
    TYFTPFileRep();
    ~TYFTPFileRep() override;

    // Updates the entry with the values of a listing line; each field only
    // when a value is given and differs. Site and permission bits are always
    // set; a given name with a status of 0, 1, 2, -1 or -5 sets the status (-1
    // for a link); the size always; the type, except that a plain folder
    // never replaces a home folder, a link known to lead to a folder or a
    // volume; the package kind again (not for the folder's own "." line,
    // nor a package opened as a folder); files are status 1; the parent
    // when given; the upper-ASCII flag; the change counter moves.
    void resetValuesWithFSRep(const platform::Ref<TYFileSystemRep>& site, const std::optional<std::string>& name,
                              int isSelf, TYFileType type, double size, TYRepStatus status,
                              const std::optional<std::string>& owner, const std::optional<std::string>& group,
                              int perms, int upperAscii, const Date& date, const std::optional<std::string>& linkTo,
                              const platform::Ref<TYFileRep>& parent) override;

    // Reads the lines from `start` (length bytes) into the children: every
    // line through the tokenizer with the site's style, owner width and
    // encoding (a line that cannot be read is dropped, the rest still
    // read); entries of names that vanished are dropped; the owners seen go
    // to the site. 1. A listing of more entries than a folder may have
    // (kFTPMaxListingEntries) gives the first ones, and *error says that
    // the rest was left out, naming the folder.
    int tokenize(char* start, std::size_t length, const platform::Ref<TYFileSystemRep>& site, const std::string& path,
                 int isRoot, int isSubthread, std::string* error);

    // Reads a LIST reply into the children: 1 parsed, 2 failed (the status
    // set from the server's text), 0 no data. 4 bytes or fewer empty the
    // folder. On sites whose listings carry a "total" line, parsing starts
    // after it; a listing without one whose first line is no entry is the
    // server's error text. Op 35 (a link's target): a listing is a folder,
    // none a file (type 111). When entries were left out, the user is told
    // (on the main thread; a worker gets the text in *error).
    int parseData(char* data, std::size_t length, TYOpCode op, const platform::Ref<TYFileSystemRep>& site,
                  const std::string& path, int isSubthread, std::string* error);
    // A reply value as the shell entry's completion hands it on: data is
    // read as above, a text is the failure.
    int parseData(const platform::Value& reply, TYOpCode op, const platform::Ref<TYFileSystemRep>& site,
                  const std::string& path, int isSubthread, std::string* error) override;

    // Names differing only in letter case are distinct on Unix-like servers
    // (styles 2, 3 and 12) only.
    bool isCaseSensitive() const override;

    // The size in bytes exactly as the listing gave it; none when it gave
    // none (folders, devices, sizes the server did not print). fSize holds
    // the same as a floating-point number, exact only up to 2^53.
    std::optional<std::uint64_t> listedBytes() const;
    void listedBytes(std::optional<std::uint64_t> bytes);

    // FTP commands take the name as it is (never shell-quoted).
    std::string opfilename() const override { return filename(); }

    // ===== answers, refusals and completion (front-end share, TYFTPFileRepAnswers.cpp) =====
    // The summed size of a loaded folder (status 1): a folder child of
    // unknown size counts with its own sum; -1 when any size is unknown.
    double recursiveSize();
    // "--" when unknown; a folder of unknown size keeps its summed size.
    std::string sizeString() override;
    // On sites that show modes: files by any read bit; folders by the
    // group-read bit for one of the user's groups, or an empty owner, else
    // only with a read bit and an execute bit.
    bool isReadable() const override;
    // Sites without modes, and the root with mode 0, are writable.
    bool isWritable() const override;
    // Links open (they may lead to folders); plain folders and links to "."
    // do not.
    bool isOpenable() override;
    // An entry of unknown kind (name-only listings) validates itself first.
    int willLoad() override;
    // No existence test on FTP.
    int validateExistence() override { return 0; }
    // A link whose target entry is unknown names the target text and its
    // last component.
    TYFileType typeName(std::string* outName, std::string* outPath) const override;
    // Links are refused (FTP cannot make them).
    void fileOp(TYOpCode op, const platform::Ref<TYFileRep>& source) override;
    using TYRexecFileRep::fileOp;
    // Modes beyond 0777 ask first ("Cancel" gives 0, nothing started).
    int setPerms(int mode, int recursive, int changedFlag, int directories, int files) override;
    // A folder load: success validates a parent waiting to load, above 4 the
    // folder is unreadable; every result but 1, 4 and 6 goes on as 2.
    void operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                           TYRetCode retCode) override;
    using TYRexecFileRep::operationFinished;
    TYFileRepClass ownRepClass() const override { return repClass<TYFTPFileRep>(); }

private:
    // Guarded by the tree lock. Apart rather than an optional: the flag
    // fits in the space the entry's base leaves at its end.
    bool hasListedBytes_ = false;
    std::uint64_t listedBytes_ = 0;
};

}   // namespace tessaray
