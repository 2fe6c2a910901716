// Alerts of the controller: a sheet on a visible window (with the shared
// "do not ask again" check box when the caller wants its answer), else an
// application-modal panel; and the report of uncaught exceptions.
#include "tessaray/app/TYAppController.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/foundation/TYThreadChecks.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Selector.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYProcessCell.h"

#include <mutex>

namespace tessaray {

namespace {
// Guards _topLevelError: the handler may run on any thread.
std::mutex& topLevelErrorMutex() {
    static std::mutex m;
    return m;
}
}   // namespace

int TYAppController::runAlertSheetInWindow(const platform::Ref<platform::ui::Window>& window, const std::string& title,
                                           const std::string& defaultButton, const std::string& alternateButton,
                                           const std::string& otherButton, int* repeat, const std::string& message,
                                           const std::vector<platform::FormatArg>& arguments) {
    // The finished text is shown as it is, never used as a format again.
    const std::string text = platform::formatList(message, arguments);
    return _runAlertSheetInWindow(window, title, defaultButton, alternateButton, otherButton, repeat, text);
}

int TYAppController::runAlertSheetForKey(const std::string& key, const std::string& title,
                                         const std::string& defaultButton, const std::string& alternateButton,
                                         const std::string& otherButton, int* repeat, const std::string& message,
                                         const std::vector<platform::FormatArg>& arguments) {
    assertMainThread("runAlertSheetForKey");
    const std::string text = platform::formatList(message, arguments);
    platform::Ref<platform::ui::Window> window;
    if (auto panel = tyGlobals().processPanelManager; panel && !key.empty())
        if (auto cell = std::dynamic_pointer_cast<TYProcessCell>(panel->processCellWithKey(key)))
            window = cell->messageWindow();
    return _runAlertSheetInWindow(window, title, defaultButton, alternateButton, otherButton, repeat, text);
}

int TYAppController::_runAlertSheetInWindow(const platform::Ref<platform::ui::Window>& window, const std::string& title,
                                            const std::string& defaultButton, const std::string& alternateButton,
                                            const std::string& otherButton, int* repeat, const std::string& text) {
    if (!platform::RunLoop::isMainThread()) {
        int answer = platform::ui::Alert::OtherReturn;
        auto keep = selfAs<TYAppController>();
        int localRepeat = repeat ? *repeat : 0;
        const bool ran = platform::RunLoop::main().postAndWait([&] {
            answer = keep->_runAlertSheetInWindow(window, title, defaultButton, alternateButton, otherButton,
                                                  repeat ? &localRepeat : nullptr, text);
        });
        if (ran && repeat) *repeat = localRepeat;
        return answer;
    }
    // 1. The check box belongs to no alert now.
    if (repeatButton_) {
        repeatButton_->setState(0);
        repeatButton_->removeFromSuperview();
    }
    platform::ui::Alert alert(title, text, defaultButton, alternateButton, otherButton);
    // 2. No visible window: a panel, and the caller's value stays as it was.
    if (!window || !window->isVisible()) return alert.run(nullptr);
    // 3. and 4. A sheet on the window, with the check box when asked for.
    window->makeKeyAndOrderFront();
    if (repeat) {
        alert.setShowsSuppressionButton(true);
        alert.setSuppressionState(false);
        if (repeatButton_ && !repeatButton_->title().empty()) alert.setSuppressionButtonTitle(repeatButton_->title());
    }
    // 5. and 6.
    const int code = alert.run(window.get());
    // 7.
    if (repeat) *repeat = alert.suppressionState() ? 1 : 0;
    return code;
}

void TYAppController::toplevelHandler(const std::string& reason) {
    {
        std::lock_guard guard(topLevelErrorMutex());
        _topLevelError = reason;
    }
    // One report for every exception within 0.1 s, on the main thread.
    platform::Weak<TYAppController> weak = selfAs<TYAppController>();
    auto queue = [weak] {
        auto me = weak.lock();
        if (!me) return;
        static const platform::Selector report =
            platform::Selector::method<TYAppController>("errorReport", &TYAppController::errorReport);
        queueSelector(*me, report);
    };
    if (platform::RunLoop::isMainThread())
        queue();
    else
        platform::RunLoop::main().post(queue);
}

void TYAppController::errorReport() {
    std::string reason;
    {
        std::lock_guard guard(topLevelErrorMutex());
        reason = _topLevelError;
    }
    platform::ui::Alert::runPanel(
        platform::localizedString("Internal Error"),
        platform::format(platform::localizedString("%@\nPlease restart Tessaray as soon as possible"), reason));
}

}   // namespace tessaray
