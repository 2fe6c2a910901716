/*
 * Supplies the fallback body: it leaves *returnObject untouched, so the runner delivers Failed
 * with a null object.
 */
#include "tessaray/operations/TYThreadTarget.h"

namespace tessaray {

TYRetCode TYThreadTarget::executeThreadCommand(const std::string& /*key*/, TYOpCode /*op*/,
                                               const platform::Ref<platform::Object>& /*arg*/,
                                               platform::Ref<platform::Object>* /*returnObject*/) {
    return TYRetCode::Failed;
}

}   // namespace tessaray
