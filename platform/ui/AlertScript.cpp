/*
 * Keeps the living scripts as a stack linked through previous_, with the newest as current, and
 * answers alerts from that one. answer() records the alert, takes the next expectation, compares
 * the two and hands back the expected button. Scripts must end in the reverse order of their
 * creation, because each destructor makes the script before it current again.
 */
#include "platform/ui/AlertScript.h"

#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"

#include <cstdio>
#include <cstdlib>

namespace platform::ui {

namespace {

std::mutex& activeMutex() {
    static std::mutex m;
    return m;
}

AlertScript* current = nullptr;
std::function<void(const std::string&)> failureHandler;

// Comes back to the caller only when a handler is set, so the code after a call must still leave a
// usable answer.
void reportFailure(const std::string& problem) {
    if (failureHandler) {
        failureHandler(problem);
        return;
    }
    std::fprintf(stderr, "AlertScript: %s\n", problem.c_str());
    std::abort();
}

// The platform name "offscreen" counts as headless even where a display exists.
bool headless() {
    const char* p = std::getenv("QT_QPA_PLATFORM");
    return (p && std::string(p) == "offscreen") || !Application::hasDisplay();
}

}   // namespace

AlertScript::AlertScript() {
    std::lock_guard<std::mutex> lock(activeMutex());
    previous_ = current;
    current = this;
}

AlertScript::~AlertScript() {
    {
        std::lock_guard<std::mutex> lock(activeMutex());
        current = previous_;
    }
    // With three expectations and next_ at 1, the ones at index 1 and 2 are reported, in one call
    // each.
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = next_; i < expected_.size(); ++i)
        reportFailure("expected alert \"" + expected_[i].title + "\" never came");
}

AlertScript& AlertScript::expect(const std::string& title, const std::string& message, int button) {
    std::lock_guard<std::mutex> lock(mutex_);
    expected_.push_back(Expectation{title, message, button, std::nullopt});
    return *this;
}

AlertScript& AlertScript::expectTitle(const std::string& title, int button) {
    std::lock_guard<std::mutex> lock(mutex_);
    expected_.push_back(Expectation{title, std::nullopt, button, std::nullopt});
    return *this;
}

// Changes the expectation added last, so it has to follow expect() or expectTitle(); before the
// first of them it does nothing.
AlertScript& AlertScript::checkBox(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!expected_.empty()) expected_.back().checkBox = on;
    return *this;
}

std::vector<std::pair<std::string, std::string>> AlertScript::seen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

std::vector<AlertScript::Shape> AlertScript::shapes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shapes_;
}

int AlertScript::remaining() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(expected_.size() - next_);
}

std::vector<std::string> AlertScript::problems() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return problems_;
}

AlertScript* AlertScript::active() {
    std::lock_guard<std::mutex> lock(activeMutex());
    return current;
}

void AlertScript::setFailureHandler(std::function<void(const std::string&)> handler) {
    failureHandler = std::move(handler);
}

bool AlertScript::answer(Alert& alert, int* button, bool asSheet) {
    AlertScript* script = active();
    if (!script) {
        if (!headless()) return false;
        reportFailure("unexpected alert \"" + alert.title() + "\": " + alert.message());
        *button = Alert::OtherReturn;
        return true;
    }
    std::string problem;
    // Stands when the list is used up. An alert that merely differs still consumes its expectation
    // and gets that one's button, so the alerts after it stay in step with the list.
    int answer = Alert::OtherReturn;
    {
        std::lock_guard<std::mutex> lock(script->mutex_);
        script->seen_.emplace_back(alert.title(), alert.message());
        script->shapes_.push_back(Shape{asSheet, alert.showsSuppressionButton(), alert.buttonTitles()});
        if (script->next_ >= script->expected_.size()) {
            problem = "unexpected alert \"" + alert.title() + "\": " + alert.message();
        } else {
            Expectation e = script->expected_[script->next_++];
            if (e.title != alert.title() || (e.message && *e.message != alert.message()))
                problem = "alert \"" + alert.title() + "\": \"" + alert.message() + "\" differs from the expected \"" +
                          e.title + "\"" + (e.message ? ": \"" + *e.message + "\"" : std::string());
            if (e.checkBox) alert.setSuppressionState(*e.checkBox);
            answer = e.button;
        }
        if (!problem.empty()) script->problems_.push_back(problem);
    }
    // Reported after the script's mutex is released, so that a handler may call seen() or
    // problems() without blocking itself.
    if (!problem.empty()) reportFailure(problem);
    *button = answer;
    return true;
}

}   // namespace platform::ui
