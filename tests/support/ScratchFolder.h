// A test fixture with a fresh temporary folder, removed with everything in it
// after the test.
#pragma once

#include "support/TempPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = testsupport::TempPath("ty-test-XXXXXX");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string dir;
};

}   // namespace testsupport
