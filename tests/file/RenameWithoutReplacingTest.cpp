// rename_without_replacing with the kernel's RENAME_NOREPLACE and with its fallback for file systems without it
// (renameat2 made to fail with EINVAL by the orvane3_io_faults library): the same outcomes either way.
#include "support/IoFaults.h"
#include "support/ScratchFolder.h"

#include "vq/file/RenameWithoutReplacing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using vq::file::rename_without_replacing;
using vq::file::Result;
using vq::test::IoCall;
using vq::test::readBytes;
using vq::test::ScratchFolder;
using vq::test::writeBytes;

// The two paths a run takes: the RENAME_NOREPLACE flag as the kernel gives it, or the fallback,
// which is reached by making renameat2 fail with EINVAL.
enum class Way
{
    kernelFlag,
    linkThenUnlink
};

// Each test runs once per Way, with a fresh scratch folder, and fault is set only in the
// fallback's runs.
class RenameWithoutReplacing : public ::testing::TestWithParam<Way>
{
protected:
    /** In the fallback's runs, every renameat2 with RENAME_NOREPLACE in the folder fails as on a file system without
     * it. */
    void SetUp() override
    {
        if (GetParam() == Way::linkThenUnlink)
            fault = std::make_unique<vq::test::ScopedIoFault>(
                vq::test::IoFault{IoCall::renameNoReplace, EINVAL, 0, folder.path()});
    }

    void TearDown() override
    {
        // A fallback run in which the fault was never hit would have tested the kernel flag
        // instead, so it fails here. The fault is reset only after its hit count has been read.
        if (fault != nullptr)
        {
            EXPECT_GT(vq::test::ioFaultHits(), 0u) << "the fallback was not taken";
        }
        fault.reset();
    }

    ScratchFolder folder;
    std::unique_ptr<vq::test::ScopedIoFault> fault;
};

mode_t kindOf(const std::string& path)
{
    // Returns the file-type bits from lstat, so a link reports S_IFLNK rather than its target's
    // type, and 0 when nothing is at the path.
    struct stat info
    {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

TEST_P(RenameWithoutReplacing, MovesTheEntryToAFreeName)
{
    writeBytes(folder.path("a"), "bytes of a");
    const Result moved = rename_without_replacing(folder.path("a"), folder.path("b"));
    ASSERT_TRUE(moved.ok()) << moved.message();
    EXPECT_EQ(folder.names(), std::set<std::string>{"b"});
    EXPECT_EQ(readBytes(folder.path("b")), "bytes of a");

    // A link is moved as a link; what it points to stays where it is.
    writeBytes(folder.path("target"), "target bytes");
    // The link's text is relative, so it keeps pointing at target wherever the link is moved
    // within this folder.
    ASSERT_EQ(::symlink("target", folder.path("link").c_str()), 0);
    ASSERT_TRUE(rename_without_replacing(folder.path("link"), folder.path("moved")).ok());
    EXPECT_EQ(kindOf(folder.path("moved")), S_IFLNK);
    EXPECT_EQ(readBytes(folder.path("target")), "target bytes");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"b", "moved", "target"}));
}

TEST_P(RenameWithoutReplacing, NeverReplacesWhatIsThere)
{
    // Each case puts a different kind of entry at the destination, and each must be refused with
    // EEXIST at the rename step, leaving both the source and the destination as they were.
    struct Case
    {
        const char* name;
        void (*make)(const std::string& path);
        mode_t kind;
    };
    const Case cases[] = {
        {"a file", [](const std::string& path) { writeBytes(path, "already there"); }, S_IFREG},
        {"a dangling link", [](const std::string& path) { ASSERT_EQ(::symlink("nowhere", path.c_str()), 0); }, S_IFLNK},
        {"an empty folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }, S_IFDIR},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string from = folder.path(std::string("from ") + c.name);
        const std::string to = folder.path(std::string("to ") + c.name);
        writeBytes(from, "moving");
        c.make(to);
        const Result refused = rename_without_replacing(from, to);
        EXPECT_EQ(refused.step(), Result::Step::rename);
        EXPECT_EQ(refused.error(), EEXIST) << refused.message();
        EXPECT_EQ(refused.path(), to);
        EXPECT_EQ(readBytes(from), "moving");
        EXPECT_EQ(kindOf(to), c.kind);
        // Only a regular file has content to compare.
        if (c.kind == S_IFREG)
        {
            EXPECT_EQ(readBytes(to), "already there");
        }
    }
    // A missing source gives ENOENT, and nothing appears at the destination.
    const Result missing = rename_without_replacing(folder.path("nothing here"), folder.path("free"));
    EXPECT_EQ(missing.error(), ENOENT);
    EXPECT_EQ(kindOf(folder.path("free")), 0u);
}

// Several movers race for one name (instances setting aside their copies): exactly one gets it, no file is lost.
TEST_P(RenameWithoutReplacing, OneOfSeveralRacingMoversGetsTheName)
{
    // Each of the 30 rounds uses a new destination name, so a name taken in one round plays no
    // part in the next.
    constexpr int movers = 8;
    constexpr int rounds = 30;
    for (int round = 0; round < rounds; ++round)
    {
        for (int m = 0; m < movers; ++m)
            writeBytes(folder.path("source " + std::to_string(m)), std::to_string(m));
        std::atomic<int> winners{0};
        std::atomic<int> others{0};
        std::vector<std::thread> threads;
        const std::string to = folder.path("taken " + std::to_string(round));
        for (int m = 0; m < movers; ++m)
            threads.emplace_back([&, m] {
                const Result result = rename_without_replacing(folder.path("source " + std::to_string(m)), to);
                if (result.ok())
                    ++winners;
                else if (result.error() == EEXIST)
                    ++others;
                else
                    ADD_FAILURE() << result.message();
            });
        for (auto& thread : threads)
            thread.join();
        ASSERT_EQ(winners.load(), 1);
        ASSERT_EQ(others.load(), movers - 1);
        // The winner's bytes at the name, every other source still in place.
        const auto bytes = readBytes(to);
        ASSERT_TRUE(bytes);
        int present = 0;
        for (int m = 0; m < movers; ++m)
        {
            const std::string source = folder.path("source " + std::to_string(m));
            if (kindOf(source) != 0)
            {
                ++present;
                // A source still present lost the race, so its own index must differ from the
                // bytes at the destination. For example, if mover 3 won, the destination holds "3"
                // and no remaining source is source 3.
                EXPECT_NE(std::to_string(m), *bytes);
                ::unlink(source.c_str());
            }
        }
        // The seven losers are unlinked, so each round starts from sources written afresh.
        ASSERT_EQ(present, movers - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, RenameWithoutReplacing, ::testing::Values(Way::kernelFlag, Way::linkThenUnlink),
                         [](const ::testing::TestParamInfo<Way>& way) {
                             return way.param == Way::kernelFlag ? "KernelFlag" : "LinkThenUnlink";
                         });

} // namespace
