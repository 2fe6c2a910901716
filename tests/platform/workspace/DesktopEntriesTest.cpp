/*
 * Checks how desktop entries are read, found by id, picked for a MIME type and turned into command
 * lines, and where the user's named folders are. The command line test fills in entries by hand
 * and needs no files of its own. The others write small files into the sandbox's data and config
 * folders and then ask the lookup functions, so the order of the writes and checks within a test
 * matters.
 */
#include "platform/workspace/DesktopEntries.h"

#include "XdgSandbox.h"
#include "platform/core/FileManager.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;
using Lines = std::vector<std::vector<std::string>>;

// Each inner list is the arguments of one command. %F puts all files into one command, while %f
// makes one for each: "/a b" and "/-c" give {viewer, /a b} and {viewer, /-c}. Without files the
// code just disappears. %f may be part of a word, as in --file=%f, but %F may not, and a line
// without a program is refused.
TEST(DesktopEntryExec, FieldCodesBecomeWholeArgumentsNeverAShellLine) {
    struct Case {
        const char* exec;
        std::vector<std::string> files;
        std::optional<Lines> expected;   // none: the line cannot be used
    } cases[] = {
        {"viewer %F", {"/a b", "/-c"}, Lines{{"viewer", "/a b", "/-c"}}},
        {"viewer %f", {"/a b", "/-c"}, Lines{{"viewer", "/a b"}, {"viewer", "/-c"}}},
        {"viewer %f", {}, Lines{{"viewer"}}},
        {"viewer %U", {"/a b/%x"}, Lines{{"viewer", "file:///a%20b/%25x"}}},
        {"viewer %u", {"/n\"q"}, Lines{{"viewer", "file:///n%22q"}}},
        {"viewer %i %c %k --new %f", {"/x"}, Lines{{"viewer", "--new", "/x"}}},
        {"viewer --file=%f 100%%", {"/x y"}, Lines{{"viewer", "--file=/x y", "100%"}}},
        {"\"/opt/my app/run\" \"say \\\"hi\\\" \\$HOME \\\\\" %F",
         {"/f"},
         Lines{{"/opt/my app/run", "say \"hi\" $HOME \\", "/f"}}},
        // A field code inside quotes is text: the file never enters the shell line.
        {"sh -c \"cat %f\" %f", {"/x;rm -rf ~"}, Lines{{"sh", "-c", "cat %f", "/x;rm -rf ~"}}},
        {"viewer \"open", {"/x"}, std::nullopt},
        {"viewer x%Fy", {"/x"}, std::nullopt},
        {"%f", {}, std::nullopt},
        {"", {"/x"}, std::nullopt},
    };
    for (const auto& c : cases) {
        DesktopEntry entry;
        entry.type = "Application";
        // Set directly, so only the quoting rules of the command line apply here; the escapes of
        // the file format are tested with readDesktopEntry below.
        entry.exec = c.exec;
        std::string error;
        const auto lines = commandLinesForEntry(entry, c.files, &error);
        // A refused line must also give a reason in `error`.
        if (!c.expected) {
            EXPECT_FALSE(lines) << c.exec;
            EXPECT_FALSE(error.empty()) << c.exec;
            continue;
        }
        // Stops before the dereference below, which needs a value.
        ASSERT_TRUE(lines) << c.exec << ": " << error;
        EXPECT_EQ(*lines, *c.expected) << c.exec;
    }

    // A program for the terminal runs in the terminal emulator.
    DesktopEntry terminal;
    terminal.type = "Application";
    terminal.exec = "editor %F";
    terminal.terminal = true;
    // The emulator and "-e" come in front, and the file stays one argument in spite of its space
    // and dash.
    EXPECT_EQ(commandLinesForEntry(terminal, {"/-a b"}), (Lines{{kTerminalEmulator, "-e", "editor", "/-a b"}}));
    // Compared with the search itself, so the check holds on machines with and without the
    // emulator.
    EXPECT_EQ(terminal.isLaunchable(), findProgram(kTerminalEmulator));
}

// Adds nothing to the sandbox fixture; it gives these tests a suite name of their own.
class DesktopEntries : public workspacetest::XdgSandbox {};

// The user's named folders: $HOME expanded, quotes and escapes read, an
// unused folder (the home folder itself) or a relative one not taken; the
// desktop and downloads fall back to their usual names.
TEST_F(DesktopEntries, UserFoldersComeFromUserDirsOrTheirUsualNames) {
    const std::string home = FileManager::homeDirectory();
    // No user-dirs.dirs has been written yet: xdgUserDir itself reports nothing, and only the two
    // folder functions below fall back to a usual name.
    EXPECT_EQ(xdgUserDir("DOWNLOAD"), "");
    EXPECT_EQ(downloadFolder(), home + "/Downloads");
    EXPECT_EQ(desktopFolder(), home + "/Desktop");
    // The same functions are asked again after this write, so they must not hold on to their
    // earlier answers.
    writeFile(configHome + "/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                              "XDG_DOWNLOAD_DIR=\"/data/my \\\"downloads\\\"/\"\n"
                                              "XDG_MUSIC_DIR=\"$HOME\"\n"
                                              "XDG_VIDEOS_DIR=\"Videos\"\n"
                                              "XDG_PUBLICSHARE_DIR=\"$HOME/Public\n"
                                              "  XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n");
    EXPECT_EQ(xdgUserDir("DESKTOP"), home + "/Schreibtisch");
    EXPECT_EQ(desktopFolder(), home + "/Schreibtisch");
    // The escaped quotes become plain ones and the slash at the end is dropped.
    EXPECT_EQ(xdgUserDir("DOWNLOAD"), "/data/my \"downloads\"");
    EXPECT_EQ(downloadFolder(), "/data/my \"downloads\"");
    EXPECT_EQ(xdgUserDir("MUSIC"), "") << "the home folder stands for no folder";
    EXPECT_EQ(xdgUserDir("VIDEOS"), "") << "a relative path is not taken";
    EXPECT_EQ(xdgUserDir("PUBLICSHARE"), "") << "an unclosed quote is not taken";
    // This line is indented and follows the one with the unclosed quote: neither the spaces nor
    // the broken line before it may keep it from being read.
    EXPECT_EQ(xdgUserDir("TEMPLATES"), home + "/Vorlagen");
    EXPECT_EQ(xdgUserDir("DOCUMENTS"), "");
}

TEST_F(DesktopEntries, AnEntryIsReadFromItsGroupWithItsEscapes) {
    const std::string path = dir + "/e.desktop";
    // The file has Exec lines in a group before and a group after [Desktop Entry], and neither may
    // win. C++ halves the backslashes, so the file itself holds viewer\s--x \\n %f.
    writeFile(path,
              "# comment\n[Other]\nExec=wrong\n[Desktop Entry]\nType=Application\nName=Viewer\nName[de]=Betrachter\n"
              "Exec=viewer\\s--x \\\\n %f\nPath=/work\\sdir\nMimeType=text/plain;image/x-a\\;b;\nHidden=false\n"
              "[Desktop Action new]\nExec=other\n");
    const auto e = readDesktopEntry(path);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, "Application");
    EXPECT_EQ(e->name, "Viewer");
    EXPECT_EQ(e->exec, "viewer --x \\n %f");
    EXPECT_EQ(e->workingDirectory, "/work dir");
    // An escaped semicolon belongs to the value, and the one at the end of the list adds no empty
    // type.
    EXPECT_EQ(e->mimeTypes, (std::vector<std::string>{"text/plain", "image/x-a;b"}));
    EXPECT_TRUE(e->isLaunchable());

    // A file without a [Desktop Entry] group gives no entry, just like a missing file.
    writeFile(path, "[Desktop Action x]\nExec=viewer\n");
    EXPECT_FALSE(readDesktopEntry(path));
    EXPECT_FALSE(readDesktopEntry(dir + "/missing.desktop"));

    // Each copy starts from the launchable entry and changes one field, so that field alone
    // decides the result.
    DesktopEntry hidden = *e;
    hidden.hidden = true;
    EXPECT_FALSE(hidden.isLaunchable());
    DesktopEntry link = *e;
    link.type = "Link";
    EXPECT_FALSE(link.isLaunchable());
    DesktopEntry tried = *e;
    tried.tryExec = "no-such-program-anywhere";
    EXPECT_FALSE(tried.isLaunchable());
    // The same copy becomes launchable again once TryExec names a program that can be found.
    tried.tryExec = "sh";
    EXPECT_TRUE(tried.isLaunchable());
}

TEST_F(DesktopEntries, IdsNameFilesOfTheApplicationFoldersUserFirst) {
    const std::string user = addApplication("org.example.View.desktop", "view %f");
    // The same id in the system's folder, which must lose to the user's entry.
    writeFile(systemData + "/applications/org.example.View.desktop", "[Desktop Entry]\nType=Application\nExec=x\n");
    const std::string nested = dataHome + "/applications/vendor/tool.desktop";
    writeFile(nested, "[Desktop Entry]\nType=Application\nExec=tool\n");
    const std::string system = systemData + "/applications/sys.desktop";
    writeFile(system, "[Desktop Entry]\nType=Application\nExec=sys\n");

    EXPECT_EQ(desktopEntryPathForId("org.example.View.desktop"), user);
    // A dash in an id can stand for a subfolder: vendor-tool.desktop finds vendor/tool.desktop.
    EXPECT_EQ(desktopEntryPathForId("vendor-tool.desktop"), nested);
    EXPECT_EQ(desktopEntryPathForId("sys.desktop"), system);
    // Dashes never lead out of the applications folders.
    writeFile(dataHome + "/escaped.desktop", "[Desktop Entry]\nType=Application\nExec=x\n");
    // An id with a slash or without its suffix finds nothing. If dashes simply became slashes,
    // "..-escaped.desktop" would reach the file written above, next to the applications folder,
    // and so would "vendor-..-..-escaped.desktop". "vendor--tool.desktop" would become
    // vendor//tool.desktop, which a file system takes for the nested entry, so it is refused too.
    for (const char* bad : {"missing.desktop", "vendor/tool.desktop", "../data/applications/sys.desktop", "sys", "",
                            "vendor-..-..-escaped.desktop", "..-escaped.desktop", "vendor--tool.desktop"})
        EXPECT_EQ(desktopEntryPathForId(bad), "") << bad;
}

// Two entries cannot be launched, one by Hidden and one by TryExec, and one claims a type that the
// user's list removes. The lists below name them ahead of usable entries, so a lookup has to go on
// past them.
TEST_F(DesktopEntries, TheDefaultApplicationComesFromMimeappsListsThenAssociations) {
    const std::string editor = addApplication("editor.desktop", "editor %f", "MimeType=application/x-ty-scan;\n");
    const std::string viewer = addApplication("viewer.desktop", "viewer %f");
    addApplication("gone.desktop", "gone %f", "Hidden=true\n");
    addApplication("untried.desktop", "u %f", "TryExec=no-such-program-anywhere\n");
    addApplication("scanned.desktop", "s %f", "MimeType=application/x-ty-removed;\n");

    // The user's config folder first, then the system's, then the data folders.
    writeFile(configHome + "/mimeapps.list",
              "[Default Applications]\napplication/x-ty-a=gone.desktop;untried.desktop;viewer.desktop;\n"
              "[Removed Associations]\napplication/x-ty-removed=scanned.desktop;\n");
    // For x-ty-a the editor here is not reached, since the user's list ends with a usable viewer.
    // For x-ty-b the user's list says nothing, so this one decides ahead of the data folder's.
    writeFile(systemConfig + "/mimeapps.list",
              "[Default Applications]\napplication/x-ty-a=editor.desktop\napplication/x-ty-b=editor.desktop\n");
    writeFile(dataHome + "/applications/mimeapps.list",
              "[Default Applications]\napplication/x-ty-b=viewer.desktop\n"
              "[Added Associations]\napplication/x-ty-c=missing.desktop;viewer.desktop;\ntext/plain=editor.desktop;\n");

    // For x-ty-c the first association names an entry that does not exist, so the second is taken.
    // No list or entry names text/x-ty-source; it gets the editor through the association for
    // text/plain. An unknown or empty type gives an empty path.
    struct Case {
        const char* type;
        std::string expected;
    } cases[] = {
        {"application/x-ty-a", viewer},      // hidden and untried entries are passed over
        {"application/x-ty-b", editor},      // config beats data
        {"application/x-ty-c", viewer},      // added association
        {"application/x-ty-scan", editor},   // an installed entry listing the type
        {"application/x-ty-removed", ""},    // ... unless removed
        {"text/x-ty-source", editor},        // any text is plain text
        {"application/x-ty-none", ""},     {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(defaultApplicationForType(c.type), c.expected) << c.type;
}

}   // namespace
