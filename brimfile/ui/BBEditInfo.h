// One file handed to the outside editor: where it lies, the site and the
// remote folder it came from (none for a local file), and the transfer
// type of its upload.
#pragma once

#include "brimfile/ui/CServerInfo.h"

#include "brimfile/engine/FileInfoClass.h"
#include "brimfile/engine/MacFSTypes.h"
#include "brimfile/engine/YString.h"

#include <memory>
#include <optional>

namespace brimfile {

struct BBEditInfo {
    FSSpec fFile;
    std::optional<CServerInfo> fServer;   // none for a local file
    YString fRemoteDir;
    YString fAddress;   // the address text given to the editor
    ETransferType fTransferType = kTransferAuto;
};

}   // namespace brimfile
