// Answers modal runs and sheets from a script, for tests. While a
// ModalScript object lives, every modal run (Application::runModalForWindow,
// sheets included) is matched with the next expectation by its window's
// interface name; the expectation's field texts and control values are set
// (controls found by control ID with the script's signature) and its
// command is sent to the window (CommandEvent.h), or its close box is
// clicked, which is expected to end the run. A run that was not expected, or whose window has another name,
// is a failure and is ended with ModalResponseAbort; expectations left when
// the script ends are failures too.
//
//   ModalScript script("Brim");
//   script.expect("QuickConn").text(3, "ftp.example.org").value(7, 1).command(commandCode("ok  "));
#pragma once

#include "platform/ui/CommandEvent.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform::ui {

class Window;

class ModalScript {
public:
    explicit ModalScript(std::string signature = "");
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // The next modal run is of the window with this interface name.
    ModalScript& expect(const std::string& interfaceName);
    // Before answering, the control with this index gets the text / value.
    ModalScript& text(int index, const std::string& text);
    ModalScript& value(int index, int value);
    // The command that answers the run.
    ModalScript& command(CommandCode code);
    // The run is answered with the window's close box instead.
    ModalScript& closeBox();
    // Runs first, while the window is on screen, for a look at the program
    // behind it.
    ModalScript& check(std::function<void(Window&)> look);

    // Interface names of the runs seen so far, in order.
    const std::vector<std::string>& seen() const { return seen_; }
    int remaining() const { return int(expected_.size() - next_); }
    const std::vector<std::string>& problems() const { return problems_; }

    static ModalScript* active();
    // Where failures go (a test sets one that fails the test; without one
    // the problem is printed and the program aborts).
    static void setFailureHandler(std::function<void(const std::string& problem)> handler);
    // For the application: a modal run of the window starts; the answer is
    // posted to the run loop. False when no script is active.
    static bool answer(Window& window);

private:
    struct Expectation {
        std::string name;
        std::vector<std::pair<int, std::string>> texts;
        std::vector<std::pair<int, int>> values;
        CommandCode command = 0;
        bool closeBox = false;
        std::function<void(Window&)> check;
    };
    void fail(const std::string& problem);

    std::string signature_;
    std::vector<Expectation> expected_;
    std::size_t next_ = 0;
    std::vector<std::string> seen_;
    std::vector<std::string> problems_;
    ModalScript* previous_ = nullptr;
};

}   // namespace platform::ui
