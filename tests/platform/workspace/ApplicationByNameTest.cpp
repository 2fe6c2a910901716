// The full path of an application by name: a desktop-entry id, else an
// entry's Name, else a program along the PATH, in that order, with the
// user's entries hiding the system's of the same id.
#include "XdgSandbox.h"

#include "platform/workspace/DesktopEntries.h"

namespace workspacetest {
namespace {

class ApplicationByNameTest : public XdgSandbox {
protected:
    void SetUp() override {
        XdgSandbox::SetUp();
        bin = dir + "/bin";
        writeFile(bin + "/ty-tool", "#!/bin/sh\n", 0755);
        writeFile(bin + "/ty-notrun", "#!/bin/sh\n", 0644);
        setVariable("PATH", bin);
    }
    std::string entry(const std::string& folder, const std::string& id, const std::string& name,
                      const std::string& more = "") {
        const std::string path = folder + "/applications/" + id;
        writeFile(path, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true %f\n" + more);
        return path;
    }
    std::string bin;
};

TEST_F(ApplicationByNameTest, IdThenNameThenProgram) {
    const std::string editor = entry(dataHome, "org.example.Editor.desktop", "Tiny Editor");
    const std::string viewer = entry(dataHome, "Viewer.desktop", "Picture Viewer");
    // An entry whose Name is another entry's id: the id wins.
    entry(dataHome, "other.desktop", "Viewer");
    // A program and an entry's Name of the same text: the entry wins.
    const std::string tool = entry(systemData, "tools.desktop", "ty-tool");
    entry(dataHome, "ghost.desktop", "Ghost", "Hidden=true\n");
    // The user's entry hides the system's of the same id, and its Name.
    const std::string mine = entry(dataHome, "shared.desktop", "Mine");
    entry(systemData, "shared.desktop", "Theirs");

    struct Case {
        std::string name, expected;
    };
    const Case cases[] = {
        {"org.example.Editor", editor},
        {"org.example.Editor.desktop", editor},
        {"Tiny Editor", editor},
        {"Viewer", viewer},
        {"Picture Viewer", viewer},
        {"ty-tool", tool},
        {"Mine", mine},
        {"Theirs", ""},
        {"Ghost", ""},
        {"ty-notrun", ""},   // not executable
        {"nothing-like-it", ""},
        {"", ""},
        {bin + "/ty-tool", ""},   // a path is no name
        {"applications/Viewer.desktop", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::fullPathForApplication(c.name), c.expected);
    }

    // Without an entry of that Name, the program along the PATH.
    std::filesystem::remove(tool);
    EXPECT_EQ(platform::fullPathForApplication("ty-tool"), bin + "/ty-tool");
}

}   // namespace
}   // namespace workspacetest
