// A test fixture with one small file in a fresh temporary folder; the test is
// skipped where the file system keeps no user extended attributes.
#pragma once

#include "support/ScratchFolder.h"

#include <cerrno>
#include <fstream>
#include <string>
#include <sys/xattr.h>

namespace testsupport {

class XattrTestFile : public ScratchFolder {
protected:
    XattrTestFile(std::string fileName, std::string contents)
        : fileName_(std::move(fileName)), contents_(std::move(contents)) {}

    void SetUp() override {
        ScratchFolder::SetUp();
        if (HasFatalFailure()) return;
        file = dir + "/" + fileName_;
        std::ofstream(file) << contents_;
        if (setxattr(file.c_str(), "user.ty-probe", "x", 1, 0) != 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
            GTEST_SKIP() << "no user extended attributes on " << dir;
        removexattr(file.c_str(), "user.ty-probe");
    }

    std::string file;

private:
    std::string fileName_, contents_;
};

}   // namespace testsupport
