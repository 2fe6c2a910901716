// The question and message dialog every part of the window code asks and
// reports with: a message, up to five buttons (EQuestionButtons: Yes/OK,
// Cancel, Yes to all, No or Browse, No to all) and an icon. The answer is
// the button pressed. Main thread only.
#pragma once

#include "brimfile/ui/CWindow.h"

#include "brimfile/engine/FtpQuestion.h"
#include "brimfile/engine/MacFSTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace brimfile {

class CQuestionWnd : public CWindow {
public:
    // Button-title keys shared by all questions.
    static const char* const kDefaultYes;
    static const char* const kDefaultNo;
    static const char* const kDefaultYesAll;
    static const char* const kDefaultNoAll;
    static std::string sBtnYes, sBtnYesAll, sBtnNo, sBtnNoAll;

    // Asks: the message (UTF-8), the EQuestionButtons offered, the icon
    // (-1: the interface file's, else 1 or the given number) and the folder
    // a Browse button starts in and gives back. A dialog that cannot be
    // made answers Cancel (2) without running.
    static std::uint32_t ShowQuestion(const std::string& message, std::uint32_t buttons, int icon,
                                      FSSpec* folder = nullptr);
    // The same with the localized text of the key; its one "%s" is replaced
    // by the argument (taken as plain text, never as a format), at most 512
    // bytes in all.
    static std::uint32_t ShowQuestion(const char* key, std::uint32_t buttons, const char* argument, int icon);
    // The message of the key form.
    static std::string FormatMessage(const char* key, const char* argument);
    // Titles for the next question only (null keeps that default).
    static void SetButtonsTextTemp(const char* yes, const char* no, const char* yesAll, const char* noAll);
    // Whether the text holds at least n line feeds.
    static bool MoreThanXLines(const std::string& text, int n);
    // Called with every question about to run (tests read its texts).
    static std::function<void(const CQuestionWnd&)> sWillRun;

    CQuestionWnd() = default;
    ~CQuestionWnd() override = default;

    bool Create(const std::string& message, std::uint32_t buttons, int icon, const FSSpec* folder);
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;

    std::string Message() const { return fMessageText; }
    const FSSpec* QuestionSpec() const { return fQuestionSpec.get(); }
    ControlRef fMessage = nullptr, fYesButton = nullptr, fYesAllButton = nullptr, fNoButton = nullptr,
               fNoAllButton = nullptr, fCancelButton = nullptr, fIcon = nullptr;

private:
    void SetMessage(const std::string& text);
    static void ResetButtonTitles();

    std::unique_ptr<FSSpec> fQuestionSpec;
    std::string fMessageText;
    bool fBrowseMode = false;
};

}   // namespace brimfile
