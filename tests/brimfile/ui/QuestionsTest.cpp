// Questions: the button sets, their titles and places, the answers, titles
// for one question only, Browse, and a question that cannot be made.
#include "MainWindowTesting.h"

#include "brimfile/ui/CQuestionWnd.h"

#include "brimfile/engine/CMacFS.h"

#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/FilePanel.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "support/TempPath.h"

#include <gtest/gtest.h>

namespace brimfile::test {

namespace {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

// Precondition: the control is a platform button. The cast gives null for another kind of control,
// and its result is used without a check.
std::string Title(ControlRef c) { return dynamic_cast<platform::ui::Button*>(c)->title(); }

class QuestionTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The name is static and so shared by all windows, and Create depends on it: with a name
        // that matches no interface file the question is not made. It is set again before each
        // test because one test changes it midway.
        CWindow::sNibName = "others";
    }
};

// The second argument of Create is a sum of button bits: 1 Yes, 2 Cancel, 4 Yes to All, 8 No, 16
// No to All. So 3 is 1 + 2 and 9 is 1 + 8. Yes is expected even where bit 1 is missing, as with 4
// alone, and it reads "OK" only while No and both all-buttons are absent.
TEST_F(QuestionTest, ButtonSets) {
    struct Case {
        const char* what;
        std::uint32_t buttons;
        // Shown: yes, yes-all, no, no-all, cancel.
        bool shown[5];
        const char* yesTitle;
    };
    const Case cases[] = {
        {"OK alone", 1, {true, false, false, false, false}, "OK"},
        {"OK and Cancel", 3, {true, false, false, false, true}, "OK"},
        {"Yes and No", 9, {true, false, true, false, false}, "Yes"},
        {"all five", 1 | 4 | 8 | 16 | 2, {true, true, true, true, true}, "Yes"},
        {"Yes to all alone", 4, {true, true, false, false, false}, "Yes"},
        {"Yes to all and No", 4 | 8, {true, true, true, false, false}, "Yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQuestionWnd q;
        ASSERT_TRUE(q.Create("Message", c.buttons, -1, nullptr));
        // The order must match that of the flags in shown, since the loop below pairs the two
        // arrays by index.
        ControlRef buttons[] = {q.fYesButton, q.fYesAllButton, q.fNoButton, q.fNoAllButton, q.fCancelButton};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(!buttons[i]->isHidden(), c.shown[i]) << "button " << i;
        EXPECT_EQ(Title(q.fYesButton), c.yesTitle);
        // Titles are compared only for buttons that are shown; nothing is expected of a hidden
        // button's title.
        if (c.shown[1]) {
            EXPECT_EQ(Title(q.fYesAllButton), "Yes to All");
        }
        if (c.shown[2]) {
            EXPECT_EQ(Title(q.fNoButton), "No");
        }
        if (c.shown[4]) {
            EXPECT_EQ(Title(q.fCancelButton), "Cancel");
        }
    }
}

TEST_F(QuestionTest, PlacesOfALoneAllButton) {
    CQuestionWnd all;
    // The window with all five buttons gives the reference places for the two windows below.
    ASSERT_TRUE(all.Create("Message", 1 | 4 | 8 | 16 | 2, -1, nullptr));
    const platform::ui::Rect noPlace = all.fNoButton->frame();
    const platform::ui::Rect yesAllPlace = all.fYesAllButton->frame();
    const double height = all.GetWindowRef()->contentRect().size.height;

    // Yes to all without No takes No's place.
    CQuestionWnd alone;
    ASSERT_TRUE(alone.Create("Message", 4, -1, nullptr));
    EXPECT_EQ(alone.fYesAllButton->frame().origin.x, noPlace.origin.x);
    // Vertical positions count upwards from the bottom edge, and the window's height depends on
    // the buttons shown. The distance from the top edge, height minus maxY, is therefore what can
    // be compared between two windows.
    EXPECT_EQ(alone.GetWindowRef()->contentRect().size.height - alone.fYesAllButton->frame().maxY(),
              height - noPlace.maxY());

    // With No shown it sits 12 pixels right of Cancel, at Cancel's top.
    CQuestionWnd withNo;
    ASSERT_TRUE(withNo.Create("Message", 4 | 8, -1, nullptr));
    // Bits 4 and 8 leave Cancel hidden, yet its frame still serves as the anchor for the moved
    // button.
    platform::ui::Rect cancel = withNo.fCancelButton->frame();
    platform::ui::Rect moved = withNo.fYesAllButton->frame();
    EXPECT_EQ(moved.origin.x, cancel.maxX() + 12);
    EXPECT_EQ(moved.maxY(), cancel.maxY());
    // The window ends 20 pixels below the Yes button unless both all-buttons show.
    platform::ui::Rect yes = withNo.fYesButton->frame();
    EXPECT_EQ(yes.minY(), 20);
    // Read again after two other questions have moved their own button: a move must stay within
    // its window.
    EXPECT_EQ(all.fYesAllButton->frame(), yesAllPlace);
}

// Each answer equals the bit that asks for the button, so callers can use one set of values for
// both. The close box counts as Cancel and gives 2.
TEST_F(QuestionTest, AnswersOfTheButtons) {
    struct Case {
        const char* what;
        platform::ui::CommandCode command;
        bool closeBox;
        std::uint32_t answer;
    };
    const Case cases[] = {
        {"Yes", commandCode("ok  "), false, 1},
        {"Cancel", commandCode("not!"), false, 2},
        {"close box", 0, true, 2},
        {"Yes to all", commandCode("yesa"), false, 4},
        {"No", commandCode("no  "), false, 8},
        {"No to all", commandCode("noa "), false, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ui::ModalScript script("Brim");
        // The close box has no command of its own; the 0 in its row is a filler that is never
        // sent.
        if (c.closeBox)
            script.expect("Question").closeBox();
        else
            script.expect("Question").command(c.command);
        EXPECT_EQ(CQuestionWnd::ShowQuestion("Question?", 1 | 2 | 4 | 8 | 16, -1, nullptr), c.answer);
        EXPECT_EQ(script.remaining(), 0);
    }
}

TEST_F(QuestionTest, TitlesForOneQuestionOnly) {
    // The titles are passed as keys in the order Yes, No, Yes to All, No to All, and the next
    // Create uses them up. Only the wording changes: the button reading "Cancel" here is still No,
    // shown by bit 8.
    CQuestionWnd::SetButtonsTextTemp("BtnOK", "BtnCancel", nullptr, nullptr);
    CQuestionWnd first;
    ASSERT_TRUE(first.Create("Message", 1 | 8, -1, nullptr));
    EXPECT_EQ(Title(first.fYesButton), "OK");
    EXPECT_EQ(Title(first.fNoButton), "Cancel");
    CQuestionWnd second;
    ASSERT_TRUE(second.Create("Message", 1 | 8, -1, nullptr));
    EXPECT_EQ(Title(second.fYesButton), "Yes");
    EXPECT_EQ(Title(second.fNoButton), "No");
}

TEST_F(QuestionTest, BrowseReplacesWhatFollowsTheFirstLine) {
    std::string pattern = testsupport::TempPath("brimfile-browse-XXXXXX");
    // mkdtemp creates the folder and writes its real name over the X characters in place, so
    // pattern must be a writable string and is copied only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string chosen = pattern;
    FSSpec start(std::string("/tmp"));
    CQuestionWnd q;
    // Bit 32 turns the No button into Browse without bit 8 being set, which is why the event below
    // carries No's command.
    ASSERT_TRUE(q.Create("Download into:\n/old/place", 1 | 2 | 32, -1, &start));
    EXPECT_EQ(Title(q.fNoButton), "Browse...");
    CommandEvent browse(CommandEventKind::Command, commandCode("no  "));
    browse.setWindow(q.GetWindowRef());

    // A cancelled chooser changes nothing, and the question goes on.
    platform::ui::OpenPanel::scriptNextAnswer(false);
    q.HandleEvent(browse);
    EXPECT_EQ(q.Message(), "Download into:\n/old/place");
    // Until a button ends the question its result is 2, the same as Cancel.
    EXPECT_EQ(q.Button(), 2);

    platform::ui::OpenPanel::scriptNextAnswer(true, {chosen});
    q.HandleEvent(browse);
    EXPECT_EQ(q.Message(), "Download into:\n" + chosen) << "the folder's Linux path";
    ASSERT_NE(q.QuestionSpec(), nullptr);
    EXPECT_EQ(q.QuestionSpec()->path, chosen);
    EXPECT_EQ(q.Button(), 2);   // Browse never ends the question
    std::filesystem::remove_all(chosen);
}

TEST_F(QuestionTest, AQuestionThatCannotBeMadeIsCancelledWithoutARun) {
    platform::ui::ModalScript script("Brim");   // any modal run would be a failure
    CWindow::sNibName = "no-such-interface";
    // Set before the failing call on purpose: even a question that is never shown must use up its
    // titles, or "OK" would turn up in the next one.
    CQuestionWnd::SetButtonsTextTemp("BtnOK", nullptr, nullptr, nullptr);
    EXPECT_EQ(CQuestionWnd::ShowQuestion("Message", 1 | 8, -1, nullptr), 2u);
    EXPECT_TRUE(script.seen().empty());
    CWindow::sNibName = "others";
    // The titles went back to their defaults all the same.
    CQuestionWnd q;
    ASSERT_TRUE(q.Create("Message", 1 | 8, -1, nullptr));
    EXPECT_EQ(Title(q.fYesButton), "Yes");
}

TEST_F(QuestionTest, LongTitlesFitTheirButtonsInOneRow) {
    // The question for a file that exists: Overwrite, Skip, Overwrite All,
    // Skip All and Cancel.
    CQuestionWnd::SetButtonsTextTemp("BtnOver", "BtnSkip", "BtnOverAll", "BtnSkipAll");
    CQuestionWnd q;
    ASSERT_TRUE(q.Create("The file exists already.", 1 | 2 | 4 | 8 | 16, -1, nullptr));
    EXPECT_EQ(Title(q.fYesAllButton), "Overwrite All");
    std::vector<platform::ui::Button*> row;
    for (ControlRef c : {q.fYesButton, q.fYesAllButton, q.fNoButton, q.fNoAllButton, q.fCancelButton})
        row.push_back(dynamic_cast<platform::ui::Button*>(c));
    const double width = q.GetWindowRef()->contentRect().size.width;
    for (auto* b : row) {
        SCOPED_TRACE(b->title());
        // cellSize is the room the title needs, so a button narrower than that would cut it.
        EXPECT_LE(b->buttonCell()->cellSize().width, b->frame().size.width) << "the title is cut";
        EXPECT_GE(b->frame().minX(), 0);
        EXPECT_LE(b->frame().maxX(), width);
        for (auto* other : row) {
            // A frame intersects itself, so the button must be left out of its own comparison.
            if (other != b) {
                EXPECT_FALSE(b->frame().intersects(other->frame())) << "overlaps " << other->title();
            }
        }
    }
    // Short titles keep the places the window was drawn with.
    CQuestionWnd plain;
    ASSERT_TRUE(plain.Create("Message", 1 | 2 | 4 | 8 | 16, -1, nullptr));
    // 110 and 10 are the drawn width of Yes and the drawn left edge of Cancel; widening for long
    // titles must not touch them.
    EXPECT_EQ(plain.fYesButton->frame().size.width, 110);
    EXPECT_EQ(plain.fCancelButton->frame().origin.x, 10);
}

TEST_F(QuestionTest, KeyFormTakesItsArgumentAsPlainText) {
    EXPECT_EQ(CQuestionWnd::FormatMessage("NoMoreWnd", "25"),
              "No more windows can be opened: at most 25 windows may be open at the same time.");
    // A server's text with format characters stays as it is.
    std::string reply = "550 %s%n%x denied";
    std::string message = CQuestionWnd::FormatMessage("MsgReconnect", reply.c_str());
    EXPECT_NE(message.find(reply), std::string::npos);
    // An argument of 2000 characters must be cut: the whole message, with the text around the
    // argument, stays within 512 bytes.
    EXPECT_LE(CQuestionWnd::FormatMessage("MsgReconnect", std::string(2000, 'x').c_str()).size(), 512u);
}

}   // namespace

}   // namespace brimfile::test
