/*
 * Runs one window in two forms, chosen in Create by whether a prompt is given. Both share the
 * entry field, which is built in code below the label, while the other controls come from the
 * window's table. HandleEvent copies the entered name and the folder text into the result members
 * on OK, so the owner reads them from there. Browsing changes the stored folder and the label that
 * shows it.
 */
#include "brimfile/ui/CCopyAsWnd.h"

#include "brimfile/ui/ControlFunctions.h"

#include "brimfile/engine/CMacFS.h"
#include "brimfile/ui/LocalizedText.h"

#include "platform/core/Bundle.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace brimfile {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

CCopyAsWnd::~CCopyAsWnd() = default;

bool CCopyAsWnd::Create(const char* name, const char* prompt, const char* title, bool flag, const char* initialText,
                        const FSSpec* folder) {
    SCtrls table[] = {{1, &fLabel},   {2, &fFolderLabel},  {3, &fSeparator},  {4, &fButton4},
                      {5, &fButton5}, {6, &fBrowseButton}, {7, &fFolderTitle}};
    if (!CWindow::Create("CopyAs", table, 7)) return false;
    if (folder) fFolderSpec = std::make_unique<FSSpec>(*folder);
    fPasswordMode = flag;
    // The entry field: 13 pixels below the label, 16 high, as wide as the label.
    platform::ui::Rect label = fLabel->frame();
    // The origin is the lower edge: a label whose lower edge is at 100 gives a field from 65 to
    // 87, 22 high.
    auto field = platform::make<platform::ui::TextField>(
        platform::ui::Rect(label.minX(), label.minY() - 13 - 22, label.size.width, 22));
    field->setEditable(true);
    field->setControlID(kSignature, kEntryFieldIndex);
    field->setBezeled(true);
    fWindow->contentView()->addSubview(field);
    fEntryField = field.get();
    if (prompt) {
        if (flag) fEntryField->setSecure(true);
        if (initialText) fEntryField->setStringValue(YString(initialText).UTF8());
        // The separator moves up to the folder label; the buttons and the bottom follow.
        platform::ui::Rect sep = fSeparator->frame();
        platform::ui::Rect folderLabel = fFolderLabel->frame();
        double newTop = folderLabel.maxY();
        double moved = newTop - sep.maxY();
        // The upper edge lands on that of the folder label: at 200, the separator spans 195 to
        // 200.
        sep.origin.y = newTop - 5;
        sep.size.height = 5;
        sep.size.width = folderLabel.maxX() - sep.minX();
        fSeparator->setFrame(sep);
        (void)moved;
        fFolderLabel->setHidden(true);
        SetStaticTextText(fLabel, prompt, true);
        if (title) fWindow->setTitle(YString(title).UTF8());
        // A name that is not empty wins over initialText, which was set first.
        if (name && *name) fEntryField->setStringValue(YString(name).UTF8());
    } else {
        std::string key = flag ? "CpyDownAs" : "CpyUpldAs";
        std::string text = FillIn(Localized(key), {YString(name ? name : "").UTF8()});
        if (auto* c = dynamic_cast<platform::ui::Control*>(fLabel)) c->setStringValue(text);
        fBrowseButton->setHidden(!flag);
        fFolderLabel->setHidden(false);
        fFolderTitle->setHidden(false);
        SetStaticTextText(fFolderLabel, title ? title : "", true);
        fEntryField->setStringValue(YString(name ? name : "").UTF8());
        // Here flag meant a download, so the password mode taken from it above is undone.
        fPasswordMode = false;
    }
    // The result starts as the given name and changes only on OK.
    fResultName = name ? name : "";
    fWindow->center();
    return true;
}

OSStatus CCopyAsWnd::HandleEvent(CommandEvent& event) {
    if (event.kind() == CommandEventKind::Command) {
        // Without a folder passed to Create there is no starting point, and the command goes
        // straight to the base class.
        if (event.command() == commandCode("brws") && fFolderSpec) {
            // The chooser works on a copy, so a false answer leaves the stored folder as it was.
            FSSpec chosen = *fFolderSpec;
            if (MTPDoOpenItinerary(chosen)) {
                *fFolderSpec = chosen;
                YString path;
                CMacFS::MakeMacPath(&chosen, path);
                SetStaticTextText(fFolderLabel, path.c_str(), true);
            }
        } else if (event.command() == kCmdOK) {
            fResultName.SetUTF8(fEntryField->stringValue().c_str());
            YString folder;
            GetStaticTextText(fFolderLabel, folder);
            // The folder result is the label's text, cut to 255, not a path built from
            // fFolderSpec.
            fResultFolder = folder.Left(255);
        }
    }
    return CWindow::HandleEvent(event);
}

}   // namespace brimfile
