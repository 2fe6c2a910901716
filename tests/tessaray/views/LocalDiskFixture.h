// A viewer fixture with the real local disk site over a temporary folder
// `dir`, which holds the sub-folders the test names; both go at the end.
#pragma once

#include "tessaray/views/ViewerFixture.h"

#include "tessaray/model/TYLocalFileSystemRep.h"
#include "support/TempPath.h"

#include <filesystem>
#include <initializer_list>
#include <stdlib.h>
#include <string>

namespace viewertest {

class LocalDiskFixture : public ViewerFixture {
protected:
    std::string dir;
    platform::Ref<tessaray::TYLocalFileSystemRep> local;

    void SetUpLocalDisk(std::initializer_list<const char*> folders) {
        ViewerFixture::SetUp();
        std::string tmpl = testsupport::TempPath("ty-local-XXXXXX");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        for (const char* folder : folders) std::filesystem::create_directories(dir + "/" + folder);
        local = platform::make<tessaray::TYLocalFileSystemRep>();
        ASSERT_TRUE(local->init());
        ASSERT_EQ(local->loadHomeDirectory(nullptr), 1);
    }
    void TearDown() override {
        if (local) {
            local->hasTerminated(1);
            local->unload();
            local.reset();
        }
        ViewerFixture::TearDown();
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

}   // namespace viewertest
