/*
 * Plays the user's part in modal runs: the builder calls queue expectations, and answer() takes
 * the next one when a window's run begins. The reply is posted to the main run loop instead of
 * being made at once, so it is carried out when the loop gets to it. Scripts nest through gActive
 * and previous_, the innermost being the one asked, so they must be destroyed in reverse order of
 * creation.
 */
#include "platform/ui/ModalScript.h"

#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <cstdlib>

namespace platform::ui {

namespace {

ModalScript* gActive = nullptr;
std::function<void(const std::string&)> gFailureHandler;

}   // namespace

ModalScript::ModalScript(std::string signature) : signature_(std::move(signature)), previous_(gActive) {
    gActive = this;
}

ModalScript::~ModalScript() {
    // The outer script is active again before leftovers are reported. With a failure handler each
    // leftover is reported in turn; without one the first aborts the program.
    gActive = previous_;
    for (std::size_t i = next_; i < expected_.size(); ++i)
        fail("the modal run of \"" + expected_[i].name + "\" never came");
}

ModalScript& ModalScript::expect(const std::string& interfaceName) {
    expected_.push_back(Expectation{interfaceName, {}, {}, 0, false, nullptr});
    return *this;
}

ModalScript& ModalScript::text(int index, const std::string& text) {
    // Details belong to the expectation added last; before the first expect() they are ignored.
    if (!expected_.empty()) expected_.back().texts.emplace_back(index, text);
    return *this;
}

ModalScript& ModalScript::value(int index, int value) {
    if (!expected_.empty()) expected_.back().values.emplace_back(index, value);
    return *this;
}

ModalScript& ModalScript::command(CommandCode code) {
    if (!expected_.empty()) expected_.back().command = code;
    return *this;
}

ModalScript& ModalScript::closeBox() {
    if (!expected_.empty()) expected_.back().closeBox = true;
    return *this;
}

ModalScript& ModalScript::check(std::function<void(Window&)> look) {
    if (!expected_.empty()) expected_.back().check = std::move(look);
    return *this;
}

ModalScript* ModalScript::active() { return gActive; }

void ModalScript::setFailureHandler(std::function<void(const std::string&)> handler) {
    gFailureHandler = std::move(handler);
}

void ModalScript::fail(const std::string& problem) {
    problems_.push_back(problem);
    if (gFailureHandler) {
        gFailureHandler(problem);
        return;
    }
    std::fprintf(stderr, "ModalScript: %s\n", problem.c_str());
    std::abort();
}

bool ModalScript::answer(Window& window) {
    ModalScript* script = gActive;
    if (!script) return false;
    const std::string name = window.interfaceName();
    script->seen_.push_back(name);
    Weak<Window> weak = window.selfAs<Window>();
    // A mismatch leaves next_ where it is, so the same expectation still waits for the following
    // run.
    if (script->next_ >= script->expected_.size() || script->expected_[script->next_].name != name) {
        std::string wanted =
            script->next_ < script->expected_.size() ? "\"" + script->expected_[script->next_].name + "\"" : "none";
        script->fail("unexpected modal run of \"" + name + "\" (expected: " + wanted + ")");
        // The run is ended from the loop as well, and true tells the caller that an answer is on
        // its way.
        RunLoop::main().post([] { Application::shared().abortModal(); });
        return true;
    }
    // Moves on before anything is posted, so a second modal run opened by this answer meets the
    // next expectation.
    Expectation e = script->expected_[script->next_++];
    std::string signature = script->signature_;
    // Captures copies and a weak window: script and window may both be gone when this runs, and a
    // vanished window needs no answer.
    RunLoop::main().post([weak, e, signature] {
        Ref<Window> w = weak.lock();
        if (!w) return;
        if (e.check) e.check(*w);
        auto control = [&](int index) -> Control* {
            View* content = w->contentView().get();
            return content ? dynamic_cast<Control*>(content->viewWithControlID(signature, index)) : nullptr;
        };
        for (const auto& [index, text] : e.texts)
            if (Control* c = control(index)) c->setStringValue(text);
        for (const auto& [index, value] : e.values)
            if (Control* c = control(index)) c->setIntValue(value);
        if (!e.closeBox) {
            // closeBox() takes precedence over a command. A window with a command handler is told
            // by a WindowClose event, others through performClose().
            sendCommand(e.command, w.get());
        } else if (w->commandHandler()) {
            CommandEvent close(CommandEventKind::WindowClose);
            close.setWindow(w.get());
            sendCommandEvent(close);
        } else {
            w->performClose();
        }
    });
    return true;
}

}   // namespace platform::ui
