// Entry point of the layering tests: GoogleTest's options, and --source-root=DIR to check another checkout
// (for example the tree before a change) than the one the tests were built from.
#include "layering/SourceRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::filesystem::path checkedRoot = ORVANE3_SOURCE_DIR;

} // namespace

const std::filesystem::path& vq::test::sourceRoot()
{
    return checkedRoot;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const std::string option = "--source-root=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], option.c_str(), option.size()) == 0)
            checkedRoot = argv[i] + option.size();
    return RUN_ALL_TESTS();
}
