// A temporary desktop for workspace tests: a scratch folder with its own
// XDG data and config folders (behind the user's data folders, the test
// program's own system data folder with the shared MIME database and
// nothing else; the system's config folders are replaced, so no system
// mimeapps.list takes part). The variables are put back after the test.
#pragma once

#include "support/ScratchFolder.h"
#include "support/OwnDesktop.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace workspacetest {

class XdgSandbox : public testsupport::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        dataHome = dir + "/data";
        configHome = dir + "/config";
        systemData = dir + "/sysdata";
        systemConfig = dir + "/sysconfig";
        for (const auto& d : {dataHome + "/applications", configHome, systemData + "/applications", systemConfig})
            std::filesystem::create_directories(d);
        setVariable("XDG_DATA_HOME", dataHome);
        setVariable("XDG_CONFIG_HOME", configHome);
        setVariable("XDG_DATA_DIRS", systemData + ":" + testsupport::OwnSystemData());
        setVariable("XDG_CONFIG_DIRS", systemConfig);
        setVariable("XDG_CURRENT_DESKTOP", "");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        ScratchFolder::TearDown();
    }

    void setVariable(const std::string& name, const std::string& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    static void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::trunc) << text;
        ::chmod(path.c_str(), mode);
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A desktop entry of an application in the user's applications folder.
    std::string addApplication(const std::string& id, const std::string& exec, const std::string& more = "") {
        const std::string path = dataHome + "/applications/" + id;
        writeFile(path, "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec + "\n" + more);
        return path;
    }

    std::string dataHome, configHome, systemData, systemConfig;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

}   // namespace workspacetest
