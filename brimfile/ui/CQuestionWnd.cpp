/*
 * Builds a modal question from one window layout by hiding, renaming and moving its buttons, then
 * turns the command that ends it into an answer. ShowQuestion runs the whole course: Create sets
 * up the controls, sWillRun may look at them, RunModal waits, and Button gives the result.
 * HandleEvent deals with the extra buttons itself and leaves the rest to the base class. The
 * button titles are static and shared, so Create resets them whether it succeeds or fails, and
 * custom titles must be set before each question that needs them.
 */
#include "brimfile/ui/CQuestionWnd.h"

#include "brimfile/ui/ControlFunctions.h"

#include "brimfile/engine/CMacFS.h"
#include "brimfile/ui/LocalizedText.h"

#include "platform/core/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace brimfile {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

const char* const CQuestionWnd::kDefaultYes = "BtnYes";
const char* const CQuestionWnd::kDefaultNo = "BtnNo";
const char* const CQuestionWnd::kDefaultYesAll = "BtnYesAll";
const char* const CQuestionWnd::kDefaultNoAll = "BtnNoAll";
// These hold localization keys, not finished titles: SetTitle sends them through Localized.
std::string CQuestionWnd::sBtnYes = kDefaultYes;
std::string CQuestionWnd::sBtnYesAll = kDefaultYesAll;
std::string CQuestionWnd::sBtnNo = kDefaultNo;
std::string CQuestionWnd::sBtnNoAll = kDefaultNoAll;

namespace {

void SetTitle(ControlRef control, const std::string& key) {
    if (auto* b = dynamic_cast<platform::ui::Button*>(control)) b->setTitle(Localized(key));
}

void FitButtons(platform::ui::Window& window, std::initializer_list<ControlRef> buttons) {
    // Titles longer than the buttons were drawn for ("Overwrite All") widen
    // their buttons; the row keeps its order and its right edge, and the
    // window grows when the row no longer fits.
    std::vector<platform::ui::Button*> row;
    bool tooNarrow = false;
    for (ControlRef c : buttons) {
        auto* b = dynamic_cast<platform::ui::Button*>(c);
        if (!b || b->isHidden() || !b->buttonCell()) continue;
        row.push_back(b);
        if (std::ceil(b->buttonCell()->cellSize().width) > b->frame().size.width) tooNarrow = true;
    }
    if (!tooNarrow) return;
    std::sort(row.begin(), row.end(), [](auto* a, auto* b) { return a->frame().minX() < b->frame().minX(); });
    const double gap = 12, margin = 12;
    double total = 0;
    for (auto* b : row) total += std::max(b->frame().size.width, std::ceil(b->buttonCell()->cellSize().width));
    // The row has at least one button here, as tooNarrow is set only after a push, so size() - 1
    // cannot wrap. Widths of 80, 80 and 130 give 290 + 24 = 314, and 338 with both margins.
    total += gap * double(row.size() - 1);
    platform::ui::Size content = window.contentRect().size;
    if (total + 2 * margin > content.width) {
        window.setContentSize({total + 2 * margin, content.height});
        content = window.contentRect().size;
    }
    double right = content.width - margin;
    // Placed from right to left. In a content 338 wide, the 130 button starts at 326 - 130 = 196,
    // the next at 184 - 80 = 104 and the last at 92 - 80 = 12, which is the left margin.
    for (auto it = row.rbegin(); it != row.rend(); ++it) {
        platform::ui::Rect r = (*it)->frame();
        r.size.width = std::max(r.size.width, std::ceil((*it)->buttonCell()->cellSize().width));
        r.origin.x = right - r.size.width;
        (*it)->setFrame(r);
        right = r.origin.x - gap;
    }
}

}   // namespace

std::function<void(const CQuestionWnd&)> CQuestionWnd::sWillRun;

void CQuestionWnd::ResetButtonTitles() {
    sBtnYes = kDefaultYes;
    sBtnNo = kDefaultNo;
    sBtnYesAll = kDefaultYesAll;
    sBtnNoAll = kDefaultNoAll;
}

void CQuestionWnd::SetButtonsTextTemp(const char* yes, const char* no, const char* yesAll, const char* noAll) {
    if (yes) sBtnYes = yes;
    if (no) sBtnNo = no;
    if (yesAll) sBtnYesAll = yesAll;
    if (noAll) sBtnNoAll = noAll;
}

bool CQuestionWnd::MoreThanXLines(const std::string& text, int n) {
    int count = 0;
    // With n = 3, "a\nb\nc\n" gives true, but "a\nb\nc" has three lines and only two line feeds
    // and gives false.
    for (char c : text)
        if (c == '\n' && ++count >= n) return true;
    return n <= 0;
}

std::string CQuestionWnd::FormatMessage(const char* key, const char* argument) {
    // The argument is data: it fills the one "%s" and is never read as a format.
    if (argument) return FillKey(key ? key : "", {argument});
    return FillKey(key ? key : "", {});
}

std::uint32_t CQuestionWnd::ShowQuestion(const std::string& message, std::uint32_t buttons, int icon, FSSpec* folder) {
    CQuestionWnd question;
    if (!question.Create(message, buttons, icon, folder)) {
        // No window to run: the question counts as cancelled.
        ResetButtonTitles();
        return kBtnCancel;
    }
    // Runs after Create, so the message, titles and layout are already final for this question.
    if (sWillRun) sWillRun(question);
    question.RunModal();
    // Copied back whichever button ended the dialog, so a folder browsed to before Cancel is
    // returned as well.
    if (folder && question.fQuestionSpec) *folder = *question.fQuestionSpec;
    return static_cast<std::uint32_t>(question.Button());
}

std::uint32_t CQuestionWnd::ShowQuestion(const char* key, std::uint32_t buttons, const char* argument, int icon) {
    // Without a folder, a Browse button would start at the volume list and its choice would not
    // reach the caller.
    return ShowQuestion(FormatMessage(key, argument), buttons, icon, nullptr);
}

void CQuestionWnd::SetMessage(const std::string& text) {
    // Kept apart from the control, because Browse later rebuilds the message from this copy.
    fMessageText = text;
    if (auto* f = dynamic_cast<platform::ui::Control*>(fMessage)) f->setStringValue(text);
}

bool CQuestionWnd::Create(const std::string& message, std::uint32_t buttons, int icon, const FSSpec* folder) {
    SCtrls table[] = {{1, &fMessage},     {2, &fYesButton},    {3, &fYesAllButton}, {4, &fNoButton},
                      {5, &fNoAllButton}, {6, &fCancelButton}, {7, &fIcon}};
    bool created = CWindow::Create("Question", table, 7) != nullptr;
    if (!created) {
        ResetButtonTitles();
        return false;
    }
    if (folder) fQuestionSpec = std::make_unique<FSSpec>(*folder);
    const std::uint32_t b = buttons;
    // The icon: the interface file's for a plain message without a chosen one.
    if (!(b == kBtnOK && icon < 0)) {
        // A question with more than the OK button and no chosen icon gets 1.
        int id = icon < 0 ? 1 : icon;
        SetIconControlIcon(fIcon, static_cast<std::int16_t>(id));
    }
    // Only OK alone or OK with Cancel reads "BtnOK"; any further button makes it a question and
    // brings in the Yes title.
    SetTitle(fYesButton, b == kBtnOK || b == (kBtnOK | kBtnCancel) ? std::string("BtnOK") : sBtnYes);
    // Remembered before the layout moves, as a lone "all" button may take over this place.
    platform::ui::Rect noRect = fNoButton->frame();
    bool noHidden = false;
    // The No button doubles as Browse. If both bits are set, No wins and fBrowseMode stays false.
    if (!(b & kBtnNo) && !(b & kBtnBrowse)) {
        fNoButton->setHidden(true);
        noHidden = true;
    } else if (b & kBtnNo) {
        SetTitle(fNoButton, sBtnNo);
    } else {
        SetTitle(fNoButton, "BtnBrowse");
        fBrowseMode = true;
    }
    bool yesAll = (b & kBtnYesToAll) != 0, noAll = (b & kBtnNoToAll) != 0;
    fYesAllButton->setHidden(!yesAll);
    if (yesAll) SetTitle(fYesAllButton, sBtnYesAll);
    fNoAllButton->setHidden(!noAll);
    if (noAll) SetTitle(fNoAllButton, sBtnNoAll);
    fCancelButton->setHidden(!(b & kBtnCancel));
    if (b & kBtnCancel) SetTitle(fCancelButton, "BtnCancel");

    SetMessage(message);
    if (MoreThanXLines(message, 3)) {
        // A long message starts higher, in the small font.
        platform::ui::Rect r = fMessage->frame();
        double content = fWindow->contentRect().size.height;
        double top = content - r.maxY();
        // Leaves 10 pixels above the text: with a content height of 200 and maxY at 170, top is
        // 30, the height grows by 20 and the new maxY is 190.
        r.size.height += top - 10;
        fMessage->setFrame(r);
        if (auto* f = dynamic_cast<platform::ui::Control*>(fMessage))
            f->setFont(platform::ui::Font::systemFont(platform::ui::Font::smallSystemFontSize()));
    }
    if (!(yesAll && noAll)) {
        // The content ends 20 pixels below the Yes button (kept where it is
        // from the top); a lone "all" button moves into the free place.
        platform::ui::Rect yes = fYesButton->frame();
        double content = fWindow->contentRect().size.height;
        double yesBottomFromTop = content - yes.minY();
        double newHeight = yesBottomFromTop + 20;
        // With a content height of 200 and the Yes button's minY at 60, its bottom is 140 from the
        // top, newHeight is 160 and shift is -40. Moving each view by -40 puts that bottom at 20.
        double shift = newHeight - content;   // views keep their distance from the top
        if (shift != 0) {
            for (const auto& v : fWindow->contentView()->subviews()) {
                platform::ui::Rect f = v->frame();
                f.origin.y += shift;
                v->setFrame(f);
            }
            // This copy was taken before the move, so it needs the same shift to match the views.
            noRect.origin.y += shift;
            platform::ui::Rect wf = fWindow->frame();
            fWindow->setContentSize({fWindow->contentRect().size.width, newHeight});
            (void)wf;
        }
        if (yesAll != noAll) {
            ControlRef lone = yesAll ? fYesAllButton : fNoAllButton;
            platform::ui::Rect r = lone->frame();
            // With No hidden, the lone button takes its place and size; otherwise it keeps its own
            // size and goes 12 pixels to the right of Cancel.
            if (noHidden) {
                r = noRect;
            } else {
                platform::ui::Rect cancel = fCancelButton->frame();
                r.origin.x = cancel.maxX() + 12;
                r.origin.y = cancel.maxY() - r.size.height;   // the same top
            }
            lone->setFrame(r);
        }
    }
    // Must follow the titles, the hiding and the move of a lone button, since it measures visible
    // titles and orders the row by position. It can widen the window, so centering comes after it.
    FitButtons(*fWindow, {fYesButton, fYesAllButton, fNoButton, fNoAllButton, fCancelButton});
    fWindow->center();
    fWindow->setTitle(Localized("MainTitle"));
    ResetButtonTitles();
    return true;
}

OSStatus CQuestionWnd::HandleEvent(CommandEvent& event) {
    if (event.kind() == CommandEventKind::Command) {
        CommandID code = event.command();
        // In browse mode the No command picks a folder and returns without reaching the base
        // class, so the question stays open.
        if (code == commandCode("no  ") && fBrowseMode) {
            // Browse: the first line stays, the chosen folder follows it.
            std::size_t lf = fMessageText.find('\n');
            // Without a line feed there is no first line to keep, and Browse does nothing.
            if (lf == std::string::npos) return noErr;
            FSSpec start = fQuestionSpec ? *fQuestionSpec : FSSpec::Special(FSSpec::kVolumeList);
            if (MTPDoOpenItinerary(start)) {
                fQuestionSpec = std::make_unique<FSSpec>(start);
                YString path;
                CMacFS::MakeMacPath(&start, path);
                // Cutting after the first line feed makes a second choice replace the earlier path
                // instead of adding to it.
                SetMessage(fMessageText.substr(0, lf + 1) + path.UTF8());
            }
            return noErr;
        }
        std::int32_t answer = 0;
        if (code == commandCode("yesa"))
            answer = kBtnYesToAll;
        else if (code == commandCode("noa "))
            answer = kBtnNoToAll;
        else if (code == commandCode("no  "))
            answer = kBtnNo;
        if (answer) {
            // The answer goes into fButton first; the base class then receives an ordinary OK
            // command for the same window in place of the special one. Commands that leave answer
            // at 0 pass through unchanged.
            fButton = answer;
            CommandEvent ok(CommandEventKind::Command, kCmdOK);
            ok.setWindow(event.window());
            return CWindow::HandleEvent(ok);
        }
    }
    return CWindow::HandleEvent(event);
}

}   // namespace brimfile
