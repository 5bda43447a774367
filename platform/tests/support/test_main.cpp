// GoogleTest's main, which first lets the program serve as one of its own
// child helpers.
#include <gtest/gtest.h>

#include "platform/tests/support/testkit.h"

int main(int argc, char** argv) {
    bool handled = false;
    const int code = testkit::runChildHelper(argc, argv, &handled);
    if (handled) return code;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
