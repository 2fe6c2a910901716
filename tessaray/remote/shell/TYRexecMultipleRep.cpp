/*
 * Splits a duplicate request on a selection into one started operation per selected entry. The
 * operations share one info dictionary and the selection's parent folder, and each placeholder is
 * added to that folder before the entry's site gets the op. Other kinds of op go to the base class
 * unchanged.
 */
#include "tessaray/remote/shell/TYRexecMultipleRep.h"

#include "tessaray/model/TYOpInfo.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/ClassRegistry.h"

#include <mutex>
#include <string>

namespace tessaray {

void TYRexecMultipleRep::registerClass() {
    static std::once_flag once;
    std::call_once(once,
                   [] { platform::ClassRegistry::shared().registerClass<TYRexecMultipleRep>("TYRexecMultipleRep"); });
}

void TYRexecMultipleRep::fileOp(TYOpCode op, const platform::Ref<TYFileRep>& source) {
    if (opInfo(op).kind != TYFileOpKind::Duplicate) {
        TYMultipleRep::fileOp(op, source);
        return;
    }
    auto info = platform::make<TYInfoDictionary>();
    (*info)[std::to_string(static_cast<int>(op))] = source;
    auto folder = parent();
    for (const auto& entry : selectedArray()) {
        if (!entry) continue;
        const std::string key = startOperation(op, entry, info, 0, 0);
        if (key.empty()) continue;
        auto site = entry->fsRep();
        auto copy = entry->ownRepClass()(entry->fileType(), entry->duplicateName(), site);
        if (copy && folder) {
            copy->parent(folder);
            folder->addFileRep(copy);
        }
        // The key is already started here, so a missing site, a missing copy or a site answering 0
        // must finish it.
        if (!site || !copy || site->fileOp(op, copy, entry, key) == 0)
            TYGenericRep::operationFinished(key, nullptr, TYRetCode::Done);
    }
}

}   // namespace tessaray
