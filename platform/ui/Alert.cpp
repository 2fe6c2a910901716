/*
 * Builds an alert out of plain views and waits for one of its buttons. run() brings the work to
 * the main thread, where an active script may answer first; otherwise the texts are measured, the
 * panel is sized from them and a modal run is started. Each button ends that run through
 * Application::stopModal() with its own code, which becomes the answer.
 */
#include "platform/ui/Alert.h"

#include "platform/core/Contract.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Panel.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

constexpr double kWidth = 440;
constexpr double kMargin = 20;

// Reports through height how tall the wrapped text gets at this width, rounded up; the 1e6 leaves
// the height practically unlimited. Empty text reports 0, by which the caller leaves out the
// message row.
Ref<TextField> label(const std::string& text, const Font& font, double width, double* height) {
    auto f = make<TextField>();
    f->setEditable(false);
    f->setSelectable(false);
    f->setBezeled(false);
    f->setBordered(false);
    f->setDrawsBackground(false);
    f->setFont(font);
    f->cell()->setWraps(true);
    f->setStringValue(text);
    *height = text.empty() ? 0 : std::ceil(f->cell()->cellSizeForBounds(Rect(0, 0, width, 1e6)).height);
    return f;
}

}   // namespace

Alert::Alert(std::string title, std::string message, std::string defaultButton, std::string alternateButton,
             std::string otherButton)
    : title_(std::move(title)), message_(std::move(message)), default_(std::move(defaultButton)),
      alternate_(std::move(alternateButton)), other_(std::move(otherButton)) {}

int Alert::run(Window* parent) {
    if (!RunLoop::isMainThread()) {
        int answer = OtherReturn;
        // The lambda writes to a local by reference, which works because this thread waits until
        // it has run.
        if (!RunLoop::main().postAndWait([&] { answer = runOnMainThread(parent); })) return OtherReturn;
        return answer;
    }
    return runOnMainThread(parent);
}

std::vector<std::string> Alert::buttonTitles() const {
    std::vector<std::string> titles{default_.empty() ? "OK" : default_};
    if (!alternate_.empty()) titles.push_back(alternate_);
    if (!other_.empty()) titles.push_back(other_);
    return titles;
}

int Alert::runPanel(const std::string& title, const std::string& message, const std::string& defaultButton,
                    const std::string& alternateButton, const std::string& otherButton) {
    Alert a(title, message, defaultButton, alternateButton, otherButton);
    return a.run(nullptr);
}

int Alert::runOnMainThread(Window* parent) {
    TY_EXPECTS_MAIN_THREAD("Alert::runOnMainThread");
    int scripted = 0;
    // Asked before any view is made, so a scripted alert puts nothing on the screen.
    if (AlertScript::answer(*this, &scripted, parent && parent->isVisible())) return scripted;

    Application& app = Application::shared();
    double textWidth = kWidth - 2 * kMargin;
    double titleH = 0, messageH = 0;
    auto titleField = label(title_, Font::boldSystemFont(13), textWidth, &titleH);
    auto messageField = label(message_, Font::systemFont(Font::smallSystemFontSize()), textWidth, &messageH);

    struct Choice {
        std::string title;
        int code;
    };
    std::vector<Choice> choices;
    const std::vector<std::string> titles = buttonTitles();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        // The position alone does not tell the code. With the titles "OK" and "Help" and no
        // alternate title, the second button is the other one and answers -1, not 0.
        const int code = i == 0 ? DefaultReturn : (i == 1 && !alternate_.empty() ? AlternateReturn : OtherReturn);
        choices.push_back({titles[i], code});
    }

    const double buttonH = 24, checkH = showsCheckBox_ ? 22 : 0;
    // A title 16 high and a message 30 high without a check box give 20 + 16 + 38 + 16 + 24 + 20 =
    // 134.
    double height =
        kMargin + titleH + (messageH > 0 ? 8 + messageH : 0) + 16 + (checkH > 0 ? checkH + 8 : 0) + buttonH + kMargin;
    auto panel = make<Panel>(Rect(0, 0, kWidth, height), TitledWindowMask);
    panel->setTitle(title_);
    Ref<View> content = panel->contentView();

    // Heights count from the bottom edge. In the example the title lies at 98 and the message at
    // 60, which is 16 above the buttons' top at 44.
    double y = height - kMargin - titleH;
    titleField->setFrame(Rect(kMargin, y, textWidth, titleH));
    content->addSubview(titleField);
    if (messageH > 0) {
        y -= 8 + messageH;
        messageField->setFrame(Rect(kMargin, y, textWidth, messageH));
        content->addSubview(messageField);
    }

    Ref<Button> checkBox;
    if (showsCheckBox_) {
        checkBox = make<Button>();
        checkBox->setButtonType(ButtonType::Switch);
        checkBox->setTitle(checkBoxTitle_);
        checkBox->setState(checkBoxState_ ? OnState : OffState);
        checkBox->sizeToFit();
        checkBox->setFrameOrigin(Point{kMargin, kMargin + buttonH + 8});
        content->addSubview(checkBox);
    }

    // x is the right edge still free. Two buttons 82 wide land at 338 and 244, with 12 between
    // them; of three, the other button goes to the left margin instead.
    double x = kWidth - kMargin;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const Choice& c = choices[i];
        auto b = make<Button>();
        b->setTitle(c.title);
        b->sizeToFit();
        double w = std::max(82.0, b->frame().width());
        double bx;
        if (c.code == OtherReturn && choices.size() == 3) {
            bx = kMargin;
        } else {
            x -= w;
            bx = x;
            x -= 12;
        }
        b->setFrame(Rect(bx, kMargin, w, buttonH));
        int code = c.code;
        b->setAction(Selector::function("alertButtonClicked:", [code] { Application::shared().stopModal(code); }));
        if (c.code == DefaultReturn)
            b->setKeyEquivalent("\r");
        else if (c.title == "Cancel")
            b->setKeyEquivalent("\x1b");
        content->addSubview(b);
        if (c.code == DefaultReturn) panel->setDefaultButton(b);
    }

    int result;
    if (parent && parent->isVisible()) {
        // Holds the parent through the modal run, since handlers run in it may drop other
        // references and endSheet() still needs the window.
        Ref<Window> keepParent = parent->selfAs<Window>();
        parent->beginSheet(panel);
        result = app.runModalForWindow(*panel);
        parent->endSheet(*panel, result);
    } else {
        panel->center();
        result = app.runModalForWindow(*panel);
        panel->orderOut();
    }
    if (checkBox) checkBoxState_ = checkBox->state() == OnState;
    // The modal run can also end with a code that belongs to no button; callers then get
    // OtherReturn and have just three values to handle.
    if (result != DefaultReturn && result != AlternateReturn && result != OtherReturn) result = OtherReturn;
    return result;
}

}   // namespace platform::ui
