/*
 * Base command handler of a thread target: it ignores its arguments, leaves returnObject untouched
 * and answers the fixed code 2.
 */
#include "operations/TYThreadTarget.h"

TYRetCode TYThreadTarget::executeThreadCommand(const std::string& /*key*/, TYOpCode /*op*/,
                                               const platform::Ref<platform::Object>& /*arg*/,
                                               platform::Ref<platform::Object>* /*returnObject*/) {
    return 2;
}
