// The text view's delegate hears of the user's typing and of the moving
// insertion point, not of text the program sets.
#include "UiTesting.h"

#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

using namespace platform;
using namespace platform::ui;

namespace {

// Keeps the whole text of each change rather than a count, so a test can tell both how often it
// was told and what the view held by then.
class Listener : public Object, public TextViewDelegate {
public:
    void textDidChange(TextView& v) override { texts.push_back(v.string()); }
    void textViewDidChangeSelection(TextView&) override { ++moves; }
    std::vector<std::string> texts;
    int moves = 0;
};

class TextViewDelegateTest : public uitest::UiTest {};

}   // namespace

TEST_F(TextViewDelegateTest, HearsTypingButNotTheProgram) {
    auto window = make<Window>(Rect(100, 100, 300, 200));
    window->setTitle("TextViewDelegateTest");
    auto view = make<TextView>(Rect(10, 10, 280, 180));
    auto listener = make<Listener>();
    view->setDelegate(listener);
    window->contentView()->addSubview(view);
    window->makeKeyAndOrderFront();
    Application::shared().processEvents();

    // The delegate is already attached when both calls are made, so the empty record shows that
    // they are silent, not that nobody was listening.
    view->setString("alpha");
    view->appendString(",beta");
    EXPECT_TRUE(listener->texts.empty());
    EXPECT_EQ(listener->moves, 0);

    // Keystrokes have to enter through the Qt widget, which is found by the window title set
    // above.
    QPlainTextEdit* editor = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle().startsWith("TextViewDelegateTest"))
            for (QPlainTextEdit* e : w->findChildren<QPlainTextEdit*>()) editor = e;
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    // The count is taken after moveCursor, so a move reported for that call cannot pass for one
    // caused by typing.
    const int movesBefore = listener->moves;
    QTest::keyClicks(editor, " g");
    // One notice per key: the first holds "alpha,beta " and the second "alpha,beta g".
    ASSERT_EQ(listener->texts.size(), 2u);
    EXPECT_EQ(listener->texts.back(), "alpha,beta g");
    EXPECT_GT(listener->moves, movesBefore);
    // A forward delete changes the text without moving the insertion point.
    editor->moveCursor(QTextCursor::Start);
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(listener->texts.back(), "lpha,beta g");

    view->setDelegate(nullptr);
    QTest::keyClicks(editor, "x");
    // Two typed keys and one delete make three; the "x" typed after the delegate was taken away
    // adds none.
    EXPECT_EQ(listener->texts.size(), 3u) << "a view without a delegate tells nobody";
    window->orderOut();
}
