// The copy-as dialog (the name a file takes in its new place, and for a
// download the target folder) and, with a prompt, the text-input dialog
// (optionally a password field).
#pragma once

#include "brimfile/ui/CWindow.h"

#include "brimfile/engine/MacFSTypes.h"
#include "brimfile/engine/YString.h"

#include <memory>

namespace platform::ui {
class TextField;
}

namespace brimfile {

class CCopyAsWnd : public CWindow {
public:
    // The control index of the entry field, which the window adds itself.
    static constexpr int kEntryFieldIndex = 8;
    CCopyAsWnd() = default;
    ~CCopyAsWnd() override;
    // With a prompt: the text-input form (`flag` asks
    // for a password field, `title` titles the window). Without one: the
    // copy-as form (`title` is the target folder text, `flag` a download).
    bool Create(const char* name, const char* prompt, const char* title, bool flag, const char* initialText,
                const FSSpec* folder);
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;

    YString fResultName;
    YString fResultFolder;
    std::unique_ptr<FSSpec> fFolderSpec;
    ControlRef fLabel = nullptr, fFolderLabel = nullptr, fSeparator = nullptr, fButton4 = nullptr, fButton5 = nullptr,
               fBrowseButton = nullptr, fFolderTitle = nullptr;
    platform::ui::TextField* fEntryField = nullptr;   // a view of the window, which outlives this pointer

private:
    bool fPasswordMode = false;
};

}   // namespace brimfile
