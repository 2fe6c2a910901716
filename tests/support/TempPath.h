// Paths in the test program's own temporary folder: $TMPDIR, which the
// tests' main points into the program's own desktop (support/OwnDesktop.h),
// so that nothing a test makes there outlives the program or meets another
// run's files.
#pragma once

#include <cstdlib>
#include <string>

namespace testsupport {

// "<$TMPDIR>/<name>" (/tmp without TMPDIR), for example a template for
// mkdtemp: TempPath("ty-local-XXXXXX").
inline std::string TempPath(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/" + name;
}

}   // namespace testsupport
