// Alerts: a title, a message, up to three buttons and an optional check box
// ("do not ask again"). Shown as a sheet on a visible parent window, else as
// an application-modal panel. Buttons answer 1 (default), 0 (alternate) and
// -1 (other).
//
// run() may be called from any thread: the alert is carried out on the main
// thread and a worker waits for the answer. While an AlertScript is active
// (tests) alerts are answered by it instead of being shown.
#pragma once

#include <string>
#include <vector>

namespace platform::ui {

class Window;

class Alert {
public:
    enum : int { DefaultReturn = 1, AlternateReturn = 0, OtherReturn = -1 };

    Alert() = default;
    Alert(std::string title, std::string message, std::string defaultButton = "", std::string alternateButton = "",
          std::string otherButton = "");

    std::string title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    std::string message() const { return message_; }
    void setMessage(const std::string& m) { message_ = m; }
    // An empty default title shows "OK"; an empty alternate or other title
    // leaves that button out.
    std::string defaultButton() const { return default_; }
    void setDefaultButton(const std::string& t) { default_ = t; }
    std::string alternateButton() const { return alternate_; }
    void setAlternateButton(const std::string& t) { alternate_ = t; }
    std::string otherButton() const { return other_; }
    void setOtherButton(const std::string& t) { other_ = t; }

    // The titles of the buttons shown, the default first ("OK" when its
    // title is empty), then the alternate and the other that have titles.
    std::vector<std::string> buttonTitles() const;
    // The check box at the lower left; its state is read back after run().
    bool showsSuppressionButton() const { return showsCheckBox_; }
    void setShowsSuppressionButton(bool flag) { showsCheckBox_ = flag; }
    std::string suppressionButtonTitle() const { return checkBoxTitle_; }
    void setSuppressionButtonTitle(const std::string& t) { checkBoxTitle_ = t; }
    bool suppressionState() const { return checkBoxState_; }
    void setSuppressionState(bool on) { checkBoxState_ = on; }

    // Shows the alert (a sheet when `parent` is visible) and waits for the
    // answer: 1, 0 or -1.
    int run(Window* parent = nullptr);

    // The classic call: an application-modal alert panel.
    static int runPanel(const std::string& title, const std::string& message, const std::string& defaultButton = "",
                        const std::string& alternateButton = "", const std::string& otherButton = "");

private:
    int runOnMainThread(Window* parent);

    std::string title_;
    std::string message_;
    std::string default_;
    std::string alternate_;
    std::string other_;
    bool showsCheckBox_ = false;
    std::string checkBoxTitle_ = "Do not show this message again";
    bool checkBoxState_ = false;
};

}   // namespace platform::ui
