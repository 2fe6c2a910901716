/*
 * Hands deferred calls to the main run loop, keeps the last sheet's return code in a global and
 * picks an object's longer description. Both forms of queueSelector share one fixed delay and
 * coalesce; perform takes its delay from the caller and drops earlier requests only when asked.
 */
#include "tessaray/foundation/NSObjectAdditions.h"

#include "platform/core/RunLoop.h"

namespace tessaray {

int globalAlertSheetReturn = 0;

namespace {
constexpr double kQueueDelay = 0.1;
}

void queueSelector(platform::Object& target, const platform::Selector& selector) {
    platform::RunLoop::main().performCoalesced(kQueueDelay, target.self(), selector, nullptr);
}

void queueSelector(platform::Object& target, const platform::Selector& selector,
                   const platform::Ref<platform::Object>& argument) {
    platform::RunLoop::main().performCoalesced(kQueueDelay, target.self(), selector, argument);
}

void perform(platform::Object& target, const platform::Selector& selector,
             const platform::Ref<platform::Object>& argument, double delay, bool cancelPrevious) {
    auto& loop = platform::RunLoop::main();
    // Must come before performAfter; the other way round it would drop the new request too.
    if (cancelPrevious) loop.cancelPerform(&target, selector.name(), argument);
    loop.performAfter(delay, target.self(), selector, argument);
}

void sheetDidEnd(platform::Object* /*sheet*/, int returnCode, void* /*contextInfo*/) {
    globalAlertSheetReturn = returnCode;
}

std::string longDescription(const platform::Object& object) {
    // TYLongDescribing is not derived from Object, so the cast looks across to a second base
    // class.
    if (auto* describing = dynamic_cast<const TYLongDescribing*>(&object)) return describing->longDescription();
    return object.description();
}

}   // namespace tessaray
