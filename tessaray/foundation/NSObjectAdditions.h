// Extension methods on every object: coalesced and cancellable deferred
// calls on the main run loop, the shared sheet-end callback and the long
// description.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Selector.h"

namespace tessaray {

// The return code of the last alert sheet that ended (sheetDidEnd).
extern int globalAlertSheetReturn;

// Coalesced deferred call: drops a pending request of the selector on the
// target without an argument and performs it 0.1 s from now on the main run
// loop. Any number of requests within 0.1 s of each other end in one call,
// 0.1 s after the last. The target must be held by a Ref. Any thread: the
// request goes to the main run loop and the call runs on the main thread (a
// worker that merges a listing queues its site's refresh this way).
void queueSelector(platform::Object& target, const platform::Selector& selector);
// The same with an argument: only a pending request with an equal argument
// (isEqual; two nulls are equal) is dropped, so different arguments each run.
void queueSelector(platform::Object& target, const platform::Selector& selector,
                   const platform::Ref<platform::Object>& argument);

// Performs the selector on the target with the argument after the delay; with
// cancelPrevious, pending requests with an equal argument are dropped first,
// otherwise requests add up. Any thread, as queueSelector.
void perform(platform::Object& target, const platform::Selector& selector,
             const platform::Ref<platform::Object>& argument, double delay, bool cancelPrevious);

// The sheet-end callback every object answers: keeps the return code in
// globalAlertSheetReturn.
void sheetDidEnd(platform::Object* sheet, int returnCode, void* contextInfo);

// Objects that have a longer text of themselves than description() for lists.
class TYLongDescribing {
public:
    virtual ~TYLongDescribing() = default;
    virtual std::string longDescription() const = 0;
};

// The object's long description when it has one, its description() otherwise.
std::string longDescription(const platform::Object& object);

}   // namespace tessaray
