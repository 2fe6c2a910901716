// A question an operation puts to the user while it runs. A worker cannot
// show windows: it hands the question to the main thread, where the
// application controller shows it (a sheet on the operation's message
// window, else a panel), and waits until the user has answered.
#pragma once

#include <string>

namespace tessaray {

struct TYUserQuestion {
    // The answers: the default, alternate and other buttons.
    enum : int { DefaultAnswer = 1, AlternateAnswer = 0, OtherAnswer = -1 };

    // The process key of the operation's row; its message window carries
    // the sheet. "" (or a row that is gone): an application-modal panel.
    std::string key;
    std::string title;
    // Empty default title shows "OK"; empty alternate or other titles leave
    // those buttons out.
    std::string defaultButton;
    std::string alternateButton;
    std::string otherButton;
    // The finished text, shown as it is (never used as a format).
    std::string message;
    // Shows the "do not ask again" check box; its state comes back in repeat.
    bool withRepeat = false;
    int repeat = 0;
};

// Asks the question and blocks the calling thread until the user answers:
// 1 default, 0 alternate, -1 other. On a worker the question is posted to
// the main thread and the worker waits there for the answer; on the main
// thread it is asked at once. Without an application controller nobody can
// answer and `unanswered` comes back.
int askUserAndWait(TYUserQuestion& question, int unanswered);

}   // namespace tessaray
