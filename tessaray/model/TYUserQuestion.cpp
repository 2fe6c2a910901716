#include "tessaray/model/TYUserQuestion.h"

#include "tessaray/model/TYAppControllerBase.h"
#include "platform/core/RunLoop.h"

namespace tessaray {

namespace {
int askOnMainThread(const platform::Ref<TYAppControllerBase>& controller, TYUserQuestion& question) {
    int box = question.repeat;
    const int answer = controller->runAlertSheetForKey(question.key, question.title, question.defaultButton,
                                                       question.alternateButton, question.otherButton,
                                                       question.withRepeat ? &box : nullptr, "%@", {question.message});
    if (question.withRepeat) question.repeat = box;
    return answer;
}
}   // namespace

int askUserAndWait(TYUserQuestion& question, int unanswered) {
    auto controller = tyGlobals().appDelegate;
    if (!controller) return unanswered;
    if (platform::RunLoop::isMainThread()) return askOnMainThread(controller, question);
    // The worker waits here, holding no lock of the main thread, until the
    // alert run there has its answer. A loop that stops before it runs the
    // question leaves the "other" answer and the box as it was.
    int answer = TYUserQuestion::OtherAnswer;
    TYUserQuestion asked = question;
    const bool ran = platform::RunLoop::main().postAndWait([&] { answer = askOnMainThread(controller, asked); });
    if (ran) question.repeat = asked.repeat;
    return answer;
}

}   // namespace tessaray
