// What a running operation reaches the windows and the desktop through,
// handed to it where it is made: the key of its operations-panel row (the
// row's message window carries its questions), the row itself, the
// workspace told about the files it changed, and the asker that puts a
// question to the user and blocks the operation's worker until the answer
// comes back.
#pragma once

#include "tessaray/model/TYProcessCellBase.h"
#include "tessaray/model/TYUserQuestion.h"
#include "platform/core/Object.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class Workspace;
}

namespace tessaray {

struct TYOperationContext {
    using Asker = std::function<int(TYUserQuestion& question, int unanswered)>;

    // The process key of the operation's row ("" when it has none).
    std::string key;
    // The row (null when none was found when the operation was made).
    platform::Weak<TYProcessCellBase> row;
    // Told about the files the operation changed; null: nobody is told.
    std::shared_ptr<platform::Workspace> workspace;
    // Puts a question to the user and waits for the answer (see
    // askUserAndWait); null: nobody can answer.
    Asker asker;

    // Asks on the operation's row: the question's key is the context's.
    // Answers `unanswered` when nobody can answer.
    int ask(TYUserQuestion& question, int unanswered) const;

    // The context the program gives an operation of the key: the program's
    // workspace and questions asked through its
    // application controller; the row of the key when the operations panel
    // has one (main thread).
    static TYOperationContext ofProgram(const std::string& key);
};

}   // namespace tessaray
