/*
 * Drives real windows through their Qt widgets and checks what comes out: saved pictures, sheets,
 * closing, remembered frames and the keyboard's way through the controls. Keys are sent with QTest
 * to the underlying widgets, then events are processed, and the results are read back from the
 * first responder, control states or commands collected by a handler. Drawing is judged by
 * comparing pixels, either in a saved file or between two snapshots. The tests share one
 * application object, so a test that sets the main menu clears it again at its end.
 */
#include "UiTesting.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CommandEvent.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/ViewWidget.h"
#include "platform/ui/qt/WindowWidget.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTest>

#include <cstdio>
#include <filesystem>

using namespace platform;
using namespace platform::ui;

namespace {

// Paints a known colour over its whole bounds, so that a pixel read back from the picture can be
// matched against numbers.
class Swatch : public View {
public:
    using View::View;
    void drawRect(GraphicsContext& c, const Rect&) override {
        c.fillRect(bounds(), Color::rgb(0.1, 0.4, 0.9));
        c.drawString("Hello", Point{4, 4}, Font::systemFont(12), Color::whiteColor());
    }
};

// Adds nothing to the base fixture: each test builds the windows it needs.
class WindowTest : public uitest::UiTest {};

}   // namespace

TEST_F(WindowTest, SavesItsContentAsAPNGOfItsSizeThatIsNotBlank) {
    auto w = make<Window>(Rect(50, 50, 320, 200));
    w->setTitle("Picture");
    auto swatch = make<Swatch>(Rect(10, 10, 120, 60));
    w->contentView()->addSubview(swatch);
    auto button = make<Button>(Rect(150, 20, 100, 24));
    button->setTitle("Press");
    w->contentView()->addSubview(button);
    w->orderFront();
    Application::shared().processEvents();

    // The process id in the name keeps test processes running side by side from overwriting each
    // other's picture.
    std::string path = std::filesystem::temp_directory_path() / ("window-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(w->writePNG(path));
    auto img = Image::fromFile(path);
    // The file goes as soon as it has been read, before the checks on the image, so a failed check
    // does not leave it behind. With KEEP_PNG set to anything it stays, and its path is printed.
    if (!std::getenv("KEEP_PNG"))
        std::filesystem::remove(path);
    else
        std::printf("%s\n", path.c_str());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelsWide(), 320);
    EXPECT_EQ(img->pixelsHigh(), 200);
    // The swatch is where its frame says (origin lower left) and the rest differs.
    Color inside = img->colorAt(110, 60);
    // The swatch covers x 10..130 and y 10..70 from the lower left. The pixel (110, 60) is inside
    // it and clear of the text's start at (4, 4); counted from the top, the same y would lie near
    // 140, outside the swatch. The tolerance leaves room for rounding to whole colour steps.
    EXPECT_NEAR(inside.blueComponent(), 0.9, 0.02);
    EXPECT_NEAR(inside.redComponent(), 0.1, 0.02);
    // Up in the right corner, beyond both the swatch and the button, which ends at x 250 and y 44.
    Color outside = img->colorAt(300, 190);
    EXPECT_NE(inside, outside);
    w->close();
}

namespace {

class Closer : public Object, public WindowDelegate {
public:
    // Refuses until the test sets allow, so one delegate serves for both answers.
    bool windowShouldClose(Window&) override { return allow; }
    void windowDidBecomeKey(Window&) override { ++becameKey; }
    bool allow = false;
    int becameKey = 0;
};

}   // namespace

TEST_F(WindowTest, SheetsAttachToTheirWindowAndReportTheirEnd) {
    auto parent = make<Window>(Rect(50, 50, 400, 300));
    parent->makeKeyAndOrderFront();
    auto sheet = make<Window>(Rect(0, 0, 200, 100), TitledWindowMask);
    int ended = 0;
    // The handler writes to a local variable by reference, and the test reads it straight after
    // endSheet without processing events: the end has to be reported before that call returns.
    parent->beginSheet(sheet, [&](int code) { ended = code; });
    EXPECT_EQ(parent->attachedSheet(), sheet);
    EXPECT_EQ(sheet->sheetParent(), parent.get());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isKeyWindow());
    parent->endSheet(*sheet, 7);
    EXPECT_EQ(ended, 7);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(parent->attachedSheet());
    // The sheet had taken the key role from its parent; ending it has to give the role back.
    EXPECT_TRUE(parent->isKeyWindow());
    parent->close();
}

TEST_F(WindowTest, TheDelegateDecidesOnClosingAndHearsOfTheKeyRole) {
    auto w = make<Window>(Rect(50, 50, 200, 100));
    auto closer = make<Closer>();
    w->setDelegate(closer);
    w->makeKeyAndOrderFront();
    // Told exactly once, and before makeKeyAndOrderFront returns, as no events are processed in
    // between.
    EXPECT_EQ(closer->becameKey, 1);
    w->performClose();
    // performClose asks the delegate first, and a refusal leaves the window on screen.
    EXPECT_TRUE(w->isVisible());
    closer->allow = true;
    w->performClose();
    EXPECT_FALSE(w->isVisible());
    EXPECT_NE(Application::shared().keyWindow(), w.get());
}

TEST_F(WindowTest, AnAutosavedFrameComesBackForTheNextWindowOfThatName) {
    auto w = make<Window>(Rect(40, 60, 300, 200));
    ASSERT_TRUE(w->setFrameAutosaveName("TestWindowPos"));
    // The frame is set after the name, because taking a name can itself bring in a saved frame.
    // Whatever came with the name is replaced by this one.
    w->setFrame(Rect(70, 80, 320, 240));
    w->orderFront();
    auto twin = make<Window>(Rect(0, 0, 100, 100));
    EXPECT_FALSE(twin->setFrameAutosaveName("TestWindowPos"));   // in use by a visible window
    w->close();
    auto later = make<Window>(Rect(0, 0, 100, 100));
    // The first window is closed but still referenced by w, so it is being closed, not destroyed,
    // that frees the name. Taking it moves the new window from (0, 0, 100, 100) to the saved
    // frame.
    ASSERT_TRUE(later->setFrameAutosaveName("TestWindowPos"));
    EXPECT_EQ(later->frame(), Rect(70, 80, 320, 240));
    EXPECT_EQ(later->stringWithSavedFrame(), "70 80 320 240");
}

// Tab and Shift+Tab go round the window's fields and buttons in their order
// on screen (not the order they were added in), past hidden and disabled
// buttons; Space and Return press the button that has the focus.
TEST_F(WindowTest, TabGoesRoundFieldsAndButtonsAndTheKeysPressTheFocusedButton) {
    auto window = make<Window>(Rect(0, 0, 520, 60));
    std::vector<std::string> pressed;
    // Returning true marks the command as handled; other kinds of event are passed on with false.
    // The list is captured by reference and shows which button was pressed, and how often.
    window->setCommandHandler([&](CommandEvent& e) {
        if (e.kind() != CommandEventKind::Command) return false;
        pressed.push_back(commandText(e.command()));
        return true;
    });
    auto button = [&](double x, const char* title, CommandCode code) {
        auto b = make<Button>(Rect(x, 10, 60, 24));
        b->setTitle(title);
        b->setCommand(code);
        return b;
    };
    auto field = make<TextField>(Rect(10, 10, 80, 24));
    auto a = button(100, "A", commandCode("aaaa")), b = button(170, "B", commandCode("bbbb")),
         c = button(240, "C", commandCode("cccc"));
    auto hidden = button(310, "Hidden", commandCode("hidn")), disabled = button(380, "Off", commandCode("off "));
    hidden->setHidden(true);
    disabled->setEnabled(false);
    // Added in a shuffled order, while on screen they run field, A, B, C, Hidden, Off from left to
    // right. A Tab order taken from the order of adding would fail the checks below.
    for (const Ref<View>& v : std::vector<Ref<View>>{c, disabled, field, b, hidden, a})
        window->contentView()->addSubview(v);
    // A is the default so that Return on B can tell the two apart: "aaaa" would mean that the
    // focus was ignored.
    window->setDefaultButton(a);
    window->makeKeyAndOrderFront();
    // Selecting the text also makes the field the first responder, which is where the round
    // starts.
    field->selectText();
    ASSERT_EQ(window->firstResponder(), field.get());

    QWidget* widget = detail::WindowAccess::widget(*window);
    auto tab = [&](bool back) {
        // Keys go to the widget that holds the focus inside the window, or to the window's own
        // widget when none does.
        QWidget* target = widget->focusWidget() ? widget->focusWidget() : widget;
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, so sending Key_Tab with Shift
        // would not be the same event.
        QTest::keyClick(target, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        Application::shared().processEvents();
        return window->firstResponder();
    };
    EXPECT_EQ(tab(false), a.get());
    EXPECT_EQ(tab(false), b.get());
    EXPECT_EQ(tab(false), c.get());
    EXPECT_EQ(tab(false), field.get()) << "after the last button the first field again";
    // Backwards from the field wraps round to C, past Off and Hidden; the next step leaves the
    // focus on B for the key presses below.
    EXPECT_EQ(tab(true), c.get());
    EXPECT_EQ(tab(true), b.get());

    // B has the focus: Space and Return press it, not the default button A.
    for (Qt::Key k : {Qt::Key_Space, Qt::Key_Return}) {
        pressed.clear();
        QTest::keyClick(widget, k);
        // The command may arrive some turns after the key, so events are processed until it does.
        // The limit of 100 turns makes a missing command a failed check instead of an endless
        // wait.
        for (int i = 0; i < 100 && pressed.empty(); ++i) Application::shared().processEvents();
        EXPECT_EQ(pressed, std::vector<std::string>{"bbbb"}) << "key " << int(k);
    }
    window->close();
}

// A check box with the focus: Space turns it, Return leaves it as it is and
// presses the window's default button.
TEST_F(WindowTest, ReturnOnAFocusedCheckBoxPressesTheDefaultButton) {
    auto window = make<Window>(Rect(0, 0, 300, 60));
    std::vector<std::string> pressed;
    window->setCommandHandler([&](CommandEvent& e) {
        if (e.kind() != CommandEventKind::Command) return false;
        pressed.push_back(commandText(e.command()));
        return true;
    });
    // The box has no command of its own set, so what lands in the list comes from the OK button.
    auto box = make<Button>(Rect(10, 10, 120, 24));
    box->setButtonType(ButtonType::Switch);
    box->setTitle("Passive mode");
    auto ok = make<Button>(Rect(200, 10, 60, 24));
    ok->setTitle("OK");
    ok->setCommand(commandCode("okok"));
    window->contentView()->addSubview(box);
    window->contentView()->addSubview(ok);
    window->setDefaultButton(ok);
    window->makeKeyAndOrderFront();
    window->makeFirstResponder(box.get());
    QWidget* widget = detail::WindowAccess::widget(*window);

    QTest::keyClick(widget, Qt::Key_Space);
    Application::shared().processEvents();
    EXPECT_EQ(box->state(), 1) << "Space turns the box on";
    // Space belongs to the box alone and must not reach the default button as well.
    EXPECT_TRUE(pressed.empty());

    QTest::keyClick(widget, Qt::Key_Return);
    for (int i = 0; i < 100 && pressed.empty(); ++i) Application::shared().processEvents();
    EXPECT_EQ(pressed, std::vector<std::string>{"okok"});
    EXPECT_EQ(box->state(), 1) << "Return leaves the box as it is";
    window->close();
}

// A list made the window's first responder by the program (as after a
// dialog closes) takes the keys in its own widget at once, as after a click,
// and Tab goes from it to the next view and back.
TEST_F(WindowTest, AListMadeFirstResponderTakesTheKeysAtOnce) {
    auto window = make<Window>(Rect(0, 0, 400, 200));
    auto list = make<DataBrowser>(Rect(10, 40, 200, 150));
    auto ok = make<Button>(Rect(300, 10, 80, 24));
    ok->setTitle("OK");
    window->contentView()->addSubview(ok);
    window->contentView()->addSubview(list);
    window->makeKeyAndOrderFront();
    QWidget* widget = detail::WindowAccess::widget(*window);
    // The Qt widget that stands for the list, needed to tell focus inside the list from focus
    // elsewhere in the window.
    QWidget* listWidget = detail::ViewAccess::widgetOf(*list);
    ASSERT_TRUE(window->makeFirstResponder(list.get()));
    ASSERT_NE(widget->focusWidget(), nullptr);
    // isAncestorOf does not count the widget itself, so the focus has to sit in a widget within
    // the list's.
    EXPECT_TRUE(listWidget->isAncestorOf(widget->focusWidget())) << "the list's own widget has the keys";

    QTest::keyClick(widget->focusWidget(), Qt::Key_Tab);
    Application::shared().processEvents();
    // The first responder has to follow when Qt moves the focus, not only the other way round.
    EXPECT_NE(window->firstResponder(), list.get());
    QTest::keyClick(widget->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    Application::shared().processEvents();
    EXPECT_EQ(window->firstResponder(), list.get());
    EXPECT_TRUE(listWidget->isAncestorOf(widget->focusWidget()));
    window->close();
}

// A picture button (no bezel) reached by the keyboard shows a focus frame
// around its picture, as a push button does inside its bezel.
TEST_F(WindowTest, APictureButtonWithTheFocusShowsAFrame) {
    auto window = make<Window>(Rect(0, 0, 200, 80));
    auto picture = std::make_shared<Image>(Size{24, 24});
    picture->draw([](GraphicsContext& c) { c.fillRect(Rect(0, 0, 24, 24), Color::rgb(0.8, 0.1, 0.1)); });
    // The 24 by 24 picture is centred in 40 by 40, which leaves (40 - 24) / 2 = 8 on each side for
    // the frame.
    auto button = make<Button>(Rect(20, 20, 40, 40));
    button->setBordered(false);
    button->setImage(picture);
    button->setImagePosition(ImagePosition::ImageOnly);
    auto other = make<Button>(Rect(100, 20, 80, 24));
    other->setTitle("OK");
    window->contentView()->addSubview(button);
    window->contentView()->addSubview(other);
    window->makeKeyAndOrderFront();
    // The focus starts on the other button, so the first snapshot shows the picture button without
    // it. Only the focus changes before the second.
    window->makeFirstResponder(other.get());
    Application::shared().processEvents();
    auto before = window->snapshot();
    window->makeFirstResponder(button.get());
    button->setNeedsDisplay();
    Application::shared().processEvents();
    auto after = window->snapshot();
    ASSERT_TRUE(before && after);
    // The ring between the button's edge and its picture (x 20..60, y 20..60
    // from the lower left; the picture is 28..52).
    int changed = 0, pictureChanged = 0;
    for (int y = 20; y < 60; ++y)
        for (int x = 20; x < 60; ++x) {
            // Taken two pixels inside the picture's edges at 28 and 52, so a frame that touches
            // the edge counts as ring and not as a change to the picture.
            bool inPicture = x >= 30 && x < 50 && y >= 30 && y < 50;
            if (before->colorAt(x, y) == after->colorAt(x, y)) continue;
            (inPicture ? pictureChanged : changed)++;
        }
    EXPECT_GT(changed, 20) << "a frame is drawn around the picture";
    EXPECT_EQ(pictureChanged, 0) << "the picture itself stays as it is";
    window->close();
}

// Alt and a letter reach every button and labelled field of a window: the
// letters are distinct, none is one the menu bar's titles take, the titles
// stay as they were, and the letter is drawn underlined.
TEST_F(WindowTest, AltAndAnUnderlinedLetterReachButtonsAndLabelledFields) {
    // Menus that take the initials of Cancel, OK and Host.
    auto main = make<Menu>("Main");
    // With C, O and H taken by the menus, Cancel, OK and Host cannot simply use their initials.
    for (const char* title : {"Connect", "Options", "Help"}) main->addItem(title)->setSubmenu(make<Menu>());
    Application::shared().setMainMenu(main);
    auto window = make<Window>(Rect(0, 0, 420, 160));
    std::vector<std::string> pressed;
    window->setCommandHandler([&](CommandEvent& e) {
        if (e.kind() != CommandEventKind::Command) return false;
        pressed.push_back(commandText(e.command()));
        return true;
    });
    // Plain text with no editing, border or background: a label. It shares its y with the field to
    // its right, and the test expects its letter to lead there.
    auto label = [&](double y, const char* text) {
        auto l = make<TextField>(Rect(10, y, 70, 20));
        l->setStringValue(text);
        l->setEditable(false);
        l->setBezeled(false);
        l->setBordered(false);
        l->setDrawsBackground(false);
        window->contentView()->addSubview(l);
        return l;
    };
    auto field = [&](double y) {
        auto f = make<TextField>(Rect(90, y, 200, 22));
        window->contentView()->addSubview(f);
        return f;
    };
    auto hostLabel = label(120, "Host:"), userLabel = label(90, "User:");
    auto host = field(120), user = field(90);
    auto box = make<Button>(Rect(90, 60, 200, 22));
    box->setButtonType(ButtonType::Switch);
    box->setTitle("Passive & quiet");
    auto cancel = make<Button>(Rect(220, 10, 90, 24)), ok = make<Button>(Rect(320, 10, 90, 24));
    cancel->setTitle("Cancel");
    cancel->setCommand(commandCode("cncl"));
    ok->setTitle("OK");
    ok->setCommand(commandCode("okok"));
    for (const Ref<View>& v : std::vector<Ref<View>>{box, cancel, ok}) window->contentView()->addSubview(v);
    window->makeKeyAndOrderFront();
    QWidget* widget = detail::WindowAccess::widget(*window);
    // Qt gives the keyboard focus only to widgets of the active window, so the window is made
    // active before keys are sent.
    QApplication::setActiveWindow(widget);
    Application::shared().processEvents();

    // The menu bar's titles' letters (Alt opens those menus).
    QString barLetters;
    // Without a menu bar the set of its letters would be empty and the check against it would pass
    // for nothing.
    ASSERT_TRUE(static_cast<detail::WindowWidget*>(widget)->menuBar());
    if (auto* bar = static_cast<detail::WindowWidget*>(widget)->menuBar())
        for (QAction* a : bar->actions())
            if (qsizetype at = a->text().indexOf(QLatin1Char('&')); at >= 0 && at + 1 < a->text().size())
                barLetters += a->text()[at + 1].toLower();

    // The labels stand here for their fields, since the letter is in the label's text. Each text
    // is repeated to look up the letter by its index.
    std::vector<std::pair<Control*, std::string>> reached{{hostLabel.get(), "Host:"},
                                                          {userLabel.get(), "User:"},
                                                          {box.get(), "Passive & quiet"},
                                                          {cancel.get(), "Cancel"},
                                                          {ok.get(), "OK"}};
    std::string letters;
    // Gives the letter in lower case, so that letters differing only in case count as the same. An
    // index outside the text gives '?' after the failure is noted, and the test goes on.
    auto letterOf = [&](Control& c, const std::string& text) {
        int i = c.cell()->mnemonicIndex();
        EXPECT_GE(i, 0) << text << " has a letter";
        return i >= 0 && i < int(text.size()) ? char(std::tolower(text[size_t(i)])) : '?';
    };
    for (auto& [c, text] : reached) {
        char l = letterOf(*c, text);
        // The letter is added to the set only after this check, so each control is compared with
        // those before it. Cancel, for one, could take its 'a' if neither the bar nor an earlier
        // control has it.
        EXPECT_EQ(letters.find(l), std::string::npos) << text << " shares its letter " << l;
        EXPECT_FALSE(barLetters.contains(QChar(l))) << text << " takes the menu bar's letter " << l;
        letters += l;
    }
    // The "&" in this title is ordinary text and must survive, although Qt uses that character to
    // mark a letter.
    EXPECT_EQ(box->title(), "Passive & quiet");
    EXPECT_EQ(hostLabel->stringValue(), "Host:");

    auto alt = [&](Control& c, const std::string& text) {
        char l = letterOf(c, text);
        QWidget* target = widget->focusWidget() ? widget->focusWidget() : widget;
        // Qt's letter keys are numbered in a row from Key_A, so 'n' gives Key_A + 13, which is
        // Key_N. This holds for a to z only.
        QTest::keyClick(target, Qt::Key(Qt::Key_A + (l - 'a')), Qt::AltModifier);
        Application::shared().processEvents();
    };
    alt(*userLabel, "User:");
    EXPECT_EQ(window->firstResponder(), user.get()) << "the label's letter puts the keyboard in its field";
    // Typing goes to whichever widget has the focus, so the text shows that the real keyboard
    // focus moved, not just the first responder. An exact "anna" also rules out a stray letter
    // from the Alt press.
    QTest::keyClicks(widget->focusWidget(), "anna");
    Application::shared().processEvents();
    EXPECT_EQ(user->stringValue(), "anna") << "the letter is not typed into the field";
    alt(*hostLabel, "Host:");
    EXPECT_EQ(window->firstResponder(), host.get());
    alt(*box, "Passive & quiet");
    // One press turns the box once: a letter handled twice would leave it at 0 again.
    EXPECT_EQ(box->state(), 1) << "the check box turns";
    alt(*cancel, "Cancel");
    for (int i = 0; i < 100 && pressed.empty(); ++i) Application::shared().processEvents();
    EXPECT_EQ(pressed, std::vector<std::string>{"cncl"});

    // The underline: the button drawn without its letter differs.
    auto with = window->snapshot();
    int index = ok->cell()->mnemonicIndex();
    // An index of -1 means no letter. The old index is put back after the second snapshot.
    ok->cell()->setMnemonicIndex(-1);
    ok->setNeedsDisplay();
    Application::shared().processEvents();
    auto without = window->snapshot();
    ok->cell()->setMnemonicIndex(index);
    int differ = 0;
    // Only the OK button's own area, 90 by 24 from (320, 10), is compared. Title and focus are
    // left alone between the snapshots, so the underline is what should differ.
    for (int y = 10; y < 34; ++y)
        for (int x = 320; x < 410; ++x) differ += with->colorAt(x, y) != without->colorAt(x, y);
    EXPECT_GT(differ, 2) << "the letter of OK is underlined";
    window->close();
    // The application outlives the test, and a menu left in place would take letters and window
    // height from later ones.
    Application::shared().setMainMenu(nullptr);
}
