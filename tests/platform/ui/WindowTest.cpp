#include "UiTesting.h"

#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <filesystem>

using namespace platform;
using namespace platform::ui;

namespace {

class Swatch : public View {
public:
    using View::View;
    void drawRect(GraphicsContext& c, const Rect&) override {
        c.fillRect(bounds(), Color::rgb(0.1, 0.4, 0.9));
        c.drawString("Hello", Point{4, 4}, Font::systemFont(12), Color::whiteColor());
    }
};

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

    std::string path = std::filesystem::temp_directory_path() / ("window-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(w->writePNG(path));
    auto img = Image::fromFile(path);
    if (!std::getenv("KEEP_PNG"))
        std::filesystem::remove(path);
    else
        std::printf("%s\n", path.c_str());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelsWide(), 320);
    EXPECT_EQ(img->pixelsHigh(), 200);
    // The swatch is where its frame says (origin lower left) and the rest differs.
    Color inside = img->colorAt(110, 60);
    EXPECT_NEAR(inside.blueComponent(), 0.9, 0.02);
    EXPECT_NEAR(inside.redComponent(), 0.1, 0.02);
    Color outside = img->colorAt(300, 190);
    EXPECT_NE(inside, outside);
    w->close();
}

namespace {

class Closer : public Object, public WindowDelegate {
public:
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
    parent->beginSheet(sheet, [&](int code) { ended = code; });
    EXPECT_EQ(parent->attachedSheet(), sheet);
    EXPECT_EQ(sheet->sheetParent(), parent.get());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isKeyWindow());
    parent->endSheet(*sheet, 7);
    EXPECT_EQ(ended, 7);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(parent->attachedSheet());
    EXPECT_TRUE(parent->isKeyWindow());
    parent->close();
}

TEST_F(WindowTest, TheDelegateDecidesOnClosingAndHearsOfTheKeyRole) {
    auto w = make<Window>(Rect(50, 50, 200, 100));
    auto closer = make<Closer>();
    w->setDelegate(closer);
    w->makeKeyAndOrderFront();
    EXPECT_EQ(closer->becameKey, 1);
    w->performClose();
    EXPECT_TRUE(w->isVisible());
    closer->allow = true;
    w->performClose();
    EXPECT_FALSE(w->isVisible());
    EXPECT_NE(Application::shared().keyWindow(), w.get());
}

TEST_F(WindowTest, AnAutosavedFrameComesBackForTheNextWindowOfThatName) {
    auto w = make<Window>(Rect(40, 60, 300, 200));
    ASSERT_TRUE(w->setFrameAutosaveName("TestWindowPos"));
    w->setFrame(Rect(70, 80, 320, 240));
    w->orderFront();
    auto twin = make<Window>(Rect(0, 0, 100, 100));
    EXPECT_FALSE(twin->setFrameAutosaveName("TestWindowPos"));   // in use by a visible window
    w->close();
    auto later = make<Window>(Rect(0, 0, 100, 100));
    ASSERT_TRUE(later->setFrameAutosaveName("TestWindowPos"));
    EXPECT_EQ(later->frame(), Rect(70, 80, 320, 240));
    EXPECT_EQ(later->stringWithSavedFrame(), "70 80 320 240");
}
