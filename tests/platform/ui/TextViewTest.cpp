// The plain multi-line text view and the notification of changed system
// colours.
#include "UiTesting.h"

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTest>

#include <cmath>

using namespace platform;
using namespace platform::ui;

namespace {

class TextViewTest : public uitest::UiTest {};

// Finds the Qt editor behind a text view by the start of its window's title, and returns the first
// one met. The window must already carry that title. Without a match the result is null, so a
// caller has to check it before sending keys.
QPlainTextEdit* editorIn(const std::string& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle().startsWith(QString::fromStdString(title)))
            for (QPlainTextEdit* e : w->findChildren<QPlainTextEdit*>()) return e;
    return nullptr;
}

}   // namespace

TEST_F(TextViewTest, KeepsLinesAndTakesWhatIsTyped) {
    auto window = make<Window>(Rect(100, 100, 300, 200));
    auto view = make<TextView>(Rect(10, 10, 280, 180));
    window->contentView()->addSubview(view);
    view->setString("/usr/share/applications;\n/opt/apps");
    EXPECT_EQ(view->string(), "/usr/share/applications;\n/opt/apps");
    view->appendString("\n~/Apps");
    EXPECT_EQ(view->string(), "/usr/share/applications;\n/opt/apps\n~/Apps");

    // The title is what editorIn searches for, so it has to be set before the lookup.
    window->setTitle("TextViewTest");
    window->makeKeyAndOrderFront();
    Application::shared().processEvents();
    QPlainTextEdit* editor = editorIn("TextViewTest");
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    // Typing goes in at the insertion point; from the end, ";x" lands behind "~/Apps".
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, ";x");
    EXPECT_EQ(view->string(), "/usr/share/applications;\n/opt/apps\n~/Apps;x");
    // Not editable: typing changes nothing.
    view->setEditable(false);
    QTest::keyClicks(editor, "y");
    EXPECT_EQ(view->string(), "/usr/share/applications;\n/opt/apps\n~/Apps;x");
    window->orderOut();
}

TEST_F(TextViewTest, InterfaceFilesMakeIt) {
    Dictionary text{{"class", Value("TextView")},
                    {"name", Value("paths")},
                    {"frame", Value("{{0, 0}, {200, 100}}")},
                    {"string", Value("a\nb")},
                    {"editable", Value(false)}};
    Dictionary description{{"objects", Value(Array{Value(text)})}};
    std::string error;
    auto file = InterfaceFile::loadDescription(Value(description), nullptr, &error);
    ASSERT_TRUE(file) << error;
    // The view is looked up by the "name" entry of its description and cast to the type asked for.
    auto view = file->object<TextView>("paths");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->string(), "a\nb");
    EXPECT_FALSE(view->isEditable());
}

TEST_F(TextViewTest, ANewPaletteIsAnnouncedAsChangedSystemColours) {
    int changes = 0;
    // The observer captures the local counter by reference, so it has to be removed before this
    // test returns.
    auto token = NotificationCenter::defaultCenter().addObserver(SystemColorsDidChangeNotification,
                                                                 [&](const Notification&) { ++changes; });
    // The palette belongs to the whole application, so it is kept here and put back for the tests
    // that follow.
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Active, QPalette::Button, QColor(10, 200, 30));
    QApplication::setPalette(palette);
    Application::shared().processEvents();
    // At least one notice is required, not an exact number.
    EXPECT_GE(changes, 1);
    const Color now = Color::controlColor();
    // Components run from 0 to 1, so 200 comes back as about 0.784; times 255 and rounded it is
    // 200 again, whatever small error the conversion left.
    EXPECT_EQ(std::lround(now.redComponent() * 255), 10);
    EXPECT_EQ(std::lround(now.greenComponent() * 255), 200);
    EXPECT_EQ(std::lround(now.blueComponent() * 255), 30);
    // The old palette is restored and its events are processed while the counter still exists; the
    // observer goes last.
    QApplication::setPalette(saved);
    Application::shared().processEvents();
    NotificationCenter::defaultCenter().removeObserver(token);
}
