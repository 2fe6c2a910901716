// The main of the test programs: each runs on a desktop of its own.
#include "support/OwnDesktop.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testsupport::UseOwnDesktop(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
