// The drive letter, the proxy text, and the copy-as and text-input forms.
#include "WindowTesting.h"

#include "brimfile/ui/CCopyAsWnd.h"
#include "brimfile/ui/CDriveWnd.h"
#include "brimfile/ui/CProxyWnd.h"

#include "platform/ui/Control.h"
#include "platform/ui/Event.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace brimfile::test {

namespace {

using platform::ui::TextField;
using Result = TextField::KeyFilterResult;

class SmallDialogsTest : public WindowTest {
protected:
    void SetUp() override {
        // The base set-up runs first, so a nib name it stores cannot replace the one given next.
        // sNibName is static: it holds for each window a test creates, not for one object.
        WindowTest::SetUp();
        CWindow::sNibName = "others";
    }
};

// Calls the static filter directly with a key-down event, so no window or focus is needed. The
// filter may write to the field itself, so callers look at the text as well as at the result.
Result Type(TextField& field, const char* c) {
    return CDriveWnd::DriveFilter(field, platform::ui::Event::key(platform::ui::EventType::KeyDown, c));
}

TEST_F(SmallDialogsTest, DriveFilter) {
    TextField field(platform::ui::Rect(0, 0, 50, 22));
    field.setEditable(true);
    // A letter goes in as a capital.
    EXPECT_EQ(Type(field, "c"), Result::Refuse);
    // Refuse does not mean that nothing changed: the filter has put the capital in itself and
    // keeps the field from adding the typed "c" as well.
    EXPECT_EQ(field.stringValue(), "C");
    // A second letter is refused unless the first is selected.
    field.setSelectedRange(1, 1);
    // The range (1, 1) leaves the "C" outside the selection, so "d" would make a second letter.
    // With (0, 1) the "C" is selected and "d" takes its place.
    EXPECT_EQ(Type(field, "d"), Result::Refuse);
    EXPECT_EQ(field.stringValue(), "C");
    field.setSelectedRange(0, 1);
    Type(field, "d");
    EXPECT_EQ(field.stringValue(), "D");
    // A digit beeps; Backspace, Delete and the arrows pass.
    EXPECT_EQ(Type(field, "5"), Result::RefuseWithBeep);
    for (const char* c : {"\x08", "\x7f", "\x1c", "\x1f"}) EXPECT_EQ(Type(field, c), Result::Accept);
}

TEST_F(SmallDialogsTest, DriveSheetKeepsTheFirstCharacter) {
    CDriveWnd drive;
    ASSERT_TRUE(drive.Create("C"));
    // No key event is sent here, so DriveFilter has no part in this. The text differs from the "C"
    // given to Create, which shows that OK reads the field.
    dynamic_cast<platform::ui::Control*>(drive.fDriveField)->setStringValue("E");
    platform::ui::CommandEvent ok(platform::ui::CommandEventKind::Command, kCmdOK);
    drive.HandleEvent(ok);
    EXPECT_EQ(std::string(drive.fDrive.c_str()), "E");
}

TEST_F(SmallDialogsTest, ProxyTextTrimmed) {
    platform::ui::ModalScript script("Brim");
    // The answers are queued before RunModal, which would otherwise wait for a user. The text has
    // blanks in front and a blank and a tab behind; the port must survive the trimming.
    script.expect("Proxy").text(1, "  proxy.example.org:8021 \t").command(kCmdOK);
    CProxyWnd proxy;
    ASSERT_TRUE(proxy.Create("old.example.org"));
    proxy.RunModal();
    EXPECT_EQ(proxy.Button(), 1);
    EXPECT_EQ(std::string(proxy.fProxyText.c_str()), "proxy.example.org:8021");
}

TEST_F(SmallDialogsTest, CopyAsAndTextInputForms) {
    {
        SCOPED_TRACE("copy-as for a download");
        FSSpec folder(std::string("/tmp"));
        CCopyAsWnd copy;
        // The fourth argument depends on the first: with a file name, true means download and
        // false upload; with an empty name, true makes the entry field secure.
        ASSERT_TRUE(copy.Create("report.txt", nullptr, "Volumes::tmp", true, nullptr, &folder));
        EXPECT_EQ(dynamic_cast<platform::ui::Control*>(copy.fLabel)->stringValue(), "Download \"report.txt\" as:");
        EXPECT_FALSE(copy.fBrowseButton->isHidden());
        EXPECT_EQ(copy.fEntryField->stringValue(), "report.txt");
        EXPECT_FALSE(copy.fEntryField->isSecure());
        EXPECT_FALSE(copy.fFolderTitle->isHidden());
        EXPECT_TRUE(NothingOverlaps(*copy.GetWindowRef()));
        copy.fEntryField->setStringValue("renamed.txt");
        platform::ui::CommandEvent ok(platform::ui::CommandEventKind::Command, kCmdOK);
        copy.HandleEvent(ok);
        EXPECT_EQ(std::string(copy.fResultName.c_str()), "renamed.txt");
        // Browse was not used, so the folder comes back as it was given to Create, while the name
        // comes from the edited field.
        EXPECT_EQ(std::string(copy.fResultFolder.c_str()), "Volumes::tmp");
    }
    {
        SCOPED_TRACE("copy-as for an upload: no Browse");
        CCopyAsWnd copy;
        ASSERT_TRUE(copy.Create("a.txt", nullptr, "/pub", false, nullptr, nullptr));
        EXPECT_TRUE(copy.fBrowseButton->isHidden());
        EXPECT_EQ(dynamic_cast<platform::ui::Control*>(copy.fLabel)->stringValue(), "Upload \"a.txt\" as:");
        EXPECT_TRUE(NothingOverlaps(*copy.GetWindowRef()));
    }
    {
        SCOPED_TRACE("text input with an empty name keeps the initial text");
        platform::ui::ModalScript script("Brim");
        script.expect("CopyAs").command(kCmdOK);
        CCopyAsWnd input;
        // With an empty name the third argument is the window's title, not a folder, and the fifth
        // fills the entry field.
        ASSERT_TRUE(input.Create("", "Folder name:", "New Folder", false, "untitled folder", nullptr));
        EXPECT_EQ(input.fEntryField->stringValue(), "untitled folder");
        EXPECT_EQ(input.GetWindowRef()->title(), "New Folder");
        EXPECT_TRUE(NothingOverlaps(*input.GetWindowRef()));
        input.RunModal();
        EXPECT_EQ(input.Button(), 1);
        EXPECT_EQ(std::string(input.fResultName.c_str()), "untitled folder");
    }
    {
        SCOPED_TRACE("password input");
        CCopyAsWnd input;
        ASSERT_TRUE(input.Create("", "Password:", nullptr, true, nullptr, nullptr));
        EXPECT_TRUE(input.fEntryField->isSecure());
    }
}

}   // namespace

}   // namespace brimfile::test
