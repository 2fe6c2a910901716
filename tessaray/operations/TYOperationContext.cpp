/*
 * Connects an operation to the user: ofProgram() fills a context from the program's globals, and
 * ask() puts the context's key on each question before calling the stored asker.
 */
#include "tessaray/operations/TYOperationContext.h"

#include "tessaray/model/TYGlobals.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "platform/core/RunLoop.h"

namespace tessaray {

int TYOperationContext::ask(TYUserQuestion& question, int unanswered) const {
    if (!asker) return unanswered;
    question.key = key;
    return asker(question, unanswered);
}

TYOperationContext TYOperationContext::ofProgram(const std::string& key) {
    TYGlobals& globals = tyGlobals();
    TYOperationContext context;
    context.key = key;
    context.workspace = globals.workspace;
    context.asker = [](TYUserQuestion& question, int unanswered) { return askUserAndWait(question, unanswered); };
    // Off the main thread the panel is not consulted and the row stays null.
    if (!key.empty() && platform::RunLoop::isMainThread())
        if (auto panel = globals.processPanelManager) context.row = panel->processCellWithKey(key);
    return context;
}

}   // namespace tessaray
