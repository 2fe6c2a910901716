// Answers alerts from a script, for tests. While an AlertScript object
// lives, every alert is compared with the next expectation (title, and
// message unless only the title was given) and answered with its button
// (and check-box state); an alert that was not expected, or that differs,
// is a failure. Expectations left unanswered when the script ends are
// failures too.
//
// Failures go to the failure handler (a test sets one that fails the test;
// without one the problem is printed and the program aborts). Alerts that
// come while no script is active and no display is there (headless tests)
// are failures as well.
//
//   AlertScript script;
//   script.expect("Quit", "There are edited documents", 0);
//   ... code that asks ...
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class Alert;

class AlertScript {
public:
    AlertScript();
    ~AlertScript();
    AlertScript(const AlertScript&) = delete;
    AlertScript& operator=(const AlertScript&) = delete;

    // The next alert has this title and message and is answered with the button.
    AlertScript& expect(const std::string& title, const std::string& message, int button);
    // The next alert has this title (any message).
    AlertScript& expectTitle(const std::string& title, int button);
    // The check box of the last expected alert is left in this state.
    AlertScript& checkBox(bool on);

    // Titles and messages of the alerts seen so far, in order.
    std::vector<std::pair<std::string, std::string>> seen() const;
    // How each alert seen so far was shown: as a sheet on a visible window
    // (else a panel), with the check box or not, and its buttons' titles.
    struct Shape {
        bool sheet = false;
        bool checkBox = false;
        std::vector<std::string> buttons;
    };
    std::vector<Shape> shapes() const;
    int remaining() const;
    std::vector<std::string> problems() const;

    static AlertScript* active();
    static void setFailureHandler(std::function<void(const std::string& problem)> handler);
    // For Alert: answers the alert (false: not scripted, show it).
    static bool answer(Alert& alert, int* button, bool asSheet = false);

private:
    struct Expectation {
        std::string title;
        std::optional<std::string> message;
        int button = 1;
        std::optional<bool> checkBox;
    };

    mutable std::mutex mutex_;
    std::vector<Expectation> expected_;
    std::size_t next_ = 0;
    std::vector<std::pair<std::string, std::string>> seen_;
    std::vector<Shape> shapes_;
    std::vector<std::string> problems_;
    AlertScript* previous_ = nullptr;
};

}   // namespace platform::ui
