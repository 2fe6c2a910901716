// The icon service on a temporary desktop: the package test, document icons
// (the user's choice, the first entry with an icon, failures remembered),
// application icons from desktop entries and the icon theme, the user's
// choices moving or inserting applications and saving, the default open
// application, and the set-up that runs the application search.
#include "tessaray/filetypes/ImageServer.h"

#include "tessaray/model/TYAppControllerBase.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/workspace/DesktopEntries.h"
#include "platform/workspace/XdgSandbox.h"
#include "tessaray/views/TYViewerGlobals.h"

namespace tessaray {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Ref;
using platform::Value;
using platform::ui::Color;
using platform::ui::Image;

Value appEntry(const std::string& name, const std::string& path, const std::string& icon = "") {
    Value entry = Value::dictionary({{kTYIconEntryAppName, Value(name)}, {kTYIconEntryAppPath, Value(path)}});
    if (!icon.empty()) entry.set(kTYIconEntryIconPath, Value(icon));
    return entry;
}

Value tableEntry(std::initializer_list<Value> apps) {
    return Value::dictionary({{kTYIconEntryAppList, Value(Array(apps))}});
}

std::vector<std::string> paths(const std::string& extension) {
    std::vector<std::string> out;
    for (const auto& e : suffixDict[extension][kTYIconEntryAppList].asArray())
        out.push_back(e[kTYIconEntryAppPath].stringValue());
    return out;
}

class ImageServerTest : public workspacetest::XdgSandbox {
protected:
    void SetUp() override {
        XdgSandbox::SetUp();
        setVariable("QT_QPA_PLATFORM", "offscreen");
        if (platform::mainBundle().name() != "tessaray") platform::Bundle::setUpMain("tessaray");
        ImageServer::resetClass();
        TYImage::flushCache();
        resetViewerGlobals();
        tyGlobals().appDefaults.clear();
        ImageServer::suffixInfoSaver() = [this] { ++saves; };
        // An icon theme of the temporary desktop.
        writeFile(dataHome + "/icons/hicolor/index.theme",
                  "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
    }
    void TearDown() override {
        ImageServer::resetClass();
        TYImage::flushCache();
        resetViewerGlobals();
        tyGlobals().appDefaults.clear();
        platform::standardUserDefaults().remove("TYIgnoreDotCom");
        platform::standardUserDefaults().remove("TYDefaultOpenApp");
        XdgSandbox::TearDown();
    }

    static void png(const std::string& path, int side, const Color& color) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        Image image(platform::ui::Size{double(side), double(side)});
        image.draw([&](platform::ui::GraphicsContext& c) { c.fillRect(platform::ui::Rect(0, 0, side, side), color); });
        ASSERT_TRUE(image.writePNG(path));
    }
    static bool isRed(const Ref<TYImage>& icon) {
        if (!icon || !icon->image()) return false;
        const Color c = icon->image()->colorAt(icon->image()->pixelsWide() / 2, icon->image()->pixelsHigh() / 2);
        return c.redComponent() > 0.8 && c.blueComponent() < 0.2 && c.alphaComponent() > 0.8;
    }
    static bool isBlue(const Ref<TYImage>& icon) {
        if (!icon || !icon->image()) return false;
        const Color c = icon->image()->colorAt(icon->image()->pixelsWide() / 2, icon->image()->pixelsHigh() / 2);
        return c.blueComponent() > 0.8 && c.redComponent() < 0.2 && c.alphaComponent() > 0.8;
    }
    static void choose(const std::string& extension, const Value& entry) {
        tyGlobals().appDefaults[kTYSuffixDefaults].set(extension, entry);
    }

    int saves = 0;
};

TEST_F(ImageServerTest, PackageTest) {
    suffixDict["pages"] = tableEntry({appEntry("Pages", "/apps/Pages.app")});
    suffixDict["com"] = tableEntry({appEntry("Runner", "/apps/Runner.app")});
    suffixDict["bin"] = tableEntry({appEntry("Stuffer", "/apps/Stuffer.app")});   // in the MacBinary table
    suffixDict["d"] = tableEntry({appEntry("editor", dataHome + "/applications/editor.desktop")});
    choose("keynote", appEntry("Keynote", "/apps/Keynote.app"));
    choose("xyzzy", appEntry("editor", dataHome + "/applications/editor.desktop"));

    struct Case {
        std::string extension;
        bool folder, ignoreDotCom, expected;
    };
    const Case cases[] = {
        {"", true, false, false},        {"app", true, false, true},
        {"APP", true, false, true},      {"app", false, false, true},
        {"com", true, true, false},      {"COM", false, true, false},
        {"com", true, false, true},      {"bin", true, false, false},   // a MacBinary extension on a folder
        {"bin", false, false, true},     {"BIN", true, false, false},
        {"pages", true, false, true},    {"PaGeS", true, false, true},   // upper case answers as lower case
        {"keynote", true, false, true},                                  // the user's choice alone
        {"numbers", true, false, false}, {"d", false, false, true},
        {"d", true, false, false},   // "conf.d": a desktop entry opens files, not folders
        {"xyzzy", true, false, false},   {"xyzzy", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension + (c.folder ? " folder" : " file") + (c.ignoreDotCom ? " ignoring .com" : ""));
        platform::standardUserDefaults().set("TYIgnoreDotCom", Value(c.ignoreDotCom ? "YES" : "NO"));
        EXPECT_EQ(ImageServer::isKnownExtension(c.extension, c.folder), c.expected);
    }
}

TEST_F(ImageServerTest, DocumentIconsOfTheChoiceAndOfTheFirstEntryWithAnIcon) {
    viewerGlobals().tyImageSize = 40;
    png(dir + "/icons/red.png", 64, Color::red());
    png(dir + "/icons/blue.png", 64, Color::blue());
    suffixDict["rtf"] = tableEntry({appEntry("Plain", "/apps/Plain.app"),
                                    appEntry("Writer", "/apps/Writer.app", dir + "/icons/red.png"),
                                    appEntry("Other", "/apps/Other.app", dir + "/icons/blue.png")});
    auto icon = ImageServer::imageForExtension("rtf", false);
    EXPECT_TRUE(isRed(icon));
    ASSERT_TRUE(icon);
    EXPECT_DOUBLE_EQ(icon->image()->size().width, 40);   // scaled to the icon size
    // Cached under the icon file: the same wrapper for every extension that uses it.
    EXPECT_EQ(ImageServer::imageForExtension("RTF", false), icon);
    EXPECT_EQ(TYImage::imageDictionary().at(dir + "/icons/red.png"), icon);

    // The user's choice wins, in any case of the extension.
    choose("rtf", appEntry("Other", "/apps/Other.app", dir + "/icons/blue.png"));
    EXPECT_TRUE(isBlue(ImageServer::imageForExtension("rtf", false)));
    EXPECT_TRUE(isBlue(ImageServer::imageForExtension("Rtf", false)));
    // A choice without an icon file: no document icon (the model uses its own).
    choose("rtf", appEntry("Plain", "/apps/Plain.app"));
    EXPECT_FALSE(ImageServer::imageForExtension("rtf", false));

    // No entry with an icon, no list, no table entry, a MacBinary folder.
    suffixDict["txt"] = tableEntry({appEntry("Plain", "/apps/Plain.app")});
    suffixDict["gif"] = Value::dictionary({});
    suffixDict["bin"] = tableEntry({appEntry("Writer", "/apps/Writer.app", dir + "/icons/red.png")});
    EXPECT_FALSE(ImageServer::imageForExtension("txt", false));
    EXPECT_FALSE(ImageServer::imageForExtension("gif", false));
    EXPECT_FALSE(ImageServer::imageForExtension("zzz", false));
    EXPECT_FALSE(ImageServer::imageForExtension("", false));
    EXPECT_FALSE(ImageServer::imageForExtension("bin", true));
    EXPECT_TRUE(isRed(ImageServer::imageForExtension("bin", false)));
}

TEST_F(ImageServerTest, AFailedIconFileStaysFailedAfterItIsReplaced) {
    const std::string path = dir + "/icons/late.png";
    suffixDict["late"] = tableEntry({appEntry("Late", "/apps/Late.app", path)});
    EXPECT_FALSE(ImageServer::imageForExtension("late", false));
    ASSERT_TRUE(TYImage::imageDictionary().count(path));
    png(path, 32, Color::red());
    EXPECT_FALSE(ImageServer::imageForExtension("late", false));
    // Another path to the same picture is read.
    std::filesystem::copy_file(path, dir + "/icons/copy.png");
    suffixDict["copy"] = tableEntry({appEntry("Copy", "/apps/Copy.app", dir + "/icons/copy.png")});
    EXPECT_TRUE(isRed(ImageServer::imageForExtension("copy", false)));
}

TEST_F(ImageServerTest, ApplicationIconsFromTheDesktopEntryAndTheTheme) {
    png(dataHome + "/icons/hicolor/48x48/apps/ty-recorder.png", 48, Color::red());
    const std::string recorder = addApplication("org.example.Recorder.desktop", "true %f", "Icon=ty-recorder\n");
    // An entry found by its Name:
    writeFile(dataHome + "/applications/rec.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=true %f\nIcon=ty-recorder\n");
    viewerGlobals().tyImageSize = 32;

    // By path.
    auto byPath = ImageServer::imageForApp("org.example.Recorder", recorder);
    EXPECT_TRUE(isRed(byPath));
    ASSERT_TRUE(byPath);
    EXPECT_DOUBLE_EQ(byPath->image()->size().width, 32);
    // By name only: the ".app" ending is dropped before the workspace is asked.
    EXPECT_TRUE(isRed(ImageServer::imageForApp("Recorder.app", "")));
    std::vector<std::string> asked;
    ImageServer::applicationPath() = [&](const std::string& name) {
        asked.push_back(name);
        return std::string();
    };
    EXPECT_FALSE(ImageServer::imageForApp("Missing.app", ""));
    EXPECT_EQ(asked, std::vector<std::string>{"Missing"});
    ImageServer::applicationPath() = platform::fullPathForApplication;
    // A relative path loses what comes before its first "/".
    EXPECT_TRUE(isRed(ImageServer::imageForApp("x", "somewhere" + recorder)));
    // Nothing at the path: the unknown icon.
    EXPECT_EQ(ImageServer::imageForApp("Gone", dir + "/gone.desktop"), TYImage::defaultUnknownIcon());

    // The icon of a local path is the workspace's; none for nothing there.
    EXPECT_TRUE(isRed(ImageServer::imageForPath(recorder)));
    EXPECT_FALSE(ImageServer::imageForPath(dir + "/gone"));
    EXPECT_FALSE(ImageServer::imageForPath(""));
}

TEST_F(ImageServerTest, ChoicesMoveOrInsertAndAlwaysSave) {
    const Value a = appEntry("A", "/apps/A.app"), b = appEntry("B", "/apps/B.app"), c = appEntry("C", "/apps/C.app");
    struct Case {
        std::string extension;
        Value chosen;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"txt", c, {"/apps/C.app", "/apps/A.app", "/apps/B.app"}},   // moved to the front
        {"TXT",
         appEntry("D", "/apps/D.app"),
         {"/apps/D.app", "/apps/A.app", "/apps/B.app", "/apps/C.app"}},   // inserted
        {"txt", a, {"/apps/A.app", "/apps/B.app", "/apps/C.app"}},        // already first: no change
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.extension + " " + k.chosen[kTYIconEntryAppName].stringValue());
        suffixDict["txt"] = tableEntry({a, b, c});
        saves = 0;
        ImageServer::setDefaultDict(k.chosen.asDictionary(), "", k.extension);
        EXPECT_EQ(paths("txt"), k.expected);
        EXPECT_EQ(tyGlobals().appDefaults[kTYSuffixDefaults]["txt"], k.chosen);
        EXPECT_EQ(saves, 1);
    }
    // An extension without a table entry: only the choice is recorded.
    saves = 0;
    ImageServer::setDefaultDict(a.asDictionary(), "", "new");
    EXPECT_FALSE(suffixDict.count("new"));
    EXPECT_EQ(tyGlobals().appDefaults[kTYSuffixDefaults]["new"], a);
    EXPECT_EQ(saves, 1);
    // No extension: nothing at all.
    ImageServer::setDefaultDict(a.asDictionary(), "", "");
    EXPECT_EQ(saves, 1);

    // By application path: the name without ".app".
    suffixDict["txt"] = tableEntry({a, b, c});
    ImageServer::setDefaultApp("/apps/B.app", "Txt");
    EXPECT_EQ(paths("txt"), (std::vector<std::string>{"/apps/B.app", "/apps/A.app", "/apps/C.app"}));
    EXPECT_EQ(tyGlobals().appDefaults[kTYSuffixDefaults]["txt"][kTYIconEntryAppName].stringValue(), "B");
}

TEST_F(ImageServerTest, DefaultOpenApplication) {
    const std::string editor = addApplication("ty-editor.desktop", "true %f", "MimeType=text/plain;\n");
    writeFile(configHome + "/mimeapps.list", "[Default Applications]\ntext/plain=ty-editor.desktop\n");
    suffixDict["txt"] = tableEntry({appEntry("Writer", "/apps/Writer.app"), appEntry("editor", editor)});
    suffixDict["omni"] = tableEntry({appEntry("Any", "/apps/Any.app")});
    suffixDict[kTYOmniOpenDicts] = Value(Array{appEntry("Any", "/apps/Any.app")});

    // Empty: the application that opens plain text, as listed in the tables.
    ImageServer::setDefaultOpenDictWithApp("");
    EXPECT_EQ(ImageServer::defaultOpenAppDict().at(kTYIconEntryAppPath).stringValue(), editor);
    EXPECT_EQ(ImageServer::defaultOpenAppDict().at(kTYIconEntryAppName).stringValue(), "editor");
    EXPECT_EQ(suffixDict[kDefaultOpenAppDict], Value(ImageServer::defaultOpenAppDict()));

    struct Case {
        std::string given, path, name;
    };
    const Case cases[] = {
        {"Writer", "/apps/Writer.app", "Writer"},   // a bare name matches by name
        {"/apps/Writer.app", "/apps/Writer.app", "Writer"},
        {"Stranger", "Stranger", "Stranger"},   // no match: the name is its path
        {"/opt/Tool.app", "/opt/Tool.app", "Tool"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        ImageServer::setDefaultOpenDictWithApp(c.given);
        EXPECT_EQ(ImageServer::defaultOpenAppDict().at(kTYIconEntryAppPath).stringValue(), c.path);
        EXPECT_EQ(ImageServer::defaultOpenAppDict().at(kTYIconEntryAppName).stringValue(), c.name);
        EXPECT_EQ(suffixDict[kDefaultOpenAppDict][kTYIconEntryAppPath].stringValue(), c.path);
    }
    ASSERT_EQ(ImageServer::omniOpenAppDicts().size(), 1u);
    EXPECT_EQ(ImageServer::omniOpenAppDicts()[0][kTYIconEntryAppName].stringValue(), "Any");
}

TEST_F(ImageServerTest, SetUpSearchesWhenTheTablesAreAsGoodAsEmpty) {
    int searches = 0;
    // The search the set-up asks for starts by itself.
    ImageServer::appListPanelRunner() = [&](bool searchAtOnce) {
        EXPECT_TRUE(searchAtOnce);
        ++searches;
    };
    platform::standardUserDefaults().set("TYDefaultOpenApp", Value("/opt/Tool.app"));

    ImageServer::setupWithTypes();   // nothing at all
    EXPECT_EQ(searches, 1);
    // Only the default application's entry, which the first set-up stored.
    ASSERT_EQ(suffixDict.size(), 1u);
    ImageServer::setupWithTypes();
    EXPECT_EQ(searches, 2);
    EXPECT_EQ(ImageServer::defaultOpenAppDict().at(kTYIconEntryAppPath).stringValue(), "/opt/Tool.app");

    suffixDict["txt"] = tableEntry({appEntry("A", "/apps/A.app")});
    ImageServer::setupWithTypes();
    EXPECT_EQ(searches, 2);
}

}   // namespace
}   // namespace tessaray
