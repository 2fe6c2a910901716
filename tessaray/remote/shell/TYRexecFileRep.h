// One node of a shell site's tree (file, folder, link, special file). What
// it adds to the file rep is the reading of the site's folder listings: the
// uuencoded reply of the listing command is decoded, split into lines, and
// every long-listing line becomes a child, reusing the rep of a name that
// stays (so a viewer's selection survives a reload).
//
// Threads: the completions run on the main thread; parseData and tokenize
// also run on the worker of an operation that reloads a folder or resolves a
// link, changing the tree as a completion would (the tree lock guards each
// field).
#pragma once

#include "tessaray/model/TYFileRep.h"
#include "platform/core/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessaray {

class TYRexecFileRep : public TYFileRep {
public:
    TYRexecFileRep();
    ~TYRexecFileRep() override;

    // Updates the rep in place with the values of a listing line (name none
    // for the folder's own "." line): a changed name is taken (a deleted,
    // failed or unloaded rep is to be loaded again); owner, group, link text
    // and date only when given and different; the size always; the type
    // unless a folder would lose a kind it knows better (a home folder, a
    // volume, a link that is loaded); the mode bits, the parent when given,
    // the upper-ASCII flag; the package kind again. The status argument is
    // kept for other families and not used here.
    virtual void resetValuesWithFSRep(const platform::Ref<TYFileSystemRep>& site,
                                      const std::optional<std::string>& name, int isSelf, TYFileType type, double size,
                                      TYRepStatus status, const std::optional<std::string>& owner,
                                      const std::optional<std::string>& group, int perms, int upperAscii,
                                      const Date& date, const std::optional<std::string>& linkTo,
                                      const platform::Ref<TYFileRep>& parent);

    // Reads a listing (already decoded) into the children: 1, or 2 when it
    // does not begin like a listing and error text came with the reply
    // (errorDetected). A listing that begins with anything else makes its
    // first line the failure text (returned in *error) and leaves no children.
    // A line that is no listing line is dropped, and so is the line before
    // it when it is the rest of that line (a name holding a line feed).
    int tokenize(std::string_view listing, const platform::Ref<TYFileSystemRep>& site, const std::string& path,
                 int isRoot, std::string* error, int errorDetected);

    // Unpacks the reply of a listing command (the uuencoded listing, with any
    // error text the host printed before it) into the children: 1 or 2, the
    // failure reason in *error. isSubthread: called from a worker.
    virtual int parseData(const platform::Value& reply, TYOpCode op, const platform::Ref<TYFileSystemRep>& site,
                          const std::string& path, int isSubthread, std::string* error);

    // The first line of the text in the site's encoding, handed back in
    // *error and made the rep's failure text.
    void sendErrorWithBuffer(std::string_view text, std::string* error);

    // Completion of the folder load (3), the size (11) and the link target
    // load (35); everything else, and the end of these, is the file rep's.
    void operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                           TYRetCode retCode) override;
    using TYFileRep::operationFinished;

    // Asks the host what is at the rep's path, on a session of the site's
    // pool: 100 a file, 1 a folder, 0 neither (or no session: the reason is
    // shown in an alert).
    int validateExistence() override;
    // Starts the load of the link's target (op 35): 0 when it runs (or could
    // not be added), -1 when the site did not start it.
    int validateLink() override;
    // The type to show: the target's (with its name and path) for a link
    // whose target rep is known, else the rep's own.
    TYFileType typeName(std::string* outName, std::string* outPath) const override;
    // "--" for a negative size, else the size text.
    std::string sizeString() override;
    // The name as one shell word; every template argument naming an entry is this.
    std::string opfilename() const override;
    // A folder is sized by one remote command.
    int hasRecursiveSizeCommand() const override { return 1; }
    TYFileRepClass ownRepClass() const override { return repClass<TYRexecFileRep>(); }

private:
    // Starts the resolution of the links of a folder just loaded (op 56).
    void resolveLinksAfterLoad();
};

}   // namespace tessaray
