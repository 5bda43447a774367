// The companion's tests. The same program doubles as the writer process
// that the "writer dies" test kills.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>

#include "companion/tests/writer_child.h"
#include "platform/program_start.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--writer-child") == 0) {
        // Its report is read line by line, "\n" alone ending each.
        platform::useBinaryStandardStreams();
        return companiontest::writerChild(argc, argv);
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
