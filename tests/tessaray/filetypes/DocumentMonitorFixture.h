// The remote-edit monitor's surroundings in tests: file-type services that
// hand the model's calls to the monitor, the real operations-panel registry
// (the monitor reads its rows), the real local disk site, and a documents
// root in a scratch folder. Used over the model's doubles (a site whose
// entry points record what they get) and over a real FTP site.
#pragma once

#include "tessaray/filetypes/TYDocumentMonitor.h"
#include "tessaray/model/ModelTestDoubles.h"
#include "tessaray/model/TYLocalFileSystemRep.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/workspace/Workspace.h"
#include "platform/core/FileManager.h"
#include "platform/core/Sleeper.h"
#include "support/WaitUntil.h"
#include "tessaray/views/TYProcessCell.h"
#include "tessaray/views/TYProcessPanelManager.h"
#include "support/TempPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace monitortest {

using namespace tessaray;
using platform::Ref;

// The file-type services of the program as far as the monitor answers them.
class MonitorServices : public modeltest::FakeFileTypeServices {
public:
    int openNewDocument(const Ref<TYFileRep>& rep, const std::string& application, int monitor) override {
        return TYDocumentMonitor::openNewDocument(rep, application, monitor);
    }
    Ref<platform::Object> monitorForDoc(const Ref<TYFileRep>& rep) override {
        return TYDocumentMonitor::monitorForDoc(rep);
    }
    void documentClosed(const Ref<platform::Object>& monitor, int flag) override {
        if (auto document = std::dynamic_pointer_cast<TYDocumentMonitor>(monitor)) document->documentClosed(flag);
    }
    void closeDocumentsForFsRep(const Ref<TYFileSystemRep>& site) override {
        TYDocumentMonitor::closeDocumentsForFsRep(site);
    }
    void saveBackEnded(const Ref<TYFileRep>& rep, bool uploaded) override {
        TYDocumentMonitor::saveBackEnded(rep, uploaded);
    }
};

// Installs the above on a fixture of the model's doubles (ModelFixture or
// one derived from it): call setUp after its SetUp, tearDown before its
// TearDown.
class MonitorSurroundings {
public:
    std::string dir;    // scratch folder
    std::string root;   // the documents root inside it
    Ref<TYProcessPanelManager> panel;
    Ref<TYLocalFileSystemRep> local;
    platform::RecordingSleeper sleeper;
    std::unique_ptr<platform::ScopedSleeper> sleeperScope;

    void setUp(modeltest::FakeAppController& app) {
        std::string tmpl = testsupport::TempPath("ty-monitor-XXXXXX");
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        root = dir + "/private/TYDocuments";
        TYDocumentMonitor::resetClass();
        TYDocumentMonitor::documentRootDirectory(root);
        panel = platform::make<TYProcessPanelManager>();
        tyGlobals().processPanelManager = panel;
        local = platform::make<TYLocalFileSystemRep>();
        ASSERT_TRUE(local->init());
        ASSERT_EQ(local->loadHomeDirectory(nullptr), 1);
        app.localSite = local;
        sleeperScope = std::make_unique<platform::ScopedSleeper>(sleeper);
    }
    void tearDown(modeltest::FakeAppController& app) {
        TYDocumentMonitor::resetClass();
        TYDocumentMonitor::documentRootDirectory("");
        sleeperScope.reset();
        app.localSite.reset();
        if (local) {
            local->unload();
            local.reset();
        }
        panel.reset();
        std::error_code ec;
        if (!dir.empty()) {
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
            std::filesystem::remove_all(dir, ec);
        }
    }

    // The rows of the operations panel with the op whose target is the rep.
    std::vector<Ref<TYProcessCell>> rows(TYOpCode op, const Ref<TYFileRep>& rep) const {
        std::vector<Ref<TYProcessCell>> out;
        for (const auto& cell : panel->processCells())
            if (cell->op() == op && cell->targetRep() == rep) out.push_back(cell);
        return out;
    }
};

inline void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::trunc | std::ios::binary) << text;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

}   // namespace monitortest
