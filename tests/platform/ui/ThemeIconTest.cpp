// Icons of an icon theme laid out in a temporary data folder: the folder of
// the size asked for, else the nearest size; SVG drawings rendered at the
// size; the themes a theme inherits, then "hicolor", then the pixmaps
// folder; absolute Icon paths; MIME types by their icon and generic icon.
#include "UiTesting.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ThemeIcon.h"
#include "support/ScratchFolder.h"
#include "support/OwnDesktop.h"

#include <QIcon>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace {

using platform::Ref;
using platform::ui::Color;
using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::Size;
using platform::ui::themeIconForMimeType;
using platform::ui::themeIconNamed;

// Builds a small icon theme, its parent theme and a pixmaps folder under the scratch folder, and
// points the environment and Qt's theme name at them. Both are state of the whole process, so
// TearDown puts them back.
class ThemeIconTest : public testsupport::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        uitest::useOffscreen();
        platform::ui::Application::shared().processEvents();
        set("HOME", dir + "/home");
        set("XDG_DATA_HOME", dir + "/data");
        set("XDG_DATA_DIRS", dir + "/sys:" + testsupport::OwnSystemData());
        // Read before the switch to the test theme, since afterwards the old name would be lost.
        savedTheme_ = QIcon::themeName();
        QIcon::setThemeName("ty-test");
        const std::string theme = dir + "/data/icons/ty-test";
        write(theme + "/index.theme", "[Icon Theme]\nName=Test\nInherits=ty-parent\n"
                                      "Directories=16x16/apps,48x48/apps,scalable/apps,48x48/mimetypes\n\n"
                                      "[16x16/apps]\nSize=16\nType=Fixed\n\n"
                                      "[48x48/apps]\nSize=48\nType=Fixed\n\n"
                                      "[scalable/apps]\nSize=64\nType=Scalable\nMinSize=8\nMaxSize=512\n\n"
                                      "[48x48/mimetypes]\nSize=48\nType=Threshold\n");
        // The parent theme lives in the system data folder.
        write(dir + "/sys/icons/ty-parent/index.theme",
              "[Icon Theme]\nName=Parent\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Fixed\n");
        // The same icon name gets blue at 16 and red at 48, so the colour of a result tells which
        // folder it was taken from.
        png(theme + "/16x16/apps/ty-app.png", 16, Color::blue());
        png(theme + "/48x48/apps/ty-app.png", 48, Color::red());
        // The rectangle fills the whole view box, so the middle pixel is green at whatever size
        // the drawing is rendered.
        write(theme + "/scalable/apps/ty-drawing.svg",
              "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 10 10'>"
              "<rect x='0' y='0' width='10' height='10' fill='#00ff00'/></svg>");
        png(dir + "/sys/icons/ty-parent/32x32/apps/ty-inherited.png", 32, Color::red());
        png(dir + "/sys/pixmaps/ty-pixmap.png", 24, Color::blue());
        // Lies outside both themes and the pixmaps folder, so only an absolute path reaches it.
        png(dir + "/elsewhere/own.png", 20, Color::red());
        // A MIME type's icon name is the type with its slash turned into a dash. Text documents
        // get an icon of their own here, while spreadsheets get only the generic one, which forces
        // the fallback.
        png(theme + "/48x48/mimetypes/application-vnd.oasis.opendocument.text.png", 48, Color::blue());
        png(theme + "/48x48/mimetypes/x-office-spreadsheet.png", 48, Color::red());
    }
    void TearDown() override {
        QIcon::setThemeName(savedTheme_);
        // An empty optional marks a variable that did not exist before; it is unset again, because
        // an empty value is not the same as none.
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        ScratchFolder::TearDown();
    }

    // Overwrites an environment variable and remembers what it held. Use it once per name in a
    // test: a second call would save the first test value over the original one.
    void set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied into a string before setenv runs, since the pointer from getenv
        // may not outlive that call.
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Creates the missing parent folders first, because ofstream does not. The temporary stream
    // closes at the end of its statement, so the file can be read as soon as this returns.
    static void write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }
    static void png(const std::string& path, int side, const Color& color) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        Image image(Size{double(side), double(side)});
        image.draw([&](platform::ui::GraphicsContext& c) { c.fillRect(Rect(0, 0, side, side), color); });
        ASSERT_TRUE(image.writePNG(path));
    }
    // The colour in the middle of the icon, as one letter.
    static char middle(const Ref<Image>& image) {
        // Halving gives the centre: a 48 pixel icon is read at (24, 24), well away from edges that
        // scaling might blend.
        const Color c = image->colorAt(image->pixelsWide() / 2, image->pixelsHigh() / 2);
        // Transparency is tested first, as the colour of a see-through pixel says nothing.
        if (c.alphaComponent() < 0.5) return '-';
        // The limits 0.8 and 0.2 leave room for rounding and scaling, while a mixture of the test
        // colours falls through to '?'.
        if (c.redComponent() > 0.8 && c.greenComponent() < 0.2) return 'r';
        if (c.greenComponent() > 0.8 && c.redComponent() < 0.2) return 'g';
        if (c.blueComponent() > 0.8 && c.redComponent() < 0.2) return 'b';
        return '?';
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
    QString savedTheme_;
};

TEST_F(ThemeIconTest, NamesFoundBySizeThemeAndFallbacks) {
    struct Case {
        std::string icon;
        int size;
        char colour;   // '0': none
        int pixels;
    };
    // Size 40 is 8 away from 48 but 24 from 16, so red wins; size 20 is 4 away from 16 and 28 from
    // 48, so blue wins. In both rows the result has the size asked for, not that of the file.
    const Case cases[] = {
        {"ty-app", 48, 'r', 48},   // the folder of that size
        {"ty-app", 16, 'b', 16},
        {"ty-app", 40, 'r', 40},   // the nearest size, scaled
        {"ty-app", 20, 'b', 20},
        {"ty-drawing", 64, 'g', 64},   // a drawing, rendered at the size
        {"ty-drawing", 128, 'g', 128},
        {"ty-inherited", 32, 'r', 32},   // from the inherited theme
        {"ty-pixmap", 24, 'b', 24},      // from the pixmaps folder
        {"own", 32, '0', 0},             // not in any theme
        {"ty-missing", 32, '0', 0},
        {"../ty-test/48x48/apps/ty-app", 48, '0', 0},   // a name never leaves the theme folders
        {"", 32, '0', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon + " at " + std::to_string(c.size));
        auto image = themeIconNamed(c.icon, c.size);
        // Rows without an icon end here, since the checks below would dereference a null image.
        if (c.colour == '0') {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(middle(image), c.colour);
        EXPECT_EQ(image->pixelsWide(), c.pixels);
        EXPECT_EQ(image->pixelsHigh(), c.pixels);
    }
}

TEST_F(ThemeIconTest, AbsolutePathsAreReadAsTheyAre) {
    // The file is 20 pixels wide and 32 are asked for, so a picture given by path is scaled as
    // well.
    auto image = themeIconNamed(dir + "/elsewhere/own.png", 32);
    ASSERT_TRUE(image);
    EXPECT_EQ(middle(image), 'r');
    EXPECT_EQ(image->pixelsWide(), 32);
    EXPECT_FALSE(themeIconNamed(dir + "/elsewhere/none.png", 32));
    // This file exists but cannot be decoded, and the answer is null just as for a missing one.
    write(dir + "/elsewhere/broken.png", "not a picture");
    EXPECT_FALSE(themeIconNamed(dir + "/elsewhere/broken.png", 32));
}

TEST_F(ThemeIconTest, MimeTypesByTheirIconThenTheirGenericIcon) {
    // Blue is the colour of the type's own icon; red would mean that a generic one had been taken.
    auto text = themeIconForMimeType("application/vnd.oasis.opendocument.text", 48);
    ASSERT_TRUE(text);
    EXPECT_EQ(middle(text), 'b');
    // No icon of its own in the theme: the generic one of spreadsheets.
    auto sheet = themeIconForMimeType("application/vnd.oasis.opendocument.spreadsheet", 48);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(middle(sheet), 'r');
    EXPECT_FALSE(themeIconForMimeType("no/such-type", 48));
}

}   // namespace
